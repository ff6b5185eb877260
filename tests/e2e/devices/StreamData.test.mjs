// Live data and CSV export through the program: a simulated inertial device that streams ten channels at
// 1,000 Hz from power-on, added over TCP; its channels and streams as page models, a widget of the registry fed
// by the live flow, and the export dialog writing a file that matches the level route's records.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator } from '../support/devices.mjs';
import { levelRecords } from '../support/storedRecords.mjs';

let app;
let device;
let sensorName;
// A stored point's time from the first seconds of the stream: the export's range starts after it.
let storedSince;
const output = mkdtempSync(join(tmpdir(), 'quennix-export-'));

before(async () => {
  device = await startSimulator(['inertial', '--tcp', '0', '--model', 'model_opx_kt5_25',
                                 '--stream', '0x80:0x04/1+0x05/1+0x06/1+0x17/1']);
  app = await sharedApp();
  sensorName = await app.page.evaluate(async (port) => {
    const added = await quennix.deviceHierarchy.local.api_connectIpDevice('127.0.0.1', port);
    return added.name;
  }, Number(device.address));
  // The channels reach the page through the activity poll once their first points are stored.
  await eventually(() => app.page.evaluate((name) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    return Boolean(sensor && sensor.channels.scaledAccelX && sensor.channels.scaledAmbientPressure);
  }, sensorName), 60000);
  storedSince = await app.page.evaluate(async (name) => {
    const stream = quennix.deviceHierarchy.local.sensors[name].channels.scaledAccelX.streams.timeseries;
    return (await stream.api_dataLatest()).timestamp.toString();
  }, sensorName);
});

after(async () => {
  await app?.finish();
  device?.stop();
  rmSync(output, { recursive: true, force: true });
});

// A stand-in widget in the registry that keeps what its stream pushes.
function addWidget(channelName) {
  return app.page.evaluate(({ name, channelName }) => {
    const widget = {
      repoIndex: null, pushes: 0, points: [], intervals: new Set(),
      setRepoIndex(index) { this.repoIndex = index; return Promise.resolve(); },
      updateRepoIndex(index) { this.repoIndex = index; return Promise.resolve(); },
      jsonHandler(globalId, points, interval) {
        this.pushes += 1;
        this.intervals.add(interval);
        for (const point of points) {
          this.points.push([point.timestamp.msw, point.timestamp.lsw, point.value]);
        }
      },
    };
    quennix.dataWidgetRepo.addItem(widget);
    window.__streamWidgets = window.__streamWidgets || {};
    window.__streamWidgets[channelName] = widget;
    const stream = quennix.deviceHierarchy.local.sensors[name].channels[channelName].streams.timeseries;
    return stream.api_startStreaming(widget.repoIndex).then(() => widget.repoIndex);
  }, { name: sensorName, channelName });
}

const widgetState = (channelName) => app.page.evaluate((key) => {
  const widget = window.__streamWidgets[key];
  return { pushes: widget.pushes, points: widget.points, intervals: Array.from(widget.intervals) };
}, channelName);

test('the channels are page models whose streams hold the sensor list\'s units', async () => {
  await app.reload();
  const check = await app.page.evaluate(async (name) => {
    const local = quennix.deviceHierarchy.local;
    const sensor = local.sensors[name];
    const list = await local.api_getSensors();
    list.readUint();
    let listed = null;
    for (const kind of ['cloud', 'wireless', 'inertial', 'displacement', 'rtk']) {
      for (let count = list.readUint(); count > 0; --count) {
        const info = Device.readSensorInfo(list, kind, 2);
        if (info.name === name) listed = info;
      }
    }
    const channels = Object.values(sensor.channels);
    const same = (unit, listedUnit) => unit.stored === listedUnit.storedUnit &&
      unit.preferred === listedUnit.preferredUnit && unit.slope === listedUnit.slope &&
      unit.offset === listedUnit.offset && unit.logged === Boolean(listedUnit.logged) &&
      BigInt(unit.timestamp.msw) * 2n ** 32n + BigInt(unit.timestamp.lsw) === BigInt(listedUnit.timestamp);
    return {
      count: channels.length,
      models: channels.every((c) => c instanceof Channel && c.streams.timeseries instanceof TimeseriesStream),
      units: listed.channels.map((c) => [c.name, c.streams[0].units.length,
        c.streams[0].units.every((u) => sensor.channels[c.name].streams.timeseries.units.some((held) => same(held, u)))]),
    };
  }, sensorName);
  assert.equal(check.count, 10);
  assert.ok(check.models);
  for (const [channel, listedCount, held] of check.units) {
    assert.ok(listedCount > 0, `${channel} lists its units`);
    assert.ok(held, `${channel} holds the units of the list`);
  }
});

