// The pop-out windows against the real program and simulated devices: the byte monitor in a window of its own with
// the device's command and data bytes, closing and theme changes; the status quick view of an EY7 with its LED, its
// poll request, pausing and resuming; the windows of a device hidden from its row's menu; each pop-out page's icon.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp, chooseTheme } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import {
  addInertialSimulator, addNetworkDevice, hideFromRowMenu, openDeviceOptions, prettyNameOf, startSimulator,
} from '../support/devices.mjs';

let app;
const devices = {};
const folder = mkdtempSync(join(tmpdir(), 'quennix-popouts-'));

const add = (args) => addInertialSimulator(app.page, args);

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  // One sensor-class packet of 20 bytes (one vector field) ten times a second.
  devices.main = await add(['--stream', '0x80:0x04/100']);
});

after(async () => {
  for (const device of Object.values(devices)) device.simulator.stop();
  await app?.finish();
  rmSync(folder, { recursive: true, force: true });
});

const openOptions = (name) => openDeviceOptions(app.page, name);

function popoutPages(suffix) {
  return app.page.context().pages().filter((page) => page.url().endsWith(suffix));
}

async function popout(suffix) {
  return eventually(() => popoutPages(suffix)[0] || null, 30000);
}

// The three windows of a device, by the kind the menu opens and their page.
const POPOUTS = [['byte_monitoring', 'ByteMonitoringPopout.html'],
                 ['inertial-status-quickview', 'InertialQuickviewPopout.html'],
                 ['inertial-ext-measurements', 'InertialExtMeasurementsPopout.html']];
const tile = (type) => app.page.locator(`#config_content .config-menu-icon[tile-type="${type}"]`);

// A device of the model with pop-outs of every kind, under serial number `number` as `devices[key]`, its options
// shown; resolves with its name.
async function pw7Shown(key, number) {
  const base = await app.page.evaluate(() => VEXA.GyxModels.NodeModel.node_opx_pw7_ins);
  devices[key] = await add(['--model', 'model_opx_pw7_ins', '--serial', `${base}.${number}`]);
  await openOptions(devices[key].name);
  return devices[key].name;
}

async function windowId(page) {
  const session = await page.context().newCDPSession(page);
  try {
    return (await session.send('Browser.getWindowForTarget')).windowId;
  } finally {
    await session.detach();
  }
}

test('the byte monitor opens once, in a window of its own, and shows commands, and data when asked', async () => {
  const { page } = app;
  await openOptions(devices.main.name);
  const tile = page.locator('#config_content .config-menu-icon[tile-type="byte_monitoring"]');
  await tile.click();
  const monitor = await popout('ByteMonitoringPopout.html');
  await monitor.waitForLoadState('load');
  const pretty = await prettyNameOf(page, devices.main.name);
  await eventually(async () => (await monitor.title()) === `${pretty} byte monitoring`, 30000);
  assert.equal(await monitor.locator('#nodeName').innerText(), `${pretty} byte monitoring`);
  assert.notEqual(await windowId(monitor), await windowId(page));
  // One subscriber, and the backend sends the device's raw bytes.
  await eventually(() => page.evaluate((name) => {
    const subscribers = quennix.deviceHierarchy.local.sensors[name].rawByteSubscribers;
    return subscribers.size === 1 && subscribers.monitored;
  }, devices.main.name), 30000);
  await tile.click();
  await eventually(() => page.evaluate((name) => Boolean(quennix.rawBytePopups[name]), devices.main.name), 10000);
  assert.equal(popoutPages('ByteMonitoringPopout.html').length, 1);

  await page.evaluate((name) => quennix.deviceHierarchy.local.sensors[name].api_idle(), devices.main.name);
  const lines = () => monitor.locator('#contentArea > .byte-packet').evaluateAll((packets) => packets.map(
    (packet) => [...packet.children].map((row) => row.textContent.trim())));
  await eventually(async () => {
    const shown = await lines();
    return shown.some((p) => p[0] === 'Write' && p[1] === '75 65 01 02 02 02 E1 C7') &&
      shown.some((p) => p[0] === 'Read' && p[1] === '75 65 01 04 04 F1 02 00 D6 6C');
  }, 30000);
  // Data packets are those of descriptor sets 0x80 and above; a long command reply wraps over several rows.
  const dataPacket = (p) => parseInt((p[1] || '').split(' ')[2], 16) >= 0x80;
  assert.ok(!(await lines()).some(dataPacket), 'no data packet while "Data" is unticked');

  await page.evaluate((name) => quennix.deviceHierarchy.local.sensors[name].api_resume(), devices.main.name);
  await monitor.locator('#show-data').check();
  const data = await eventually(async () => (await lines()).find((p) => p[1].startsWith('75 65 80 0E')) || null, 30000);
  assert.deepEqual(data.map((line) => line.split(' ').length), [1, 16, 4]);

  // The 1001st packet starts a new list.
  const counts = await monitor.evaluate(() => {
    monitor.clear();
    const command = { source: VEXA.InertialTypes.RawBytePacketSource.FROM_SEND,
                      type: VEXA.InertialTypes.RawBytePacketType.COMMAND_PACKET, value: '75 65 01 02 02 02 e1 c7' };
    monitor.data.checked = false;
    monitor.updateUI({ data: Array(1000).fill(command) });
    const full = document.querySelectorAll('#contentArea > .byte-packet').length;
    monitor.updateUI({ data: [command] });
    return [full, document.querySelectorAll('#contentArea > .byte-packet').length];
  });
  assert.deepEqual(counts, [1000, 1]);

  await chooseTheme(page, 'Dark');
  await eventually(() => monitor.evaluate(() => document.body.classList.contains('skin-vantor-dark')), 10000);
  await chooseTheme(page, 'Light');

  await monitor.close({ runBeforeUnload: true });
  await eventually(() => page.evaluate((name) => quennix.deviceHierarchy.local.sensors[name].rawByteSubscribers.size === 0 &&
    !quennix.rawBytePopups[name], devices.main.name), 30000);
  // The backend was told to send no more.
  assert.equal(await page.evaluate(async (name) => {
    const subscribers = quennix.deviceHierarchy.local.sensors[name].rawByteSubscribers;
    await subscribers.told;
    return subscribers.monitored;
  }, devices.main.name), false);
  const told = (await app.requests()).filter((r) => r.method === 'POST' &&
                                                    r.route.endsWith(`/${devices.main.name}/rawBytes`));
  assert.deepEqual(told.slice(-2).map((r) => [r.body.at(-1), r.status]), [[1, 201], [0, 201]]);
});

