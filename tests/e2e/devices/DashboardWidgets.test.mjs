// The dashboard widgets other than the graph through the program: a simulated inertial device streams from
// power-on; gauges, a thermometer, a numeric display, a text chart of three channels, a status indicator, a 3D
// model and notes come from the add-widget pop-up with channels from the tree, draw, follow the values and
// return after a reload; the notes export through the save dialog; a map view draws hand-built points through a
// stand-in map script on 127.0.0.1 in its sandboxed frame, which reaches neither the page nor the API. The graph's
// analyses are in GraphAnalyses.test.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp, xdrStrings } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator } from '../support/devices.mjs';
import { startMapStandIn, allowLocalScripts } from '../support/mapStandIn.mjs';

let app;
let device;
let sensorName;
let mapServer;
const output = mkdtempSync(join(tmpdir(), 'quennix-widgets-'));

before(async () => {
  mapServer = await startMapStandIn();
  device = await startSimulator(['inertial', '--tcp', '0', '--model', 'model_opx_kt5_25',
                                 '--stream', '0x80:0x04/1+0x05/1+0x17/1']);
  app = await sharedApp();
  sensorName = await app.page.evaluate(async (port) => {
    const added = await quennix.deviceHierarchy.local.api_connectIpDevice('127.0.0.1', port);
    return added.name;
  }, Number(device.address));
  await eventually(() => app.page.evaluate((name) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    return Boolean(sensor && ['scaledAccelX', 'scaledAccelY', 'scaledGyroZ', 'scaledAmbientPressure']
      .every((channel) => sensor.channels[channel]));
  }, sensorName), 60000);
});

after(async () => {
  await app?.finish();
  device?.stop();
  mapServer?.close();
  rmSync(output, { recursive: true, force: true });
});

const widgetsOf = (key) => app.page.evaluate((key) => Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets)
  .filter((w) => w.type.key === key).map((w) => w.index), key);

async function addFromPopUp(key) {
  const before = (await widgetsOf(key)).length;
  await app.page.click('#addWidgetBtn');
  await app.page.locator(`.data-widget-selector .widget-selector-item[data-widget-type="${key}"]`).click();
  await eventually(async () => (await widgetsOf(key)).length === before + 1);
}

// Clicks the channel's node in the tree of the active widget.
async function pickChannel(channel) {
  const key = `local${sensorName}${channel}`;
  await eventually(() => app.page.evaluate((key) => jQuery('#channel-selector li.tree-node')
    .filter((i, n) => n.getAttribute('data-key') === key).length === 1, key));
  await app.page.evaluate((key) => jQuery('#channel-selector li.tree-node').filter((i, n) => n.getAttribute('data-key') === key)
    .children('.tree-line').children('.tree-title').trigger('click'), key);
}

// Whether the widget's canvas (a 2D one, or the 3D model's WebGL one drawn now) has pixels of more than one colour.
const draws = (key) => app.page.evaluate((key) => {
  const w = Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets).find((x) => x.type.key === key);
  let pixels;
  if (key === 'ThreeDimModelWidget') {
    w.render();
    const gl = w.renderer.getContext();
    pixels = new Uint8Array(gl.drawingBufferWidth * gl.drawingBufferHeight * 4);
    gl.readPixels(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
  } else {
    const canvas = w.body[0].querySelector('canvas');
    if (!canvas || canvas.width === 0 || canvas.height === 0) return false;
    pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  }
  const colours = new Set();
  for (let i = 0; i < pixels.length && colours.size < 3; i += 4 * 7) {
    colours.add((pixels[i] << 24) | (pixels[i + 1] << 16) | (pixels[i + 2] << 8) | pixels[i + 3]);
  }
  return colours.size > 1;
}, key);

const shown = (key) => app.page.evaluate((key) => {
  const w = Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets).find((x) => x.type.key === key);
  return key === 'TextChart' ? JSON.stringify(w.rows.map((r) => r.data)) : w.content && w.content.text;
}, key);

