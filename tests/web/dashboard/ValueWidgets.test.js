// The value widgets' logic: gauge scales, colour ranges and settings checks, limits, number and status texts of
// the numeric display and text chart, matrix cells, the status indicator's ranges and redraw gate, histogram
// ticks, and every widget's saved form.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makeJquery } = require('../support/dom.js');
const { pageEval, webRoot } = require('../support/page.js');
const { loadWidgets, point, same } = require('../support/widgets.js');
const { twoWay } = require('../support/constants.js');

const LABELS = { InertialTypes: {
    FilterState: twoWay([[0, 'Startup'], [1, 'Initialization'], [2, 'Running - Solution Valid']]),
    FilterStatusRunning: twoWay([[0x0001, 'IMU Unavailable'], [0x0002, 'GNSS Unavailable']]),
    FilterStatusInitialization: twoWay([[0x1000, 'Attitude Not Initialized']]) } };
const NAMES = { FilterState: twoWay([[0, 'STARTUP'], [1, 'INIT'], [2, 'RUNNING_SLN_VALID'], [3, 'RUNNING_SLN_ERROR']]) };

const SCRIPTS = ['CanvasGaugeBase', 'LinearGauge', 'RadialGauge', 'Thermometer', 'NumericDisplay', 'TextChart',
                 'StatusIndicator', 'Histogram'];

test('gauge scale: auto range, equal values, small intervals, zero ticks, no range', () => {
    const { g } = loadWidgets(SCRIPTS);
    const scale = g('CanvasGaugeBase').scale;
    const cases = [
        ['values 3..47, 6 ticks, auto', [3, 47, 6, true], ['0', '10', '20', '30', '40', '50'], 0, 50],
        ['all values 5', [5, 5, 6, true], ['4', '4.4', '4.8', '5.2', '5.6', '6'], 4, 6],
        ['a fixed range keeps its ends', [3, 47, 5, false], ['3', '14', '25', '36', '47'], 3, 47],
        ['-1..1: a tick reading as zero is 0', [-1, 1, 6, true], ['-1', '-0.6', '-0.2', '0.2', '0.6', '1'], -1, 1],
        ['-1..1 in 3 ticks: the middle one is 0', [-1, 1, 3, true], ['-1', '0', '1'], -1, 1],
        ['interval 0.04: as many decimals as name the ticks', [0, 0.2, 6, false],
         ['0', '0.04', '0.08', '0.12', '0.16', '0.2'], 0, 0.2],
        ['ends closer than a tenth are one apart', [0, 0.02, 6, true], ['-1', '-0.6', '-0.2', '0.2', '0.6', '1'], -1, 1],
        ['no values seen: 0 to 100', [Infinity, -Infinity, 6, true], ['0', '20', '40', '60', '80', '100'], 0, 100],
        ['a minimum rounding above the true one moves 10 lower', [9.96, 31, 3, true], ['0', '20', '40'], 0, 40],
    ];
    for (const [name, args, labels, first, last] of cases) {
        const got = scale(...args);
        same(got.labels, labels, name);
        assert.equal(got.minValue, first, name);
        assert.equal(got.maxValue, last, name);
    }
    assert.equal(scale(0, 50, 6, true).minorStep, 1, 'ten minor steps between majors');
});

// What every scale must hold: the ticks asked for from the first end to the last, rising, each label reading as
// its tick to the label's own precision and within a hundredth of the spacing, and no two alike.
function assertScaleReadsTrue(got, count, first, last, name) {
    assert.equal(got.values.length, count, `${name}: tick count`);
    assert.equal(got.labels.length, count, `${name}: label count`);
    assert.equal(got.values[0], first, `${name}: first tick`);
    assert.equal(got.values[count - 1], last, `${name}: last tick`);
    same([got.minValue, got.maxValue], [first, last], `${name}: the gauge's range`);
    got.values.slice(1).forEach((value, i) => assert.ok(value > got.values[i], `${name}: tick ${i + 1} rises`));
    same(new Set(got.labels.map(Number)).size, count, `${name}: labels ${got.labels.join(' ')} all differ`);
    got.labels.forEach((label, i) => {
        // The unit of the label's last digit, in plain or exponential form.
        const [mantissa, exponent = '0'] = label.split('e');
        const unit = Math.pow(10, Number(exponent) - (mantissa.split('.')[1] || '').length);
        const off = Math.abs(Number(label) - got.values[i]);
        assert.ok(off <= 0.5 * unit * (1 + 1e-9), `${name}: ${label} reads ${got.values[i]}`);
        const spacing = (got.values[count - 1] - got.values[0]) / (count - 1);
        // To the float's own resolution: 1e8 holds steps of 1.5e-8.
        const resolution = 4 * Number.EPSILON * Math.abs(got.values[i]);
        assert.ok(off <= spacing / 100 * (1 + 1e-9) + resolution, `${name}: ${label} names ${got.values[i]}`);
    });
}

