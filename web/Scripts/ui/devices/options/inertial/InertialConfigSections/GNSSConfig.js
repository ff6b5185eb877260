// The "GNSS" tab: RTK correction handshaking, the signals each constellation tracks, assisted fix, the channel
// budget per constellation and SBAS augmentation. The constellation table corrects the rows the user switched off
// silently and checks the rest; SBAS follows the SBAS row of that table when the device has it.
'use strict';

function gnssLabels(name) {
    const labels = typeof VEXA_LABELS !== 'undefined' && VEXA_LABELS.InertialTypes ? VEXA_LABELS.InertialTypes[name] : null;
    return labels || {};
}

class InertialConfigGnssRTKConfig extends GenericWidgetContainer {
    constructor(parent) {
        const key = InertialCommands.GNSS_RTK_CONFIG;
        super(key, parent, 'RTK Corrections Config', 'ic-gnss-rtk-config');
        this.box = this.addWidget(key, new CheckboxWidget(key, this, 'Enable RTCM handshaking for RTK Corrections',
            'ic-gnss-rtk-enabled', 'enableRTK', { checked: true, helpHtml: inertialHelp('Aux Port RTCM Handshaking',
                'Enables output of NMEA GGA strings and the additional device communication needed to receive RTK ' +
                'corrections through the RTK correction device or the cloud service\'s RTK. Must be enabled when ' +
                'using such a modem or a networked RTK system.', [key]) }));
    }

    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.GNSS_RTK_CONFIG);
    }

    // Read as a bare boolean.
    readConfig(map) {
        const value = GenericConfig.readValue(map, this.configKey);
        if (value !== undefined) {
            this.box.initialValue = Boolean(value);
            this.box.setChecked(Boolean(value));
        }
    }
}

class InertialConfigGnssSignalConfig extends GenericWidgetContainer {
    constructor(parent) {
        const key = InertialCommands.GNSS_SIGNAL_CONFIG;
        const labels = (typeof VEXA_LABELS !== 'undefined' && VEXA_LABELS.GyxTypes && VEXA_LABELS.GyxTypes.Command) || {};
        super(key, parent, labels[key] ?? 'GNSS Signal Configuration', 'ic-gnss-signal-config');
        for (const [id, masks] of this.features.supportedGnssSignalConfigurations || new Map()) {
            const name = InertialConfigGnssSignalConfig.CONSTELLATIONS[id];
            if (!name) {
                continue;
            }
            const options = BitfieldSelectWidget.optionsFromVexaLabelsEnum((gnssLabels('GnssSignals') || {})[name]);
            this.addWidget(key, new BitfieldSelectWidget(key, this, name, `ic-gnss-signal-${name.toLowerCase()}`,
                                                         name.toLowerCase(), options, masks));
        }
    }

    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.GNSS_SIGNAL_CONFIG);
    }

    // The four fields go together; a constellation the device does not list is sent as 0.
    addConfig(changes, force = false) {
        if (!force && this.changed === 0) {
            return;
        }
        const value = { gps: 0, glonass: 0, galileo: 0, beidou: 0 };
        for (const widget of this.allWidgets()) {
            value[widget.valueKey] = widget.value;
        }
        changes.set(this.configKey, value);
    }
}
InertialConfigGnssSignalConfig.CONSTELLATIONS = Object.freeze({ 1: 'GPS', 2: 'GLONASS', 3: 'Galileo', 4: 'BeiDou' });

class InertialConfigGnssAssistedFix extends GenericWidgetContainer {
    constructor(parent) {
        const key = InertialCommands.GNSS_ASSIST_FIX_CONTROL;
        super(key, parent, 'GNSS Assisted Fix', 'ic-gnss-assisted-fix');
        this.addWidget(key, new CheckboxWidget(key, this, 'Enable Assisted Fix', 'ic-gnss-assisted-fix-enabled'));
    }

    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.GNSS_ASSIST_FIX_CONTROL);
    }
}

