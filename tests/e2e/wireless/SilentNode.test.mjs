// A node that goes silent while its screen is open (asleep: a sleeping node hears nothing): what the user is told,
// and that nothing was written to it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation, selectBaseStation } from '../basestation/support.mjs';
import { notice, closeNotices, backToMenu, logLines, writesIn } from './support.mjs';

let app;
let baseName;
const node = '360';
const log = join(mkdtempSync(join(tmpdir(), 'quennix-silent-')), 'base.log');

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  ({ name: baseName } = await addBaseStation(app, ['--frequency', '22', '--log', log, '--node', node,
    '--node-model', `${node}=kestro200`, '--node-eeprom', `${node}:90=22`, '--node-datalog', `${node}=30000`]));
  await eventually(() => app.page.evaluate((name) => Boolean(quennix.deviceHierarchy.local.sensors[name]), node),
                   60000);
  await selectBaseStation(app, baseName);
});

after(async () => {
  await app?.finish();
});

test('Clear Sessions of a node gone silent: its session info fails, nothing is erased or written',
     { timeout: 240000 },
     async () => {
  await app.page.evaluate(([baseStation, name]) => {
    const local = quennix.deviceHierarchy.local;
    return quennix.configArea.changeArea(DatalogDownload, new Set([local.sensors[name]]),
                                         local.baseStations[baseStation]);
  }, [baseName, node]);
  const screen = app.page.locator('#config_content .datalog-download');
  await screen.waitFor();
  await eventually(() => screen.locator('.datalog-clear').isEnabled(), 60000);
  const asleep = await app.page.evaluate(([baseStation, name]) => quennix.deviceHierarchy.local.sensors[name]
    .api_sleep(baseStation), [baseName, node]);
  assert.equal(asleep, true);
  const mark = logLines(log).length;
  await screen.locator('.datalog-clear').click();
  await app.page.locator('.datalog-confirm .modal-yes').click();
  // The sessions are asked for before the erase: the silence shows there.
  assert.equal(await notice(app, 'Datalog Download'),
               'The Datalog clear operation failed: Failed to get the Datalogging Session Info');
  assert.deepEqual(writesIn(logLines(log, mark)), []);
  await closeNotices(app);
  await backToMenu(app);
});
