// The node configuration screen's per-channel tables and the fatigue and histogram tabs against simulated nodes:
// a filter that lowers the sample rate in the same request, the fatigue options and their plot, the histogram
// bins, the temperature sensor words, gauge factor and debounce entries, and the calibration row that follows a
// changed input range and records its unit on the channel's stream.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { notice, closeNotices } from '../basestation/support.mjs';
import { addNodes, selectNode, openConfigure, settled, logLines, writesIn, floatWords } from './support.mjs';

let app;
let base;

const KESTRO = 421;
const NIMBO201 = 422;
const FENNOW = 423;
const OMBRIX = 424;
const NIMBO200 = 425;
const YARVIK = 426;
const KESTRO_LEGACY = 427;
// First-generation nodes whose auto balance ends with each error flag after success (the legacy node's).
const BALANCED = [[428, 1], [429, 2], [430, 3], [431, 4], [432, 5]];
const KESTRO_GAIN = 20;
const JOSKAR = 433;
const HULVAR = 434;
const KESTRO_BURST = 435;
const NO_SUCH_UNIT = 200; // a unit number the page's unit list lacks
const RAW_MILLIVOLTS = 98; // the unit's number in the node's unit word

const eeprom = (address, words) => Object.entries(words).flatMap(([word, value]) => ['--node-eeprom',
                                                                                    `${address}:${word}=${value}`]);