// The constellation table's checks, over texts as typed: {available, maxTotal, rows: [{id, enabled, reserved, max}]}.
const GnssChannelRules = Object.freeze({
    GPS: 0, SBAS: 1, GALILEO: 2, BEIDOU: 3, QZSS: 5, GLONASS: 6,
    ORDER: Object.freeze([0, 1, 5, 2, 6, 3]),

    minimum(id) {
        return id === GnssChannelRules.SBAS || id === GnssChannelRules.QZSS ? 1 : 4;
    },

    // The whole text writes a whole number: "0x10" is none, not 16.
    whole(text) {
        return Number.isInteger(Utils.numberOf(text));
    },

    // An unchecked row's values as they are silently corrected.
    corrected(row, available) {
        const number = (text) => (Number.isFinite(Utils.numberOf(text)) ? Math.floor(Utils.numberOf(text)) : 0);
        let reserved = Math.min(Math.max(number(row.reserved), 0), available);
        let max = Math.min(number(row.max), available);
        if (reserved > max) {
            max = reserved;
        }
        max = Math.max(max, GnssChannelRules.minimum(row.id));
        reserved = Math.min(reserved, max);
        return { reserved, max };
    },

    totalReserved(rows) {
        return rows.filter((row) => row.enabled && GnssChannelRules.whole(row.reserved))
            .reduce((sum, row) => sum + Utils.numberOf(row.reserved), 0);
    },

    // {messages, boxes, reservedMarked, rowMarks: Map id -> {reserved, max}, corrections: Map id -> {reserved, max}}
    validate({ available, maxTotal, rows }) {
        const messages = [];
        const result = { messages, boxes: false, reservedMarked: false, maxTotalMarked: false, rowMarks: new Map(),
                         corrections: new Map() };
        const add = (text) => {
            if (!messages.includes(text)) {
                messages.push(text);
            }
        };
        if (!rows.some((row) => row.enabled)) {
            add('At least one constellation must be enabled.');
            result.boxes = true;
        }
        const total = GnssChannelRules.totalReserved(rows);
        if (!GnssChannelRules.whole(maxTotal)) {
            add('Maximum channels input must be a whole number.');
            result.maxTotalMarked = true;
        } else {
            const lower = total >= 16 ? total : 16;
            const value = Utils.numberOf(maxTotal);
            if (lower <= available && value < lower) {
                add(`Maximum channels must be >= ${total >= 16 ? `total reserved channels (${total})` : '16'}.`);
                result.maxTotalMarked = true;
            }
            if (value > available) {
                add(`Maximum channels must be <= available channels (${available}).`);
                result.maxTotalMarked = true;
            }
        }
        if (total > available) {
            add(`Total reserved channels must be <= available channels (${available}).`);
            result.reservedMarked = true;
        }
        for (const row of rows) {
            if (!row.enabled) {
                result.corrections.set(row.id, GnssChannelRules.corrected(row, available));
                continue;
            }
            const marks = { reserved: false, max: false };
            const fail = (text, ...fields) => {
                add(text);
                fields.forEach((field) => { marks[field] = true; });
            };
            const wholeReserved = GnssChannelRules.whole(row.reserved);
            const wholeMax = GnssChannelRules.whole(row.max);
            if (!wholeReserved || !wholeMax) {
                fail('Maximum and reserved channel input must be whole numbers.',
                     ...(!wholeReserved ? ['reserved'] : []), ...(!wholeMax ? ['max'] : []));
            }
            const reserved = Utils.numberOf(row.reserved);
            const max = Utils.numberOf(row.max);
            if (wholeReserved && wholeMax && reserved > max) {
                fail('Reserved channels must be <= maximum channels for each constellation.', 'reserved');
            }
            const above = [...(wholeReserved && reserved > available ? ['reserved'] : []),
                           ...(wholeMax && max > available ? ['max'] : [])];
            if (above.length > 0) {
                fail(`Maximum and reserved channel input for each constellation must be < available channels (${available}).`,
                     ...above);
            }
            if (wholeReserved && reserved < 0) {
                fail('Reserved channel input must be >= 0.', 'reserved');
            }
            if (wholeMax && max < GnssChannelRules.minimum(row.id)) {
                fail(GnssChannelRules.minimum(row.id) === 1 ? 'QZSS and SBAS max channel input must be >= 1.'
                    : 'GPS, Galileo, GLONASS, and BeiDou max channel input must be >= 4.', 'max');
            }
            result.rowMarks.set(row.id, marks);
        }
        return result;
    },
});

