// Memory while a device streams and no screen shows its data: one simulated inertial device streams every data
// class at its highest rate into the program (headless) for 30 minutes; the resident memory of the program's own
// process and of its page's renderer is printed at 1, 10, 20 and 30 minutes, with the change over the last ten.
// The renderer's memory rises and falls by some tens of megabytes with each collection of the page's script
// heap, so each figure is the median of the readings of the half minute before the mark; their range is shown.
//
//   node bench/page-memory.mjs [minutes]      (QUENNIX_BINARY_DIR names the build folder, default "build")
//
// The goal: both stay flat, the last ten minutes within 5 %.
import { startProgram } from '../tests/e2e/support/program.mjs';
import { waitForStartup } from '../tests/e2e/support/app.mjs';
import { streamingDevice, memoryOf, megabytes, programPid } from './support/streaming.mjs';

const minutes = Number(process.argv[2] || 30);
const marks = [...new Set([1, 10, 20, 30].filter((m) => m < minutes).concat([minutes]))];

const program = await startProgram({ lifetime: (minutes + 5) * 60000 });
let device = null;
try {
  await waitForStartup(program.page, 120000);
  const pid = programPid(program.port);
  device = await streamingDevice(program.page);
  console.log(`streaming from ${device.name}; memory at ${marks.join(', ')} minutes`);
  const started = Date.now();
  const samples = [];
  const span = 30000;
  const every = 3000;
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const range = (values) => `${megabytes(Math.min(...values))}-${megabytes(Math.max(...values))}`;
  for (const mark of marks) {
    const readings = [];
    for (let at = mark * 60000 - span; at <= mark * 60000; at += every) {
      await new Promise((resolve) => setTimeout(resolve, Math.max(0, started + at - Date.now())));
      readings.push(memoryOf(pid));
    }
    const program = readings.map((r) => r.program);
    const renderer = readings.map((r) => r.renderer);
    const memory = { program: median(program), renderer: median(renderer) };
    samples.push({ mark, ...memory });
    console.log(`${String(mark).padStart(3)} min: program ${megabytes(memory.program)} MB (${range(program)}), ` +
                `renderer ${megabytes(memory.renderer)} MB (${range(renderer)})`);
  }
  const last = samples[samples.length - 1];
  const tenBefore = samples.filter((s) => s.mark <= last.mark - 10).pop() ?? samples[0];
  for (const which of ['program', 'renderer']) {
    const change = (last[which] - tenBefore[which]) / tenBefore[which] * 100;
    console.log(`${which}: ${change >= 0 ? '+' : ''}${change.toFixed(1)} % from ${tenBefore.mark} to ${last.mark} minutes ` +
                `(goal: within 5 %)`);
  }
} finally {
  await device?.stop();
  await program.stop();
  program.cleanUp();
}
