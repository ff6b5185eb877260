// "Wireless Network": the sampling settings of a base station's nodes, one row per node, applied and started as a
// synchronized network (the beacon times a TDMA network, within its bandwidth) or node by node.
'use strict';

const samplingOption = (value, text) => jQuery('<option></option>').val(value).text(text);

function samplingHelp(text) {
    return jQuery('<span class="glyphicon glyphicon-question-sign sampling-help"></span>').attr('title', text);
}

class SensorStatus {
    constructor() {
        this.valid = false;
        this.state = SensorStatus.STATE.loading;
        this.icons = {
            valid: jQuery('<span class="glyphicon glyphicon-ok-sign status-valid"></span>'),
            invalid: jQuery('<span class="glyphicon glyphicon-remove-sign status-invalid"></span>'),
            warning: jQuery('<span class="glyphicon glyphicon-warning-sign status-warning"></span>'),
        };
        this.spinner = jQuery('<span class="status-spinner glyphicon glyphicon-refresh"></span>').hide();
        this.text = jQuery('<span class="status-text"></span>');
        this.retryButton = jQuery('<button type="button" class="btn btn-default btn-xs status-retry" disabled>' +
                                  '<span class="glyphicon glyphicon-repeat"></span> Retry</button>').hide();
        // Why the settings are refused, readable without hovering.
        this.reasons = jQuery('<div class="status-reasons text-danger"></div>').hide();
        this.element = jQuery('<div class="sensor-status"></div>').append(Object.values(this.icons), this.spinner, ' ',
                                                                          this.text, ' ', this.retryButton,
                                                                          this.reasons);
        this._icon(null);
    }

    _icon(which) {
        for (const [name, icon] of Object.entries(this.icons)) {
            icon.toggle(name === which);
        }
    }

    _popup(errors) {
        if (errors && errors.length > 0) {
            this.element.attr('title', errors.join('\n\n'));
        } else {
            this.element.removeAttr('title');
        }
    }

    _showReasons(errors) {
        this.reasons.empty().append(errors.map((error) => jQuery('<div class="status-reason"></div>').text(error)))
            .toggle(errors.length > 0);
    }

    startSpinner() {
        this.spinner.show();
    }

    stopSpinner() {
        this.spinner.hide();
    }

    setStatus(state, errors = []) {
        const S = SensorStatus.STATE;
        this.state = state;
        this.retryButton.hide();
        this.stopSpinner();
        this.text.removeClass('text-danger');
        const invalid = (text) => {
            this.valid = false;
            this.text.text(text).addClass('text-danger');
            this._icon('invalid');
        };
        switch (state) {
        case S.loading:
            this.valid = false;
            this.text.text(' Loading info...');
            this._icon(null);
            this.startSpinner();
            break;
        case S.comm_fail:
        case S.no_info:
            invalid('Failed to Communicate ');
            this.retryButton.show();
            break;
        case S.valid_config:
            this.valid = true;
            this.text.text('Ok');
            this._icon('valid');
            break;
        case S.invalid_config:
        case S.unsupported:
        case S.invalid_samplemode:
        case S.user_input_error:
        case S.invalid_commProtocol:
            invalid(SensorStatus.INVALID_TEXTS[state]);
            break;
        case S.unknown_sampling_status:
            this.valid = true;
            this.text.text('Unknown sampling status');
            this._icon('warning');
            errors = ['The Node was sent the start sampling command, but a response was not heard from the Node.'];
            break;
        default:
            this.valid = true;
            this._icon('valid');
        }
        this._popup(!this.valid || errors.length > 0 ? errors : []);
        this._showReasons(this.valid ? [] : errors);
    }

    setStatusText(text) {
        this.stopSpinner();
        this.text.text(text).removeClass('text-danger');
        this._icon('valid');
        this._popup([]);
        this._showReasons([]);
    }

    setStatusTextError(text) {
        this.stopSpinner();
        this.text.text(text).addClass('text-danger');
        this._icon('invalid');
        this._showReasons([]);
    }

    setRetryEnabled(enabled) {
        this.retryButton.prop('disabled', !enabled);
    }
}
SensorStatus.STATE = Object.freeze({
    valid: 0, loading: 1, ping_success: 2, comm_fail: 3, no_info: 4, valid_config: 5, invalid_config: 6,
    unsupported: 7, invalid_samplemode: 8, user_input_error: 9, invalid_commProtocol: 10,
    unknown_sampling_status: 11,
});
SensorStatus.INVALID_TEXTS = Object.freeze({
    [SensorStatus.STATE.invalid_config]: 'Invalid Configuration ',
    [SensorStatus.STATE.unsupported]: 'Unsupported Node ',
    [SensorStatus.STATE.invalid_samplemode]: 'Unsupported sampling mode',
    [SensorStatus.STATE.user_input_error]: 'Invalid user input',
    [SensorStatus.STATE.invalid_commProtocol]: 'Unsupported Communication Protocol',
});
Object.freeze(SensorStatus);

// The "Channels" cell: the raw channels and, for nodes with derived data, the derived channels per category.
class ChannelDropDown {
    constructor(row) {
        this.row = row;
        this.channelList = [];
        this.dataModes = null;
        this.derivedCategories = new Map();
        this.derivedDataRateSelect = null;
        this.derivedVelocityUnitSelect = null;
        this.sensorOutputDisabledChannels = new Set();
        this.derivedCount = jQuery('<span class="derived-count"></span>');
        this.text = jQuery('<span class="channel-text">0 Channels</span>');
        this.toggle = jQuery('<button type="button" class="btn btn-default btn-sm channel-toggle"></button>')
            .append(this.text, ' <span class="caret"></span>').hide()
            .on('click', () => this.setOpen(!this.panel.is(':visible')));
        this.rawSection = jQuery('<div class="channel-raw"></div>');
        this.derivedSection = jQuery('<div class="channel-derived"></div>').hide();
        this.panel = jQuery('<div class="channel-dropdown-panel"></div>').append(this.rawSection, this.derivedSection)
            .hide();
        this.element = jQuery('<div class="channel-dropdown"></div>').append(this.toggle, this.panel);
        this.hasRaw = true;
        this.hasDerived = false;
    }

    setOpen(open) {
        this.panel.toggle(open);
        if (!open) {
            this.slide('raw');
        }
    }

    slide(which) {
        this.rawSection.toggle(which === 'raw');
        this.derivedSection.toggle(which === 'derived');
    }

    populate(features) {
        const s = features.supports;
        const modes = VEXA.WirelessTypes.DataMode;
        this.hasRaw = s.rawDataMode !== false;
        this.hasDerived = Boolean(s.derivedDataMode);
        const list = jQuery('<div class="channel-list"></div>');
        for (const channel of features.channels) {
            const box = jQuery('<input type="checkbox" class="channel-check">').attr('channel', channel.index)
                .on('change', () => this.changed());
            this.channelList.push({ index: channel.index, id: channel.name, checkbox: box });
            list.append(jQuery('<label class="checkbox channel-item"></label>').append(box, ` ${channel.description}`));
        }
        if (this.hasRaw && !this.hasDerived) {
            this.rawSection.append(list);
            return;
        }
        if (!this.hasRaw || !this.hasDerived) {
            throw new Error('unexpected data modes of the node');
        }
        const count = features.channels.size;
        const categories = [...features.derivedCategories.keys()];
        this.rawSection.css({ height: 29 * count + 29 + 86 + 14, width: 225 });
        const rawBox = jQuery('<input type="checkbox" class="datamode-raw">');
        const derivedBox = jQuery('<input type="checkbox" class="datamode-derived">');
        this.dataModes = { raw: rawBox, derived: derivedBox };
        const gear = jQuery('<button type="button" class="btn btn-default btn-xs derived-gear">' +
                            '<span class="glyphicon glyphicon-cog"></span></button>').on('click', () => this.slide('derived'));
        this.rawSection.append(jQuery('<label class="checkbox"></label>').append(rawBox, ' Raw Channels'), list,
                               jQuery('<div class="derived-line"></div>').append(
                                   jQuery('<label class="checkbox-inline"></label>').append(derivedBox, ' Derived Channels'),
                                   ' ', gear, ' ', this.derivedCount));
        for (const box of [rawBox, derivedBox]) {
            box.on('change', () => this.dataModeChanged());
        }
        this.gear = gear;
        // The derived section: rate, then a table of categories by channels.
        const allowed = new Set();
        for (const mask of features.derivedCategories.values()) {
            for (const channel of features.channels) {
                if (mask & (1 << (channel.index - 1))) {
                    allowed.add(channel.index);
                }
            }
        }
        const columns = [...features.channels].filter((channel) => allowed.has(channel.index));
        this.derivedSection.css({ height: 35 * categories.length + 28 + 20 + 29, width: 66 * columns.length + 163 });
        this.derivedDataRateSelect = jQuery('<select class="form-control input-sm derived-rate"></select>')
            .append([...features.derivedDataRates].map((rate) =>
                samplingOption(rate, VEXA_LABELS.WirelessTypes.SampleRate[rate])))
            .on('change', () => this.changed());
        const table = jQuery('<table class="table table-condensed derived-table"><thead><tr><th></th></tr></thead>' +
                             '<tbody></tbody></table>');
        table.find('thead tr').append(columns.map((channel) => jQuery('<th></th>').text(channel.name)));
        for (const category of categories) {
            const mask = features.derivedCategories.get(category);
            const cells = new Map();
            let label = jQuery('<td></td>').text(VEXA_LABELS.WirelessTypes.DerivedCategory[category]);
            if (category === VEXA.WirelessTypes.DerivedCategory.velocity && features.supports.derivedVelocityUnitConfig) {
                const units = VEXA.WirelessTypes.DerivedVelocityUnit;
                this.derivedVelocityUnitSelect = jQuery('<select class="form-control input-sm derived-velocity-unit">' +
                                                        '</select>')
                    .append(samplingOption(units.ips, 'ips'), samplingOption(units.mmps, 'mm/s'))
                    .on('change', () => this.changed());
                label = jQuery('<td></td>').append(this.derivedVelocityUnitSelect);
            }
            const tr = jQuery('<tr></tr>').attr('category', category).append(label);
            for (const channel of columns) {
                const td = jQuery('<td></td>');
                if (mask & (1 << (channel.index - 1))) {
                    const box = jQuery('<input type="checkbox" class="derived-check">').on('change', () => this.changed());
                    cells.set(channel.index, box);
                    td.append(box);
                }
                tr.append(td);
            }
            this.derivedCategories.set(category, cells);
            table.find('tbody').append(tr);
        }
        const back = jQuery('<button type="button" class="btn btn-link derived-back">&larr;</button>')
            .on('click', () => this.slide('raw'));
        this.derivedSection.append(back, jQuery('<label>Derived Data Rate </label>').append(
            this.derivedDataRateSelect, samplingHelp('The rate at which the derived channels are sent or logged. It ' +
                'must be at least 32 times slower than the raw sample rate. In burst mode it is ignored: derived ' +
                'channels come once per burst.')), table);
        samplingSelect(this.derivedDataRateSelect, '8em');
        if (this.derivedVelocityUnitSelect) {
            samplingSelect(this.derivedVelocityUnitSelect, '6em');
        }
        void modes;
    }

