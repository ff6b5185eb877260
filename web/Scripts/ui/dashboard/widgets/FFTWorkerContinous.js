// The live spectrum of one stream: its ring of the newest fftSize samples, mean removed and windowed, through a
// recursive radix-2 transform, as amplitudes 2|X_k|/N of bins 0 to N/2 - 1 in three-float form.
// Request {buffer: the samples oldest first (Float32Array or Float64Array bytes, transferred), config
// {windowFunction}}; reply {buffer: Float32Array bytes, three floats per bin, minMaxPower {min, max}}.
'use strict';

class FFTContinuousCompute {
    // Multiplies the values in place by the window; i runs over the sample positions 0 to n - 1.
    static applyWindow(values, name, n = values.length) {
        if (name !== 'hann' && name !== 'hamming') {
            return values;
        }
        const step = (2 * Math.PI) / (n - 1);
        const [a, b] = name === 'hann' ? [0.5, 0.5] : [0.54, 0.46];
        for (let i = 0; i < n; ++i) {
            values[i] *= a - b * Math.cos(step * i);
        }
        return values;
    }

    static twiddles(n) {
        let table = FFTContinuousCompute.tables.get(n);
        if (!table) {
            table = { cos: new Float64Array(n / 2), sin: new Float64Array(n / 2) };
            for (let k = 0; k < n / 2; ++k) {
                table.cos[k] = Math.cos((2 * Math.PI * k) / n);
                table.sin[k] = -Math.sin((2 * Math.PI * k) / n);
            }
            FFTContinuousCompute.tables.set(n, table);
        }
        return table;
    }

    // The complex transform of n real values (n a power of two, at least 2), decimation in time: each half
    // of the output is the transform of the even or odd samples, read with a doubled stride.
    static transform(input, n = input.length) {
        const re = new Float64Array(n);
        const im = new Float64Array(n);
        const table = FFTContinuousCompute.twiddles(n);
        FFTContinuousCompute.recurse(re, im, 0, input, 0, 1, n, table);
        return { re, im };
    }

    static recurse(re, im, out, input, at, stride, n, table) {
        if (n === 2) {
            const a = input[at];
            const b = input[at + stride];
            re[out] = a + b;
            re[out + 1] = a - b;
            im[out] = 0;
            im[out + 1] = 0;
            return;
        }
        const half = n >> 1;
        FFTContinuousCompute.recurse(re, im, out, input, at, stride * 2, half, table);
        FFTContinuousCompute.recurse(re, im, out + half, input, at + stride, stride * 2, half, table);
        const cos = table.cos;
        const sin = table.sin;
        for (let k = 0, t = 0; k < half; ++k, t += stride) {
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
        const floats = new Float32Array(bins * 3);
        let min = Infinity;
        let max = -Infinity;
        for (let k = 0; k < bins; ++k) {
            const amplitude = (2 * Math.hypot(re[k], im[k])) / n;
            floats[k * 3] = amplitude;
            min = Math.min(min, amplitude);
            max = Math.max(max, amplitude);
        }
        return { floats, min, max };
    }
}
FFTContinuousCompute.tables = new Map();

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
    self.onmessage = (event) => {
        const { buffer, config, type } = event.data;
        const samples = type === 'double' ? new Float64Array(buffer) : new Float32Array(buffer);
        const { floats, min, max } = FFTContinuousCompute.spectrum(samples, (config || {}).windowFunction);
        self.postMessage({ buffer: floats.buffer, minMaxPower: { min, max } }, [floats.buffer]);
    };
}
