// A channel recalibrated while it samples, with a graph and a numeric display of it open from before: once a new
// equation is applied from the node's Configure screen, or a tare is written to the node from its Cal Tools, the
// numeric display, the stream's latest value and the graph's newest point show what the export of the stored data
// holds for the same instant.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addGraph, tickChannel, firstDrawn } from '../support/channelTree.mjs';
import { addBaseStation } from '../basestation/support.mjs';
import { configScreen, notice, closeNotices, FIRMWARE } from '../wireless/support.mjs';
import { exportedRows } from '../support/storedRecords.mjs';

let app;
let base;
const NODE = '762';
const output = mkdtempSync(join(tmpdir(), 'quennix-livecal-'));

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  // Channel 1 alone at 8 Hz from power-on, sample k reading 1000 + k; calibrated with slope 1 and offset 0; a
  // firmware that answers polls, which the tare takes its reading from.
  const log = join(output, 'base.log');
  base = { ...await addBaseStation(app, ['--log', log, '--node', `${NODE}:ldc:rate=110:mask=0x0001`,
                                         '--node-model', `${NODE}=kestro200`, '--node-firmware',
                                         `${NODE}=${FIRMWARE}`]), log };
  await eventually(() => app.page.evaluate((name) => Boolean(quennix.deviceHierarchy.local.sensors[name]
    ?.channels.ch1), NODE), 60000);
});

after(async () => {
  await app?.finish();
  rmSync(output, { recursive: true, force: true });
});

const screen = configScreen(() => app, () => base);

const widgetOf = (key) => app.page.evaluate((type) => Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets)
  .filter((w) => w.type.key === type).map((w) => w.index).at(-1), key);

// What the page shows of ch1: the numeric display's point, the stream's latest value and the graph's newest record,
// each as [time in nanoseconds as text, value].
const shown = () => app.page.evaluate(async (name) => {
  const widgets = Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets);
  const display = widgets.find((w) => w.type.key === 'NumericDisplay');
  const graph = widgets.find((w) => w.type.key === 'NerimGraph');
  const stream = quennix.deviceHierarchy.local.sensors[name].channels.ch1.streams.timeseries;
  const latest = await stream.api_dataLatest();
  const [line] = graph.graphStreams.getStreams();
  const view = line.overview;
  const last = line.pointCount(view) - 1;
  return {
    display: display.point ? [display.point.timestamp.toString(), display.point.value,
                              display.content && display.content.text] : null,
    latest: [latest.timestamp.toString(), latest.value],
    graph: last >= 0 ? [String(line.timestampAt(view, last)), line.valueAt(view, last)] : null,
  };
}, NODE);

// Resolves once the numeric display, the latest value and the graph each show a point from a second after `since`
// (nanoseconds as text), and checks each against the export's row of the same time; `expected` judges the value.
async function shownAsStored(since, file, expected) {
  const after = (entry) => entry !== null && BigInt(entry[0]) > BigInt(since) + 1000000000n;
  // The display's text follows its point at the next frame it draws.
  const drawn = (display) => Number(display[2]) === display[1];
  const seen = await eventually(async () => {
    const now = await shown();
    return after(now.display) && drawn(now.display) && after(now.latest) && after(now.graph) ? now : null;
  }, 60000);
  const views = { display: seen.display, latest: seen.latest, graph: seen.graph };
  const times = Object.values(views).map(([time]) => BigInt(time));
  const [from, to] = [times.reduce((a, b) => (a < b ? a : b)), times.reduce((a, b) => (a > b ? a : b))];
  const rows = new Map(await exportedRows(app, { sensor: NODE, channel: 'ch1', start: String(from), end: String(to) },
                                          join(output, file)));
  for (const [view, [time, value]] of Object.entries(views)) {
    assert.ok(rows.has(time), `${view}: the export has the point at ${time}`);
    assert.equal(value, rows.get(time), `${view} shows what is stored at ${time}`);
    assert.ok(expected(value), `${view}: ${value} of the new calibration`);
  }
}

// Channel 1's Cal Tools entry `name` on the node's Configure screen, opened from the Devices tab.
async function openTool(name) {
  const { page } = app;
  await page.click('#devices-link', { noWaitAfter: true });
  await screen.open(NODE);
  await screen.tab('Calibration');
  const row = page.locator('#config_content .tab-pane.active .channel-table-row').first();
  await row.locator('.cal-tools').click();
  await row.locator('a[data-tool]', { hasText: new RegExp(`^${name}$`) }).click();
  await page.locator('.shunt-cal-modal .cal-accept').waitFor({ timeout: 60000 });
  return page.locator('.shunt-cal-modal');
}

test('after a new calibration is applied, the live value, the latest value and the graph follow the stored ones',
     { timeout: 240000 }, async () => {
  const { page } = app;
  await addGraph(page);
  await tickChannel(page, `local${NODE}ch1`);
  await firstDrawn(page);
  await page.click('#addWidgetBtn');
  await page.locator('.data-widget-selector .widget-selector-item[data-widget-type="NumericDisplay"]').click();
  await eventually(async () => (await widgetOf('NumericDisplay')) !== undefined);
  await tickChannel(page, `local${NODE}ch1`);
  await eventually(async () => (await shown()).display !== null, 60000);
  // Uncalibrated: the raw reading, a whole number.
  assert.ok(Number.isInteger((await shown()).display[1]));

  // A slope and offset entered and applied from the Configure screen: values end in .5.
  let modal = await openTool('Manual');
  await modal.locator('.cal-slope input').fill('2');
  await modal.locator('.cal-offset input').fill('0.5');
  await modal.locator('.cal-accept').click();
  await modal.waitFor({ state: 'detached', timeout: 60000 });
  let since = await page.evaluate(() => NerimTimestamp.now().toString());
  await screen.applied();
  await screen.leave();
  await page.click('#data-link', { noWaitAfter: true });
  await shownAsStored(since, 'manual.csv', (value) => value % 1 === 0.5);

  // A tare written to the node at once: the node reads 1.5, so the offset becomes -1 and values odd numbers.
  modal = await openTool('Tare');
  await modal.locator('.cal-sample').click();
  await eventually(async () => (await modal.locator('.cal-measurement').innerText()).startsWith('1.5 '), 60000);
  const apply = modal.locator('.cal-apply');
  await eventually(() => apply.isEnabled(), 60000);
  since = await page.evaluate(() => NerimTimestamp.now().toString());
  await apply.click();
  assert.match(await notice(app, 'Offset Applied'), /successfuly updated/);
  await closeNotices(app);
  await modal.locator('.cal-close').click();
  await modal.waitFor({ state: 'detached', timeout: 60000 });
  await screen.leave();
  await page.click('#data-link', { noWaitAfter: true });
  await shownAsStored(since, 'tare.csv', (value) => Math.abs(value % 2) === 1);
});
