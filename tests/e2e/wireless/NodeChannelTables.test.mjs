// The node configuration screen's per-channel tables and the fatigue and histogram tabs against simulated nodes:
// a filter that lowers the sample rate in the same request, the fatigue options and their plot, the histogram
// bins, the temperature sensor words, and the calibration row that follows a changed input range.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { notice, closeNotices } from '../basestation/support.mjs';
import { addNodes, selectNode, openConfigure, settled, logLines, writesIn } from './support.mjs';

let app;
let base;

const KESTRO = 421;
const NIMBO201 = 422;
const FENNOW = 423;
const OMBRIX = 424;
const NIMBO200 = 425;

// A float as the node keeps it: two words, the low bytes of the float first, each word byte-swapped.
const floatWords = (value) => {
  const bytes = Buffer.alloc(4);
  bytes.writeFloatLE(value);
  return [(bytes[0] << 8) | bytes[1], (bytes[2] << 8) | bytes[3]];
};
const eeprom = (address, words) => Object.entries(words).flatMap(([word, value]) => ['--node-eeprom',
                                                                                    `${address}:${word}=${value}`]);
const floats = (address, entries) => eeprom(address, Object.fromEntries(entries.flatMap(([word, value]) => {
  const [low, high] = floatWords(value);
  return [[word, low], [Number(word) + 2, high]];
})));
// Slope 1, offset 0 and unit/equation words on channels 1 to 3 (slope words 152, 162, 172).
const calibrated = (address, unit = 0) => [...floats(address, [[152, 1], [156, 0], [162, 1], [166, 0], [172, 1],
                                                               [176, 0]]),
                                           ...eeprom(address, { 150: unit, 160: unit, 170: unit })];

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link');
  base = await addNodes(app, [[KESTRO, 'kestro200'], [NIMBO201, 'nimbo201'], [FENNOW, 'fennow200'],
                              [OMBRIX, 'ombrix200'], [NIMBO200, 'nimbo200']], [
    // Synchronized sampling at 512 Hz behind a 4416 Hz filter.
    ...eeprom(KESTRO, { 72: 104, 448: 4416, 128: 0, 130: 0, 132: 0 }), ...calibrated(KESTRO),
    ...eeprom(NIMBO201, { 746: 0, 748: 4, 682: 10, 686: 10, 688: 100, 732: 104 }),
    ...floats(NIMBO201, [[724, 0.2], [728, 0.3], [734, 0], [738, 45], [742, 90], [750, 0], [754, 180], [700, 12],
                         [704, 3], [708, 12], [712, 3], [716, 12], [720, 3], [782, 2], [786, 2], [790, 2]]),
    ...eeprom(NIMBO200, { 682: 10, 686: 10, 732: 104 }),
  ]);
});

after(async () => {
  await closeNotices(app);
  await app?.finish();
});

const page = () => app.page;
const tab = (name) => page().locator('#config_content .nav-tabs a', { hasText: name }).click();
const apply = () => page().locator('#config_content .apply-config');
const message = () => page().locator('#config_content .config-message');

// Returns to the node's menu, discarding what is pending.
async function leave() {
  await page().evaluate(() => {
    const screen = quennix.configArea.childConfig;
    for (const open of screen.widgets.values()) {
      open.changed = 0;
    }
  });
  await page().locator('#config_content .config-window .breadcrumb a').last().click();
  await page().locator('#config_content .config-menu-icon[tile-type="wireless_config"]').waitFor();
}

async function open(address) {
  await selectNode(app, base.name, address);
  await openConfigure(app);
}

// Applies and resolves with the words written, once the success notice shows.
async function applied() {
  console.log(await page().evaluate(() => { const s = quennix.configArea.childConfig; return JSON.stringify({ m: s.message.text(), e: [...s.widgets.values()].flatMap((t) => [...t.widgets.entries()].flatMap(([n, w]) => (w.widgets ? [...w.widgets.entries()].map(([m, r]) => [n, m, r.errorCount, r.inputError, r.issueError, r.value]) : [[n, 0, w.errorCount]]))).filter((e) => e[2] > 0) }); }));
  await eventually(() => apply().isEnabled(), 30000);
  const mark = logLines(base.log).length;
  await apply().click();
  assert.equal(await notice(app, 'Settings Applied'), 'The Wireless Node settings have been updated.');
  await closeNotices(app);
  return new Map(writesIn(logLines(base.log, mark)));
}

test('a low-pass filter below the sample rate lowers the rate in the same request, and choosing back drops it',
     async () => {
       await open(KESTRO);
       const filter = page().locator('#config_content .channel-table-row .channel-table-select').filter({
         has: page().locator('option[value="4416"]') }).first();
       await filter.selectOption('12');
       await settled(app);
       const note = page().locator('#config_content .sample-rate-message');
       assert.equal(await note.innerHTML(), 'Note: The sample rate will be lowered to <b>4 Hz</b> to accomodate this.');
       await filter.selectOption('4416');
       await settled(app);
       assert.equal(await note.count(), 0);
       assert.equal(await apply().isDisabled(), true);
       await filter.selectOption('12');
       await settled(app);
       const words = await applied();
       assert.equal(words.get(448), 12);
       assert.equal(words.get(72), 111);
       // The lowered rate is the node's rate now: the note goes.
       assert.equal(await note.count(), 0);
       await leave();
     });
