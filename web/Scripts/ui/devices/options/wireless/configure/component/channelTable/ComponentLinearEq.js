// "Linear Calibration": one row per channel group, its unit, its slope and offset and the calibration tools. The row
// follows the hardware settings of its channel pending on the other tabs (input range, offset, excitation,
// temperature sensor, output mode): it warns when the calibration no longer fits them and offers to recalculate it.
// On apply the unit change is also recorded on the channel's time-series stream.
'use strict';

class ComponentLinearEq extends ChannelTableSettingPart {
    static tableInfo() {
        return { key: 'LinearEqs', clazz: ComponentChannelTable, title: 'Linear Calibration',
                 headerRow: ['Channel(s)', '<span class="cal-tools-header"></span>', 'Unit', 'Calibration'],
                 subWidget: ComponentLinearEq, channelGroupSettings: ['linearEquation', 'unit'], sortOrder: 1,
                 tooltipHtml: 'The coefficients convert the raw bits of a channel to other units. The node either ' +
                              'sends data already calibrated with them, or sends raw data that the program ' +
                              'calibrates when it arrives.' };
    }

    static createRow(group, table) {
        return new this(group.mask, null, group.name, table);
    }

    build() {
        const K = QN.WirelessNodeConfigKey;
        const T = ComponentLinearEq.TOOLS;
        this.linearEqKey = (K.linearEq | this.channelMask) >>> 0;
        this.unitKey = (K.unit | this.channelMask) >>> 0;
        this.channel = this.lastEnabledChannel;
        const featureChannels = [...this.features.channels];
        this.channels = featureChannels.filter((entry) => (this.channelMask & (1 << (entry.index - 1))) !== 0)
            .map((entry) => ({ name: entry.description, type: entry.type }));
        const own = featureChannels.find((entry) => entry.index === this.channel);
        this.channelType = own ? own.type : null;
        this.channelName = own ? own.description : `ch${this.channel}`;
        this.linearEqChanged = false;
        this.unitChanged = false;
        this.calsAlreadyApplied = false;
        this.appliedValue = null;
        this.lastSelectedCal = null;
        this.factoryCalibration = null;
        this.unitCalibrations = new Map();
        this.rawVoltageCal = null;
        this.channelMode = { current: null, lastSelected: null };
        this.inputRange = null;
        this.voltage = { excitation: null, gainAmp: null, adc: null };
        this.hardwareOffset = { offset: null, balanceTarget: null };
        this.inputRangeChanged = false;
        this.excitationVoltageChanged = false;
        this.hardwareOffsetChanged = false;
        this.disabledByMode = false;
        // A node may keep its shunt calibration with the channel's input range rather than with its equation.
        this.supportsShuntCal = this.groupsHolding('autoShuntCal').length > 0 ? ComponentLinearEq.SHUNT_CAL_AUTO
            : (this.groupsHolding('legacyShuntCal').length > 0 ? ComponentLinearEq.SHUNT_CAL_LEGACY
                : ComponentLinearEq.SHUNT_CAL_NONE);
        this.hasFactoryCalibration = this.groupCarries('factoryLinearEq', 'factoryUnit');
        this.hardwareOffsetSupported = this.groupsHolding('autoBalance').length > 0;

        this.toolEntries = new Map();
        const menu = jQuery('<ul class="dropdown-menu cal-tools-menu"></ul>');
        const entry = (tool, text, title = null) => {
            const item = jQuery('<li></li>').append(jQuery('<a href="#"></a>').text(text).attr('title', title)
                .attr('data-tool', tool).on('click', (event) => {
                    event.preventDefault();
                    this.toolChosen(tool);
                }));
            this.toolEntries.set(tool, item);
            menu.append(item);
        };
        entry(this.supportsShuntCal === ComponentLinearEq.SHUNT_CAL_AUTO ? T.SHUNT_CAL_AUTO : T.SHUNT_CAL_LEGACY,
              'Strain');
        entry(T.DIFFERENTIAL_CAL, 'mV/V');
        entry(T.SINGLE_ENDED_CAL, 'mV/Unit');
        entry(T.IEPE_CAL, 'mV/g');
        entry(T.MANUAL_CAL, 'Manual');
        this.tareDivider = jQuery('<li role="separator" class="divider"></li>');
        menu.append(this.tareDivider);
        entry(T.TARE_CAL, 'Tare');
        this.resetDivider = jQuery('<li role="separator" class="divider"></li>');
        menu.append(this.resetDivider);
        entry(T.RESTORE_FACTORY_CAL, 'Reset', 'Reset to factory calibration.');
        this.toolsButton = jQuery('<button type="button" class="btn btn-default btn-sm dropdown-toggle cal-tools" ' +
                                  'data-toggle="dropdown">Cal Tools <span class="caret"></span></button>');
        this.alertIcon = jQuery('<span class="glyphicon glyphicon-alert cal-alert text-warning"></span>')
            .attr('title', 'The hardware configuration of this channel changed. Use a calibration tool to ' +
                  'calibrate it again.').hide();
        this.tools = jQuery('<div class="btn-group cal-tools-group"></div>').append(this.toolsButton, menu);
        this.recalibrateButton = jQuery('<button type="button" class="btn btn-warning btn-sm cal-recalibrate">' +
                                        'Recalibrate</button>')
            .attr('title', 'The hardware configuration of this channel changed. Click to recalibrate.').hide()
            .on('click', () => this.recalibrate());
        this.resetDefaultButton = jQuery('<button type="button" class="btn btn-default btn-sm cal-reset-default">' +
                                         'Reset</button>')
            .attr('title', 'The default slope and offset for this unit differ from the configured ones.').hide()
            .on('click', () => this.resetToDefault());
        this.unitSelect = ChannelTableSettingPart.makeSelect('14em').addClass('cal-unit').prop('disabled', true)
            .on('change', () => this.unitSelected(ChannelTableSettingPart.selected(this.unitSelect)));
        this.calText = jQuery('<span class="cal-text"></span>');
        this.toolsColumn = jQuery('<div class="col-sm-3 cal-tools-column"></div>')
            .append(this.tools, ' ', this.alertIcon, ' ', this.recalibrateButton, ' ', this.resetDefaultButton);
        return { labelSize: 2, controls: jQuery('<div class="row"></div>').append(
            this.toolsColumn, jQuery('<div class="col-sm-4"></div>').append(this.unitSelect),
            jQuery('<div class="col-sm-5"></div>').append(this.calText)) };
    }