test('gauge scale: a fixed range gets the ticks asked for, its ends first and last, labels that differ', () => {
    const { g } = loadWidgets(SCRIPTS);
    const scale = g('CanvasGaugeBase').scale;
    const cases = [
        [-1, 1, 4, ['-1', '-0.33', '0.33', '1']],
        [0, 1, 3, ['0', '0.5', '1']],
        [0, 100, 10, ['0', '11.1', '22.2', '33.3', '44.4', '55.6', '66.7', '77.8', '88.9', '100']],
        // 5, 11, 16 would stand for ticks a tenth of a spacing away from 5.26, 10.53 and 15.79.
        [0, 100, 20, ['0', '5.3', '10.5', '15.8', '21.1', '26.3', '31.6', '36.8', '42.1', '47.4', '52.6', '57.9',
                      '63.2', '68.4', '73.7', '78.9', '84.2', '89.5', '94.7', '100']],
        [0, 100, 6, ['0', '20', '40', '60', '80', '100']],
        [-0.3, 0.3, 6, ['-0.3', '-0.18', '-0.06', '0.06', '0.18', '0.3']],
        [1e-6, 2e-6, 5, ['1e-6', '1.25e-6', '1.5e-6', '1.75e-6', '2e-6']],
        [-1e6, 1e6, 7, ['-1000000', '-666667', '-333333', '0', '333333', '666667', '1000000']],
        [0, 1e9, 7, ['0', '1.67e+8', '3.33e+8', '5e+8', '6.67e+8', '8.33e+8', '1e+9']],
        [0, 1, 2, ['0', '1']],
        [0, 1, 1, ['0', '1']],
        [-5, 5, 7, ['-5', '-3.33', '-1.67', '0', '1.67', '3.33', '5']],
        [-1, 1, 7, ['-1', '-0.67', '-0.33', '0', '0.33', '0.67', '1']],
        [0.5, 10.5, 3, ['0.5', '5.5', '10.5']],
        [12.3, 12.4, 5, ['12.3', '12.325', '12.35', '12.375', '12.4']],
        // Far from zero the labels stay apart.
        [1e15, 1e15 + 4, 5, ['1000000000000000', '1000000000000001', '1000000000000002', '1000000000000003',
                             '1000000000000004']],
    ];
    for (const [min, max, ticks, labels] of cases) {
        const name = `${min}..${max} in ${ticks}`;
        const got = scale(min, max, ticks, false);
        same(got.labels, labels, name);
        assertScaleReadsTrue(got, Math.max(2, ticks), min, max, name);
    }
    // An empty range is a unit either side, as it always was.
    assertScaleReadsTrue(scale(5, 5, 6, false), 6, 4, 6, 'min == max');
    same(scale(5, 5, 6, false).labels, ['4', '4.4', '4.8', '5.2', '5.6', '6']);
    // Every count the settings allow over ranges that sums of the interval miss.
    const ends = [[-1, 1], [0, 1], [0, 0.1], [-0.3, 0.3], [0, 100], [-7, 3], [1e-6, 2e-6], [-1e6, 1e6], [0.1, 0.7],
                  [12.3, 12.4], [-1e-3, 1e-3], [100, 100.2], [-2.5, 7.5], [0, 1e9], [1e8, 1e8 + 0.5], [1e11, 1e11 + 4]];
    for (const [min, max] of ends) {
        for (let ticks = 2; ticks <= 20; ++ticks) {
            assertScaleReadsTrue(scale(min, max, ticks, false), ticks, min, max, `${min}..${max} in ${ticks}`);
            const auto = scale(min, max, ticks, true);
            assertScaleReadsTrue(auto, ticks, auto.minValue, auto.maxValue, `auto ${min}..${max} in ${ticks}`);
        }
    }
});

