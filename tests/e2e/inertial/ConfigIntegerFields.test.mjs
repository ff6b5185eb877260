// An unsigned field of the inertial configuration screen holds only what its width can: an SBAS PRN (16 bits) typed
// beyond even 32 bits, which the page once wrapped to a known PRN, is refused at its field with its message, Apply
// is not offered, and the device receives nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { configScreenDevice, openConfigTab } from './configScreen.mjs';

const screen = configScreenDevice(() => sharedApp());

test('an SBAS PRN typed beyond 16 bits is refused at its field, offers no Apply and sends nothing', async () => {
  const { page } = screen.app;
  const before = await screen.settings();
  assert.match(before, /^0c22 /m, 'the device keeps its SBAS settings');

  await openConfigTab(page, screen.device.name, 'inertial-config-gnss');
  const sbas = page.locator('#ic-gnss-sbas');
  const prn = sbas.locator('.gnss-sbas-prn-input');
  await prn.waitFor({ state: 'visible', timeout: 60000 });
  const tags = () => sbas.locator('.gnss-sbas-tag').allInnerTexts();
  const apply = page.locator('#node-options-apply');

  // A PRN the field takes first offers Apply, so that its absence below is the refusal's.
  await prn.fill('129');
  await prn.press('Enter');
  await eventually(async () => (await tags()).includes('129'), 30000);
  await eventually(async () => !(await apply.isDisabled()), 30000);

  // 2^32 + 122: once wrapped to 122, a PRN of the list.
  await prn.fill('4294967418');
  await prn.press('Enter');
  await eventually(async () => (await tags()).includes('4294967418'), 30000);
  const message = sbas.locator('.gnss-sbas-message');
  await message.waitFor({ state: 'visible', timeout: 30000 });
  assert.equal(await message.innerText(), 'The input value must be a whole number from 1 to 65535.');
  await eventually(async () => await apply.isDisabled(), 30000);
  assert.equal(await page.locator('#node-options-form-message').innerText(), 'Correct the issue above.');

  assert.equal(await screen.settings(), before, 'the device received nothing');
});
