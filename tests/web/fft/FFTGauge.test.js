// The FFT gauge's own logic: FFT sizes, the view arithmetic of zoom, pan and selection, the amplitude range's
// hysteresis, axes shared by streams of different rates, hover texts, and the pointer's states.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');

function load() {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/NerimTimestamp.js',
                                  'Scripts/utils/CanvasText.js', 'Scripts/ui/dashboard/widgets/DataWidget.js',
                                  'Scripts/ui/dashboard/widgets/ScaleTicks.js', 'Scripts/utils/WebGl.js',
                                  'Scripts/ui/dashboard/widgets/WebGlWidget.js',
                                  'Scripts/ui/dashboard/widgets/WidgetStream.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesFetch.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeries.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesTicks.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesInput.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesDraw.js',
                                  'Scripts/ui/dashboard/widgets/WidgetStreamFFT.js',
                                  'Scripts/ui/dashboard/widgets/FFTGaugeStream.js',
                                  'Scripts/ui/dashboard/widgets/FFTGaugeStreams.js',
                                  'Scripts/ui/dashboard/widgets/FFTGauge.js'], {
        setTimeout: (...args) => setTimeout(...args),
        clearTimeout: (...args) => clearTimeout(...args),
    });
    return (name) => pageEval(page, name);
}

// A canvas standing in for the GL canvas: listeners by type, events fired by hand, 72 px before the graph.
function fakeCanvas() {
    const listeners = new Map();
    return {
        addEventListener: (type, handler) => listeners.set(type, [...(listeners.get(type) || []), handler]),
        removeEventListener: (type, handler) => listeners.set(type, (listeners.get(type) || []).filter((h) => h !== handler)),
        getBoundingClientRect: () => ({ left: 0, top: 0, width: 1104, height: 400 }),
        fire(type, props = {}) {
            const event = { type, buttons: 1, button: 0, shiftKey: false, clientX: 0, preventDefault() {}, ...props };
            for (const handler of listeners.get(type) || []) {
                handler(event);
            }
        },
    };
}

// A gauge without its page: the view, the range, the settings, and streams with the given bin counts.
function gauge(g, bins = [1024]) {
    const FFTGauge = g('FFTGauge');
    const object = Object.create(FFTGauge.prototype);
    const canvas = fakeCanvas();
    Object.assign(object, {
        config: { title: 'FFT Gauge', fftSize: 2048, windowFunction: 'hamming', logScale: false, method: false,
                  yRange: false },
        view: { zoom: { start: 0, end: 0 }, select: { start: 0, end: 0, active: false } },
        range: FFTGauge.emptyRange(),
        frames: 0,
        resets: 0,
        inits: 0,
        titleElement: { text() {} },
        exportTask: { element: { toggle() {} } },
        glCanvas: [Object.assign(canvas, { width: 1136 })],
        streams: { binCount: () => Math.max(...bins), initFFT: () => { object.inits += 1; } },
        frameRequest() {
            this.frames += 1;
        },
        setCursor(cursor) {
            this.cursor = cursor;
        },
    });
    return object;
}

test('FFT sizes: powers of two from 32 to 4096; a refused size changes nothing', () => {
    const g = load();
    const FFTGauge = g('FFTGauge');
    const cases = [[100, 'Value must be power of two.'], [8192, 'Value must be in range: 32-4096.'],
                   [16, 'Value must be in range: 32-4096.'], [48, 'Value must be power of two.'], ['x', 'Value must be power of two.'],
                   [32, null], ['4096', null], [2048, null]];
    for (const [size, error] of cases) {
        assert.equal(FFTGauge.fftSizeError(size), error, String(size));
    }
    const object = gauge(g);
    object.configure = FFTGauge.prototype.configure;
    const refused = object.configure({ fftSize: 100, logScale: true });
    assert.deepEqual(JSON.parse(JSON.stringify(refused)), { valid: false, errors: { fftSize: 'Value must be power of two.' } });
    assert.deepEqual([object.config.fftSize, object.config.logScale, object.inits], [2048, false, 0]);
    assert.equal(object.configure({ fftSize: '512' }).valid, true);
    assert.deepEqual([object.config.fftSize, object.inits], [512, 1], 'a new size re-initialises the rings');
    object.configure({ fftSize: 512, title: 'Mine' });
    assert.deepEqual([object.inits, object.config.userSetTitle], [1, true]);
});

