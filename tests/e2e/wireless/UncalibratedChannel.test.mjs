// A node whose calibration words were never written (their floats read as NaN) samples, and its channel is
// graphed: the program stays up, the graph gets the channel's points, the log says the channel stays
// uncalibrated, and the Configure screen shows the equation as unreadable. The same graph after the repository is
// opened again shows the channel again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation } from '../basestation/support.mjs';
import { nodeEeprom, selectNode, openConfigure } from './support.mjs';

let app;
let baseName;
const address = '330';
const messages = [];

before(async () => {
  app = await sharedApp();
  app.page.on('console', (message) => messages.push(message.text()));
  await app.page.click('#devices-link', { noWaitAfter: true });
  // Channel 1's slope (152, 154) and offset (156, 158) unset: 0xFFFF words, a NaN float each.
  ({ name: baseName } = await addBaseStation(app, [
    '--frequency', '21', '--node', `${address}:ldc:rate=113:mask=0x0001`, '--node-model', `${address}=kestro200`,
    ...nodeEeprom(address, { 90: 21, 94: 10, 152: 65535, 154: 65535, 156: 65535, 158: 65535 })]));
  await eventually(() => app.page.evaluate((name) => Boolean(quennix.deviceHierarchy.local.sensors[name]), address),
                   60000);
});

after(async () => {
  await app?.finish();
});

// Graphs the node's ch1 and resolves once the graph holds a point of it.
async function graphChannel() {
  await eventually(() => app.page.evaluate((name) => Boolean(quennix.deviceHierarchy.local.sensors[name]
    .channels.ch1), address), 60000);
  await app.page.evaluate(async (name) => {
    const grid = quennix.dataWidgetArea.activeDash.grid;
    const graph = grid.addWidgetByKey('NerimGraph');
    await graph.addStream(quennix.deviceHierarchy.local.sensors[name].channels.ch1.streams.timeseries);
  }, address);
  await eventually(() => app.page.evaluate((name) => {
    const stream = quennix.deviceHierarchy.local.sensors[name].channels.ch1.streams.timeseries;
    return stream.api_dataLatest().then((point) => point.timestamp.milliseconds > 0, () => false);
  }, address), 60000);
}

test('a channel with a NaN calibration is graphed, uncalibrated, before and after the page loads again',
     { timeout: 240000 }, async () => {
  // The node's first request reads its calibration into the channel's unit.
  await selectNode(app, baseName, address);
  await graphChannel();
  await eventually(() => messages.some((text) => text.includes(`Channel ch1 of ${address} stays uncalibrated`)),
                   30000).catch(() => assert.fail(`no word of the uncalibrated channel in ${messages.join('\n')}`));
  assert.ok(app.alive(), 'the program runs');
  const units = await app.page.evaluate((name) => quennix.deviceHierarchy.local.sensors[name].channels.ch1.streams
    .timeseries.api_getUnitInfo().then((list) => list.filter((unit) => !Number.isFinite(unit.slope)).length,
      (error) => String(error)), address);
  assert.equal(units, 0, 'no unit stored for the NaN calibration');
  // The Configure screen shows the equation as unreadable, not as NaN.
  await app.page.click('#devices-link', { noWaitAfter: true });
  await selectNode(app, baseName, address);
  await openConfigure(app);
  await app.page.locator('#config_content .nav-tabs a', { hasText: 'Calibration' }).click();
  const equation = app.page.locator('#config_content #node-options-calibrations .channel-table-row[channel-mask="1"] '
                                    + '.cal-text');
  assert.equal((await equation.innerText()).trim(), 'Unreadable');

  // The repository is opened again and its stored channel graphed.
  await app.reloadAsFirstStart();
  await eventually(() => app.page.evaluate((name) => Boolean(quennix.deviceHierarchy.local.sensors[name]), address),
                   60000);
  await graphChannel();
  assert.ok(app.alive(), 'the program runs after the page loads again');
});
