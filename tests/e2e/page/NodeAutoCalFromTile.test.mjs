// A structural-health node's auto calibration reached as a user reaches it: the node picked in the device menu and
// its "Auto Calibrate" tile; the run reaches the node (its command in the base station's log), every channel shows
// its result and the node's coefficients are read again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addNodes, selectNode, logLines } from '../wireless/support.mjs';

let app;
let nodes;
const NODE = 749;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  nodes = await addNodes(app, [[NODE, 'nimbo201']]);
});

after(async () => {
  nodes?.simulator.stop();
  await app?.finish();
});

test('Auto Calibrate from a nimbo201 node\'s tile runs on the node and shows each channel\'s result', async () => {
  const { page } = app;
  await selectNode(app, nodes.name, NODE);
  await page.locator('#config_content .config-menu-icon[tile-type="wireless_autocal"]').click();
  const screen = page.locator('#config_content .config-window');
  const calibrate = screen.locator('.nimbo-calibrate');
  await calibrate.waitFor({ timeout: 60000 });
  const logMark = logLines(nodes.log).length;
  const mark = await page.evaluate(() => window.__qnRequests.length);
  await calibrate.click();
  await eventually(() => page.evaluate((from) => window.__qnRequests.slice(from)
    .some((r) => r.method === 'POST' && r.route.endsWith('refreshCalCoefficients') && r.status !== null), mark), 60000);
  const statuses = await screen.locator('.nimbo-status').allInnerTexts();
  assert.ok(statuses.length > 0);
  assert.deepEqual(statuses, statuses.map(() => 'Success'));
  assert.match((await screen.locator('.nimbo-autocal-temperature').innerText()).trim(), /^-?\d+\.\d \u00b0C$/);
  // The node was asked: lines addressed to it (its address as two bytes) since the click.
  const address = NODE.toString(16).toUpperCase().padStart(4, '0').replace(/^(..)(..)$/, '$1 $2');
  assert.ok(logLines(nodes.log, logMark).some((line) => line.includes(address)), 'nothing reached the node');
  await page.locator('#config_content .config-window .breadcrumb a').last().click();
  await page.locator('#config_content .config-menu-icon[tile-type="wireless_autocal"]').waitFor();
});
