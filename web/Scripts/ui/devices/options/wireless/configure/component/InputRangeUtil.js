// The limits of a node's input ranges, read from the range's own name: range_A_BmV is plus or minus A.B mV,
// range_AV and range_AG plus or minus volts and g, range_0toA… the interval from 0. Resistance ranges have none.
'use strict';

class InputRangeUtil {
    static _parse(name) {
        if (/ohm$/.test(name)) {
            return null;
        }
        const match = /^range_(0to)?(\d+(?:_\d+)?)(mV|V|G)$/.exec(name);
        if (!match) {
            return undefined;
        }
        const value = Number(match[2].replace('_', '.'));
        const unit = VEXA.WirelessTypes.CalCoef_Unit[InputRangeUtil.UNITS[match[3]]];
        return { lower: match[1] ? 0 : -value, upper: value, unit };
    }

    // {lower, upper, unit} or null for a range without limits.
    static getRangeLimits(id) {
        const name = VEXA.WirelessTypes.InputRange[Number(id)];
        const limits = typeof name === 'string' ? InputRangeUtil._parse(name) : undefined;
        if (limits === undefined) {
            throw new Error(`unexpected VEXA.WirelessTypes.InputRange value: ${id}`);
        }
        return limits;
    }

    static getRangeLimits_Unit(id, unit) {
        const limits = InputRangeUtil.getRangeLimits(id);
        if (limits === null) {
            return null;
        }
        const lower = UnitConversion.convertValue(limits.lower, limits.unit, unit).value;
        const upper = UnitConversion.convertValue(limits.upper, limits.unit, unit).value;
        return lower === null || upper === null ? null : { lower, upper, unit };
    }
}
InputRangeUtil.UNITS = Object.freeze({ mV: 'volts_millivolts', V: 'volts_volts', G: 'accel_g' });
Object.freeze(InputRangeUtil);
