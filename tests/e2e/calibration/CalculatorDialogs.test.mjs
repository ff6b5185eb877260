// The calibration calculator dialogs in the program's page, opened directly: manual slope and offset, mV/V
// capacity, the two tabs of the voltage-output dialog, and the tare dialog against a simulated node, whose
// configuration route takes the new linear equation.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { calibrationModal, calibrationShown, closeCalibrationModal } from './support.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation } from '../basestation/support.mjs';

let app;

before(async () => {
  app = await sharedApp();
});

after(async () => {
  await app?.page.evaluate(() => jQuery('.shunt-cal-modal, .modal-backdrop').remove());
  await app?.finish();
});

const modal = () => calibrationModal(app);
const text = async (selector) => (await modal().locator(selector).first().innerText()).trim();
const accept = () => modal().locator('.cal-accept');

// Opens `kind` on a record of channel 1 (65535 counts); the dialog and what it accepts are kept on the window.
async function open(kind, recordKind = 'NodeCalibration', extra = []) {
  await calibrationShown(app, () => app.page.evaluate(([dialogKind, record, args]) => {
    const W = VEXA.WirelessTypes;
    const features = { channels: new Set([{ index: 1, name: 'ch1', type: W.ChannelType.fullDifferential,
                                            maxBits: 65535 }]), adcInputVoltageType: W.VoltageType.singleEnded };
    const model = VEXA.WirelessModels.NodeModel.kestro200;
    const refs = { excitation: W.Voltage.voltage_2500mV, gainAmp: W.Voltage.voltage_2500mV,
                   adc: W.Voltage.voltage_2500mV };
    const unit = W.CalCoef_Unit.force_lbf;
    const records = {
      NodeCalibration: () => new NodeCalibration(model, 1, null, unit, 1, 0, features),
      MVpVNodeCalibration: () => new MVpVNodeCalibration(model, 1, null, unit, 1, 0, features, null,
                                                         { range: W.InputRange.range_14_545mV, gain: 128 }, refs),
      UpVNodeCalibration: () => new UpVNodeCalibration(model, 1, null, unit, 1, 0, features, null,
                                                       { range: W.InputRange.range_0to10_24V, gain: 1 }),
    };
    window.__calAccepted = [];
    const Dialog = { ManualCal, MVpVCal, UpVCal }[dialogKind];
    window.__calDialog = new Dialog({ name: 'sim' }, 'base', 1, 'Strain', records[record](),
                                    (calibration) => window.__calAccepted.push(calibration), ...args);
    window.__calDialog.show();
  }, [kind, recordKind, extra]));
}

const close = () => closeCalibrationModal(app);

// A field of the open dialog by its dotted path, such as "calibration.slope".
const dialogValue = (field) => app.page.evaluate((path) => path.split('.').reduce((o, k) => o[k], window.__calDialog),
                                                 field);

test('manual: the frame, a slope of 0 or one no float holds refused, a good slope accepted', async () => {
  await open('ManualCal');
  assert.equal(await text('.modal-title'), 'Manual Calibration');
  assert.equal(await text('.cal-channel-line'), 'Node: sim, Channel: ch1 - Strain');
  assert.equal(await text('.cal-equation'), 'output = (slope x bits) + offset');
  assert.equal(await text('.cal-slope-unit'), 'lbf/bit');
  const slope = modal().locator('.cal-slope input');
  const offset = modal().locator('.cal-offset input');
  const cases = [
    ['0', '-10', true, 'Cannot calculate Effective Range'],
    ['0.001', '-10', false, '-10 to 55.535 lbf'],
    ['0.001', '', true, 'Cannot calculate Effective Range'],
    // A slope the node and the stored unit would keep as 0 (or as a denormal), and texts that are no number.
    ['1e-50', '-10', true, 'Cannot calculate Effective Range'],
    ['1e-40', '-10', true, 'Cannot calculate Effective Range'],
    ['1e-400', '-10', true, 'Cannot calculate Effective Range'],
    ['1,5', '-10', true, 'Cannot calculate Effective Range'],
    ['0x10', '-10', true, 'Cannot calculate Effective Range'],
    ['0.001', '1e-50', true, 'Cannot calculate Effective Range'],
  ];
  for (const [slopeText, offsetText, disabled, range] of cases) {
    await offset.fill(offsetText);
    await slope.fill(slopeText);
    assert.equal(await accept().isDisabled(), disabled, `${slopeText} ${offsetText}`);
    if (disabled) {
      assert.equal(await text('.cal-range'), range);
    }
  }
  await offset.fill('-10');
  assert.equal(await text('.cal-range'), '-10 to 55.535 lbf');
  await accept().click();
  await modal().waitFor({ state: 'detached' });
  assert.deepEqual(await app.page.evaluate(() => window.__calAccepted.map((c) => [c.slope, c.offset])),
                   [[0.001, -10]]);
});