    get numberOfChanges() {
        return (this.linearEqChanged ? 1 : 0) + (this.unitChanged ? 1 : 0);
    }

    set numberOfChanges(value) {
        if (value !== 0) {
            throw new Error(`invalid set changed value: ${value}`);
        }
        this.linearEqChanged = false;
        this.unitChanged = false;
    }

    groupsHolding(setting) {
        const bit = 1 << (this.channel - 1);
        const value = VEXA.WirelessTypes.ChannelGroupSetting[setting];
        return [...this.features.channelGroups].filter((group) => (group.mask & bit) !== 0 &&
                                                                   group.channelGroupSettings.has(value));
    }

    addUrlParams(keys) {
        const K = QN.WirelessNodeConfigKey;
        if (this.groupCarries('linearEquation')) {
            keys.push(this.linearEqKey);
        }
        if (this.groupCarries('unit')) {
            keys.push(this.unitKey);
        }
        if (this.hasFactoryCalibration) {
            keys.push((K.factoryCalibration | this.channelMask) >>> 0);
        }
        keys.push(K.dataFormat);
        for (const name of ['excitationVoltage', 'gainAmpVoltageRef', 'adcVoltageRef']) {
            if (!keys.includes(K[name])) {
                keys.push(K[name]);
            }
        }
    }

    matchesConfigKey(key) {
        return key === this.linearEqKey || key === this.unitKey;
    }

    matchConfigIssue(issue) {
        return issue.id === VEXA.ConfigIssue.ConfigOption.LINEAR_EQUATION && issue.channelMask === this.channelMask;
    }

    newCalibration(unit, slope, offset) {
        return new NodeCalibration(this.model, this.channel, this.channelType, unit, slope, offset, this.features,
                                   this.channelMode.current);
    }

    // ---- reading -------------------------------------------------------------------------------------------

    readConfig(configMap) {
        const K = QN.WirelessNodeConfigKey;
        const W = VEXA.WirelessTypes;
        const equation = configMap.get(this.linearEqKey) || { slope: 1, offset: 0 };
        const unit = configMap.has(this.unitKey) ? configMap.get(this.unitKey) : W.CalCoef_Unit.none;
        this.value = this.newCalibration(unit, equation.slope, equation.offset);
        const factory = configMap.get((K.factoryCalibration | this.channelMask) >>> 0);
        this.factoryCalibration = factory ? this.newCalibration(factory.unit, factory.slope, factory.offset) : null;
        this.appliedValue = this.value.makeShallowCopy();
        this.lastSelectedCal = { calibration: this.value.makeCopy(), mode: this.channelMode.current };
        this.showText();
        const get = (key) => (configMap.has(key) ? configMap.get(key) : null);
        this.voltage = { excitation: get(K.excitationVoltage), gainAmp: get(K.gainAmpVoltageRef),
                         adc: get(K.adcVoltageRef) };
        this.inputRange = this.readInputRange(configMap);
        for (const [key, offset] of configMap) {
            if (Utils.getConfigKey(key) >>> 0 === K.hardwareOffset && (Utils.getChannelmask(key) &
                (1 << (this.channel - 1))) !== 0) {
                this.hardwareOffset = { offset, balanceTarget: 50 };
            }
        }
        const mode = this.readTempSensor(configMap);
        if (mode) {
            this.modeUpdate(mode, true);
        }
        this.linearEqChanged = false;
        this.unitChanged = false;
        this.updateCalButton();
        this.setupCalibrationUnitOptions();
        this.updateConfigChangedAlert();
        const format = get(K.dataFormat);
        this.calsAlreadyApplied = format === W.DataFormat.cal_float || format === W.DataFormat.cal_int16_x10;
        this.unitSelect.prop('disabled', false);
        if (configMap.has(K.sensorOutputMode)) {
            this.outputModeUpdate(configMap.get(K.sensorOutputMode));
        }
        this.validate();
    }