    dataModeMask() {
        const mask = new DataModeMask();
        if (!this.dataModes) {
            mask.rawModeEnabled = true;
            return mask;
        }
        mask.rawModeEnabled = this.dataModes.raw.prop('checked');
        mask.derivedModeEnabled = this.dataModes.derived.prop('checked');
        return mask;
    }

    dataMode() {
        return this.dataModeMask().toDataModeEnum();
    }

    dataModeChanged() {
        this.row.samplingDropDown.setDataMode(this.dataMode());
        this.changed();
    }

    changed() {
        this.updateDisplay();
        this.row.onChange();
    }

    derivedChecked() {
        let count = 0;
        for (const cells of this.derivedCategories.values()) {
            for (const box of cells.values()) {
                count += box.prop('checked') ? 1 : 0;
            }
        }
        return count;
    }

    updateDisplay() {
        const mask = this.dataModeMask();
        for (const channel of this.channelList) {
            channel.checkbox.prop('disabled', !mask.rawModeEnabled ||
                                  this.sensorOutputDisabledChannels.has(channel.index));
        }
        if (this.gear) {
            this.gear.prop('disabled', !mask.derivedModeEnabled);
        }
        const derived = this.derivedChecked();
        this.derivedCount.text(`${derived} enabled`);
        const raw = mask.rawModeEnabled ? this.channelList.filter((c) => c.checkbox.prop('checked')).length : 0;
        this.text.text(`${raw + (mask.derivedModeEnabled ? derived : 0)} active`);
    }

    parseConfig(config, features) {
        const K = QN.WirelessNodeConfigKey;
        const active = config.get(K.activeChannels) || 0;
        for (const channel of this.channelList) {
            channel.checkbox.prop('checked', (active & (1 << (channel.index - 1))) !== 0);
        }
        // A stored value the node does not list leaves the first listed one.
        const select = (element, value) => {
            if (element && element.find(`option[value="${value}"]`).length > 0) {
                samplingRefresh(element.val(String(value)));
            }
        };
        if (config.has(K.derivedDataRate)) {
            select(this.derivedDataRateSelect, config.get(K.derivedDataRate));
        }
        for (const [category, cells] of this.derivedCategories) {
            const key = ChannelDropDown.maskKey(category);
            const mask = config.get(key) || 0;
            for (const [channel, box] of cells) {
                box.prop('checked', (mask & (1 << (channel - 1))) !== 0);
            }
        }
        if (config.has(K.derivedVelocityUnit)) {
            select(this.derivedVelocityUnitSelect, config.get(K.derivedVelocityUnit));
        }
        if (this.dataModes && config.has(K.dataMode)) {
            const mask = new DataModeMask(config.get(K.dataMode));
            this.dataModes.raw.prop('checked', mask.rawModeEnabled);
            this.dataModes.derived.prop('checked', mask.derivedModeEnabled);
        }
        this.sensorOutputDisabledChannels = ChannelDropDown.outputDisabled(config, features, this.row.modelNumber);
        this.toggle.show();
        this.updateDisplay();
    }

    // Channels the node's sensor output mode turns off, as the node configuration's output-mode field tells.
    static outputDisabled(config, features, model) {
        const K = QN.WirelessNodeConfigKey;
        const OutputMode = ConfigArea.pageClass(() => NodeConfigSensorOutputMode);
        if (!OutputMode || !features.supports.sensorOutputMode || !config.has(K.sensorOutputMode)) {
            return new Set();
        }
        return new Set(OutputMode.getDisabledChannelIds(config.get(K.sensorOutputMode), model, [...features.channels]));
    }

    static maskKey(category) {
        const K = QN.WirelessNodeConfigKey;
        const name = VEXA.WirelessTypes.DerivedCategory[category];
        const keys = { rms: K.derivedRmsMask, peakToPeak: K.derivedPeakToPeakMask, velocity: K.derivedVelocityMask,
                       crestFactor: K.derivedCrestFactorMask, mean: K.derivedMeanMask };
        if (!(name in keys)) {
            throw new Error(`unexpected derived category: ${category}`);
        }
        return keys[name];
    }

    channelMask() {
        return this.channelList.reduce((mask, c) => (c.checkbox.prop('checked') ? mask | (1 << (c.index - 1)) : mask),
                                       0) >>> 0;
    }

    // Category to its mask, in the node's order.
    derivedMasks() {
        const masks = new Map();
        for (const [category, cells] of this.derivedCategories) {
            let mask = 0;
            for (const [channel, box] of cells) {
                mask |= box.prop('checked') ? 1 << (channel - 1) : 0;
            }
            masks.set(category, mask >>> 0);
        }
        return masks;
    }

    derivedDataRate() {
        return this.derivedDataRateSelect ? Number(this.derivedDataRateSelect.val()) : null;
    }

    derivedVelocityUnit() {
        return this.derivedVelocityUnitSelect ? Number(this.derivedVelocityUnitSelect.val()) : null;
    }

    getChannels() {
        return this.channelList.filter((c) => c.checkbox.prop('checked')).map((c) => c.id);
    }

    invalidate(issue) {
        const options = VEXA.ConfigIssue.ConfigOption;
        const known = [options.ACTIVE_CHANNELS, options.DERIVED_MASK, options.DATA_MODE, options.DERIVED_DATA_RATE,
            options.DERIVED_MASK_RMS, options.DERIVED_MASK_P2P, options.DERIVED_MASK_IPS,
            options.DERIVED_MASK_CREST_FACTOR, options.DERIVED_MASK_MEAN, options.DERIVED_UNIT];
        if (!known.includes(issue.id)) {
            throw new Error(`unexpected channel issue: ${issue.id}`);
        }
        samplingMark(this.text, issue.description);
        if (issue.id === options.DATA_MODE && this.dataModes) {
            samplingMark(this.dataModes.raw, issue.description);
            samplingMark(this.dataModes.derived, issue.description);
        } else if (issue.id === options.DERIVED_DATA_RATE && this.derivedDataRateSelect) {
            samplingMark(this.derivedDataRateSelect, issue.description);
        } else if (issue.id === options.DERIVED_UNIT && this.derivedVelocityUnitSelect) {
            samplingMark(this.derivedVelocityUnitSelect, issue.description);
        }
    }

    validate() {
        for (const element of [this.text, this.derivedDataRateSelect, this.derivedVelocityUnitSelect,
            ...(this.dataModes ? [this.dataModes.raw, this.dataModes.derived] : [])]) {
            if (element) {
                samplingClear(element);
            }
        }
    }
}
Object.freeze(ChannelDropDown);

