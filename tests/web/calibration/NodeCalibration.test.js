// Calibration records and their formulas without a browser: the base record's rules and texts, the bridge, voltage
// and accelerometer records, the voltage-reference and input-range tables, and the per-model default calibrations
// and output units, checked row by row against tests/fixtures/calibration/tables.json.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { wirelessConstants } = require('../support/constants.js');

const tables = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'fixtures', 'calibration', 'tables.json'),
                                          'utf8'));
const folder = 'Scripts/ui/devices/options/wireless/configure/component/';

function load() {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/NerimTimestamp.js',
                                  'Scripts/Devices/Device.js', 'Scripts/Devices/Sensor.js',
                                  'Scripts/Devices/Partition.js', 'Scripts/Devices/Stream.js',
                                  'Scripts/utils/UnitConversion.js', `${folder}NodeCalibration.js`,
                                  `${folder}MVpGNodeCalibration.js`, `${folder}MVpVNodeCalibration.js`,
                                  `${folder}UpVNodeCalibration.js`, `${folder}InputRangeUtil.js`,
                                  `${folder}VoltageRefUtil.js`],
                                 { ...wirelessConstants(), document: {}, jQuery: Object.assign(() => ({ on() {} }),
                                                                                              { fn: {} }) });
    const g = (name) => pageEval(page, name);
    const W = g('VEXA.WirelessTypes');
    return { g, W, U: W.CalCoef_Unit, M: g('VEXA.WirelessModels.NodeModel') };
}

const near = (actual, expected, tolerance = 1e-9) =>
    assert.ok(Math.abs(actual - expected) <= tolerance, `${actual} is not ${expected}`);

// A node's features with one channel of the given type and largest output value.
const features = (channel, type, maxBits, adcInputVoltageType = 0) =>
    ({ channels: new Set([{ index: channel, name: `ch${channel}`, type, description: '', maxBits }]),
       adcInputVoltageType });

test('the base record: slope 0, effective range, updates and tare', () => {
    const { g, W, U, M } = load();
    const NodeCalibration = g('NodeCalibration');
    const record = (slope, offset, maxBits = 65535) => new NodeCalibration(
        M.ruskel, 1, null, U.volts_volts, slope, offset, features(1, W.ChannelType.fullDifferential, maxBits));
    assert.equal(record(0, 0).slope, 1);
    const r = record(0.001, -10);
    assert.equal(r.maxBits, 65535);
    assert.equal(r.channelType, W.ChannelType.fullDifferential);
    near(r.effectiveRange.lower, -10);
    near(r.effectiveRange.upper, 55.535);
    assert.equal(r.effectiveRangeString, '-10 to 55.535 V');
    assert.equal(record(0.001, -10, 0).effectiveRange, null);
    assert.equal(record(0.001, NaN).effectiveRange, null);

    for (const [value, accepted] of [[0, false], [NaN, false], ['2', false], [-2, true]]) {
        const x = record(1, 0);
        assert.equal(x.updateSlope(value), accepted, `slope ${value}`);
        assert.equal(x.slope, accepted ? value : 1);
    }
    const t = record(2, 1);
    assert.equal(t.tareOffset(null), false);
    assert.equal(t.tareOffset(2.5, 1), true);
    assert.equal(t.offset, -0.5);
    assert.equal(t.calibrateValue(3), 5.5);
    assert.equal(t.calibrateValue('3'), null);
    assert.equal(t.decalibrateValue(5.5), 3);

    const u = record(2, 1000);
    u.updateUnit(U.volts_millivolts);
    assert.deepEqual([u.slope, u.offset, u.unit], [2000, 1000000, U.volts_millivolts]);
    u.updateUnit(U.accel_g);
    assert.deepEqual([u.slope, u.offset, u.unit], [2000, 1000000, U.accel_g]);

    assert.equal(NodeCalibration.areEqual(record(1.23456, 1), record(1.23457, 1)), false);
    assert.equal(NodeCalibration.areEqual(record(1.23456, 1), record(1.23457, 1), 5, 5), true);
    const copy = r.makeShallowCopy(U.volts_millivolts);
    assert.deepEqual([copy.slope, copy.offset, copy.maxBits, copy.unit], [0.001, -10, 65535, U.volts_millivolts]);
});

