// One wireless channel's linear calibration, value = slope x output + offset in a chosen unit, with the texts the
// calibration rows and dialogs show. Subclasses derive slope and offset from a sensor's physics; the base keeps
// their hooks inert. The per-model tables say what a channel outputs and which calibration it has by default.
'use strict';

class NodeCalibration {
    constructor(modelNumber, channel = null, channelType = null, unit = null, slope = 1, offset = 0, features = null,
                channelMode = null) {
        this.modelNumber = modelNumber;
        this.channel = channel;
        this.channelType = channelType;
        this.channelMode = channelMode;
        this.unit = unit === null || unit === undefined ? NodeCalibration.unitCode('none') : unit;
        this.slope = slope === 0 ? 1 : slope;
        this.offset = offset;
        this.maxBits = null;
        this.outputUnit = NodeCalibration.unitCode('other_bits');
        this.setup({ features });
    }

    static unitCode(name) {
        return VEXA.WirelessTypes.CalCoef_Unit[name];
    }

    static _isNumber(value) {
        return typeof value === 'number' && !Number.isNaN(value);
    }

    static _hasModel(names, model) {
        return names.some((name) => VEXA.WirelessModels.NodeModel[name] === Number(model));
    }

    static _featureChannel(features, channel) {
        if (!features || !features.channels || channel === null) {
            return null;
        }
        return [...features.channels].find((entry) => entry.index === channel) || null;
    }

    // Fills what the node's features know of the channel: its type when not given and its largest output value.
    setup({ features = null } = {}) {
        const entry = NodeCalibration._featureChannel(features, this.channel);
        if (entry) {
            this.maxBits = entry.maxBits;
            if (this.channelType === null) {
                this.channelType = entry.type;
            }
        }
        this.outputUnit = NodeCalibration.getBaseOutputUnit(
            { channel: this.channel, channelType: this.channelType, channelMode: this.channelMode },
            this.modelNumber);
    }

    static getNewEmpty(model, channel, channelType, features, channelMode, unit = null) {
        return new NodeCalibration(model, channel, channelType, unit, 1, 0, features, channelMode);
    }

    static areEqual(a, b, slopeDigits = null, offsetDigits = null) {
        if (!a || !b) {
            return a === b;
        }
        // Object.is: a record without a value (NaN) equals another without one.
        const round = (value, digits) => (digits ? Utils.precision(value, digits) : value);
        return Object.is(round(a.slope, slopeDigits), round(b.slope, slopeDigits)) &&
               Object.is(round(a.offset, offsetDigits), round(b.offset, offsetDigits)) && a.unit === b.unit;
    }

    makeShallowCopy(unit = this.unit) {
        const copy = new NodeCalibration(this.modelNumber, this.channel, this.channelType, unit, this.slope,
                                         this.offset, null, this.channelMode);
        copy.maxBits = this.maxBits;
        copy.outputUnit = this.outputUnit;
        return copy;
    }

    makeCopy() {
        return this.makeShallowCopy();
    }

    static _isRawVoltageUnit(unit) {
        return UnitConversion.canConvertUnits(unit, NodeCalibration.unitCode('rawVoltage_volts'));
    }

    get isRawVoltage() {
        return NodeCalibration._isRawVoltageUnit(this.unit);
    }

    get effectiveRange() {
        if (!NodeCalibration._isNumber(this.slope) || !NodeCalibration._isNumber(this.offset) || this.slope === 0 ||
            !this.maxBits || Number.isNaN(this.maxBits)) {
            return null;
        }
        return { lower: this.offset, upper: this.slope * this.maxBits + this.offset };
    }

    // Slope and offset stay when the units do not convert; the unit changes all the same.
    updateUnit(unit, convert = true) {
        if (convert) {
            const slope = UnitConversion.convertValue(this.slope, this.unit, unit, true).value;
            const offset = UnitConversion.convertValue(this.offset, this.unit, unit).value;
            if (slope !== null && offset !== null) {
                this.slope = slope;
                this.offset = offset;
            }
        }
        this.unit = unit;
        return true;
    }

    updateSlope(slope) {
        if (!NodeCalibration._isNumber(slope) || slope === 0) {
            return false;
        }
        this.slope = slope;
        return true;
    }

    // Slope and offset computed in a raw-voltage unit, in this record's unit.
    _fromRaw(slope, offset, rawUnitName) {
        const raw = NodeCalibration.unitCode(rawUnitName);
        return { slope: UnitConversion.convertValue(slope, raw, this.unit, true).value,
                 offset: UnitConversion.convertValue(offset, raw, this.unit).value };
    }

    // Sets the unit of a derived record; it is worked out again when asked, or when the unit moved into or out
    // of raw voltage (the formulas differ).
    _setUnit(unit, recalculate) {
        const wasRaw = this.isRawVoltage;
        this.unit = unit;
        if (recalculate || wasRaw !== this.isRawVoltage) {
            this.recalculate();
        }
        return true;
    }

    // Sets a sensor figure that must be a number other than 0, then recalculates.
    _updateFigure(field, value) {
        if (!NodeCalibration._isNumber(value) || value === 0) {
            return false;
        }
        this[field] = value;
        this.recalculate();
        return true;
    }

