// The graph's pure logic: tick placement and label forms, the shaders' split arithmetic, fitted font sizes,
// threshold colours and the stream colour table.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');

function load() {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/NerimTimestamp.js', 'Scripts/utils/CanvasText.js',
                                  'Scripts/ui/dashboard/widgets/DataWidget.js',
                                  'Scripts/ui/dashboard/widgets/ScaleTicks.js', 'Scripts/utils/WebGl.js',
                                  'Scripts/ui/dashboard/widgets/WebGlWidget.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesFetch.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeries.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesTicks.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesInput.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesDraw.js'], { strftime: require('strftime') });
    return (name) => pageEval(page, name);
}

const S = 1e9;
const round = (values) => [...values].map((v) => Number(v.toPrecision(12)));

test('ticks: time steps and formats of the zoom view, value ticks, fixed ticks, no range', () => {
    const G = load()('GraphTimeSeries');
    const minute = Date.UTC(2026, 11, 15, 7, 0, 0) * 1e6; // a whole minute, in nanoseconds
    const cases = [
        ['20 s from a whole minute: 6 s apart, no milliseconds', minute, minute + 20 * S,
         [0, 6, 12, 18].map((s) => minute + s * S), '%H:%M:%S'],
        ['3 s: 0.6 s apart with milliseconds', minute, minute + 3 * S,
         [0, 0.6, 1.2, 1.8, 2.4, 3].map((s) => minute + s * S), '%H:%M:%S.%L'],
    ];
    for (const [name, start, end, expected, format] of cases) {
        const { values, format: got } = G.timeTicks(start, end, 1000, false);
        assert.deepEqual(round(values).map((v) => Math.round((v - minute) / 1e6)),
                         round(expected).map((v) => Math.round((v - minute) / 1e6)), name);
        assert.equal(got, format, name);
    }
    assert.deepEqual(G.timeTicks(0, 40 * S, 1000, true).values.length, 5, 'a locked end spaces ticks evenly');
    assert.deepEqual(round(G.ticks({ rangeMin: 0, rangeMax: 1, targetCount: Math.max(2, Math.ceil(360 / 120)) })),
                     [0, 0.5, 1]);
    assert.deepEqual(round(G.fixedTicks(0, 1, 5)), [0, 0.25, 0.5, 0.75, 1]);
    assert.deepEqual([...G.ticks({ rangeMin: NaN, rangeMax: 1, targetCount: 3 })], []);
    assert.deepEqual([...G.ticks({ rangeMin: 2, rangeMax: 2, targetCount: 3 })], [2, 2, 2]);
    const formats = [[2 * 366 * 86400 * S, '%Y/%m/%d'], [32 * 86400 * S, '%Y/%m/%d'], [2 * 86400 * S, '%m/%d %H:%M'],
                     [3600 * S, '%H:%M:%S']];
    for (const [span, format] of formats) {
        assert.equal(G.timeFormat(span, 5), format, `span ${span}`);
    }
});

test('value labels: 0.00001 and 0.00002 go exponential, ordinary ticks stay plain, close ones get more digits', () => {
    const G = load()('GraphTimeSeries');
    const cases = [
        [[0.00001, 0.00002], ['1e-5', '2e-5']],
        [[0, 0.5, 1], ['0', '0.5', '1']],
        [[0, 0.00001], ['0', '1e-5']],
        [[1000, 2000, 3000], ['1000', '2000', '3000']],
        [[0.1 + 0.2, 0.6], ['0.3', '0.6']],
        [[1e9, 2e9], ['1e+9', '2e+9']],
        [[1e8, 1e8 + 0.5, 1e8 + 1], ['100000000', '100000000.5', '100000001']],
        [[1, 1 + 5e-13, 1 + 1e-12], ['1', '1.0000000000005', '1.000000000001']],
    ];
    for (const [ticks, labels] of cases) {
        assert.deepEqual([...G.valueLabels(ticks)], labels, String(ticks));
    }
});