test('the EY7 quick view shows its LED, holds a poll request, pauses and resumes', async () => {
  const { page } = app;
  const base = await page.evaluate(() => VEXA.GyxModels.NodeModel.node_opx_ey7);
  devices.ey7 = await add(['--model', 'model_opx_ey7', '--field-value', '0x8210:0=4', '--serial', `${base}.00007`]);
  await openOptions(devices.ey7.name);
  await page.locator('#config_content .config-menu-icon[tile-type="inertial-status-quickview"]').click();
  const view = await popout('InertialQuickviewPopout.html');
  await view.waitForLoadState('load');
  const led = view.locator('.quickview-pinned .quickview-led');
  await led.locator('.led-label', { hasText: 'Full Navigation + RTK' }).waitFor({ timeout: 30000 });
  assert.ok(await led.locator('.led-circle').evaluate((e) => e.classList.contains('led-blue')));
  const serial = devices.ey7.name.replace(/^inertial-/, '');
  assert.equal(await view.evaluate(() => content.pollingSubscriberId), `${serial}-status-quickview`);
  const fields = await view.evaluate(() => [...content.pollingFields]);
  assert.ok(fields.includes(0x8210));

  const before = (await app.requests()).length;
  await view.locator('#pause-quickview-poll').click();
  await eventually(async () => (await app.requests()).slice(before).some((r) => r.method === 'DELETE' &&
    r.route.endsWith('/continuousPollRequest')), 10000);
  // Rows other than the dual-antenna fix and the RTK rows go back to three hyphens.
  await eventually(() => view.evaluate(() => content.rows.filter((row) => !row.keepLast)
    .every((row) => row.values === null && row.element.find('.quickview-value').toArray()
      .every((cell) => cell.textContent === '---'))), 15000);
  assert.equal(await view.evaluate(() => content.deviceLed.state), null);

  // No active channels: Resume warns and posts nothing.
  await page.evaluate((name) => quennix.deviceHierarchy.local.sensors[name].api_idle(), devices.ey7.name);
  const resume = view.locator('.quickview-resume');
  await resume.waitFor({ state: 'visible', timeout: 30000 });
  const quiet = (await app.requests()).length;
  await page.evaluate((name) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    sensor.api_getConfig = () => Promise.resolve(new Map([[VEXA.GyxTypes.Command.MESSAGE_FORMAT, new Map()]]));
  }, devices.ey7.name);
  await resume.click();
  await page.locator('.gritter-title', { hasText: 'Streaming Inactive' }).last().waitFor({ timeout: 30000 });
  // Only the device's routes: the page may store its own settings meanwhile.
  const posted = (await app.requests()).slice(quiet).filter((r) => r.method === 'POST' &&
                                                                 r.route.includes(`/${devices.ey7.name}/`));
  assert.deepEqual(posted.map((r) => r.route), []);
  await page.evaluate((name) => { delete quennix.deviceHierarchy.local.sensors[name].api_getConfig; }, devices.ey7.name);

  // Switching the data repository closes every pop-out.
  await page.evaluate(() => HomeTab.closePopouts());
  await eventually(() => popoutPages('InertialQuickviewPopout.html').length === 0, 30000);
  assert.deepEqual(await page.evaluate(() => Object.keys(quennix.quickviewPopouts)), []);
});

