// The GNSS and GPIO tabs, the filter initialisation screen and the magnetometer calibration screen against the real program and a simulated device:
// a setting changed and applied in each tab reaches the device, and the calibration screen holds the data mode
// while it is open and leaves its written calibration in the device's current and startup values.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addInertialSimulator, prettyNameOf } from '../support/devices.mjs';

let app;
const folder = mkdtempSync(join(tmpdir(), 'quennix-inertial-screens-'));
const dump = join(folder, 'settings.txt');
let device;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  device = await addInertialSimulator(app.page, ['--model', 'model_opx_pw7_gnss_ins', '--settings-out', dump]);
});

after(async () => {
  device?.simulator.stop();
  await app?.finish();
  rmSync(folder, { recursive: true, force: true });
});

async function openDevice() {
  const { page } = app;
  await eventually(() => page.evaluate((name) => Boolean(quennix.deviceHierarchy.local.sensors[name]?.connected),
                                       device.name), 30000);
  const row = page.locator(`#device_menu li[key="local${device.name}"]`);
  await row.waitFor({ state: 'attached', timeout: 30000 });
  await row.locator('> a').click();
  await page.locator('#config_content .config-title-text', { hasText: await prettyNameOf(page, device.name) }).waitFor();
}

async function notice(title) {
  const { page } = app;
  const item = page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: title }) }).last();
  await item.waitFor({ timeout: 60000 });
  return item.innerText();
}

// The data modes the page asked the device's route for, in order.
const watchDataModes = () => app.page.evaluate((name) => {
  const sensor = quennix.deviceHierarchy.local.sensors[name];
  const original = sensor.api_dataMode.bind(sensor);
  window.dataModesAsked = [];
  sensor.api_dataMode = (mode) => {
    window.dataModesAsked.push(mode);
    return original(mode);
  };
}, device.name);
const dataModes = () => app.page.evaluate(() => window.dataModesAsked);

test('a GNSS and a GPIO setting applied together reach the device', async () => {
  const { page } = app;
  await openDevice();
  await page.locator('#config_content .config-menu-icon[tile-type="inertial_config"]').click();
  await page.locator('#inertial-config-content #inertial-config-gnss').waitFor({ timeout: 60000 });
  await page.locator('a[href="#inertial-config-gnss"]').click();
  const assisted = page.locator('#ic-gnss-assisted-fix-enabled input');
  const wasOn = await assisted.isChecked();
  await assisted.evaluate((input) => input.click());
  await page.locator('a[href="#inertial-config-gpio"]').click();
  const source = page.locator('#ic-pps-source select');
  const [current, options] = await source.evaluate((element) => [element.value, [...element.options].map((o) => o.value)]);
  const other = Number(options.find((value) => value !== current));
  await source.selectOption(String(other));
  const apply = page.locator('#node-options-apply');
  await eventually(async () => !(await apply.isDisabled()), 30000);
  await apply.click();
  await notice('Settings Applied');
  await eventually(async () => await apply.isDisabled(), 30000);
  const read = await page.evaluate(async (name) => {
    const C = VEXA.GyxTypes.Command;
    const map = await quennix.deviceHierarchy.local.sensors[name].api_getConfig([C.GNSS_ASSIST_FIX_CONTROL, C.PPS_SOURCE]);
    return [map.get(C.GNSS_ASSIST_FIX_CONTROL), map.get(C.PPS_SOURCE)];
  }, device.name);
  assert.deepEqual(read, [!wasOn, other]);
});

test('the filter screen polls under its owner while open, shows the polled state, and resets the filter', async () => {
  const { page } = app;
  await openDevice();
  await page.evaluate((name) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    window.pollOwners = [];
    for (const [method, verb] of [['api_addContinuousPollRequest', 'add'], ['api_removeContinuousPollRequest', 'remove']]) {
      const original = sensor[method].bind(sensor);
      sensor[method] = (owner, ...rest) => {
        window.pollOwners.push([verb, owner]);
        return original(owner, ...rest);
      };
    }
  }, device.name);
  await page.locator('#config_content .config-menu-icon[tile-type="inertial_init_ef"]').click();
  await page.locator('.ef-config-screen').waitFor({ timeout: 60000 });
  assert.deepEqual(await page.evaluate(() => window.pollOwners), [['add', 'ef-init-reset']]);
  const state = page.locator('.ef-config-screen .ef-state');
  await eventually(async () => !['', 'Polling status', 'Unable to poll status'].includes(await state.innerText()), 30000);
  await page.locator('.ef-config-screen .ef-reset').click();
  await notice('Estimation Filter Reset');
  await openDevice();
  await eventually(() => page.evaluate(() => window.pollOwners.length === 2), 30000);
  assert.deepEqual(await page.evaluate(() => window.pollOwners), [['add', 'ef-init-reset'], ['remove', 'ef-init-reset']]);
});

test('the calibration screen holds data mode 1 while open, and its Write leaves the fit in current and startup values', async () => {
  const { page } = app;
  await openDevice();
  await watchDataModes();
  await page.locator('#config_content .config-menu-icon[tile-type="inertial_mag_cal"]').click();
  await page.locator('.magcal-screen').waitFor({ timeout: 60000 });
  assert.deepEqual(await dataModes(), [1]);

  // Points on an offset sphere stand in for turning the device.
  await page.evaluate(() => {
    const screen = quennix.configArea.childConfig;
    for (let i = 0; i < 60; ++i) {
      const polar = Math.acos(1 - 2 * (i + 0.5) / 60);
      const azimuth = Math.PI * (1 + Math.sqrt(5)) * i;
      screen.collected.push([0.5 * Math.sin(polar) * Math.cos(azimuth) + 0.1,
                             0.5 * Math.sin(polar) * Math.sin(azimuth) - 0.05, 0.5 * Math.cos(polar) + 0.02]);
    }
    screen.stats = MagCalMath.statistics(screen.collected);
  });
  await page.locator('.magcal-type').selectOption('spherical');
  await eventually(async () => (await page.locator('.magcal-status').innerText()) === 'Valid', 30000);
  await page.locator('.magcal-device-calibration button', { hasText: 'Write' }).click();
  await page.locator('.config-confirm .confirm-ok').click();
  const text = await notice('Magnetic Calibration');
  assert.match(text, /has been applied to the device/);

  const [written, current, startup] = await page.evaluate(async (name) => {
    const C = VEXA.GyxTypes.Command;
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    const screen = quennix.configArea.childConfig;
    const read = async () => {
      const map = await sensor.api_getConfig([C.MAG_HARD_IRON_OFFSET]);
      const offset = map.get(C.MAG_HARD_IRON_OFFSET);
      return [offset.x, offset.y, offset.z];
    };
    const now = await read();
    await sensor.api_loadStartupSettings();
    return [screen.computed.hardIron, now, await read()];
  }, device.name);
  for (const values of [current, startup]) {
    values.forEach((value, i) => assert.ok(Math.abs(value - written[i]) < 1e-5, `${values} against ${written}`));
  }
  assert.ok(Math.abs(written[0] - 0.1) < 1e-3, String(written));

  // Leaving the screen gives the data mode back.
  await openDevice();
  await eventually(async () => (await dataModes()).length === 2, 30000);
  assert.deepEqual(await dataModes(), [1, 0]);

  device.simulator.stop();
  await eventually(() => existsSync(dump), 30000);
  const lines = readFileSync(dump, 'utf8').split('\n');
  assert.ok(lines.some((line) => line.startsWith('0c3a ')), 'the dump holds the hard iron offset');
});
