// The configuration screen against what the device holds: serial pins read back as they were set, a pin that
// becomes a serial pin keeps its port's speed, stored antenna offsets never block other changes, and opening the
// screen reads each key once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addInertialSimulator, openDeviceOptions } from '../support/devices.mjs';

let app;
const folder = mkdtempSync(join(tmpdir(), 'quennix-configure-holds-'));
let device;
let dumpCount = 0;
let dump;

const start = async () => {
  dump = join(folder, `settings-${++dumpCount}.txt`);
  device = await addInertialSimulator(app.page, ['--model', 'model_opx_pw7_gnss_ins', '--settings-out', dump]);
};

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  await start();
});

after(async () => {
  // The simulator writes its settings file into the folder as it exits: the folder goes after that.
  await device?.simulator.stop();
  await app?.finish();
  rmSync(folder, { recursive: true, force: true });
});

async function notice(title) {
  const { page } = app;
  const item = page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: title }) }).last();
  await item.waitFor({ timeout: 60000 });
  return item.innerText();
}

async function closeNotices() {
  await app.page.evaluate(() => jQuery('#gritter-notice-wrapper').stop(true).remove());
}

async function openConfigure() {
  const { page } = app;
  await openDeviceOptions(page, device.name);
  await page.locator('#config_content .config-menu-icon[tile-type="inertial_config"]').click();
  await page.locator('#inertial-config-content #inertial-config-gpio').waitFor({ state: 'attached', timeout: 60000 });
}

// The device's settings as it ends: "id key" -> bytes. The simulator is started again for the next test.
async function settingsAtEnd() {
  device.simulator.stop();
  await eventually(() => existsSync(dump), 30000);
  const settings = new Map(readFileSync(dump, 'utf8').split('\n').filter(Boolean).map((line) => {
    const [id, key, bytes] = line.split(' ');
    return [`${id} ${key}`, bytes];
  }));
  await start();
  return settings;
}

const pinField = (pin, field) => app.page.locator(`#ic-gpio-pin-${pin}-${field} select`);

async function selectPin(pin) {
  await app.page.locator('.gpio-pin.available .gpio-pin-label', { hasText: `GPIO${pin}:` }).click();
}

test('serial pins read back as set, and a pin made a serial pin keeps its port\'s speed', async () => {
  const { page } = app;
  await openConfigure();
  await page.locator('a[href="#inertial-config-gpio"]').click();
  // Pin 3 serves port 3 (port byte 0x13), which runs at 115200: choosing the serial feature keeps that speed.
  await selectPin(3);
  await pinField(3, 'feature').selectOption('5');
  assert.equal(await pinField(3, 'baud').inputValue(), '115200');
  await selectPin(1);
  await pinField(1, 'feature').selectOption('5');
  await pinField(1, 'behavior').selectOption(String(0x22));
  await selectPin(2);
  await pinField(2, 'feature').selectOption('5');
  await pinField(2, 'behavior').selectOption(String(0x21));
  const apply = page.locator('#node-options-apply');
  await eventually(async () => !(await apply.isDisabled()), 30000);
  await apply.click();
  await notice('Settings Applied');
  await closeNotices();

  // Opened again, the screen shows what the device holds, and nothing is in error.
  await openConfigure();
  await page.locator('a[href="#inertial-config-gpio"]').click();
  assert.equal(await pinField(1, 'behavior').inputValue(), String(0x22));
  assert.equal(await pinField(2, 'behavior').inputValue(), String(0x21));
  assert.equal(await page.locator('.gpio-pin-message.error').count(), 0);
  assert.equal(await page.locator('#node-options-form-message').isVisible(), false);

  const settings = await settingsAtEnd();
  // Pin, feature, behaviour, pin mode.
  assert.match(settings.get('0c41 01') || '', /^01052200/, settings.get('0c41 01'));
  assert.match(settings.get('0c41 02') || '', /^01052100|^02052100/, settings.get('0c41 02'));
  // Port 3's speed is still 115200 (0x0001C200).
  assert.match(settings.get('0109 13') || '', /0001c200$/, settings.get('0109 13'));
});

test('stored antenna offsets that fail the baseline check do not block a change elsewhere', async () => {
  const { page } = app;
  // The device holds two equal antenna offsets.
  await page.evaluate((name) => {
    const C = VEXA.GyxTypes.Command;
    const offsets = new Map([[1, { x: 1, y: 0, z: 0 }], [2, { x: 1, y: 0, z: 0 }]]);
    return quennix.deviceHierarchy.local.sensors[name].api_setConfig(
      InertialConfigManager.generateConfigXdr(new Map([[C.EF_MULTI_ANTENNA_OFFSET, offsets]])));
  }, device.name);
  const mark = (await app.requests()).length;
  await openConfigure();
  await page.locator('#ic-ef-multi-antenna-offset').waitFor({ state: 'attached' });
  const baseline = page.locator('#ic-ef-multi-antenna-offset > .input-error-message');
  assert.equal(await baseline.isVisible(), false);
  // An edit is checked: antenna 2 moved 0.1 m from antenna 1 is refused, 0.5 m is taken.
  await page.locator('a[href="#inertial-config-installation"]').click();
  const antenna2x = page.locator('#ic-ef-antenna-2-offset .field-x input');
  await antenna2x.fill('1.1');
  await baseline.waitFor({ state: 'visible', timeout: 10000 });
  assert.equal(await page.locator('#node-options-apply').isDisabled(), true);
  await antenna2x.fill('1.5');
  await baseline.waitFor({ state: 'hidden', timeout: 10000 });

  // Opening the screen read each key once.
  const reads = (await app.requests()).slice(mark).filter((r) => r.method === 'GET' &&
    r.route === `devices/local/sensors/${device.name}/config`);
  const keys = reads.flatMap((r) => new URLSearchParams(r.query).getAll('key'));
  assert.equal(keys.length, new Set(keys).size, keys.join(','));

  await page.locator('a[href="#inertial-config-gnss"]').click();
  const assisted = page.locator('#ic-gnss-assisted-fix-enabled input');
  const wasOn = await assisted.isChecked();
  await assisted.evaluate((input) => input.click());
  const apply = page.locator('#node-options-apply');
  await eventually(async () => !(await apply.isDisabled()), 30000);
  await apply.click();
  await notice('Settings Applied');
  await closeNotices();
  const read = await page.evaluate(async (name) => {
    const C = VEXA.GyxTypes.Command;
    return (await quennix.deviceHierarchy.local.sensors[name].api_getConfig([C.GNSS_ASSIST_FIX_CONTROL]))
      .get(C.GNSS_ASSIST_FIX_CONTROL);
  }, device.name);
  assert.equal(read, !wasOn);
});