// A fixed value axis: the ticks the search finds and their labels, which name them however far from zero.
test('value axis: ranges far from zero keep one label a tick, each naming its tick', () => {
    const G = load()('GraphTimeSeries');
    const cases = [
        [1e8, 1e8 + 0.5, 3, ['100000000', '100000000.25', '100000000.5']],
        [1e8, 1e8 + 0.5, 4, ['100000000', '100000000.1', '100000000.2', '100000000.3', '100000000.4', '100000000.5']],
        [1e11, 1e11 + 4, 3, ['100000000000', '100000000002', '100000000004']],
        [1e15, 1e15 + 4, 5, ['1000000000000000', '1000000000000001', '1000000000000002', '1000000000000003',
                             '1000000000000004']],
        [-0.003, 0.002, 3, ['-0.002', '0', '0.002']],
        [0, 1, 3, ['0', '0.5', '1']],
    ];
    for (const [min, max, count, labels] of cases) {
        const ticks = [...G.ticks({ rangeMin: min, rangeMax: max, targetCount: count })];
        assert.deepEqual([...G.valueLabels(ticks)], labels, `${min}..${max}`);
        ticks.forEach((tick, i) => assert.ok(tick >= min && tick <= max, `${min}..${max}: ${tick} in range`));
        ticks.forEach((tick, i) => assert.ok(Math.abs(Number(labels[i]) - tick) <= (ticks[1] - ticks[0]) / 100,
                                             `${labels[i]} names ${tick}`));
    }
});