test('zoom keeps two bins, pan stops at either edge, a selection narrows the view', () => {
    const g = load();
    const object = gauge(g, [16]);
    const zoom = object.view.zoom;
    object.zoomX(0.5, 0.5);
    assert.deepEqual([zoom.start, zoom.end], [0.25, 0.25]);
    for (let i = 0; i < 20; ++i) {
        object.zoomX(0.5, 0.5);
    }
    assert.ok(16 * (1 - zoom.start - zoom.end) >= 2, 'never fewer than two bins');
    assert.ok(16 * (1 - zoom.start - zoom.end) < 4, 'zoomed as far as two bins allow');
    object.resetZoom();
    object.zoomX(0, 0.5); // focus at the left edge: only the right is cut
    assert.deepEqual([zoom.start, zoom.end], [0, 0.5]);
    object.pan(-0.2); // the left edge is reached: nothing moves
    assert.deepEqual([zoom.start, zoom.end], [0, 0.5]);
    object.pan(0.5);
    assert.deepEqual([zoom.start, zoom.end], [0.25, 0.25]);
    object.pan(2);
    assert.deepEqual([zoom.start, zoom.end], [0.5, 0], 'a pan past the right edge stops there, as wide as before');
    object.pan(0.1);
    assert.deepEqual([zoom.start, zoom.end], [0.5, 0]);
    object.resetZoom();
    object.selectArea(0.25, 0.5);
    assert.deepEqual([zoom.start, zoom.end], [0.25, 0.5]);
    object.selectArea(0.5, 0.52); // 16 x 0.25 x 0.02 bins
    assert.deepEqual([zoom.start, zoom.end], [0.25, 0.5]);
    const empty = gauge(g, [0]);
    empty.pan(0.5);
    assert.deepEqual([empty.view.zoom.start, empty.view.zoom.end], [0, 0]);
});

test('the amplitude range widens at once and narrows 2 s after the last new extreme; log scale and zero', (t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    const g = load();
    const object = gauge(g);
    const range = (min, max) => JSON.parse(JSON.stringify(object.updateRange({ min, max })));
    assert.deepEqual(range(1, 5), { min: 1, max: 5 });
    assert.deepEqual(range(2, 4), { min: 1, max: 5 });
    t.mock.timers.tick(1999);
    assert.deepEqual(range(0.5, 4), { min: 0.5, max: 5 });
    t.mock.timers.tick(1);
    assert.deepEqual(range(2, 4), { min: 0.5, max: 4 }, 'the maximum narrowed, the minimum was new 1 ms ago');
    t.mock.timers.tick(2000);
    assert.deepEqual(range(2, 4), { min: 2, max: 4 });
    object.config.logScale = true;
    object.clearRange();
    assert.equal(object.updateRange({ min: 0, max: 10 }).min, Number.MIN_VALUE);
    const axis = object.axisRange({ min: 0.01, max: 100 });
    assert.deepEqual([axis.min, axis.max], [-2, 2]);
    assert.deepEqual([...g('FFTGauge').logTicks(0.01, 100, 2)], [100, 0.1]);
    assert.deepEqual([...g('FFTGauge').logTicks(0, 1000, 8)], [1000, 100, 10, 1]);
});

