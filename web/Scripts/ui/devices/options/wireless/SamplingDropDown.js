// The "Sampling" cell of a node's row in the sampling table: a sentence that says how the node will sample and,
// opened, the sample rate, the duration (continuously, for a time with optional bursts, or on events) and the
// event triggers. The node's sampling mode follows from these choices and the network's synchronization.
'use strict';

const samplingRound3 = (value) => Math.round(value * 1000) / 1000;

// A control marked wrong, with why as its hover text.
function samplingMark(element, text) {
    samplingShown(element).addClass('sampling-invalid').attr('title', text);
}

function samplingClear(element) {
    samplingShown(element).removeClass('sampling-invalid').removeAttr('title');
}

// A selection in the Select2 box, which stands in for the element on the page.
function samplingSelect(select, width) {
    return select.select2({ width, minimumResultsForSearch: Infinity });
}

// After the options or the value of such a selection changed in code.
function samplingRefresh(select) {
    select.trigger('change.select2');
}

// The element, and its Select2 box where it has one.
function samplingShown(element) {
    const found = jQuery(element);
    const plugin = found.data('select2');
    return plugin ? found.add(plugin.$container) : found;
}

// A number input in the TouchSpin spin box whose buttons and arrow keys call `step` (+1 or -1) and `stopped` when
// let go. The plug-in only draws the box: its own stepping would round and clamp what the user typed (a duration
// of 1.1 s is meant), and a step here depends on the rate and unit.
function samplingNumberInput(cls, step, stopped) {
    const input = jQuery('<input type="text" class="form-control input-sm">').addClass(cls);
    const group = jQuery('<span class="sampling-number"></span>').append(input);
    input.TouchSpin({ buttondown_txt: '-', buttonup_txt: '+', min: -Infinity, max: Infinity, step: 1,
                      forcestepdivisibility: 'none', mousewheel: false });
    input.off();
    const arrow = (direction) => group.find(direction > 0 ? '.bootstrap-touchspin-up' : '.bootstrap-touchspin-down')
        .off().addClass(direction > 0 ? 'spin-up' : 'spin-down')
        .on('click', () => {
            step(direction);
            stopped();
        });
    arrow(-1);
    arrow(1);
    input.on('keydown', (event) => {
        if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
            event.preventDefault();
            step(event.key === 'ArrowUp' ? 1 : -1);
        }
    }).on('keyup', (event) => {
        if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
            stopped();
        }
    });
    return { input, group };
}

function samplingUnitSelect(cls) {
    return jQuery('<select class="form-control input-sm"></select>').addClass(cls)
        .append(['Seconds', 'Minutes', 'Hours'].map((unit) => jQuery('<option></option>').val(unit).text(unit)));
}

// Radio groups of the drop-downs on the page, one per row.
const durationGroups = { next: 0 };

const SAMPLING_UNIT_SECONDS = Object.freeze({ Seconds: 1, Minutes: 60, Hours: 3600 });

class SamplingDuration {
    constructor(onChange) {
        this.onChange = onChange;
        this.sweeps = 0;
        this.sampleRate = null;
        this.maxSweeps = 6553400;
        this.minSweeps = 100;
        const number = samplingNumberInput('sampling-duration-input', (direction) => this.stepSweeps(direction),
                                           () => this.onChange());
        this.input = number.input;
        this.unit = samplingUnitSelect('sampling-duration-unit');
        this.element = jQuery('<span class="sampling-duration"></span>').append(number.group, this.unit);
        samplingSelect(this.unit, '7em');
        this.input.on('change', () => {
            this.typed(Utils.numberOf(this.input.val()));
            this.onChange();
        });
        this.unit.on('change', () => this.refresh());
    }

    static sweepsPerSec(sampleRate) {
        const name = VEXA.WirelessTypes.SampleRate[sampleRate];
        const match = typeof name === 'string' ? /^sampleRate_(\d+)(Hz|kHz|Sec|Min|Hours)$/.exec(name) : null;
        if (!match || (match[2] === 'Hours' && match[1] !== '24')) {
            throw new Error(`unexpected vexa::WirelessTypes::WirelessSampleRate value: ${sampleRate}`);
        }
        const n = Number(match[1]);
        switch (match[2]) {
        case 'Hz':
            return n;
        case 'kHz':
            return n * 1000;
        case 'Sec':
            return Number((1 / n).toFixed(13));
        case 'Min':
            return Number((1 / (60 * n)).toFixed(13));
        default:
            return 0.00001157407;
        }
    }