test('widgets from the pop-up take channels from the tree, draw, follow the values and return after a reload', async () => {
  const { page } = app;
  await page.click('#data-link', { noWaitAfter: true });
  await page.locator('#dashboard_content').waitFor({ state: 'visible' });
  const plan = [['LinearGauge', ['scaledAccelX']], ['RadialGauge', ['scaledAccelY']], ['Thermometer', ['scaledAmbientPressure']],
                ['NumericDisplay', ['scaledAccelX']], ['TextChart', ['scaledAccelX', 'scaledAccelY', 'scaledGyroZ']],
                ['StatusIndicator', ['scaledAccelX']], ['ThreeDimModelWidget', ['scaledGyroZ']], ['Notes', []]];
  for (const [key, channels] of plan) {
    await addFromPopUp(key);
    for (const channel of channels) await pickChannel(channel);
  }
  const before = await page.evaluate(() => quennix.dataWidgetArea.activeDash.grid.toJSON());
  const channelsOf = (document) => Object.values(document.widgets).map((w) => [w.type, w.data.channelName ??
    Object.values(w.data.streams || {}).map((s) => s.channelName).join('+')]);
  assert.deepEqual(channelsOf(before), [['LinearGauge', 'scaledAccelX'], ['RadialGauge', 'scaledAccelY'],
    ['Thermometer', 'scaledAmbientPressure'], ['NumericDisplay', 'scaledAccelX'],
    ['TextChart', 'scaledAccelX+scaledAccelY+scaledGyroZ'], ['StatusIndicator', 'scaledAccelX'],
    ['ThreeDimModelWidget', 'scaledGyroZ'], ['Notes', '']]);

  // The indicator's own ranges come from the stream's stored extremes; one range over every value makes it draw.
  await page.evaluate(() => Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets)
    .find((w) => w.type.key === 'StatusIndicator').configure({ colorRanges: [{ min: -1e9, max: 1e9, color: '#00A98F' }] }));
  for (const key of ['LinearGauge', 'RadialGauge', 'Thermometer', 'NumericDisplay', 'TextChart', 'StatusIndicator',
                     'ThreeDimModelWidget']) {
    await eventually(() => draws(key), 30000).catch(() => assert.fail(`${key} draws in its body`));
  }
  // The gauges' needles follow the values: their pictures change as values arrive (the page-error gate fails the
  // test on any error a frame throws).
  const picture = (key) => page.evaluate((key) => Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets)
    .find((w) => w.type.key === key).body[0].querySelector('canvas').toDataURL(), key);
  for (const key of ['LinearGauge', 'RadialGauge']) {
    const first = await picture(key);
    await eventually(async () => (await picture(key)) !== first, 30000)
      .catch(() => assert.fail(`${key}'s needle moves as values arrive`));
  }
  // The model files load: the default JSON model, an OBJ device model with its materials, the animated bird.
  const model = (key) => page.evaluate(async (key) => {
    const w = Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets).find((x) => x.type.key === 'ThreeDimModelWidget');
    await w.loading;
    if (key) {
      w.configure({ model: key });
      await w.loading;
    }
    return [w.config.model, w.view.origin.children.length, w.mesh ? w.mesh.type : null, Boolean(w.mixer)];
  }, key);
  const seen = [];
  for (const key of [null, 'node_opx_kt5_25', 'bird', 'aircraft']) seen.push(await model(key));
  assert.deepEqual(seen, [['aircraft', 1, 'Mesh', false], ['node_opx_kt5_25', 1, 'Group', false], ['bird', 1, 'Mesh', true],
                          ['aircraft', 1, 'Mesh', false]]);
  assert.equal(await page.locator('.data-widget[data-widget-type="Notes"] .notes-content').innerText(),
               'Double Click to Edit Notes');
  for (const key of ['NumericDisplay', 'TextChart']) {
    await eventually(async () => Boolean(await shown(key)), 30000);
    const first = await shown(key);
    await eventually(async () => (await shown(key)) !== first, 30000)
      .catch(() => assert.fail(`${key} changes as values arrive (${first})`));
  }
  assert.match(await shown('NumericDisplay'), /^[ -]\d\.\d{5}|^[ -]\d+\.\d+/, 'six significant figures');

  await page.evaluate(() => quennix.api_setDashboardState());
  await app.reload();
  await page.click('#data-link', { noWaitAfter: true });
  await eventually(async () => (await page.evaluate(() => Object.keys(quennix.dataWidgetArea.activeDash.grid.dataWidgets)
    .length)) === plan.length, 30000);
  const after = await page.evaluate(() => quennix.dataWidgetArea.activeDash.grid.toJSON());
  assert.deepEqual(channelsOf(after), channelsOf(before));
  assert.deepEqual(after.gridster.map((p) => [p.col, p.row, p.size_x, p.size_y]),
                   before.gridster.map((p) => [p.col, p.row, p.size_x, p.size_y]), 'the same places');
  await eventually(() => draws('RadialGauge'), 30000);
});