test('streams at 100 Hz and 50 Hz share an axis to 50 Hz; hover bins and texts', () => {
    const g = load();
    const FFTGauge = g('FFTGauge');
    const Stream = g('FFTGaugeStream');
    const owner = { freeColors: [1, 2], config: { fftSize: 64, method: true } };
    const make = (interval, bins) => {
        const object = Object.create(Stream.prototype);
        Object.assign(object, { fftGauge: owner, interval, freqData: new Float32Array(bins * 4) });
        return object;
    };
    const fast = make(10000, 32);
    const slow = make(20000, 32);
    assert.deepEqual([fast.maxFreq, slow.maxFreq], [50, 25]);
    const zoom = { start: 0, end: 0 };
    // bin k of M lies at k / M of the stream's maximum frequency: the last bin one bin short of it
    for (const [object, end] of [[fast, 1], [slow, 0.5]]) {
        const { xScale, offsetX } = FFTGauge.lineTransform(object.binCount, object.maxFreq, 50, zoom);
        assert.equal(32 * xScale + offsetX, end);
        assert.equal(31 * xScale + offsetX, (end * 31) / 32);
        assert.ok(offsetX === 0);
    }
    const zoomed = FFTGauge.lineTransform(32, 50, 50, { start: 0.25, end: 0.25 });
    assert.deepEqual([16 * zoomed.xScale + zoomed.offsetX, 8 * zoomed.xScale + zoomed.offsetX], [0.5, 0]);
    assert.deepEqual({ ...slow.hoverBin({ min: 0, max: 1 }, 0.25, 50) }, { bin: 16, fraction: 0.25 });
    assert.deepEqual({ ...slow.hoverBin({ min: 0, max: 1 }, 0.9, 50) }, { bin: 31, fraction: 31 / 64 });
    // 16 bins of a 500 Hz axis (FFT size 32 at 1 kHz): 250 Hz is bin 8, drawn and hovered at half the width
    const small = make(1000, 16);
    const line = FFTGauge.lineTransform(16, 500, 500, zoom);
    assert.equal(8 * line.xScale + line.offsetX, 0.5);
    assert.deepEqual({ ...small.hoverBin({ min: 0, max: 1 }, 0.5, 500) }, { bin: 8, fraction: 0.5 });
    assert.deepEqual({ ...small.hoverBin({ min: 0.25, max: 0.75 }, 0.5, 500) }, { bin: 8, fraction: 0.5 });
    assert.equal(FFTGauge.frequencyText(12.5, 4.99), '12.500000Hz');
    assert.equal(FFTGauge.frequencyText(12.5, 5), '12.50Hz');
    assert.deepEqual([FFTGauge.labelCount(100), FFTGauge.labelCount(500), FFTGauge.labelCount(1000)], [2, 4, 8]);
    assert.deepEqual([Stream.amplitudeText(3), Stream.amplitudeText(1 / 3), Stream.amplitudeText(1.23456789e-9)],
                     ['3', '0.333333', '1.23457e-9']);
    // a stream without a spectrum yet empties the axis' bin count
    const streams = Object.create(g('FFTGaugeStreams').prototype);
    streams.streams = new Map([['a', fast], ['b', make(10000, 0)]]);
    streams.streams.get('b').freqData = null;
    assert.equal(streams.binCount(), 0);
    streams.streams = new Map([['b', make(10000, 9)], ['a', fast]]);
    assert.equal(streams.binCount(), 32);
});

test('pointer: a double press resets, a press held past 300 ms does not pan, a drag pans, a right drag selects', (t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    const g = load();
    const object = gauge(g, [1024]);
    object.resetZoom = () => {
        object.resets += 1;
        object.view.zoom.start = 0;
        object.view.zoom.end = 0;
    };
    const input = new (g('FFTGaugeInput'))(object);
    object.input = input;
    const canvas = object.glCanvas[0];
    const zoom = object.view.zoom;
    zoom.start = 0.25;
    zoom.end = 0.25;
    canvas.fire('mousedown', { clientX: 572 });
    canvas.fire('mouseup');
    t.mock.timers.tick(299);
    canvas.fire('mousedown', { clientX: 572 });
    assert.equal(object.resets, 1);
    assert.equal(input.state, 'idle');
    canvas.fire('mouseup');
    t.mock.timers.tick(1000);

    zoom.start = 0.25;
    zoom.end = 0.25;
    canvas.fire('mousedown', { clientX: 572 });
    t.mock.timers.tick(301);
    canvas.fire('mousemove', { clientX: 472 });
    assert.deepEqual([input.state, zoom.start, zoom.end], ['idle', 0.25, 0.25], 'held, then dragged: no pan');
    canvas.fire('mouseup');

    canvas.fire('mousedown', { clientX: 572 });
    canvas.fire('mousemove', { clientX: 472 }); // 100 of 1032 px to the left: the view moves right
    assert.equal(input.state, 'pan');
    assert.ok(Math.abs(zoom.start - (0.25 + (100 / 1032) * 0.5)) < 1e-12);
    canvas.fire('mouseup');
    assert.equal(input.state, 'idle');
    t.mock.timers.tick(1000);

    object.resetZoom();
    canvas.fire('mousedown', { clientX: 72 + 258, button: 2, buttons: 2 });
    canvas.fire('mousemove', { clientX: 72 + 516, buttons: 2 });
    assert.equal(input.state, 'select');
    assert.deepEqual({ ...input.getSelectionData() }, { start: 0.25, end: 0.5 });
    canvas.fire('mouseup');
    assert.deepEqual([input.state, zoom.start, zoom.end], ['idle', 0.25, 0.5]);
    t.mock.timers.tick(1000);

    canvas.fire('wheel', { clientX: 72 + 516, deltaY: -1 });
    assert.equal(input.state, 'idle');
    assert.ok(1 - zoom.start - zoom.end < 0.25, 'scrolling up zooms in');
});

