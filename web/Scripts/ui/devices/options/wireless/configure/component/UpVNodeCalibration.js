// A voltage-output sensor's calibration from two points (voltage at a measured quantity) or from its sensitivity
// and ranges. Points hold u in the measurement unit and v in the voltage unit the user types.
'use strict';

class UpVNodeCalibration extends NodeCalibration {
    constructor(modelNumber, channel, channelType, unit, slope, offset, features, channelMode, inputRange = null,
                adcVoltage = null) {
        super(modelNumber, channel, channelType, unit, slope, offset, features, channelMode);
        this.inputRange = inputRange;
        this.adcVoltage = adcVoltage;
        this.voltageRange = UpVNodeCalibration._voltageRange(inputRange, adcVoltage);
        this.vUnit = NodeCalibration.unitCode('volts_millivolts');
        this.inputValues = { point1: { u: 0, v: 0 }, point2: { u: 1, v: 1 }, range: { u: 1, v: 1 } };
    }

    static _voltageRange(inputRange, adcVoltage) {
        const volts = NodeCalibration.unitCode('volts_volts');
        const id = inputRange && typeof inputRange === 'object' ? inputRange.range : inputRange;
        if (id !== null && id !== undefined) {
            const limits = InputRangeUtil.getRangeLimits_Unit(id, volts);
            return limits ? { lower: limits.lower, upper: limits.upper } : { lower: null, upper: null };
        }
        if (adcVoltage !== null && adcVoltage !== undefined) {
            return { lower: 0, upper: VoltageRefUtil.getVoltage_Unit(adcVoltage, volts) };
        }
        return { lower: null, upper: null };
    }

    static _numeric(point) {
        return !!point && NodeCalibration._isNumber(point.u) && NodeCalibration._isNumber(point.v);
    }

    get sensitivity() {
        return this.inputValues.range.v / this.inputValues.range.u;
    }

    get _inPoint() {
        const { point1, point2 } = this.inputValues;
        return point1.u === 0 ? point2 : point1;
    }

    get uIn() {
        return this._inPoint.u;
    }

    get vIn() {
        return this._inPoint.v;
    }

    get v0() {
        const { point1, point2 } = this.inputValues;
        if (point1.u === 0) {
            return point1.v;
        }
        if (point2.u === 0) {
            return point2.v;
        }
        return point1.v - this.sensitivity * point1.u;
    }

    hasRequiredInfo() {
        return NodeCalibration._isNumber(this.maxBits) && NodeCalibration._isNumber(this.voltageRange.lower) &&
               NodeCalibration._isNumber(this.voltageRange.upper);
    }

    canCalculate() {
        return this.hasRequiredInfo();
    }

    _toVolts(value) {
        return UnitConversion.convertValue(value, this.vUnit, NodeCalibration.unitCode('volts_volts')).value;
    }

    recalculate() {
        if (!this.hasRequiredInfo()) {
            return false;
        }
        let slope = (this.voltageRange.upper - this.voltageRange.lower) / this.maxBits;
        let offset = this.voltageRange.lower;
        if (this.isRawVoltage) {
            ({ slope, offset } = this._fromRaw(slope, offset, 'rawVoltage_volts'));
        } else {
            const V0 = this._toVolts(this.v0);
            const upv = this.uIn / (this._toVolts(this.vIn) - V0);
            slope *= upv;
            offset = (offset - V0) * upv;
        }
        this.slope = slope;
        this.offset = offset;
        return true;
    }

    // A second point on the sensitivity line, a step away that is small against the effective range.
    _newPoint2() {
        const { point1 } = this.inputValues;
        const s = this.sensitivity;
        let u = 0;
        if (point1.u === 0) {
            const range = this.effectiveRange;
            const width = range ? Math.abs(range.upper - range.lower) : 1;
            let i = -2;
            while (Math.pow(10, i) < width && i < 308) {
                ++i;
            }
            u = point1.u + Math.pow(10, i - 2);
        }
        return { u, v: s * u + (point1.v - s * point1.u) };
    }

