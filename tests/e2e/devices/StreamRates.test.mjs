// Every simulated device streams at the rate it reports: for each device's stream as a user has it, a CSV export of
// ten seconds of stored time names one sample rate for the channel, and holds that many rows a second. The RTK
// device has no data set and streams nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator, addFromDialog, closeAddDevice } from '../support/devices.mjs';
import { addBaseStation, notice, closeNotices } from '../basestation/support.mjs';

let app;
const output = mkdtempSync(join(tmpdir(), 'quennix-rates-'));
const windowSeconds = 10;

before(async () => {
  app = await sharedApp();
});

after(async () => {
  await app?.finish();
  rmSync(output, { recursive: true, force: true });
});

// A device added over TCP from the add-device dialog, as a user adds it; resolves with its name.
async function connectOverTcp(args) {
  const { page } = app;
  const simulator = await startSimulator([...args, '--tcp', '0']);
  const names = () => page.evaluate(() => Object.keys(quennix.deviceHierarchy.local.sensors));
  const before = await names();
  // Notices stay until closed: the new connection's must be the only one of its title.
  await closeNotices(app);
  await page.click('#devices-link', { noWaitAfter: true });
  assert.match(await addFromDialog(page, simulator.address), / has been connected \(127\.0\.0\.1:\d+\)$/);
  await closeAddDevice(page);
  return eventually(async () => (await names()).find((name) => !before.includes(name)), 60000);
}

// A base station with one node of the README's model in its simulator's default settings, sampling
// non-synchronized.
async function sampleNode() {
  const node = '300';
  const base = await addBaseStation(app, ['--node', node, '--node-model', `${node}=kestro200`]);
  await eventually(() => app.page.evaluate((name) => Boolean(quennix.deviceHierarchy.local.sensors[name]), node), 60000);
  assert.equal(await app.page.evaluate(({ name, baseName }) => quennix.deviceHierarchy.local.sensors[name]
    .api_startNonSyncSampling(baseName), { name: node, baseName: base.name }), true);
  return node;
}

const cases = [
  { device: 'inertial, its sensor set streamed from power-on at decimation 2', channel: 'scaledAccelX',
    start: () => connectOverTcp(['inertial', '--model', 'model_opx_kt5_25', '--stream', '0x80:0x04/2+0x05/2']) },
  { device: 'inertial, its GNSS set streamed from power-on with its default fields', channel: 'gpsTimeTow',
    start: () => connectOverTcp(['inertial', '--model', 'model_opx_kt5_25', '--serial', '4115.00002', '--stream', '0x81']) },
  { device: 'displacement sensor, streaming from power-on', channel: 'displacementMillimeters',
    start: () => connectOverTcp(['displacement']) },
  { device: 'base station node, at its default sample rate', channel: 'ch1', start: sampleNode },
];

// The stored time of a channel's newest point, in nanoseconds, or 0n while it has none.
const latest = (sensor, channel) => app.page.evaluate(async ({ sensorName, channelName }) => {
  const stream = quennix.deviceHierarchy.local.sensors[sensorName]?.channels[channelName]?.streams.timeseries;
  try {
    return stream ? (await stream.api_dataLatest()).timestamp.toString() : '0';
  } catch {
    return '0'; // no point yet
  }
}, { sensorName: sensor, channelName: channel }).then(BigInt);

// The CSV export of one time-series stream between two stored times, from the export dialog.
async function exportCsv(sensor, channel, from, to, file) {
  const { page } = app;
  app.dialog.answer(file);
  await page.evaluate(({ sensorName, channelName, start, end }) => {
    const stream = quennix.deviceHierarchy.local.sensors[sensorName].channels[channelName].streams.timeseries;
    const stamp = (ns) => new NerimTimestamp([Number(BigInt(ns) >> 32n), Number(BigInt(ns) & 0xFFFFFFFFn)]);
    window.__exportDialog = new DataExportModal([stream], stamp(start), stamp(end), { timeFormat: 'Unix' });
    window.__exportDialog.show();
  }, { sensorName: sensor, channelName: channel, start: String(from), end: String(to) });
  await page.locator('.data-export-modal .export-button').click();
  await notice(app, 'CSV Export Complete');
  await closeNotices(app);
  await page.evaluate(() => window.__exportDialog.close());
  await page.locator('.data-export-modal').waitFor({ state: 'detached', timeout: 30000 });
  const lines = readFileSync(file, 'utf8').trim().split('\n');
  const info = lines.indexOf('CHANNEL_INFO');
  const names = lines[info + 1].split(',');
  const column = lines[info + 2].split(',');
  const data = lines.indexOf('DATA_START');
  return {
    info: Object.fromEntries(names.map((name, i) => [name, column[i]])),
    times: lines.slice(data + 2).map((line) => BigInt(line.split(',')[0])),
  };
}

