// CSV export as a user reaches it: a graph of a streaming channel, its Export Data task, a time format, Export and
// a file from the save dialog. The dialog shows the job running and then done, and the file holds the stored
// points of the dialog's range.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addInertialSimulator } from '../support/devices.mjs';
import { addGraph, tickChannel } from '../support/channelTree.mjs';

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
  const file = join(output, 'graph.csv');
  app.dialog.answer(file);
  await modal.locator('.export-button').click();
  const notice = page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: 'CSV Export Complete' }) });
  await notice.waitFor({ state: 'visible', timeout: 60000 });
  assert.match(await notice.innerText(), /Successfully exported to graph\.csv\./);
  await eventually(async () => (await modal.locator('.progress-bar').innerText()) === '100%', 60000);

  const states = await page.evaluate(() => window.__exportStates);
  const running = states.filter(([button]) => button === 'Cancel');
  assert.ok(running.length > 0 && running.every(([, , active, success, disabled]) => active && !success && !disabled),
            `while the job runs the bar moves and Cancel takes a click: ${JSON.stringify(states)}`);
  const percents = running.map(([, text]) => Number.parseInt(text, 10));
  assert.deepEqual(percents, [...percents].sort((a, b) => a - b), 'the progress never goes back');
  assert.deepEqual(states.at(-1), ['Export', '100%', false, true, false]);

  const lines = readFileSync(file, 'utf8').trim().split('\n');
  assert.ok(lines.includes('TimeFormat,Unix'));
  const header = lines.findIndex((line) => line.startsWith('Time,'));
  assert.ok(header > 0, 'a data header');
  const times = lines.slice(header + 1).map((line) => BigInt(line.split(',')[0]));
  assert.ok(times.length >= 1000, `${times.length} rows of a channel sampled at 1,000 Hz over two seconds or more`);
  assert.ok(times[0] >= BigInt(range.start) && times.at(-1) <= BigInt(range.end),
            `rows ${times[0]}..${times.at(-1)} within ${range.start}..${range.end}`);
  times.slice(1).forEach((time, i) => assert.ok(time > times[i], `row ${i + 1} after the row before it`));
});
