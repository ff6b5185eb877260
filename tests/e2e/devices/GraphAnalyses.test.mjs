// The graph's analyses through the program: a simulated inertial device streams from power-on; a graph over a
// sensor channel gives "Stats" on its zoom range as a note with as many points as the level route has, and, in
// developer mode, "Map" of a graph over the GNSS latitude, longitude and height draws them through a stand-in map
// script on 127.0.0.1 as one point per record.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator } from '../support/devices.mjs';
import { levelRecords } from '../support/storedRecords.mjs';
import { startMapStandIn, allowLocalScripts } from '../support/mapStandIn.mjs';

let app;
let device;
let sensorName;
let mapServer;

before(async () => {
  mapServer = await startMapStandIn();
  // Acceleration at 100 Hz, a tenth of the base rate: at 1 kHz, a page on a busy machine falls behind the live
  // pushes by many seconds. The GNSS position comes at 4 Hz.
  device = await startSimulator(['inertial', '--tcp', '0', '--model', 'model_opx_kt5_25', '--stream', '0x80:0x04/10',
                                 '--stream', '0x81:0x03/1']);
  app = await sharedApp();
  sensorName = await app.page.evaluate(async (port) => {
    const added = await quennix.deviceHierarchy.local.api_connectIpDevice('127.0.0.1', port);
    return added.name;
  }, Number(device.address));
  await eventually(() => app.page.evaluate((name) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    return Boolean(sensor && ['scaledAccelX', 'latitude', 'longitude', 'heightAboveElipsoid']
      .every((channel) => sensor.channels[channel]));
  }, sensorName), 60000);
});

after(async () => {
  await app?.finish();
  device?.stop();
  mapServer?.close();
});

const widgetsOf = (key) => app.page.evaluate((key) => Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets)
  .filter((w) => w.type.key === key).map((w) => w.index), key);

// The count of the level-1 records of a channel's stream between two times (nanoseconds, both included).
const levelRecordCount = async (channel, start, end) =>
  (await levelRecords(app.page, { sensor: sensorName, channel, start, end })).length;

// A graph of the channels, its zoom view moved onto two seconds that lie wholly in the stored past.
async function graphOf(channels) {
  const index = await app.page.evaluate(async ({ name, channels }) => {
    const graph = quennix.dataWidgetArea.activeDash.grid.addWidgetByKey('NerimGraph');
    for (const channel of channels) {
      await graph.addStream(quennix.deviceHierarchy.local.sensors[name].channels[channel].streams.timeseries);
    }
    return graph.index;
  }, { name: sensorName, channels });
  await eventually(() => app.page.evaluate((i) => {
    const g = quennix.dataWidgetArea.activeDash.grid.dataWidgets[i];
    return g.zoom.start !== null && g.zoom.end !== null && g.zoom.end - g.zoom.start > 4000000000n;
  }, index), 60000);
  const range = await app.page.evaluate((i) => {
    const g = quennix.dataWidgetArea.activeDash.grid.dataWidgets[i];
    const end = g.zoom.end - 1500000000n;
    Object.assign(g.zoom.lock, { start: false, end: false });
    Object.assign(g.zoom, { start: end - 2000000000n, end });
    g.frameRequest();
    return [String(g.zoom.start), String(end)];
  }, index);
  // Every point of the range is stored once a later one is.
  await eventually(() => app.page.evaluate(async ({ name, channel, end }) => {
    const latest = await quennix.deviceHierarchy.local.sensors[name].channels[channel].streams.timeseries.api_dataLatest();
    return BigInt(latest.timestamp.toString()) > BigInt(end);
  }, { name: sensorName, channel: channels[0], end: range[1] }), 30000);
  return { index, range, locator: app.page.locator(`.data-widget[data-index="${index}"]`) };
}

const calvexOptions = (graph) => graph.locator('.widget-task[data-task="calvex"] button').evaluateAll(
  (buttons) => buttons.map((b) => [b.getAttribute('data-option'), !b.disabled]));

