// A bridge sensor's calibration from its sensitivity in mV/V: the node's references, gain and balance target
// give the bridge voltage per count, the sensitivity, excitation and capacity turn it into units.
'use strict';

class MVpVNodeCalibration extends NodeCalibration {
    constructor(modelNumber, channel, channelType, unit, slope, offset, features, channelMode, inputRange = null,
                voltageRefs = null, balanceTarget = null) {
        super(modelNumber, channel, channelType, unit, slope, offset, features, channelMode);
        const W = VEXA.WirelessTypes;
        this.sensitivity = 1;
        this.loadCapacity = 2;
        this.excitationType = W.VoltageType.differential;
        this.voltageType = features && features.adcInputVoltageType !== null && features.adcInputVoltageType !==
                           undefined ? features.adcInputVoltageType : W.VoltageType.singleEnded;
        this.excitationVoltage = voltageRefs ? voltageRefs.excitation : null;
        this.gaVoltage = voltageRefs ? voltageRefs.gainAmp : null;
        this.adcVoltage = voltageRefs ? voltageRefs.adc : null;
        this.inputRange = inputRange;
        this.gain = inputRange ? inputRange.gain : null;
        this.balanceTarget = null;
        if (balanceTarget !== null && balanceTarget !== undefined) {
            this.updateBalanceTarget(balanceTarget);
        }
        this.recalculate();
    }

    static _present(value) {
        return value !== null && value !== undefined && value !== 0 && !Number.isNaN(value);
    }

    hasRequiredInfo() {
        const present = MVpVNodeCalibration._present;
        return present(this.excitationVoltage) && this.gaVoltage !== null && this.gaVoltage !== undefined &&
               this.adcVoltage !== null && this.adcVoltage !== undefined && present(this.maxBits) &&
               present(this.gain);
    }

    canCalculate() {
        return this.hasRequiredInfo();
    }

    recalculate() {
        if (!this.hasRequiredInfo()) {
            return false;
        }
        const mV = NodeCalibration.unitCode('volts_millivolts');
        const G = 1 / this.gain;
        const b = this.balanceTarget === null ? 0.5 : this.balanceTarget;
        let slope = G * VoltageRefUtil.getVoltageRange_Unit(this.adcVoltage, this.voltageType, mV) / this.maxBits;
        let offset = -G * VoltageRefUtil.getVoltageRange_Unit(this.gaVoltage, this.voltageType, mV) * b;
        if (this.isRawVoltage) {
            ({ slope, offset } = this._fromRaw(slope, offset, 'rawVoltage_millivolts'));
        } else {
            const excitation = VoltageRefUtil.getVoltageRange_Unit(this.excitationVoltage, this.excitationType,
                                                                   NodeCalibration.unitCode('volts_volts'));
            const k = this.loadCapacity / (this.sensitivity * excitation);
            slope *= k;
            offset *= k;
        }
        this.slope = slope;
        this.offset = offset;
        return true;
    }

    updateBalanceTarget(target) {
        if (!NodeCalibration._isNumber(target)) {
            return false;
        }
        let fraction = target > 1 ? target / 100 : target;
        if (fraction < 0 || fraction > 1) {
            fraction = 0.5;
        }
        this.balanceTarget = fraction;
        this.recalculate();
        return true;
    }

    updateSensitivity(sensitivity) {
        return this._updateFigure('sensitivity', sensitivity);
    }

    updateCapacity(capacity) {
        return this._updateFigure('loadCapacity', capacity);
    }

    updateUnit(unit, convert = false) {
        if (convert) {
            const capacity = UnitConversion.convertValue(this.loadCapacity, this.unit, unit).value;
            if (capacity !== null) {
                this.loadCapacity = capacity;
            }
        }
        return this._setUnit(unit, convert);
    }

    updateInputRange(inputRange) {
        this.inputRange = inputRange;
        this.gain = inputRange ? inputRange.gain : null;
        this.recalculate();
        return true;
    }

    updateVoltage_All(voltage) {
        this.excitationVoltage = voltage;
        this.gaVoltage = voltage;
        this.adcVoltage = voltage;
        this.recalculate();
        return true;
    }

    tareOffset() {
        return false;
    }

    compareSelectedInputRange(inputRange) {
        return !!inputRange && inputRange.gain === this.gain;
    }

    compareSelectedVoltage_All(voltage) {
        return this.excitationVoltage === voltage && this.gaVoltage === voltage && this.adcVoltage === voltage;
    }

    compareSelectedBalanceTarget(target) {
        return this.balanceTarget === target || (this.balanceTarget !== null && this.balanceTarget * 100 === target);
    }

    _voltageRefs() {
        return { excitation: this.excitationVoltage, gainAmp: this.gaVoltage, adc: this.adcVoltage };
    }

    // A copy of the same class whatever it lacks, for a dialog to edit.
    makeFullCopy(inputRange = null, voltageRefs = null, balanceTarget = null) {
        const own = this._voltageRefs();
        const refs = voltageRefs ? { excitation: voltageRefs.excitation ?? own.excitation,
                                     gainAmp: voltageRefs.gainAmp ?? own.gainAmp, adc: voltageRefs.adc ?? own.adc }
                                 : own;
        const copy = new MVpVNodeCalibration(this.modelNumber, this.channel, this.channelType, this.unit, this.slope,
                                             this.offset, null, this.channelMode, inputRange || this.inputRange,
                                             refs, balanceTarget ?? this.balanceTarget);
        if (!inputRange && this.gain !== null) {
            copy.gain = this.gain;
        }
        copy.voltageType = this.voltageType;
        copy.maxBits = this.maxBits;
        copy.outputUnit = this.outputUnit;
        copy.sensitivity = this.sensitivity;
        copy.loadCapacity = this.loadCapacity;
        copy.recalculate();
        return copy;
    }

    makeCopy(inputRange = null, voltageRefs = null, balanceTarget = null) {
        if (!this.hasRequiredInfo() && !inputRange && !voltageRefs) {
            return this.makeShallowCopy();
        }
        const copy = this.makeFullCopy(inputRange, voltageRefs, balanceTarget);
        return copy.hasRequiredInfo() ? copy : this.makeShallowCopy();
    }

    getRawVoltageCalibration() {
        if (!this.hasRequiredInfo()) {
            return null;
        }
        const raw = this.makeCopy(null, null, this.balanceTarget ?? 0.5);
        raw.updateUnit(NodeCalibration.unitCode('rawVoltage_millivolts'), false);
        raw.recalculate();
        return raw;
    }
}
Object.freeze(MVpVNodeCalibration);