    get unitSeconds() {
        return SAMPLING_UNIT_SECONDS[this.unit.val()];
    }

    get unitText() {
        return this.unit.val().toLowerCase();
    }

    rate() {
        return SamplingDuration.sweepsPerSec(this.sampleRate);
    }

    setSampleRate(sampleRate) {
        this.sampleRate = sampleRate;
        const rate = this.rate();
        this.input.attr({ min: samplingRound3(this.minSweeps / rate), step: samplingRound3(100 / rate) });
        this.refresh();
    }

    setSweeps(sweeps) {
        this.sweeps = sweeps;
        this.refresh();
    }

    durationInUnit() {
        return this.sampleRate === null ? 0 : this.sweeps / this.rate() / this.unitSeconds;
    }

    refresh() {
        this.input.val(samplingRound3(this.durationInUnit()));
        this.onChange(false);
    }

    stepSweeps(direction) {
        this.sweeps = Math.min(this.maxSweeps, Math.max(this.minSweeps, this.sweeps + 100 * direction));
        this.refresh();
    }

    typed(value) {
        if (!Number.isFinite(value) || this.sampleRate === null) {
            this.refresh();
            return;
        }
        const sweeps = value * this.unitSeconds * this.rate();
        if (sweeps > this.maxSweeps) {
            this.sweeps = this.maxSweeps;
        } else if (sweeps < this.minSweeps) {
            this.sweeps = this.minSweeps;
        } else {
            this.sweeps = Math.ceil(Math.round(sweeps * 1e6) / 1e6 / 100) * 100;
        }
        this.refresh();
    }
}
Object.freeze(SamplingDuration);

class BurstPeriod {
    constructor(onChange) {
        this.onChange = onChange;
        this.disabled = false;
        this.hidden = false;
        // A node that samples only in bursts: bursting stays on, its period can still change.
        this.locked = false;
        this.seconds = 1;
        this.checkbox = jQuery('<input type="checkbox" class="sampling-burst-check">');
        const number = samplingNumberInput('sampling-burst-input', (direction) => this.step(direction),
                                           () => this.onChange());
        this.input = number.input;
        this.unit = samplingUnitSelect('sampling-burst-unit');
        this.element = jQuery('<div class="sampling-burst"></div>').append(
            jQuery('<label></label>').append(this.checkbox, ' bursting every '), number.group, this.unit);
        samplingSelect(this.unit, '7em');
        this.input.on('change', () => {
            const value = Utils.numberOf(this.input.val());
            if (Number.isFinite(value)) {
                this.seconds = value * SAMPLING_UNIT_SECONDS[this.unit.val()];
            }
            this.show();
            this.onChange();
        });
        this.unit.on('change', () => this.show());
        this.checkbox.on('change', () => this.onChange());
        this.show();
    }

    get unitText() {
        return this.unit.val().toLowerCase();
    }

    get active() {
        return this.checkbox.prop('checked') && (this.locked || !this.disabled) && !this.hidden;
    }

    step(direction) {
        const unit = this.unit.val();
        let step = SAMPLING_UNIT_SECONDS[unit];
        if (unit === 'Seconds' && this.seconds + (direction > 0 ? 0 : -1) >= BurstPeriod.MAX_SECONDS_STEP) {
            step = 60;
        }
        this.seconds = Math.max(1, Math.min(BurstPeriod.MAX_SECONDS, this.seconds + direction * step));
        this.show();
    }

    inUnit() {
        return this.seconds / SAMPLING_UNIT_SECONDS[this.unit.val()];
    }

    show() {
        const unitSeconds = SAMPLING_UNIT_SECONDS[this.unit.val()];
        this.input.attr('max', samplingRound3(32767 * 60 / unitSeconds));
        this.input.val(samplingRound3(this.inUnit()));
    }

    // The period after the backend's minimum for the node's settings: at most a day, at least the minimum and a
    // second; above 32767 seconds the node counts whole minutes.
    normalize(minimum) {
        let period = this.seconds;
        if (period > 86400) {
            period = 86400;
        } else if (period < minimum) {
            period = minimum;
        } else if (period < 1) {
            period = 1;
        }
        if (period > 32767) {
            period = Math.ceil(period / 60) * 60;
        }
        this.seconds = period;
        this.show();
    }

    lock() {
        this.locked = true;
        this.follow(true);
        this.checkbox.prop('disabled', true);
    }

