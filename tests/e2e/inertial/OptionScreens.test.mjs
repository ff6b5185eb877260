// The option screens of inertial, RTK and displacement devices against simulated devices: the buttons each keeps,
// the firmware as each writes it, a device in its bootloader, the RTK lights and the displacement sensor's
// connection time-out; and the external measurements window with its commanded updates.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addInertialSimulator, addNetworkDevice, openDeviceOptions, startSimulator } from '../support/devices.mjs';

let app;
const devices = {};
const folder = mkdtempSync(join(tmpdir(), 'quennix-options-'));

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  for (const device of Object.values(devices)) device.simulator.stop();
  await app?.page.evaluate(() => {
    for (const registry of quennix.popoutCollections) {
      for (const window of Object.values(registry)) window.close();
    }
  }).catch(() => {});
  await app?.finish();
  rmSync(folder, { recursive: true, force: true });
});

// The menu's buttons in the order they were built (the page shows them by group), and whether each is usable.
const tilesShown = () => app.page.evaluate(() => Object.entries(quennix.configArea.menu.buttonMap)
  .filter(([, tile]) => tile.element[0].isConnected).map(([type, tile]) => [type, !tile.disabled]));

async function notice(title) {
  const item = app.page.locator('.gritter-item', { has: app.page.locator('.gritter-title', { hasText: title }) }).last();
  await item.waitFor({ state: 'visible', timeout: 30000 });
  return (await item.locator('p').innerText()).trim();
}

// A serial of the model's family of its own, so that each simulator is a device of its own.
async function serial(nodeModel, number) {
  const base = await app.page.evaluate((name) => VEXA.GyxModels.NodeModel[name], nodeModel);
  return `${base}.${String(number).padStart(5, '0')}`;
}

// The screen has loaded once its spinner went and the header shows the firmware.
async function loaded(name) {
  await openDeviceOptions(app.page, name);
  return eventually(() => app.page.evaluate(() => {
    const child = quennix.configArea.childConfig;
    const done = child && child.vexaInfo && (child.features || child instanceof DisplacementOptions);
    return done ? child.headerDetails() : null;
  }), 30000);
}

test('an inertial device: the buttons its features allow, all enabled, firmware with a two-digit patch', async () => {
  devices.ins = await addInertialSimulator(app.page, ['--model', 'model_opx_pw7_ins', '--firmware', '1203',
                                                      '--serial', await serial('node_opx_pw7_ins', 11)]);
  const details = await loaded(devices.ins.name);
  assert.equal(details.Firmware, '1.2.03');
  const shown = await eventually(async () => {
    const tiles = await tilesShown();
    return tiles.every(([type, enabled]) => enabled || type === 'inertial_cal') ? tiles : null;
  }, 30000);
  const types = shown.map(([type]) => type);
  for (const type of ['inertial_start', 'inertial_config', 'inertial_idle', 'inertial-ext-measurements',
                      'record_binary', 'byte_monitoring']) {
    assert.ok(types.includes(type), `${type} in ${types.join(', ')}`);
  }
  assert.ok(types.indexOf('inertial_start') < types.indexOf('inertial_config'));
  const entries = await app.page.evaluate((name) => quennix.deviceMenu._sensorEntries(
    quennix.deviceHierarchy.local.sensors[name]).map((entry) => entry.text), devices.ins.name);
  assert.ok(entries.includes('External Measurements'), entries.join(', '));
  assert.equal(await app.page.evaluate(() => quennix.configArea.menu.getButton('inertial_cal').disabled), true,
               'without a report service the button stays disabled');
});

test('a device in its bootloader: only Upgrade Firmware, "Firmware Needed", and no features request', async () => {
  devices.boot = await addInertialSimulator(app.page, ['--bootloader', 'gyx', '--in-bootloader',
                                                       '--serial', await serial('node_opx_kt5_25', 12)]);
  const mark = (await app.requests()).length;
  await openDeviceOptions(app.page, devices.boot.name);
  assert.match(await notice('Firmware Needed'), /bootloader mode/);
  await eventually(async () => {
    const tiles = await tilesShown();
    const enabled = tiles.filter(([, on]) => on).map(([type]) => type);
    return enabled.length === 1 && enabled[0] === 'inertial_upgrade';
  }, 30000);
  const routes = (await app.requests()).slice(mark).map((r) => r.route);
  assert.ok(routes.some((route) => route.endsWith('/communicationMode')));
  assert.ok(!routes.some((route) => route.endsWith('/features')), routes.join(', '));
});