class SensorRow {
    constructor(sensor, baseStation, configTable) {
        this.sensor = sensor;
        this.baseStationName = baseStation.name;
        this.baseStation = baseStation;
        this.configTable = configTable;
        this.doneLoading = false;
        this.changeNeedsApplied = true;
        this.features = null;
        this.modelNumber = null;
        this.sampleRatesPerMode = null;
        this.supportsBurst = false;
        this.featuresLoaded = false;
        this.defaultMode = null;
        this.heldSamplingMode = null; // the node's sampling mode as read, when the node offers it
        this.heldLossless = null; // whether the node retransmits, as read of a synchronized node
        this.commProtocol = sensor.commProtocol;
        this.sync = true;
        this.protocolOk = true;
        // The node's filters that bound its sample rate, as read: each asks the backend for the fastest rate it
        // allows with the row's sampling; the answers, by sampling.
        this.rateFilters = [];
        this.filterRateLimits = new Map();
        this.checkbox = jQuery('<input type="checkbox" class="row-check" checked>');
        this.channelDropDown = new ChannelDropDown(this);
        this.samplingDropDown = new SamplingDropDown(this);
        this.dataTypeSelection = jQuery('<select class="form-control input-sm data-type"></select>')
            .on('change', () => this.onChange());
        this.dataTransmitSelection = jQuery('<select class="form-control input-sm data-transmit"></select>')
            .on('change', () => {
                this.samplingDropDown.setDataCollectionMethod(Number(this.dataTransmitSelection.val()));
                this.onChange();
            });
        // Hidden until the node's settings are read.
        this.dataTypeCell = jQuery('<span class="sampling-select"></span>').append(this.dataTypeSelection).hide();
        this.dataTransmitCell = jQuery('<span class="sampling-select"></span>').append(this.dataTransmitSelection)
            .hide();
        samplingSelect(this.dataTypeSelection, '16em');
        samplingSelect(this.dataTransmitSelection, '9em');
        this.bandwidthDisplay = jQuery('<td class="row-bandwidth"></td>');
        this.sensorStatus = new SensorStatus();
        this.sensorStatus.retryButton.on('click', () => this.retryLoadInfo());
        this.element = jQuery('<tr class="sensor-row"></tr>').attr('node', sensor.name).append(
            jQuery('<td></td>').append(this.checkbox), jQuery('<td class="row-node"></td>').text(sensor.nameSerial()),
            jQuery('<td></td>').append(this.channelDropDown.element),
            jQuery('<td></td>').append(this.samplingDropDown.element),
            jQuery('<td></td>').append(this.dataTypeCell), jQuery('<td></td>').append(this.dataTransmitCell),
            this.bandwidthDisplay, jQuery('<td></td>').append(this.sensorStatus.element));
        this.checkbox.on('change', () => {
            this.element.toggleClass('row-unchecked', !this.isChecked());
            this.configTable.rowChecked(this);
        });
    }

    get networkProtocol() {
        return this.configTable.screen.networkProtocol();
    }

    isChecked() {
        return this.checkbox.prop('checked');
    }

    check() {
        this.checkbox.prop('checked', true);
        this.element.removeClass('row-unchecked');
    }

    uncheck() {
        this.checkbox.prop('checked', false);
        this.element.addClass('row-unchecked');
    }

    isValid() {
        return this.doneLoading && this.sensorStatus.valid;
    }

    supportsSync() {
        const modes = VEXA.WirelessTypes.SamplingMode;
        const rates = this.sampleRatesPerMode || {};
        return modes.syncBurst in rates || modes.sync in rates || modes.syncEvent in rates;
    }

    // Whether the node, as read, samples in a synchronized mode; null while that is not known.
    heldSync() {
        const modes = VEXA.WirelessTypes.SamplingMode;
        if ([modes.sync, modes.syncBurst, modes.syncEvent].includes(this.heldSamplingMode)) {
            return true;
        }
        return [modes.nonSync, modes.nonSyncEvent].includes(this.heldSamplingMode) ? false : null;
    }

    // Whether the node retransmits (it was set up in a lossless network); null when the word is unset or unread.
    async readHeldLossless() {
        try {
            const word = await this.sensor.api_readEeprom(SensorRow.NODE_RETRANSMISSION, QN.EepromFormat.uint16,
                                                          this.baseStationName);
            return word.value === 1 ? true : word.value === 0 ? false : null;
        } catch (error) {
            return null;
        }
    }

    supportsNonSync() {
        const modes = VEXA.WirelessTypes.SamplingMode;
        const rates = this.sampleRatesPerMode || {};
        return modes.nonSync in rates || modes.nonSyncEvent in rates;
    }

    static otherProtocol(protocol) {
        const P = VEXA.WirelessTypes.CommProtocol;
        return protocol === P.zynt ? P.zyntPlus : P.zynt;
    }

    // Runs `func` with the base station on `protocol`, and puts the base station back on its own afterwards.
    async doFunctionOnProtocol(func, protocol) {
        const base = this.baseStation;
        const current = (await base.api_getCommunicationProtocol()).protocol;
        if (current === protocol) {
            return func();
        }
        if (this.configTable.screen.baseSupportedProtocols.length < 2) {
            return false;
        }
        const switched = await base.api_setCommunicationProtocol(protocol);
        const restore = () => base.api_setCommunicationProtocol(
            current, switched && switched.txPowerUpdated ? switched.previousTxPower : null);
        let result;
        try {
            result = await func();
        } catch (error) {
            await restore().catch(() => undefined);
            throw error;
        }
        await restore();
        return result;
    }

    async load() {
        this.sensorStatus.setStatus(SensorStatus.STATE.loading);
        const steps = () => this._loadSteps().catch((error) => {
            console.error(error);
            return false;
        });
        let loaded = await this.doFunctionOnProtocol(steps, this.commProtocol).catch(() => false);
        if (!loaded) {
            const other = SensorRow.otherProtocol(this.commProtocol);
            loaded = await this.doFunctionOnProtocol(steps, other).catch(() => false);
            if (loaded) {
                this.commProtocol = other;
                this.sensor.commProtocol = other;
                quennix.deviceMenu.updateSensorCommProtocol(this.sensor, this.baseStation.displayDevice);
            }
        }
        if (!loaded) {
            this.sensorStatus.setStatus(SensorStatus.STATE.comm_fail);
        }
        quennix.deviceMenu.updateBaseStationCommProtocol(this.baseStation);
        return Boolean(loaded);
    }

    async _loadSteps() {
        const sensor = this.sensor;
        if (!this.featuresLoaded) {
            this.features = await sensor.api_features(this.baseStationName);
            this.populate(this.features);
            this.featuresLoaded = true;
        }
        const info = await sensor.api_vexaInfo(this.baseStationName, false);
        this.modelNumber = info.modelNumber;
        const ping = await this.baseStation.api_nodePing(Number(sensor.nameSerial()), this.baseStation.frequency);
        if (!ping.success) {
            throw new Error('Ping Failed');
        }
        const config = await sensor.api_getConfig(this.baseStationName, this.configKeys());
        this.readConfig(config);
        this.heldLossless = this.heldSync() ? await this.readHeldLossless() : null;
        await this.limitRates();
        await this.verify();
        sensor.api_refreshCalCoefficients(this.baseStationName);
        return true;
    }

    populate(features) {
        const F = VEXA.WirelessTypes.DataFormat;
        const labels = VEXA_LABELS.WirelessTypes.DataFormat;
        this.sampleRatesPerMode = features.sampleRates;
        this.supportsBurst = VEXA.WirelessTypes.SamplingMode.syncBurst in features.sampleRates;
        this.channelDropDown.populate(features);
        this.samplingDropDown.populate(features);
        this.dataTypeSelection.empty();
        for (const [group, formats] of [['Raw', ['raw_uint16', 'raw_uint24', 'raw_int16', 'raw_int24']],
            ['Calibrated', ['cal_int16_x10', 'cal_float']]]) {
            const supported = formats.filter((name) => features.dataFormats.has(F[name]));
            if (supported.length === 0) {
                continue;
            }
            this.dataTypeSelection.append(jQuery('<optgroup></optgroup>').attr('label', group).append(
                supported.map((name) => samplingOption(F[name], name === 'cal_int16_x10'
                    ? `${labels[F[name]]} (±3267.8, 0.1 resolution)` : labels[F[name]]))));
        }
        samplingRefresh(this.dataTypeSelection);
        this.fillCollectionMethods(true);
    }

