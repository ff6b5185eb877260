// The channel tab of the inertial sampling screen: one table per data class with its time fields, channel rows and
// rates, the check that the time field is in every packet, and the support-channel and echo controls.
'use strict';

// A rate drop-down of the class's rates, or "Every n sample(s)" when the class has none.
class SampleRateSelector {
    constructor(rates, onChange = () => undefined) {
        this.rates = [...rates];
        this.element = jQuery('<span class="sample-rate-selector"></span>');
        if (this.rates.length > 0) {
            this.select = jQuery('<select class="form-control input-sm"></select>').css('width', '6em');
            for (const rate of this.rates) {
                this.select.append(jQuery('<option></option>').val(rate.toString()).text(rate.toPrettyString()));
            }
            this.select.on('change', () => onChange(this.rate));
            this.element.append(this.select);
            this.input = null;
        } else {
            this.select = null;
            this.input = jQuery('<input type="text" class="form-control input-sm" min="1" step="1">').val('1');
            this.taken = SampleRate.newDecimation(1);
            this.error = jQuery('<div class="input-error-message sampling-decimation-error"></div>').hide();
            this.input.on('input change', () => {
                this.showMessage();
                onChange(this.rate);
            });
            this.element.append(jQuery('<span></span>').text('Every '), this.input,
                                jQuery('<span></span>').text(' sample(s)'), this.error);
        }
    }

    // Why the typed decimation cannot be written, or '': the device keeps it in 16 bits, and it is at least 1.
    get message() {
        return this.input ? Utils.integerEntryMessage(this.input.val(), 'uint16', 'Invalid entry.', { low: 1 }) : '';
    }

    showMessage() {
        const text = this.message;
        this.error.text(text).toggle(text !== '');
        this.input.toggleClass('error', text !== '');
        if (!text) {
            this.taken = SampleRate.newDecimation(Number(String(this.input.val()).trim()));
        }
    }

    // A refused decimation is never written (its tab counts the error); the last one taken stands for it in the
    // time-field check meanwhile.
    get rate() {
        if (this.select) {
            return SampleRate.fromString(String(this.select.val()));
        }
        return this.message ? this.taken : SampleRate.newDecimation(Number(String(this.input.val()).trim()));
    }

    set rate(rate) {
        if (this.select) {
            const text = rate.toString();
            if (this.select.find(`option[value="${text}"]`).length === 0) {
                this.select.append(jQuery('<option></option>').val(text).text(rate.toPrettyString()));
            }
            this.select.val(text);
        } else {
            this.input.val(String(rate.samples));
            this.showMessage();
        }
    }
}
Object.freeze(SampleRateSelector);

