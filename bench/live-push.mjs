// Live data from many fast devices to the page: N simulated inertial devices each stream two sensor vectors at
// 1 kHz without a time field (so a point's collectedTime is its arrival), stored, with a continuous poll request for
// both as a status quick view makes. A page subscriber of each device notes, for every point it sees, how long after
// its collectedTime that was.
//
//   node bench/live-push.mjs [--devices N] [--seconds S]     (defaults 10 and 60; QUENNIX_BINARY_DIR names the build)
//
// Goals: p99 under 20 ms; every 10-s window under that; each device's points at 1000 per second +-2 %; resident
// memory after S seconds within 10 % of that after 10 s. The last line sums it up. Before it: per push, how late its
// newest point came (what is left without the wait for a push), and a baseline measured in the same run, an empty
// script's round trip through the page, which tells how much a loaded machine adds on its own.
import { startProgram, eventually } from '../tests/e2e/support/program.mjs';
import { waitForStartup } from '../tests/e2e/support/app.mjs';
import { addInertialSimulator } from '../tests/e2e/support/devices.mjs';
import { memoryOf, megabytes, programPid } from './support/streaming.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at >= 0 ? Number(process.argv[at + 1]) : fallback;
};
const count = option('--devices', 10);
const seconds = option('--seconds', 60);
const FIELDS = [0x8004, 0x8005];
const RATE = 1000;
const FRAME_MS = 1000 / 60;

const quantile = (sorted, q) => (sorted.length === 0 ? NaN : sorted[Math.min(sorted.length - 1,
                                                                            Math.floor(q * sorted.length))]);

