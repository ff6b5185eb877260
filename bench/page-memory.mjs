// Memory while devices stream, in one of three cases:
//   hidden     (the default) one simulated inertial device streams every data class at its highest rate into the
//              program and no screen shows its data;
//   graph      one device streams ten channels at 1,000 Hz into the Data tab's time-series graph of four of them
//              and two FFT gauges;
//   dashboard  ten devices stream twelve channels each at 1,000 Hz into a dashboard of every widget kind that
//              shows a local device's live data.
// The program runs headless for 30 minutes; the resident memory of its own process and of its page's renderer is
// printed at 1, 10, 20 and 30 minutes, then the change over the last ten as a ratio. The renderer's memory rises
// and falls by some tens of megabytes with each collection of the page's script heap, so each figure is the
// median of the readings of the half minute before the mark; their range is shown.
//
//   node bench/page-memory.mjs [--case hidden|graph|dashboard] [minutes]
//                                             (QUENNIX_BINARY_DIR names the build folder, default "build")
//
// The goal: both stay flat, the last ten minutes within 5 % (a ratio within 0.95-1.05), and the renderer under 1 GB.
import { startProgram } from '../tests/e2e/support/program.mjs';
import { waitForStartup } from '../tests/e2e/support/app.mjs';
import { streamingDevice, memoryOf, megabytes, programPid } from './support/streaming.mjs';
import { graphAndGauges, everyLiveWidget } from './support/liveWidgets.mjs';

const args = process.argv.slice(2);
const caseAt = args.indexOf('--case');
const name = caseAt >= 0 ? args.splice(caseAt, 2)[1] : 'hidden';
const CASES = {
  hidden: async (page) => {
    const device = await streamingDevice(page);
    return { what: `every class of ${device.name}, no screen showing it`, stop: () => device.stop() };
  },
  graph: async (page) => shownOnTheDataTab(page, graphAndGauges),
  dashboard: async (page) => shownOnTheDataTab(page, everyLiveWidget),
};
if (!CASES[name]) {
  console.error(`no case "${name}": ${Object.keys(CASES).join(', ')}`);
  process.exit(2);
}
const minutes = Number(args[0] || 30);
const marks = [...new Set([1, 10, 20, 30].filter((m) => m < minutes).concat([minutes]))];

async function shownOnTheDataTab(page, fill) {
  await page.setViewportSize({ width: 1920, height: 1080 });
  const { devices, shown } = await fill(page);
  return { what: `${devices.length} device(s) into ${shown.join(', ')} (widget, streams)`,
           stop: () => Promise.all(devices.map((d) => d.simulator.stop())) };
}

const program = await startProgram({ lifetime: (minutes + 5) * 60000 });
let shown = null;
try {
  await waitForStartup(program.page, 120000);
  const pid = programPid(program.port);
  shown = await CASES[name](program.page);
  console.log(`case ${name}: ${shown.what}; memory at ${marks.join(', ')} minutes`);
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
    const ratio = last[which] / tenBefore[which];
    const change = (ratio - 1) * 100;
    console.log(`${which}: ratio ${ratio.toFixed(3)} (${change >= 0 ? '+' : ''}${change.toFixed(1)} %) from ` +
                `${tenBefore.mark} to ${last.mark} minutes (goal: within 5 %)`);
  }
  const highest = Math.max(...samples.map((s) => s.renderer));
  console.log(`renderer: at most ${megabytes(highest)} MB at the marks (goal: under 1024 MB)`);
} finally {
  await shown?.stop();
  await program.stop();
  program.cleanUp();
}