test('gauge colour ranges line up with the ticks: a range from a tick starts under its label', () => {
    const { g, widget } = loadWidgets(SCRIPTS);
    const B = g('CanvasGaugeBase');
    // The gauge library spaces the labels evenly from minValue to maxValue and draws a range at its values.
    const fraction = (value, scale) => (value - scale.minValue) / (scale.maxValue - scale.minValue);
    for (const [min, max, ticks] of [[-1, 1, 4], [0, 100, 10], [-0.3, 0.3, 6], [1e-6, 2e-6, 5], [-1e6, 1e6, 7]]) {
        const scale = B.scale(min, max, ticks, false);
        scale.values.forEach((value, k) => {
            const [range] = B.highlights([{ min: value, max: max + 1, color: 'c' }], scale.minValue, scale.maxValue);
            if (k < ticks - 1) {
                assert.ok(Math.abs(fraction(range.from, scale) - k / (ticks - 1)) < 1e-12,
                          `${min}..${max} in ${ticks}: a range from ${scale.labels[k]} starts under it`);
            }
        });
    }
    const gauge = widget('LinearGaugeSC');
    gauge.body = { width: () => 200, height: () => 100, addClass() {} };
    gauge.limitElement = { toggle() {} };
    let options = null;
    gauge.makeGauge = (given) => {
        options = given;
        return { draw() {}, update() {}, value: null };
    };
    gauge.configure({ autoRange: false, min: -1, max: 1, numTicks: 4, colorRanges: [{ min: 0.5, max: 1, color: 'r' }] });
    gauge.draw(true);
    same(options.majorTicks, ['-1', '-0.33', '0.33', '1']);
    same([options.minValue, options.maxValue], [-1, 1]);
    same(options.highlights, [{ from: 0.5, to: 1, color: 'r' }]);
    const start = fraction(0.5, options);
    assert.ok(start > 2 / 3 && start < 1, 'a range from 0.5 starts between the labels 0.33 and 1');
});

// The gauge library as a stand-in: it writes its labels along a 300-pixel canvas, centred on their ticks from x = 20
// to 280, each 0.6 of the font size a character, as a 2D context of the page's own kind.
function labelledGauge(labels, min, max) {
    class Context {
        fillText() {}
        measureText(text) {
            return { width: String(text).length * 0.6 * Number(/([\d.]+)px/.exec(this.font)[1]) };
        }
        getTransform() {
            return { a: 1, b: 0, transformPoint: (point) => point };
        }
    }
    const globals = { CanvasRenderingContext2D: Context, DOMPoint: class { constructor(x, y) { Object.assign(this, { x, y }); } } };
    const { widget } = loadWidgets(SCRIPTS, globals);
    const gauge = widget('LinearGaugeSC');
    gauge.body = { width: () => 300, height: () => 100, addClass() {} };
    gauge.limitElement = { toggle() {} };
    gauge.canvas = [{ width: 300, height: 100 }];
    const shown = { options: null, drawn: [] };
    const draw = (options) => {
        const context = Object.assign(new Context(), { font: `${options.fontNumbersSize}px sans-serif`,
                                                       textAlign: 'center', textBaseline: 'alphabetic' });
        shown.options = options;
        shown.drawn = [];
        options.majorTicks.forEach((label, i) => {
            const x = 20 + (260 * i) / (options.majorTicks.length - 1);
            context.fillText(label, x, 50);
            if (label) {
                const width = context.measureText(label).width;
                shown.drawn.push({ label, left: x - width / 2, right: x + width / 2 });
            }
        });
    };
    gauge.makeGauge = (options) => {
        draw(options);
        return { draw() {}, update: draw, value: null };
    };
    gauge.configure({ autoRange: false, min, max, numTicks: labels });
    gauge.draw(true);
    return shown;
}