    readInputRange(configMap) {
        const [group] = this.groupsHolding('inputRange').slice(-1);
        if (!group) {
            return null;
        }
        const key = (QN.WirelessNodeConfigKey.inputRange | group.mask) >>> 0;
        return configMap.has(key) ? this.rangeOption(group.mask, configMap.get(key)) : null;
    }

    // {range, gain} of a range id among the group's options, under the current excitation where that matters.
    rangeOption(mask, range) {
        const features = this.features;
        const source = features.supports.inputRangePerExVoltage
            ? features.channelInputRangesPerExVoltages[this.voltage.excitation] : features.channelInputRanges;
        const options = source instanceof Map ? source.get(mask) : null;
        const found = options ? [...options].find((entry) => entry.range === range) : null;
        return found ? { range: found.range, gain: found.gain } : null;
    }

    readTempSensor(configMap) {
        const K = QN.WirelessNodeConfigKey;
        const T = VEXA.WirelessTypes.TransducerType;
        const bit = 1 << (this.channel - 1);
        for (const [key, value] of configMap) {
            const setting = Utils.getConfigKey(key) >>> 0;
            if ((Utils.getChannelmask(key) & bit) === 0) {
                continue;
            }
            if (setting === K.thermocoupleType) {
                const type = typeof value === 'object' ? value.type : value;
                return { transducerType: T.thermocouple, thermocoupleType: type, type };
            }
            if (setting === K.tempSensorOptions) {
                const transducer = value.transducerType;
                const type = value.type !== undefined ? value.type : ({ [T.thermocouple]: value.thermocoupleType,
                    [T.rtd]: value.rtdType, [T.thermistor]: value.thermistorType })[transducer];
                return { transducerType: transducer, type, thermocoupleType: transducer === T.thermocouple ? type : null,
                         rtdType: transducer === T.rtd ? type : null,
                         thermistorType: transducer === T.thermistor ? type : null };
            }
        }
        return null;
    }

    // ---- tools ---------------------------------------------------------------------------------------------

    availableCals() {
        const T = ComponentLinearEq.TOOLS;
        const C = VEXA.WirelessTypes.ChannelType;
        const modelIn = (names) => ChannelTableSettingPart.modelIn(this.model, names);
        const tools = new Set();
        const poll = Boolean(this.features.supports.poll);
        let manual = true;
        switch (this.channelType) {
        case C.fullDifferential:
            tools.add(T.DIFFERENTIAL_CAL);
            if (poll) {
                tools.add(T.TARE_CAL);
            }
            break;
        case C.singleEnded:
            tools.add(T.SINGLE_ENDED_CAL);
            if (poll) {
                tools.add(T.TARE_CAL);
            }
            break;
        case C.temperature:
            manual = modelIn(['ruskel']);
            break;
        case C.rh:
        case C.tilt:
            manual = false;
            break;
        case C.acceleration:
            if (modelIn(NodeCalibration.UNCALIBRATED_ACCEL_MODELS)) {
                manual = false;
            } else if (modelIn(['corvane'])) {
                tools.add(T.IEPE_CAL);
            }
            break;
        case C.diffTemperature:
            manual = NodeCalibration._uncompensatedTransducer(this.channelMode.current) !== null;
            break;
        default:
            break;
        }
        if (manual) {
            tools.add(T.MANUAL_CAL);
        }
        if (this.hasFactoryCalibration) {
            tools.add(T.RESTORE_FACTORY_CAL);
        }
        return tools;
    }

    calcInfo() {
        return { inputRange: this.inputRange, voltage: { ...this.voltage },
                 balanceTarget: this.hardwareOffset.balanceTarget };
    }

    // A new calibration of a calculating kind for the channel's hardware, in `unit`.
    newOfKind(tool, unit = this.value.unit) {
        const T = ComponentLinearEq.TOOLS;
        const { inputRange, voltage, balanceTarget } = this.calcInfo();
        const args = [this.model, this.channel, this.channelType, unit, 1, 0, this.features, this.channelMode.current];
        if (tool === T.DIFFERENTIAL_CAL) {
            return new MVpVNodeCalibration(...args, inputRange, voltage, this.hardwareOffsetSupported ? balanceTarget
                : null);
        }
        if (tool === T.SINGLE_ENDED_CAL) {
            return new UpVNodeCalibration(...args, inputRange, voltage.adc);
        }
        return new MVpGNodeCalibration(...args, inputRange, voltage);
    }