test('texts of a record, and what is shown when it cannot be calculated', () => {
    const { g, W, U, M } = load();
    const NodeCalibration = g('NodeCalibration');
    const r = new NodeCalibration(M.ruskel, 1, null, U.volts_millivolts, 0.5, -2,
                                  features(1, W.ChannelType.fullDifferential, 65535));
    const cases = [
        [[], '= ( 0.5 x bits ) - 2'],
        [[false], '( 0.5 x bits ) - 2'],
    ];
    for (const [args, text] of cases) {
        assert.equal(r.calibrationString(...args), text);
    }
    assert.equal(r.slopeString, '0.5 mV/bit');
    assert.equal(r.offsetString, '-2 mV');
    r.updateOffset(0);
    assert.equal(r.calibrationString(), '= ( 0.5 x bits ) + 0');
    assert.equal(r.calibrationString(true, false), '= ( 0.5 x bits )');
    r.updateOffset(0.00001234);
    assert.equal(r.calibrationString(), '= ( 0.5 x bits ) + 1.2340e-5');

    const none = new NodeCalibration(M.ruskel, 1, null, U.none, 1, 0);
    assert.equal(none.unitString, 'unit');
    assert.equal(none.slopeUnitString, 'unit/bit');
    for (const [field, value] of [['slope', Infinity], ['slope', NaN], ['slope', null]]) {
        const x = new NodeCalibration(M.ruskel, 1, null, U.none, 1, 0);
        x[field] = value;
        assert.equal(x.slopeString, 'Cannot calculate Slope');
        assert.equal(x.effectiveRangeString, 'Cannot calculate Effective Range');
    }
    for (const value of [Infinity, NaN, null]) {
        const x = new NodeCalibration(M.ruskel, 1, null, U.none, 1, value);
        assert.equal(x.offsetString, 'Cannot calculate Offset');
    }
});

test('voltage references: every id and an unknown one', () => {
    const { g, W, U } = load();
    const V = g('VoltageRefUtil');
    for (const [name, millivolts] of Object.entries(tables.voltages)) {
        assert.equal(V.getVoltage(W.Voltage[name]), millivolts, name);
        assert.equal(V.getVoltageRange(W.Voltage[name], W.VoltageType.differential), 2 * millivolts, name);
        assert.equal(V.getVoltageRange(W.Voltage[name], W.VoltageType.singleEnded), millivolts, name);
    }
    assert.equal(Object.keys(tables.voltages).length, Object.keys(W.Voltage).length / 2);
    assert.equal(V.getVoltage_Unit(W.Voltage.voltage_2500mV, U.volts_volts), 2.5);
    assert.equal(V.getVoltageRange_Unit(W.Voltage.voltage_2500mV, W.VoltageType.differential, U.volts_volts), 5);
    assert.equal(V.getVoltage_Unit(W.Voltage.voltage_2500mV, U.accel_g), null);
    assert.throws(() => V.getVoltage(1234), { message: 'unexpected VEXA.WirelessTypes.Voltage value: 1234' });
});

test('input-range limits from the range names', () => {
    const { g, W, U } = load();
    const R = g('InputRangeUtil');
    const cases = [
        ['range_14_545mV', -14.545, 14.545, U.volts_millivolts],
        ['range_6mV', -6, 6, U.volts_millivolts],
        ['range_0to10_24V', 0, 10.24, U.volts_volts],
        ['range_2G', -2, 2, U.accel_g],
        ['range_0to39_063mV', 0, 39.063, U.volts_millivolts],
        ['range_1_35V_or_0to1000000ohm', null],
        ['range_0to3333_3ohm', null],
    ];
    for (const [name, lower, upper, unit] of cases) {
        const limits = R.getRangeLimits(W.InputRange[name]);
        assert.deepEqual(limits === null ? null : { ...limits },
                         lower === null ? null : { lower, upper, unit }, name);
    }
    // Every range of the device library is either read or has no limits.
    for (const id of Object.keys(W.InputRange).filter((key) => /^\d+$/.test(key))) {
        if (W.InputRange[id] !== 'range_invalid') {
            R.getRangeLimits(Number(id));
        }
    }
    assert.deepEqual({ ...R.getRangeLimits_Unit(W.InputRange.range_14_545mV, U.volts_volts) },
                     { lower: -0.014545, upper: 0.014545, unit: U.volts_volts });
    assert.equal(R.getRangeLimits_Unit(W.InputRange.range_2G, U.volts_volts), null);
    for (const id of [9999, W.InputRange.range_invalid]) {
        assert.throws(() => R.getRangeLimits(id), { message: `unexpected VEXA.WirelessTypes.InputRange value: ${id}` });
    }
});