    fillCollectionMethods(sync) {
        const M = VEXA.WirelessTypes.DataCollectionMethod;
        const current = this.dataTransmitSelection.val();
        this.dataTransmitSelection.empty();
        if (sync) {
            this.dataTransmitSelection.append([...this.features.dataCollectionMethods].map((method) =>
                samplingOption(method, VEXA_LABELS.WirelessTypes.DataCollectionMethod[method])));
        } else {
            this.dataTransmitSelection.append(samplingOption(M.transmitOnly, 'Transmit'));
            if (this.features.supports.nonSyncLogWithTimestamps) {
                this.dataTransmitSelection.append(samplingOption(M.logOnly, 'Log'));
            }
        }
        if (current !== null && this.dataTransmitSelection.find(`option[value="${current}"]`).length > 0) {
            this.dataTransmitSelection.val(current);
        }
        samplingRefresh(this.dataTransmitSelection);
    }

    configKeys() {
        const K = QN.WirelessNodeConfigKey;
        const f = this.features;
        const s = f.supports;
        const keys = [K.samplingMode, K.activeChannels, K.sampleRate, K.dataFormat, K.dataCollectionMethod,
            K.defaultMode, K.commProtocol];
        if (this.supportsBurst) {
            keys.push(K.timeBetweenBursts);
        }
        if (s.limitedDuration) {
            keys.push(K.unlimitedDuration, K.numSweeps);
        }
        if (s.eventTrigger) {
            keys.push(K.eventTrigger);
        }
        const settings = VEXA.WirelessTypes.ChannelGroupSetting;
        for (const group of f.channelGroups) {
            for (const [setting, key] of [[settings.linearEquation, K.linearEq], [settings.unit, K.unit],
                [settings.filterSettlingTime, K.filterSettlingTime], [settings.lowPassFilter, K.lowPassFilter]]) {
                if (group.channelGroupSettings.has(setting)) {
                    keys.push((key | group.mask) >>> 0);
                }
            }
        }
        if (s.sensorDelay) {
            keys.push(K.sensorDelay);
        }
        keys.push(K.dataMode);
        if (s.derivedDataMode) {
            keys.push(K.derivedDataRate);
            for (const category of f.derivedCategories.keys()) {
                keys.push(ChannelDropDown.maskKey(category));
            }
            if (s.derivedVelocityUnitConfig) {
                keys.push(K.derivedVelocityUnit);
            }
        }
        if (s.sensorOutputMode) {
            keys.push(K.sensorOutputMode);
        }
        return keys;
    }

    readConfig(config) {
        const K = QN.WirelessNodeConfigKey;
        const modes = VEXA.WirelessTypes.SamplingMode;
        const rates = this.sampleRatesPerMode;
        this.heldSamplingMode = config.get(K.samplingMode) in rates ? config.get(K.samplingMode) : null;
        if (!(config.get(K.samplingMode) in rates)) {
            const first = Number(Object.keys(rates)[0]);
            config.set(K.samplingMode, first);
            config.set(K.unlimitedDuration, true);
            // The rate read is the lacking mode's own (datalogging keeps it in a word of its own, often unset).
            const offered = Object.values(rates[first]).flatMap((byMode) => Object.values(byMode)
                .flatMap((set) => [...set]));
            if (offered.length > 0 && !offered.includes(config.get(K.sampleRate))) {
                config.set(K.sampleRate, offered[0]);
            }
        }
        if (config.get(K.samplingMode) === modes.syncBurst) {
            config.set(K.unlimitedDuration, false);
        }
        if (!this.features.supports.limitedDuration) {
            config.set(K.unlimitedDuration, true);
        }
        this.commProtocol = config.has(K.commProtocol) ? config.get(K.commProtocol) : this.commProtocol;
        this.channelDropDown.parseConfig(config, this.features);
        this.samplingDropDown.parseConfig(config);
        this.dataTypeSelection.val(String(config.get(K.dataFormat)));
        this.dataTransmitSelection.val(String(config.get(K.dataCollectionMethod)));
        this.defaultMode = config.get(K.defaultMode);
        samplingRefresh(this.dataTypeSelection);
        samplingRefresh(this.dataTransmitSelection);
        this.dataTypeCell.show();
        this.dataTransmitCell.show();
        this.samplingDropDown.show();
        this.samplingDropDown.doneLoading();
        this.readRateFilters(config);
        this.doneLoading = true;
    }

    // Filter settings whose value bounds the sample rate, with the backend's question for each.
    readRateFilters(config) {
        const K = QN.WirelessNodeConfigKey;
        const settings = VEXA.WirelessTypes.ChannelGroupSetting;
        const sensor = this.sensor;
        const base = this.baseStationName;
        const questions = [
            [settings.lowPassFilter, K.lowPassFilter, (filter, mode, method, dataMode, channels) =>
                sensor.api_maxSampleRateForLowPassFilter(base, filter, mode, method, dataMode, channels)],
            [settings.filterSettlingTime, K.filterSettlingTime, (time, mode, method, dataMode) =>
                sensor.api_maxSampleRateForSettlingTime(base, time, mode, method, dataMode)]];
        this.rateFilters = [];
        this.filterRateLimits.clear();
        for (const group of this.features.channelGroups) {
            for (const [setting, key, ask] of questions) {
                const groupKey = (key | group.mask) >>> 0;
                if (group.channelGroupSettings.has(setting) && config.has(groupKey)) {
                    const value = config.get(groupKey);
                    this.rateFilters.push((...sampling) => ask(value, ...sampling));
                }
            }
        }
    }

    // The rate menu offers only what the node's filters allow with the row's sampling mode, collection method, data
    // mode and channels. A filter the backend cannot answer for bounds nothing: the check names what is wrong.
    async limitRates() {
        const drop = this.samplingDropDown;
        const sampling = [drop.getSamplingMode(), drop.dataCollectionMethod, this.channelDropDown.dataMode(),
            this.channelDropDown.channelMask()];
        const key = sampling.join(',');
        if (!this.filterRateLimits.has(key)) {
            this.filterRateLimits.set(key, (async () => {
                let limit = null;
                for (const ask of this.rateFilters) {
                    const max = await ask(...sampling).catch(() => null);
                    if (max !== null && (limit === null || SampleRateLimit.isAbove(limit, max))) {
                        limit = max;
                    }
                }
                return limit;
            })());
        }
        drop.setRateLimit(await this.filterRateLimits.get(key));
    }

    setSync(sync) {
        if (!this.featuresLoaded) {
            return;
        }
        const S = SensorStatus.STATE;
        const modes = VEXA.WirelessTypes.SamplingMode;
        this.sync = sync;
        this.changeNeedsApplied = true;
        this.protocolOk = this.features.commProtocols.has(this.networkProtocol);
        let modeSupported;
        if (sync) {
            modeSupported = this.supportsSync();
        } else {
            modeSupported = modes.nonSync in this.sampleRatesPerMode || modes.nonSyncEvent in this.sampleRatesPerMode;
            this.bandwidthDisplay.text('');
        }
        const failed = this.sensorStatus.state === S.comm_fail || this.sensorStatus.state === S.no_info;
        if (!this.protocolOk) {
            if (this.sensorStatus.valid) {
                this.sensorStatus.setStatus(S.invalid_commProtocol);
            }
        } else if (!modeSupported) {
            if (this.sensorStatus.valid || this.sensorStatus.state === S.invalid_commProtocol) {
                this.sensorStatus.setStatus(S.invalid_samplemode);
            }
        } else if (!failed && this.doneLoading) {
            this.sensorStatus.setStatus(S.valid);
        }
        this.samplingDropDown.setSync(sync, false);
        this.fillCollectionMethods(sync);
        this.samplingDropDown.setDataCollectionMethod(Number(this.dataTransmitSelection.val()));
        if (modeSupported && this.protocolOk) {
            return this.onChange();
        }
        return Promise.resolve();
    }

    derivedMasksForLimits() {
        return this.features.supports.derivedDataMode ? this.channelDropDown.derivedMasks() : new Map();
    }

    async onChange() {
        if (!this.doneLoading || !this.samplingDropDown.hasValidSamplingMode()) {
            return;
        }
        this.changeNeedsApplied = true;
        await this.limitRates();
        const drop = this.samplingDropDown;
        const dataMode = this.channelDropDown.dataMode();
        const format = Number(this.dataTypeSelection.val());
        const channels = this.channelDropDown.channelMask();
        const rate = drop.getSampleRate();
        const masks = this.derivedMasksForLimits();
        try {
            if (drop.isBurstOn()) {
                await drop.normalizeBurstPeriod(dataMode, format, channels, rate, drop.getSweeps(), masks,
                                                this.networkProtocol);
            }
            const derivedRate = masks.size > 0 ? this.channelDropDown.derivedDataRate()
                : VEXA.WirelessTypes.SampleRate.sampleRate_1Hz;
            await drop.updateMaxEventDuration(dataMode, format, channels, rate, derivedRate, masks);
        } catch (error) {
            // The check below reports settings the node refuses.
        }
        await this.verify();
    }