    calculatingTools() {
        const T = ComponentLinearEq.TOOLS;
        return [T.DIFFERENTIAL_CAL, T.SINGLE_ENDED_CAL, T.IEPE_CAL];
    }

    visibleTools() {
        const T = ComponentLinearEq.TOOLS;
        const available = this.availableCals();
        const visible = new Set();
        if (this.supportsShuntCal !== ComponentLinearEq.SHUNT_CAL_NONE) {
            visible.add(this.supportsShuntCal === ComponentLinearEq.SHUNT_CAL_AUTO ? T.SHUNT_CAL_AUTO
                : T.SHUNT_CAL_LEGACY);
        }
        for (const tool of this.calculatingTools()) {
            if (available.has(tool) && this.newOfKind(tool).canCalculate()) {
                visible.add(tool);
            }
        }
        for (const tool of [T.TARE_CAL, T.RESTORE_FACTORY_CAL]) {
            if (available.has(tool)) {
                visible.add(tool);
            }
        }
        const developer = typeof quennix !== 'undefined' && quennix.settings &&
            quennix.settings.developerModeActive === true;
        if (available.has(T.MANUAL_CAL) || developer) {
            visible.add(T.MANUAL_CAL);
        }
        return visible;
    }

    updateCalButton() {
        const visible = this.disabledByMode ? new Set() : this.visibleTools();
        for (const [tool, item] of this.toolEntries) {
            item.toggle(visible.has(tool));
        }
        const T = ComponentLinearEq.TOOLS;
        this.tareDivider.toggle(visible.has(T.TARE_CAL));
        this.resetDivider.toggle(visible.has(T.RESTORE_FACTORY_CAL));
        this.tools.toggle(visible.size > 0);
        this.collapseColumns();
    }

    // Without any tools in the tab the tools column goes and the channel column widens.
    collapseColumns() {
        const rows = [...this.parent.widgets.values()];
        const any = rows.length === 0 || rows.some((row) => row.tools && row.tools.css('display') !== 'none');
        for (const row of rows.length ? rows : [this]) {
            if (!row.toolsColumn) {
                continue;
            }
            row.toolsColumn.toggle(any);
            row.tabContent.children('.channel-table-group').toggleClass('col-sm-2', any).toggleClass('col-sm-4', !any);
            row.tabContent.children('.channel-table-controls').toggleClass('col-sm-10', any)
                .toggleClass('col-sm-8', !any);
        }
        if (typeof this.parent.alignHeader === 'function') {
            this.parent.alignHeader();
        }
    }

    // The raw-voltage calibration the first visible calculating kind gives, or null.
    rawVoltageCalibration() {
        const visible = this.visibleTools();
        for (const tool of this.calculatingTools()) {
            if (visible.has(tool)) {
                const kind = this.newOfKind(tool);
                if (typeof kind.getRawVoltageCalibration === 'function') {
                    const raw = kind.getRawVoltageCalibration();
                    if (raw) {
                        return raw;
                    }
                }
            }
        }
        return null;
    }

    channelInfo() {
        return { channel: this.channel, channelType: this.channelType, channelMode: this.channelMode.current,
                 type: this.channelType, mode: this.channelMode.current, id: this.channel };
    }

    defaultCalibration() {
        const found = NodeCalibration.getDefaultCalibrations(this.channelInfo(), this.model);
        return found ? this.newCalibration(found.unit, found.slope, found.offset) : null;
    }

    baseOutputCalibration(mode = this.channelMode.current) {
        return NodeCalibration.getBaseOutputCalibration({ ...this.channelInfo(), channelMode: mode }, this.model);
    }

    // A copy of `cal` in `unit`, or null when the units do not convert.
    static converted(cal, unit) {
        if (!cal) {
            return null;
        }
        if (cal.unit === unit) {
            return cal.makeCopy();
        }
        if (!UnitConversion.canConvertUnits(cal.unit, unit)) {
            return null;
        }
        const copy = cal.makeCopy();
        copy.updateUnit(unit, true);
        return copy;
    }

    static sameAt(a, b) {
        const digits = (cal) => [Utils.getSignificantDigits(cal.slope), Utils.getSignificantDigits(cal.offset)];
        const [slopeDigits, offsetDigits] = digits(a);
        return NodeCalibration.areEqual(a, b, slopeDigits || null, offsetDigits || null);
    }