test('every simulator\'s stream is stored at the rate it reports: the export names it and has its rows', async () => {
  const streams = [];
  for (const c of cases) streams.push({ ...c, sensor: await c.start() });
  // Ten seconds of stored time, once twelve are stored, ending a second before the newest point.
  const span = BigInt(windowSeconds + 2) * 1000000000n;
  const channels = (sensor) => app.page.evaluate((name) => Object.keys(quennix.deviceHierarchy.local.sensors[name]
    ?.channels ?? {}).join(' '), sensor);
  const firsts = await Promise.all(streams.map(async (s) => eventually(() => latest(s.sensor, s.channel), 60000)
    .catch(async () => assert.fail(`${s.device}: no ${s.channel} point is stored (channels ${await channels(s.sensor)})`))));
  const results = [];
  for (const [i, s] of streams.entries()) {
    const newest = await eventually(async () => {
      const time = await latest(s.sensor, s.channel);
      return time - firsts[i] >= span ? time : 0n;
    }, 120000).catch(() => assert.fail(`${s.device}: ${windowSeconds + 2} s are not stored`));
    const to = newest - 1000000000n;
    const from = to - BigInt(windowSeconds) * 1000000000n;
    const exported = await exportCsv(s.sensor, s.channel, from, to, join(output, `${s.sensor}.csv`));
    const rate = /^(\d+(?:\.\d+)?)Hz$/.exec(exported.info.SampleRate);
    assert.ok(rate, `${s.device}: one rate in hertz, not "${exported.info.SampleRate}"`);
    const expected = Number(rate[1]) * windowSeconds;
    const rows = exported.times.length;
    results.push(`${s.device}: ${exported.info.SampleRate}, ${rows} rows in ${windowSeconds} s`);
    // A point on either edge of the window may fall in or out of it.
    assert.ok(Math.abs(rows - expected) <= expected * 0.05 + 1,
              `${s.device}: ${exported.info.SampleRate} but ${rows} rows in ${windowSeconds} s`);
    assert.ok(exported.times.every((time, row) => time >= from && time <= to && (row === 0 || time > exported.times[row - 1])),
              `${s.device}: rows inside the window, in time order`);
  }
  console.log(`# ${results.join('; ')}`);
});

test('the displacement sensor\'s millimetre channel is stored in millimetres', async () => {
  const sensor = await connectOverTcp(['displacement', '--serial', '4201-00002']);
  const channel = 'displacementMillimeters';
  await eventually(() => latest(sensor, channel), 60000);
  const units = await app.page.evaluate(async ({ sensorName, channelName }) => {
    const stream = quennix.deviceHierarchy.local.sensors[sensorName].channels[channelName].streams.timeseries;
    const millimetres = VEXA.WirelessTypes.CalCoef_Unit.displacement_millimeters;
    // The stream's unit rows as the program keeps them: stored and preferred unit, time, slope, offset, logged.
    const xdr = await stream._request('units/', 1, true).get();
    xdr.readUint();
    const rows = [];
    for (let count = xdr.readUint(); count > 0; --count) {
      const [stored, preferred] = [xdr.readUint(), xdr.readUint()];
      xdr.readUint();
      xdr.readUint();
      rows.push([stored === millimetres, preferred === millimetres, xdr.readFloat(), xdr.readFloat()]);
      xdr.readBool();
    }
    return rows;
  }, { sensorName: sensor, channelName: channel });
  // The unit it was made with, and the same once its first point logged it.
  assert.ok(units.length > 0);
  for (const unit of units) assert.deepEqual(unit, [true, true, 1, 0]);
});
