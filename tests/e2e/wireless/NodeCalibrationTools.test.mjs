// The node configuration screen's calibration tools against simulated nodes: auto balance with each result the
// node can give, a factory-calibrated group, settling times that lower the sample rate, a tare already written to
// the node, a thermocouple made uncompensated, the searchable unit list, and a burst-sampling node's rates.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { notice, closeNotices } from '../basestation/support.mjs';
import { addNodes, settled, floatWords, nodeEeprom, nodeFloats, configScreen } from './support.mjs';

let app;
let base;

const KESTRO_LEGACY = 441;
// First-generation nodes whose auto balance ends with each error flag after success (the first node's).
const BALANCED = [[442, 1], [443, 2], [444, 3], [445, 4], [446, 5]];
const JOSKAR = 447;
const HULVAR = 448;
const KESTRO = 449;
const OMBRIX = 450;
const NIMBO200 = 451;
const KESTRO_BURST = 452;
const KESTRO_GAIN = 20; // a gain code of the first-generation node's range list
const NO_SUCH_UNIT = 200; // a unit number the page's unit list lacks
const RAW_MILLIVOLTS = 98; // the unit's number in the node's unit word

const eeprom = nodeEeprom;
const floats = nodeFloats;
before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  base = await addNodes(app, [[KESTRO_LEGACY, 'kestro'], ...BALANCED.map(([address]) => [address, 'kestro']),
                              [JOSKAR, 'joskar200'], [HULVAR, 'hulvar_pro'], [KESTRO, 'kestro200'],
                              [OMBRIX, 'ombrix200'], [NIMBO200, 'nimbo200'], [KESTRO_BURST, 'kestro200']], [
    // First-generation nodes: an offset the balance moves, a gain code of their own range list (the code the
    // other models share is none of theirs, and a balance under no valid range is refused) and the one storage
    // limit they have, "stop".
    ...[KESTRO_LEGACY, ...BALANCED.map(([address]) => address)].flatMap((address) => eeprom(address, {
      26: 100, 128: KESTRO_GAIN, 138: 1 })),
    ...BALANCED.flatMap(([address, flag]) => ['--node-balance-error', `${address}=${flag}`]),
    // A factory calibration in raw millivolts.
    ...eeprom(JOSKAR, { 1140: RAW_MILLIVOLTS }), ...floats(JOSKAR, [[1142, 2.5], [1146, 0.5]]),
    // Two settling-time groups at 4 ms, sampling twice a second, K-type thermocouples, logging that stops when
    // full.
    ...eeprom(HULVAR, { 130: 1, 134: 1, 72: 112, 306: 1, 138: 1 }),
    // Raw millivolts on the strain channel, calibrated float data.
    ...eeprom(KESTRO, { 150: RAW_MILLIVOLTS, 76: 2 }),
    // A unit the page does not know.
    ...eeprom(NIMBO200, { 150: NO_SUCH_UNIT }),
    // Sampling in bursts (whose rates end at 32 Hz) at 512 Hz behind a 4416 Hz filter.
    ...eeprom(KESTRO_BURST, { 24: 2, 72: 104, 448: 4416 }),
  ]);
});

after(async () => {
  await closeNotices(app);
  await app?.finish();
});

const { page, tab, apply, message, open, leave, applied } = configScreen(() => app, () => base);

test('auto balance: each result of the node gives its status, warning or error; a balanced offset is written',
     async () => {
       const cases = [
         [KESTRO_LEGACY, { offset: '2048', status: 'Auto balance complete (achieved: 50.00%)', warning: '',
                           error: '' }],
         [442, { offset: '2048', status: '', warning: 'Auto balance complete, but questionable (achieved: 50.00%)',
                 error: '' }],
         [443, { offset: '100', status: '', warning: '', error: 'Not supported by node' }],
         [444, { offset: '100', status: '', warning: '', error: 'Not supported by channel' }],
         [445, { offset: '100', status: '', warning: '', error: 'Target out of range' }],
         [446, { offset: '100', status: '', warning: '', error: 'Auto Balance has failed.' }],
       ];
       for (const [address, expected] of cases) {
         await open(address);
         const row = page().locator('#config_content .channel-table-row').filter({
           has: page().locator('.auto-balance') }).first();
         assert.equal(await row.locator('.hardware-offset').inputValue(), '100', String(address));
         await row.locator('.auto-balance').click();
         await eventually(async () => !(await row.locator('.auto-balance').isDisabled()), 30000);
         await settled(app);
         const shown = {
           offset: await row.locator('.hardware-offset').inputValue(),
           status: await row.locator('.channel-table-status').innerText(),
           warning: await row.locator('.channel-table-warning').innerText(),
           error: await row.locator('.channel-table-error').innerText(),
         };
         assert.deepEqual(shown, expected, String(address));
         if (expected.offset === '100') {
           // A balance that did not complete leaves nothing to apply.
           assert.equal(await apply().isDisabled(), true, String(address));
         } else if (address === KESTRO_LEGACY) {
           const words = await applied();
           assert.equal(words.get(26), 2048);
         }
         await leave();
       }
     });

