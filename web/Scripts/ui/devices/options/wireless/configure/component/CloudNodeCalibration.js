// A unit of a cloud stream as a calibration record: the pure conversion from the stored to the display unit, and
// on top of it the stream's own unitless slope and offset. The rest of the node calibration family comes with
// the node configuration pages.
'use strict';

// The conversion alone: slope and offset from the output (stored) unit to the unit; they cannot be set.
class UnitConversionNodeCalibration {
    constructor(outputUnit, unit) {
        this.outputUnit = outputUnit;
        this.unit = unit;
        this.slope = 1;
        this.offset = 0;
        this._recompute();
    }

    get convertible() {
        return this.outputUnit === this.unit || UnitConversion.canConvertUnits(this.outputUnit, this.unit);
    }

    _recompute() {
        this.slope = 1;
        this.offset = 0;
        if (this.outputUnit !== this.unit && this.convertible) {
            const slope = UnitConversion.convertValue(1, this.outputUnit, this.unit, true).value;
            const offset = UnitConversion.convertValue(0, this.outputUnit, this.unit).value;
            if (slope !== null && offset !== null) {
                this.slope = slope;
                this.offset = offset;
            }
        }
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

    calibrateValue(raw) {
        return this.slope * raw + this.offset;
    }
}
Object.freeze(UnitConversionNodeCalibration);

class CloudNodeCalibration {
    constructor(storedUnit, preferredUnit, slope = 1, offset = 0, effectiveTimestamp = NerimTimestamp.sot) {
        this.modelNumber = 0;
        this.channel = 0;
        this.channelType = 0;
        this.outputUnit = storedUnit;
        this.unit = preferredUnit;
        this.slope = slope === 0 ? 1 : slope;
        this.offset = offset;
        this.effectiveTimestamp = new NerimTimestamp(effectiveTimestamp);
        this.conversion = new UnitConversionNodeCalibration(storedUnit, preferredUnit);
    }

    static get NONE() {
        return VEXA.WirelessTypes.CalCoef_Unit.none;
    }

    // A stream's unit record; none gives the empty calibration.
    static fromUnitObj(unit) {
        if (!unit) {
            return new CloudNodeCalibration(CloudNodeCalibration.NONE, CloudNodeCalibration.NONE, 1, 0);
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
        if (typeof raw !== 'number' || Number.isNaN(raw)) {
            return null;
        }
        return this.slope * this.conversion.calibrateValue(raw) + this.offset;
    }

    decalibrateValue(value) {
        return ((value - this.offset) / this.slope - this.conversion.offset) / this.conversion.slope;
    }

    updateUnit(unit) {
        this.conversion.updateUnit(unit);
        this.unit = unit;
        return true;
    }

    updateOutputUnit(unit) {
        this.conversion.updateOutputUnit(unit);
        this.outputUnit = unit;
        return true;
    }

    updateSlope(slope) {
        if (typeof slope !== 'number' || Number.isNaN(slope) || slope === 0) {
            return false;
        }
        this.slope = slope;
        return true;
    }

    updateOffset(offset) {
        this.offset = offset;
        return true;
    }

    // Values that already include the unit conversion.
    updateCombinedSlopeOffset(slope, offset) {
        if (typeof slope !== 'number' || Number.isNaN(slope) || slope === 0 || typeof offset !== 'number' ||
            Number.isNaN(offset)) {
            return false;
        }
        this.slope = slope / this.conversion.slope;
        this.offset = offset - this.slope * this.conversion.offset;
        return true;
    }

    static _symbol(code, fallback) {
        return Unit.calCoef_Unit2symbol(code) || fallback;
    }

    get unitString() {
        return CloudNodeCalibration._symbol(this.unit, 'unit');
    }

    get outputUnitString() {
        return CloudNodeCalibration._symbol(this.outputUnit, 'value');
    }

    _outputText() {
        if (this.unit === this.outputUnit || !this.conversion.convertible) {
            return this.outputUnitString;
        }
        return `( ${this.outputUnitString} to ${this.unitString} )`;
    }

    static _signed(offset) {
        return offset < 0 ? ` - ${Utils.formatNumberString(-offset)}` : ` + ${Utils.formatNumberString(offset)}`;
    }

    calibrationString(includeEquals = true) {
        let text;
        if (this.slope === 1 && this.offset === 0) {
            text = `= ${this._outputText()}`;
        } else if (this.slope === 1) {
            text = `= ${this._outputText()}${CloudNodeCalibration._signed(this.offset)}`;
        } else {
            text = `= ( ${Utils.formatNumberString(this.slope)} x ${this._outputText()} )` +
                   (this.offset === 0 ? '' : CloudNodeCalibration._signed(this.offset));
        }
        if (!includeEquals) {
            return text.substring(2);
        }
        return `${this.unitString} ${text}`;
    }
}
Object.freeze(CloudNodeCalibration);
