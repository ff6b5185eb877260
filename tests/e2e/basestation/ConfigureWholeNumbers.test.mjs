// The configuration screen's typed entries on the analog model: a fractional node address typed into a port row,
// which once reached the request encoder and ended there, and a voltage on timeout the outputs cannot put out are
// refused at their field with their message, Apply is not offered, and the base station is neither asked nor
// written anything; a raw pairing then leaves the port's output words as they are.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation, selectBaseStation, configureScreen, configureTab, openConfigure, eepromWrites,
         notice, requestsSince, requestCount, tile } from './support.mjs';

let app;
const folder = mkdtempSync(join(tmpdir(), 'quennix-config-whole-'));

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  await app?.finish();
  rmSync(folder, { recursive: true, force: true });
});

const screen = () => configureScreen(app);
const apply = () => screen().locator('#base-options-apply');

test('a fractional node address in a port row is refused there, offers no Apply and writes nothing', async () => {
  const log = join(folder, 'base.log');
  const { name } = await addBaseStation(app, ['--model', 'kivoBase_101_analog', '--log', log]);
  await selectBaseStation(app, name);
  await openConfigure(app);
  await configureTab(app, 'Analog');
  await screen().locator('.analog-pairing-enable').check();
  const port = screen().locator('tr.analog-port[port="1"]');
  await port.locator('.analog-port-enable').check();
  // Port 1 paired with node 1 offers Apply first, so that its absence below is the refusal's.
  await eventually(async () => !(await apply().isDisabled()), 30000);
  assert.ok(readFileSync(log, 'utf8').length > 0, 'the log holds the reads of the opening');

  const mark = await requestCount(app);
  await port.locator('.analog-port-node').fill('1.5');
  assert.equal(await port.locator('.analog-port-status').innerText(),
               'The input value must be a whole number from 0 to 65535.');
  assert.equal(await apply().isDisabled(), true);
  assert.equal(await screen().locator('#base-options-form-message').innerText(), 'Correct the issue above.');
  assert.deepEqual((await requestsSince(app, mark)).filter((request) => /config$/.test(request)), []);
  assert.deepEqual(eepromWrites(log), []);

  // Leaving with the refused entry asks first, as with any unapplied change.
  await app.page.locator('#config_content .config-window .breadcrumb a').last().click();
  const ask = app.page.locator('.config-confirm');
  await ask.locator('.confirm-ok', { hasText: 'Discard' }).click();
  await tile(app, 'base_config').waitFor();
  assert.deepEqual(eepromWrites(log), []);
});

test('a voltage on timeout outside 0 to 3 V is refused at its field; a raw pairing writes no NaN of its own',
     async () => {
  const log = join(folder, 'analog.log');
  // Another serial number than the first test's base station.
  const { name } = await addBaseStation(app, ['--model', 'kivoBase_101_analog', '--eeprom', '22=2', '--log', log]);
  await selectBaseStation(app, name);
  await openConfigure(app);
  await configureTab(app, 'Analog');
  await screen().locator('.analog-pairing-enable').check();
  await screen().locator('.analog-timeout-enable').check();
  const voltage = screen().locator('.analog-timeout-voltage');
  await voltage.waitFor({ state: 'visible' });
  const error = screen().locator('.analog-timeout-voltage-error');
  const volts = 'The input value must be from 0 to 3 V.';
  const mark = await requestCount(app);
  for (const [typed, message] of [['1e30', volts], ['-5', volts], ['3.5', volts], ['1,5', 'Invalid entry.'],
                                  ['1e-50', 'The input value is too near to zero for a float (0 or at least ' +
                                   '±1.1754943508222875e-38).']]) {
    await voltage.fill('');
    await voltage.pressSequentially(typed);
    assert.equal(await error.innerText(), message, typed);
    await eventually(async () => await apply().isDisabled(), 30000);
  }
  // The keys typed on the way may be verified ("1" of "1e30"); nothing is applied.
  assert.deepEqual((await requestsSince(app, mark)).filter((request) => /^POST .*config$/.test(request)), []);
  assert.deepEqual(eepromWrites(log), []);

  // Port 1 follows node 1's channel 1 raw: its float words, which hold no outputs, are left as they are.
  await voltage.fill('1.5');
  assert.equal(await error.innerText(), '');
  const port = screen().locator('tr.analog-port[port="1"]');
  await port.locator('.analog-port-enable').check();
  assert.equal(await port.locator('.analog-port-format').inputValue(), '1');
  await eventually(async () => !(await apply().isDisabled()), 30000);
  await apply().click();
  assert.equal(await notice(app, 'Settings Applied'), 'The Base Station settings have been updated.');
  const writes = eepromWrites(log);
  const at = (location) => writes.filter(([word]) => word === location).map(([, value]) => value);
  // 1.5 V: its low word is the 0 the simulator holds already.
  assert.deepEqual([at(128), at(130), at(228), at(230)], [[1], [1], [], [0xC03F]], JSON.stringify(writes));
  assert.deepEqual(writes.filter(([word]) => word >= 132 && word <= 138), [], 'no output word of port 1');
});
