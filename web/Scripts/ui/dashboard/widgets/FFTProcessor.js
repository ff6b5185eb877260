// The spectrum of fetched samples: the first float of each three-float sample, zero-padded to a power of two
// N', through KISS FFT's real transform, as amplitudes 2|X_k|/N' of bins 0 to N'/2 - 1 in three-float form.
// Request {timeData (three floats per sample, transferred), fftSize (the floats of timeData to use)}; reply
// {result: "complete", freqBuffer, fftSize: N'} or {result: "failed", message}.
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
    static spectrum(timeData, floatCount, transformOf) {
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
        const freqBuffer = new Float32Array(bins * 3);
        for (let k = 0; k < bins; ++k) {
            freqBuffer[k * 3] = (2 * Math.hypot(complex[2 * k], complex[2 * k + 1])) / size;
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
            const { freqBuffer, fftSize } = FFTProcessorCompute.spectrum(timeData, event.data.fftSize, transformOf);
            self.postMessage({ result: 'complete', freqBuffer: freqBuffer.buffer, fftSize }, [freqBuffer.buffer]);
        } catch (error) {
            self.postMessage({ result: 'failed', message: String(error && error.message ? error.message : error) });
        }
    };
}