    // Checked for a sampling mode in bursts.
    follow(burst) {
        this.checkbox.prop('checked', burst || this.locked);
    }

    setDisabled(disabled) {
        this.disabled = disabled;
        this.checkbox.prop('disabled', disabled || this.locked);
        this.input.prop('disabled', disabled);
        this.unit.prop('disabled', disabled);
    }

    setHidden(hidden) {
        this.hidden = hidden;
        this.element.toggle(!hidden);
    }
}
BurstPeriod.MAX_SECONDS = 32767 * 60;
BurstPeriod.MAX_SECONDS_STEP = 32767;
Object.freeze(BurstPeriod);

class EventTriggerRow {
    constructor(rowId, onChange) {
        this.rowId = rowId;
        this.onChange = onChange;
        this.enable = jQuery('<input type="checkbox" class="event-enable">');
        this.channel = jQuery('<select class="form-control input-sm event-channel"></select>');
        this.type = jQuery('<select class="form-control input-sm event-type"></select>');
        const types = VEXA.WirelessTypes.EventTriggerType;
        this.type.append(jQuery('<option></option>').val(types.ceiling).text('ceiling >'),
                         jQuery('<option></option>').val(types.floor).text('floor <'));
        this.value = jQuery('<input type="text" class="form-control input-sm event-value" value="0">');
        this.unitLabel = jQuery('<span class="event-unit">bits</span>');
        this.element = jQuery('<tr class="event-row"></tr>').attr('row', rowId).append(
            jQuery('<td></td>').append(this.enable), jQuery('<td></td>').append(this.channel),
            jQuery('<td></td>').append(this.type), jQuery('<td></td>').append(this.value, ' ', this.unitLabel));
        this.channelUnits = new Map();
        this.enable.on('change', () => {
            this.refreshEnabled();
            this.onChange();
        });
        this.channel.on('change', () => {
            this.showUnit();
            this.onChange();
        });
        this.type.on('change', () => this.onChange());
        // A text that is no number stays as typed and is refused with the row's entries, never sent as 0.
        this.value.on('change', () => {
            this.check();
            this.onChange();
        });
        this.refreshEnabled();
    }

    setChannels(channels) {
        this.channel.empty().append(channels.map((channel) =>
            jQuery('<option></option>').val(channel.index).text(`${channel.index}: ${channel.name}`)));
    }

    get enabled() {
        return this.enable.prop('checked');
    }

    // The node keeps the value as a float: a number beyond one is refused at the field rather than sent.
    get inputError() {
        return this.enabled ? Utils.floatEntryMessage(this.value.val()) : '';
    }

    check() {
        const text = this.inputError;
        if (text) {
            samplingMark(this.value, text);
        } else {
            samplingClear(this.value);
        }
    }

    refreshEnabled() {
        const on = this.enabled;
        this.channel.prop('disabled', !on);
        this.type.prop('disabled', !on);
        this.value.prop('disabled', !on);
        this.check();
    }

    showUnit() {
        const channel = Number(this.channel.val());
        const unit = this.channelUnits.get(channel);
        this.unitLabel.text(unit === undefined ? 'bits' : Unit.calCoef_Unit2symbol(unit));
    }

    read(trigger, enabled) {
        this.enable.prop('checked', enabled);
        this.channel.val(String(trigger.channelNumber));
        this.type.val(String(trigger.triggerType));
        if (trigger.channelNumber >= 1 && trigger.channelNumber <= 16) {
            this.showUnit();
            this.value.val(String(trigger.triggerValue));
        }
        this.refreshEnabled();
    }

    appendXdr(xdr) {
        xdr.writeUint(Number(this.channel.val()) || 0);
        xdr.writeUint(Number(this.type.val()) || 0);
        xdr.writeFloat(Utils.numberOf(this.value.val()) || 0);
    }
}
Object.freeze(EventTriggerRow);