test('a Major Ticks entry the field refuses stays out of the gauge, its drawing and the saved dashboard', async () => {
  const { page } = app;
  await page.click('#data-link', { noWaitAfter: true });
  await page.locator('#dashboard_content').waitFor({ state: 'visible' });
  await addFromPopUp('LinearGauge');
  await pickChannel('scaledAccelX');
  const index = (await widgetsOf('LinearGauge')).at(-1);
  // Its settings and the labels of the ticks it last drew.
  const gauge = () => page.evaluate((i) => {
    const w = quennix.dataWidgetArea.activeDash.grid.dataWidgets[i];
    return { ticks: w.config.numTicks, title: w.config.title, userSetTitle: w.config.userSetTitle,
             drawn: w.shown ? JSON.parse(w.shown)[0].length : null };
  }, index);
  // The dashboards the program has stored for the page, and the gauge's count in the last of them.
  const stores = () => page.evaluate(() => window.__qnRequests
    .filter((r) => r.method === 'POST' && r.route === 'dashboardState' && r.status === 201).map((r) => r.body));
  const storedTicks = (body) => {
    const document = JSON.parse(xdrStrings(body)[0]);
    return document.dashes.find((dash) => dash.id === document.activeId).grid.widgets[index].data.config.numTicks;
  };
  const nextStoredTicks = async (count) => {
    await eventually(async () => (await stores()).length > count, 30000);
    return storedTicks((await stores()).at(-1));
  };
  await eventually(async () => (await gauge()).drawn === 6, 30000);
  const title = (await gauge()).title;
  assert.match(title, /Scaled Accel X/, 'the channel names the gauge');

  await page.click('#widget_controls_selector a[href="#settings-selector"]');
  const ticks = page.locator('#settings-selector .config-element[data-config-id="numTicks"]');
  const autoRange = page.locator('#settings-selector .config-element[data-config-id="autoRange"] button');
  await ticks.locator('input').waitFor({ state: 'visible' });
  // What the field refuses; "1,5" and "0x10" are what a browser's number field once took as 15 and 10.
  for (const typed of ['100', '-3', '2.5', '1,5', '0x10']) {
    await ticks.locator('input').fill('');
    await ticks.locator('input').pressSequentially(typed);
    await ticks.locator('input').press('Tab');
    await eventually(() => ticks.evaluate((element) => element.classList.contains('has-error')), 30000);
    // Another setting changes: the refused count stays out of the gauge, marked, and out of the dashboard
    // stored with that change; the title stays the channel's.
    const count = (await stores()).length;
    await autoRange.click();
    assert.deepEqual(await gauge(), { ticks: 6, title, userSetTitle: false, drawn: 6 }, typed);
    assert.equal(await ticks.evaluate((element) => element.classList.contains('has-error')), true, typed);
    assert.equal(await nextStoredTicks(count), 6, typed);
  }
  const count = (await stores()).length;
  await ticks.locator('input').fill('10');
  await ticks.locator('input').press('Tab');
  await eventually(async () => (await gauge()).drawn === 10, 30000);
  assert.deepEqual(await gauge(), { ticks: 10, title, userSetTitle: false, drawn: 10 });
  assert.equal(await nextStoredTicks(count), 10);
});

test('the notes are edited in place, export through the save dialog, and closing them asks first', async () => {
  const { page } = app;
  // A double-click opens the editor; what is typed there is the content as it changes, and stays when it closes.
  const notesWidget = page.locator('.data-widget[data-widget-type="Notes"]');
  const notes = (what) => page.evaluate((what) => {
    const w = Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets).find((x) => x.type.key === 'Notes');
    if (what === 'close') w.closeEditor();
    return w.config.content;
  }, what);
  await notesWidget.locator('.notes-body').dblclick();
  const editable = notesWidget.locator('.note-editable');
  await editable.waitFor({ state: 'visible' });
  await editable.selectText();
  await page.keyboard.type('Run 6 notes');
  await eventually(async () => /Run 6 notes/.test(await notes('read')));
  await notes('close');
  await notesWidget.locator('.note-editor').waitFor({ state: 'detached' });
  assert.equal(await notesWidget.locator('.notes-content').innerText(), 'Run 6 notes');
  const file = join(output, 'notes.html');
  app.dialog.answer(file);
  const content = '<p>Run 7</p><iframe src="//video.example/a"></iframe><iframe src="//video.example/b"></iframe>';
  await page.evaluate((content) => {
    const notes = Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets).find((w) => w.type.key === 'Notes');
    notes.configure({ content });
  }, content);
  await page.locator('.data-widget[data-widget-type="Notes"] .widget-task[data-task="export"]').click();
  const notice = page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: 'Notes Export Complete' }) });
  await notice.waitFor({ state: 'visible', timeout: 30000 });
  assert.match(await notice.innerText(), new RegExp(`Successfully exported to ${file.replace(/[.]/g, '\\.')}\\.`));
  assert.equal(readFileSync(file, 'utf8'), '<html><body><p>Run 7</p><iframe src="https://video.example/a"></iframe>' +
               '<iframe src="//video.example/b"></iframe></body></html>');
  assert.ok(app.dialog.asked().length > 0, 'the save dialog was asked');

  await page.locator('.data-widget[data-widget-type="Notes"] .widget-task[data-task="close"]').click();
  const dialog = page.locator('.dashboard-dialog', { has: page.locator('.modal-title', { hasText: 'Delete Notes Widget' }) });
  await dialog.waitFor({ state: 'visible' });
  assert.match(await dialog.locator('.modal-body').innerText(), /may consist of important information[\s\S]*cannot be undone/);
  await dialog.locator('.modal-footer button', { hasText: 'Delete this Notes Widget' }).click();
  await eventually(async () => (await widgetsOf('Notes')).length === 0);
});