    buildConfigXdr() {
        const K = QN.WirelessNodeConfigKey;
        const modes = VEXA.WirelessTypes.SamplingMode;
        const defaults = VEXA.WirelessTypes.DefaultMode;
        const drop = this.samplingDropDown;
        const s = this.features.supports;
        const entries = [];
        const add = (key, write) => entries.push([key, write]);
        const uint = (value) => (xdr) => xdr.writeUint(value);
        const bool = (value) => (xdr) => xdr.writeBool(value);
        add(K.commProtocol, uint(this.networkProtocol));
        const mode = drop.getSamplingMode();
        add(K.samplingMode, uint(mode));
        add(K.activeChannels, uint(this.channelDropDown.channelMask()));
        add(K.sampleRate, uint(drop.getSampleRate()));
        if (drop.durationMode.isEventTriggerOn()) {
            add(K.unlimitedDuration, bool(true));
        } else {
            if (!drop.hasUnlimitedDuration()) {
                add(K.numSweeps, uint(drop.getSweeps()));
            }
            if (s.limitedDuration) {
                add(K.unlimitedDuration, bool(drop.hasUnlimitedDuration()));
            }
        }
        add(K.dataFormat, uint(Number(this.dataTypeSelection.val())));
        add(K.dataCollectionMethod, uint(Number(this.dataTransmitSelection.val())));
        if (drop.isBurstOn()) {
            add(K.timeBetweenBursts, uint(drop.getBurstPeriodSeconds()));
        }
        if ([defaults.sync, defaults.ldc, defaults.datalog].includes(this.defaultMode)) {
            this.defaultMode = this.sync ? defaults.sync : defaults.ldc;
            add(K.defaultMode, uint(this.defaultMode));
        }
        if (s.eventTrigger) {
            add(K.eventTrigger, (xdr) => drop.appendEventConfigXdr(xdr));
        }
        add(K.dataMode, uint(this.channelDropDown.dataMode()));
        if (s.derivedDataMode) {
            add(K.derivedDataRate, uint(this.channelDropDown.derivedDataRate()));
            if (s.derivedVelocityUnitConfig && this.channelDropDown.derivedVelocityUnit() !== null) {
                add(K.derivedVelocityUnit, uint(this.channelDropDown.derivedVelocityUnit()));
            }
            for (const [category, mask] of this.channelDropDown.derivedMasks()) {
                add(ChannelDropDown.maskKey(category), uint(mask));
            }
        }
        void modes;
        return Sensor.payload((xdr) => {
            xdr.writeUint(entries.length);
            for (const [key, write] of entries) {
                xdr.writeUint(key);
                write(xdr);
            }
        });
    }

    buildBandwidthXdr(xdr) {
        const drop = this.samplingDropDown;
        const s = this.features.supports;
        xdr.writeUint(drop.getSamplingMode());
        xdr.writeUint(this.channelDropDown.channelMask());
        xdr.writeUint(drop.getSampleRate());
        xdr.writeUint(drop.getSweeps());
        xdr.writeBool(drop.hasUnlimitedDuration());
        xdr.writeUint(Number(this.dataTypeSelection.val()));
        xdr.writeUint(Number(this.dataTransmitSelection.val()));
        xdr.writeUint(drop.getBurstPeriodSeconds());
        xdr.writeUint(this.channelDropDown.dataMode());
        xdr.writeBool(Boolean(s.derivedDataMode));
        if (s.derivedDataMode) {
            xdr.writeUint(this.channelDropDown.derivedDataRate());
            const masks = this.channelDropDown.derivedMasks();
            xdr.writeUint(masks.size);
            for (const [category, mask] of masks) {
                xdr.writeUint(category);
                xdr.writeUint(mask);
            }
        }
    }

    setBandwidth(percent) {
        this.bandwidthDisplay.text(typeof percent === 'number' && Number.isFinite(percent)
            ? `${percent.toFixed(2)}%` : '');
    }

    async verify() {
        const S = SensorStatus.STATE;
        const options = VEXA.ConfigIssue.ConfigOption;
        // What the node could not hold is not sent, not even to be verified.
        const typed = this.samplingDropDown.inputError;
        if (typed) {
            this.sensorStatus.setStatus(S.user_input_error, [typed]);
            this.configTable.rowChanged();
            return;
        }
        let result;
        try {
            result = await this.sensor.api_verifyConfig(this.baseStationName, this.buildConfigXdr());
        } catch (error) {
            this.sensorStatus.setStatus(S.comm_fail);
            this.configTable.rowChanged();
            return;
        }
        this.channelDropDown.validate();
        this.samplingDropDown.validate();
        for (const element of [this.dataTypeSelection, this.dataTransmitSelection]) {
            samplingClear(element);
        }
        if (result.configValid) {
            this.sensorStatus.setStatus(S.valid_config);
        } else {
            this.bandwidthDisplay.text('');
            const sampling = [options.SAMPLING_MODE, options.SAMPLE_RATE, options.SWEEPS, options.UNLIMITED_DURATION,
                options.TIME_BETWEEN_BURSTS, options.EVENT_TRIGGER, options.EVENT_TRIGGER_DURATION,
                options.EVENT_TRIGGER_MASK];
            const channels = [options.ACTIVE_CHANNELS, options.DERIVED_MASK, options.DATA_MODE,
                options.DERIVED_DATA_RATE, options.DERIVED_MASK_RMS, options.DERIVED_MASK_P2P, options.DERIVED_MASK_IPS,
                options.DERIVED_MASK_CREST_FACTOR, options.DERIVED_MASK_MEAN];
            for (const issue of result.issues) {
                if (sampling.includes(issue.id)) {
                    this.samplingDropDown.invalidate(issue);
                } else if (channels.includes(issue.id)) {
                    this.channelDropDown.invalidate(issue);
                } else if (issue.id === options.DATA_FORMAT) {
                    samplingMark(this.dataTypeSelection, issue.description);
                } else if (issue.id === options.DATA_COLLECTION_METHOD) {
                    samplingMark(this.dataTransmitSelection, issue.description);
                }
            }
            const descriptions = [...new Set(result.issues.map((issue) => issue.description))];
            if (result.issues.some((issue) => issue.id === options.COMM_PROTOCOL)) {
                this.sensorStatus.setStatus(S.invalid_commProtocol, descriptions);
            } else if (result.issues.length > 0 && result.issues.every((issue) => issue.id === options.SAMPLING_MODE)) {
                this.sensorStatus.setStatus(S.invalid_samplemode, descriptions);
            } else {
                this.sensorStatus.setStatus(S.invalid_config, descriptions);
            }
        }
        this.configTable.rowChanged();
    }

    async testNetworkCommProtocol() {
        const protocol = this.networkProtocol;
        if (this.commProtocol === protocol) {
            return true;
        }
        this.sensorStatus.setStatusText('Testing Comm Protocol...');
        let ok = false;
        try {
            ok = await this.doFunctionOnProtocol(() => this.sensor.api_testCommProtocol(this.baseStationName, protocol),
                                                 this.commProtocol);
        } catch (error) {
            ok = false;
        }
        if (ok) {
            this.sensorStatus.setStatusText('Testing Comm Protocol...Success');
        } else {
            this.sensorStatus.setStatusTextError('Node failed to communicate on new protocol!');
        }
        return Boolean(ok);
    }

    async applySettings() {
        const codes = QuennixError.API_ERROR_CODES;
        this.sensorStatus.setStatusText('Applying Node Configuration...');
        if (!this.changeNeedsApplied) {
            this.sensorStatus.setStatusText('Configuration Applied');
            return;
        }
        const protocol = this.networkProtocol;
        try {
            await this.doFunctionOnProtocol(() => this.sensor.api_setConfig(this.baseStationName, this.buildConfigXdr()),
                                            this.commProtocol);
            this.changeNeedsApplied = false;
            this.sensorStatus.setStatusText('Configuration Applied');
            this.commProtocol = protocol;
            this.sensor.commProtocol = protocol;
            quennix.deviceMenu.updateSensorCommProtocol(this.sensor, this.baseStation.displayDevice);
        } catch (error) {
            if (!(error instanceof QuennixError)) {
                throw error;
            }
            if (error.apiErrorCode !== codes.VexaNodeCommunication && error.apiErrorCode !== codes.VexaCommunication) {
                error.showError();
            }
            this.sensorStatus.setStatusTextError('Failed to Apply');
        }
    }

    async startNonSyncSampling() {
        try {
            const started = await this.sensor.api_startNonSyncSampling(this.baseStationName);
            if (started) {
                this.sensorStatus.setStatusText('Started Sampling');
            } else {
                this.sensorStatus.setStatus(SensorStatus.STATE.unknown_sampling_status);
            }
            return started;
        } catch (error) {
            if (!(error instanceof QuennixError)) {
                throw error;
            }
            if (error.apiErrorCode === QuennixError.API_ERROR_CODES.VexaNodeCommunication) {
                this.sensorStatus.setStatusTextError('Failed to Start Sampling');
            } else {
                error.showError();
            }
            return false;
        }
    }