    updateOffset(offset) {
        this.offset = offset;
        return true;
    }

    tareOffset(measured, target = 0) {
        if (!NodeCalibration._isNumber(measured) || !NodeCalibration._isNumber(target)) {
            return false;
        }
        this.offset += target - measured;
        return true;
    }

    calibrateValue(raw) {
        return NodeCalibration._isNumber(raw) ? this.slope * raw + this.offset : null;
    }

    decalibrateValue(value) {
        return (value - this.offset) / this.slope;
    }

    get unitString() {
        return Unit.calCoef_Unit2symbol(this.unit) || 'unit';
    }

    outputUnitString(plural = true) {
        if (this.outputUnit === NodeCalibration.unitCode('other_bits')) {
            return plural ? 'bits' : 'bit';
        }
        return Unit.calCoef_Unit2symbol(this.outputUnit) || 'value';
    }

    get slopeUnitString() {
        return `${this.unitString}/${this.outputUnitString(false)}`;
    }

    get slopeString() {
        const s = this.slope;
        if (s === null || s === undefined || !Number.isFinite(s) || s === 0) {
            return 'Cannot calculate Slope';
        }
        return `${Utils.formatNumberString(s)} ${this.slopeUnitString}`;
    }

    get offsetString() {
        const o = this.offset;
        if (o === null || o === undefined || !Number.isFinite(o)) {
            return 'Cannot calculate Offset';
        }
        return `${Utils.formatNumberString(o)} ${this.unitString}`;
    }

    get effectiveRangeString() {
        const range = this.effectiveRange;
        if (!range || !Number.isFinite(range.lower) || !Number.isFinite(range.upper)) {
            return 'Cannot calculate Effective Range';
        }
        return `${Utils.formatNumberString(range.lower)} to ${Utils.formatNumberString(range.upper)} ` +
               this.unitString;
    }

    calibrationString(includeEquals = true, includeZeroOffset = true, output = this.outputUnitString()) {
        let text = includeEquals ? '= ' : '';
        if (this.slope !== 0) {
            text += `( ${Utils.formatNumberString(this.slope)} x ${output} )`;
        }
        if (this.offset < 0) {
            text += ` - ${Utils.formatNumberString(-this.offset)}`;
        } else if (this.offset !== 0 || includeZeroOffset) {
            text += ` + ${Utils.formatNumberString(this.offset)}`;
        }
        return text;
    }

    // Hooks of the sensor-specific records.
    recalculate() {
        return false;
    }

    canCalculate() {
        return false;
    }

    hasRequiredInfo() {
        return false;
    }

    updateInputRange() {
        return false;
    }

    updateVoltage_All() {
        return false;
    }

    compareSelectedInputRange() {
        return false;
    }

    compareSelectedVoltage_All() {
        return false;
    }

    compareSelectedBalanceTarget() {
        return false;
    }

    getType() {
        return this.constructor;
    }

    // What a channel's raw value counts, by channel type and model.
    static getBaseOutputUnit(channelInfo, model) {
        const T = VEXA.WirelessTypes.ChannelType;
        const unit = NodeCalibration.unitCode;
        const type = channelInfo ? Number(channelInfo.channelType) : null;
        switch (type) {
            case T.temperature:
                return NodeCalibration._hasModel(NodeCalibration.CELSIUS_OUTPUT_MODELS, model) ? unit('temp_celsius')
                                                                                              : unit('other_bits');
            case T.rh:
                return unit('rh_percentRh');
            case T.diffTemperature: {
                const transducer = NodeCalibration._uncompensatedTransducer(channelInfo.channelMode);
                if (transducer === null) {
                    return unit('temp_celsius');
                }
                return transducer === 'thermocouple' ? unit('volts_millivolts') : unit('resistance_ohm');
            }
            case T.digital:
                if (NodeCalibration._hasModel(NodeCalibration.PULSE_MODELS, model) && channelInfo.channel === 6) {
                    return unit('other_count');
                }
                return unit('other_bits');
            default:
                return unit('other_bits');
        }
    }

    // The transducer's name when the mode reads it without compensation, else null.
    static _uncompensatedTransducer(mode) {
        if (!mode) {
            return null;
        }
        const W = VEXA.WirelessTypes;
        const name = W.TransducerType[Number(mode.transducerType)];
        const setting = { thermocouple: [mode.thermocoupleType, W.ThermocoupleType],
                          rtd: [mode.rtdType, W.RtdType], thermistor: [mode.thermistorType, W.ThermistorType] }[name];
        if (!setting || setting[1][Number(setting[0])] !== 'uncompensated') {
            return null;
        }
        return name;
    }

    static getBaseOutputCalibration(channelInfo, model) {
        const T = VEXA.WirelessTypes.ChannelType;
        const type = Number(channelInfo.channelType);
        if ((type === T.acceleration || type === T.tilt) &&
            NodeCalibration._hasModel(NodeCalibration.UNCALIBRATED_ACCEL_MODELS, model)) {
            return null;
        }
        return new NodeCalibration(model, channelInfo.channel, channelInfo.channelType,
                                   NodeCalibration.getBaseOutputUnit(channelInfo, model), 1, 0, null,
                                   channelInfo.channelMode || null);
    }