test('gauge labels: a label cut at an edge shrinks the font, labels that would overlap are left out, the ends kept', () => {
    const cases = [
        ['short labels fit as they are', 6, 0, 100, 20, ['0', '20', '40', '60', '80', '100']],
        ['long end labels: a font small enough for them', 7, -1e6, 1e6, 8.3,
         ['-1000000', '-666667', '-333333', '0', '333333', '666667', '1000000']],
        ['a smaller font and every other label', 11, 1e10, 1e10 + 10, 6,
         ['10000000000', '', '10000000002', '', '10000000004', '', '10000000006', '', '10000000008', '',
          '10000000010']],
        ['20 ticks: every fourth label, the one too near the last left out', 20, 0, 100, 20,
         ['0', '', '', '', '21.1', '', '', '', '42.1', '', '', '', '63.2', '', '', '', '', '', '', '100']],
    ];
    for (const [name, ticks, min, max, font, majorTicks] of cases) {
        const shown = labelledGauge(ticks, min, max);
        same(shown.options.majorTicks, majorTicks, name);
        assert.ok(Math.abs(shown.options.fontNumbersSize - font) < 0.2, `${name}: font ${shown.options.fontNumbersSize}`);
        shown.drawn.forEach((box, i) => {
            assert.ok(box.left >= 0 && box.right <= 300, `${name}: ${box.label} inside`);
            assert.ok(i === 0 || shown.drawn[i - 1].right + 2 <= box.left, `${name}: ${box.label} apart`);
        });
    }
});

test('a gauge\'s frames leave its canvases as deep in saved states as they found them', () => {
    const { g } = loadWidgets(SCRIPTS);
    // A context whose saved states are counted, as the browser keeps them.
    const context = () => ({ stack: 0, save() { this.stack += 1; }, restore() { this.stack = Math.max(0, this.stack - 1); } });
    const canvas = { context: context(), contextClone: context() };
    canvas.context.save(); // the library's own, from before the first frame
    // As the library draws: saves that are never restored, on the view and on its cached plate, and a balanced pair.
    const gauge = g('CanvasGaugeBase').balanceSaves({ canvas, frames: 0, draw() {
        this.canvas.context.save();
        this.canvas.context.save();
        this.canvas.context.save();
        this.canvas.context.restore();
        this.canvas.contextClone.save();
        this.frames += 1;
        return this;
    } });
    for (let i = 0; i < 100; ++i) {
        assert.equal(gauge.draw(), gauge);
    }
    same([gauge.frames, canvas.context.stack, canvas.contextClone.stack], [100, 1, 0]);
});

test('gauge colour ranges are clipped to the ticks; a bad range or fixed range is refused and changes nothing', () => {
    const { g, widget } = loadWidgets(SCRIPTS);
    const B = g('CanvasGaugeBase');
    same(B.highlights([{ min: -10, max: 20, color: 'a' }, { min: 40, max: 80, color: 'b' },
                                   { min: 50, max: 60, color: 'c' }, { min: -5, max: 0, color: 'd' }], 0, 50),
                     [{ from: 0, to: 20, color: 'a' }, { from: 40, to: 50, color: 'b' }]);
    const gauge = widget('LinearGaugeSC');
    const ranges = [{ min: 0, max: 1, color: 'a' }, { min: 3, max: 3, color: 'b' }, { min: 4, max: 5, color: 'c' }];
    let report = gauge.configure({ colorRanges: ranges });
    assert.equal(report.valid, false);
    assert.ok(report.errors.colorRanges);
    same(gauge.config.colorRanges, [ranges[0]], 'the bad range and those after it are left out');
    report = gauge.configure({ autoRange: false, min: 10, max: 10 });
    same(Object.keys(report.errors).sort(), ['max', 'min']);
    same([gauge.config.autoRange, gauge.config.min, gauge.config.max], [true, 0, 100]);
    report = gauge.configure({ autoRange: false, min: -5, max: 5 });
    assert.equal(report.valid, true);
    same([gauge.config.autoRange, gauge.config.min, gauge.config.max], [false, -5, 5]);
    same(g('RadialGaugeSC').sweep('fullCircleGauge'), { startAngle: 0, ticksAngle: 360 });
    same(g('RadialGaugeSC').sweep('traditionalGauge'), { startAngle: 35, ticksAngle: 290 });
});

