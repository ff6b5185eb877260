// A structural-health node's auto calibration reached as a user reaches it: the node picked in the device menu and
// its "Auto Calibrate" tile; the run reaches the node (its command in the base station's log), every channel shows
// its result and the node's coefficients are read again. A full-bridge node takes the number of active gauges
// typed there before it calibrates.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addNodes, selectNode, logLines, writesIn, hex } from '../wireless/support.mjs';

let app;
let nodes;
const NODE = 749;
const FULL_BRIDGE = 761;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  nodes = await addNodes(app, [[NODE, 'nimbo201'], [FULL_BRIDGE, 'nimbo201_fullbridge']]);
});

after(async () => {
  nodes?.simulator.stop();
  await app?.finish();
});

// The node's "Auto Calibrate" screen, from its row in the device menu and its tile.
async function openAutoCal(address) {
  await selectNode(app, nodes.name, address);
  await app.page.locator('#config_content .config-menu-icon[tile-type="wireless_autocal"]').click();
  const screen = app.page.locator('#config_content .config-window');
  await screen.locator('.nimbo-calibrate').waitFor({ timeout: 60000 });
  return screen;
}

// Clicks Calibrate; resolves once the node's coefficients have been read again after the run.
async function calibrateOnNode(screen) {
  const mark = await app.page.evaluate(() => window.__qnRequests.length);
  await screen.locator('.nimbo-calibrate').click();
  await eventually(() => app.page.evaluate((from) => window.__qnRequests.slice(from)
    .some((r) => r.method === 'POST' && r.route.endsWith('refreshCalCoefficients') && r.status !== null), mark), 60000);
}

async function backToTiles() {
  await app.page.locator('#config_content .config-window .breadcrumb a').last().click();
  await app.page.locator('#config_content .config-menu-icon[tile-type="wireless_autocal"]').waitFor();
}

test('Auto Calibrate from a nimbo201 node\'s tile runs on the node and shows each channel\'s result', async () => {
  const screen = await openAutoCal(NODE);
  const logMark = logLines(nodes.log).length;
  await calibrateOnNode(screen);
  const statuses = await screen.locator('.nimbo-status').allInnerTexts();
  assert.ok(statuses.length > 0);
  assert.deepEqual(statuses, statuses.map(() => 'Success'));
  assert.match((await screen.locator('.nimbo-autocal-temperature').innerText()).trim(), /^-?\d+\.\d \u00b0C$/);
  // The node was asked: lines addressed to it (its address as two bytes) since the click.
  const address = NODE.toString(16).toUpperCase().padStart(4, '0').replace(/^(..)(..)$/, '$1 $2');
  assert.ok(logLines(nodes.log, logMark).some((line) => line.includes(address)), 'nothing reached the node');
  await backToTiles();
});

test('Auto Calibrate of a full-bridge node writes the typed number of active gauges, then calibrates', async () => {
  const screen = await openAutoCal(FULL_BRIDGE);
  const gauges = screen.locator('.nimbo-gauges input');
  // The node's own count, as read.
  assert.equal(await gauges.inputValue(), '4');
  const calibrate = screen.locator('.nimbo-calibrate');
  await gauges.fill('0');
  assert.equal(await calibrate.isDisabled(), true, 'no gauge is no count');
  await gauges.fill('2');
  assert.equal(await calibrate.isDisabled(), false);
  const logMark = logLines(nodes.log).length;
  await calibrateOnNode(screen);
  assert.deepEqual(await screen.locator('.nimbo-status').allInnerTexts(), ['Success', 'Success', 'Success']);
  // To this node: the count in its word 864, and after it the calibration command (0x0064).
  const lines = logLines(nodes.log, logMark).filter((line) => line.includes(hex(FULL_BRIDGE).toUpperCase()));
  const written = lines.findIndex((line) => writesIn([line]).some(([word, value]) => word === 864 && value === 2));
  assert.ok(written >= 0, `the count was written: ${lines.join(' | ')}`);
  assert.ok(lines.slice(written + 1).some((line) => line.includes(' 00 64')), `then the calibration: ${lines.join(' | ')}`);
  await backToTiles();
});
