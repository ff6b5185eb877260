// Unit categories of the calibration-unit codes, the option lists of unit selection boxes, and conversion of a
// value or a slope between two units of one category through the category's base unit. Touches no page element
// and calls no route, so the graph workers use it too.
'use strict';

class UnitConversion {
    static _code(key) {
        return VEXA.WirelessTypes.CalCoef_Unit[key];
    }

    static _build() {
        const cache = UnitConversion._CACHE;
        if (cache.full && cache.constants === VEXA) {
            return cache;
        }
        const lists = { full: [{ id: '', text: '' }], symbol: [{ id: '', text: '' }] };
        for (const [category, base, units] of UnitConversion.CATEGORIES) {
            for (const [list, label] of [['full', Unit.calCoef_Unit2string], ['symbol', Unit.calCoef_Unit2symbol]]) {
                lists[list].push({
                    text: category,
                    baseUnit: String(UnitConversion._code(base)),
                    children: units.map((key) => {
                        const code = UnitConversion._code(key);
                        return { id: String(code), text: label(code) };
                    }),
                });
            }
        }
        const table = new Map();
        for (const [key, slope, offset] of UnitConversion.BASE_CONVERSIONS) {
            table.set(UnitConversion._code(key), { slope, offset: offset || 0 });
        }
        Object.assign(cache, { full: lists.full, symbol: lists.symbol, table, constants: VEXA });
        return cache;
    }

    static unitSelectData(useFullString = true) {
        const cache = UnitConversion._build();
        return useFullString ? cache.full : cache.symbol;
    }

    static _groupOf(unit, list) {
        const text = String(unit);
        for (const group of list) {
            if (group.children && group.children.some((child) => child.id === text || child.text === text)) {
                return group;
            }
        }
        return null;
    }

    static getCategoryUnitData(units = null, useFullString = true) {
        const list = UnitConversion.unitSelectData(useFullString);
        if (units === null || (Array.isArray(units) && units.length === 0)) {
            return list;
        }
        const given = typeof units === 'string' || typeof units[Symbol.iterator] !== 'function' ? [units] : units;
        const result = [];
        let other = null;
        for (const unit of given) {
            const group = UnitConversion._groupOf(unit, list);
            if (!group) {
                continue;
            }
            if (group.text === 'Other') {
                if (!other) {
                    other = { text: group.text, baseUnit: group.baseUnit, children: [] };
                    result.push(other);
                }
                const child = group.children.find((c) => c.id === String(unit) || c.text === String(unit));
                if (!other.children.includes(child)) {
                    other.children.push(child);
                }
            } else if (!result.includes(group)) {
                result.push(group);
            }
        }
        return result;
    }

    static getUnitCategory(unit) {
        const group = UnitConversion._groupOf(unit, UnitConversion.unitSelectData(true));
        return group ? group.text : null;
    }

    static canConvertUnits(unitFrom, unitTo) {
        const from = UnitConversion.getUnitCategory(unitFrom);
        const to = UnitConversion.getUnitCategory(unitTo);
        if (from === null || to === null || from !== to) {
            return false;
        }
        return from === 'Other' ? unitFrom === unitTo : true;
    }

    static baseConversionLookup(unit) {
        const entry = UnitConversion._build().table.get(Number(unit));
        return entry ? { slope: entry.slope, offset: entry.offset } : null;
    }

    static getBaseConversionSlopeOffset(unit, toBase) {
        const entry = UnitConversion.baseConversionLookup(unit);
        if (!entry) {
            return null;
        }
        return toBase ? { slope: 1 / entry.slope, offset: -(entry.offset / entry.slope) } : entry;
    }

    static convertValue(input, unitFrom, unitTo, isSlope = false) {
        if (unitTo === unitFrom) {
            return { value: input, message: 'same unit' };
        }
        if (!UnitConversion.canConvertUnits(unitFrom, unitTo)) {
            return { value: null, message: 'cannot convert between categories' };
        }
        const from = UnitConversion.getBaseConversionSlopeOffset(unitFrom, true);
        const to = UnitConversion.getBaseConversionSlopeOffset(unitTo, false);
        if (!from || !to) {
            return { value: null, message: 'unable to convert units' };
        }
        const base = from.slope * input + (isSlope ? 0 : from.offset);
        return { value: to.slope * base + (isSlope ? 0 : to.offset), message: 'success' };
    }
}

UnitConversion._CACHE = { full: null, symbol: null, table: null, constants: null };