test('a map view draws its points in a sandboxed frame that reaches neither the page nor the API', async (t) => {
  const { page } = app;
  app.expectPageErrors({ match: /^console error: (Connecting to '\S+\/Quennix\/dataRepos' violates|Fetch API cannot load \S+\/Quennix\/dataRepos)/,
                        reason: 'the test calls the API from the map\'s frame, whose policy refuses it' });
  await page.click('#data-link', { noWaitAfter: true });
  await page.locator('#dashboard_content').waitFor({ state: 'visible' });
  await allowLocalScripts(t, page);
  const { address } = mapServer;
  const made = await page.evaluate((address) => {
    quennix.settings.mapServiceScript = address;
    const grid = quennix.dataWidgetArea.activeDash.grid;
    const w = grid.addMapWidget({ streamSet: [], start: NerimTimestamp.now(), end: NerimTimestamp.now() });
    const t = (lsw) => ({ msw: 0x18000000, lsw });
    const series = (values, times) => ({ sensor: 's', channel: 'c', data: { result: 'complete', stats: { values, timestamps: times } } });
    w.showPoints([series([45, 45.001, 45.002], [t(1), t(2), t(3)]), series([-73, -73.001, -73.002], [t(1), t(5), t(3)]),
                  series([100, 101, 102], [t(1), t(2), t(3)])]);
    return w.index;
  }, address);
  await eventually(() => page.evaluate((i) => quennix.dataWidgetArea.activeDash.grid.dataWidgets[i].state === 'drawn', made),
                   30000);
  const frame = page.frames().find((f) => f.url().endsWith('MapFrame.html'));
  assert.ok(frame, 'the map frame');
  const drawn = await frame.evaluate(() => ({ markers: document.querySelectorAll('.marker').length,
                                               lines: document.querySelectorAll('.polyline').length,
                                               popups: Array.from(document.querySelectorAll('.marker'), (m) => m.title) }));
  assert.equal(drawn.markers, 3);
  assert.equal(drawn.lines, 1);
  assert.match(drawn.popups[0], /^Time: \w{3} \d\d \d{4} \d\d:\d\d:\d\d\|Latitude: 45\.00000°/);
  assert.match(drawn.popups[1], /^Time: N\/A\|/, 'the times of latitude and longitude differ');
  const reach = await frame.evaluate(async (origin) => {
    let parentObjects;
    try {
      parentObjects = typeof window.parent.quennix;
    } catch (error) {
      parentObjects = `refused: ${error.name}`;
    }
    const api = await fetch(`${origin}/Quennix/dataRepos`).then((r) => `answered ${r.status}`, (e) => `refused: ${e.name}`);
    return { parentObjects, api, origin: String(window.origin) };
  }, new URL(page.url()).origin);
  assert.equal(reach.parentObjects, 'refused: SecurityError');
  assert.match(reach.api, /^refused/);
  assert.equal(reach.origin, 'null', 'an opaque origin');

  // An address where nothing listens any more.
  const closed = createServer();
  await new Promise((resolve) => closed.listen(0, '127.0.0.1', resolve));
  const gone = `http://127.0.0.1:${closed.address().port}/map.js`;
  await new Promise((resolve) => closed.close(resolve));
  const unreachable = await page.evaluate((gone) => {
    quennix.settings.mapServiceScript = gone;
    const w = quennix.dataWidgetArea.activeDash.grid.addMapWidget({ streamSet: [], start: NerimTimestamp.now(),
                                                                      end: NerimTimestamp.now() });
    const one = (value) => ({ data: { stats: { values: [value], timestamps: [null] } } });
    w.showPoints([one(1), one(2)]);
    return w.index;
  }, gone);
  const message = page.locator(`.data-widget[data-index="${unreachable}"] .map-message`);
  await eventually(async () => (await message.innerText()) === 'The map service cannot be reached.', 30000);
  const saved = await page.evaluate(() => quennix.dataWidgetArea.activeDash.grid.toJSON());
  const maps = Object.values(saved.widgets).filter((w) => w.type === 'MapView');
  assert.equal(maps.length, 2);
  assert.ok(maps.every((w) => w.data.streams === undefined), 'a map view saves no streams');
});