test('a bridge sensor in mV/V', () => {
    const { g, W, U, M } = load();
    const MVpV = g('MVpVNodeCalibration');
    const refs = { excitation: W.Voltage.voltage_2500mV, gainAmp: W.Voltage.voltage_2500mV,
                   adc: W.Voltage.voltage_2500mV };
    const make = (unit = U.force_lbf, balance = 0.5) => {
        const r = new MVpV(M.kestro200, 1, null, unit, 1, 0, features(1, W.ChannelType.fullDifferential, 65535),
                           null, { range: W.InputRange.range_14_545mV, gain: 128 }, refs, balance);
        r.updateSensitivity(2);
        r.updateCapacity(200);
        return r;
    };
    const r = make();
    near(r.slope, (1 / 128) * 2500 / 65535 * 200 / (2 * 5));
    near(r.offset, -(1 / 128) * 2500 * 0.5 * 200 / 10);
    for (const [target, stored, accepted] of [[75, 0.75, true], [150, 0.5, true], [0.25, 0.25, true],
        [-1, 0.5, true], [null, 0.5, false], ['x', 0.5, false]]) {
        const x = make();
        assert.equal(x.updateBalanceTarget(target), accepted, `target ${target}`);
        assert.equal(x.balanceTarget, stored, `target ${target}`);
    }
    assert.equal(r.updateSensitivity(0), false);
    assert.equal(r.updateCapacity(0), false);
    const raw = r.getRawVoltageCalibration();
    near(raw.slope, (1 / 128) * 2500 / 65535);
    near(raw.offset, -(1 / 128) * 2500 * 0.5);
    assert.equal(raw.unit, U.rawVoltage_millivolts);
    // Without references nothing is calculated and a copy stays a plain record.
    const bare = new MVpV(M.kestro200, 1, null, U.force_lbf, 3, 4, null, null);
    assert.equal(bare.hasRequiredInfo(), false);
    assert.deepEqual([bare.slope, bare.offset], [3, 4]);
    assert.equal(bare.makeCopy().constructor.name, 'NodeCalibration');
    assert.equal(bare.getRawVoltageCalibration(), null);
    const copy = r.makeCopy();
    assert.deepEqual([copy.slope, copy.offset, copy.sensitivity, copy.loadCapacity],
                     [r.slope, r.offset, 2, 200]);
});

test('a voltage-output sensor by points and by sensitivity', () => {
    const { g, W, U, M } = load();
    const UpV = g('UpVNodeCalibration');
    const make = () => new UpV(M.ruskel, 1, null, U.force_lbf, 1, 0, features(1, W.ChannelType.singleEnded, 65535),
                               null, { range: W.InputRange.range_0to10_24V, gain: 1 });
    const r = make();
    assert.deepEqual({ ...r.voltageRange }, { lower: 0, upper: 10.24 });
    assert.equal(r.updatePoints({ u: 0, v: 0 }, { u: 100, v: 5000 }), true);
    near(r.slope, 10.24 / 65535 * 20);
    near(r.offset, 0);
    near(r.sensitivity, 50);
    for (const [p1, p2] of [[{ u: 0, v: 5000 }, { u: 100, v: 5000 }], [{ u: 10, v: 1 }, { u: 10, v: 2 }],
        [{ u: 'a', v: 1 }, null], [null, null]]) {
        assert.equal(r.updatePoints(p1, p2), false);
    }
    near(r.slope, 10.24 / 65535 * 20);
    // An offset sensor: 1 V at 0 units, 3 V at 100 units.
    assert.equal(r.updatePoints({ u: 100, v: 3000 }, { u: 0, v: 1000 }), true);
    near(r.slope, 10.24 / 65535 * 50);
    near(r.offset, -50);
    assert.equal(r.updateSensitivity(0), false);
    assert.equal(r.updateSensorRanges({ u: 0, v: 1 }), false);
    const s = make();
    assert.equal(s.updateSensitivity(25), true);
    near(s.sensitivity, 25);
    near(s.slope, 10.24 / 65535 * 40);
    assert.equal(s.updateVoltageUnit(U.accel_g), false);
    assert.equal(s.updateVoltageUnit(U.volts_volts, true), true);
    near(s.inputValues.range.v, 0.025);
    near(s.slope, 10.24 / 65535 * 40);
    // Without an input range the ADC reference spans the channel.
    const adc = new UpV(M.ruskel, 1, null, U.force_lbf, 1, 0, null, null, null, W.Voltage.voltage_2500mV);
    assert.deepEqual({ ...adc.voltageRange }, { lower: 0, upper: 2.5 });
});

