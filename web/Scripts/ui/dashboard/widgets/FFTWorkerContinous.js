// The live spectrum of one stream: its ring of the newest fftSize samples, mean removed and windowed, through a
// recursive radix-2 transform, as amplitudes 2|X_k|/S of bins 0 to N/2 - 1 in three-float form, S the sum of the
// window's weights (N for boxcar), so that a sine of amplitude A on a bin reads A with every window.
// Needs FFTWindow (WidgetStreamFFT.js). Request {buffer: the samples oldest first (Float32Array or Float64Array bytes, transferred), config
// {windowFunction}}; reply {buffer: Float32Array bytes, three floats per bin, minMaxPower {min, max}}.
'use strict';

class FFTContinuousCompute {
    // Multiplies the values in place by the window (boxcar leaves them).
    static applyWindow(values, name, n = values.length) {
        const table = FFTWindow.table(name, n);
        if (!table) {
            return values;
        }
        for (let i = 0; i < n; ++i) {
            values[i] *= table[i];
        }
        return values;
    }

    // The twiddle factors of a size, with its scratch arrays.
    static twiddles(n) {
        let table = FFTContinuousCompute.tables.get(n);
        if (!table) {
            table = { cos: new Float64Array(n / 2), sin: new Float64Array(n / 2), zr: new Float64Array(n / 2),
                      zi: new Float64Array(n / 2), re: new Float64Array(n), im: new Float64Array(n) };
            for (let k = 0; k < n / 2; ++k) {
                table.cos[k] = Math.cos((2 * Math.PI * k) / n);
                table.sin[k] = -Math.sin((2 * Math.PI * k) / n);
            }
            FFTContinuousCompute.tables.set(n, table);
        }
        return table;
    }

    // The complex transform of n real values (n a power of two, at least 4) by decimation in time: the even and
    // odd samples' transforms come from one complex transform of half the size (evens real, odds imaginary),
    // itself split recursively into halves of even and odd samples read with a doubled stride.
    // The arrays returned are the size's own, valid until its next transform.
    static transform(input, n = input.length) {
        const half = n / 2;
        const table = FFTContinuousCompute.twiddles(n);
        const { zr, zi, re, im } = table;
        FFTContinuousCompute.recurse(zr, zi, 0, input, 0, 2, half, table, 2);
        const cos = table.cos;
        const sin = table.sin;
        for (let k = 0; k < half; ++k) {
            const j = k === 0 ? 0 : half - k;
            // E = (Z_k + conj Z_j) / 2, O = (Z_k - conj Z_j) / 2i
            const er = (zr[k] + zr[j]) / 2;
            const ei = (zi[k] - zi[j]) / 2;
            const or = (zi[k] + zi[j]) / 2;
            const oi = -(zr[k] - zr[j]) / 2;
            const wr = cos[k];
            const wi = sin[k];
            const tr = or * wr - oi * wi;
            const ti = or * wi + oi * wr;
            re[k] = er + tr;
            im[k] = ei + ti;
            re[k + half] = er - tr;
            im[k + half] = ei - ti;
        }
        return { re, im };
    }

    // The transform of n complex samples, sample m being (input[at + m x stride], input[at + m x stride + 1]);
    // twiddle: the step through the whole size's table for one bin at this size.
    static recurse(re, im, out, input, at, stride, n, table, twiddle) {
        if (n === 2) {
            const ar = input[at];
            const ai = input[at + 1];
            const br = input[at + stride];
            const bi = input[at + stride + 1];
            re[out] = ar + br;
            im[out] = ai + bi;
            re[out + 1] = ar - br;
            im[out + 1] = ai - bi;
            return;
        }
        if (n === 4) {
            // the two levels below unrolled: halves of samples (0, 2) and (1, 3), twiddles 1 and -i
            const s2 = 2 * stride;
            const ar = input[at];
            const ai = input[at + 1];
            const br = input[at + stride];
            const bi = input[at + stride + 1];
            const cr = input[at + s2];
            const ci = input[at + s2 + 1];
            const dr = input[at + s2 + stride];
            const di = input[at + s2 + stride + 1];
            const e0r = ar + cr;
            const e0i = ai + ci;
            const e1r = ar - cr;
            const e1i = ai - ci;
            const o0r = br + dr;
            const o0i = bi + di;
            const o1r = br - dr;
            const o1i = bi - di;
            re[out] = e0r + o0r;
            im[out] = e0i + o0i;
            re[out + 2] = e0r - o0r;
            im[out + 2] = e0i - o0i;
            re[out + 1] = e1r + o1i;
            im[out + 1] = e1i - o1r;
            re[out + 3] = e1r - o1i;
            im[out + 3] = e1i + o1r;
            return;
        }
        const half = n >> 1;
        FFTContinuousCompute.recurse(re, im, out, input, at, stride * 2, half, table, twiddle * 2);
        FFTContinuousCompute.recurse(re, im, out + half, input, at + stride, stride * 2, half, table, twiddle * 2);
        const cos = table.cos;
        const sin = table.sin;
        for (let k = 0, t = 0; k < half; ++k, t += twiddle) {
            const e = out + k;
            const o = e + half;
            const wr = cos[t];
            const wi = sin[t];
            const xr = re[o] * wr - im[o] * wi;
            const xi = re[o] * wi + im[o] * wr;
            re[o] = re[e] - xr;
            im[o] = im[e] - xi;
            re[e] += xr;
            im[e] += xi;
        }
    }

    // samples: the ring oldest first. Returns {floats: three per bin (amplitude, 0, 0), min, max}.
    static spectrum(samples, windowFunction) {
        const n = samples.length;
        const values = Float64Array.from(samples);
        let mean = 0;
        for (let i = 0; i < n; ++i) {
            mean += values[i];
        }
        mean /= n;
        for (let i = 0; i < n; ++i) {
            values[i] -= mean;
        }
        FFTContinuousCompute.applyWindow(values, windowFunction);
        const { re, im } = FFTContinuousCompute.transform(values);
        const bins = n / 2;
        const scale = 2 / FFTWindow.sum(windowFunction, n);
        const floats = new Float32Array(bins * 3);
        let min = Infinity;
        let max = -Infinity;
        for (let k = 0; k < bins; ++k) {
            const amplitude = scale * Math.hypot(re[k], im[k]);
            floats[k * 3] = amplitude;
            min = Math.min(min, amplitude);
            max = Math.max(max, amplitude);
        }
        return { floats, min, max };
    }
}
FFTContinuousCompute.tables = new Map();

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
    importScripts('WidgetStreamFFT.js'); // FFTWindow
    self.onmessage = (event) => {
        const { buffer, config, type } = event.data;
        const samples = type === 'double' ? new Float64Array(buffer) : new Float32Array(buffer);
        const { floats, min, max } = FFTContinuousCompute.spectrum(samples, (config || {}).windowFunction);
        self.postMessage({ buffer: floats.buffer, minMaxPower: { min, max } }, [floats.buffer]);
    };
}