// One data class: its time fields, channel rows and the time-field check.
class InertialSamplingTable {
    constructor(parent, category, developerMode, onChange) {
        this.inertialCategory = category.inertialCategory;
        this.rates = [...category.sampleRates];
        this.onChange = onChange;
        const offered = InertialSamplingTable.offeredTimeFields(category.inertialCategory, category.channelFields,
                                                                developerMode);
        const classTimeFields = new Set(InertialSamplingTable.timeFieldsOf(category.inertialCategory));
        this.classTimeFields = classTimeFields;
        this.timeFields = new Map();
        this.rows = new Map();
        this.available = [...category.channelFields].filter((field) => !classTimeFields.has(field));

        const label = VEXA_LABELS.GyxTypes.DataClass ? VEXA_LABELS.GyxTypes.DataClass[this.inertialCategory] : null;
        const heading = jQuery('<h4 class="sampling-class-heading"></h4>')
            .text(label || VEXA.GyxTypes.DataClass[this.inertialCategory] || GenericConfig.hex(this.inertialCategory));
        this.alertHolder = jQuery('<span class="sampling-alert"></span>');
        this.alert = new InlineAlert(this.alertHolder);
        // Writes nothing of its own: a refused entry there changes no row.
        this.allRates = new SampleRateSelector(this.rates, (rate) => {
            if (!this.allRates.message) {
                this.setAllRates(rate);
            }
        });
        const hundred = this.rates.find((rate) => rate.rateType === SampleRate.RateType.hertz && rate.samples === 100);
        if (hundred) {
            this.allRates.rate = hundred;
        }
        this.clearAll = jQuery('<a role="button" class="sampling-remove-all" title="Remove all">&times;</a>')
            .on('click', () => {
                this.removeAllRows();
            });
        this.body = jQuery('<tbody></tbody>');
        this.timeBody = jQuery('<tbody class="sampling-time-fields"></tbody>');
        this.addSelect = jQuery('<select class="form-control input-sm sampling-add-channel"></select>')
            .on('change', () => {
                const value = this.addSelect.val();
                if (value) {
                    this.onAddChannelSelect(Number(value));
                }
            });
        const rateHeading = this.rates.length > 0 ? 'Rate' : 'Decimation';
        this.element = jQuery('<div class="sampling-table"></div>').append(
            jQuery('<div class="sampling-table-header"></div>').append(heading, this.alertHolder),
            jQuery('<table class="table table-condensed"></table>').append(
                jQuery('<thead></thead>').append(jQuery('<tr></tr>').append(
                    jQuery('<th></th>').text('Channel'),
                    jQuery('<th class="sampling-rate-heading"></th>').text(rateHeading).append(this.allRates.element),
                    jQuery('<th></th>').append(this.clearAll))),
                this.timeBody, this.body),
            jQuery('<div class="sampling-add-row"></div>').append(this.addSelect));
        for (const field of offered) {
            this.addTimeField(field, developerMode);
        }
        this.refreshAddSelect();
        jQuery(parent).append(this.element);
    }

    // Time fields of a data class in order of preference.
    static timeFieldsOf(dataClass) {
        const names = VEXA.GyxTypes.DataClass;
        const name = names[dataClass];
        const gnss = /^GNSS([1-5])$/.exec(name || '');
        const rows = {
            AHRS_IMU: ['SENSOR_SHARED_GPS_TIMESTAMP', 'SENSOR_GPS_CORRELATION_TIMESTAMP'],
            GNSS: ['GNSS_SHARED_GPS_TIMESTAMP', 'GNSS_GPS_TIME'],
            ESTFILTER: ['ESTFILTER_SHARED_GPS_TIMESTAMP', 'ESTFILTER_GPS_TIMESTAMP'],
            SYSTEM: ['SYSTEM_SHARED_GPS_TIMESTAMP'],
        };
        const list = gnss ? [`GNSS_${gnss[1]}_SHARED_GPS_TIMESTAMP`, `GNSS_${gnss[1]}_GPS_TIME`] : rows[name] || [];
        return list.map((field) => VEXA.GyxTypes.ChannelField[field]).filter((id) => id !== undefined);
    }

    // The first supported time field of the class; every supported one in developer mode.
    static offeredTimeFields(dataClass, supportedFields, developerMode) {
        const supported = InertialSamplingTable.timeFieldsOf(dataClass).filter((field) => supportedFields.has(field));
        return developerMode ? supported : supported.slice(0, 1);
    }

    static channelLabel(field) {
        const label = VEXA_LABELS.GyxTypes.ChannelField[field];
        return label || `UNKNOWN FIELD (0x${Number(field).toString(16)})`;
    }

    // A rate as a fraction of samples per second, [numerator, denominator] in whole numbers.
    static _perSecond(rate) {
        switch (rate.rateType) {
        case SampleRate.RateType.hertz:
            return [rate.samples, 1];
        case SampleRate.RateType.seconds:
        case SampleRate.RateType.decimation:
            return [1, Math.max(rate.samples, 1)];
        default:
            return [1, 1];
        }
    }

