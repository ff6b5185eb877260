// A float field of the inertial configuration screen holds only what a float can, typed whole: a number beyond a
// float, one a float would keep only as a denormal or as 0, and a text that is no number (which a browser's number
// field would have cut to another number) are refused at the field with their message, Apply is not offered, and
// the device receives nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { configScreenDevice, openConfigTab } from './configScreen.mjs';

const screen = configScreenDevice(() => sharedApp());

const beyond = 'The input value is beyond the range of a float (±3.4028234663852886e+38).';
const nearZero = 'The input value is too near to zero for a float (0 or at least ±1.1754943508222875e-38).';
const numeric = 'Input values must be numeric.';

// Types each text into `field` as a user does, after a number the field takes (so that Apply is offered first and
// its absence is the refusal's), and expects the row's message and no Apply.
async function expectRefused(page, row, field, cases) {
  const apply = page.locator('#node-options-apply');
  const message = row.locator('.input-error-message');
  for (const [typed, expected] of cases) {
    await field.fill('0.5');
    await eventually(async () => !(await apply.isDisabled()), 30000);
    await field.fill('');
    await field.pressSequentially(typed);
    await message.waitFor({ state: 'visible', timeout: 30000 });
    assert.equal(await message.innerText(), expected, typed);
    await eventually(async () => await apply.isDisabled(), 30000);
    assert.equal(await page.locator('#node-options-form-message').innerText(), 'Correct the issue above.', typed);
  }
  // Enter in the field submits nothing either; then the field takes a number again, for the next field's cases.
  await field.press('Enter');
  await field.fill('0.5');
}

test('noise and initial position fields typed beyond a float, too near to zero or as no number send nothing',
     async () => {
  const { page } = screen.app;
  const before = await screen.settings();
  assert.match(before, /^0d2b /m, 'the device keeps the hard iron offset process noise');

  await openConfigTab(page, screen.device.name, 'inertial-config-estimation-filter');
  // Mag Process Noise > Hard Iron Offset Noise, its Y field (key 0x0D2B).
  const row = page.locator('#ic-ef-mag-noise #ic-ef-mag-noise-3371-x');
  const y = row.locator('.field-y input');
  await y.waitFor({ state: 'visible', timeout: 30000 });
  await expectRefused(page, row, y, [
    ['1e40', beyond], ['1e-50', nearZero], ['-1e-40', nearZero], ['1e-400', nearZero],
    // Once sent as 15, 1.52 and 10.
    ['1,5', numeric], ['1.5.2', numeric], ['0x10', numeric]]);

  // The filter's initial position travels as doubles and reaches the device as floats: it is shown once the filter
  // initialises nothing by itself.
  for (const id of ['manualHeading', 'manualAttitude', 'manualPositionVelocity']) {
    const box = page.locator(`#ic-ef-init-${id}`);
    await box.waitFor({ state: 'visible', timeout: 30000 });
    if (await box.locator('input[type="checkbox"]').isChecked()) {
      await box.locator('label').first().click();
    }
  }
  const position = page.locator('#ic-ef-init-position');
  const latitude = position.locator('.field-positionX input');
  await latitude.waitFor({ state: 'visible', timeout: 30000 });
  // A double on its way, but 1e39 would reach the device as infinity.
  await expectRefused(page, position, latitude, [['1e39', beyond], ['-1e300', beyond], ['1e-50', nearZero]]);

  assert.equal(await screen.settings(), before, 'the device received nothing');
});