class InertialConfigGnssConstellationSettings extends NodeConfigWidget {
    constructor(parent) {
        const key = InertialCommands.GNSS_CONSTELLATION_SETTINGS;
        super(key, parent, 'GNSS Constellation Settings', 'ic-gnss-constellations');
        this.element = jQuery('<fieldset class="generic-widget-container gnss-constellations"></fieldset>').attr('id', this.id);
        this.element.append(jQuery('<legend></legend>').append(jQuery('<span class="container-title"></span>').text(this.name)));
        this.table = jQuery('<table class="gnss-table"></table>');
        this.table.append(jQuery('<tr></tr>').append(jQuery('<th></th>'), jQuery('<th></th>').text('Reserved'),
                                                     jQuery('<th></th>').text('Maximum'), jQuery('<th class="l1saif"></th>')));
        this.rows = new Map();
        for (const id of GnssChannelRules.ORDER) {
            this.rows.set(id, this.buildRow(id));
        }
        this.available = jQuery('<input type="text" class="form-control gnss-available" readonly>').css('width', '4em');
        this.reservedTotal = jQuery('<input type="text" class="form-control gnss-reserved-total" readonly>').css('width', '4em');
        this.maxTotal = jQuery('<input type="text" class="form-control gnss-max-total" step="1">').css('width', '4em');
        this.maxTotal.on('input change', () => this.userChange());
        const total = (label, input) => jQuery('<div class="gnss-total"></div>').append(jQuery('<label></label>').text(label), input);
        this.totals = jQuery('<div class="gnss-totals"></div>').append(total('Available Channels:', this.available),
                                                                        total('Reserved Channels:', this.reservedTotal),
                                                                        total('Maximum Channels:', this.maxTotal));
        this.errorElement = jQuery('<div class="input-error-message"></div>').hide();
        this.element.append(jQuery('<div class="gnss-constellation-body"></div>').append(this.table, this.totals),
                            this.errorElement);
        this.read = { availableChannels: 0, maxChannels: 0, constellations: new Map() };
        this.message = '';
        GenericConfig.attach(parent, this.element);
    }

    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.GNSS_CONSTELLATION_SETTINGS);
    }

    buildRow(id) {
        const label = gnssLabels('ConstellationId')[id] ?? String(id);
        const row = { id, element: jQuery('<tr class="gnss-row"></tr>').attr('data-constellation', String(id)) };
        const boxCell = jQuery('<td></td>');
        row.box = new QnCheckbox(boxCell, { label, checked: false, onChange: () => this.userChange() });
        const number = () => jQuery('<input type="text" class="form-control" step="1">').css('width', '4em')
            .on('input change', () => this.userChange());
        row.reserved = number();
        row.max = number();
        row.l1saifCell = jQuery('<td class="l1saif"></td>');
        if (id === GnssChannelRules.QZSS) {
            row.l1saif = new QnCheckbox(row.l1saifCell, { label: 'L1SAIF', checked: false, onChange: () => this.userChange() });
        }
        row.element.append(boxCell, jQuery('<td></td>').append(row.reserved), jQuery('<td></td>').append(row.max), row.l1saifCell);
        this.table.append(row.element);
        return row;
    }

    rowState(id) {
        const row = this.rows.get(id);
        return { id, enabled: row.box.isChecked(), reserved: row.reserved.val(), max: row.max.val(),
                 l1saif: row.l1saif ? row.l1saif.isChecked() : false };
    }

    updateEnabling() {
        const G = GnssChannelRules;
        const rows = this.rows;
        if (rows.get(G.GLONASS).box.isChecked()) {
            rows.get(G.BEIDOU).box.setChecked(false);
        } else if (rows.get(G.BEIDOU).box.isChecked()) {
            rows.get(G.GLONASS).box.setChecked(false);
        }
        if (!rows.get(G.GPS).box.isChecked()) {
            rows.get(G.SBAS).box.setChecked(false);
            rows.get(G.QZSS).box.setChecked(false);
        }
        for (const [id, row] of rows) {
            const locked = (id === G.BEIDOU && rows.get(G.GLONASS).box.isChecked()) ||
                (id === G.GLONASS && rows.get(G.BEIDOU).box.isChecked());
            row.box.setEnabled(!locked);
            const on = row.box.isChecked();
            row.reserved.prop('disabled', !on);
            row.max.prop('disabled', !on);
            if (row.l1saif) {
                row.l1saif.setEnabled(on);
            }
            const listed = this.read.constellations.size === 0 || this.read.constellations.has(id);
            const needsGps = id === G.SBAS || id === G.QZSS;
            row.element.toggle(listed && (!needsGps || rows.get(G.GPS).box.isChecked()));
        }
        const l1saifShown = [...rows.values()].some((row) => row.l1saif && row.box.isChecked());
        this.table.find('.l1saif').toggle(l1saifShown);
    }

    refresh(user) {
        this.updateEnabling();
        const states = [...this.rows.keys()].filter((id) => this.read.constellations.size === 0 ||
            this.read.constellations.has(id)).map((id) => this.rowState(id));
        this.reservedTotal.val(String(GnssChannelRules.totalReserved(states)));
        this.validate(states);
        this.changes = user ? 1 : 0;
        if (user) {
            GenericConfig.verifyParent(this);
        }
    }

    validate(states) {
        const available = this.read.availableChannels;
        const result = GnssChannelRules.validate({ available, maxTotal: this.maxTotal.val(), rows: states });
        for (const [id, values] of result.corrections) {
            const row = this.rows.get(id);
            row.reserved.val(String(values.reserved));
            row.max.val(String(values.max));
        }
        for (const row of this.rows.values()) {
            const marks = result.rowMarks.get(row.id) || { reserved: false, max: false };
            row.reserved.toggleClass('error', marks.reserved || (result.reservedMarked && row.box.isChecked()));
            row.max.toggleClass('error', marks.max);
            if (result.boxes) {
                row.box.invalidate();
            } else {
                row.box.validate();
            }
        }
        this.maxTotal.toggleClass('error', result.maxTotalMarked);
        this.message = result.messages.join(' ');
        this.errors = result.messages.length > 0 ? 1 : 0;
        this.errorElement.text(this.message).toggle(this.errors > 0);
        return result;
    }

    userChange() {
        this.refresh(true);
    }

    readConfig(map) {
        const value = GenericConfig.readValue(map, this.configKey);
        if (!value) {
            return;
        }
        this.read = { availableChannels: Number(value.availableChannels), maxChannels: Number(value.maxChannels),
                      constellations: new Map([...(value.constellations || [])].map((entry) => [Number(entry.id), { ...entry }])) };
        this.available.val(String(this.read.availableChannels));
        this.maxTotal.val(String(this.read.maxChannels));
        for (const [id, entry] of this.read.constellations) {
            const row = this.rows.get(id);
            if (!row) {
                continue;
            }
            row.box.setChecked(Boolean(entry.enabled));
            row.reserved.val(String(entry.reservedChannels));
            row.max.val(String(entry.maxChannels));
            if (row.l1saif) {
                row.l1saif.setChecked(Boolean(entry.enableL1SAIF));
            }
        }
        this.refresh(false);
    }

    get changed() {
        return this.changes;
    }

    set changed(value) {
        this.changes = value;
        if (value === 0) {
            for (const id of this.read.constellations.keys()) {
                const state = this.rowState(id);
                this.read.constellations.set(id, { id, enabled: state.enabled, reservedChannels: Utils.numberOf(state.reserved),
                                                   maxChannels: Utils.numberOf(state.max), enableL1SAIF: state.l1saif });
            }
            this.read.maxChannels = Utils.numberOf(this.maxTotal.val());
        }
    }

    // Only the constellations that differ from the read values; the GPS row when none does (an empty list is refused).
    addConfig(changes) {
        const entries = [];
        for (const [id, read] of this.read.constellations) {
            const state = this.rowState(id);
            const entry = { id, enabled: state.enabled, reservedChannels: Utils.numberOf(state.reserved),
                            maxChannels: Utils.numberOf(state.max), enableL1SAIF: this.rows.get(id) && this.rows.get(id).l1saif
                                ? state.l1saif : false };
            const l1saifChanged = this.rows.get(id).l1saif ? entry.enableL1SAIF !== Boolean(read.enableL1SAIF)
                : Boolean(read.enableL1SAIF);
            if (entry.enabled !== Boolean(read.enabled) || l1saifChanged ||
                entry.reservedChannels !== Number(read.reservedChannels) || entry.maxChannels !== Number(read.maxChannels)) {
                entries.push(entry);
            }
        }
        if (entries.length === 0 && this.read.constellations.has(GnssChannelRules.GPS)) {
            const id = GnssChannelRules.GPS;
            const state = this.rowState(id);
            entries.push({ id, enabled: state.enabled, reservedChannels: Utils.numberOf(state.reserved),
                           maxChannels: Utils.numberOf(state.max), enableL1SAIF: false });
        }
        changes.set(this.configKey, { maxChannels: Utils.numberOf(this.maxTotal.val()), constellations: entries });
    }

    clearAllErrors() {}

    updateHeaderError() {
        this.element.find('legend').toggleClass('error', this.errors > 0);
    }

    clean() {
        this.element.remove();
    }
}