test('an accelerometer in mV/g through the 649/100 divider', () => {
    const { g, W, U, M } = load();
    const MVpG = g('MVpGNodeCalibration');
    const refs = { gainAmp: W.Voltage.voltage_2500mV, adc: W.Voltage.voltage_5000mV };
    const r = new MVpG(M.ruskel, 1, null, U.accel_g, 1, 0, features(1, W.ChannelType.singleEnded, 65535), null,
                       null, refs);
    assert.equal(r.gain, 2);
    assert.equal(r.updateSensitivity(100), true);
    const k = (1 / 100) * (749 / 100);
    near(r.slope, 0.5 * 5000 / 65535 * k);
    near(r.offset, 0.5 * 2500 / -2 * k);
    r.updateUnit(U.accel_milliG);
    near(r.slope, 1000 * 0.5 * 5000 / 65535 * k, 1e-6);
    r.updateUnit(U.rawVoltage_millivolts);
    near(r.slope, 0.5 * 5000 / 65535);
    near(r.offset, -625);
    assert.equal(r.updateSensitivity(0), false);
});

test('default calibrations by channel type and model, row by row', () => {
    const { g, W, U, M } = load();
    const NodeCalibration = g('NodeCalibration');
    for (const [type, models, channel, unit, slope, offset] of tables.defaultCalibrations) {
        for (const model of models) {
            assert.ok(M[model] !== undefined, `model ${model}`);
            const found = NodeCalibration.getDefaultCalibrations(
                { channel: channel ?? 1, channelType: W.ChannelType[type] }, M[model]);
            assert.deepEqual(found === null ? null : { ...found },
                             unit === null ? null : { unit: U[unit], slope, offset }, `${type} ${model}`);
        }
    }
});

test('output units by channel type, model and temperature sensor, row by row', () => {
    const { g, W, U, M } = load();
    const NodeCalibration = g('NodeCalibration');
    for (const [type, models, channel, mode, unit] of tables.outputUnits) {
        const channelMode = mode === null ? null : {
            transducerType: W.TransducerType[mode[0]],
            thermocoupleType: W.ThermocoupleType[mode[0] === 'thermocouple' ? mode[1] : 'k'],
            rtdType: W.RtdType[mode[0] === 'rtd' ? mode[1] : 'pt10'],
            thermistorType: W.ThermistorType[mode[0] === 'thermistor' ? mode[1] : 'uncompensated'] };
        for (const model of models) {
            const found = NodeCalibration.getBaseOutputUnit(
                { channel: channel ?? 1, channelType: W.ChannelType[type], channelMode }, M[model]);
            assert.equal(found, U[unit], `${type} ${model} ${mode}`);
        }
    }
    // Acceleration and tilt of the uncalibrated accelerometers have no output calibration.
    assert.equal(NodeCalibration.getBaseOutputCalibration({ channel: 1, channelType: W.ChannelType.tilt },
                                                          M.pelto_200_r), null);
    const base = NodeCalibration.getBaseOutputCalibration({ channel: 1, channelType: W.ChannelType.acceleration },
                                                          M.nimbo);
    assert.deepEqual([base.slope, base.offset, base.unit], [1, 0, U.other_bits]);
});
