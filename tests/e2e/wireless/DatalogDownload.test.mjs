// A node's datalog downloaded as a user does it, from the node's menu: a node that logged and transmitted the same
// sweeps in a synchronized network, some of them lost on a damaged link, gets each sample stored once (the export
// holds every sweep one time, one row per sample period); and a download whose base station ends says at once that
// it failed, and why.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { selectNode, notice, closeNotices, tile, nodeEeprom } from './support.mjs';
import { addBaseStation, selectBaseStation, allowSlowBaseReplies } from '../basestation/support.mjs';
import { levelRecords, exportedRows } from '../support/storedRecords.mjs';

let app;
const output = mkdtempSync(join(tmpdir(), 'quennix-datalog-'));

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  await app?.finish();
  rmSync(output, { recursive: true, force: true });
});

const network = '#config_content .wireless-sampling';
const downloadScreen = '#config_content .datalog-download';

// The node's datalog screen from its menu, once its buttons are enabled.
async function openDownload(baseName, node) {
  await selectNode(app, baseName, node);
  await tile(app, 'wireless_download').click();
  await app.page.locator(downloadScreen).waitFor();
  await eventually(() => app.page.locator(`${downloadScreen} .datalog-start`).isEnabled(), 60000);
}

const rowText = (node) => app.page.locator(`${downloadScreen} tr[data-node="${node}"] .datalog-status-text`)
  .innerText();

// Every row of ch1's export over the whole stored range: [time in ns, value].
const exported = async (node, file) => (await exportedRows(app, { sensor: node, channel: 'ch1' }, join(output, file)))
  .map(([time, value]) => [BigInt(time), value]);

test('a node that logged and transmitted the same sweeps: each sample is stored once, lost ones from the log',
     { timeout: 300000 }, async () => {
  const { page } = app;
  const node = '790';
  // Channel 1 alone; every fifth frame the node sends is damaged on the way, and its sweeps are lost.
  const { name } = await addBaseStation(app, ['--frequency', '24', '--node', `${node}:bad=5`, '--node-model',
                                               `${node}=kestro200`, ...nodeEeprom(node, { 90: 24, 12: 1 })]);
  await eventually(() => page.evaluate((address) => Boolean(quennix.deviceHierarchy.local.sensors[address]), node),
                   60000);
  await selectBaseStation(app, name);
  await tile(app, 'start_wireless').click();
  await page.locator(network).waitFor({ timeout: 60000 });
  await eventually(() => page.evaluate(() => quennix.configArea.childConfig.loaded === true), 120000);
  const row = `${network} tr.sensor-row[node="${node}"]`;
  await eventually(async () => (await page.locator(`${row} .status-text`).innerText()) === 'Ok', 60000);
  const sync = page.locator(`${network} .title-sync`);
  if (!(await sync.isChecked())) await sync.click();
  await page.locator(`${row} .data-transmit`).locator('..').locator('.select2-selection').click();
  await page.locator('.select2-container--open li.select2-results__option', { hasText: /^Log and Transmit$/ }).click();
  await eventually(async () => (await page.locator(`${network} .bandwidth-status`).innerText()) === 'Network: OK',
                   60000);
  await page.click(`${network} .footer-sync .footer-main`);
  assert.match(await notice(app, 'Network Started'), /The Network has successfully been started\./);
  await closeNotices(app);

  // Some seconds of sweeps received, then the node set to idle, which ends its log.
  const received = () => page.evaluate(async (address) => {
    const channel = quennix.deviceHierarchy.local.sensors[address].channels.ch1;
    if (!channel) return 0;
    const partitions = [...await channel.streams.timeseries.api_getPartitionInfo()];
    return partitions.reduce((sum, p) => sum + (p.endTime.sum - p.startTime.sum) / 1e9, 0);
  }, node);
  await eventually(async () => (await received()) >= 4, 60000);
  await selectBaseStation(app, name);
  await tile(app, 'base_node_idle').click();
  const idle = page.locator('#config_content .set-nodes-idle');
  await idle.locator('.start-idle').click();
  await eventually(async () => (await idle.locator(`tr[data-node="${node}"] .idle-status`).innerText()) ===
                   'Complete. Successfully Set to Idle.', 60000);
  const live = await exported(node, 'live.csv');

  await openDownload(name, node);
  await page.locator(`${downloadScreen} .datalog-start`).click();
  await eventually(async () => (await rowText(node)) === 'Complete (100%)', 120000);
  assert.equal(await notice(app, 'Datalog Download'), 'The Datalog download operation completed');
  await closeNotices(app);
  const rows = await exported(node, 'all.csv');

  // Sample k of channel 1 reads 1000 + k, live and logged: every sample once, one sample period apart.
  const values = rows.map(([, value]) => value);
  const first = values[0];
  assert.deepEqual(values, values.map((value, k) => first + k), 'each sample once, in order, none missing');
  // The rate the network runs the node at: its transmitted partition's.
  const rate = await page.evaluate(async (address) => [...await quennix.deviceHierarchy.local.sensors[address].channels
    .ch1.streams.timeseries.api_getPartitionInfo()].find((p) => p.partitionType === 0 && p.rateType === 'hertz').rate,
  node);
  const period = 1000000000n / BigInt(rate);
  assert.ok(rows.every(([time], k) => k === 0 || time - rows[k - 1][0] === period), 'one row per sample period');
  assert.equal(BigInt(rows.length - 1), (rows.at(-1)[0] - rows[0][0]) / period, 'rows are rate × time + 1');
  // Stored once: the downloaded data hold the sweeps the link lost, and nothing else.
  const liveValues = new Set(live.map(([, value]) => value));
  assert.ok(live.length < rows.length, `the link lost sweeps the log gave back (${live.length} of ${rows.length})`);
  const logged = await levelRecords(page, { sensor: node, channel: 'ch1', start: rows[0][0], end: rows.at(-1)[0],
                                            rate, logged: true });
  assert.deepEqual(logged.map(([, value]) => value), values.filter((value) => !liveValues.has(value)));
});

test('a download whose base station ends fails at once, and says why', { timeout: 240000 }, async () => {
  const { page } = app;
  const node = '791';
  // A paced link keeps the download going long enough to end the base station midway.
  const { name, simulator } = await addBaseStation(app, [
    '--frequency', '25', '--eeprom', '20=7910', '--node', node, '--node-model', `${node}=kestro200`, ...nodeEeprom(node, { 90: 25 }),
    '--node-datalog', `${node}=2000000`, '--link-rate', '40000']);
  await eventually(() => page.evaluate((address) => Boolean(quennix.deviceHierarchy.local.sensors[address]), node),
                   60000);
  await page.locator(`#device_menu li[key="local${name}${node}"]`).waitFor({ state: 'attached', timeout: 60000 });
  // A read in progress would wait 45 s for its answer: a failure told well before then did not wait it out.
  await allowSlowBaseReplies(app, name, 45000);
  await openDownload(name, node);
  await page.locator(`${downloadScreen} .datalog-start`).click();
  await eventually(async () => {
    const shown = /^Downloading\.\.\. (\d+\.\d\d)%$/.exec(await rowText(node));
    return shown !== null && Number(shown[1]) > 0;
  }, 120000);
  simulator.stop();
  await eventually(async () => /^Failed to Complete Download \(\d+\.\d\d%\)$/.test(await rowText(node)), 20000);
  const told = await notice(app, 'Datalog Download', 20000);
  assert.equal(told, 'The Datalog download operation failed. The connection to the base station was lost.');
  await closeNotices(app);
});