    // Whether every packet of `rowRate` also carries a time field at `timeRate`: compared in whole numbers, so a
    // field every sample covers one every 5 or every 3 samples.
    static covers(timeRate, rowRate) {
        const [tn, td] = InertialSamplingTable._perSecond(timeRate);
        const [rn, rd] = InertialSamplingTable._perSecond(rowRate);
        return rn > 0 && (tn * rd) % (td * rn) === 0;
    }

    // null, or the problem of a table with these ticked time-field rates and row rates.
    static timeFieldProblem(tickedRates, rowRates) {
        if (rowRates.length === 0) {
            return null;
        }
        if (tickedRates.length === 0) {
            return 'notEnabled';
        }
        const uncovered = rowRates.find((row) => !tickedRates.some((time) => InertialSamplingTable.covers(time, row)));
        return uncovered ? 'notInEveryPacket' : null;
    }

    // The highest rate by samples per second.
    static fastest(rates) {
        return rates.reduce((best, rate) => (best === null || rate.samplesPerSecond() > best.samplesPerSecond()
            ? rate : best), null);
    }

    addTimeField(field, developerMode) {
        const box = jQuery('<input type="checkbox" class="sampling-time-field">');
        box.on('change', () => this.changed());
        const selector = new SampleRateSelector(this.rates, () => this.changed());
        selector.rate = this.allRates.rate;
        const label = jQuery('<label></label>').append(box, ' ', jQuery('<span></span>')
            .text(InertialSamplingTable.channelLabel(field)));
        if (developerMode) {
            const hex = (n) => `0x${Number(n).toString(16).toUpperCase().padStart(2, '0')}`;
            label.attr('title', `${hex(field >> 8)}, ${hex(field & 0xFF)}`);
        }
        const row = jQuery('<tr class="sampling-time-row"></tr>').append(jQuery('<td></td>').append(label),
                                                                       jQuery('<td></td>').append(selector.element),
                                                                       jQuery('<td></td>'));
        this.timeBody.append(row);
        this.timeFields.set(field, { box, selector, row });
    }

    addRow(field, rate) {
        const selector = new SampleRateSelector(this.rates, () => this.changed());
        selector.rate = rate;
        const remove = jQuery('<a role="button" class="sampling-remove-row" title="Remove">&times;</a>');
        const row = jQuery('<tr class="sampling-channel-row"></tr>').attr('data-field', String(field)).append(
            jQuery('<td></td>').text(InertialSamplingTable.channelLabel(field)),
            jQuery('<td></td>').append(selector.element), jQuery('<td></td>').append(remove));
        remove.on('click', () => {
            this.removeRow(field);
            this.changed();
        });
        this.body.append(row);
        this.rows.set(field, { selector, row });
        this.refreshAddSelect();
    }

    removeRow(field) {
        const entry = this.rows.get(field);
        if (entry) {
            entry.row.remove();
            this.rows.delete(field);
            this.refreshAddSelect();
        }
    }

    removeAllRows() {
        for (const field of [...this.rows.keys()]) {
            this.removeRow(field);
        }
        this.changed();
    }

    refreshAddSelect() {
        this.addSelect.empty().append(jQuery('<option value=""></option>').text('Add channel...'));
        for (const field of this.available.filter((f) => !this.rows.has(f))) {
            this.addSelect.append(jQuery('<option></option>').val(String(field))
                .text(InertialSamplingTable.channelLabel(field)));
        }
        this.addSelect.val('');
    }

    onAddChannelSelect(field) {
        const last = [...this.rows.values()].pop();
        this.addRow(field, last ? last.selector.rate : this.allRates.rate);
        this.changed();
        this.element.scrollTop(this.element.prop('scrollHeight') || 0);
    }

    setAllRates(rate) {
        for (const { selector } of [...this.timeFields.values(), ...this.rows.values()]) {
            selector.rate = rate;
        }
        this.changed();
    }

    changed() {
        this.verifyTimeField();
        this.onChange();
    }