// [category, base unit, units in list order]
UnitConversion.CATEGORIES = Object.freeze([
    ['Acceleration', 'accel_g', ['accel_ftPerSec2', 'accel_g', 'accel_milliG', 'accel_mPerSec2']],
    ['Angular Displacement', 'angDisplacement_radians', ['angDisplacement_degrees', 'angDisplacement_radians']],
    ['Angular Velocity', 'angVelocity_radiansPerSec', ['angVelocity_degreesPerSec', 'angVelocity_radiansPerSec']],
    ['Bits', 'other_bits', ['other_bits']],
    ['Current', 'current_ampere', ['current_ampere', 'current_microampere', 'current_milliampere']],
    ['Density', 'density_kgPerMeter3', ['density_kgPerMeter3']],
    ['Displacement', 'displacement_meters', ['displacement_centimeters', 'displacement_feet', 'displacement_hundInch',
        'displacement_inches', 'displacement_kilometers', 'displacement_meters', 'displacement_micrometers',
        'displacement_miles', 'displacement_millimeters', 'displacement_nautMiles', 'displacement_thouInch',
        'displacement_yards']],
    ['Energy', 'energy_wattHour', ['energy_kiloWattHour', 'energy_wattHour']],
    ['Electrical Resistance', 'resistance_ohm', ['resistance_ohm', 'resistance_milliohm', 'resistance_kiloohm']],
    ['Flow Rate', 'flowRate_cubicMetersPerSec', ['flowRate_cubicFtPerSec', 'flowRate_cubicMetersPerSec']],
    ['Force', 'force_newtons', ['force_kgf', 'force_kiloNewtons', 'force_lbf', 'force_newtons']],
    ['Frequency', 'freq_hertz', ['freq_hertz', 'freq_kiloHertz', 'freq_rpm']],
    ['Irradiance', 'irradiance_wattsPerSqMeter', ['irradiance_wattsPerSqMeter']],
    ['Mass', 'mass_kilograms', ['mass_tonne', 'mass_kilograms', 'mass_grams', 'mass_ton', 'mass_pound']],
    ['Magnetic Flux', 'magneticFlux_gauss', ['magneticFlux_gauss']],
    ['Other', 'none', ['none', 'other_count', 'other_value', 'other_mVperV', 'other_percent', 'other_percentLife',
        'other_gSec', 'other_secsPerSec', 'other_unitless']],
    ['Photosynthetically Active Radiation', 'par_microEinstein', ['par_microEinstein']],
    ['Power', 'power_watt', ['power_horsepower', 'power_milliwatt', 'power_watt']],
    ['Pressure', 'pressure_pascal', ['pressure_atm', 'pressure_bar', 'pressure_inHg', 'pressure_kiloPascal',
        'pressure_megaPascal', 'pressure_millibar', 'pressure_mmHg', 'pressure_pascal', 'pressure_psi']],
    ['Raw Voltage', 'rawVoltage_volts', ['rawVoltage_microvolts', 'rawVoltage_millivolts', 'rawVoltage_volts']],
    ['Reactive Energy', 'reactiveEnergy_VARh', ['reactiveEnergy_kVARh', 'reactiveEnergy_VARh']],
    ['Reactive Power', 'reactivePower_var', ['reactivePower_var']],
    ['Relative Humidity', 'rh_percentRh', ['rh_percentRh']],
    ['Signal Strength', 'rssi_dBm', ['rssi_dBm', 'rssi_dBHz']],
    ['Strain', 'strain_strain', ['strain_micro', 'strain_strain']],
    ['Temperature', 'temp_celsius', ['temp_celsius', 'temp_fahrenheit', 'temp_kelvin']],
    ['Time', 'time_secs', ['time_weeks', 'time_days', 'time_hours', 'time_minutes', 'time_secs', 'time_microsecs',
        'time_millisecs', 'time_nanosecs']],
    ['Torque', 'torque_newtonMeter', ['torque_footPounds', 'torque_inchPounds', 'torque_newtonMeter']],
    // Inches per second belongs here too: derived velocity channels report it.
    ['Velocity', 'velocity_metersPerSec', ['velocity_inchesPerSec', 'velocity_kilometersPerHr',
        'velocity_kilometersPerSec', 'velocity_knots', 'velocity_metersPerSec', 'velocity_mmPerSec',
        'velocity_milesPerHr']],
    ['Volts', 'volts_volts', ['volts_microvolts', 'volts_millivolts', 'volts_volts']],
    ['Volume', 'volume_cubicMeter', ['volume_cubicFt', 'volume_cubicMeter', 'volume_gallon', 'volume_liters']],
].map((row) => Object.freeze(row)));