test('limits: above the high limit, or below the low one without a high, is exceeded on every widget', () => {
    const { g, channel, widget } = loadWidgets(SCRIPTS);
    const limited = channel('limited', 'timeseries', { high: 10 });
    const lowOnly = channel('lowOnly', 'timeseries', { low: -1 });
    const V = g('ValueWidget');
    same([12, 8, 10].map((v) => V.limitExceeded(limited, v)), [true, false, false]);
    same([-2, 0].map((v) => V.limitExceeded(lowOnly, v)), [true, false]);
    const config = { sigFigs: 6, colorRanges: [], showUnits: true };
    const stream = limited.streams.timeseries;
    stream.units = [new (g('Unit'))(0, 11, new (g('NerimTimestamp'))(0))];
    const show = (value) => g('NumericDisplay').content(stream, point(g, value), config, '#000').text;
    assert.equal(show(12), 'LIMIT EXCEEDED');
    assert.equal(show(8), ' 8.00000', 'a channel with a limit shows no unit symbol');
    const chart = (value) => g('TextChart').dataText(stream, { value, timestamp: null }, config);
    assert.equal(chart(12), 'LIMIT EXCEEDED');
    assert.equal(chart(8), `8 ${g('Unit').calCoef_Unit2symbol(11)}`.trim(), 'integers as they are, with the unit');

    const gauge = widget('LinearGaugeSC');
    gauge.addStream(stream);
    gauge.body = { width: () => 200, height: () => 100, addClass() {} };
    const shown = [];
    gauge.limitElement = { toggle: (on) => shown.push(on) };
    gauge.makeGauge = () => ({ draw() {}, update() {}, value: null });
    for (const value of [12, 8]) {
        gauge.takeValue(value);
        gauge.draw(false);
    }
    same(shown, [true, false]);
    assert.equal(gauge.gauge.value, 8);
});

test('numeric display: significant figures, status texts and lists, matrices, range colour, valid flag', () => {
    const { g, channel } = loadWidgets(SCRIPTS, {}, LABELS, NAMES);
    const N = g('NumericDisplay');
    same([3.14159265, 0.001234, -2, 123456789, -0.5].map((v) => N.numberText(v, 6)),
                     [' 3.14159', ' 0.00123', '-2.00000', ' 1.23457e+8', '-0.50000']);
    const plain = channel('plain').streams.timeseries;
    const config = { sigFigs: 6, colorRanges: [{ min: 0, max: 5, color: 'green' }, { min: 4, max: 9, color: 'red' }] };
    assert.equal(N.content(plain, point(g, 4.5), config, 'black').color, 'green', 'the first range that holds it');
    assert.equal(N.content(plain, point(g, 10), config, 'black').color, 'black');
    same(['valid', 'invalid', 'unknown'].map((flag) => N.content(plain, point(g, 1, 1, g('Stream')
        .ValidFlag[flag]), config, 'black').valid), [1, 0, null]);
    // Status texts of the sensor's model (an enum and a bit field).
    same(N.content(channel('estFilterState').streams.timeseries, point(g, 1), config, 'k'),
         { kind: 'text', text: 'Initialization (1)', color: 'green', valid: null });
    same(N.content(channel('estFilterStatusFlags').streams.timeseries, point(g, 2), config, 'k').lines,
         ['* Assumes filter is running. Raw value: 2 *', 'GNSS Unavailable']);
    const matrix = N.content(channel('m', 'matrix').streams.matrix, { value: [[1, 2], [3, 0.5]], valid: 1 },
                             { sigFigs: 3 }, 'k');
    same(matrix.rows, [[' 1.00', ' 2.00'], [' 3.00', ' 0.50']]);
    same(N.content(plain, { value: [7, 8, 9] }, { sigFigs: 1 }, 'k').rows, [[' 7', ' 8', ' 9']],
                     'a single row');
    const cells = N.matrixLayout([['1', '22'], ['333', '4']], 200, 100, null);
    same(cells.map((c) => [c.x, c.y]), [[50, 25], [150, 25], [50, 75], [150, 75]]);
    same(cells.map((c) => Math.round(c.size * 100) / 100), [26.67, 32.5, 32.5, 26.67],
                     '80 % of the cell width by length, at most 65 % of its height');
});