class EventTrigger {
    constructor(onChange, onBack) {
        this.onChange = onChange;
        this.triggerCount = 8;
        this.isSecondDurationMode = true;
        this.maxTotalDuration = 0;
        this.channelUnits = new Map();
        this.rows = [];
        for (let id = 0; id < this.triggerCount; id++) {
            this.rows.push(new EventTriggerRow(id, () => this.onChange()));
        }
        this.pre = jQuery('<input type="text" class="form-control input-sm event-pre" min="0" value="0">');
        this.post = jQuery('<input type="text" class="form-control input-sm event-post" min="0" value="0">');
        this.preUnit = jQuery('<span class="event-duration-unit">sec</span>');
        this.postUnit = jQuery('<span class="event-duration-unit">sec</span>');
        this.total = jQuery('<span class="event-total"></span>');
        this.back = jQuery('<button type="button" class="btn btn-link event-back">&larr;</button>')
            .on('click', () => onBack());
        this.element = jQuery('<div class="sampling-events-panel"></div>').append(
            this.back, jQuery('<table class="table table-condensed event-table"></table>')
                .append(this.rows.map((row) => row.element)),
            jQuery('<div class="event-durations"></div>').append('Pre: ', this.pre, this.preUnit, ' Post: ', this.post,
                                                                  this.postUnit, ' ', this.total));
        for (const input of [this.pre, this.post]) {
            input.on('change', () => this.durationsChanged());
        }
        this.normalize = null; // (milliseconds) -> Promise of milliseconds
    }

    setSecondMode(seconds) {
        this.isSecondDurationMode = seconds;
        const max = seconds ? 65535 : 655350;
        for (const input of [this.pre, this.post]) {
            input.attr('max', max);
        }
        this.preUnit.text(seconds ? 'sec' : 'ms');
        this.postUnit.text(seconds ? 'sec' : 'ms');
        this.refreshTotal();
    }

    setChannels(channels) {
        for (const row of this.rows) {
            row.setChannels(channels);
        }
    }

    get unitFactor() {
        return this.isSecondDurationMode ? 1000 : 1;
    }

    // In milliseconds.
    get preDuration() {
        return Math.round((Utils.numberOf(this.pre.val()) || 0) * this.unitFactor);
    }

    get postDuration() {
        return Math.round((Utils.numberOf(this.post.val()) || 0) * this.unitFactor);
    }

    get enabledCount() {
        return this.rows.filter((row) => row.enabled).length;
    }

    // A duration the fields refuse goes nowhere: it is not sent as 0 or as typed, but refused with the rows' entries.
    get inputError() {
        const duration = [this.pre, this.post].some((input) => !this.valid(input))
            ? `Pre and post durations must be numbers from 0 to ${this.pre.attr('max') ?? ''} ${this.preUnit.text()}.`
            : '';
        return duration || this.rows.map((row) => row.inputError).find(Boolean) || '';
    }

    get mask() {
        return this.rows.reduce((mask, row) => (row.enabled ? mask | (1 << row.rowId) : mask), 0);
    }

    valid(input) {
        const value = Utils.numberOf(input.val());
        return Number.isFinite(value) && value >= 0 && value <= Number(input.attr('max'));
    }

    async durationsChanged() {
        for (const input of [this.pre, this.post]) {
            if (this.valid(input)) {
                samplingClear(input);
            } else {
                samplingMark(input, this.inputError);
            }
        }
        if (!this.valid(this.pre) || !this.valid(this.post)) {
            this.onChange();
            return;
        }
        if (this.normalize) {
            for (const input of [this.pre, this.post]) {
                try {
                    const ms = await this.normalize(Math.round(Utils.numberOf(input.val()) * this.unitFactor));
                    input.val(ms / this.unitFactor);
                } catch (error) {
                    // The value stays as typed; the row's check reports it.
                }
            }
        }
        this.refreshTotal();
        this.onChange();
    }

    setMaxTotal(milliseconds) {
        this.maxTotalDuration = milliseconds;
        this.refreshTotal();
    }

    refreshTotal() {
        const sum = (Utils.numberOf(this.pre.val()) || 0) + (Utils.numberOf(this.post.val()) || 0);
        const max = this.isSecondDurationMode ? Math.floor(this.maxTotalDuration / 1000) : this.maxTotalDuration;
        this.total.text(`${sum} of ${max} ${this.isSecondDurationMode ? 'sec' : 'ms'}`);
    }

    read(record) {
        this.rows.forEach((row, index) => {
            const trigger = record.triggers[index];
            if (trigger) {
                row.channelUnits = this.channelUnits;
                row.read(trigger, (record.triggerMask & (1 << index)) !== 0);
            }
        });
        this.pre.val(record.preDuration / this.unitFactor);
        this.post.val(record.postDuration / this.unitFactor);
        this.refreshTotal();
    }

    setChannelUnits(units) {
        this.channelUnits = units;
        for (const row of this.rows) {
            row.channelUnits = units;
            row.showUnit();
        }
    }

