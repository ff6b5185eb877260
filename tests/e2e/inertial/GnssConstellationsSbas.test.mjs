// The GNSS tab's constellation table and SBAS section, opened from the device's Configure tile as a user does: a
// changed channel budget and an SBAS preset, applied, are the bytes the device keeps and what the tab shows again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addInertialSimulator, openDeviceOptions } from '../support/devices.mjs';

let app;
const folder = mkdtempSync(join(tmpdir(), 'quennix-gnss-sections-'));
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

// The stored bytes of a setting in the simulator's dump, once it has ended.
function dumped(id) {
  const line = readFileSync(dump, 'utf8').split('\n').find((entry) => entry.startsWith(`${id} - `));
  return line?.slice(`${id} - `.length);
}

// The device's Configure tile, then its GNSS tab.
async function openGnssTab() {
  const { page } = app;
  await page.locator('#config_content .config-menu-icon[tile-type="inertial_config"]').click();
  await page.locator('#inertial-config-content #inertial-config-gnss').waitFor({ timeout: 60000 });
  await page.locator('a[href="#inertial-config-gnss"]').click();
  await page.locator('#ic-gnss-constellations').waitFor({ state: 'visible', timeout: 60000 });
}

test('a constellation budget and an SBAS preset applied from the GNSS tab are what the device keeps', async () => {
  const { page } = app;
  await openDeviceOptions(page, device.name);
  await openGnssTab();
  const table = page.locator('#ic-gnss-constellations');
  // The device's defaults as read: GPS, Galileo and GLONASS on, each 4 reserved of at most 16.
  const galileo = table.locator('tr[data-constellation="2"]');
  const galileoMax = galileo.locator('input[type="text"]').nth(1);
  await eventually(async () => (await galileoMax.inputValue()) === '16', 60000);
  assert.equal(await table.locator('.gnss-available').inputValue(), '32');
  await galileoMax.fill('12');
  await table.locator('.gnss-max-total').fill('30');
  assert.equal(await table.locator('.input-error-message').isVisible(), false);

  const sbas = page.locator('#ic-gnss-sbas');
  await sbas.locator('.gnss-sbas-preset').selectOption('EGNOS');
  await eventually(async () => (await sbas.locator('.gnss-sbas-tag').allInnerTexts()).join(',') === '120,124,126,131',
                   60000);
  await sbas.locator('label', { hasText: 'Use Correction Data' }).click();

  const apply = page.locator('#node-options-apply');
  await eventually(async () => !(await apply.isDisabled()), 60000);
  await apply.click();
  const applied = page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: 'Settings Applied' }) });
  await applied.last().waitFor({ timeout: 60000 });
  await eventually(async () => await apply.isDisabled(), 60000);

  // Opened again, the screen reads the device anew: every constellation is still there, Galileo with its new limit.
  await openDeviceOptions(page, device.name);
  await openGnssTab();
  const shown = async () => (await table.locator('tr.gnss-row:visible').evaluateAll((rows) => rows.map((row) => [
    row.getAttribute('data-constellation'), ...[...row.querySelectorAll('input[type="text"]')].map((i) => i.value)])));
  await eventually(async () => (await table.locator('.gnss-max-total').inputValue()) === '30', 60000);
  assert.deepEqual(await shown(), [['0', '4', '16'], ['2', '4', '12'], ['6', '4', '16']]);

  await device.simulator.stop();
  await eventually(() => existsSync(dump), 30000);
  // Channels to use 30; GPS and GLONASS as they were, Galileo on with 4 reserved of at most 12; no option words.
  assert.equal(dumped('0c21'), '001e03' + '000104100000' + '0201040c0000' + '060104100000');
  // SBAS on, correction data only (ranging and integrity stay as read: off), four PRNs.
  assert.equal(dumped('0c22'), '01000204' + '0078007c007e0083');
});