test('text chart: columns, channel lines, both time formats, data texts', () => {
    const { g, channel, device } = loadWidgets(SCRIPTS);
    const T = g('TextChart');
    same(T.columns({ showTime: true, showValid: true }), ['Channel', 'Time', 'Data', 'Valid']);
    same(T.columns({ showTime: false, showValid: false }), ['Channel', 'Data']);
    const c = channel('scaledAccelX');
    same(T.channelLines(c), ['imu', 'Scaled Accel X'], 'no device line for the local device');
    device.local = false;
    device.label = 'Remote';
    assert.equal(T.channelLines(c).length, 3);
    const t = new (g('NerimTimestamp'))([0, 0]).add(new (g('NerimTimestamp'))(Date.UTC(2026, 0, 2, 3, 4, 5) * 1e6 + 123456789));
    same(T.timeLines(t, 'unix'), [String(Date.UTC(2026, 0, 2, 3, 4, 5) * 1000 + 123456)]);
    const [date, time] = T.timeLines(t, 'default');
    assert.match(date, /^Jan 0?2 2026$/);
    assert.match(time, /^\d\d:04:05\.123456$/);
    const config = { sigFigs: 4, showUnits: false };
    same([12, 3.14159, 0.0123456, -7.5].map((value) => T.dataText(c.streams.timeseries, { value }, config)),
                     ['12', '3.142', '0.012', '-7.500']);
    assert.equal(T.dataText(c.streams.timeseries, null, config), '');
});

test('status indicator: ranges from low and high, the user\'s ranges stay, a redraw at most every 500 ms', () => {
    const { g, channel, widget } = loadWidgets(SCRIPTS);
    const S = g('StatusIndicator');
    same(S.autoRanges(0, 99).map((r) => [r.min, r.max, r.color]),
                     [[0, 33, '#00A98F'], [33, 66, '#D57E00'], [66, 99, '#EE3124']]);
    const gate = (color, shown, forced, now, last) => S.redrawDecision(color, shown, forced, now, last);
    same(gate('red', 'red', false, 10000, 0), { draw: false, later: null }, 'same colour: nothing');
    same(gate('red', 'green', false, 1000, 0), { draw: true, later: null });
    same(gate('red', 'green', false, 1200, 1000), { draw: false, later: 300 }, 'too soon: later');
    same(gate('red', 'red', true, 1600, 1000), { draw: true, later: null }, 'forced');
    const indicator = widget('StatusIndicator');
    const stream = channel('temp').streams.timeseries;
    indicator.addStream(stream);
    indicator.refreshed(stream, { low: { value: 0 }, high: { value: 99 } }, point(g, 50));
    assert.equal(g('ValueWidget').rangeColor(indicator.config.colorRanges, indicator.value), '#D57E00');
    indicator.configure({ colorRanges: indicator.config.colorRanges.map((r) => ({ ...r })) });
    assert.equal(indicator.config.userSetColorRanges, false, 'the same ranges are not the user\'s');
    indicator.configure({ colorRanges: [{ min: 0, max: 10, color: 'blue' }] });
    assert.equal(indicator.config.userSetColorRanges, true);
    indicator.refreshed(stream, { low: { value: 0 }, high: { value: 9 } }, null);
    assert.equal(indicator.config.colorRanges.length, 1, 'the user\'s ranges are kept on unpause');
    const auto = widget('StatusIndicator');
    auto.addStream(stream);
    auto.refreshed(stream, { low: { value: 0 }, high: { value: 9 } }, null);
    auto.removeStream(stream);
    same(auto.config.colorRanges, [], 'removing the stream clears automatic ranges');
});

test('histogram: tick decimals, y maximum, bins drawn only with a size above 0', () => {
    const { g } = loadWidgets(SCRIPTS);
    const H = g('Histogram');
    same(H.tickLabels(0.125, 0.25, 3), ['0.125', '0.375', '0.625', '0.875']);
    same(H.tickLabels(0, 10, 2), ['0', '10', '20']);
    same(H.tickLabels(0, 0.1, 2), ['0', '0.1', '0.2'], 'float sums do not add decimals');
    same(H.tickLabels(0, 1 / 3, 3), ['0', '0.33', '0.67', '1']);
    same(H.tickLabels(0, 1e-6, 3), ['0', '1e-6', '2e-6', '3e-6'], 'narrow bins in exponential form');
    same(H.tickLabels(1, 1e-5 / 3, 2), ['1', '1.0000033', '1.0000067']);
    assert.equal(H.autoYMax([3, 7, 1]), 7.7);
    assert.equal(H.autoYMax([1, 1.23456]), 1.358);
});

