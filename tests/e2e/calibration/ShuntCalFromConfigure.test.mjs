// The legacy shunt calibration reached as a user reaches it: a node's Configure, its Calibration tab, Cal Tools and
// Strain. The dialog gets the channel's input range as the node's word holds it, the node streams through the base
// station, and Accept takes the result into the row.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { closeNotices } from '../basestation/support.mjs';
import { calibrationModal, calibrationShown } from './support.mjs';
import { addNodes, configScreen, logLines, nodeEeprom } from '../wireless/support.mjs';

const NODE = 460;
// A gain code of the first-generation node's range list.
const GAIN = 20;

let app;
let base;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  // Its stream: 300 readings of channel 1 at 1024 a second (words 16 and 72), an offset and a range of its own.
  base = await addNodes(app, [[NODE, 'kestro']], nodeEeprom(NODE, { 26: 100, 128: GAIN, 138: 1, 16: 3, 72: 103 }));
});

after(async () => {
  await app?.page.evaluate(() => jQuery('.shunt-cal-modal, .modal-backdrop').remove());
  await closeNotices(app);
  await app?.finish();
});

const { page, tab, open, leave } = configScreen(() => app, () => base);

test('Configure, Calibration, Cal Tools, Strain: the shunt calibration runs to Accept', async () => {
  await open(NODE);
  await tab('Calibration');
  const row = page().locator('#config_content #node-options-calibrations .channel-table-row[channel-mask="1"]');
  const mark = logLines(base.log).length;
  await calibrationShown(app, async () => {
    await row.locator('.cal-tools').click();
    await row.locator('.cal-tools-menu a', { hasText: /^Strain$/ }).click();
  });
  const modal = calibrationModal(app);
  assert.equal((await modal.locator('.modal-title').innerText()).trim(), 'Shunt Calibration');
  await modal.locator('.shunt-start').click();
  await eventually(async () => (await modal.locator('.cal-slope').innerText()).trim() !== '', 60000);
  assert.equal((await modal.locator('.shunt-cal-error').innerText()).trim(), '');
  // The base station was asked for the node's raw stream (0x38 and the node's address).
  const address = NODE.toString(16).padStart(4, '0').toUpperCase().replace(/^(..)(..)$/, '$1 $2');
  assert.ok(logLines(base.log, mark).some((line) => line.includes(`38 ${address}`)), 'no stream started');
  const slope = Number((await modal.locator('.cal-slope').innerText()).trim());
  await eventually(() => modal.locator('.cal-accept').isEnabled(), 30000);
  await modal.locator('.cal-accept').click();
  await modal.waitFor({ state: 'detached' });
  const value = await page().evaluate(() => [...quennix.configArea.childConfig.widgets.get('Calibration').widgets
    .values()][0].widgets.get(1).value.slope);
  assert.ok(Math.abs(value - slope) < 1e-4, `${value} ${slope}`);
  await leave();
});