    // The device's active channels of this class.
    setRows(activeChannels) {
        for (const field of [...this.rows.keys()]) {
            this.removeRow(field);
        }
        for (const { box } of this.timeFields.values()) {
            box.prop('checked', false);
        }
        for (const channel of activeChannels) {
            const time = this.timeFields.get(channel.channelField);
            if (time) {
                time.box.prop('checked', true);
                time.selector.rate = channel.sampleRate;
            } else if (!this.classTimeFields.has(channel.channelField)) {
                this.addRow(channel.channelField, channel.sampleRate);
            }
        }
        this.verifyTimeField();
    }

    // The rate entries it refuses.
    get errorCount() {
        return [...this.timeFields.values(), ...this.rows.values()].filter((entry) => entry.selector.message !== '')
            .length;
    }

    tickedTimeFields() {
        return [...this.timeFields].filter(([, entry]) => entry.box.prop('checked'));
    }

    verifyTimeField() {
        if (this.timeFields.size === 0) {
            return null;
        }
        const problem = InertialSamplingTable.timeFieldProblem(
            this.tickedTimeFields().map(([, entry]) => entry.selector.rate),
            [...this.rows.values()].map((entry) => entry.selector.rate));
        if (problem === null) {
            this.alert.clearPopover();
            this.alert.Warning('', false);
            this.alert.hide(100);
            return null;
        }
        const text = problem === 'notEnabled' ? 'The time field is not enabled.' : 'The time field is not in every packet.';
        const fix = jQuery('<a role="button" class="sampling-fix">Fix</a>').on('click', () => {
            this.autoFixTimeField();
        });
        this.alert.Warning(`<span class="sampling-alert-text">${text}</span> `);
        this.alert.getAlertContent().append(fix);
        this.alert.setPopover(InertialSamplingTable.POPOVERS[problem], false);
        return problem;
    }

    autoFixTimeField() {
        const first = [...this.timeFields.keys()][0];
        if (first === undefined) {
            return;
        }
        const time = this.timeFields.get(first);
        time.box.prop('checked', true);
        const rate = InertialSamplingTable.fastest([time.selector.rate,
                                                    ...[...this.rows.values()].map((entry) => entry.selector.rate)]);
        this.allRates.rate = rate;
        this.setAllRates(rate);
    }

    // {inertialCategory, activeChannels}: ticked time fields first, then the rows in order.
    get value() {
        const activeChannels = new Set();
        for (const [channelField, entry] of this.tickedTimeFields()) {
            activeChannels.add({ channelField, sampleRate: entry.selector.rate });
        }
        for (const [channelField, entry] of this.rows) {
            activeChannels.add({ channelField, sampleRate: entry.selector.rate });
        }
        return { inertialCategory: this.inertialCategory, activeChannels };
    }

    clean() {
        this.alert.clearPopover();
        this.element.remove();
    }
}
(() => {
    const common = ['It is recommended that you enable the time field, and include it in every packet.',
                    '<b>To ensure the time field is in every packet:</b>', '1. Enable the time field',
                    "2. Match the time field's data rate to the fastest rate of the other fields",
                    "3. Set the time field's data rate to an even multiple of the other fields' data rates"];
    InertialSamplingTable.POPOVERS = Object.freeze({
        notEnabled: ['Quennix uses the time field to better timestamp data. When the time field',
                     'is disabled, Quennix will timestamp with time-of-arrival only, which can cause',
                     'points to get bunched up, affecting the display, as well as data analysis.', '', ...common]
            .join('<br>'),
        notInEveryPacket: ['Quennix uses the time field to better timestamp data. When the time field',
                           'is only in <i>some</i> of the packets, data may be timestamped incorrectly, affecting the',
                           'display, as well as data analysis.', '', ...common].join('<br>'),
    });
})();
InertialSamplingTable.DATA_CLASS_ORDER = Object.freeze(['AHRS_IMU', 'ESTFILTER', 'GNSS', 'GNSS1', 'GNSS2', 'GNSS3',
                                                         'GNSS4', 'GNSS5', 'SYSTEM']);
Object.freeze(InertialSamplingTable);