const program = await startProgram({ lifetime: (seconds + 180) * 1000 });
const devices = [];
try {
  const { page } = program;
  await waitForStartup(page, 120000);
  const pid = programPid(program.port);
  for (let i = 0; i < count; ++i) {
    devices.push(await addInertialSimulator(page, ['--stream', '0x80:0x04/1+0x05/1',
                                                   '--serial', `9990.${String(100 + i).padStart(5, '0')}`]));
  }
  await eventually(() => page.evaluate((names) => names.every(
    (name) => quennix.deviceHierarchy.local.sensors[name]?.connected), devices.map((d) => d.name)), 60000);
  // One subscriber per device: per second of arrival, the latencies (ms) and the count of each field's points.
  // Kept in typed arrays: an object per point would be the page's largest garbage and lengthen its collections.
  // They are made large enough for the whole run at once: growing them while measuring (all devices' arrays at
  // the same moment) makes the page collect its garbage then and stalls every push for tens of milliseconds.
  await page.evaluate(({ names, fields, capacity }) => {
    class Pairs {
      constructor(pairs) { this.values = new Float64Array(2 * pairs); this.length = 0; }
      push(at, ms) {
        if (this.length + 2 > this.values.length) {
          const grown = new Float64Array(this.values.length * 2);
          grown.set(this.values);
          this.values = grown;
        }
        this.values[this.length++] = at;
        this.values[this.length++] = ms;
      }
      // The [at, ms] pairs with `from` <= at < `to`.
      between(from, to) {
        const found = [];
        for (let i = 0; i < this.length; i += 2) {
          if (this.values[i] >= from && this.values[i] < to) found.push([this.values[i], this.values[i + 1]]);
        }
        return found;
      }
    }
    window.__livePush = {};
    for (const name of names) {
      const sensor = quennix.deviceHierarchy.local.sensors[name];
      const record = { latencies: new Pairs(capacity * fields.length), perSecond: new Map(), pushes: new Pairs(capacity) };
      window.__livePush[name] = record;
      sensor.monitoredDataSubscribers.add({
        updateUI(monitored) {
          const now = performance.timeOrigin + performance.now();
          const second = Math.floor(now / 1000);
          // One value of each vector stands for its point: the first series of each field. Kept lean, as the
          // page runs this for every push of every device along with what is measured.
          let newest = 0;
          for (const field of fields) {
            const byKey = monitored[field];
            let first;
            for (const key in byKey) {
              first = byKey[key];
              break;
            }
            if (first === undefined) continue;
            for (const point of first) {
              const collected = point.collectedTime / 1e6;
              if (collected > newest) newest = collected;
              record.latencies.push(now, now - collected);
            }
            if (field === fields[0]) record.perSecond.set(second, (record.perSecond.get(second) || 0) + first.size);
          }
          // Per push, its newest point: what pacing and transport cost apart from the wait for the push.
          if (newest > 0) record.pushes.push(now, now - newest);
        },
      });
      sensor.api_addContinuousPollRequest(`${name}-live-push`, fields).catch((error) => console.error(error));
    }
  }, { names: devices.map((d) => d.name), fields: FIELDS, capacity: (seconds + 30) * RATE });

  const started = Date.now();
  const wait = (until) => new Promise((resolve) => setTimeout(resolve, Math.max(0, until - Date.now())));
  // The baseline of this machine at this load: round trips of an empty script through the page, as pushes go.
  const baseline = [];
  let measuring = true;
  const measured = (async () => {
    while (measuring) {
      const from = performance.now();
      await page.evaluate(() => 0);
      baseline.push(performance.now() - from);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  })();
  await wait(started + 10000);
  const memoryAt10 = memoryOf(pid).program;
  await wait(started + seconds * 1000);
  const memoryAtEnd = memoryOf(pid).program;
  measuring = false;
  await measured;

  const result = await page.evaluate(({ from, to }) => Object.fromEntries(Object.entries(window.__livePush).map(
    ([name, record]) => [name, {
      latencies: record.latencies.between(from, to),
      perSecond: [...record.perSecond].filter(([second]) => second * 1000 >= from && (second + 1) * 1000 <= to),
      pushes: record.pushes.between(from, to).map(([, ms]) => ms),
    }])), { from: started + 2000, to: started + seconds * 1000 });

  const all = Object.values(result).flatMap((r) => r.latencies);
  const sorted = all.map(([, ms]) => ms).sort((a, b) => a - b);
  const p50 = quantile(sorted, 0.5);
  const p99 = quantile(sorted, 0.99);
  const windows = [];
  for (let from = started + 2000; from + 10000 <= started + seconds * 1000; from += 10000) {
    const window10 = all.filter(([at]) => at >= from && at < from + 10000).map(([, ms]) => ms).sort((a, b) => a - b);
    windows.push(quantile(window10, 0.99));
  }
  const worst = Math.max(0, ...windows);
  const received = Object.values(result).map((r) => {
    const total = r.perSecond.reduce((sum, [, n]) => sum + n, 0);
    return r.perSecond.length === 0 ? 0 : total / r.perSecond.length / RATE * 100;
  });
  const receivedLow = Math.min(...received);
  for (const [name, share] of Object.entries(result).map(([n], i) => [n, received[i]])) {
    console.log(`${name}: ${share.toFixed(1)} % of ${RATE} points per second`);
  }
  const memoryChange = (memoryAtEnd - memoryAt10) / memoryAt10 * 100;
  console.log(`memory: ${megabytes(memoryAt10)} MB after 10 s, ${megabytes(memoryAtEnd)} MB after ${seconds} s ` +
              `(${memoryChange >= 0 ? '+' : ''}${memoryChange.toFixed(1)} %, goal within 10 %)`);
  const pushes = Object.values(result).flatMap((r) => r.pushes).sort((a, b) => a - b);
  baseline.sort((a, b) => a - b);
  console.log(`per push, its newest point: p50 ${quantile(pushes, 0.5).toFixed(1)} ms, p99 ` +
              `${quantile(pushes, 0.99).toFixed(1)} ms; ${(pushes.length / count / (seconds - 2)).toFixed(0)} pushes ` +
              `per device per second`);
  console.log(`baseline, an empty script's round trip through the page: p50 ${quantile(baseline, 0.5).toFixed(1)} ` +
              `ms, p99 ${quantile(baseline, 0.99).toFixed(1)} ms`);
  console.log(`p99 of each 10-s window from 2 s on: ${windows.map((ms) => ms.toFixed(1)).join(', ')} ms`);
  console.log(`goals: p99 under 20 ms, every 10-s window under 20 ms, 98-102 % received`);
  console.log(`live push: p50 ${p50.toFixed(1)} ms, p99 ${p99.toFixed(1)} ms, p99/frame ${(p99 / FRAME_MS).toFixed(2)}, ` +
              `worst 10 s p99 ${worst.toFixed(1)} ms, received ${receivedLow.toFixed(1)} %`);
} finally {
  for (const device of devices) device.simulator.stop();
  await program.stop();
  program.cleanUp();
}
