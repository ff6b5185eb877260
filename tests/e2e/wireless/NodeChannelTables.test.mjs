// The node configuration screen's per-channel tables and the fatigue and histogram tabs against simulated nodes:
// a filter that lowers the sample rate in the same request, the fatigue options and their plot, the histogram
// bins, the temperature sensor words, gauge factor and debounce entries, and the calibration row that follows a
// changed input range and records its unit on the channel's stream.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { closeNotices } from '../basestation/support.mjs';
import { addNodes, settled, floatWords, nodeEeprom, nodeFloats, configScreen } from './support.mjs';

let app;
let base;

const KESTRO = 421;
const NIMBO201 = 422;
const FENNOW = 423;
const OMBRIX = 424;
const NIMBO200 = 425;
const YARVIK = 426;
const KESTRO_LEGACY = 427;
const RAW_MILLIVOLTS = 98; // the unit's number in the node's unit word

const eeprom = nodeEeprom;
const floats = nodeFloats;
before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  base = await addNodes(app, [[KESTRO, 'kestro200'], [NIMBO201, 'nimbo201'], [FENNOW, 'fennow200'],
                              [OMBRIX, 'ombrix200'], [NIMBO200, 'nimbo200'], [YARVIK, 'yarvik200'],
                              [KESTRO_LEGACY, 'kestro']], [
    // Sampling at 512 Hz behind a 4416 Hz filter, raw millivolts on its strain channels, calibrated float data.
    ...eeprom(KESTRO, { 72: 104, 448: 4416, 150: RAW_MILLIVOLTS, 160: RAW_MILLIVOLTS, 170: RAW_MILLIVOLTS, 76: 2 }),
    // Raw data, and distributed bounds whose low words change when written.
    ...eeprom(NIMBO201, { 76: 1 }), ...floats(NIMBO201, [[750, 0.3], [754, 179.3]]),
    // Thermistors on both groups.
    ...eeprom(FENNOW, { 1100: 0x4001, 1102: 0x4001 }),
    // A pulse input debounced for 10 ms.
    ...eeprom(YARVIK, { 430: 10 }),
  ]);
});

after(async () => {
  await closeNotices(app);
  await app?.finish();
});

const { page, tab, apply, message, open, leave, applied } = configScreen(() => app, () => base);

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