class InertialConfigGnssSbasSettings extends NodeConfigWidget {
    constructor(parent) {
        const c = InertialCommands;
        super(c.GNSS_SBAS_SETTINGS, parent, 'SBAS', 'ic-gnss-sbas');
        this.followsConstellations = GenericConfig.supports(this.features, c.GNSS_CONSTELLATION_SETTINGS);
        this.element = jQuery('<fieldset class="generic-widget-container gnss-sbas"></fieldset>').attr('id', this.id);
        this.legend = jQuery('<legend></legend>').append(jQuery('<span class="container-title"></span>').text('SBAS'),
            GenericConfig.helpIcon(inertialHelp('SBAS', 'These options are available only when GPS and SBAS are ' +
                                                'enabled in the constellation settings.', [this.configKey])));
        const left = jQuery('<div class="gnss-sbas-options"></div>');
        const right = jQuery('<div class="gnss-sbas-satellites"></div>').append(jQuery('<label></label>').text('Satellites'));
        this.enableBox = this.followsConstellations ? null
            : new QnCheckbox(left, { label: 'Enable SBAS', checked: true, onChange: () => this.userChange() });
        const option = (label) => new QnCheckbox(left, { label, checked: true, onChange: () => this.userChange(),
                                                         classes: this.enableBox ? 'indented' : '' });
        this.ranging = option('Use Ranging (SBAS in NAV)');
        this.correction = option('Use Correction Data');
        this.integrity = option('Use Integrity Information');
        this.preset = jQuery('<select class="form-control gnss-sbas-preset"></select>').css('width', '10em');
        for (const [name] of InertialConfigGnssSbasSettings.PRESETS) {
            this.preset.append(jQuery('<option></option>').attr('value', name).text(name));
        }
        this.preset.on('change', () => this.choosePreset(this.preset.val()));
        this.tags = jQuery('<div class="gnss-sbas-prns"></div>');
        this.placeholder = jQuery('<span class="placeholder"></span>').text('Auto-scan all valid PRN Satellites');
        this.prnInput = jQuery('<input type="text" class="form-control gnss-sbas-prn-input">');
        this.prnInput.on('change', () => {
            const typed = String(this.prnInput.val()).split(/[\s,]+/).filter(Boolean);
            this.prnInput.val('');
            // A PRN is the whole text in decimal: "0x10" stays a text, refused with its tag, and is no PRN 16.
            this.setPrns([...this.prns, ...typed.map((text) => (Number.isFinite(Utils.numberOf(text)) ? Utils.numberOf(text)
                : text))]);
            this.userChange();
        });
        this.known = jQuery('<select class="form-control gnss-sbas-known"></select>')
            .append(jQuery('<option value=""></option>').text('Add PRN'));
        for (const prn of InertialConfigGnssSbasSettings.KNOWN_PRNS) {
            this.known.append(jQuery('<option></option>').attr('value', String(prn)).text(String(prn)));
        }
        this.known.on('change', () => {
            const value = Number(this.known.val());
            this.known.val('');
            if (value > 0 && !this.prns.includes(value)) {
                this.setPrns([...this.prns, value]);
                this.userChange();
            }
        });
        this.clearButton = jQuery('<button type="button" class="btn btn-default btn-xs"></button>').text('Clear')
            .attr('title', 'Clear PRNs');
        this.clearButton.on('click', () => {
            this.setPrns([]);
            this.userChange();
        });
        this.resetButton = jQuery('<button type="button" class="btn btn-default btn-xs"></button>').text('Reset')
            .attr('title', 'Reset to currently configured PRNs');
        this.resetButton.on('click', () => {
            this.setPrns(this.readPrns);
            this.verify();
        });
        this.messageElement = jQuery('<div class="gnss-sbas-message"></div>').hide();
        right.append(this.preset, this.tags, this.prnInput, this.known, this.clearButton, this.resetButton, this.messageElement);
        this.element.append(this.legend, jQuery('<div class="gnss-sbas-body"></div>').append(left, right));
        this.prns = [];
        this.readPrns = [];
        this.readEnabled = true;
        this.enabled = true;
        this.initial = null;
        this.warning = '';
        this.setPrns([]);
        GenericConfig.attach(parent, this.element);
    }

    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.GNSS_SBAS_SETTINGS);
    }

    // The first preset of the table with as many PRNs, all in the list; else "Custom".
    static presetFor(prns) {
        if (prns.length === 0) {
            return 'Auto-Scan';
        }
        const match = InertialConfigGnssSbasSettings.PRESETS.find(([, list]) => list !== null && list.length === prns.length &&
            list.every((prn) => prns.includes(prn)));
        return match ? match[0] : 'Custom';
    }

    setPrns(list) {
        this.prns = [...list];
        this.tags.empty();
        if (this.prns.length === 0) {
            this.tags.append(this.placeholder);
        }
        for (const prn of this.prns) {
            const remove = jQuery('<i class="icon icon-cross2"></i>');
            remove.on('click', () => {
                this.setPrns(this.prns.filter((entry) => entry !== prn));
                this.userChange();
            });
            this.tags.append(jQuery('<span class="gnss-sbas-tag"></span>').text(String(prn)).append(remove));
        }
        this.preset.val(InertialConfigGnssSbasSettings.presetFor(this.prns));
    }

    choosePreset(name) {
        const preset = InertialConfigGnssSbasSettings.PRESETS.find(([entry]) => entry === name);
        if (preset && preset[1] !== null) {
            this.setPrns(preset[1]);
        }
        this.userChange();
    }

    validate() {
        const invalid = this.prns.some((prn) => !(typeof prn === 'number' && Number.isFinite(prn) && prn > 0));
        // The device keeps 16-bit PRNs: a positive number that is no such PRN is refused, never cut or wrapped.
        const prnMessage = invalid ? ''
            : this.prns.map((prn) => Utils.integerFieldMessage(prn, 'uint16', { low: 1 })).find(Boolean) || '';
        const unknown = !invalid && this.prns.some((prn) => !InertialConfigGnssSbasSettings.KNOWN_PRNS.includes(prn));
        this.errors = invalid || prnMessage ? 1 : 0;
        this.warning = unknown ? 'One or more selected Satellite PRNs is not included in our set of known PRN values. ' +
            'This may result in a failure to apply the selected configuration.' : '';
        const error = invalid ? 'All selected Satellite PRNs must be positive, numeric values.' : prnMessage;
        const text = error || this.warning;
        this.messageElement.text(text).toggle(text !== '').removeClass('alert-danger alert-warning')
            .addClass(error ? 'alert-danger' : 'alert-warning');
    }

    updateEnabled() {
        const on = this.enabled;
        for (const box of [this.ranging, this.correction, this.integrity]) {
            box.setEnabled(on);
        }
        for (const control of [this.preset, this.prnInput, this.known, this.clearButton, this.resetButton]) {
            control.prop('disabled', !on);
        }
    }

    values() {
        return { enabled: this.enabled, ranging: this.ranging.isChecked(), correction: this.correction.isChecked(),
                 integrity: this.integrity.isChecked(), satelliteList: [...this.prns] };
    }

    verify() {
        this.validate();
        this.updateEnabled();
        GenericConfig.verifyParent(this);
    }

    userChange() {
        if (this.enableBox) {
            this.enabled = this.enableBox.isChecked();
        }
        this.changes = 1;
        this.verify();
    }

    readConfig(map) {
        const value = GenericConfig.readValue(map, this.configKey);
        if (!value) {
            return;
        }
        this.readEnabled = Boolean(value.enableSBAS);
        this.enabled = this.readEnabled;
        if (this.enableBox) {
            this.enableBox.setChecked(this.enabled);
        }
        this.ranging.setChecked(Boolean(value.enableRanging));
        this.correction.setChecked(Boolean(value.enableCorrectionData));
        this.integrity.setChecked(Boolean(value.applyIntegrityInfo));
        this.readPrns = [...(value.satellitePRNs || [])].map(Number);
        this.setPrns(this.readPrns);
        this.changes = 0;
        this.validate();
        this.updateEnabled();
    }

    // With the constellation table, SBAS is on while the pending SBAS row is, else as read.
    onConfigChanged(changes) {
        if (!this.followsConstellations) {
            return false;
        }
        const pending = changes.get(InertialCommands.GNSS_CONSTELLATION_SETTINGS);
        const entry = pending && [...(pending.constellations || [])].find((row) => Number(row.id) === GnssChannelRules.SBAS);
        const enabled = entry ? Boolean(entry.enabled) : this.readEnabled;
        if (enabled === this.enabled) {
            return false;
        }
        this.enabled = enabled;
        this.changes = 1;
        this.updateEnabled();
        return true;
    }

    get changed() {
        return this.changes;
    }

    set changed(value) {
        this.changes = value;
        if (value === 0) {
            this.readEnabled = this.enabled;
            this.readPrns = [...this.prns];
        }
    }

    addConfig(changes) {
        changes.set(this.configKey, this.values());
    }

    clearAllErrors() {}

    updateHeaderError() {
        this.legend.toggleClass('error', this.errors > 0);
    }

    clean() {
        this.element.remove();
    }
}
InertialConfigGnssSbasSettings.KNOWN_PRNS = Object.freeze(Array.from({ length: 39 }, (unused, index) => 120 + index));
InertialConfigGnssSbasSettings.PRESETS = Object.freeze([
    ['Custom', null], ['Auto-Scan', []], ['WAAS', [122, 133, 134, 135, 138]], ['EGNOS', [120, 124, 126, 131]],
    ['MSAS', [129, 137]], ['GAGAN', [127, 128]], ['SDCM', [125, 140, 141]],
    ['All Known', InertialConfigGnssSbasSettings.KNOWN_PRNS],
]);

class ICGNSSConfigSection extends InertialConfigSection {
    constructor(parent) {
        super(parent, 'GNSS', 'inertial-config-gnss', [
            () => InertialConfigGnssRTKConfig, () => InertialConfigGnssSignalConfig, () => InertialConfigGnssAssistedFix,
            () => InertialConfigGnssConstellationSettings, () => InertialConfigGnssSbasSettings]);
    }
}
