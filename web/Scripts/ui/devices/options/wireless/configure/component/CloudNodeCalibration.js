// A unit of a cloud stream as a calibration record: the pure conversion from the stored to the display unit, and
// on top of it the stream's own unitless slope and offset.
'use strict';

// The conversion alone: slope and offset from the output (stored) unit to the unit; they cannot be set.
class UnitConversionNodeCalibration extends NodeCalibration {
    constructor(outputUnit, unit) {
        super(0, 0, 0, outputUnit, 1, 0);
        this.outputUnit = outputUnit;
        this.updateUnit(unit);
    }

    // No node features: the output unit is the stored unit.
    setup() {}

    get convertible() {
        return this.outputUnit === this.unit || UnitConversion.canConvertUnits(this.outputUnit, this.unit);
    }

    // One in the output unit, then converted: what a raw value of that unit becomes.
    _recompute() {
        const target = this.unit;
        this.unit = this.outputUnit;
        this.slope = 1;
        this.offset = 0;
        super.updateUnit(target, this.convertible);
    }

    updateUnit(unit) {
        this.unit = unit;
        this._recompute();
        return true;
    }

    updateOutputUnit(unit) {
        this.outputUnit = unit;
        this._recompute();
        return true;
    }

    updateSlope() {
        return false;
    }

    updateOffset() {
        return false;
    }

    tareOffset() {
        return false;
    }
}
Object.freeze(UnitConversionNodeCalibration);

class CloudNodeCalibration extends NodeCalibration {
    constructor(storedUnit, preferredUnit, slope = 1, offset = 0, effectiveTimestamp = NerimTimestamp.sot) {
        super(0, 0, 0, preferredUnit, slope, offset);
        this.outputUnit = storedUnit;
        this.effectiveTimestamp = new NerimTimestamp(effectiveTimestamp);
        this.conversion = new UnitConversionNodeCalibration(storedUnit, preferredUnit);
    }

    setup() {}

    static get NONE() {
        return VEXA.WirelessTypes.CalCoef_Unit.none;
    }

    static getNewEmpty() {
        return new CloudNodeCalibration(CloudNodeCalibration.NONE, CloudNodeCalibration.NONE, 1, 0);
    }

    // A stream's unit record; none gives the empty calibration.
    static fromUnitObj(unit) {
        if (!unit) {
            return CloudNodeCalibration.getNewEmpty();
        }
        return new CloudNodeCalibration(unit.stored, unit.preferred, unit.slope, unit.offset, unit.timestamp);
    }

    toUnitObj() {
        return new Unit(this.outputUnit, this.unit, new NerimTimestamp(this.effectiveTimestamp), this.slope,
                        this.offset);
    }

    get calibrationRequired() {
        return this.unit !== this.outputUnit || this.slope !== 1 || this.offset !== 0;
    }

    calibrateValue(raw) {
        const converted = this.conversion.calibrateValue(raw);
        return converted === null ? null : this.slope * converted + this.offset;
    }

    decalibrateValue(value) {
        return this.conversion.decalibrateValue(super.decalibrateValue(value));
    }

    calibratedValueString(raw) {
        const value = this.calibrateValue(raw);
        return value === null ? '' : `${Utils.formatNumberString(value)} ${this.unitString}`;
    }

    // The own offset follows the unit only when asked and when there is one; the own slope is unitless.
    updateUnit(unit, convert = true) {
        this.conversion.updateUnit(unit);
        const slope = this.slope;
        super.updateUnit(unit, convert && this.offset !== 0);
        this.slope = slope;
        return true;
    }

    updateOutputUnit(unit) {
        this.conversion.updateOutputUnit(unit);
        this.outputUnit = unit;
        return true;
    }

    // Values that already include the unit conversion.
    updateCombinedSlopeOffset(slope, offset) {
        if (!NodeCalibration._isNumber(slope) || slope === 0 || !NodeCalibration._isNumber(offset)) {
            return false;
        }
        this.slope = slope / this.conversion.slope;
        this.offset = offset - this.slope * this.conversion.offset;
        return true;
    }

    // The stored unit alone, the pair of units, or the conversion's own expression.
    outputUnitString(expression = false) {
        const stored = super.outputUnitString();
        if (this.unit === this.outputUnit || !this.conversion.convertible) {
            return stored;
        }
        if (!expression) {
            return `( ${stored} to ${this.unitString} )`;
        }
        const text = this.conversion.calibrationString(false, false);
        return this.conversion.offset === 0 ? text : `( ${text} )`;
    }

    calibrationString(includeEquals = true, includeZeroOffset = true, expression = false) {
        const output = this.outputUnitString(expression);
        let text;
        if (this.slope === 1 && this.offset === 0) {
            text = `= ${output}`;
        } else if (this.slope === 1 && this.unit !== this.outputUnit) {
            text = `= ${output}${this.offset < 0 ? ' - ' : ' + '}${Utils.formatNumberString(Math.abs(this.offset))}`;
        } else {
            text = super.calibrationString(true, includeZeroOffset, output);
        }
        return includeEquals ? `${this.unitString} ${text}` : text.substring(2);
    }
}
Object.freeze(CloudNodeCalibration);
