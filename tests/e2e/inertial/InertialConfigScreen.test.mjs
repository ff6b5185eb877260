// The inertial configuration screen against the real program and simulated devices: opened from the device's
// "Configure" tile, one setting changed in each of three tabs and written by one apply, the rotation forms read
// back, and a setting the device refuses left pending with the device's reason shown.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addInertialSimulator, prettyNameOf } from '../support/devices.mjs';

let app;
const folder = mkdtempSync(join(tmpdir(), 'quennix-inertial-config-'));
const dump = join(folder, 'settings.txt');
const devices = {};

const add = (args) => addInertialSimulator(app.page, ['--model', 'model_opx_pw7_gnss_ins', ...args]);

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  // A second device with a serial of its own that refuses the vehicle dynamics mode. Both are added at once:
  // each addition over TCP/IP first waits out a base station's answer.
  const base = await app.page.evaluate(() => VEXA.GyxModels.NodeModel.node_opx_pw7_gnss_ins);
  [devices.main, devices.refusing] = await Promise.all([
    add(['--settings-out', dump]),
    add(['--nack-write', '0x0D10:3', '--serial', `${base}.00002`]),
  ]);
});

after(async () => {
  for (const device of Object.values(devices)) device.simulator.stop();
  await app?.finish();
  rmSync(folder, { recursive: true, force: true });
});

async function openConfiguration(name) {
  const { page } = app;
  // The device's tiles are enabled once it is connected.
  await eventually(() => page.evaluate((sensorName) => Boolean(quennix.deviceHierarchy.local.sensors[sensorName]?.connected),
                                       name), 30000);
  const row = page.locator(`#device_menu li[key="local${name}"]`);
  await row.waitFor({ state: 'attached', timeout: 30000 });
  await row.locator('> a').click();
  await page.locator('#config_content .config-title-text', { hasText: await prettyNameOf(page, name) }).waitFor();
  await page.locator('#config_content .config-menu-icon[tile-type="inertial_config"]').click();
  await page.locator('#inertial-config-content #inertial-config-estimation-filter').waitFor({ timeout: 60000 });
}

async function notice(title) {
  const { page } = app;
  const item = page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: title }) }).last();
  await item.waitFor({ timeout: 60000 });
  return item.innerText();
}

// A value that differs from the one shown, among the drop-down's options.
async function chooseOther(select) {
  const [current, options] = await select.evaluate((element) => [element.value,
    [...element.options].map((option) => option.value)]);
  const other = options.find((value) => value !== current);
  await select.selectOption(other);
  return Number(other);
}

const floatHex = (value) => { const b = Buffer.alloc(4); b.writeFloatBE(value); return b.toString('hex'); };

test('one apply writes a setting of each tab, and the rotation forms read back as the device holds them', async () => {
  const { page } = app;
  await openConfiguration(devices.main.name);
  const apply = page.locator('#node-options-apply');
  assert.ok(await apply.isDisabled(), 'nothing to apply yet');

  await page.locator('#ic-transform-euler .field-yaw input').fill('0.5');
  await page.locator('#ic-accel-bias .field-x input').fill('0.25');
  const mode = await chooseOther(page.locator('#ic-ef-vehicle-mode select'));
  await eventually(async () => !(await apply.isDisabled()), 30000);
  await apply.click();
  const text = await notice('Settings Applied');
  for (const name of ['Sensor to Vehicle Frame Transformation', 'Accelerometer/Gyro Bias', 'Vehicle Dynamics Mode']) {
    assert.ok(text.includes(name), text);
  }
  await eventually(async () => await apply.isDisabled(), 30000);

  // Every form of the rotation shows what the device answers for it.
  const [shown, device] = await page.evaluate(async (name) => {
    const screen = quennix.configArea.childConfig;
    const install = screen.sections.find((section) => section.name === 'Installation');
    const mounting = [...install.widgets].find((widget) => widget.constructor.name === 'InertialConfigMountingSetup');
    const keys = [...mounting.formats.keys()];
    const values = new Map();
    mounting.addConfig(values, true);
    const read = await quennix.deviceHierarchy.local.sensors[name].api_getConfig(keys);
    const plain = (map) => keys.map((key) => JSON.stringify(map.get(key)));
    return [plain(values), plain(read)];
  }, devices.main.name);
  assert.equal(shown.length, 3);
  assert.deepEqual(shown, device);
  assert.equal(JSON.parse(shown[0]).yaw, 0.5);

  devices.main.simulator.stop();
  await eventually(() => existsSync(dump), 30000);
  const lines = readFileSync(dump, 'utf8').split('\n');
  const line = (id) => lines.find((entry) => entry.startsWith(`${id} `)) || '';
  assert.ok(line('0c31').endsWith(floatHex(0.5)), line('0c31'));
  assert.ok(line('0c37').includes(`${floatHex(0.25)}${floatHex(0)}`), line('0c37'));
  assert.ok(line('0d10').endsWith(mode.toString(16).padStart(2, '0')), line('0d10'));
});

test('a setting the device refuses shows its name in the error and stays pending', async () => {
  const { page } = app;
  await openConfiguration(devices.refusing.name);
  await chooseOther(page.locator('#ic-ef-vehicle-mode select'));
  const apply = page.locator('#node-options-apply');
  await eventually(async () => !(await apply.isDisabled()), 30000);
  await apply.click();
  const text = await notice('Command Failure');
  assert.match(text, /Vehicle Dynamics Mode \(3\)/);
  await eventually(async () => !(await apply.isDisabled()), 30000);
  const marker = page.locator('#inertial-config-estimation-filter .section-status');
  assert.ok(await marker.evaluate((element) => element.classList.contains('icon-pencil7')));
});
