// A desktop without a file dialog program: every place that asks for a folder or a file to save says what to
// install. The program runs with a PATH that holds every program of this machine but the dialogs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addInertialSimulator } from '../support/devices.mjs';
import { addGraph, tickChannel, firstDrawn } from '../support/channelTree.mjs';
import { notice, closeNotices } from '../basestation/support.mjs';

const INSTALL = 'No file dialog is available: install zenity (or kdialog).';

let app;
let device;
const programs = mkdtempSync(join(tmpdir(), 'quennix-no-dialog-'));

// One folder of links to the programs of this PATH (the first of each name, as a lookup finds it) without the
// dialogs.
function pathWithoutDialogs() {
  const linked = new Set(['zenity', 'kdialog']);
  for (const folder of process.env.PATH.split(':')) {
    let names;
    try {
      names = readdirSync(folder);
    } catch {
      continue;
    }
    for (const name of names.filter((n) => !linked.has(n))) {
      linked.add(name);
      symlinkSync(join(folder, name), join(programs, name));
    }
  }
  return programs;
}

before(async () => {
  app = await startApp({ env: { PATH: pathWithoutDialogs() } });
  device = await addInertialSimulator(app.page, ['--model', 'model_opx_kt5_25', '--stream', '0x80:0x04/1']);
});

after(async () => {
  device?.simulator.stop();
  await app?.finish();
  rmSync(programs, { recursive: true, force: true });
});

test('the home tab\'s folder dialog says what to install', async () => {
  app.expectPageErrors({ match: /^console error: QuennixError: No file dialog is available/,
                         reason: 'the home tab logs the failure it shows' });
  const { page } = app;
  await page.click('#import-data-repo-btn');
  const modal = page.locator('.modal.import-data-repo');
  await modal.waitFor({ state: 'visible' });
  await modal.locator('.repo-browse').click();
  const text = await notice(app, 'Data Repo Failure');
  assert.ok(text.includes(INSTALL), text);
  await modal.locator('.modal-cancel').click();
  await modal.waitFor({ state: 'detached', timeout: 30000 });
  await closeNotices(app);
});

test('a CSV export says what to install and can be asked again', async () => {
  const { page } = app;
  await eventually(() => page.evaluate((name) => Boolean(quennix.deviceHierarchy.local.sensors[name]?.channels
    .scaledAccelX), device.name), 60000);
  const graph = await addGraph(page);
  await tickChannel(page, `local${device.name}scaledAccelX`);
  await firstDrawn(page);
  // A page drawing live data on a busy machine takes its time to take the click.
  await graph.locator('.widget-task[data-task="export"]').click({ timeout: 90000 });
  const modal = page.locator('.data-export-modal');
  await modal.waitFor({ state: 'visible', timeout: 90000 });
  await modal.locator('.export-button').click();
  const shown = page.locator('.gritter-item', { hasText: INSTALL });
  await shown.waitFor({ state: 'visible', timeout: 60000 });
  assert.equal(await shown.count(), 1);
  await eventually(async () => (await modal.locator('.export-button').innerText()) === 'Export' &&
    await modal.locator('.export-button').isEnabled(), 30000);
  await modal.locator('.export-button').click();
  await eventually(async () => (await shown.count()) === 2, 60000);
});