test('mV/V: the capacity entered is half the stored span; a sensitivity of 0 is refused', async () => {
  await open('MVpVCal', 'MVpVNodeCalibration', [true]);
  assert.equal(await dialogValue('calibration.balanceTarget'), 0.5);
  await modal().locator('.cal-sensitivity input').fill('2');
  await modal().locator('.cal-capacity input').fill('100');
  assert.equal(await dialogValue('calibration.loadCapacity'), 200);
  assert.equal(await accept().isDisabled(), false);
  const slope = await dialogValue('calibration.slope');
  assert.ok(Math.abs(slope - (1 / 128) * 2500 / 65535 * 200 / (2 * 5)) < 1e-12, String(slope));
  await modal().locator('.cal-sensitivity input').fill('0');
  assert.equal(await accept().isDisabled(), true);
  assert.equal(await text('.cal-slope'), 'Cannot calculate Slope');
  assert.equal(await text('.cal-offset'), 'Cannot calculate Offset');
  assert.equal(await text('.cal-range'), 'Cannot calculate Effective Range');
  await close();
  assert.equal(await app.page.evaluate(() => window.__calAccepted.length), 0);
});

test('mV/Unit: two points set the range tab; two equal voltages are refused and change nothing', async () => {
  await open('UpVCal', 'UpVNodeCalibration');
  const two = modal().locator('.upv-twoPoint');
  const point = (index, part) => two.locator(`.cal-point${index} .cal-point-${part} input`);
  await point(1, 'v').fill('0');
  await point(1, 'u').fill('0');
  await point(2, 'u').fill('100');
  await point(2, 'v').fill('5000');
  assert.equal(await accept().isDisabled(), false);
  assert.equal(await two.locator('.cal-point1 .cal-v-at').innerText(), 'mV at');
  const slope = await dialogValue('calibration.slope');
  assert.ok(Math.abs(slope - 10.24 / 65535 * 20) < 1e-12, String(slope));
  await point(2, 'v').fill('0');
  assert.equal(await accept().isDisabled(), true);
  await modal().locator('.nav-tabs a[data-tab="range"]').click();
  const range = modal().locator('.upv-range');
  assert.equal(await range.locator('.cal-sensitivity input').inputValue(), '50');
  assert.equal(await range.locator('.cal-vrange input').inputValue(), '5000');
  assert.equal(await range.locator('.cal-urange input').inputValue(), '100');
  assert.equal(await range.locator('.cal-sensitivity-label').innerText(), 'mV/lbf');
  await range.locator('.cal-sensitivity input').fill('25');
  assert.equal(await accept().isDisabled(), false);
  await modal().locator('.nav-tabs a[data-tab="twoPoint"]').click();
  assert.equal(await point(1, 'v').inputValue(), '0');
  await close();
});

