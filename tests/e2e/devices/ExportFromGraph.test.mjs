// CSV export as a user reaches it: a graph of a streaming channel, its Export Data task, a time format, Export and
// a file from the save dialog. The dialog shows the job running and then done, and the file holds the stored
// points of the dialog's range. The same dialog from the local repository's CSV Download tile offers the stored
// channels in a channel tree.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addInertialSimulator } from '../support/devices.mjs';
import { addGraph, tickChannel } from '../support/channelTree.mjs';
import { closeNotices } from '../basestation/support.mjs';

let app;
let device;
const output = mkdtempSync(join(tmpdir(), 'quennix-graph-export-'));

before(async () => {
  app = await sharedApp();
  device = await addInertialSimulator(app.page, ['--model', 'model_opx_kt5_25', '--stream', '0x80:0x04/1']);
  await eventually(() => app.page.evaluate((name) => Boolean(quennix.deviceHierarchy.local.sensors[name]?.channels
    .scaledAccelX), device.name), 60000);
});

after(async () => {
  device?.simulator.stop();
  await app?.finish();
  rmSync(output, { recursive: true, force: true });
});

// Export in the dialog, to the file `name` from the save dialog; resolves with the file's lines once it is done.
async function exportTo(modal, name) {
  const { page } = app;
  const file = join(output, name);
  app.dialog.answer(file);
  await modal.locator('.export-button').click();
  const notice = page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: 'CSV Export Complete' }) });
  await notice.waitFor({ state: 'visible', timeout: 60000 });
  assert.ok((await notice.innerText()).includes(`Successfully exported to ${name}.`));
  return readFileSync(file, 'utf8').trim().split('\n');
}

test('Export Data of a graph shows the job running, then done, and writes the range\'s stored points', async () => {
  const { page } = app;
  const graph = await addGraph(page);
  await tickChannel(page, `local${device.name}scaledAccelX`);
  // Two seconds of data on screen, so that the export has something to write.
  await eventually(() => page.evaluate(() => {
    const widget = Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets)
      .find((w) => w.type && w.type.key === 'NerimGraph');
    return widget.over.start !== null && widget.over.end - widget.over.start > 2000000000n;
  }), 60000);

  // A page drawing live data on a busy machine takes its time to take the click.
  await graph.locator('.widget-task[data-task="export"]').click({ timeout: 90000 });
  const modal = page.locator('.data-export-modal');
  await modal.waitFor({ state: 'visible', timeout: 90000 });
  await modal.locator('input[name="exportTimeFormat"][value="Unix"]').check();
  // Every state the dialog's button and progress bar go through, as they are shown.
  const range = await page.evaluate(() => {
    const dialog = Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets)
      .find((w) => w.type && w.type.key === 'NerimGraph').exportModal;
    const element = dialog.modal[0];
    const bar = element.querySelector('.progress-bar');
    const button = element.querySelector('.export-button');
    window.__exportStates = [];
    const record = () => {
      const state = [button.textContent, bar.textContent, bar.classList.contains('active'),
                     bar.classList.contains('progress-bar-success'), button.disabled];
      if (JSON.stringify(state) !== JSON.stringify(window.__exportStates.at(-1))) window.__exportStates.push(state);
    };
    new MutationObserver(record).observe(element, { subtree: true, childList: true, attributes: true,
                                                    characterData: true });
    const ns = (t) => String((BigInt(t.msw) << 32n) | BigInt(t.lsw));
    return { start: ns(dialog.startTime), end: ns(dialog.endTime) };
  });
  const lines = await exportTo(modal, 'graph.csv');
  await eventually(async () => (await modal.locator('.progress-bar').innerText()) === '100%', 60000);

  const states = await page.evaluate(() => window.__exportStates);
  const running = states.filter(([button]) => button === 'Cancel');
  assert.ok(running.length > 0 && running.every(([, , active, success, disabled]) => active && !success && !disabled),
            `while the job runs the bar moves and Cancel takes a click: ${JSON.stringify(states)}`);
  const percents = running.map(([, text]) => Number.parseInt(text, 10));
  assert.deepEqual(percents, [...percents].sort((a, b) => a - b), 'the progress never goes back');
  assert.deepEqual(states.at(-1), ['Export', '100%', false, true, false]);

  assert.ok(lines.includes('TimeFormat,Unix'));
  const header = lines.findIndex((line) => line.startsWith('Time,'));
  assert.ok(header > 0, 'a data header');
  const times = lines.slice(header + 1).map((line) => BigInt(line.split(',')[0]));
  assert.ok(times.length >= 1000, `${times.length} rows of a channel sampled at 1,000 Hz over two seconds or more`);
  assert.ok(times[0] >= BigInt(range.start) && times.at(-1) <= BigInt(range.end),
            `rows ${times[0]}..${times.at(-1)} within ${range.start}..${range.end}`);
  times.slice(1).forEach((time, i) => assert.ok(time > times[i], `row ${i + 1} after the row before it`));
  await modal.locator('.modal-footer button', { hasText: 'Done' }).click();
  await modal.waitFor({ state: 'detached', timeout: 60000 });
});

test('CSV Download of the local repository lists its stored channels, all ticked; the file holds those left ticked',
     async () => {
       const { page } = app;
       const stored = ['scaledAccelX', 'scaledAccelY', 'scaledAccelZ'];
       const key = (channel) => `local${device.name}${channel}`;
       await eventually(() => page.evaluate(({ name, channels }) => channels.every(
         (channel) => quennix.deviceHierarchy.local.sensors[name].channels[channel]?.streams.timeseries?.hasData),
       { name: device.name, channels: stored }), 60000);
       await closeNotices(app);
       await page.click('#devices-link', { noWaitAfter: true });
       await page.locator('#device_menu li[key="local"] > a').click();
       const tile = page.locator('#config_content .config-menu-icon[tile-type="csv_download"]');
       await tile.waitFor();
       // The repository has no data options of its own to offer.
       assert.deepEqual(await page.locator('#config_content .config-menu-icon')
         .evaluateAll((tiles) => tiles.map((t) => t.getAttribute('tile-type'))), ['csv_download']);

       await tile.click();
       const modal = page.locator('.data-export-modal');
       await modal.waitFor({ state: 'visible', timeout: 60000 });
       const listed = () => modal.locator('.export-channel-tree li[data-kind="channel"]')
         .evaluateAll((items) => items.map((item) => [item.getAttribute('data-key'), item.classList.contains('selected')]));
       assert.deepEqual((await listed()).sort(), stored.map((channel) => [key(channel), true]));

       await modal.locator(`li[data-key="${key('scaledAccelZ')}"] > .tree-line > .tree-title`).click();
       assert.deepEqual((await listed()).sort(), stored.map((channel) => [key(channel), channel !== 'scaledAccelZ']));
       await modal.locator('input[name="exportTimeFormat"][value="Unix"]').check();
       const lines = await exportTo(modal, 'repository.csv');
       const header = lines.findIndex((line) => line.startsWith('Time,'));
       assert.ok(header > 0, 'a data header');
       const columns = lines[header].split(',').slice(1);
       assert.deepEqual(columns.map((column) => column.split(':')[1]).sort(), ['scaledAccelX', 'scaledAccelY']);
       const rows = lines.slice(header + 1);
       assert.ok(rows.length > 0 && rows.every((row) => /^\d+(,[-+.\deE]*){2}$/.test(row)), rows.slice(0, 3).join('\n'));
       await modal.locator('.modal-footer button', { hasText: 'Done' }).click();
       await modal.waitFor({ state: 'detached', timeout: 60000 });
     });
