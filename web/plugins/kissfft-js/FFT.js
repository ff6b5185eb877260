// Browser face of the KISS FFT module loaded by KissFFT.js: FFT (complex, interleaved re/im) and FFTR (real
// input, size + 2 outputs), each with forward, inverse and dispose.
(function (window) {
    'use strict';
    const module = window.KissFFTModule({});
    const fftrAlloc = module.cwrap('kiss_fftr_alloc', 'number', ['number', 'number', 'number', 'number']);
    const fftr = module.cwrap('kiss_fftr', 'void', ['number', 'number', 'number']);
    const fftri = module.cwrap('kiss_fftri', 'void', ['number', 'number', 'number']);
    const fftrFree = module.cwrap('kiss_fftr_free', 'void', ['number']);
    const fftAlloc = module.cwrap('kiss_fft_alloc', 'number', ['number', 'number', 'number', 'number']);
    const fft = module.cwrap('kiss_fft', 'void', ['number', 'number', 'number']);
    const fftFree = module.cwrap('kiss_fft_free', 'void', ['number']);
    const view = (pointer, length) => new Float32Array(module.HEAPU8.buffer, pointer, length);

    class FFT {
        constructor(size) {
            this.size = size;
            this.fcfg = fftAlloc(size, false);
            this.icfg = fftAlloc(size, true);
            this.inptr = module._malloc(size * 16);
            this.outptr = this.inptr + size * 8;
        }

        forward(input) {
            view(this.inptr, this.size * 2).set(input);
            fft(this.fcfg, this.inptr, this.outptr);
            return view(this.outptr, this.size * 2);
        }

        inverse(input) {
            view(this.inptr, this.size * 2).set(input);
            fft(this.icfg, this.inptr, this.outptr);
            return view(this.outptr, this.size * 2);
        }

        dispose() {
            module._free(this.inptr);
            fftFree(this.fcfg);
            fftFree(this.icfg);
        }
    }

    class FFTR {
        constructor(size) {
            this.size = size;
            this.fcfg = fftrAlloc(size, false);
            this.icfg = fftrAlloc(size, true);
            this.rptr = module._malloc(size * 4 + (size + 2) * 4);
            this.cptr = this.rptr + size * 4;
        }

        forward(real) {
            view(this.rptr, this.size).set(real);
            fftr(this.fcfg, this.rptr, this.cptr);
            return view(this.cptr, this.size + 2);
        }

        inverse(complex) {
            view(this.cptr, this.size + 2).set(complex);
            fftri(this.icfg, this.cptr, this.rptr);
            return view(this.rptr, this.size);
        }

        dispose() {
            module._free(this.rptr);
            fftrFree(this.fcfg);
            fftrFree(this.icfg);
        }
    }

    window.FFT = FFT;
    window.FFTR = FFTR;
})(window);