const calRow = (mask) => page().locator(
  `#config_content #node-options-calibrations .channel-table-row[channel-mask="${mask}"]`);
const calValue = (mask) => page().evaluate((m) => {
  const row = [...quennix.configArea.childConfig.widgets.get('Calibration').widgets.values()][0].widgets.get(m);
  return { unit: row.value.unit, slope: row.value.slope, offset: row.value.offset };
}, mask);
// The tool's entry is offered (the menu itself shows only when opened).
const offered = (row, tool) => row.locator(`li:has(a[data-tool="${tool}"])`).evaluate(
  (item) => item.style.display !== 'none');

test('factory calibration: the input range is text only, and Reset takes the factory calibration', async () => {
  await open(JOSKAR);
  const rangeRow = page().locator('#config_content .channel-table-row[channel-mask="1"]').filter({
    has: page().locator('.input-range-text') });
  assert.notEqual(await rangeRow.locator('.input-range-text').innerText(), '');
  assert.equal(await rangeRow.locator('select').count(), 0);

  await tab('Calibration');
  const row = calRow(1);
  assert.equal(await offered(row, 8), true);
  assert.equal(await row.locator('li:has(a[data-tool="8"]) a').getAttribute('title'), 'Reset to factory calibration.');
  await row.locator('.cal-tools').click();
  await row.locator('a[data-tool="8"]').click();
  await settled(app);
  assert.deepEqual(await calValue(1), { unit: RAW_MILLIVOLTS, slope: 2.5, offset: 0.5 });
  const words = await applied();
  // Words that keep their value are not written: the low halves of 1 and 2.5, and of 0 and 0.5, are alike.
  const [slope, offset] = [floatWords(2.5), floatWords(0.5)];
  assert.deepEqual([154, 158].map((word) => words.get(word)), [slope[1], offset[1]]);
  assert.deepEqual([152, 156].map((word) => words.get(word) ?? 0), [slope[0], offset[0]]);
  await leave();
});

test('settling times: each may lower the sample rate, and the lowest rate asked for is written', async () => {
  await open(HULVAR);
  const rows = page().locator('#config_content .channel-table-row').filter({
    has: page().locator('option', { hasText: '200 milliseconds (highest resolution)' }) });
  assert.equal(await rows.count(), 2);
  const T = await page().evaluate(() => VEXA.WirelessTypes.SettlingTime);
  const labels = await page().evaluate(() => VEXA_LABELS.WirelessTypes.SampleRate);
  const rates = await page().evaluate(() => VEXA.WirelessTypes.SampleRate);
  const note = (rate) => `Note: The sample rate will be lowered to <b>${rate}</b> to accomodate this.`;
  // 32 ms allows 1 Hz; 200 ms one sample every 2 seconds, which both rows then name.
  await rows.nth(0).locator('select').selectOption(String(T['32ms']));
  await settled(app);
  assert.equal(await rows.nth(0).locator('.channel-table-warning').innerHTML(), note(labels[rates.sampleRate_1Hz]));
  await rows.nth(1).locator('select').selectOption(String(T['200ms']));
  await settled(app);
  for (const index of [0, 1]) {
    assert.equal(await rows.nth(index).locator('.channel-table-warning').innerHTML(),
                 note(labels[rates.sampleRate_2Sec]));
  }
  const words = await applied();
  assert.equal(words.get(130), T['32ms']);
  assert.equal(words.get(134), T['200ms']);
  assert.equal(words.get(72), rates.sampleRate_2Sec);
  await leave();
});