    setupCalibrationUnitOptions() {
        const raw = this.rawVoltageCal = this.rawVoltageCalibration();
        if (raw && this.value.isRawVoltage && !NodeCalibration.areEqual(this.value, raw)) {
            const asRaw = ComponentLinearEq.converted(raw, this.value.unit);
            if (asRaw && ComponentLinearEq.sameAt(asRaw, this.value)) {
                this.value = asRaw;
            }
        }
        const defaultCal = this.defaultCalibration();
        const baseCal = this.baseOutputCalibration();
        const units = [this.value.unit];
        if (raw) {
            units.push(raw.unit);
        }
        if (defaultCal) {
            units.push(defaultCal.unit);
        } else if (baseCal) {
            units.push(baseCal.unit);
        }
        const categories = UnitConversion.getCategoryUnitData(units.map(String));
        this.unitCalibrations = new Map();
        const current = this.value;
        for (const category of categories) {
            for (const child of category.children || []) {
                const unit = Number(child.id);
                this.unitCalibrations.set(unit, this.offeredFor(unit, current, raw, baseCal, defaultCal));
            }
        }
        this.unitCalibrations.set(current.unit, current);
        // The empty first entry carries the placeholder shown while no unit of the list is chosen.
        this.unitSelect.empty().append(jQuery('<option value=""></option>'));
        for (const category of categories) {
            if (!category.children) {
                continue;
            }
            const group = jQuery('<optgroup></optgroup>').attr('label', category.text);
            for (const child of category.children) {
                group.append(jQuery('<option></option>').val(child.id).text(child.text));
            }
            this.unitSelect.append(group);
        }
        if (this.unitSelect.data('select2')) {
            this.unitSelect.select2('destroy');
        }
        this.unitSelect.select2({ width: '14em', placeholder: 'unit invalid', minimumResultsForSearch: 0 });
        this.showUnit(current.unit);
    }

    // The unit list is long: it is searched, and says so when the unit is none of it.
    showUnit(unit) {
        ChannelTableSettingPart.showSelected(this.unitSelect, unit);
        if (this.unitSelect.val() === null) {
            this.unitSelect.val('');
        }
        this.unitSelect.trigger('change.select2');
    }

    offeredFor(unit, current, raw, baseCal, defaultCal) {
        const converted = ComponentLinearEq.converted;
        let offered = converted(current, unit) || converted(raw, unit);
        for (const candidate of [baseCal, defaultCal]) {
            const asUnit = converted(candidate, unit);
            if (!asUnit) {
                continue;
            }
            const asCurrent = converted(candidate, current.unit);
            if (!asCurrent || ComponentLinearEq.sameAt(asCurrent, current)) {
                offered = asUnit;
                break;
            }
        }
        return offered || NodeCalibration.getNewEmpty(this.model, this.channel, this.channelType, this.features,
                                                       this.channelMode.current, unit);
    }

    // An equation whose words the node never had written reads as no number: it is unreadable, not "NaN".
    showText() {
        const readable = this.value && Number.isFinite(this.value.slope) && Number.isFinite(this.value.offset);
        this.calText.text(!this.value ? '' : readable ? this.value.calibrationString() : 'Unreadable');
    }

    validate() {
        if (!this.value) {
            return;
        }
        const invalid = ChannelTableSettingPart.selected(this.unitSelect) === null ? 1 : 0;
        // Slope and offset are floats of the node and of the stored unit: a calculated one may be beyond that.
        const problems = [this.value.slope, this.value.offset]
            .map((number) => Utils.floatEntryMessage(String(number), 'Invalid calibration')).filter(Boolean);
        this.inputErrors = invalid + problems.length;
        this.inputError = this.inputErrors > 0 ? problems[0] || 'Invalid calibration' : null;
        this.showErrors();
    }

    get errorCount() {
        return this.inputError === null ? 0 : this.inputErrors;
    }

    set errorCount(value) {
        super.errorCount = value;
    }

    // ---- user choices --------------------------------------------------------------------------------------

    unitSelected(unit, force = false) {
        if (unit !== null && (force || unit !== this.value.unit)) {
            if (!force) {
                this.linearEqChanged = true;
                this.unitChanged = true;
                this.value = this.unitCalibrations.get(unit) || this.value;
                this.lastSelectedCal = { calibration: this.value.makeCopy(), mode: this.channelMode.current };
            }
            this.showUnit(this.value.unit);
        }
        this.showText();
        this.updateConfigChangedAlert();
        this.validate();
        return this.verify();
    }