    async resendStartSyncSampling(successText) {
        this.sensorStatus.startSpinner();
        try {
            const started = await this.sensor.api_startSyncSampling(this.baseStationName);
            if (started) {
                this.sensorStatus.setStatusText(successText);
            } else {
                this.sensorStatus.setStatus(SensorStatus.STATE.unknown_sampling_status);
            }
            return started;
        } catch (error) {
            this.sensorStatus.setStatus(SensorStatus.STATE.unknown_sampling_status);
            return false;
        }
    }

    getChannels() {
        return this.channelDropDown.getChannels();
    }

    async retryLoadInfo() {
        const table = this.configTable;
        table.setRetryEnabled(false);
        if (await this.load()) {
            table.afterLoad(false);
            await table.screen.setSyncAll();
        }
        table.setRetryEnabled(true);
    }
}
// "Node Retransmission": 1 in a lossless network, 0 in one without.
SensorRow.NODE_RETRANSMISSION = 272;
Object.freeze(SensorRow);

class SamplingTitleBar {
    constructor(screen) {
        this.screen = screen;
        const P = VEXA.WirelessTypes.CommProtocol;
        this.sync = jQuery('<input type="checkbox" class="title-sync" checked>');
        this.lossless = jQuery('<input type="checkbox" class="title-lossless" checked>');
        this.losslessLabel = jQuery('<label class="checkbox-inline"></label>').append(this.lossless, ' Lossless',
            samplingHelp('Enabled: Nodes retransmit data until the Base Station acknowledges it; lossless down to ' +
                '50% packet error rate; Nodes may move in and out of range; latency may be higher. Disabled: no ' +
                'retransmissions.'));
        this.protocol = jQuery('<select class="form-control input-sm title-protocol" style="width:6em"></select>')
            .append([P.zynt, P.zyntPlus].map((p) => samplingOption(p, VEXA_LABELS.WirelessTypes.CommProtocol[p])));
        this.protocolSection = jQuery('<span class="title-protocol-section"></span>').append('Protocol: ', this.protocol,
            samplingHelp('ZYNT favours range: up to 2 km with up to 4 ksps network throughput. ZYNT+ favours ' +
                'throughput: up to 400 m with up to 16 ksps. Base Stations and Nodes must use the same protocol.'));
        this.warning = jQuery('<div class="alert alert-warning sampling-warning"></div>').hide();
        this.element = jQuery('<div class="sampling-title-bar"></div>').append(
            jQuery('<strong>Network Settings:</strong>'), ' ',
            jQuery('<label class="checkbox-inline"></label>').append(this.sync, ' Synchronized', samplingHelp(
                'Enabled: needs a Base Station beacon; timestamps within ±50 µs; TDMA for large, reliable networks; ' +
                'buffered data. Disabled: low latency; no beacon; data timestamped on the computer; no ' +
                'synchronization; higher chance of packet loss.')), ' ', this.losslessLabel, ' ', this.protocolSection,
            this.warning);
        this.sync.on('change', () => {
            this.losslessLabel.toggle(this.isSync());
            screen.syncChanged();
        });
        this.lossless.on('change', () => screen.syncChanged());
        this.protocol.on('change', () => screen.syncChanged());
    }

    isSync() {
        return this.sync.prop('checked');
    }

    setEnabled(enabled) {
        this.element.find('input, select').prop('disabled', !enabled);
    }

    showWarning(text, onRetry) {
        const link = jQuery('<a href="#" class="resend-start">Resend Start Command</a>').on('click', (event) => {
            event.preventDefault();
            if (!link.hasClass('disabled')) {
                link.addClass('disabled');
                Promise.resolve(onRetry()).finally(() => link.removeClass('disabled'));
            }
        });
        this.warning.empty().append(document.createTextNode(text), link).show();
    }

    hideWarning() {
        this.warning.hide().empty();
    }
}
Object.freeze(SamplingTitleBar);

class SamplingTable {
    constructor(screen) {
        this.screen = screen;
        this.sensorRowMap = new Map();
        this.sensorKeys = [];
        this.closing = false;
        this.master = jQuery('<input type="checkbox" class="master-check" checked>');
        this.emptyMessage = jQuery('<div class="sampling-empty"></div>').hide();
        this.body = jQuery('<tbody></tbody>');
        const head = (text, width, help) => jQuery('<th></th>').css('width', width).text(text)
            .append(help ? samplingHelp(help) : null);
        this.element = jQuery('<div class="sampling-table-wrap"></div>').append(
            jQuery('<table class="table table-condensed sampling-table"></table>').append(
                jQuery('<thead></thead>').append(jQuery('<tr></tr>').append(
                    jQuery('<th style="width:2%"></th>').append(this.master), head('Node', '5%'),
                    head('Channels', '9%'), head('Sampling', '34%'),
                    head('Data Type', '11%', 'Calibrated types make the Node send data calibrated with its ' +
                        'coefficients; raw types make the program calibrate it on receipt. Smaller types need less ' +
                        'bandwidth, larger ones resolve more.'),
                    head('Log/Transmit', '11%', 'Transmit the data live, or log it to the Node\'s memory to download ' +
                        'later.'),
                    head('% Total', '8%'), head('Status', '20%'))),
                this.body), this.emptyMessage);
        this.master.on('change', () => {
            for (const row of this.rows()) {
                if (this.master.prop('checked')) {
                    row.check();
                } else {
                    row.uncheck();
                }
            }
            this.screen.getNetworkBandwidth();
        });
    }

    rows() {
        return this.sensorKeys.map((key) => this.sensorRowMap.get(key));
    }

    checkedRows() {
        return this.rows().filter((row) => row.isChecked());
    }

    addRow(row) {
        this.sensorRowMap.set(row.sensor.name, row);
        this.sensorKeys.push(row.sensor.name);
        this.body.append(row.element);
    }

    showEmpty(text) {
        this.emptyMessage.text(text).show();
    }

    rowChecked(row) {
        if (!row.isChecked()) {
            this.master.prop('checked', false);
        } else if (this.rows().every((r) => r.isChecked())) {
            this.master.prop('checked', true);
        }
        this.screen.getNetworkBandwidth();
    }

    rowChanged() {
        if (this.screen.loaded) {
            this.screen.getNetworkBandwidth();
        }
    }

    setRetryEnabled(enabled) {
        for (const row of this.rows()) {
            row.sensorStatus.setRetryEnabled(enabled);
        }
    }

    afterLoad(first) {
        const screen = this.screen;
        if (first && screen.preselected) {
            for (const row of this.rows()) {
                if (row.sensor.name === screen.preselected) {
                    row.check();
                } else {
                    row.uncheck();
                }
            }
            this.master.prop('checked', this.rows().every((row) => row.isChecked()));
        }
        if (first) {
            const sync = this.heldSync();
            screen.settingsBar.sync.prop('checked', sync);
            const lossless = sync ? this.heldLossless() : null;
            if (lossless !== null) {
                screen.settingsBar.lossless.prop('checked', lossless);
            }
            screen.settingsBar.losslessLabel.toggle(screen.settingsBar.isSync());
        }
        screen.settingsBar.setEnabled(true);
        this.setRetryEnabled(true);
    }

    // The network as its checked nodes hold it: synchronized when any of them samples so, else not when any samples
    // unsynchronized, else the default. A checked node that holds the other kind is unchecked: an Apply leaves it
    // as it is.
    heldSync() {
        const held = this.checkedRows().map((row) => row.heldSync()).filter((kind) => kind !== null);
        const sync = held.length > 0 ? held.includes(true) : this.defaultToSync();
        for (const row of this.checkedRows()) {
            if (row.heldSync() === !sync) {
                row.uncheck();
            }
        }
        this.master.prop('checked', this.rows().every((row) => row.isChecked()));
        return sync;
    }

    // Lossless when any checked node retransmits, not when they all hold that they do not; null when none says.
    heldLossless() {
        const held = this.checkedRows().map((row) => row.heldLossless).filter((kind) => kind !== null);
        return held.length > 0 ? held.includes(true) : null;
    }

    defaultToSync() {
        const models = VEXA.WirelessModels.NodeModel;
        const nonSyncModels = new Set(SamplingTable.NON_SYNC_MODELS.map((name) => models[name]));
        return !this.rows().some((row) => row.featuresLoaded && (!row.supportsSync() ||
                                                                nonSyncModels.has(row.modelNumber)));
    }
}
SamplingTable.NON_SYNC_MODELS = Object.freeze([
    'nimbo', 'nimbo201', 'nimbo201_fullbridge', 'nimbo201_hbridge_1K', 'nimbo201_hbridge_348', 'nimbo201_qbridge_1K',
    'nimbo201_qbridge_348', 'nimbo210_fullbridge', 'nimbo210_qbridge_3K', 'kestro_herm', 'kestro_herm_2600',
    'kestro_herm_2700', 'kestro_herm_2800', 'kestro_herm_2900', 'yarvik200_3ch_s']);