test('a bin size of 0 draws nothing, and the newest histogram stays', () => {
    const { g, channel, widget } = loadWidgets(SCRIPTS, { d3: {} });
    const histogram = widget('Histogram');
    const stream = channel('h', 'histogram').streams.histogram;
    histogram.addStream(stream);
    let emptied = 0;
    histogram.chart = { empty: () => { emptied += 1; } };
    const at = (t, size) => ({ timestamp: new (g('NerimTimestamp'))(t), histogramBinsStart: 0, histogramBinsSize: size,
                               bins: [1, 2] });
    histogram.jsonHandler(stream.globalId, [at(200, 0), at(100, 1)]);
    assert.equal(histogram.histogram.timestamp.lsw, 200, 'an older histogram is not shown');
    histogram.draw(true);
    assert.equal(emptied, 1);
    assert.equal(histogram.plot, null);
    assert.throws(() => histogram.jsonHandler('other', []), /cannot handle data from stream:other/);
});

test('streams: kinds refused, one stream only, pushes of other streams, titles follow the stream', () => {
    const { g, channel, widget } = loadWidgets(SCRIPTS);
    const ts = channel('a').streams.timeseries;
    const other = channel('b').streams.timeseries;
    const h = channel('h', 'histogram').streams.histogram;
    const gauge = widget('RadialGaugeSC');
    assert.throws(() => gauge.addStream(h), /cannot add non TimeseriesStream/);
    gauge.addStream(ts);
    assert.equal(gauge.config.title, 'imu - a');
    assert.throws(() => gauge.addStream(other), /cannot add second stream/);
    assert.throws(() => gauge.jsonHandler(other.globalId, [point(g, 1)]), /unexpected json data from from stream: /);
    gauge.removeStream(ts);
    assert.equal(gauge.config.title, 'Radial Gauge');
    gauge.configure({ title: 'Mine' });
    gauge.addStream(ts);
    assert.equal(gauge.config.title, 'Mine', 'a typed title stays');
    assert.throws(() => widget('Histogram').addStream(ts), /cannot add non HistogramStream/);
    assert.throws(() => widget('NumericDisplay', g('Quennix').WIDGET_TYPES.MatrixDisplay).addStream(h),
                  /cannot add a stream that is not Timeseries or Matrix data/);
    const chart = widget('TextChart');
    chart.addStream(ts);
    assert.throws(() => chart.addStream(ts), /already/);
    assert.throws(() => chart.jsonHandler(other.globalId, []), /cannot handle data from stream:/);
    const gaugeValues = widget('LinearGaugeSC');
    gaugeValues.addStream(ts);
    gaugeValues.jsonHandler(ts.globalId, [point(g, 5), point(g, -3), point(g, 40), point(g, 7)], null, 1, 2);
    same([gaugeValues.value, gaugeValues.seenMin, gaugeValues.seenMax], [7, -3, 40]);
});

