// The spectra of both pipelines on known signals: the live worker's transform and windows, and the fetched
// path (mean removal and window in the page, KISS FFT's real transform in the spectrum worker).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { loadPageScripts, pageEval } = require('../support/page.js');

const modules = path.join(__dirname, '..', '..', '..', 'node_modules');

function load() {
    const page = loadPageScripts(['Scripts/utils/Utils.js', path.join(modules, 'kissfft-js', 'src', 'KissFFT.js'),
                                  'plugins/kissfft-js/FFT.js', 'Scripts/ui/dashboard/widgets/WidgetStreamFFT.js',
                                  'Scripts/ui/dashboard/widgets/FFTWorkerContinous.js',
                                  'Scripts/ui/dashboard/widgets/FFTProcessor.js']);
    const g = (name) => pageEval(page, name);
    const FFTR = g('FFTR');
    const transformOf = (size) => new FFTR(size);
    // The fetched path whole: three floats per sample in, amplitudes per bin out.
    const fetched = (values, windowFunction) => {
        const floats = new Float32Array(values.length * 3);
        values.forEach((v, i) => floats.set(g('Utils').doubleToFloats(v), i * 3));
        const prepared = g('FFTChunked').prepare(floats, floats.length, windowFunction);
        const { freqBuffer, fftSize } = g('FFTProcessorCompute').spectrum(prepared, prepared.length, transformOf,
                                                                         prepared.windowSum);
        return { amplitudes: Array.from({ length: freqBuffer.length / 3 }, (_, k) => freqBuffer[k * 3]), fftSize };
    };
    const live = (values, windowFunction) => {
        const { floats, min, max } = g('FFTContinuousCompute').spectrum(Float64Array.from(values), windowFunction);
        return { amplitudes: Array.from({ length: floats.length / 3 }, (_, k) => floats[k * 3]), min, max,
                 floats };
    };
    return { g, fetched, live };
}

const tone = (n, bin, amplitude, offset = 0) =>
    Array.from({ length: n }, (_, i) => offset + amplitude * Math.sin((2 * Math.PI * bin * i) / n + 0.3));
const peak = (amplitudes) => amplitudes.indexOf(Math.max(...amplitudes));

test('live spectra: a tone peaks at its bin with its amplitude under every window, a constant gives zeros', () => {
    const { live } = load();
    const hann = live(tone(2048, 100, 1, 5), 'hann');
    assert.equal(hann.amplitudes.length, 1024);
    assert.equal(peak(hann.amplitudes), 100);
    assert.ok(Math.abs(hann.amplitudes[100] - 1) < 0.01, `Hann keeps a tone's amplitude on its bin: ${hann.amplitudes[100]}`);
    for (const size of [32, 256, 4096]) {
        for (const windowFunction of ['boxcar', 'hann', 'hamming']) {
            const amplitude = 2.5;
            const at = live(tone(size, size / 4, amplitude, 1), windowFunction).amplitudes[size / 4];
            assert.ok(Math.abs(at - amplitude) <= 0.02 * amplitude, `${size} ${windowFunction}: ${at}`);
        }
    }
    assert.equal(Math.fround(hann.max), hann.amplitudes[100]);
    // three-float form: amplitude, 0, 0
    assert.deepEqual([hann.floats[301], hann.floats[302]], [0, 0]);
    for (const [size, bin, amplitude] of [[32, 3, 2.5], [256, 17, 0.75], [4096, 1000, 7]]) {
        const boxcar = live(tone(size, bin, amplitude, -3), 'boxcar');
        assert.equal(peak(boxcar.amplitudes), bin, `${size}`);
        assert.ok(Math.abs(boxcar.amplitudes[bin] - amplitude) < 1e-6 * amplitude, `${size}: ${boxcar.amplitudes[bin]}`);
        assert.ok(boxcar.amplitudes.every((a, k) => k === bin || a < 1e-6), `${size}: nothing beside the tone`);
    }
    for (const windowFunction of ['boxcar', 'hann', 'hamming']) {
        const flat = live(new Array(64).fill(4.25), windowFunction);
        assert.ok(flat.amplitudes.every((a) => a === 0), windowFunction);
        assert.deepEqual([flat.min, flat.max], [0, 0]);
    }
});