test('tare: a sampled reading moves the offset, Apply writes it to the node, Revert restores it', async () => {
  const { name } = await addBaseStation(app, ['--node', '300', '--node-model', '300=joskar200',
                                              '--node-firmware', '300=12.45139.0', '--restart-ms', '20',
                                              '--node-refuse', '300:0xDA7A']);
  await eventually(() => app.page.evaluate(() => Boolean(quennix.deviceHierarchy.local.sensors['300'])), 60000);
  // The node's own equation of channel 1, read through the configuration route.
  const nodeEquation = () => app.page.evaluate(async (base) => {
    const key = (QN.WirelessNodeConfigKey.linearEq | 1) >>> 0;
    const config = await quennix.deviceHierarchy.local.sensors['300'].api_getConfig(base, [key]);
    const value = config.get(key);
    return [Number(value.slope.toFixed(4)), Number(value.offset.toFixed(4))];
  }, name);
  const writeEquation = ([slope, offset]) => app.page.evaluate(async ([base, equation]) => {
    const changes = new Map([[(QN.WirelessNodeConfigKey.linearEq | 1) >>> 0, equation]]);
    await quennix.deviceHierarchy.local.sensors['300'].api_setConfig(base, Wireless.Node.generateConfigXdr(changes));
  }, [name, { slope, offset }]);
  // A fresh node's EEPROM holds no equation (NaN); the test starts from a known one.
  await writeEquation([2, 0.5]);
  const original = await nodeEquation();
  assert.deepEqual(original, [2, 0.5]);
  const openTare = () => calibrationShown(app, () => app.page.evaluate(([base, [slope, offset]]) => {
    const unit = VEXA.WirelessTypes.CalCoef_Unit.volts_volts;
    const record = new NodeCalibration(VEXA.WirelessModels.NodeModel.joskar200, 1, null, unit, slope, offset);
    window.__calAccepted = [];
    window.__calDialog = new TareCal(quennix.deviceHierarchy.local.sensors['300'], base, 1, 'Strain', record,
                                     (calibration) => window.__calAccepted.push(calibration));
    window.__calDialog.show();
  }, [name, original]));

  await openTare();
  assert.equal(await text('.modal-title'), 'Tare Offset');
  assert.equal(await text('.cal-measurement'), '-----------------');
  assert.equal(await modal().locator('.cal-apply').isDisabled(), true);
  assert.equal(await modal().locator('.cal-revert').isDisabled(), true);
  // The simulated node refuses the poll: the error is shown and the dialog stays usable.
  await modal().locator('.cal-sample').click();
  const refused = app.page.locator('.gritter-item', { has: app.page.locator('.gritter-title',
                                                                             { hasText: 'Node Communication Failed' }) });
  await refused.waitFor({ timeout: 60000 });
  assert.match(await refused.innerText(), /The Poll command has failed\./);
  await eventually(async () => !(await modal().locator('.cal-sample').isDisabled()), 10000);
  assert.equal(await text('.cal-measurement'), '-----------------');
  assert.equal(await modal().locator('.cal-apply').isDisabled(), true);
  // The reading a poll would have given.
  const sample = (value) => app.page.evaluate((v) => {
    window.__calDialog.measurement = v;
    window.__calDialog.recalculate();
  }, value);
  await sample(2.5);
  await eventually(async () => !(await modal().locator('.cal-apply').isDisabled()), 10000);
  const change = modal().locator('.cal-offset-change');
  assert.equal((await change.innerText()).trim(), '( -2.5 )');
  assert.match(await change.getAttribute('class'), /color-vantor-red/);
  assert.equal(await text('.cal-offset'), `${original[1] - 2.5} V`);

  await modal().locator('.cal-apply').click();
  await app.page.locator('.gritter-title', { hasText: 'Offset Applied' }).waitFor({ timeout: 60000 });
  await eventually(async () => !(await modal().locator('.cal-revert').isDisabled()), 60000);
  assert.deepEqual(await nodeEquation(), [original[0], original[1] - 2.5]);
  assert.equal(await text('.cal-measurement'), '-----------------');

  await modal().locator('.cal-revert').click();
  await app.page.locator('.gritter-title', { hasText: 'Offset Reverted' }).waitFor({ timeout: 60000 });
  await eventually(async () => await modal().locator('.cal-revert').isDisabled(), 60000);
  assert.deepEqual(await nodeEquation(), original);
  // Nothing differs from what the dialog opened with, so closing hands nothing back.
  await close();
  assert.equal(await app.page.evaluate(() => window.__calAccepted.length), 0);

  // Applied and closed: the opener learns what is on the node.
  await openTare();
  await sample(2.5);
  await eventually(async () => !(await modal().locator('.cal-apply').isDisabled()), 60000);
  await modal().locator('.cal-apply').click();
  await eventually(async () => !(await modal().locator('.cal-revert').isDisabled()), 60000);
  await modal().locator('.cal-close').click();
  await modal().waitFor({ state: 'detached' });
  assert.deepEqual(await app.page.evaluate(() => window.__calAccepted.map((c) => c.offset)), [original[1] - 2.5]);
  await writeEquation(original);
  await app.page.evaluate(() => jQuery('#gritter-notice-wrapper').stop(true).remove());
});
