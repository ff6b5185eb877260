// The legacy shunt calibration's arithmetic without a browser: the two levels of a stream (first readings dropped,
// largest gap, medians, which way the shunt moved), slope and offset from them, equal levels refused, the
// defaults by model, and External mode's two graph points per 14 readings.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { wirelessConstants } = require('../support/constants.js');

const folder = 'Scripts/ui/devices/options/wireless/configure/component/';

function load() {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/QuennixError.js',
                                  `${folder}CalibrationCalculator.js`, `${folder}LegacyShuntCal.js`],
                                 { ...wirelessConstants(), document: {},
                                   jQuery: Object.assign(() => ({ on() {} }), { fn: {} }) });
    return (name) => pageEval(page, name);
}

// `warmUp` readings that are dropped, then `before` readings at one level and `after` at the other.
const stream = (warmUp, first, before, second, after, jitter = [0]) => [
    ...Array(warmUp).fill(99999),
    ...Array.from({ length: before }, (_, i) => first + jitter[i % jitter.length]),
    ...Array.from({ length: after }, (_, i) => second + jitter[i % jitter.length]),
];

test('the two levels of a stream', () => {
    const L = load()('LegacyShuntCal');
    const cases = [
        // [readings, shunt on, shunt off]
        [stream(100, 32768, 500, 33768, 500), 33768, 32768],
        [stream(100, 33768, 500, 32768, 500), 32768, 33768],
        [stream(100, 32768, 300, 33768, 700, [-2, 0, 3]), 33768, 32768],
        [stream(100, 1000, 5, 1010, 6, [0, 1]), 1010.5, 1000],
    ];
    for (const [readings, shuntOn, shuntOff] of cases) {
        assert.deepEqual({ ...L.findLevels(readings) }, { shuntOn, shuntOff });
    }
    assert.equal(L.findLevels(stream(100, 5, 1, 6, 0)), null);
    assert.equal(L.findLevels(Array(100).fill(1)), null);
});

test('slope and offset from the levels; equal levels give none', () => {
    const g = load();
    const L = g('LegacyShuntCal');
    const strain = g('CalibrationCalculator').simulatedStrain(1000, 499000, 2, 4);
    const result = L.calibrationFrom(strain, 33768, 32768);
    assert.equal(result.slope, strain / 1000);
    assert.equal(result.offset, -32768 * strain / 1000);
    assert.equal(result.slope.toFixed(5), '0.25000');
    assert.equal(L.calibrationFrom(strain, 32768, 32768), null);
    assert.equal(L.calibrationFrom(strain, NaN, 32768), null);
});

test('defaults by model', () => {
    const g = load();
    const M = g('VEXA.WirelessModels.NodeModel');
    const L = g('LegacyShuntCal');
    assert.deepEqual({ ...L.defaults(M.nimbo) },
                     { gauges: 1, gaugeFactor: '2.04', gaugeResistance: 3000, shuntResistance: 1500000 });
    for (const model of [M.kestro200, M.nimbo201, M.ruskel]) {
        assert.deepEqual({ ...L.defaults(model) },
                         { gauges: 4, gaugeFactor: '2.0', gaugeResistance: 1000, shuntResistance: 499000 });
    }
});

test('External mode: two graph points per 14 readings, in the order they came', () => {
    const L = load()('LegacyShuntCal');
    const block = (values) => [...values, ...Array(14 - values.length).fill(values[values.length - 1])];
    const cases = [
        [block([5, 1, 9]), [1, 9]],
        [block([5, 9, 1]), [9, 1]],
        [Array(14).fill(7), [7, 7]],
        [[...block([2, 3]), ...block([8, 4])], [2, 3, 8, 4]],
        [Array(13).fill(1), []],
        [[...Array(14).fill(1), 50, 60], [1, 1]],
    ];
    for (const [readings, points] of cases) {
        assert.deepEqual([...L.decimate(readings)], points);
    }
});

test('a calibration whose slope or offset is beyond a float is not offered, whatever the calculator found', () => {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/QuennixError.js',
                                  `${folder}CalibrationCalculator.js`], { document: {}, jQuery: () => ({}) });
    const validate = pageEval(page, 'CalibrationCalculator').prototype.validate;
    const cases = [
        // [slope, offset, success, offered]
        [2.5, -1, true, true],
        [3.4028234663852886e38, -3.4028234663852886e38, true, true],
        [1e40, 0, true, false],
        [1, -3.5e38, true, false],
        [1, NaN, true, false],
        [2.5, -1, false, false],
    ];
    for (const [slope, offset, success, offered] of cases) {
        const button = { disabled: null, prop(name, value) { this.disabled = value; return this; } };
        validate.call({ calibration: { slope, offset }, ui: { acceptCalButton: button } }, success);
        assert.equal(button.disabled, !offered, `${slope}, ${offset}, ${success}`);
    }
});