    appendXdr(xdr, on) {
        xdr.writeUint(on ? this.mask : 0);
        xdr.writeUint(this.preDuration);
        xdr.writeUint(this.postDuration);
        xdr.writeUint(this.triggerCount);
        for (const row of this.rows) {
            row.appendXdr(xdr);
        }
    }
}
Object.freeze(EventTrigger);

class DurationMode {
    constructor(onChange, openEvents) {
        this.onChange = onChange;
        this.numEventTriggers = 0;
        const radio = (value, text) => jQuery('<label class="radio-inline sampling-radio"></label>').attr('mode', value)
            .append(jQuery('<input type="radio" name="duration">').val(value), ` ${text}`);
        // One group per row: the page holds a drop-down per node.
        durationGroups.next += 1;
        const group = `duration-${durationGroups.next}`;
        this.continuousRadio = radio('continuous', 'continuously');
        this.forRadio = radio('for', 'for');
        this.eventsRadio = radio('events', 'on events');
        for (const label of [this.continuousRadio, this.forRadio, this.eventsRadio]) {
            label.find('input').attr('name', group).on('change', () => {
                this.refreshEnabled();
                this.onChange();
            });
        }
        this.samplingDuration = new SamplingDuration((notify = true) => this.onChange(notify));
        this.burstPeriod = new BurstPeriod(() => this.onChange());
        this.eventsGear = jQuery('<button type="button" class="btn btn-default btn-xs sampling-events-gear">' +
                                 '<span class="glyphicon glyphicon-cog"></span></button>').on('click', openEvents);
        this.eventsLabel = jQuery('<span class="sampling-events-label"></span>');
        this.durationBlock = jQuery('<div class="sampling-for"></div>').append(this.forRadio, ' ',
                                                                              this.samplingDuration.element);
        this.eventsRow = jQuery('<div class="sampling-events"></div>').append(this.eventsRadio, ' ', this.eventsGear,
                                                                             ' ', this.eventsLabel);
        this.element = jQuery('<div class="sampling-duration-mode"></div>').append(
            jQuery('<div></div>').append(this.continuousRadio), this.durationBlock, this.burstPeriod.element,
            this.eventsRow);
        this.select('continuous');
        this.setEventCount(0);
    }

    _input(label) {
        return label.find('input');
    }

    select(which) {
        const label = { continuous: this.continuousRadio, for: this.forRadio, events: this.eventsRadio }[which];
        this._input(label).prop('checked', true);
        this.refreshEnabled();
    }

    selected() {
        if (this._input(this.continuousRadio).prop('checked')) {
            return 'continuous';
        }
        return this._input(this.eventsRadio).prop('checked') ? 'events' : 'for';
    }

    refreshEnabled() {
        const which = this.selected();
        const forOn = which === 'for';
        this.samplingDuration.input.prop('disabled', !forOn);
        this.samplingDuration.unit.prop('disabled', !forOn);
        this.samplingDuration.element.find('button').prop('disabled', !forOn);
        this.burstPeriod.setDisabled(!forOn);
        this.eventsGear.prop('disabled', which !== 'events');
    }

    get mode() {
        const modes = DurationMode.MODE;
        if (this.selected() === 'continuous') {
            return modes.continuous;
        }
        if (this.burstPeriod.active) {
            return modes.burst;
        }
        return this.selected() === 'events' ? modes.eventTrigger : modes.nonContinuous;
    }

    isEventTriggerOn() {
        return this.selected() === 'events';
    }

    setEventCount(count) {
        this.numEventTriggers = count;
        this.eventsLabel.text(`${count} ${count === 1 ? 'event' : 'events'} enabled`);
    }

    text() {
        const modes = DurationMode.MODE;
        const duration = this.samplingDuration;
        const forText = () => `for ${samplingRound3(duration.durationInUnit())} ${duration.unitText}`;
        switch (this.mode) {
        case modes.continuous:
            return 'continuously';
        case modes.nonContinuous:
            return forText();
        case modes.burst:
            return `${forText()} bursting every ${samplingRound3(this.burstPeriod.inUnit())} ${this.burstPeriod.unitText}`;
        default:
            return `on ${this.numEventTriggers} ${this.numEventTriggers === 1 ? 'event' : 'events'}`;
        }
    }
}
DurationMode.MODE = Object.freeze({ continuous: 0, nonContinuous: 1, burst: 2, eventTrigger: 3 });
Object.freeze(DurationMode);