// [unit, slope, offset]: a value in the unit is slope x (value in the base unit) + offset.
UnitConversion.BASE_CONVERSIONS = Object.freeze([
    ['accel_g', 1], ['accel_milliG', 1000], ['accel_mPerSec2', 9.80665], ['accel_ftPerSec2', 32.17405],
    ['angDisplacement_radians', 1], ['angDisplacement_degrees', 57.29578],
    ['angVelocity_radiansPerSec', 1], ['angVelocity_degreesPerSec', 57.29578],
    ['current_ampere', 1], ['current_milliampere', 1000], ['current_microampere', 1000000],
    ['density_kgPerMeter3', 1],
    ['displacement_meters', 1], ['displacement_feet', 3.28083989501312], ['displacement_inches', 39.3700787],
    ['displacement_yards', 1.0936133], ['displacement_miles', 0.000621371], ['displacement_nautMiles', 0.000539957],
    ['displacement_thouInch', 39370.079], ['displacement_hundInch', 393.701], ['displacement_kilometers', 0.001],
    ['displacement_millimeters', 1000], ['displacement_centimeters', 100], ['displacement_micrometers', 1000000],
    ['resistance_ohm', 1], ['resistance_milliohm', 1000], ['resistance_kiloohm', 0.001],
    ['energy_wattHour', 1], ['energy_kiloWattHour', 0.001],
    ['flowRate_cubicMetersPerSec', 1], ['flowRate_cubicFtPerSec', 35.31467],
    ['force_newtons', 1], ['force_lbf', 0.224809], ['force_kgf', 0.101972], ['force_kiloNewtons', 0.001],
    ['freq_hertz', 1], ['freq_kiloHertz', 0.001], ['freq_rpm', 60],
    ['irradiance_wattsPerSqMeter', 1],
    ['mass_kilograms', 1], ['mass_tonne', 0.001], ['mass_grams', 1000], ['mass_ton', 0.0011023], ['mass_pound', 2.2046],
    ['magneticFlux_gauss', 1],
    ['par_microEinstein', 1],
    ['power_watt', 1], ['power_milliwatt', 1000], ['power_horsepower', 0.00134],
    ['pressure_pascal', 1], ['pressure_bar', 0.00001], ['pressure_millibar', 0.01], ['pressure_psi', 0.00014504],
    ['pressure_atm', 0.000009869], ['pressure_mmHg', 0.0075], ['pressure_inHg', 0.0002953],
    ['pressure_megaPascal', 0.000001], ['pressure_kiloPascal', 0.001],
    ['rawVoltage_volts', 1], ['rawVoltage_millivolts', 1000], ['rawVoltage_microvolts', 1000000],
    ['reactiveEnergy_VARh', 1], ['reactiveEnergy_kVARh', 0.001],
    ['reactivePower_var', 1],
    ['rh_percentRh', 1],
    ['rssi_dBm', -1], ['rssi_dBHz', -1],
    ['strain_strain', 1], ['strain_micro', 1000000],
    ['temp_celsius', 1], ['temp_kelvin', 1, 273.15], ['temp_fahrenheit', 1.8, 32],
    ['time_secs', 1], ['time_nanosecs', 1000000000], ['time_microsecs', 1000000], ['time_millisecs', 1000],
    ['time_minutes', 0.0166667], ['time_hours', 0.000277778], ['time_days', 0.0000115741],
    ['time_weeks', 0.0000016534],
    ['torque_newtonMeter', 1], ['torque_footPounds', 0.73757], ['torque_inchPounds', 8.85075],
    ['velocity_metersPerSec', 1], ['velocity_mmPerSec', 1000], ['velocity_kilometersPerSec', 0.001],
    ['velocity_kilometersPerHr', 3.6], ['velocity_milesPerHr', 2.2368], ['velocity_knots', 1.9438],
    ['velocity_inchesPerSec', 39.3700787],
    ['volts_volts', 1], ['volts_millivolts', 1000], ['volts_microvolts', 1000000],
    ['volume_cubicMeter', 1], ['volume_cubicFt', 35.31467], ['volume_liters', 1000], ['volume_gallon', 264.17205],
].map((row) => Object.freeze(row)));
Object.freeze(UnitConversion);