test('the graph\'s "Stats" on its zoom range gives a note with as many points as the level route has', async () => {
  const { page } = app;
  await page.click('#data-link', { noWaitAfter: true });
  await page.locator('#dashboard_content').waitFor({ state: 'visible' });
  const graph = await graphOf(['scaledAccelX']);
  assert.deepEqual(await calvexOptions(graph.locator), [['fft', true], ['stats', true]], 'no "Map" out of developer mode');
  const notesBefore = await widgetsOf('Notes');
  await graph.locator.locator('.widget-task[data-task="calvex"]').click();
  await graph.locator.locator('.widget-task[data-task="calvex"] button[data-option="stats"]').click();
  let note;
  await eventually(async () => {
    note = (await widgetsOf('Notes')).find((i) => !notesBefore.includes(i));
    return note !== undefined && page.evaluate((i) => /Number of Points:/.test(
      quennix.dataWidgetArea.activeDash.grid.dataWidgets[i].content.text()), note);
  }, 60000);
  const shown = await page.evaluate((i) => {
    const w = quennix.dataWidgetArea.activeDash.grid.dataWidgets[i];
    const ns = (t) => String((BigInt(t.msw) << 32n) | BigInt(t.lsw));
    return { title: w.titleElement.text(), type: w.notesType, start: ns(w.timeBox.start), end: ns(w.timeBox.end),
             text: w.content.text(), picture: w.content.find('img').attr('src') || '' };
  }, note);
  assert.equal(shown.title, 'Stats Output');
  assert.equal(shown.type, 'ME_STATS');
  assert.deepEqual([shown.start, shown.end], graph.range, 'the zoom view\'s range');
  assert.match(shown.picture, /^data:image\/png;base64,/);
  const points = Number(/Number of Points:\s*(\d+)/.exec(shown.text)[1]);
  const records = await levelRecordCount('scaledAccelX', shown.start, shown.end);
  assert.ok(records > 150, `${records} records in two seconds`);
  assert.equal(points, records);
});

test('the graph\'s "Map", in developer mode, draws the GNSS position over the zoom range as one point per record',
     async (t) => {
  const { page } = app;
  await page.click('#data-link', { noWaitAfter: true });
  await page.locator('#dashboard_content').waitFor({ state: 'visible' });
  await allowLocalScripts(t, page);
  const { address } = mapServer;
  // The analyses menu is made with the graph: developer mode first.
  await page.evaluate((address) => Object.assign(quennix.settings, { developerModeActive: true, mapServiceScript: address }),
                      address);
  t.after(() => page.evaluate(() => Object.assign(quennix.settings, { developerModeActive: false })));
  const graph = await graphOf(['latitude', 'longitude', 'heightAboveElipsoid']);
  assert.deepEqual(await calvexOptions(graph.locator), [['fft', true], ['stats', true], ['map', true]]);
  const mapsBefore = await widgetsOf('MapView');
  await graph.locator.locator('.widget-task[data-task="calvex"]').click();
  await graph.locator.locator('.widget-task[data-task="calvex"] button[data-option="map"]').click();
  let map;
  await eventually(async () => {
    map = (await widgetsOf('MapView')).find((i) => !mapsBefore.includes(i));
    return map !== undefined && page.evaluate((i) => quennix.dataWidgetArea.activeDash.grid.dataWidgets[i].state === 'drawn',
                                              map);
  }, 60000);
  const frame = await (await page.locator(`.data-widget[data-index="${map}"] iframe.map-frame`).elementHandle())
    .contentFrame();
  const scene = await frame.evaluate(() => ({ markers: window.__scene.markers.length,
                                              first: window.__scene.markers[0].popup.lines }));
  const records = await levelRecordCount('latitude', graph.range[0], graph.range[1]);
  assert.ok(records >= 7, `${records} records in two seconds at 4 Hz`);
  assert.equal(scene.markers, records);
  assert.match(scene.first[0], /^Time: \w{3} \d\d \d{4} \d\d:\d\d:\d\d$/, 'the three channels share their times');
  assert.match(scene.first[1], /^Latitude: -?\d+\.\d{5}°$/);
});