class SamplingDropDown {
    constructor(row) {
        this.row = row;
        this.sampleRates = {};
        this.samplingMode = null;
        this.dataCollectionMethod = null;
        this.dataMode = null;
        this.supportsLimitedDuration = false;
        this.supportsBurst = false;
        this.supportsEventTrigger = false;
        this.supportsNonSyncEvent = false;
        this.loaded = false;
        this.sync = true;
        this.rateLimit = null; // the fastest rate the node's other settings allow, or null for the table's
        this.rateSelect = jQuery('<select class="form-control input-sm sampling-rate"></select>')
            .on('change', () => {
                this.durationMode.samplingDuration.setSampleRate(this.getSampleRate());
                this.refreshText();
                this.notify();
            });
        this.durationMode = new DurationMode((notify = true) => {
            this.refreshText();
            if (notify) {
                this.notify();
            }
        }, () => this.showPanel('events'));
        this.eventTrigger = new EventTrigger(() => {
            this.durationMode.setEventCount(this.eventTrigger.enabledCount);
            this.refreshText();
            this.notify();
        }, () => this.showPanel('sampling'));
        this.rateText = jQuery('<span class="sampling-rate-text">N/A </span>');
        this.durationText = jQuery('<span class="sampling-duration-text">continuously</span>');
        this.toggle = jQuery('<button type="button" class="btn btn-default btn-sm sampling-toggle"></button>')
            .append(this.rateText, ' ', this.durationText, ' <span class="caret"></span>')
            .on('click', () => this.setOpen(!this.panel.is(':visible')));
        this.samplingPanel = jQuery('<div class="sampling-panel"></div>').append(
            jQuery('<div class="sampling-rate-line"></div>').append('Sample at ', this.rateSelect),
            this.durationMode.element);
        this.panel = jQuery('<div class="sampling-dropdown-panel"></div>').append(this.samplingPanel,
                                                                                  this.eventTrigger.element).hide();
        this.element = jQuery('<div class="sampling-dropdown"></div>').append(this.toggle, this.panel);
        samplingSelect(this.rateSelect, '9em');
        this.showPanel('sampling');
    }

    notify() {
        if (this.loaded) {
            this.row.onChange();
        }
    }

    setOpen(open) {
        this.panel.toggle(open);
        if (!open) {
            this.showPanel('sampling');
        }
    }

    showPanel(which) {
        this.samplingPanel.toggle(which === 'sampling');
        this.eventTrigger.element.toggle(which === 'events');
    }

    show() {
        this.toggle.show();
    }

    _firstKey(object) {
        const keys = Object.keys(object || {});
        return keys.length > 0 ? Number(keys[0]) : null;
    }

    populate(features) {
        const modes = VEXA.WirelessTypes.SamplingMode;
        const s = features.supports;
        this.sampleRates = features.sampleRates;
        this.samplingMode = this._firstKey(this.sampleRates);
        this.dataCollectionMethod = this._firstKey(this.sampleRates[this.samplingMode]);
        this.dataMode = this._firstKey((this.sampleRates[this.samplingMode] || {})[this.dataCollectionMethod]);
        this.supportsLimitedDuration = Boolean(s.limitedDuration);
        this.supportsBurst = modes.syncBurst in this.sampleRates;
        this.supportsEventTrigger = Boolean(s.eventTrigger);
        this.supportsNonSyncEvent = modes.nonSyncEvent in this.sampleRates;
        const duration = this.durationMode;
        if (features.sweeps.min !== null) {
            duration.samplingDuration.minSweeps = features.sweeps.min;
        }
        duration.burstPeriod.setHidden(!this.supportsBurst);
        if (!(modes.sync in this.sampleRates) && !(modes.nonSync in this.sampleRates)) {
            duration.continuousRadio.hide();
            duration._input(duration.forRadio).prop('disabled', true);
            duration.burstPeriod.lock();
        }
        if (!this.supportsLimitedDuration) {
            duration.select('continuous');
            duration.durationBlock.hide();
        }
        duration.eventsRow.toggle(this.supportsEventTrigger);
        if (this.supportsEventTrigger) {
            this.eventTrigger.setSecondMode(!s.centisecondEventDuration);
            this.eventTrigger.setChannels([...features.channels].map((channel) => ({ index: channel.index,
                                                                                     name: channel.name })));
        }
    }

