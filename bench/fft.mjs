// Spectrum speed in the program's headless Chromium, 65,536 samples, each pair measured in turns in one worker
// of the kind the page uses:
//  - fft-fetched: the fetched spectrum (mean removal and window as the page does them, then the spectrum
//    worker's padding, KISS FFT real transform and amplitudes in three-float form) beside KISS FFT's real
//    transform (FFTR) with a plain amplitude loop on the same samples;
//  - fft-live: the live worker's radix-2 transform beside KISS FFT's complex transform (FFT).
// Both sides of a pair are first run 40 times, so each is measured at its optimised speed.
// Goal: each at most 1.5 times its reference. Prints "RESULT <name> <ms> <reference ms> <ratio>" (medians).
//
//   node bench/fft.mjs [rounds]      (QUENNIX_BINARY_DIR names the build folder, default "build")
import { startProgram } from '../tests/e2e/support/program.mjs';
import { waitForStartup } from '../tests/e2e/support/app.mjs';

const rounds = Number(process.argv[2] || 60);
const program = await startProgram({ lifetime: 10 * 60000 });
try {
  await waitForStartup(program.page, 120000);
  const results = await program.page.evaluate(async (rounds) => {
    const base = new URL('.', location.href).href;
    const scripts = ['Scripts/utils/Utils.js', 'plugins/kissfft-js/KissFFT.js', 'plugins/kissfft-js/FFT.js',
                     'Scripts/ui/dashboard/widgets/FFTWorkerContinous.js', 'Scripts/ui/dashboard/widgets/FFTProcessor.js',
                     'Scripts/ui/dashboard/widgets/WidgetStreamFFT.js'].map((path) => base + path);
    const body = `
      self.WorkerGlobalScope = undefined; // the scripts' own message handlers stay off
      self.window = self;
      importScripts(...${JSON.stringify(scripts)});
      const N = 65536;
      const floats = new Float32Array(N * 3);
      const values = new Float64Array(N);
      for (let i = 0; i < N; ++i) {
        values[i] = 3 + Math.sin(2 * Math.PI * 0.05 * i) + 0.1 * Math.sin(i * 1.7);
        floats.set(Utils.doubleToFloats(values[i]), i * 3);
      }
      const fftr = new FFTR(N);
      const fft = new FFT(N);
      const transformOf = () => fftr;
      const timed = (work) => { const t0 = performance.now(); work(); return performance.now() - t0; };
      const fetched = () => {
        const prepared = FFTChunked.prepare(floats, floats.length, 'hann');
        return FFTProcessorCompute.spectrum(prepared, prepared.length, transformOf).freqBuffer;
      };
      const fetchedReference = () => {
        const real = new Float32Array(N);
        for (let i = 0; i < N; ++i) real[i] = floats[i * 3];
        const complex = fftr.forward(real);
        const out = new Float32Array(N / 2 * 3);
        for (let k = 0; k < N / 2; ++k) out[k * 3] = 2 * Math.hypot(complex[2 * k], complex[2 * k + 1]) / N;
        return out;
      };
      const live = () => FFTContinuousCompute.transform(values);
      const interleaved = new Float32Array(N * 2); // kept, as the live worker keeps its arrays
      const liveReference = () => {
        for (let i = 0; i < N; ++i) interleaved[2 * i] = values[i];
        return fft.forward(interleaved);
      };
      const median = (list) => list.slice().sort((a, b) => a - b)[Math.floor(list.length / 2)];
      const pair = (a, b) => {
        for (let i = 0; i < 40; ++i) { a(); b(); } // both at their steady speed
        const ta = [];
        const tb = [];
        for (let i = 0; i < ${rounds}; ++i) { ta.push(timed(a)); tb.push(timed(b)); }
        return [median(ta), median(tb)];
      };
      postMessage({ fetched: pair(fetched, fetchedReference), live: pair(live, liveReference) });`;
    const worker = new Worker(URL.createObjectURL(new Blob([body], { type: 'text/javascript' })));
    return new Promise((resolve, reject) => {
      worker.onmessage = (event) => {
        worker.terminate();
        resolve(event.data);
      };
      worker.onerror = (event) => reject(new Error(event.message));
    });
  }, rounds);
  for (const [name, [ms, reference]] of [['fft-fetched', results.fetched], ['fft-live', results.live]]) {
    console.log(`RESULT ${name} ${ms.toFixed(3)} ${reference.toFixed(3)} ${(ms / reference).toFixed(2)}`);
  }
} finally {
  await program.stop();
}
