// The README's base-station trial, step by step as a new user takes it: the simulator started with the command
// line the README prints (on a free port), added from the add-device dialog, its nodes started from the Sampling
// Network screen non-synchronized, a channel graphed, the nodes set to idle and started again as a synchronized
// network, then the program started again and the channel graphed from what it stored.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator, addFromDialog, closeAddDevice } from '../support/devices.mjs';
import { addGraph, tickChannel, firstDrawn } from '../support/channelTree.mjs';
import { root } from '../support/page.mjs';
import { notice, closeNotices, backToMenu, tile } from '../basestation/support.mjs';

const NODES = ['300', '301'];
let app;
let simulator;
let readmeLine;

// The trial's command line of the README, its arguments after the program's name.
function trialCommand() {
  const text = readFileSync(`${root}/README.md`, 'utf8');
  const section = text.slice(text.indexOf('### A base station tried from the page'));
  const line = section.split('\n').find((l) => l.trim().startsWith('build/quennix-devsim basestation'));
  assert.ok(line, 'the README gives the trial\'s command line');
  return line.trim().split(/\s+/).slice(1);
}

before(async () => {
  const args = trialCommand();
  readmeLine = args.join(' ');
  // The README's port may be taken on a shared machine: any free one serves as well.
  const at = args.indexOf('--tcp');
  assert.ok(at >= 0, readmeLine);
  args[at + 1] = '0';
  simulator = await startSimulator(args);
  app = await startApp();
});

after(async () => {
  await app?.finish();
  await simulator?.stop();
});

const sensor = (page, node) => page.evaluate((name) => Boolean(quennix.deviceHierarchy.local.sensors[name]), node);

// Newest stored point of the node's ch1, in milliseconds since 1970, or 0 while it has none.
const latest = (page, node) => page.evaluate(async (name) => {
  try {
    const found = quennix.deviceHierarchy.local.sensors[name]?.channels.ch1;
    if (!found) return 0;
    return (await found.streams.timeseries.api_dataLatest()).timestamp.milliseconds;
  } catch (error) {
    return 0;
  }
}, node);

// The base station added from the add-device dialog; resolves with its name once its nodes are listed.
async function addBaseStation(page, port) {
  await page.click('#devices-link', { noWaitAfter: true });
  assert.match(await addFromDialog(page, port), / has been connected /);
  await closeAddDevice(page);
  for (const node of NODES) {
    await eventually(() => sensor(page, node), 60000).catch(() => assert.fail(`node ${node} is not listed`));
  }
  return page.evaluate(() => Object.keys(quennix.deviceHierarchy.local.baseStations)[0]);
}

async function openBaseStation(page, baseName) {
  await page.click('#devices-link', { noWaitAfter: true });
  await page.locator(`#device_menu li[key="local${baseName}"] > a`).click();
  await tile(app, 'start_wireless').waitFor({ timeout: 60000 });
}

const screen = '#config_content .wireless-sampling';

// The Sampling Network screen with both rows checked "Ok", Synchronized as asked.
async function openNetwork(page, sync) {
  await tile(app, 'start_wireless').click();
  await page.locator(screen).waitFor({ timeout: 60000 });
  for (const node of NODES) {
    const status = page.locator(`${screen} tr.sensor-row[node="${node}"] .status-text`);
    await eventually(async () => (await status.innerText()) === 'Ok', 120000)
      .catch(async () => assert.fail(`node ${node}: ${await status.innerText()}`));
  }
  const box = page.locator(`${screen} .title-sync`);
  if ((await box.isChecked()) !== sync) {
    await box.click();
  }
  const footer = page.locator(`${screen} .footer-${sync ? 'sync' : 'nonsync'} .footer-main`);
  await eventually(() => footer.isEnabled(), 60000);
  return footer;
}

// A graph from the add-widget pop-up with the node's ch1 ticked in the tree; resolves, once it draws points, with
// the time of its first point in nanoseconds.
async function graphChannel(page, node) {
  await addGraph(page);
  const key = await eventually(() => page.evaluate((name) =>
    quennix.deviceHierarchy.local.sensors[name]?.channels.ch1?.globalId, node), 60000);
  await tickChannel(page, key);
  return firstDrawn(page).catch(() => assert.fail(`the graph shows no points of ${node} ch1`));
}

test('the README\'s base-station trial: add, sample, graph, synchronized, restart, graph again',
     { timeout: 600000 }, async () => {
  assert.doesNotMatch(readmeLine, /--node-eeprom/, 'the trial writes no word by hand');
  let { page } = app;
  const baseName = await addBaseStation(page, simulator.address);

  // Non-synchronized: "Apply and Start Nodes".
  await openBaseStation(page, baseName);
  const start = await openNetwork(page, false);
  assert.equal(await start.innerText(), 'Apply and Start Nodes');
  await start.click();
  assert.match(await notice(app, 'Nodes Started'), /The Nodes have successfully been started\./);
  await closeNotices(app);
  for (const node of NODES) {
    await eventually(async () => (await latest(page, node)) > 0, 60000)
      .catch(() => assert.fail(`node ${node} stored no points`));
  }
  await graphChannel(page, '300');

  // Set Nodes To Idle, then the synchronized network: "Apply and Start Network".
  await openBaseStation(page, baseName);
  await tile(app, 'base_node_idle').click();
  const idle = page.locator('#config_content .set-nodes-idle');
  await idle.waitFor({ timeout: 60000 });
  await idle.locator('.start-idle').click();
  for (const node of NODES) {
    const status = idle.locator(`tr[data-node="${node}"] .idle-status`);
    await eventually(async () => (await status.innerText()) === 'Complete. Successfully Set to Idle.', 60000)
      .catch(async () => assert.fail(`node ${node}: ${await status.innerText()}`));
  }
  await eventually(async () => !(await idle.locator('.cancel-idle').isVisible()), 60000);
  await backToMenu(app);
  const startNetwork = await openNetwork(page, true);
  assert.equal(await startNetwork.innerText(), 'Apply and Start Network');
  const since = Date.now();
  await startNetwork.click();
  assert.match(await notice(app, 'Network Started'), /The Network has successfully been started\./);
  await closeNotices(app);
  for (const node of NODES) {
    await eventually(async () => (await latest(page, node)) > since, 60000)
      .catch(() => assert.fail(`node ${node} stored no synchronized points`));
  }
  const stored = await latest(page, '300');

  // The program ended and started again in the same folders: the stored channel is graphed again.
  assert.equal(await app.stop(), 0);
  app = await startApp({ root: app.root });
  ({ page } = app);
  await eventually(() => sensor(page, '300'), 60000);
  // The network sampled on while the program was not running: a notice says what of it was not stored.
  const lost = await notice(app, 'Data Not Stored', 60000);
  assert.match(lost, / were not stored, as the program was not running: /);
  for (const node of NODES) {
    assert.match(lost, new RegExp(`node ${node}: \\d+\\.\\d s between `), lost);
  }
  assert.ok((await latest(page, '300')) >= stored, 'the points stored before the restart are kept');
  const first = await graphChannel(page, '300');
  assert.ok(first <= BigInt(stored) * 1000000n, `the graph starts at ${first}, after the points stored before`);
  assert.ok(app.alive(), 'the program runs');
});