test('time labels: each the tick rounded to the format\'s last unit, digits of the second added while two read alike', () => {
    const G = load()('GraphTimeSeries');
    const minute = Date.UTC(2026, 11, 15, 7, 0, 0) * 1e6;
    const clock = (ns) => {
        const date = new Date(ns / 1e6);
        const two = (n) => String(n).padStart(2, '0');
        return `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
    };
    const cases = [
        ['seconds round, not cut', [minute, minute + 1.75 * S, minute + 3.5 * S], '%H:%M:%S',
         [clock(minute), clock(minute + 2 * S), clock(minute + 4 * S)]],
        ['milliseconds', [minute + 0.0004 * S, minute + 0.6006 * S], '%H:%M:%S.%L',
         [`${clock(minute)}.000`, `${clock(minute)}.601`]],
        ['ticks 0.6 ms apart get a digit more', [0, 0.6, 1.2].map((ms) => minute + ms * 1e6), '%H:%M:%S.%L',
         [`${clock(minute)}.0000`, `${clock(minute)}.0006`, `${clock(minute)}.0012`]],
        // A time this far from 1970 is a float 256 ns apart: microseconds tell such ticks apart.
        ['microseconds', [minute, minute + 1000, minute + 2000], '%H:%M:%S.%L',
         ['000000', '000001', '000002'].map((digits) => `${clock(minute)}.${digits}`)],
    ];
    for (const [name, ticks, format, labels] of cases) {
        assert.deepEqual([...G.timeLabels(ticks, format)], labels, name);
    }
    const day = new Date(2026, 11, 15).getTime() * 1e6;
    assert.deepEqual([...G.timeLabels([day + 13 * 3600 * S, day + 59 * 3600 * S], '%Y/%m/%d')],
                     ['2026/12/16', '2026/12/17'], 'days round to the nearest midnight');
    assert.deepEqual([...G.timeLabels([day + 90 * S], '%m/%d %H:%M')], ['12/15 00:02'], 'minutes round');
});

test('the shaders keep 1 ns apart in a 1 µs view, where one float of time would not', () => {
    const g = load();
    const G = g('GraphTimeSeries');
    const Fetch = g('TimeSeriesFetch');
    const start = 1797318000000000000n;
    const scale = 2 / 1000;
    const offset = Fetch.timeFloats(start);
    const xs = [0n, 1n, 2n, 999n, 1000n].map((d) => G.shaderCoordinate(Fetch.timeFloats(start + d), offset, scale));
    assert.equal(xs[0], -1);
    assert.equal(xs[4], 1);
    for (let i = 1; i < xs.length; ++i) {
        assert.ok(xs[i] > xs[i - 1], `${i}: ${xs[i]} after ${xs[i - 1]}`);
    }
    assert.ok(Math.abs(xs[1] - xs[0] - 0.002) < 1e-6);
    const single = (t) => Math.fround(Math.fround(Math.fround(Number(t)) - Math.fround(Number(start))) * scale) - 1;
    assert.equal(single(start + 1n), single(start), 'one float of time cannot tell them apart');
});

test('fitted font size, threshold alpha, stream colours', () => {
    const g = load();
    const CanvasText = g('CanvasText');
    const G = g('GraphTimeSeries');
    // a text 10 px wide per pixel of font size
    for (const [maxHeight, maxWidth] of [[24, 105], [11, 60], [11, 200]]) {
        const fits = (size) => size * 10 <= maxWidth;
        const size = CanvasText.fitSize(fits, maxHeight);
        if (fits(maxHeight)) {
            assert.equal(size, maxHeight);
        } else {
            assert.ok(fits(size) && !fits(size + 1), `${maxWidth}: ${size}`);
            assert.ok(size > 0 && size !== Math.floor(size), 'fractional');
        }
    }
    assert.equal(CanvasText.fitSize(() => false, 11), 0, 'nothing fits: nothing drawn');
    assert.equal(G.thresholdColor('rgba(255,0,0,0.2)')[3], 0.2);
    assert.equal(G.thresholdColor('#ff0000')[3], 0.75);
    assert.equal(G.COLOR.length, 48);
    assert.deepEqual([...G.COLOR[47]], [191 / 255, 64 / 255, 64 / 255, 1], 'the first stream: hue 0 at saturation 0.5');
});

test('legend row of a hovered record: a status channel\'s text for its value, else the formatted number', () => {
    const { constants, twoWay } = require('../support/constants.js');
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/NerimTimestamp.js', 'Scripts/utils/CanvasText.js',
                                  'Scripts/Devices/Stream.js', 'Scripts/Devices/Channel.js',
                                  'Scripts/ui/dashboard/widgets/DataWidget.js',
                                  'Scripts/ui/dashboard/widgets/ScaleTicks.js', 'Scripts/utils/WebGl.js',
                                  'Scripts/ui/dashboard/widgets/WebGlWidget.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesFetch.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeries.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesTicks.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesInput.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesDraw.js'],
                                 constants({ InertialTypes: { FilterState: twoWay([[1, 'Initialization']]) } },
                                           { FilterState: twoWay([[1, 'INIT']]) }));
    const G = pageEval(page, 'GraphTimeSeries');
    const rows = [
        ['estFilterState', 1, 1, 'Initialization (1)'],
        ['estFilterState', 9, 1, '9'],
        ['estFilterStatusFlags', 3, 1, '3'], // a bit field has no one-line text
        ['scaledAccelX', 0.1 + 0.2, 1, '0.300000'],
        ['scaledAccelX', 0.1 + 0.2, 2, '0.30000000000000004'],
    ];
    for (const [name, value, format, text] of rows) {
        const object = {
            stream: { channel: { name, prettyName: 'Channel', sensor: { name: 'node', prettyName: 'Node' } } },
            zoomHover: 0, hoverValid: true, zoom: { hasData: true }, variant: 2, partitionFormat: format,
            valueAt: () => value, viewsOf: () => ({ words: [0, 0, 0, 0, 0, 1, 0] }),
        };
        const label = G.prototype.legendText.call({}, object);
        assert.equal(label.text, `Node - Channel : ${text}`, `${name} ${value}`);
        assert.equal(label.valid, 1);
    }
});
