// The spectrum of fetched samples: the first float of each three-float sample, zero-padded to a power of two
// N', through KISS FFT's real transform, as amplitudes 2|X_k|/S of bins 0 to N'/2 - 1 in three-float form, S
// being the sum of the window's weights over the samples (their count for no window): a sine of amplitude A
// on a bin reads A whatever the window and the padding.
// Request {timeData (three floats per sample, transferred), fftSize (the floats of timeData to use), windowSum};
// reply {result: "complete", freqBuffer, fftSize: N'} or {result: "failed", message}.
'use strict';

class FFTProcessorCompute {
    static paddedSize(samples) {
        let size = 2;
        while (size < samples) {
            size *= 2;
        }
        return size;
    }

    // transformOf(size) gives an object whose forward(real) returns size + 2 floats (re, im of bins 0..size/2).
    static spectrum(timeData, floatCount, transformOf, windowSum) {
        const samples = Math.floor(Math.min(floatCount, timeData.length) / 3);
        if (samples === 0) {
            return { freqBuffer: new Float32Array(0), fftSize: 0 };
        }
        const size = FFTProcessorCompute.paddedSize(samples);
        const real = new Float32Array(size);
        for (let i = 0; i < samples; ++i) {
            real[i] = timeData[i * 3];
        }
        const complex = transformOf(size).forward(real);
        const bins = size / 2;
        const scale = 2 / (windowSum > 0 ? windowSum : samples);
        const freqBuffer = new Float32Array(bins * 3);
        for (let k = 0; k < bins; ++k) {
            freqBuffer[k * 3] = scale * Math.hypot(complex[2 * k], complex[2 * k + 1]);
        }
        return { freqBuffer, fftSize: size };
    }
}

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
    self.window = self;
    importScripts('../../../../plugins/kissfft-js/KissFFT.js', '../../../../plugins/kissfft-js/FFT.js');
    const transforms = new Map();
    const transformOf = (size) => {
        if (!transforms.has(size)) {
            transforms.set(size, new FFTR(size));
        }
        return transforms.get(size);
    };
    self.onmessage = (event) => {
        try {
            const timeData = new Float32Array(event.data.timeData);
            const { freqBuffer, fftSize } = FFTProcessorCompute.spectrum(timeData, event.data.fftSize, transformOf,
                                                                              event.data.windowSum);
            self.postMessage({ result: 'complete', freqBuffer: freqBuffer.buffer, fftSize }, [freqBuffer.buffer]);
        } catch (error) {
            self.postMessage({ result: 'failed', message: String(error && error.message ? error.message : error) });
        }
    };
}