Object.freeze(SamplingTable);

class BandwidthBar {
    constructor() {
        this.status = jQuery('<span class="bandwidth-status">Network:</span>');
        this.bar = jQuery('<div class="progress-bar bandwidth-bar" role="progressbar"></div>');
        this.text = jQuery('<span class="bandwidth-text"></span>');
        this.element = jQuery('<div class="bandwidth"></div>').append(this.status,
            jQuery('<div class="progress bandwidth-progress"></div>').append(this.bar, this.text));
    }

    setStatus(text) {
        this.status.text(text);
    }

    setBandwidth(percent, ok) {
        const known = typeof percent === 'number' && Number.isFinite(percent);
        this.text.text(known ? `${percent.toFixed(2)}%` : '');
        this.bar.css('width', known ? `${Math.min(100, Math.round(percent))}%` : '0%');
        this.bar.toggleClass('progress-bar-success', Boolean(ok)).toggleClass('progress-bar-danger', !ok);
    }
}
Object.freeze(BandwidthBar);

class SamplingFooter {
    constructor(screen) {
        this.screen = screen;
        const split = (cls, actions) => {
            const main = jQuery('<button type="button" class="btn btn-vantor-teal footer-main" disabled></button>');
            const caret = jQuery('<button type="button" class="btn btn-vantor-teal dropdown-toggle footer-caret" ' +
                                 'data-toggle="dropdown" disabled><span class="caret"></span></button>');
            const menu = jQuery('<ul class="dropdown-menu"></ul>');
            const group = jQuery('<div class="btn-group dropup"></div>').addClass(cls).append(main, caret, menu);
            const choose = ([text, action]) => {
                main.text(text).off('click').on('click', () => action());
            };
            for (const entry of actions) {
                menu.append(jQuery('<li></li>').append(jQuery('<a href="#" class="footer-action"></a>').text(entry[0])
                    .on('click', (event) => {
                        event.preventDefault();
                        choose(entry);
                    })));
            }
            choose(actions[0]);
            return { group, main, caret };
        };
        this.syncButton = split('footer-sync', [
            ['Apply and Start Network', () => screen.applySync(true, true)],
            ['Apply and Arm Nodes', () => screen.applySync(true, false)],
            ['Apply Only', () => screen.applySync(false, false)]]);
        this.nonSyncButton = split('footer-nonsync', [
            ['Apply and Start Nodes', () => screen.applyNonsync(true)],
            ['Apply Only', () => screen.applyNonsync(false)]]);
        this.spinner = jQuery('<span class="footer-spinner glyphicon glyphicon-refresh"></span>').hide();
        this.element = jQuery('<div class="sampling-footer"></div>').append(this.syncButton.group,
            this.nonSyncButton.group, ' ', samplingHelp('Start: applies the settings and starts the Nodes; ' +
                'synchronized, it also enables the beacon, seeded with the computer\'s time. Arm: applies the settings ' +
                'and arms the Nodes; they start when they hear a beacon from another source. Apply Only: the Nodes stay ' +
                'idle, for Nodes that sample on start-up.'), ' ', this.spinner);
        this.enabled = false;
        this.setSync(true);
    }

    setSync(sync) {
        this.syncButton.group.toggle(sync);
        this.nonSyncButton.group.toggle(!sync);
    }

    setEnabled(enabled) {
        this.enabled = enabled;
        for (const button of [this.syncButton, this.nonSyncButton]) {
            button.main.prop('disabled', !enabled);
            button.caret.prop('disabled', !enabled);
        }
    }

    startSpinner() {
        this.spinner.show();
        this.setEnabled(false);
    }

    stopSpinner() {
        this.spinner.hide();
    }
}
Object.freeze(SamplingFooter);

class WirelessSamplingConfig extends OptionScreen {
    constructor(element, baseStation, preselected = '') {
        super(element, 'Wireless Network', 'Configure the sampling settings, and start a network of Wireless Nodes.');
        this.baseStationName = baseStation.name;
        this.baseStation = baseStation;
        this.preselected = preselected && typeof preselected === 'object' ? preselected.name : preselected || '';
        this.settingsBar = null;
        this.table = null;
        this.bandwidthBar = null;
        this.footer = null;
        this.sensors = {};
        this.sensorsStarted = {};
        this.retryStartSyncBtn = null;
        this.networkValid = true;
        this.baseSupportedProtocols = [];
        this.loaded = false;
        this.loading = null; // the rows' loading, for tests and leaving
        this.bandwidthAsked = 0; // the bandwidth requests sent: only the newest one's reply is shown
        this.connected = true; // the base station's link; the screen opens only on a connected one
    }

    async beforeShow() {
        this.settingsBar = new SamplingTitleBar(this);
        this.settingsBar.setEnabled(false);
        try {
            const config = await this.baseStation.api_getConfig([QN.BaseStationConfigKey.commProtocol]);
            const protocol = config.get(QN.BaseStationConfigKey.commProtocol);
            if (protocol !== undefined) {
                this.settingsBar.protocol.val(String(protocol));
            }
            const features = await this.baseStation.api_features();
            this.baseSupportedProtocols = [...(features.commProtocols || [])];
        } catch (error) {
            Utils.createGritterError('Communication Error', 'Failed to load the Sampling information.');
            throw error;
        }
        this.settingsBar.protocolSection.toggle(this.baseSupportedProtocols.length >= 2);
    }

    networkProtocol() {
        return Number(this.settingsBar.protocol.val());
    }

    showUI() {
        const grid = this.createOuterGrid().addClass('wireless-sampling');
        this.table = new SamplingTable(this);
        this.bandwidthBar = new BandwidthBar();
        this.footer = new SamplingFooter(this);
        grid.append(this.settingsBar.element, this.table.element, this.bandwidthBar.element, this.footer.element);
        // Every node is listed; a preselected node is the only one checked once the rows are loaded.
        this.sensors = quennix.deviceMenu.getSensorsForBaseStation(this.baseStation);
        if (Object.keys(this.sensors).length === 0) {
            this.table.showEmpty('No nodes are currently connected to this base station.');
            this.bandwidthBar.element.hide();
            this.checkForInvalidRows();
            return;
        }
        for (const sensor of Object.values(this.sensors)) {
            this.table.addRow(new SensorRow(sensor, this.baseStation, this.table));
        }
        this.loading = this.loadRows();
    }

    // Stops when the screen is left or the base station goes; its return reads the rows again (connectionChanged).
    async loadRows() {
        for (const row of this.table.rows()) {
            if (this.table.closing || !this.connected) {
                return;
            }
            await row.load();
        }
        if (this.table.closing || !this.connected) {
            return;
        }
        this.table.afterLoad(!this.loaded);
        this.loaded = true;
        await this.setSyncAll();
    }

    // Every row and the footer on the title bar's synchronization, then the network checked.
    async setSyncAll() {
        const sync = this.settingsBar.isSync();
        this.bandwidthBar.element.toggle(sync);
        this.footer.setSync(sync);
        this.sensorsStarted = {};
        this.settingsBar.hideWarning();
        if (!sync) {
            this.networkValid = true;
        }
        await Promise.all(this.table.rows().map((row) => row.setSync(sync)));
        if (sync) {
            await this.getNetworkBandwidth();
        } else {
            this.checkForInvalidRows();
        }
    }

    syncChanged() {
        if (this.loaded) {
            return this.setSyncAll();
        }
        return Promise.resolve();
    }

    // The network requests: the nodes' addresses, each followed by what `perRow` writes of it.
    static _networkBody(lossless, protocol, rows, perRow, end = () => {}) {
        return Sensor.payload((xdr) => {
            xdr.writeBool(lossless);
            xdr.writeUint(protocol);
            xdr.writeUint(rows.length);
            for (const row of rows) {
                xdr.writeUint(Number(row.sensor.nameSerial()));
                perRow(row, xdr);
            }
            end(xdr);
        });
    }

    // The bandwidth request: each row's proposed sampling.
    static bandwidthBody(lossless, protocol, rows) {
        return WirelessSamplingConfig._networkBody(lossless, protocol, rows, (row, xdr) => row.buildBandwidthXdr(xdr));
    }

    // The network apply request: the nodes' stored settings are taken as they are.
    static applyBody(lossless, protocol, rows, startNodes) {
        return WirelessSamplingConfig._networkBody(lossless, protocol, rows, () => {},
                                                   (xdr) => xdr.writeBool(startNodes));
    }