test('saved data round-trips, skips missing channels and restores null gauge ends as infinities', () => {
    const { g, channel, widget } = loadWidgets(SCRIPTS);
    const types = g('Quennix').WIDGET_TYPES;
    const a = channel('a').streams.timeseries;
    const b = channel('b').streams.timeseries;
    const m = channel('m', 'matrix').streams.matrix;
    const h = channel('h', 'histogram').streams.histogram;
    const cases = [['LinearGaugeSC', [], a], ['RadialGaugeSC', [], a], ['Thermometer', [], a],
                   ['NumericDisplay', [types.NumericDisplay], a], ['NumericDisplay', [types.MatrixDisplay], m],
                   ['StatusIndicator', [], a], ['Histogram', [], h]];
    for (const [name, extra, stream] of cases) {
        const first = widget(name, ...extra);
        first.addStream(stream);
        first.configure({ title: 'Kept' });
        const saved = JSON.parse(JSON.stringify(first.toJSON()));
        same([saved.channelName, saved.sensorName, saved.deviceName], [stream.channel.name, 'imu', 'local'],
                         name);
        const second = widget(name, ...extra);
        second.restoreJSON(saved);
        assert.ok(second.streams.length === 1 && second.streams[0] === stream, name);
        assert.equal(second.config.title, 'Kept', name);
        same(JSON.parse(JSON.stringify(second.toJSON())), saved, name);
        const missing = widget(name, ...extra);
        missing.restoreJSON({ ...saved, channelName: 'gone' });
        assert.equal(missing.streams.length, 0, `${name}: a missing channel is skipped`);
    }
    const gauge = widget('LinearGaugeSC');
    gauge.restoreJSON({ channelName: null, sensorName: null, deviceName: null,
                        config: { ...gauge.config, min: null, max: null } });
    same([gauge.config.min, gauge.config.max], [Infinity, -Infinity]);
    const chart = widget('TextChart');
    chart.addStream(b);
    chart.addStream(a);
    chart.configure({ timeType: 'unix' });
    const saved = JSON.parse(JSON.stringify(chart.toJSON()));
    saved.streams.gone = { channelName: 'gone', sensorName: 'imu', deviceName: 'local' };
    const back = widget('TextChart');
    back.restoreJSON(saved);
    assert.ok(back.streams.length === 2 && back.streams[0] === b && back.streams[1] === a,
              'in the order they were added; the missing one skipped');
    assert.equal(back.config.timeType, 'unix');
});

test('a value a settings field refuses is never the widget\'s; a change elsewhere keeps the automatic title', () => {
    const jQuery = makeJquery();
    const { page, g, channel, widget } = loadWidgets(SCRIPTS, { jQuery });
    for (const script of ['Scripts/Elements/WidgetSettingsControls.js', 'Scripts/Elements/WidgetSettings.js']) {
        pageEval(page, fs.readFileSync(path.join(webRoot, script), 'utf8'));
    }
    page.quennix.widgetConfigTypes = g('Quennix').WIDGET_CONFIG_TYPES;
    const gauge = widget('LinearGaugeSC');
    const panel = new (g('WidgetSettings'))(jQuery('<div>'), gauge);
    gauge.grid.area = { settings: panel };
    gauge.addStream(channel('a').streams.timeseries);
    assert.equal(panel.elements.get('title').getValue(), 'imu - a', 'the panel shows the title the widget took');
    const ticks = panel.elements.get('numTicks');
    const autoRange = panel.elements.get('autoRange');
    // What the field refuses: beyond its limits, no whole number, no number (as a browser's number field would
    // have read "1,5" and "0x10": 15 and 10).
    for (const typed of ['100', '-3', '2.5', '1', '21', '1,5', '0x10', '', '1e400']) {
        ticks.field.val(typed).trigger('change');
        assert.equal(ticks.element.hasClass('has-error'), true, typed);
        // Another setting changes: the refused count stays out, still marked, and the title stays the channel's.
        autoRange.input.trigger('click');
        assert.equal(gauge.config.autoRange, autoRange.getValue(), `${typed}: the changed setting is taken`);
        assert.equal(gauge.config.numTicks, 6, typed);
        assert.equal(ticks.element.hasClass('has-error'), true, typed);
        same([gauge.config.title, gauge.config.userSetTitle], ['imu - a', false], typed);
        same(JSON.parse(JSON.stringify(gauge.toJSON())).config.numTicks, 6, typed);
    }
    ticks.field.val(' 12 ').trigger('change');
    same([gauge.config.numTicks, ticks.element.hasClass('has-error')], [12, false]);
    panel.elements.get('title').input.val('Mine').trigger('change');
    same([gauge.config.title, gauge.config.userSetTitle], ['Mine', true]);

    // A count a saved dashboard holds from before is not taken either.
    for (const numTicks of [100, -3, 2.5, '6', null]) {
        const restored = widget('RadialGaugeSC');
        restored.configure({ numTicks, title: 'Kept' });
        same([restored.config.numTicks, restored.config.title], [6, 'Kept'], String(numTicks));
    }
    const display = widget('NumericDisplay', g('Quennix').WIDGET_TYPES.NumericDisplay);
    display.configure({ sigFigs: 22 });
    assert.equal(display.config.sigFigs, 6);
});