test('the live transform matches a direct DFT', () => {
    const { g } = load();
    const input = Float64Array.from({ length: 64 }, (_, i) => Math.sin(i * 0.7) + (i % 5) * 0.3 - 0.2 * (i % 3));
    const { re, im } = g('FFTContinuousCompute').transform(input);
    for (let k = 0; k < 64; ++k) {
        let r = 0;
        let m = 0;
        for (let i = 0; i < 64; ++i) {
            r += input[i] * Math.cos((2 * Math.PI * k * i) / 64);
            m -= input[i] * Math.sin((2 * Math.PI * k * i) / 64);
        }
        assert.ok(Math.abs(re[k] - r) < 1e-9 && Math.abs(im[k] - m) < 1e-9, `bin ${k}`);
    }
});

test('fetched spectra: 3,000 samples are padded to 4,096, a boxcar tone keeps its amplitude, a constant gives zeros', () => {
    const { fetched } = load();
    // 3,000 samples of a tone at 0.1 of the sample rate: bin 409.6 of 4,096
    const values = Array.from({ length: 3000 }, (_, i) => 2 + Math.sin(2 * Math.PI * 0.1 * i));
    const padded = fetched(values, 'hann');
    assert.equal(padded.fftSize, 4096);
    assert.equal(padded.amplitudes.length, 2048);
    assert.ok(Math.abs(peak(padded.amplitudes) - 409.6) <= 1);
    // a quarter of the sample rate falls on a bin of every padded size: padding and window keep the amplitude
    for (const count of [3000, 40000, 65536]) {
        const quarter = Array.from({ length: count }, (_, i) => -7 + 1.5 * Math.sin((Math.PI * i) / 2 + 0.4));
        for (const windowFunction of ['boxcar', 'hann', 'hamming']) {
            const spectrum = fetched(quarter, windowFunction);
            const bin = spectrum.fftSize / 4;
            assert.equal(peak(spectrum.amplitudes), bin, `${count} ${windowFunction}`);
            assert.ok(Math.abs(spectrum.amplitudes[bin] - 1.5) <= 0.03, `${count} ${windowFunction}: ${spectrum.amplitudes[bin]}`);
        }
    }
    const exact = fetched(tone(1024, 64, 3, 1000), 'boxcar');
    assert.equal(exact.fftSize, 1024);
    assert.equal(peak(exact.amplitudes), 64);
    assert.ok(Math.abs(exact.amplitudes[64] - 3) < 1e-3, `${exact.amplitudes[64]}`);
    for (const windowFunction of ['boxcar', 'hann', 'hamming']) {
        const flat = fetched(new Array(100).fill(123.456), windowFunction);
        assert.equal(flat.amplitudes.length, 64);
        assert.ok(flat.amplitudes.every((a) => a === 0), windowFunction);
    }
});

test('the live ring: oldest first to the worker, cleared when the interval changes', () => {
    const { g } = load();
    const posted = [];
    g('TimeSeriesWidgetStream = { makeWorker: null }').makeWorker = () => ({ postMessage: (message) => posted.push(message),
                                                                              terminate() {} });
    const owner = { fftSize: 4, windowFunction: 'hann', interval: null };
    const ring = new (g('FFTContinuous'))(owner);
    const points = (values) => values.map((value, i) => ({ timestamp: i, value }));
    ring.jsonHandler(points([1, 2, 3]), 1000);
    ring.jsonHandler(points([4, 5]), 1000);
    const samples = (message) => Array.from(new Float64Array(message.buffer));
    assert.deepEqual(samples(posted[0]), [0, 1, 2, 3]);
    assert.deepEqual(samples(posted[1]), [2, 3, 4, 5]);
    assert.equal(posted[1].config.windowFunction, 'hann');
    ring.jsonHandler(points([9]), 2000);
    assert.deepEqual(samples(posted[2]), [0, 0, 0, 9]);
    assert.equal(owner.interval, 2000);
});