// The polls the device received: the one command for every class, or the older one of each class.
function polls(log) {
  if (!existsSync(log)) return 0;
  return readFileSync(log, 'utf8').toLowerCase().trim().split('\n').filter(Boolean)
    .map((line) => line.trim().split(/\s+/).slice(1))
    .filter((b) => b[2] === '0c' && ['01', '02', '03', '0d'].includes(b[5])).length;
}

test('the quick view of an idle device polls it without the device being taken for sampling', async () => {
  const { page } = app;
  const log = join(folder, 'idle.log');
  devices.idle = await add(['--model', 'model_opx_pw7_ins', '--log', log]);
  const { name } = devices.idle;
  await openOptions(name);
  await page.locator('#config_content .config-menu-icon[tile-type="inertial-status-quickview"]').click();
  const view = await popout('InertialQuickviewPopout.html');
  await view.waitForLoadState('load');
  // The answers reach the view, and the device has been polled a few times over.
  await eventually(() => view.evaluate(() => content.rows.some((row) => row.values !== null)), 60000);
  const first = polls(log);
  await eventually(() => polls(log) >= first + 3, 60000);
  const state = () => page.evaluate(async (sensorName) => {
    const sensor = quennix.deviceHierarchy.local.sensors[sensorName];
    return [(await sensor.api_lastCommunication()).state, await sensor.api_getNotStoredReasons()];
  }, name);
  const [lastState, reasons] = await state();
  assert.notEqual(lastState, await page.evaluate(() => VEXA.DeviceState.sampling));
  assert.deepEqual(reasons, []);
  assert.notEqual(await page.locator('#config_content .last-known-state').innerText(), 'Sampling');
  await page.evaluate(() => HomeTab.closePopouts());
  await eventually(() => popoutPages('InertialQuickviewPopout.html').length === 0, 30000);
});

test('a disconnecting device puts each pop-out under its overlay; Reconnect brings the device back', async () => {
  app.expectPageErrors({ match: /^console error: QuennixError: The device \(\S+\) is not connected\./,
                        reason: 'the test disconnects the device while the pop-outs still poll it' });
  const { page } = app;
  const base = await page.evaluate(() => VEXA.GyxModels.NodeModel.node_opx_pw7_ins);
  const args = ['--model', 'model_opx_pw7_ins', '--serial', `${base}.00008`];
  devices.away = await add(args);
  const { name } = devices.away;
  const port = devices.away.simulator.address;
  await openOptions(name);
  const windows = {};
  for (const [kind, suffix] of POPOUTS) {
    await tile(kind).click();
    windows[kind] = await popout(suffix);
    await windows[kind].waitForLoadState('load');
    await eventually(() => windows[kind].evaluate(
      () => getComputedStyle(document.getElementById('disable-window-overlay')).display === 'none'), 30000);
  }
  const overlays = () => Promise.all(Object.values(windows).map((win) => win.evaluate(() => {
    const overlay = document.getElementById('disable-window-overlay');
    return getComputedStyle(overlay).display === 'none' ? null
      : [document.querySelector('.disable-window-title').textContent.trim(),
         document.getElementById('disable-body-text').textContent,
         getComputedStyle(document.getElementById('reconnect-byte-monitor-button')).display !== 'none'];
  })));

  // The firmware screen's hooks: both device windows go under the upgrade overlay, without Reconnect, and the
  // byte monitor stays live; afterwards the overlays go.
  const upgrade = (event) => page.evaluate(([event, name]) => InertialFirmwareUpgradeRow.prototype.monitors.call(
    { sensor: quennix.deviceHierarchy.local.sensors[name] }, event), [event, name]);
  await upgrade('onFirmwareUpgradeStart');
  assert.deepEqual((await overlays()).slice(1), [['Upgrade in Progress', 'Disabled for device firmware upgrade.', false],
                                                 ['Upgrade in Progress', 'Disabled for device firmware upgrade.', false]]);
  assert.equal((await overlays())[0], null);
  await upgrade('onFirmwareUpgradeComplete');
  await eventually(async () => (await overlays()).every((overlay) => overlay === null), 30000);

  devices.away.simulator.stop();
  const shown = await eventually(async () => {
    const all = await overlays();
    return all.every(Boolean) ? all : null;
  }, 60000);
  for (const overlay of shown) {
    assert.deepEqual(overlay, ['Device Disconnected', 'Connection to device has been lost.', true]);
  }

  // The device comes back where it was; Reconnect asks the program to connect it again.
  devices.away.simulator = await startSimulator(['inertial', '--tcp', port, ...args]);
  const mark = (await app.requests()).length;
  await windows.byte_monitoring.locator('#reconnect-byte-monitor-button').click();
  await eventually(async () => (await overlays()).every((overlay) => overlay === null), 60000);
  assert.ok((await app.requests()).slice(mark).some((r) => r.route.endsWith(`/sensors/${name}/connection`)));
  assert.equal(await page.evaluate((name) => quennix.deviceHierarchy.local.sensors[name].connected, name), true);

  for (const win of Object.values(windows)) await win.close({ runBeforeUnload: true });
  await eventually(() => page.evaluate((name) => quennix.popoutCollections.every((registry) => !registry[name]), name),
                   30000);
});