    updatePoints(p1, p2 = null) {
        if (!UpVNodeCalibration._numeric(p1)) {
            return false;
        }
        if (p2 !== null && (!UpVNodeCalibration._numeric(p2) || p2.u === p1.u || p2.v === p1.v)) {
            return false;
        }
        this.inputValues.point1 = { u: p1.u, v: p1.v };
        if (p2 !== null) {
            this.inputValues.point2 = { u: p2.u, v: p2.v };
            const [high, low] = p1.u < p2.u && p1.v < p2.v ? [p2, p1] : [p1, p2];
            this.inputValues.range = { u: high.u - low.u, v: high.v - low.v };
        } else {
            this.inputValues.point2 = this._newPoint2();
        }
        this.recalculate();
        return true;
    }

    updateSensorRanges(range) {
        if (!UpVNodeCalibration._numeric(range) || range.u === 0 || range.v === 0) {
            return false;
        }
        this.inputValues.range = { u: range.u, v: range.v };
        const point2 = this._newPoint2();
        const { point1 } = this.inputValues;
        if (point2.u !== point1.u && point2.v !== point1.v) {
            this.inputValues.point2 = point2;
        }
        this.recalculate();
        return true;
    }

    updateSensitivity(sensitivity) {
        if (!NodeCalibration._isNumber(sensitivity) || sensitivity === 0) {
            return false;
        }
        if (Utils.precision(this.sensitivity, Utils.getSignificantDigits(sensitivity)) !== sensitivity) {
            this.inputValues.range.v = sensitivity * this.inputValues.range.u;
        }
        this.inputValues.point2 = this._newPoint2();
        this.recalculate();
        return true;
    }

    updateVoltageUnit(unit, convert = false) {
        if (!UnitConversion.canConvertUnits(unit, NodeCalibration.unitCode('volts_volts'))) {
            return false;
        }
        if (convert) {
            const { point1, point2, range } = this.inputValues;
            point1.v = UnitConversion.convertValue(point1.v, this.vUnit, unit).value;
            point2.v = UnitConversion.convertValue(point2.v, this.vUnit, unit).value;
            range.v = UnitConversion.convertValue(range.v, this.vUnit, unit, true).value;
        }
        this.vUnit = unit;
        this.recalculate();
        return true;
    }

    updateUnit(unit, convert = true) {
        if (convert && UnitConversion.canConvertUnits(this.unit, unit)) {
            const { point1, point2, range } = this.inputValues;
            point1.u = UnitConversion.convertValue(point1.u, this.unit, unit).value;
            point2.u = UnitConversion.convertValue(point2.u, this.unit, unit).value;
            range.u = UnitConversion.convertValue(range.u, this.unit, unit, true).value;
        }
        return this._setUnit(unit, convert);
    }

    updateInputRange(inputRange) {
        this.inputRange = inputRange;
        this.voltageRange = UpVNodeCalibration._voltageRange(inputRange, this.adcVoltage);
        this.recalculate();
        return true;
    }

    compareSelectedInputRange(inputRange) {
        const limits = UpVNodeCalibration._voltageRange(inputRange, this.adcVoltage);
        return limits.lower === this.voltageRange.lower && limits.upper === this.voltageRange.upper;
    }

    compareSelectedVoltage_All() {
        return true;
    }

    updateVoltage_All() {
        return true;
    }

    tareOffset() {
        return false;
    }

    makeCopy(inputRange = null, adcVoltage = null) {
        const copy = new UpVNodeCalibration(this.modelNumber, this.channel, this.channelType, this.unit, this.slope,
                                            this.offset, null, this.channelMode, inputRange || this.inputRange,
                                            adcVoltage ?? this.adcVoltage);
        copy.maxBits = this.maxBits;
        copy.outputUnit = this.outputUnit;
        copy.vUnit = this.vUnit;
        copy.inputValues = structuredClone(this.inputValues);
        copy.recalculate();
        return copy;
    }
}
Object.freeze(UpVNodeCalibration);
