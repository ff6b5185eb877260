// The node's voltage references by id: the millivolts each stands for, doubled for a differential signal, and the
// same in any voltage unit.
'use strict';

class VoltageRefUtil {
    static getVoltage(id) {
        const name = VEXA.WirelessTypes.Voltage[Number(id)];
        const millivolts = typeof name === 'string' ? VoltageRefUtil.MILLIVOLTS[name] : undefined;
        if (millivolts === undefined) {
            throw new Error(`unexpected VEXA.WirelessTypes.Voltage value: ${id}`);
        }
        return millivolts;
    }

    static getVoltageRange(id, type) {
        const value = VoltageRefUtil.getVoltage(id);
        return Number(type) === VEXA.WirelessTypes.VoltageType.differential ? 2 * value : value;
    }

    static _toUnit(millivolts, unit) {
        return UnitConversion.convertValue(millivolts, VEXA.WirelessTypes.CalCoef_Unit.volts_millivolts, unit).value;
    }

    static getVoltage_Unit(id, unit) {
        return VoltageRefUtil._toUnit(VoltageRefUtil.getVoltage(id), unit);
    }

    static getVoltageRange_Unit(id, type, unit) {
        return VoltageRefUtil._toUnit(VoltageRefUtil.getVoltageRange(id, type), unit);
    }
}
VoltageRefUtil.MILLIVOLTS = Object.freeze({
    voltage_5120mV: 5120, voltage_5000mV: 5000, voltage_4096mV: 4096, voltage_3000mV: 3000, voltage_2800mV: 2800,
    voltage_2750mV: 2750, voltage_2700mV: 2700, voltage_2500mV: 2500, voltage_1500mV: 1500,
});
Object.freeze(VoltageRefUtil);