test('axis labels: the frequencies from the visible minimum to the maximum, none twice however deep the zoom', () => {
    const g = load();
    const FFTGauge = g('FFTGauge');
    const cases = [
        ['whole view: plain whole numbers', { start: 0, end: 0 }, 500, 480,
         ['0Hz', '125Hz', '250Hz', '375Hz', '500Hz']],
        ['a 0.004 Hz view', { start: 12.001 / 500, end: 1 - 12.005 / 500 }, 500, 480,
         ['12.001Hz', '12.002Hz', '12.003Hz', '12.004Hz', '12.005Hz']],
        ['halves', { start: 0, end: 0 }, 1, 300, ['0Hz', '0.5Hz', '1Hz']],
        ['three quarters of 400 Hz', { start: 0, end: 1 / 4 }, 400, 300, ['0Hz', '150Hz', '300Hz']],
        ['a 2-bin view of a 4096-point spectrum at 1 Hz', { start: 0.25, end: 0.75 - 2 / 2048 }, 0.5, 960,
         ['0.125Hz', '0.125061Hz', '0.125122Hz', '0.125183Hz', '0.125244Hz', '0.125305Hz', '0.125366Hz',
          '0.125427Hz', '0.125488Hz']],
    ];
    // 6 pixels a character.
    const measure = ({ textData }) => ({ maxLength: 6 * String(textData[0]).length, height: 11 });
    for (const [name, zoom, maxFreq, graphWidth, expected] of cases) {
        const object = gauge(g);
        const drawn = [];
        Object.assign(object.glCanvas[0], { width: graphWidth + 104, height: 42 });
        object.text = { drawString: (s) => drawn.push(s), calculateTextSize: measure };
        object.view.zoom = zoom;
        object.drawLabels({ left: 72 }, { min: 0, max: 1 }, maxFreq, '#000');
        const labels = drawn.filter((s) => s.string.endsWith('Hz'));
        assert.deepEqual(labels.map((s) => s.string), expected, name);
        const n = expected.length - 1;
        // At their ticks, the last moved in by as much as it would stand out of the canvas.
        const ticks = expected.map((l, i) => 72 + (graphWidth * i) / n);
        const overhang = Math.max(0, ticks[n] + 3 * expected[n].length - (graphWidth + 104));
        assert.deepEqual(labels.map((s) => s.offset.x), ticks.map((x, i) => (i === n ? x - overhang : x)), name);
        assert.equal(new Set(labels.map((s) => parseFloat(s.string))).size, expected.length, `${name}: none twice`);
    }
});

test('axis labels that would overlap are thinned, the ends kept; none is cut at the edges', () => {
    const g = load();
    const FFTGauge = g('FFTGauge');
    const object = gauge(g);
    const drawn = [];
    // Labels 20 pixels a character on a 960-pixel graph: 9 labels 120 pixels apart do not fit.
    Object.assign(object.glCanvas[0], { width: 960 + 104, height: 42 });
    object.text = { drawString: (s) => drawn.push(s),
                    calculateTextSize: ({ textData }) => ({ maxLength: 20 * String(textData[0]).length, height: 11 }) };
    object.view.zoom = { start: 0, end: 0 };
    object.drawLabels({ left: 72 }, { min: 0, max: 1 }, 8000, '#000');
    const labels = drawn.filter((s) => s.string.endsWith('Hz'));
    assert.deepEqual(labels.map((s) => s.string), ['0Hz', '2000Hz', '4000Hz', '6000Hz', '8000Hz']);
    const boxes = labels.map((s) => ({ left: s.offset.x - 10 * s.string.length, right: s.offset.x + 10 * s.string.length }));
    boxes.forEach((box, i) => {
        assert.ok(box.left >= 0 && box.right <= 960 + 104, `${labels[i].string} inside`);
        assert.ok(i === 0 || boxes[i - 1].right <= box.left, `${labels[i].string} apart from the one before`);
    });
});
