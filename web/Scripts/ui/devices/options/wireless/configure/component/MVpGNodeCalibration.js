// An IEPE accelerometer's calibration from its sensitivity in mV/g, through the node's references, gain and its
// fixed input divider.
'use strict';

class MVpGNodeCalibration extends NodeCalibration {
    constructor(modelNumber, channel, channelType, unit, slope, offset, features, channelMode, inputRange = null,
                voltageRefs = null) {
        super(modelNumber, channel, channelType, unit, slope, offset, features, channelMode);
        this.sensitivity = 1;
        this.gaVoltage = voltageRefs ? voltageRefs.gainAmp : null;
        this.adcVoltage = voltageRefs ? voltageRefs.adc : null;
        this.inputRange = inputRange;
        this.gain = inputRange && inputRange.gain ? inputRange.gain : MVpGNodeCalibration.DEFAULT_GAIN;
        this.voltageDivider = { ...MVpGNodeCalibration.VOLTAGE_DIVIDER };
        this.recalculate();
    }

    hasRequiredInfo() {
        const d = this.voltageDivider;
        return this.gaVoltage !== null && this.gaVoltage !== undefined && this.adcVoltage !== null &&
               this.adcVoltage !== undefined && !!this.maxBits && !!this.gain && NodeCalibration._isNumber(d.r1) &&
               !!d.r2;
    }

    canCalculate() {
        return this.hasRequiredInfo();
    }

    recalculate() {
        if (!this.hasRequiredInfo()) {
            return false;
        }
        const G = 1 / this.gain;
        let slope = G * VoltageRefUtil.getVoltage(this.adcVoltage) / this.maxBits;
        let offset = G * VoltageRefUtil.getVoltage(this.gaVoltage) / -2;
        if (this.isRawVoltage) {
            ({ slope, offset } = this._fromRaw(slope, offset, 'rawVoltage_millivolts'));
        } else {
            const { r1, r2 } = this.voltageDivider;
            const k = (1 / this.sensitivity) * ((r1 + r2) / r2);
            const g = NodeCalibration.unitCode('accel_g');
            slope = UnitConversion.convertValue(slope * k, g, this.unit, true).value;
            offset = UnitConversion.convertValue(offset * k, g, this.unit).value;
        }
        this.slope = slope;
        this.offset = offset;
        return true;
    }

    updateUnit(unit) {
        this.unit = unit;
        this.recalculate();
        return true;
    }

    updateSensitivity(sensitivity) {
        return this._updateFigure('sensitivity', sensitivity);
    }

    tareOffset() {
        return false;
    }

    compareSelectedInputRange(inputRange) {
        return !!inputRange && inputRange.gain === this.gain;
    }

    compareSelectedVoltage_All(voltage) {
        return this.gaVoltage === voltage && this.adcVoltage === voltage;
    }

    updateVoltage_All(voltage) {
        this.gaVoltage = voltage;
        this.adcVoltage = voltage;
        this.recalculate();
        return true;
    }

    // A copy of the same class whatever it lacks, for a dialog to edit.
    makeFullCopy(inputRange = null, voltageRefs = null) {
        const refs = { gainAmp: voltageRefs?.gainAmp ?? this.gaVoltage, adc: voltageRefs?.adc ?? this.adcVoltage };
        const copy = new MVpGNodeCalibration(this.modelNumber, this.channel, this.channelType, this.unit, this.slope,
                                             this.offset, null, this.channelMode, inputRange || this.inputRange,
                                             refs);
        if (!inputRange) {
            copy.gain = this.gain;
        }
        copy.maxBits = this.maxBits;
        copy.outputUnit = this.outputUnit;
        copy.sensitivity = this.sensitivity;
        copy.voltageDivider = { ...this.voltageDivider };
        copy.recalculate();
        return copy;
    }

    makeCopy(inputRange = null, voltageRefs = null) {
        if (!this.hasRequiredInfo() && !inputRange && !voltageRefs) {
            return this.makeShallowCopy();
        }
        const copy = this.makeFullCopy(inputRange, voltageRefs);
        return copy.hasRequiredInfo() ? copy : this.makeShallowCopy();
    }
}
MVpGNodeCalibration.DEFAULT_GAIN = 2;
MVpGNodeCalibration.VOLTAGE_DIVIDER = Object.freeze({ r1: 649, r2: 100 });
Object.freeze(MVpGNodeCalibration);