    refreshSamplingMode(sync = this.sync) {
        const modes = VEXA.WirelessTypes.SamplingMode;
        const duration = this.durationMode;
        if (sync) {
            if (duration.burstPeriod.active && duration.selected() === 'for') {
                this.samplingMode = modes.syncBurst;
            } else {
                this.samplingMode = duration.isEventTriggerOn() ? modes.syncEvent : modes.sync;
            }
        } else {
            this.samplingMode = duration.isEventTriggerOn() ? modes.nonSyncEvent : modes.nonSync;
        }
        return this.samplingMode;
    }

    hasValidSamplingMode() {
        return this.samplingMode !== null && this.samplingMode in this.sampleRates;
    }

    _rates() {
        const byMethod = this.sampleRates[this.samplingMode] || {};
        const byMode = byMethod[this.dataCollectionMethod] || {};
        const limit = this.rateLimit;
        return [...(byMode[this.dataMode] || [])].filter((rate) => limit === null ||
                                                                   !SampleRateLimit.isAbove(rate, limit));
    }

    // A rate above the new limit gives way to the fastest one left, as one the sampling mode lacks does.
    setRateLimit(limit) {
        if (limit === this.rateLimit) {
            return;
        }
        this.rateLimit = limit;
        this.updateSamplingSettings(false);
    }

    updateSamplingSettings(notify) {
        if (!this.loaded) {
            return;
        }
        this.refreshSamplingMode();
        if (!this.hasValidSamplingMode()) {
            const label = VEXA_LABELS.WirelessTypes.SamplingMode[this.samplingMode] || String(this.samplingMode);
            this.rateText.text('');
            this.durationText.text('Unsupported Sampling Mode');
            samplingMark(this.durationText, `${label} is not supported by this Node`);
            return;
        }
        samplingClear(this.durationText);
        const current = this.getSampleRate();
        const rates = this._rates();
        this.rateSelect.empty().append(rates.map((rate) => jQuery('<option></option>').val(rate)
            .text(VEXA_LABELS.WirelessTypes.SampleRate[rate])));
        if (rates.includes(current)) {
            this.rateSelect.val(String(current));
        }
        samplingRefresh(this.rateSelect);
        if (this.getSampleRate() !== null) {
            this.durationMode.samplingDuration.setSampleRate(this.getSampleRate());
        }
        this.refreshText();
        if (notify) {
            this.row.onChange();
        }
    }

    setSync(sync, notify) {
        const modes = VEXA.WirelessTypes.SamplingMode;
        const duration = this.durationMode;
        this.sync = sync;
        this.refreshSamplingMode(sync);
        if (sync) {
            duration.durationBlock.toggle(this.supportsLimitedDuration);
            duration.burstPeriod.setHidden(!this.supportsBurst);
            duration.eventsRow.toggle(this.supportsEventTrigger);
        } else {
            duration.burstPeriod.setHidden(true);
            if (!this.supportsNonSyncEvent) {
                duration.eventsRow.hide();
                if (duration.isEventTriggerOn()) {
                    duration.select('continuous');
                    this.samplingMode = modes.nonSync;
                }
            }
        }
        if (this.hasValidSamplingMode()) {
            duration.burstPeriod.follow(this.samplingMode === modes.syncBurst);
        }
        this.updateSamplingSettings(notify);
    }

    setDataCollectionMethod(method) {
        this.dataCollectionMethod = method;
        this.updateSamplingSettings(false);
    }

    setDataMode(mode) {
        this.dataMode = mode;
        this.updateSamplingSettings(false);
    }

    getSamplingMode() {
        return this.refreshSamplingMode();
    }

    getSampleRate() {
        const value = this.rateSelect.val();
        return value === null || value === undefined || value === '' ? null : Number(value);
    }

    getSweeps() {
        return this.durationMode.samplingDuration.sweeps;
    }

    getBurstPeriodSeconds() {
        return Math.round(this.durationMode.burstPeriod.seconds);
    }

    hasUnlimitedDuration() {
        return this.durationMode.selected() === 'continuous';
    }

    isBurstOn() {
        return this.durationMode.mode === DurationMode.MODE.burst;
    }

