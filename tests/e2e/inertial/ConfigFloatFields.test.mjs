// A float field of the inertial configuration screen holds only what a float can: a number typed beyond that is
// refused at the field with its message, Apply is not offered, and the device receives nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { configScreenDevice, openConfigTab } from './configScreen.mjs';

const screen = configScreenDevice(() => sharedApp());

test('Hard Iron Offset Noise typed as 1e40 is refused at the field, offers no Apply and sends nothing', async () => {
  const { page } = screen.app;
  const before = await screen.settings();
  assert.match(before, /^0d2b /m, 'the device keeps the hard iron offset process noise');

  await openConfigTab(page, screen.device.name, 'inertial-config-estimation-filter');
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

  assert.equal(await screen.settings(), before, 'the device received nothing');
});