test('tare: the offset written by the dialog becomes the applied calibration and is not written again', async () => {
  await open(KESTRO);
  await tab('Calibration');
  const before = await calValue(1);
  // The dialog the row opens, given the reading a poll would have brought.
  await page().evaluate(() => {
    const cal = [...quennix.configArea.childConfig.widgets.get('Calibration').widgets.values()][0].widgets.get(1);
    window.__tare = cal.toolChosen(ComponentLinearEq.TOOLS.TARE_CAL);
  });
  const modal = page().locator('.modal-dialog:has(.tare-cal)');
  await modal.locator('.cal-sample').waitFor();
  await page().evaluate(() => {
    window.__tare.measurement = 2.5;
    window.__tare.recalculate();
  });
  await eventually(() => modal.locator('.cal-apply').isEnabled(), 30000);
  await modal.locator('.cal-apply').click();
  await notice(app, 'Offset Applied');
  await eventually(() => modal.locator('.cal-revert').isEnabled(), 30000);
  await modal.locator('.cal-close').click();
  await modal.waitFor({ state: 'detached' });
  await settled(app);
  await closeNotices(app);
  const tared = await calValue(1);
  assert.notEqual(tared.offset, before.offset);
  assert.equal(tared.slope, before.slope);
  // Already on the node: nothing pending, and it is the applied calibration.
  assert.equal(await apply().isDisabled(), true);
  assert.equal(await page().evaluate(() => [...quennix.configArea.childConfig.widgets.get('Calibration').widgets
    .values()][0].widgets.get(1).appliedValue.offset), tared.offset);

  await tab('Hardware');
  const filter = page().locator('#config_content .channel-table-row .channel-table-select').filter({
    has: page().locator('option[value="4416"]') }).first();
  const current = await filter.inputValue();
  await filter.selectOption(current === '4416' ? '12' : '4416');
  await settled(app);
  const words = await applied();
  for (const word of [150, 152, 154, 156, 158]) {
    assert.equal(words.has(word), false, String(word));
  }
  await leave();
});

test('calibration: a thermocouple switched to uncompensated offers the manual tool and its base output', async () => {
  await open(OMBRIX);
  const sensorRow = page().locator('#config_content .channel-table-row').filter({
    has: page().locator('.transducer-type') }).first();
  // The calibration row of the group's highest channel.
  const mask = 2 ** Math.floor(Math.log2(Number(await sensorRow.getAttribute('channel-mask'))));
  const row = calRow(mask);
  assert.equal(await offered(row, 3), false);
  const uncompensated = await page().evaluate(() => VEXA.WirelessTypes.ThermocoupleType.uncompensated);
  await sensorRow.locator('.sensor-type').selectOption(String(uncompensated));
  await settled(app);
  assert.equal(await offered(row, 3), true);
  // The base output of an uncompensated thermocouple: its millivolts as they are.
  const millivolts = await page().evaluate(() => VEXA.WirelessTypes.CalCoef_Unit.volts_millivolts);
  assert.deepEqual(await calValue(mask), { unit: millivolts, slope: 1, offset: 0 });
  assert.equal(await apply().isEnabled(), true);
  await leave();
});

test('calibration: the unit list is searched, and a unit it lacks shows "unit invalid" as an error',
     async () => {
       await open(KESTRO);
       await tab('Calibration');
       const row = calRow(1);
       await row.locator('.select2-selection').click();
       const search = page().locator('.select2-container--open .select2-search__field');
       const results = page().locator('.select2-container--open li.select2-results__option:not(:has(ul))');
       await eventually(async () => (await results.count()) > 1, 10000);
       const all = await results.allInnerTexts();
       const term = all.at(-1).slice(0, 4);
       await search.fill(term);
       await eventually(async () => (await results.count()) < all.length, 10000);
       const texts = await results.allInnerTexts();
       assert.ok(texts.length > 0 && texts.every((text) => text.toLowerCase().includes(term.toLowerCase())),
                 texts.join(', '));
       await search.press('Escape');
       await leave();

       await open(NIMBO200);
       await tab('Calibration');
       const invalid = calRow(1);
       assert.equal(await invalid.locator('.select2-selection__placeholder').innerText(), 'unit invalid');
       assert.equal(await invalid.locator('.channel-table-error').innerText(), 'Invalid calibration');
       await leave();
     });

test('a filter lowers the rate to one of the sampling mode\'s rates: the slowest burst rate for a burst node',
     async () => {
       await open(KESTRO_BURST);
       const filter = page().locator('#config_content .channel-table-row .channel-table-select').filter({
         has: page().locator('option[value="4416"]') }).first();
       await filter.selectOption('12');
       await settled(app);
       assert.equal(await page().locator('#config_content .sample-rate-message').innerHTML(),
                    'Note: The sample rate will be lowered to <b>32 Hz</b> to accomodate this.');
       await leave();
     });