test('an RTK device: its buttons, firmware without padding and three grey lights', async () => {
  const simulator = await startSimulator(['rtk', '--tcp', '0', '--firmware', '1203']);
  devices.rtk = { simulator, name: await addNetworkDevice(app.page, simulator.address) };
  const details = await loaded(devices.rtk.name);
  assert.equal(details.Firmware, '1.2.3');
  const types = (await tilesShown()).map(([type]) => type);
  assert.deepEqual(types.filter((type) => ['cumulix_ntrip', 'byte_monitoring', 'record_binary'].includes(type)),
                   ['cumulix_ntrip', 'byte_monitoring', 'record_binary']);
  const lights = app.page.locator('#config_content .rtk-status-link');
  await eventually(async () => (await lights.count()) === 3, 30000);
  const titles = await lights.evaluateAll((links) => links.map((link) => link.getAttribute('title')));
  assert.deepEqual(titles.slice(1).map((title) => title.split(':')[0]), ['Modem Status', 'Signal Quality']);
});

test('a displacement sensor added by hand: idle, resume, seed and one Connection Timeout however often it loads',
  async () => {
    const simulator = await startSimulator(['displacement', '--tcp', '0', '--firmware', '1203']);
    devices.disp = { simulator, name: await addNetworkDevice(app.page, simulator.address) };
    const details = await loaded(devices.disp.name);
    assert.equal(details.Firmware, '1.2.3');
    await app.page.evaluate(async () => {
      for (let i = 0; i < 3; ++i) await quennix.configArea.childConfig.initialize();
    });
    const types = (await tilesShown()).map(([type]) => type);
    assert.deepEqual(types.sort(), ['gyx_setDeviceTime', 'inertial_idle', 'inertial_resume', 'kivo_timeout']);
  });

// ---- the external measurements window ----

const popout = (suffix) => eventually(() => app.page.context().pages().find((p) => p.url().endsWith(suffix)) || null,
                                      30000);

// The GYX commands the simulator received, as [milliseconds, descriptor set, field descriptor, payload bytes].
function received(log) {
  if (!existsSync(log)) return [];
  return readFileSync(log, 'utf8').trim().split('\n').filter(Boolean).map((line) => {
    const [ms, ...bytes] = line.trim().split(/\s+/);
    return [Number(ms), bytes];
  });
}

// Field descriptors 0x72 (GPS time update) of set 0x01 and 0x21 (ECEF position) of set 0x13 in the command log.
const fieldsOf = (bytes, set, field) => bytes[2] === set && bytes[5] === field;

test('external measurements: a window of its own sends time updates and a ticked ECEF position each second',
  async () => {
    const log = join(folder, 'commands.log');
    devices.ext = await addInertialSimulator(app.page, ['--model', 'model_opx_pw7_ins', '--log', log,
                                                        '--serial', await serial('node_opx_pw7_ins', 13)]);
    await loaded(devices.ext.name);
    await app.page.locator('#config_content .config-menu-icon[tile-type="inertial-ext-measurements"]').click();
    const win = await popout('InertialExtMeasurementsPopout.html');
    await win.waitForLoadState('load');
    await win.locator('#ext-measurements-content .commanded-updates').waitFor({ timeout: 30000 });
    assert.match(await win.title(), / External Measurements Update$/);
    const week = await app.page.evaluate(() => Utils.currentGpsTime().week);
    const timeUpdates = () => received(log).filter(([, bytes]) => fieldsOf(bytes, '01', '72'));
    const first = await eventually(() => (timeUpdates().length >= 2 ? timeUpdates() : null), 30000);
    // Week and time of week go in updates of their own, each value a 32-bit word before the checksum.
    const values = first.map(([, bytes]) => parseInt(bytes.slice(-6, -2).join(''), 16));
    assert.ok(values.includes(week), `week ${week} in ${values.join(', ')}`);

    await win.locator('tr.ext-measurement-row[command="4897"] input.enable-measurement').check();
    const ecef = () => received(log).filter(([, bytes]) => fieldsOf(bytes, '13', '21'));
    const sent = await eventually(() => (ecef().length >= 2 ? ecef() : null), 30000);
    assert.ok(sent[1][0] - sent[0][0] >= 500, 'one a second');
    await win.locator('#measurements_update_success', { hasText: 'ECEF Position' }).waitFor({ timeout: 10000 });

    await win.locator('#pause-ext-measurements-update').click();
    await win.locator('#resume-ext-measurements-update').waitFor({ state: 'visible' });
    const paused = received(log).length;
    // Stopped: the window's tick is gone, so nothing more can follow.
    assert.equal(await app.page.evaluate((name) => quennix.extMeasurementsPopouts[name].content.sections[0].timer,
                                         devices.ext.name), null);
    assert.ok(received(log).length - paused <= 1);
    await win.locator('#resume-ext-measurements-update').click();
    const count = ecef().length;
    await eventually(() => ecef().length >= count + 2, 30000);
    await win.close({ runBeforeUnload: true });
    await eventually(() => app.page.evaluate((name) => !quennix.extMeasurementsPopouts[name], devices.ext.name), 30000);
  });