    toolChosen(tool) {
        const T = ComponentLinearEq.TOOLS;
        const screen = this.screen;
        const done = (alreadyApplied) => (calibration) => this.calibrationCallback(alreadyApplied, calibration);
        if (tool === T.RESTORE_FACTORY_CAL) {
            return this.factoryCalibration ? this.calibrationCallback(false, this.factoryCalibration.makeCopy())
                : undefined;
        }
        const [rangeGroup] = this.groupsHolding('inputRange').slice(-1);
        const [offsetGroup] = this.groupsHolding('autoBalance').slice(-1);
        // The shunt calibrations take the range's id, as its node word holds it; the row keeps {range, gain}.
        const rangeId = this.inputRange ? this.inputRange.range : null;
        let calibration = this.value.makeCopy();
        if (this.calculatingTools().includes(tool) && !(this.value instanceof this.kindOf(tool))) {
            calibration = this.newOfKind(tool);
        }
        const args = [screen.sensor, screen.baseStation, this.channelMask, this.channelName, calibration];
        let dialog;
        switch (tool) {
        case T.SHUNT_CAL_LEGACY:
            dialog = new LegacyShuntCal('Shunt Calibration', screen.sensor, this.model, screen.baseStation,
                                        screen.vexaInfo.firmware, this.channel, this.channelName, calibration,
                                        { inputRange: rangeGroup ? rangeGroup.mask : null,
                                          hardwareOffset: offsetGroup ? offsetGroup.mask : null },
                                        rangeId, this.hardwareOffset.offset, done(false));
            break;
        case T.SHUNT_CAL_AUTO:
            dialog = new AutoShuntCal(screen.sensor, this.model, screen.baseStation, this.channelMask,
                                      this.channelName, calibration, rangeId, this.hardwareOffset.offset,
                                      this.voltage.excitation, done(false));
            break;
        case T.DIFFERENTIAL_CAL:
            dialog = new MVpVCal(...args, done(false), this.hardwareOffsetSupported);
            break;
        case T.SINGLE_ENDED_CAL:
            dialog = new UpVCal(...args, done(false));
            break;
        case T.IEPE_CAL:
            dialog = new MVpGCal(...args, done(false));
            break;
        case T.TARE_CAL:
            dialog = new TareCal(screen.sensor, screen.baseStation, this.channelMask, this.channelName,
                                 this.appliedValue.makeShallowCopy(), done(true));
            break;
        default:
            dialog = new ManualCal(...args, done(false));
        }
        dialog.show();
        return dialog;
    }

    kindOf(tool) {
        const T = ComponentLinearEq.TOOLS;
        return { [T.DIFFERENTIAL_CAL]: MVpVNodeCalibration, [T.SINGLE_ENDED_CAL]: UpVNodeCalibration,
                 [T.IEPE_CAL]: MVpGNodeCalibration }[tool];
    }

    // A dialog's calibration; a tare is already on the node, so it is the applied one and not written again.
    calibrationCallback(alreadyApplied, calibration) {
        this.value = calibration;
        this.lastSelectedCal = { calibration: calibration.makeCopy(), mode: this.channelMode.current };
        if (alreadyApplied) {
            this.appliedValue = calibration.makeShallowCopy();
        } else {
            this.linearEqChanged = true;
            this.unitChanged = true;
        }
        this.clearAlerts();
        this.setupCalibrationUnitOptions();
        return this.unitSelected(this.value.unit, true);
    }

    clearAlerts() {
        this.recalibrateButton.hide();
        this.alertIcon.hide();
        this.toolsButton.removeClass('btn-warning');
        this.warningCount = 0;
        this.inputRangeChanged = false;
        this.excitationVoltageChanged = false;
        this.hardwareOffsetChanged = false;
    }

    // ---- following the hardware ----------------------------------------------------------------------------

    onConfigChanged(changes) {
        this.updateTare(changes);
        const { inputRange, offset, tempSensor, excitation } = this.hardwareIn(changes);
        if (inputRange !== undefined || offset !== undefined || excitation !== undefined) {
            this.followHardware(inputRange, offset, excitation);
        }
        let changedItself = false;
        if (tempSensor !== undefined) {
            changedItself = this.modeUpdate(tempSensor, false);
        }
        const modeKey = QN.WirelessNodeConfigKey.sensorOutputMode;
        if (changes.has(modeKey)) {
            changedItself = this.outputModeUpdate(changes.get(modeKey)) || changedItself;
        }
        return changedItself;
    }

    // Tare writes to the node at once: only with nothing else pending, and the calibration as applied.
    updateTare(changes) {
        const K = QN.WirelessNodeConfigKey;
        let allowed = true;
        for (const [key, value] of changes) {
            const setting = Utils.getConfigKey(key) >>> 0;
            if (setting !== K.linearEq && setting !== K.unit) {
                allowed = false;
                break;
            }
            const applied = this.appliedValue;
            if (setting === K.unit && applied && value !== applied.unit) {
                allowed = false;
            }
            if (setting === K.linearEq && applied) {
                const digits = Math.min(Utils.getSignificantDigits(value.slope), Utils.getSignificantDigits(applied.slope));
                if (Utils.precision(value.slope, digits) !== Utils.precision(applied.slope, digits)) {
                    allowed = false;
                }
            }
        }
        const tare = this.toolEntries.get(ComponentLinearEq.TOOLS.TARE_CAL);
        tare.toggleClass('disabled', !allowed).attr('title', allowed ? null
            : 'Pending configuration changes must be applied prior to Tare.');
        tare.find('a').css('pointer-events', allowed ? '' : 'none');
    }

