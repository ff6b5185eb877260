// The node range test against a simulated node that hears -40 dBm and is heard at -60 dBm: the current strengths
// and their bars, the statistics, bars that empty after six failed pings in a row, and a reset.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { tile } from '../basestation/support.mjs';
import { addNodes, selectNode } from './support.mjs';

let app;
let base;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  base = await addNodes(app, [[331, 'pelto_200_8g']], ['--rssi', '-40,-60']);
});

after(async () => {
  await app?.finish();
});

const row = () => app.page.evaluate(() => {
  const entry = quennix.configArea.childConfig.nodeList[0];
  // A cell's lines, or its text when it has a single one.
  const lines = (cell) => (cell.find('div').length > 0 ? cell.find('div').toArray().map((line) => line.textContent)
    : [cell.text()]);
  return {
    current: entry.graphic.find('.signal-strength-text').toArray().map((text) => text.textContent),
    bars: entry.graphic.find('.signal-strength-bar').toArray().map((bar) => bar.style.width),
    min: lines(entry.minimum), max: lines(entry.maximum), average: lines(entry.average),
    success: lines(entry.droppedCell), samples: entry.sampleCount, dropped: entry.dropped,
    bad: entry.successiveBadPings,
  };
});

test('the range test shows both strengths live, empties the bars for a silent node, and starts again on reset',
     async () => {
       await selectNode(app, base.name, 331);
       await tile(app, 'wireless_range').click();
       const start = app.page.locator('#config_content .range-start');
       await start.waitFor();
       assert.deepEqual((await row()).min, ['-', '-']);
       await start.click();
       assert.equal(await start.innerText(), 'Stop');
       await eventually(async () => (await row()).samples >= 6, 60000);
       const live = await row();
       assert.deepEqual(live.current, ['-40 dBm', '-60 dBm']);
       assert.deepEqual(live.bars, ['69%', '53%']);
       assert.deepEqual(live.min, ['-40', '-60']);
       assert.deepEqual(live.max, ['-40', '-60']);
       assert.deepEqual(live.average, ['-40.0', '-60.0']);
       assert.match(live.success[0], /^Good: \d+$/);

       // The node goes quiet: the next pings go to an address no node answers.
       await app.page.evaluate(() => {
         const entry = quennix.configArea.childConfig.nodeList[0];
         entry.sensor = new WirelessSensor('339', entry.sensor.device, 'wireless', '', '', 0);
       });
       await eventually(async () => (await row()).bad >= 6, 120000);
       const silent = await row();
       assert.deepEqual(silent.bars, ['0%', '0%']);
       assert.deepEqual(silent.current, ['', '']);
       assert.deepEqual(silent.min, ['-40', '-60']);
       assert.ok(silent.dropped >= 6);

       await app.page.locator('#config_content .range-start').click();
       assert.equal(await start.innerText(), 'Start');
       await eventually(() => app.page.evaluate(() => quennix.configArea.childConfig.pending === false), 30000);
       await app.page.locator('#config_content .range-reset').click();
       const reset = await row();
       assert.deepEqual([reset.samples, reset.dropped, reset.min, reset.success], [0, 0, ['-', '-'], ['-']]);
     });