    async getNetworkBandwidth() {
        const asked = ++this.bandwidthAsked;
        const rows = this.table.checkedRows();
        if (!this.connected || !this.settingsBar.isSync() ||
            rows.some((row) => row.featuresLoaded && !row.supportsSync())) {
            this.checkForInvalidRows();
            return;
        }
        const counted = rows.filter((row) => row.isValid());
        const body = WirelessSamplingConfig.bandwidthBody(this.settingsBar.lossless.prop('checked'),
                                                          this.networkProtocol(), counted);
        let reply;
        try {
            reply = await this.baseStation.api_networkBandwidth(body);
        } catch (error) {
            reply = null;
        }
        // A row that changed meanwhile asked again: an older answer would show a network that no longer is.
        if (asked !== this.bandwidthAsked) {
            return;
        }
        if (!reply) {
            this.checkForInvalidRows();
            return;
        }
        this.networkValid = reply.networkValid;
        const bar = this.bandwidthBar;
        if (reply.networkValid) {
            bar.setStatus('Network: OK');
            bar.setBandwidth(reply.networkBandwidth, true);
        } else {
            bar.setStatus(reply.networkBandwidth > 100.0 ? 'Network: Capacity Exceeded' : 'Network: TDMA Contention');
            bar.setBandwidth(reply.networkBandwidth, false);
        }
        const byAddress = new Map(rows.map((row) => [Number(row.sensor.nameSerial()), row]));
        for (const node of reply.nodeInfo) {
            const row = byAddress.get(node.nodeAddress);
            if (row) {
                row.setBandwidth(node.percentBandwidth);
            }
        }
        if (reply.nodeInfo.some((node) => node.status === 1)) {
            bar.setStatus('Network: Communication Error');
            bar.setBandwidth(NaN, false);
        }
        this.checkForInvalidRows();
    }

    checkForInvalidRows() {
        const rows = this.table.checkedRows();
        const footer = this.footer;
        if (!this.connected) {
            this.showDisconnected();
        } else if (!this.networkValid) {
            footer.setEnabled(false);
        } else if (rows.length > 0 && rows.every((row) => row.isValid())) {
            footer.setEnabled(true);
        } else if (rows.length === 0) {
            footer.setEnabled(false);
            this.bandwidthBar.setStatus('Network: No Nodes');
            this.bandwidthBar.setBandwidth(0, true);
        } else {
            footer.setEnabled(false);
            this.bandwidthBar.setStatus('Network: Error');
            this.bandwidthBar.setBandwidth(NaN, false);
        }
    }

    static failure(title, text) {
        return new QuennixError(title, text);
    }

    async applyNodeSettings() {
        const rows = this.table.checkedRows();
        if (this.baseSupportedProtocols.length >= 2) {
            let ok = true;
            for (const row of rows) {
                ok = (await row.testNetworkCommProtocol()) && ok;
            }
            if (!ok) {
                throw WirelessSamplingConfig.failure('Node Communication Error',
                                                     'Testing of the communication protocol failed for one or more Nodes.');
            }
        }
        await new Promise((resolve) => setTimeout(resolve, 500));
        for (const row of rows) {
            await row.applySettings();
        }
        if (rows.some((row) => row.changeNeedsApplied)) {
            throw WirelessSamplingConfig.failure('Node Communication Error', 'Failed to apply the Network settings.');
        }
    }

    async alignBaseProtocol() {
        const base = this.baseStation;
        const wanted = this.networkProtocol();
        const current = (await base.api_getCommunicationProtocol()).protocol;
        if (current !== wanted) {
            const reply = await base.api_setCommunicationProtocol(wanted);
            CommunicationProtocolBaseStation.notifyTransmitPowerChanged(reply);
            quennix.deviceMenu.updateBaseStationCommProtocol(base);
        }
    }

    static dataTabLine() {
        return 'View the data in the <b>Data Tab</b>.';
    }

    _beginApply() {
        this.footer.startSpinner();
        for (const row of this.table.checkedRows()) {
            row.sensorStatus.setStatusText('Waiting...');
        }
    }

    _endApply(error) {
        this.footer.stopSpinner();
        this.checkForInvalidRows();
        if (error === undefined) {
            return;
        }
        if (error instanceof QuennixError) {
            error.showError();
            return;
        }
        throw error;
    }

    async applySync(startNodes, startBeacon) {
        const base = this.baseStation;
        const rows = this.table.checkedRows();
        this._beginApply();
        try {
            await this.applyNodeSettings();
            await this.alignBaseProtocol();
            if (startNodes) {
                await base.api_disableBeacon();
            }
            for (const row of rows) {
                row.sensorStatus.setStatusText('Applying Network Settings');
            }
            const body = WirelessSamplingConfig.applyBody(this.settingsBar.lossless.prop('checked'),
                                                          this.networkProtocol(), rows, startNodes);
            this.sensorsStarted = await base.api_applyNetwork(body);
            const started = (row) => Boolean(this.sensorsStarted[Number(row.sensor.nameSerial())]);
            const successText = startBeacon ? 'Started Sampling' : 'Armed';
            if (startBeacon) {
                await base.api_enableBeacon();
            }
            for (const row of rows) {
                if (!startNodes) {
                    row.sensorStatus.setStatusText('Network Settings Applied');
                } else if (started(row)) {
                    row.sensorStatus.setStatusText(successText);
                } else {
                    row.sensorStatus.setStatus(SensorStatus.STATE.unknown_sampling_status);
                }
            }
            if (startBeacon) {
                Utils.createGritterSuccess('Network Started', 'The Network has successfully been started. ' +
                                           WirelessSamplingConfig.dataTabLine());
            } else {
                Utils.createGritterSuccess('Network Applied', startNodes
                    ? 'The network settings have been applied and the Nodes have been armed.'
                    : 'The network settings have been applied.');
            }
            if (startNodes && !rows.every(started)) {
                this.settingsBar.showWarning('One or more Nodes in the network may have failed to start sampling. ',
                                          () => this.resendSync(successText));
            }
        } catch (error) {
            this._endApply(error);
            return;
        }
        this._endApply();
    }

    async resendSync(successText) {
        let all = true;
        for (const row of this.table.checkedRows()) {
            const address = Number(row.sensor.nameSerial());
            if (this.sensorsStarted[address]) {
                continue;
            }
            if (await row.resendStartSyncSampling(successText)) {
                this.sensorsStarted[address] = true;
            } else {
                all = false;
            }
        }
        if (all) {
            this.settingsBar.hideWarning();
        }
    }

    async applyNonsync(startNodes) {
        const rows = this.table.checkedRows();
        this._beginApply();
        try {
            await this.applyNodeSettings();
            await this.alignBaseProtocol();
            if (startNodes) {
                await new Promise((resolve) => setTimeout(resolve, 100));
                this.sensorsStarted = {};
                for (const row of rows) {
                    this.sensorsStarted[Number(row.sensor.nameSerial())] = await row.startNonSyncSampling();
                }
                if (rows.every((row) => this.sensorsStarted[Number(row.sensor.nameSerial())])) {
                    Utils.createGritterSuccess('Nodes Started', 'The Nodes have successfully been started. ' +
                                               WirelessSamplingConfig.dataTabLine());
                } else {
                    this.settingsBar.showWarning('One or more Nodes may have failed to start sampling. ',
                                              () => this.resendNonsync());
                }
            }
        } catch (error) {
            this._endApply(error);
            return;
        }
        this._endApply();
    }

    async resendNonsync() {
        let all = true;
        for (const row of this.table.checkedRows()) {
            const address = Number(row.sensor.nameSerial());
            if (this.sensorsStarted[address]) {
                continue;
            }
            this.sensorsStarted[address] = await row.startNonSyncSampling();
            all = all && this.sensorsStarted[address];
        }
        if (all) {
            this.settingsBar.hideWarning();
        }
    }

    // Whatever a row or the network said last no longer holds while the base station is away: every part of the
    // screen says so, and nothing can be applied.
    showDisconnected() {
        const text = 'Base Station Disconnected';
        for (const row of this.table.rows()) {
            row.sensorStatus.setStatusTextError(text);
            row.setBandwidth(NaN);
        }
        this.table.setRetryEnabled(false);
        this.settingsBar.setEnabled(false);
        this.settingsBar.hideWarning();
        this.footer.setEnabled(false);
        this.bandwidthBar.setStatus(`Network: ${text}`);
        this.bandwidthBar.setBandwidth(NaN, false);
    }

    // The configuration area's word on the base station's link. Back, every row is read again, once a load on
    // its way has ended.
    connectionChanged(connected) {
        const back = connected && !this.connected;
        this.connected = connected;
        if (!this.table) {
            return;
        }
        if (!connected) {
            this.checkForInvalidRows();
        } else if (back && this.table.rows().length > 0) {
            this.loading = Promise.resolve(this.loading).then(() => this.loadRows());
        }
    }

    beforeClose() {
        if (this.table) {
            this.table.closing = true;
        }
        return Promise.resolve();
    }
}
Object.freeze(WirelessSamplingConfig);