    hardwareIn(changes) {
        const K = QN.WirelessNodeConfigKey;
        const T = VEXA.WirelessTypes.TransducerType;
        const bit = 1 << (this.channel - 1);
        const found = {};
        for (const [key, value] of changes) {
            const mask = Utils.getChannelmask(key);
            if (mask !== 0 && (mask & bit) === 0) {
                continue;
            }
            const setting = Utils.getConfigKey(key) >>> 0;
            if (setting === K.inputRange) {
                found.inputRange = { range: value.inputRange, gain: value.gain };
            } else if (setting === K.hardwareOffset) {
                found.offset = { offset: value.offset, balanceTarget: value.balanceTarget };
            } else if (setting === K.tempSensorOptions) {
                found.tempSensor = { transducerType: value.transducerType, type: value.type,
                                     thermocoupleType: value.transducerType === T.thermocouple ? value.type : null,
                                     rtdType: value.transducerType === T.rtd ? value.type : null,
                                     thermistorType: value.transducerType === T.thermistor ? value.type : null };
            } else if (setting === K.thermocoupleType) {
                found.tempSensor = { transducerType: T.thermocouple, type: value.type, thermocoupleType: value.type };
            } else if (setting === K.excitationVoltage) {
                found.excitation = value.excitationVoltage;
            }
        }
        return found;
    }

    followHardware(inputRange, offset, excitation) {
        let rangeChange = false;
        let offsetChange = false;
        let excitationChange = false;
        if (inputRange !== undefined) {
            if (this.inputRange === null) {
                this.inputRange = inputRange;
                this.updateCalButton();
                this.setupCalibrationUnitOptions();
            } else {
                rangeChange = inputRange.range !== this.inputRange.range || inputRange.gain !== this.inputRange.gain;
                this.inputRange = inputRange;
            }
        }
        if (offset !== undefined) {
            offsetChange = offset.balanceTarget !== this.hardwareOffset.balanceTarget;
            this.hardwareOffset = offset;
        }
        if (excitation !== undefined) {
            excitationChange = excitation !== this.voltage.excitation;
            this.voltage = { excitation, gainAmp: excitation, adc: excitation };
        }
        if ((rangeChange || offsetChange || excitationChange) && !this.value.isRawVoltage) {
            this.followRawVoltage();
        }
        this.inputRangeChanged = this.inputRangeChanged || rangeChange;
        this.hardwareOffsetChanged = this.hardwareOffsetChanged || offsetChange;
        this.excitationVoltageChanged = this.excitationVoltageChanged || excitationChange;
        this.updateConfigChangedAlert();
    }

    // Offered raw-voltage calibrations follow the hardware; calculating kinds recalculate themselves.
    followRawVoltage(all = false) {
        const raw = this.rawVoltageCalibration();
        for (const [unit, cal] of this.unitCalibrations) {
            if (typeof cal.updateInputRange === 'function' && cal.recalculate !== NodeCalibration.prototype.recalculate) {
                cal.updateInputRange(this.inputRange);
                if (typeof cal.updateBalanceTarget === 'function' && this.hardwareOffset.balanceTarget !== null) {
                    cal.updateBalanceTarget(this.hardwareOffset.balanceTarget);
                }
                cal.updateVoltage_All(this.voltage.excitation);
            } else if ((all || cal !== this.value) && cal.isRawVoltage && raw) {
                this.unitCalibrations.set(unit, ComponentLinearEq.converted(raw, unit) || cal);
            }
        }
    }

    canRecalculate() {
        return this.value.recalculate !== NodeCalibration.prototype.recalculate;
    }

    // Whether the calibration fits the pending hardware; the warning and the buttons follow.
    updateConfigChangedAlert() {
        if (!this.value || this.tools.css('display') === 'none') {
            return;
        }
        const C = VEXA.WirelessTypes.ChannelType;
        const cal = this.value;
        const fits = cal.unit === VEXA.WirelessTypes.CalCoef_Unit.other_bits || (
            (!this.inputRangeChanged || cal.compareSelectedInputRange(this.inputRange)) &&
            (!this.hardwareOffsetChanged || cal.compareSelectedBalanceTarget(this.hardwareOffset.balanceTarget)) &&
            (!this.excitationVoltageChanged || ![C.fullDifferential, C.singleEnded].includes(this.channelType) ||
             cal.compareSelectedVoltage_All(this.voltage.excitation)));
        const anyChange = this.inputRangeChanged || this.hardwareOffsetChanged || this.excitationVoltageChanged;
        if (fits || !anyChange) {
            this.recalibrateButton.hide();
            this.alertIcon.hide();
            this.toolsButton.removeClass('btn-warning');
            this.warningCount = 0;
            this.resetDefaultButton.toggle(this.differsFromDefault());
        } else {
            this.resetDefaultButton.hide();
            const recalculable = this.canRecalculate() || cal.isRawVoltage;
            this.recalibrateButton.toggle(recalculable);
            this.alertIcon.toggle(!recalculable);
            this.toolsButton.addClass('btn-warning');
            this.warningCount = 1;
        }
    }

    differsFromDefault() {
        for (const cal of [this.rawVoltageCal, this.defaultCalibration(), this.baseOutputCalibration()]) {
            const asUnit = ComponentLinearEq.converted(cal, this.value.unit);
            if (asUnit) {
                return !ComponentLinearEq.sameAt(asUnit, this.value);
            }
        }
        return false;
    }