const floats = (address, entries) => eeprom(address, Object.fromEntries(entries.flatMap(([word, value]) => {
  const [low, high] = floatWords(value);
  return [[word, low], [Number(word) + 2, high]];
})));
before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link');
  base = await addNodes(app, [[KESTRO, 'kestro200'], [NIMBO201, 'nimbo201'], [FENNOW, 'fennow200'],
                              [OMBRIX, 'ombrix200'], [NIMBO200, 'nimbo200'], [YARVIK, 'yarvik200'],
                              [KESTRO_LEGACY, 'kestro'],
                              ...BALANCED.map(([address]) => [address, 'kestro']), [JOSKAR, 'joskar200'],
                              [HULVAR, 'hulvar_pro'], [KESTRO_BURST, 'kestro200']], [
    // Sampling at 512 Hz behind a 4416 Hz filter, raw millivolts on its strain channels, calibrated float data.
    ...eeprom(KESTRO, { 72: 104, 448: 4416, 150: RAW_MILLIVOLTS, 160: RAW_MILLIVOLTS, 170: RAW_MILLIVOLTS, 76: 2 }),
    // Raw data, and distributed bounds whose low words change when written.
    ...eeprom(NIMBO201, { 76: 1 }), ...floats(NIMBO201, [[750, 0.3], [754, 179.3]]),
    // Thermistors on both groups.
    ...eeprom(FENNOW, { 1100: 0x4001, 1102: 0x4001 }),
    // A pulse input debounced for 10 ms.
    ...eeprom(YARVIK, { 430: 10 }),
    // A factory calibration in raw millivolts.
    ...eeprom(JOSKAR, { 1140: RAW_MILLIVOLTS }), ...floats(JOSKAR, [[1142, 2.5], [1146, 0.5]]),
    // Two settling-time groups at 4 ms, sampling every half second.
    ...eeprom(HULVAR, { 130: 1, 134: 1, 72: 112 }),
    // Sampling in bursts (whose rates end at 32 Hz) at 512 Hz behind a 4416 Hz filter.
    ...eeprom(KESTRO_BURST, { 24: 2, 72: 104, 448: 4416 }),
    // A unit the page does not know.
    ...eeprom(NIMBO200, { 150: NO_SUCH_UNIT }),
    // First-generation nodes: an offset the balance moves, a gain code of their own range list (the code the
    // other models share is none of theirs, and a balance under no valid range is refused) and the one storage
    // limit they have, "stop".
    ...[KESTRO_LEGACY, ...BALANCED.map(([address]) => address)].flatMap((address) => eeprom(address, {
      26: 100, 128: KESTRO_GAIN, 138: 1 })),
    ...BALANCED.flatMap(([address, flag]) => ['--node-balance-error', `${address}=${flag}`]),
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
  // The menu lists a node some time after the page knows it.
  await page().locator(`#device_menu li[key="local${base.name}${address}"] > a`).waitFor({ state: 'attached',
                                                                                       timeout: 60000 });
  await selectNode(app, base.name, address);
  await openConfigure(app);
}

// Applies and resolves with the words written, once the success notice shows.
async function applied() {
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

// The plot's angle lines, in degrees from 0 to 360.
const plotted = (selector) => page().evaluate((css) => [...document.querySelectorAll(`${css} .angle-line`)].map(
  (line) => Math.round(((Number(line.getAttribute('data-angle')) % 360) + 360) % 360)), selector);

test('fatigue: distributed angles with the data format in one request, bounds too close refused, the plot',
     async () => {
       await open(NIMBO201);
       await tab('Fatigue');
       const mode = page().locator('#config_content .fatigue-mode');
       const modes = await page().evaluate(() => VEXA.WirelessTypes.FatigueMode);
       await mode.selectOption(String(modes.distributedAngle));
       await settled(app);
       const count = page().locator('#config_content .fatigue-num-angles');
       const lower = page().locator('#config_content .fatigue-lower-bound');
       const upper = page().locator('#config_content .fatigue-upper-bound');
       const errorsOf = (input) => input.locator('xpath=following-sibling::div[contains(@class,"node-option-error")]');

       // Too close: the backend's issue under both bounds, and nothing can be applied.
       await lower.fill('10');
       await upper.fill('10.5');
       await settled(app);
       const close = 'Lower and Upper Distributed Angle bounds cannot be within 1 degree of each other.';
       assert.equal(await errorsOf(lower).innerText(), close);
       assert.equal(await errorsOf(upper).innerText(), close);
       assert.equal(await message().innerText(), 'Correct the issue above.');
       assert.equal(await apply().isDisabled(), true);

       // The plot: a range across 0° (three angles, fewer than the inputs take, drawn by the plot itself), and
       // equal bounds around the whole circle.
       const plot = '#config_content .fatigue-distributed';
       await page().evaluate(() => quennix.configArea.childConfig.widgets.get('Fatigue').widgets
         .get('ComponentFatigue').distributedPlot.setRange(350, 10, 3));
       assert.deepEqual(await plotted(plot), [350, 0, 10]);
       await count.fill('4');
       await lower.fill('350');
       await upper.fill('350');
       await settled(app);
       assert.deepEqual(await plotted(plot), [350, 110, 230, 350]);

       await count.fill('8');
       await lower.fill('30');
       await upper.fill('120');
       await settled(app);
       assert.deepEqual(await plotted(plot), [30, 43, 56, 69, 81, 94, 107, 120]);
       const words = await applied();
       const [low30, high30] = floatWords(30);
       const [low120, high120] = floatWords(120);
       assert.deepEqual([746, 748, 750, 752, 754, 756, 76].map((word) => words.get(word)),
                        [1, 8, low30, high30, low120, high120, 2]);

       // The distinct angles of the model that takes whole degrees only.
       await mode.selectOption(String(modes.angleStrain));
       await settled(app);
       await page().evaluate(() => {
         quennix.configArea.childConfig.widgets.get('Fatigue').widgets.get('ComponentFatigue').model =
           VEXA.WirelessModels.NodeModel.nimbo;
       });
       const angle = page().locator('#config_content .fatigue-angle').first();
       await angle.fill('12.5');
       await settled(app);
       assert.equal(await errorsOf(angle).innerText(), 'Value must be an integer.');
       assert.equal(await apply().isDisabled(), true);
       await leave();
     });

test('histogram: bins written by start and size, a size of 0 refused with the preview kept, read-only on nimbo200',
     async () => {
       await open(NIMBO201);
       await tab('Histogram');
       const start = page().locator('#config_content .histogram-bin-start');
       const size = page().locator('#config_content .histogram-bin-size');
       const bars = () => page().locator('#config_content .histogram-bin-plot rect.bar').count();
       const ticks = () => page().evaluate(() => [...document.querySelectorAll(
         '#config_content .histogram-bin-plot .x-axis .tick text')].map((text) => text.textContent));
       await start.fill('20');
       await size.fill('7');
       await settled(app);
       assert.equal(await bars(), 21);
       const drawn = await ticks();
       assert.equal(drawn[0], '20');
       assert.equal(drawn.at(-1), String(20 + 7 * 21));

       await size.fill('0');
       await settled(app);
       const sizeError = page().locator('#config_content .histogram-bin-size + div, #config_content .histogram-bin-size ~ .node-option-error');
       assert.equal(await sizeError.first().innerText(), 'Out of range (1 - 65535)');
       assert.equal(await apply().isDisabled(), true);
       assert.equal(await bars(), 21);
       assert.deepEqual(await ticks(), drawn);

       await size.fill('7');
       await settled(app);
       const words = await applied();
       assert.equal(words.get(686), 20);
       assert.equal(words.get(682), 7);
       await leave();

       await open(NIMBO200);
       await tab('Histogram');
       for (const css of ['.histogram-bin-start', '.histogram-bin-size', '.histogram-rate']) {
         assert.equal(await page().locator(`#config_content ${css}`).isDisabled(), true, css);
       }
       assert.equal(await start.inputValue(), '10');
       await leave();
     });

test('temperature sensor: an RTD\'s wiring and type in one word, the type remembered per transducer, no wiring for '
     + 'thermocouples', async () => {
  await open(FENNOW);
  const row = page().locator('#config_content .channel-table-row[channel-mask="7"]').filter({
    has: page().locator('.transducer-type') });
  const T = await page().evaluate(() => ({ transducer: VEXA.WirelessTypes.TransducerType,
                                           rtd: VEXA.WirelessTypes.RtdType, wire: VEXA.WirelessTypes.RtdWireType }));
  await row.locator('.transducer-type').selectOption(String(T.transducer.rtd));
  await settled(app);
  await row.locator('.wire-type').selectOption(String(T.wire['3wire']));
  await settled(app);
  await row.locator('.sensor-type').selectOption(String(T.rtd.pt100));
  await settled(app);
  // Away to a thermistor and back: the RTD type chosen before.
  await row.locator('.transducer-type').selectOption(String(T.transducer.thermistor));
  await settled(app);
  assert.equal(await row.locator('.wire-type').isHidden(), true);
  await row.locator('.transducer-type').selectOption(String(T.transducer.rtd));
  await settled(app);
  assert.equal(await row.locator('.sensor-type').inputValue(), String(T.rtd.pt100));
  assert.equal(await row.locator('.wire-type').isVisible(), true);
  const words = await applied();
  assert.equal(words.get(1100), 0x2003);
  await leave();

  await open(OMBRIX);
  const labels = page().locator('#config_content .wire-type-label');
  assert.ok(await labels.count() > 0);
  for (const label of await labels.all()) {
    assert.equal(await label.isHidden(), true);
  }
  await leave();
});

test('gauge factor: rational numbers with an exponent are taken, a decimal comma is refused', async () => {
  await open(NIMBO201);
  const row = page().locator('#config_content .channel-table-row').filter({
    has: page().locator('.gauge-factor') }).first();
  const input = row.locator('.gauge-factor');
  const error = row.locator('.channel-table-error');
  for (const [text, expected] of [['1e-3', ''], ['1,5', 'Invalid Entry'], ['2.5', ''], ['abc', 'Invalid Entry']]) {
    await input.fill(text);
    await settled(app);
    assert.equal(await error.innerText(), expected, text);
    assert.equal(await apply().isDisabled(), expected !== '', text);
  }
  await leave();
});

test('calibration: a changed input range asks for a recalibration, which writes new coefficients and records the ' +
     'unit as already applied',
     async () => {
       await open(KESTRO);
       await tab('Hardware');
       const range = page().locator('#config_content .channel-table-row[channel-mask="1"] .channel-table-select')
         .filter({ has: page().locator('option') }).first();
       const options = await range.locator('option').evaluateAll((list) => list.map((option) => option.value));
       const current = await range.inputValue();
       await range.selectOption(options.find((value) => value !== current));
       await settled(app);
       const calRow = page().locator('#config_content #node-options-calibrations .channel-table-row[channel-mask="1"]');
       assert.equal(await calRow.locator('.cal-tools').evaluate((button) => button.classList.contains('btn-warning')),
                    true);
       assert.equal(await calRow.locator('.cal-recalibrate').isVisible(), false); // on a hidden tab
       const header = page().locator('#config_content .nav-tabs li').filter({ hasText: 'Calibration' });
       assert.equal(await header.evaluate((item) => item.classList.contains('warning')), true);
       // Other changes pending: no tare.
       assert.equal(await calRow.locator('li:has(a[data-tool="7"])').evaluate((item) => item.classList
         .contains('disabled')), true);

       await tab('Calibration');
       await calRow.locator('.cal-recalibrate').click();
       await settled(app);
       assert.equal(await calRow.locator('.cal-tools').evaluate((button) => button.classList.contains('btn-warning')),
                    false);
       const slope = await page().evaluate(() => [...quennix.configArea.childConfig.widgets.get('Calibration').widgets
         .values()][0].widgets.get(1).value.slope);
       assert.notEqual(slope, 1);
       const sent = (await app.requests()).length;
       const words = await applied();
       const [low, high] = floatWords(slope);
       assert.deepEqual([words.get(152), words.get(154)], [low, high]);
       const units = (await app.requests()).slice(sent).filter((request) => request.method === 'POST' &&
                                                                        /units\//.test(request.route));
       assert.equal(units.length, 1);
       // Stored and preferred unit, then "already applied": the node sends calibrated data.
       assert.deepEqual(units[0].body.slice(0, 12), [0, 0, 0, RAW_MILLIVOLTS, 0, 0, 0, RAW_MILLIVOLTS, 0, 0, 0, 1]);
       assert.equal(await header.evaluate((item) => item.classList.contains('warning')), false);
       assert.equal(await calRow.locator('li:has(a[data-tool="7"])').evaluate((item) => item.classList
         .contains('disabled')), false);
       await leave();
     });

test('debounce: a value past 250 ms is refused with its range and blocks Apply, a valid one is written', async () => {
  await open(YARVIK);
  const row = page().locator('#config_content .channel-table-row').filter({
    has: page().locator('.channel-table-number') }).first();
  const cases = [['251', 'Out of range (0 - 250).'], ['2.5', 'Invalid entry.'], ['-1', 'Out of range (0 - 250).'],
                 ['250', '']];
  for (const [text, expected] of cases) {
    await row.locator('.channel-table-number').fill(text);
    await settled(app);
    assert.equal(await row.locator('.channel-table-error').innerText(), expected, text);
    if (expected) {
      assert.equal(await apply().isDisabled(), true, text);
    }
  }
  const words = await applied();
  assert.equal(words.get(430), 250);
  await leave();
});

test('calibration: a unit of another category takes the calibration offered for it, and back', async () => {
  await open(KESTRO);
  await tab('Calibration');
  const row = page().locator('#config_content #node-options-calibrations .channel-table-row[channel-mask="1"]');
  const value = () => page().evaluate(() => {
    const cal = [...quennix.configArea.childConfig.widgets.get('Calibration').widgets.values()][0].widgets.get(1).value;
    return { unit: cal.unit, slope: cal.slope, offset: cal.offset };
  });
  const before = await value();
  const bits = await page().evaluate(() => VEXA.WirelessTypes.CalCoef_Unit.other_bits);
  // Bits: the channel's base output, slope 1 and offset 0.
  await row.locator('.cal-unit').selectOption(String(bits));
  await settled(app);
  assert.deepEqual(await value(), { unit: bits, slope: 1, offset: 0 });
  assert.equal(await apply().isEnabled(), true);
  // Back to millivolts: the calibration offered for them is the one the channel had.
  await row.locator('.cal-unit').selectOption(String(RAW_MILLIVOLTS));
  await settled(app);
  assert.deepEqual(await value(), before);
  await leave();
});

test('hardware offset: a changed input range of the same channel asks for a new auto balance', async () => {
  await open(KESTRO_LEGACY);
  const row = page().locator('#config_content .channel-table-row').filter({
    has: page().locator('.auto-balance') }).first();
  assert.equal(await row.locator('.channel-table-warning').innerText(), '');
  const range = page().locator('#config_content .channel-table-row[channel-mask="1"] .channel-table-select').first();
  const options = await range.locator('option').evaluateAll((list) => list.map((option) => option.value));
  const current = await range.inputValue();
  await range.selectOption(options.find((value) => value !== current));
  await settled(app);
  assert.equal(await row.locator('.channel-table-warning').innerText(), 'Input range changed, auto balance required');
  assert.equal(await row.locator('.channel-table-status').innerText(), '');
  await leave();
});

test('auto balance: each result of the node gives its status, warning or error; a balanced offset is written',
     async () => {
       const cases = [
         [KESTRO_LEGACY, { offset: '2048', status: 'Auto balance complete (achieved: 50.00%)', warning: '',
                           error: '' }],
         [428, { offset: '2048', status: '', warning: 'Auto balance complete, but questionable (achieved: 50.00%)',
                 error: '' }],
         [429, { offset: '100', status: '', warning: '', error: 'Not supported by node' }],
         [430, { offset: '100', status: '', warning: '', error: 'Not supported by channel' }],
         [431, { offset: '100', status: '', warning: '', error: 'Target out of range' }],
         [432, { offset: '100', status: '', warning: '', error: 'Auto Balance has failed.' }],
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
  assert.deepEqual([152, 154, 156, 158].map((word) => words.get(word)), [...floatWords(2.5), ...floatWords(0.5)]);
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
  const row = calRow(1);
  const before = await calValue(1);
  await row.locator('.cal-tools').click();
  await row.locator('a[data-tool="7"]').click();
  const modal = page().locator('.modal-dialog:has(.tare-cal)');
  await modal.locator('.cal-sample').click();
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
  const mask = Number(await sensorRow.getAttribute('channel-mask'));
  const row = calRow(mask);
  assert.equal(await offered(row, 3), false);
  const uncompensated = await page().evaluate(() => VEXA.WirelessTypes.ThermocoupleType.uncompensated);
  await sensorRow.locator('.sensor-type').selectOption(String(uncompensated));
  await settled(app);
  assert.equal(await offered(row, 3), true);
  const expected = await page().evaluate((m) => {
    const cal = [...quennix.configArea.childConfig.widgets.get('Calibration').widgets.values()][0].widgets.get(m);
    const base = NodeCalibration.getBaseOutputCalibration({ type: cal.channelType, mode: cal.channelMode.current,
                                                            id: cal.channel }, cal.model);
    return base && { unit: base.unit, slope: base.slope, offset: base.offset };
  }, mask);
  assert.ok(expected);
  assert.notEqual(expected.unit, (await page().evaluate(() => VEXA.WirelessTypes.CalCoef_Unit.temp_celsius)));
  assert.deepEqual(await calValue(mask), expected);
  assert.equal(await apply().isEnabled(), true);
  await leave();
});

test('calibration: the unit list is searched, and a unit it lacks shows "unit invalid" and blocks Apply',
     async () => {
       await open(KESTRO);
       await tab('Calibration');
       const row = calRow(1);
       await row.locator('.select2-selection').click();
       const search = page().locator('.select2-container--open .select2-search__field');
       await search.fill('milli');
       const results = page().locator('.select2-container--open .select2-results__option[role="option"]');
       await eventually(async () => (await results.count()) > 0, 10000);
       const texts = await results.allInnerTexts();
       assert.ok(texts.every((text) => /milli/i.test(text)), texts.join(', '));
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
