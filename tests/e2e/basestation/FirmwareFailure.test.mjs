// A base-station firmware upgrade that fails, run from the Upgrade Firmware tile: the row and the notice say why,
// in the backend's words, and the base station was asked to arm every time the run tried.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation, selectBaseStation, notice, closeNotices } from './support.mjs';
import { firmwareScreen } from '../wireless/firmwareScreen.mjs';

let app;
const { status, start, input, deviceInfo, packageFor, choose, openUpgrade, leave } = firmwareScreen(() => app);

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  await closeNotices(app);
  await app?.finish();
});

test('an upgrade the base station never arms for says why it failed', async () => {
  app.expectPageErrors({ match: /^console error: The base station's firmware upgrade failed: /,
                        reason: 'the base station refuses to arm, so the run fails and the page logs why' });
  const log = join(mkdtempSync(join(tmpdir(), 'quennix-upgrade-')), 'base.log');
  // More refusals than the run's attempts to arm.
  const { name } = await addBaseStation(app, ['--eeprom', '20=7011', '--firmware', '5.1.0', '--arm-refusals', '1000',
                                              '--log', log]);
  await selectBaseStation(app, name);
  await openUpgrade();
  const info = await deviceInfo();
  await choose('v5.3.0.zhex', packageFor(info, '5.3.0', 88 * 3));
  await eventually(async () => (await status()) === 'Firmware Found: Upgrade', 30000);
  await start().click();
  const text = await notice(app, 'Upgrade failed');
  assert.match(text, /^The firmware upgrade failed: \S/);
  const reason = text.slice('The firmware upgrade failed: '.length);
  assert.equal(await status(), `Failed: ${reason}`);
  await eventually(async () => !(await input().isDisabled()), 30000);
  // Every attempt asked the base station to arm (command 0xB2B3), and no page followed.
  const lines = readFileSync(log, 'utf8').split('\n');
  assert.ok(lines.filter((line) => / B2 B3 /.test(line)).length > 1);
  assert.equal(lines.filter((line) => / B2 B2 /.test(line)).length, 0);
  await closeNotices(app);
  await leave();
});
