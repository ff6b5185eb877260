// A float field of the inertial configuration screen holds only what a float can: a number typed beyond that is
// refused at the field with its message, Apply is not offered, and the device receives nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addInertialSimulator, openDeviceOptions } from '../support/devices.mjs';

let app;
let device;
const folder = mkdtempSync(join(tmpdir(), 'quennix-config-floats-'));
const dump = join(folder, 'settings.txt');

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  device = await addInertialSimulator(app.page, ['--model', 'model_opx_pw7_gnss_ins', '--settings-out', dump]);
});

after(async () => {
  // The simulator writes its settings file as it exits: the folder goes after that.
  await device?.simulator.stop();
  await app?.finish();
  rmSync(folder, { recursive: true, force: true });
});

// Every setting the device keeps, as it dumps them on SIGUSR1.
async function storedSettings() {
  rmSync(dump, { force: true });
  device.simulator.signal('SIGUSR1');
  await eventually(() => existsSync(dump) && readFileSync(dump, 'utf8').endsWith('\n'), 30000);
  return readFileSync(dump, 'utf8');
}

test('Hard Iron Offset Noise typed as 1e40 is refused at the field, offers no Apply and sends nothing', async () => {
  const { page } = app;
  const before = await storedSettings();
  assert.match(before, /^0d2b /m, 'the device keeps the hard iron offset process noise');

  await openDeviceOptions(page, device.name);
  await page.locator('#config_content .config-menu-icon[tile-type="inertial_config"]').click();
  await page.locator('#inertial-config-content #inertial-config-estimation-filter').waitFor({ state: 'attached',
                                                                                             timeout: 60000 });
  await page.locator('a[href="#inertial-config-estimation-filter"]').click();
  // Mag Process Noise > Hard Iron Offset Noise, its Y field (key 0x0D2B).
  const row = page.locator('#ic-ef-mag-noise #ic-ef-mag-noise-3371-x');
  const y = row.locator('.field-y input');
  await y.waitFor({ state: 'visible', timeout: 30000 });
  const apply = page.locator('#node-options-apply');

  // A number the field takes first offers Apply, so that its absence below is the refusal's.
  await y.fill('0.5');
  await eventually(async () => !(await apply.isDisabled()), 30000);

  await y.fill('1e40');
  const message = row.locator('.input-error-message');
  await message.waitFor({ state: 'visible', timeout: 30000 });
  assert.equal(await message.innerText(), 'The input value is beyond the range of a float (±3.4028234663852886e+38).');
  await eventually(async () => await apply.isDisabled(), 30000);
  assert.equal(await page.locator('#node-options-form-message').innerText(), 'Correct the issue above.');
  // Enter in the field submits nothing either.
  await y.press('Enter');

  assert.equal(await storedSettings(), before, 'the device received nothing');
});