    // {unit, slope, offset} the node ships with, or null.
    static getDefaultCalibrations(channelInfo, model) {
        const type = VEXA.WirelessTypes.ChannelType[Number(channelInfo.channelType)];
        for (const [rowType, models, unit, slope, offset, channel] of NodeCalibration.DEFAULT_CALIBRATIONS) {
            if (rowType !== type || (models && !NodeCalibration._hasModel(models, model)) ||
                (channel !== undefined && channelInfo.channel !== channel)) {
                continue;
            }
            return unit === null ? null : { unit: NodeCalibration.unitCode(unit), slope, offset };
        }
        return null;
    }
}

NodeCalibration.CELSIUS_OUTPUT_MODELS = Object.freeze(['ombrix_1ch', 'ombrix_3ch', 'ombrix_6ch', 'ombrix_6ch_ip67',
    'ombrix_6ch_ip67_rht', 'ombrix200_oem', 'ombrix200_oem_ufl', 'ombrix200', 'fennow200']);
NodeCalibration.KESTRO200_MODELS = Object.freeze(['kestro200', 'kestro200_hbridge_1K', 'kestro200_hbridge_350',
    'kestro200_hbridge_120', 'kestro200_qbridge_1K', 'kestro200_qbridge_350', 'kestro200_qbridge_120', 'kestro200_oem',
    'kestro200_oem_ufl', 'kestro200_oem_hbridge_1K', 'kestro200_oem_hbridge_1K_ufl', 'kestro200_oem_hbridge_120',
    'kestro200_oem_hbridge_120_ufl', 'kestro200_oem_hbridge_350', 'kestro200_oem_hbridge_350_ufl',
    'kestro200_oem_qbridge_1K', 'kestro200_oem_qbridge_1K_ufl', 'kestro200_oem_qbridge_120',
    'kestro200_oem_qbridge_120_ufl', 'kestro200_oem_qbridge_350', 'kestro200_oem_qbridge_350_ufl']);
NodeCalibration.PULSE_MODELS = Object.freeze([...NodeCalibration.KESTRO200_MODELS, 'yarvik', 'yarvik200_3ch',
    'yarvik200']);
NodeCalibration.PELTO200_TILT_MODELS = Object.freeze(['pelto_200_8g', 'pelto_200_40g', 'pelto_200_40g_s',
    'pelto_200_8g_oem', 'pelto_200_40g_oem', 'pelto_200_8g_oem_mmcx', 'pelto_200_40g_oem_mmcx',
    'pelto_200_8g_oem_u_fl', 'pelto_200_40g_oem_u_fl', 'pelto_200_p']);
NodeCalibration.UNCALIBRATED_ACCEL_MODELS = Object.freeze(['pelto_2g', 'pelto_10g', 'pelto_rgd_10g',
    'peltoII_cust_ex', 'peltoII_2g_ex', 'peltoII_10g_ex', 'peltoII_cust_in', 'peltoII_2g_in', 'peltoII_10g_in',
    'pelto_200_8g', 'pelto_200_40g', 'pelto_200_40g_s', 'pelto_200_8g_oem', 'pelto_200_40g_oem',
    'pelto_200_8g_oem_mmcx', 'pelto_200_40g_oem_mmcx', 'pelto_200_8g_oem_u_fl', 'pelto_200_40g_oem_u_fl',
    'pelto_200_r', 'pelto_200_p']);
// [channel type, models (null: any), unit (null: no default), slope, offset, channel]; the first match wins.
NodeCalibration.DEFAULT_CALIBRATIONS = Object.freeze([
    ['temperature', ['peltoII_10g_ex', 'peltoII_10g_in', 'peltoII_2g_ex', 'peltoII_2g_in', 'peltoII_cust_ex',
        'peltoII_cust_in'], 'temp_celsius', -0.06228, 158.658],
    ['temperature', ['kestro_oem', 'yarvik'], 'temp_celsius', -0.0039159, 159.649],
    ['temperature', ['kestro_herm', 'kestro_herm_2600', 'kestro_herm_2700', 'kestro_herm_2800', 'kestro_herm_2900'],
        'temp_celsius', 0.109375, -67.84],
    ['temperature', ['darvo'], 'temp_celsius', 0.0073242188, -67.84],
    ['temperature', NodeCalibration.CELSIUS_OUTPUT_MODELS, null],
    ['temperature', null, 'temp_celsius', 0.117188, -67.84],
    ['acceleration', ['kestro_rgd', 'nimbo', 'nimbo2_cust1_oldNumber', 'nimbo2_cust1'], 'accel_g', 0.00048828125, -16],
    ['tilt', NodeCalibration.PELTO200_TILT_MODELS, 'angDisplacement_degrees', 0.01, 0],
    ['digital', NodeCalibration.PULSE_MODELS, 'freq_hertz', 0.00166667, 0, 5],
].map((row) => Object.freeze(row)));
Object.freeze(NodeCalibration);