    parseConfig(config) {
        const K = QN.WirelessNodeConfigKey;
        const modes = VEXA.WirelessTypes.SamplingMode;
        const duration = this.durationMode;
        this.samplingMode = config.get(K.samplingMode);
        duration.burstPeriod.follow(this.samplingMode === modes.syncBurst);
        this.dataCollectionMethod = config.get(K.dataCollectionMethod);
        if (config.has(K.dataMode)) {
            this.dataMode = config.get(K.dataMode);
        }
        const rate = config.get(K.sampleRate);
        this.rateSelect.empty().append(jQuery('<option></option>').val(rate)
            .text(VEXA_LABELS.WirelessTypes.SampleRate[rate] || String(rate)));
        this.rateSelect.val(String(rate));
        samplingRefresh(this.rateSelect);
        if (config.has(K.unlimitedDuration)) {
            duration.select(config.get(K.unlimitedDuration) ? 'continuous' : 'for');
        }
        if (config.has(K.numSweeps)) {
            duration.samplingDuration.sweeps = config.get(K.numSweeps);
        }
        duration.samplingDuration.setSampleRate(rate);
        if (config.has(K.timeBetweenBursts)) {
            duration.burstPeriod.seconds = config.get(K.timeBetweenBursts);
            duration.burstPeriod.show();
        }
        if (config.has(K.eventTrigger)) {
            const record = config.get(K.eventTrigger);
            const units = new Map();
            for (const [key, value] of config) {
                if (((key & 0xffff0000) >>> 0) === K.unit) {
                    for (let channel = 1; channel <= 16; channel++) {
                        if (key & (1 << (channel - 1))) {
                            units.set(channel, value);
                        }
                    }
                }
            }
            this.eventTrigger.setChannelUnits(units);
            this.eventTrigger.read(record);
            const count = this.eventTrigger.enabledCount;
            duration.setEventCount(count);
            if (count > 0) {
                duration.select('events');
            }
        }
        this.refreshText();
    }

    doneLoading() {
        this.loaded = true;
        this.updateSamplingSettings(false);
    }

    refreshText() {
        const rate = this.getSampleRate();
        if (rate !== null) {
            this.rateText.text(VEXA_LABELS.WirelessTypes.SampleRate[rate] || '');
        }
        this.durationText.text(this.durationMode.text());
    }

    async normalizeBurstPeriod(...args) {
        const minimum = await this.row.sensor.api_minTimeBetweenBursts(this.row.baseStationName, ...args);
        this.durationMode.burstPeriod.normalize(minimum);
        this.refreshText();
    }

    async updateMaxEventDuration(...args) {
        if (!this.supportsEventTrigger || !this.durationMode.isEventTriggerOn()) {
            return;
        }
        const sensor = this.row.sensor;
        this.eventTrigger.normalize = (ms) => sensor.api_normalizeEventDuration(this.row.baseStationName, ms);
        const max = await sensor.api_maxEventTriggerTotalDuration(this.row.baseStationName, ...args);
        this.eventTrigger.setMaxTotal(max);
    }

    appendEventConfigXdr(xdr) {
        this.eventTrigger.appendXdr(xdr, this.durationMode.isEventTriggerOn());
    }

    // A typed value the node cannot hold, or ''.
    get inputError() {
        return this.supportsEventTrigger && this.durationMode.isEventTriggerOn() ? this.eventTrigger.inputError : '';
    }

    invalidate(issue) {
        const options = VEXA.ConfigIssue.ConfigOption;
        const text = issue.description;
        switch (issue.id) {
        case options.SAMPLE_RATE:
            samplingMark(this.rateSelect, text);
            samplingMark(this.rateText, text);
            break;
        case options.SWEEPS:
            samplingMark(this.durationMode.samplingDuration.input, text);
            samplingMark(this.durationText, text);
            break;
        case options.TIME_BETWEEN_BURSTS:
            samplingMark(this.durationMode.burstPeriod.input, text);
            samplingMark(this.durationText, text);
            break;
        case options.EVENT_TRIGGER_DURATION:
            samplingMark(this.eventTrigger.total, text);
            samplingMark(this.durationMode.eventsLabel, text);
            samplingMark(this.durationText, text);
            break;
        case options.EVENT_TRIGGER:
        case options.EVENT_TRIGGER_MASK:
            samplingMark(this.durationMode.eventsLabel, text);
            samplingMark(this.durationText, text);
            break;
        default:
            samplingMark(this.durationText, text);
        }
    }

    validate() {
        for (const element of [this.rateSelect, this.rateText, this.durationText, this.eventTrigger.total,
            this.durationMode.eventsLabel, this.durationMode.samplingDuration.input,
            this.durationMode.burstPeriod.input]) {
            samplingClear(element);
        }
    }
}
Object.freeze(SamplingDropDown);
