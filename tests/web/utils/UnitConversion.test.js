// Unit categories, option lists and conversions, and the unit names they show.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { constants } = require('../support/constants.js');

function load() {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/NerimTimestamp.js',
                                  'Scripts/Devices/Stream.js', 'Scripts/utils/UnitConversion.js'], constants());
    const codes = pageEval(page, 'VEXA').WirelessTypes.CalCoef_Unit;
    return { UnitConversion: pageEval(page, 'UnitConversion'), Unit: pageEval(page, 'Unit'), codes };
}

test('conversions', () => {
    const { UnitConversion, codes: u } = load();
    const rows = [
        [[100, u.temp_celsius, u.temp_fahrenheit], 212, 'success'],
        [[0, u.temp_fahrenheit, u.temp_kelvin], 255.372, 'success'],
        [[9, u.temp_fahrenheit, u.temp_kelvin, true], 5, 'success'],
        [[-40, u.rssi_dBm, u.rssi_dBHz], -40, 'success'],
        [[1, u.other_count, u.other_percent], null, 'cannot convert between categories'],
        [[1, u.other_bits, u.other_bits], 1, 'same unit'],
        [[1, u.other_bits, u.accel_g], null, 'cannot convert between categories'],
        [[3, u.accel_g, String(u.accel_g)], 3, 'success'],
        [[3, u.other_count, String(u.other_count)], null, 'cannot convert between categories'],
        [[2, u.accel_g, u.accel_mPerSec2], 19.6133, 'success'],
        [[1, u.velocity_metersPerSec, u.velocity_inchesPerSec], 39.3700787, 'success'],
        [[1, u.strain_strain, u.strain_micro], 1000000, 'success'],
        [[1, u.none, 9999], null, 'cannot convert between categories'],
    ];
    for (const [args, value, message] of rows) {
        const result = UnitConversion.convertValue(...args);
        assert.equal(result.message, message, JSON.stringify(args));
        if (value === null) {
            assert.equal(result.value, null);
        } else {
            assert.ok(Math.abs(result.value - value) < 1e-3, `${JSON.stringify(args)} gave ${result.value}`);
        }
    }
    assert.equal(UnitConversion.canConvertUnits(u.other_count, u.other_count), true);
    assert.equal(UnitConversion.getUnitCategory(u.velocity_inchesPerSec), 'Velocity');
    assert.equal(UnitConversion.getUnitCategory('Celsius'), 'Temperature');
    assert.equal(UnitConversion.getUnitCategory(12345), null);
    assert.deepEqual({ ...UnitConversion.getBaseConversionSlopeOffset(u.temp_fahrenheit, true) },
                     { slope: 1 / 1.8, offset: -32 / 1.8 });
    assert.equal(UnitConversion.baseConversionLookup(u.other_count), null);
});

test('option lists and category groups', () => {
    const { UnitConversion, codes: u } = load();
    for (const full of [true, false]) {
        const list = UnitConversion.unitSelectData(full);
        assert.deepEqual({ ...list[0] }, { id: '', text: '' });
        assert.equal(list.length, 32, 'the empty choice and 31 groups');
        assert.equal(list.slice(1).reduce((n, group) => n + group.children.length, 0), 107);
        assert.equal(UnitConversion.unitSelectData(full), list, 'built once');
    }
    const temperature = UnitConversion.unitSelectData(true).find((group) => group.text === 'Temperature');
    assert.equal(temperature.baseUnit, String(u.temp_celsius));
    assert.deepEqual(Array.from(temperature.children, (c) => c.text), ['Celsius', 'Fahrenheit', 'Kelvin']);
    const symbols = UnitConversion.unitSelectData(false).find((group) => group.text === 'Temperature');
    assert.deepEqual(Array.from(symbols.children, (c) => c.text), ['\u00b0C', '\u00b0F', 'K']);

    const acceleration = UnitConversion.getCategoryUnitData([u.accel_g, u.accel_milliG]);
    assert.deepEqual(Array.from(acceleration, (g) => g.text), ['Acceleration']);
    const other = UnitConversion.getCategoryUnitData([u.other_count, String(u.other_percent), u.other_count]);
    assert.equal(other.length, 1);
    assert.deepEqual(Array.from(other[0].children, (c) => c.id), [String(u.other_count), String(u.other_percent)]);
    assert.equal(UnitConversion.getCategoryUnitData(null).length, 32);
    assert.equal(UnitConversion.getCategoryUnitData(String(u.accel_g))[0].text, 'Acceleration');
});

test('unit names and symbols', () => {
    const { Unit, codes: u } = load();
    const rows = [['accel_ftPerSec2', 'Feet/Second Squared', 'ft/s\u00b2'], ['accel_milliG', 'Milli-g', 'mg'],
                  ['angDisplacement_degrees', 'Degrees', '\u00b0'], ['current_microampere', 'Microampere', '\u00b5A'],
                  ['displacement_hundInch', 'Hundredths of an Inch', 'in/100'], ['none', 'None', ''],
                  ['other_unitless', 'unitless', ''], ['other_gSec', 'G*Seconds', 'g sec'],
                  ['pressure_psi', 'Pound Per Square Inch', 'PSI'], ['rawVoltage_volts', 'Raw Volts', 'Volts'],
                  ['resistance_milliohm', 'Milliohm', 'm\u2126'], ['strain_micro', 'Microstrain', '\u00b5strain'],
                  ['temp_celsius', 'Celsius', '\u00b0C'], ['time_weeks', 'Weeks', 'Wk'], ['velocity_knots', 'Knots', 'Kn']];
    for (const [key, name, symbol] of rows) {
        assert.equal(Unit.calCoef_Unit2string(u[key]), name, key);
        assert.equal(Unit.calCoef_Unit2symbol(String(u[key])), symbol, key);
    }
    assert.equal(Unit.calCoef_Unit2string(9999), '');
    assert.equal(Object.keys(Unit.NAMES).length, 107);
    for (const key of Object.keys(Unit.NAMES)) {
        assert.equal(typeof u[key], 'number', `${key} is a unit of the constants document`);
    }
    const unit = new Unit(u.temp_celsius, u.temp_fahrenheit, [0, 0], 2, 1);
    assert.equal(unit.calibrate(100), 2 * 212 + 1);
    assert.equal(new Unit(u.accel_g, u.accel_g, [0, 0], 2, 1).calibrate(3), 7);
});