test('closing the external measurements window ends its one-second updates', async () => {
  const { page } = app;
  const name = await pw7Shown('external', '00009');
  await page.locator('#config_content .config-menu-icon[tile-type="inertial-ext-measurements"]').click();
  const win = await popout('InertialExtMeasurementsPopout.html');
  await win.waitForLoadState('load');
  const ticking = () => page.evaluate((sensorName) => {
    const manager = quennix.extMeasurementsPopouts[sensorName];
    return Boolean(manager?.content?.sections?.some((section) => section.timer !== null));
  }, name);
  await eventually(ticking, 30000);
  const sections = await page.evaluateHandle(
    (sensorName) => quennix.extMeasurementsPopouts[sensorName].content.sections, name);

  // Closed as its own window closes, without the page being asked first.
  await win.close();
  await eventually(() => page.evaluate((sensorName) => !quennix.extMeasurementsPopouts[sensorName], name), 30000);
  assert.deepEqual(await sections.evaluate((all) => all.filter((section) => section.timer).length), 0);
  // Two activity polls later (one every 2 s) a tick would have run twice; the page-error gate fails the test if
  // anything threw.
  const activity = async () => (await app.requests()).filter((r) => r.route === 'activity').length;
  const mark = await activity();
  await eventually(async () => (await activity()) >= mark + 2, 60000);
  assert.equal(await page.evaluate((sensorName) => Boolean(quennix.extMeasurementsPopouts[sensorName]), name), false);
});

test('a device hidden from its row\'s menu takes its pop-outs along; added again, its byte monitor is a live one', async () => {
  const { page } = app;
  const name = await pw7Shown('hidden', '00010');
  for (const [kind, suffix] of POPOUTS) {
    await tile(kind).click();
    await (await popout(suffix)).waitForLoadState('load');
  }
  await hideFromRowMenu(page, name);
  await eventually(() => POPOUTS.every(([, suffix]) => popoutPages(suffix).length === 0), 30000);
  assert.ok(await page.evaluate((name) => quennix.popoutCollections.every((registry) => !registry[name]), name));

  assert.equal(await addNetworkDevice(page, devices.hidden.simulator.address), name);
  await openOptions(name);
  await tile('byte_monitoring').click();
  const monitor = await popout('ByteMonitoringPopout.html');
  await monitor.waitForLoadState('load');
  await tile('inertial_idle').click();
  await monitor.locator('#contentArea > .byte-packet', { hasText: 'Write' }).first().waitFor({ timeout: 30000 });
  await monitor.close({ runBeforeUnload: true });
  await eventually(() => page.evaluate((name) => !quennix.rawBytePopups[name], name), 30000);
});

test('a pop-out page asks the program for its icon, never the page origin for /favicon.ico', async () => {
  const { page } = app;
  for (const [, file] of POPOUTS) {
    await page.evaluate((file) => window.open(`/Quennix/Scripts/ui/windows/${file}`, `icon of ${file}`), file);
    const win = await popout(file);
    await win.waitForLoadState('load');
    // The icon is asked for once the page has loaded; a reload shows each request from its start.
    const session = await page.context().newCDPSession(win);
    const asked = new Map();
    session.on('Network.requestWillBeSent', (event) => asked.set(event.request.url, null));
    session.on('Network.responseReceived', (event) => asked.set(event.response.url, event.response.status));
    await session.send('Network.enable');
    await win.reload();
    const icon = new URL('/img/icon-quennix.png', win.url()).href;
    await eventually(() => asked.get(icon) === 200, 30000);
    assert.deepEqual([...asked.keys()].filter((url) => !url.startsWith(new URL(win.url()).origin)), [], file);
    assert.deepEqual([...asked.keys()].filter((url) => new URL(url).pathname === '/favicon.ico'), [], file);
    await win.close();
    await eventually(() => popoutPages(file).length === 0, 30000);
  }
});
