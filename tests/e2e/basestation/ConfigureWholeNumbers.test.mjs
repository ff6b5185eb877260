// The configuration screen's whole-number entries on the analog model: a fractional node address typed into a port
// row, which once reached the request encoder and ended there, is refused at the row with its message, Apply is not
// offered, and the base station is neither asked nor written anything.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation, selectBaseStation, configureScreen, configureTab, openConfigure, eepromWrites,
         requestsSince, requestCount, tile } from './support.mjs';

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