    resetToDefault() {
        const source = this.rawVoltageCal || this.baseOutputCalibration() || this.defaultCalibration();
        for (const unit of this.unitCalibrations.keys()) {
            const copy = ComponentLinearEq.converted(source, unit);
            if (copy) {
                this.unitCalibrations.set(unit, copy);
            }
        }
        this.value = this.unitCalibrations.get(this.value.unit) || this.value;
        this.linearEqChanged = true;
        this.clearAlerts();
        this.showText();
        this.updateConfigChangedAlert();
        return this.verify();
    }

    recalibrate() {
        this.followRawVoltage(true);
        const raw = this.rawVoltageCalibration();
        if (this.value.isRawVoltage && raw && !this.canRecalculate()) {
            this.unitCalibrations.set(this.value.unit, ComponentLinearEq.converted(raw, this.value.unit) || this.value);
        }
        this.value = this.unitCalibrations.get(this.value.unit) || this.value;
        this.linearEqChanged = true;
        this.clearAlerts();
        this.showText();
        this.updateConfigChangedAlert();
        return this.verify();
    }

    // The channel's temperature sensor: the calibration follows the base output of the new mode.
    modeUpdate(mode, forced) {
        const previous = this.channelMode.current;
        if (!forced && previous && previous.transducerType === mode.transducerType && previous.type === mode.type) {
            return false;
        }
        this.channelMode.current = mode;
        if (!this.channelMode.lastSelected) {
            this.channelMode.lastSelected = mode;
        }
        const before = this.value;
        const currentBase = this.baseOutputCalibration(mode);
        const lastBase = this.baseOutputCalibration(this.channelMode.lastSelected);
        let next = null;
        if (currentBase && lastBase && UnitConversion.canConvertUnits(currentBase.unit, lastBase.unit)) {
            next = this.lastSelectedCal ? this.lastSelectedCal.calibration.makeCopy() : lastBase;
        } else if (currentBase) {
            next = currentBase;
        }
        if (next) {
            this.value = next;
        }
        if (before && !forced && !ComponentLinearEq.sameAt(this.value, before)) {
            this.linearEqChanged = true;
            this.unitChanged = true;
        }
        this.updateCalButton();
        this.setupCalibrationUnitOptions();
        this.showText();
        return true;
    }

    // A channel the output mode disables takes no calibration.
    outputModeUpdate(outputMode) {
        const disabled = this.disabledByOutputMode(outputMode);
        if (disabled === this.disabledByMode) {
            return false;
        }
        this.disabledByMode = disabled;
        this.unitSelect.prop('disabled', disabled);
        if (disabled) {
            this.tools.hide();
            this.resetDefaultButton.hide();
            this.recalibrateButton.hide();
        } else {
            this.updateCalButton();
            this.updateConfigChangedAlert();
        }
        return true;
    }

    // ---- writing -------------------------------------------------------------------------------------------

    addConfig(changes) {
        if (this.linearEqChanged) {
            changes.set(this.linearEqKey, { slope: this.value.slope, offset: this.value.offset });
        }
        if (this.unitChanged) {
            changes.set(this.unitKey, this.value.unit);
        }
    }

    applyPromise(promise, sensor) {
        if (this.changed === 0) {
            return promise;
        }
        const cal = this.value;
        const alreadyApplied = this.calsAlreadyApplied;
        return promise.then(() => {
            const channel = sensor.channels[Channel.mask2id(this.channelMask)];
            const stream = channel && channel.streams[Stream.TYPE_TIMESERIES];
            if (!stream) {
                return undefined;
            }
            return stream.api_setUnit(cal.unit, cal.unit, NerimTimestamp.now().toString(), cal.slope, cal.offset,
                                      alreadyApplied);
        });
    }

    onConfigApplied() {
        this.linearEqChanged = false;
        this.unitChanged = false;
        this.inputRangeChanged = false;
        this.excitationVoltageChanged = false;
        this.hardwareOffsetChanged = false;
        this.appliedValue = this.value.makeShallowCopy();
        const tare = this.toolEntries.get(ComponentLinearEq.TOOLS.TARE_CAL);
        tare.removeClass('disabled').attr('title', null).find('a').css('pointer-events', '');
        this.updateConfigChangedAlert();
    }

    clearAllErrors() {
        this.validate();
    }
}
ComponentLinearEq.SHUNT_CAL_NONE = 0;
ComponentLinearEq.SHUNT_CAL_LEGACY = 1;
ComponentLinearEq.SHUNT_CAL_AUTO = 2;
ComponentLinearEq.TOOLS = Object.freeze({ SHUNT_CAL_LEGACY: 1, SHUNT_CAL_AUTO: 2, MANUAL_CAL: 3, DIFFERENTIAL_CAL: 4,
                                          SINGLE_ENDED_CAL: 5, IEPE_CAL: 6, TARE_CAL: 7, RESTORE_FACTORY_CAL: 8 });
Wireless.Configure.Component.LinearEq = ComponentLinearEq;
Object.freeze(ComponentLinearEq);