// The channel tab, a widget of the screen's configuration manager.
class InertialSamplingConfig {
    constructor(pane, screen) {
        this.screen = screen;
        this.sensor = screen.sensor;
        this.features = screen.features;
        this.name = 'Message Format';
        this.title = 'Channels';
        this.changes = 0;
        this.tables = [];
        this.echoBox = null;
        this.readEcho = false;
        this.bandwidthNotice = null;
        this.pane = jQuery(pane);
        this.autoBar = jQuery('<div class="sampling-auto-config"></div>').hide();
        this.tablesArea = jQuery('<div class="sampling-tables"></div>');
        this.pane.append(this.autoBar, this.tablesArea);
        const supported = this.features.supportedCommands || new Set();
        const C = VEXA.GyxTypes.Command;
        if (supported.has(C.FACTORY_STREAMING)) {
            this.autoBar.append(jQuery('<button type="button" class="btn btn-default apply-support-channels"></button>')
                .text('Apply Support Channels').on('click', () => this.applySupportChannels()));
        }
        if (supported.has(C.AIDING_ECHO_CONTROL)) {
            this.echoBox = jQuery('<input type="checkbox" class="echo-aiding">');
            this.echoBox.on('change', () => this.onChanged());
            this.autoBar.append(jQuery('<div class="checkbox"></div>').append(jQuery('<label></label>').append(
                this.echoBox, ' Echo Aiding Measurement Inputs')), jQuery('<p class="help-block"></p>').html(
                'If checked, Aiding Measurement Input commands (0x13) will echo parameter data in the command ' +
                'response.<br>This is recommended when recording a binary file for support purposes.'));
        }
        this.autoBar.toggle(this.autoBar.children().length > 0);
        this.buildTables();
    }

    static applicable() {
        return true;
    }

    get developerMode() {
        return Boolean(typeof quennix !== 'undefined' && quennix.settings && quennix.settings.developerModeActive === true);
    }

    buildTables() {
        for (const table of this.tables) {
            table.clean();
        }
        this.tables = [];
        const names = VEXA.GyxTypes.DataClass;
        const categories = [...(this.features.supportedCategories || [])];
        for (const name of InertialSamplingTable.DATA_CLASS_ORDER) {
            const category = categories.find((c) => c.inertialCategory === names[name]);
            if (category) {
                this.tables.push(new InertialSamplingTable(this.tablesArea, category, this.developerMode,
                                                           () => this.onChanged()));
            }
        }
    }

    get changed() {
        return this.changes;
    }

    set changed(value) {
        this.changes = Number(value);
    }

    onChanged() {
        this.changes = 1;
        this.screen.verifyConfig();
    }

    addUrlParams(keys) {
        keys.push(VEXA.GyxTypes.Command.MESSAGE_FORMAT);
        if (this.echoBox) {
            keys.push(VEXA.GyxTypes.Command.AIDING_ECHO_CONTROL);
        }
    }

    readConfig(map) {
        const C = VEXA.GyxTypes.Command;
        const format = map.get(C.MESSAGE_FORMAT);
        if (format) {
            for (const table of this.tables) {
                const entry = format.get(table.inertialCategory);
                table.setRows(entry ? entry.activeChannels : []);
            }
        }
        if (this.echoBox && map.has(C.AIDING_ECHO_CONTROL)) {
            this.echoBox.prop('checked', Boolean(map.get(C.AIDING_ECHO_CONTROL)));
        }
        this.changes = 0;
        this.updateTabHeaderError();
    }

    get messageFormat() {
        return new Set(this.tables.map((table) => table.value));
    }

    addConfig(changes) {
        const C = VEXA.GyxTypes.Command;
        changes.set(C.MESSAGE_FORMAT, this.messageFormat);
        if (this.echoBox) {
            changes.set(C.AIDING_ECHO_CONTROL, this.echoBox.prop('checked'));
        }
    }

    applyPromise(promise) {
        return promise;
    }

    onConfigChanged() {
        return false;
    }