test('a widget of the registry starts the flow and gets calibrated points in time order; stopping ends them', async () => {
  const index = await addWidget('scaledAccelX');
  await addWidget('scaledGyroX');
  // Three seconds of device time, however long the machine takes to deliver them.
  await eventually(async () => {
    const { points } = await widgetState('scaledAccelX');
    return points.length > 0 && (points.at(-1)[0] * 2 ** 32 + points.at(-1)[1]) -
      (points[0][0] * 2 ** 32 + points[0][1]) >= 3e9;
  }, 60000);
  const { points, intervals } = await widgetState('scaledAccelX');
  const times = points.map(([msw, lsw]) => BigInt(msw) * 2n ** 32n + BigInt(lsw));
  const first = times[0];
  const inThreeSeconds = times.filter((t) => t - first < 3000000000n).length;
  assert.ok(inThreeSeconds >= 2500, `${inThreeSeconds} points in 3 s`);
  assert.deepEqual(intervals, [1000]);
  for (let i = 1; i < times.length; ++i) {
    assert.ok(times[i] > times[i - 1], `point ${i} after the one before`);
  }
  assert.ok(points.every(([, , value]) => typeof value === 'number' && Number.isFinite(value)));

  const stop = await app.page.evaluate(async ({ name, index }) => {
    const stream = quennix.deviceHierarchy.local.sensors[name].channels.scaledAccelX.streams.timeseries;
    await stream.api_stopStreaming(index);
    return { pushes: window.__streamWidgets.scaledAccelX.pushes, at: String(BigInt(Date.now()) * 1000000n) };
  }, { name: sensorName, index });
  // The other widget's pushes show the flow goes on; the stopped one gets at most a push that was on its way,
  // and no point from after the stop.
  const witness = (await widgetState('scaledGyroX')).pushes;
  await eventually(async () => (await widgetState('scaledGyroX')).pushes >= witness + 5, 30000);
  const stopped = await widgetState('scaledAccelX');
  assert.ok(stopped.pushes <= stop.pushes + 1, `${stopped.pushes - stop.pushes} pushes after the stop`);
  const last = stopped.points.at(-1);
  assert.ok(BigInt(last[0]) * 2n ** 32n + BigInt(last[1]) < BigInt(stop.at), 'no point from after the stop');
});

test('the export dialog writes two seconds of one channel in Unix time, as the level route has them', async () => {
  const { page } = app;
  const file = join(output, 'export.csv');
  app.dialog.answer(file);
  // Six seconds back, or where the stream had surely begun when this file started sooner than that.
  const [start, end] = await page.evaluate(({ name, since }) => {
    const stream = quennix.deviceHierarchy.local.sensors[name].channels.scaledAccelX.streams.timeseries;
    const from = new NerimTimestamp(Math.max(NerimTimestamp.now().sum - 6e9, Number(since) + 0.5e9));
    const to = new NerimTimestamp(from.sum + 2e9);
    window.__exportDialog = new DataExportModal([stream], from, to, { timeFormat: 'Unix' });
    return [from.toString(), to.toString()];
  }, { name: sensorName, since: storedSince });
  // Every point of the range has arrived once a later one is stored; the level route then writes out what the
  // level holds, so the export reads every point of the range.
  await eventually(() => page.evaluate(async ({ name, end }) => {
    const stream = quennix.deviceHierarchy.local.sensors[name].channels.scaledAccelX.streams.timeseries;
    const latest = await stream.api_dataLatest();
    return BigInt(latest.timestamp.toString()) > BigInt(end);
  }, { name: sensorName, end }), 30000);
  const records = await levelRecords(page, { sensor: sensorName, channel: 'scaledAccelX', start, end, rate: 1000 });
  await page.evaluate(() => window.__exportDialog.show());
  await page.locator('.data-export-modal .export-button').click();
  const notice = page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: 'CSV Export Complete' }) });
  await notice.waitFor({ state: 'visible', timeout: 60000 });
  assert.match(await notice.innerText(), /Successfully exported to export\.csv\./);
  assert.ok(app.dialog.asked().length > 0);

  const lines = readFileSync(file, 'utf8').trim().split('\n');
  const header = lines.findIndex((line) => line.startsWith('Time,'));
  assert.ok(header > 0, 'a data header');
  assert.ok(lines.includes('TimeFormat,Unix'));
  const rows = lines.slice(header + 1).map((line) => line.split(','));
  assert.ok(records.length >= 1500, `${records.length} records in two seconds`);
  assert.equal(rows.length, records.length, `rows ${rows[0][0]}..${rows.at(-1)[0]}, records ${records[0][0]}..${records.at(-1)[0]}, range ${start}..${end}`);
  rows.forEach(([time, value], i) => {
    assert.equal(time, records[i][0], `row ${i}`);
    assert.ok(Math.abs(Number(value) - records[i][1]) <= Math.abs(records[i][1]) * 1e-6 + 1e-12, `row ${i} value`);
  });
});

test('the activity poll marks the channels that receive data in the channel tree', async () => {
  const { page } = app;
  await page.evaluate(() => {
    const tree = new ChannelTree(jQuery('#channel-selector'));
    tree.buildTree(['timeseries'], () => {}, () => {}, 1);
    quennix.dataWidgetArea.channelTree = tree;
  });
  const marked = (key) => page.evaluate((nodeKey) => jQuery('#channel-selector li.tree-node')
    .filter((i, node) => node.getAttribute('data-key') === nodeKey).children('.tree-line').find('.active-dot').length, key);
  await eventually(async () => (await marked(`local${sensorName}scaledAccelX`)) === 1 &&
                               (await marked(`local/${sensorName}`)) === 1, 30000);
  await page.evaluate(() => quennix.dataWidgetArea.clearChannelTree());
});