    onConfigApplied() {
        this.changes = 0;
        this.updateTabHeaderError();
    }

    changedNames() {
        return ['Message Format'];
    }

    updateTabHeaderError() {
        if (this.screen && typeof this.screen.markTab === 'function') {
            this.screen.markTab(this, this.errorCount > 0, this.changes > 0);
        }
    }

    // A typed rate the tables refuse; the device's own refusals are its notices.
    get errorCount() {
        return this.tables.reduce((sum, table) => sum + table.errorCount, 0);
    }

    clearAllErrors() {}

    showHide() {}

    matchesConfigKey(key) {
        const C = VEXA.GyxTypes.Command;
        return key === C.MESSAGE_FORMAT || key === C.AIDING_ECHO_CONTROL;
    }

    applySupportChannels() {
        const modal = new InertialSupportFormatConfirmModal('Apply Support Channels',
            'Are you sure you want to apply the technical support message format?<br>' +
            'This will overwrite the current channel configuration.');
        return modal.show().then(({ confirmed, saveAsStartup }) => {
            if (!confirmed) {
                return null;
            }
            return this.sensor.api_setSupportMessageFormat()
                .then(() => {
                    this.screen.setSaveAsStartup(saveAsStartup);
                    return saveAsStartup ? this.screen.manager.saveAsStartup() : null;
                })
                .then(() => {
                    this.buildTables();
                    const keys = [];
                    this.addUrlParams(keys);
                    return this.screen.manager.getConfigKeys(keys);
                })
                .then((map) => {
                    this.readConfig(map);
                    Utils.createGritterSuccess('Channels Applied', 'Channel groups have been written to the node.');
                    this.screen.verifyConfig();
                })
                .catch((error) => this.applyFailure(error));
        });
    }

    applyFailure(error) {
        const codes = QuennixError.API_ERROR_CODES;
        const code = error && error.apiErrorCode;
        if (code === codes.VexaNodeCommunication || code === codes.VexaCommunication) {
            Utils.createGritterError('Failed to Apply Settings', 'Failed to write channel groups to the node.');
            this.showBandwidthNotice();
            return;
        }
        if (error instanceof QuennixError) {
            error.showError();
            return;
        }
        console.error(error);
    }

    showBandwidthNotice() {
        this.closeBandwidthNotice();
        const id = `bandwidth-${Date.now()}`;
        this.bandwidthNotice = jQuery.gritter.add({
            title: 'Bandwidth Limits', time: 6000, class_name: 'warning bandwidth-limits',
            text: 'Streaming large amounts of data can result in dropped command responses.<br>' +
                  'Try setting the device to idle to restore consistent communication.<br>' +
                  `<button type="button" class="btn btn-default btn-sm set-to-idle" id="${id}">Set To Idle</button>`,
        });
        // The notification's markup is in the page once it is added.
        jQuery(`#${id}`).on('click', () => this.setToIdle());
    }

    // Up to four attempts at once: commands get lost while the device streams hard.
    setToIdle(attempt = 1) {
        return this.sensor.api_idle().then(() => {
            Utils.createGritterSuccess('Node Set to Idle', 'The Node was successfully set to idle.');
            this.closeBandwidthNotice();
        }, () => {
            if (attempt < InertialSamplingConfig.IDLE_ATTEMPTS) {
                return this.setToIdle(attempt + 1);
            }
            Utils.createGritterError('Set to Idle Failed', 'Failed to set the Node to idle.');
            return null;
        });
    }

    closeBandwidthNotice() {
        if (this.bandwidthNotice !== null && jQuery.gritter && typeof jQuery.gritter.remove === 'function') {
            jQuery.gritter.remove(this.bandwidthNotice);
        }
        this.bandwidthNotice = null;
    }

    clean() {
        this.closeBandwidthNotice();
        for (const table of this.tables) {
            table.clean();
        }
        this.tables = [];
    }
}
InertialSamplingConfig.IDLE_ATTEMPTS = 4;
Object.freeze(InertialSamplingConfig);
