// The automatic calibrations in the program's page against simulated nodes: the on-board shunt calibration dialog
// (defaults by model, simulated strain, a refused bridge factor, a run and its result) and the structural-health
// node's auto calibration screen (the number of gauges, a run without the gauge setting), and the texts of the
// error flags the nodes report.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { calibrationModal, calibrationShown, closeCalibrationModal } from './support.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation } from '../basestation/support.mjs';

let app;
let base;
// Nodes whose calibration results carry an error flag (VEXA.WirelessTypes.AutoCalErrorFlag) on every channel.
const flagged = [['311', 'kestro200_qbridge_350', 8], ['312', 'kestro200_qbridge_350', 9],
  ['313', 'kestro200_qbridge_350', 10], ['321', 'nimbo201', 3], ['322', 'nimbo201', 10]];

before(async () => {
  app = await sharedApp();
  ({ name: base } = await addBaseStation(app, [
    '--restart-ms', '20',
    '--node', '310', '--node-model', '310=kestro200_qbridge_350', '--node-firmware', '310=12.45139.0',
    '--node', '320', '--node-model', '320=nimbo201', '--node-firmware', '320=12.45139.0',
    ...flagged.flatMap(([node, model, flag]) => ['--node', node, '--node-model', `${node}=${model}`,
      '--node-firmware', `${node}=12.45139.0`, '--node-cal-error', `${node}=${flag}`])]));
  await eventually(() => app.page.evaluate((nodes) => nodes.every(
    (node) => Boolean(quennix.deviceHierarchy.local.sensors[node])), ['310', '320', ...flagged.map(([node]) => node)]),
  60000);
});

after(async () => {
  await app?.page.evaluate(() => jQuery('.shunt-cal-modal, .modal-backdrop, #qn-test-screen').remove());
  await app?.finish();
});

const modal = () => calibrationModal(app);
const requestMark = () => app.page.evaluate(() => window.__qnRequests.length);
const routesSince = (mark) => app.page.evaluate((from) => window.__qnRequests.slice(from)
  .filter((r) => r.route !== 'activity').map((r) => `${r.method} ${r.route.split('/').pop().split('?')[0]}`), mark);

async function openShunt(modelName, node) {
  await calibrationShown(app, () => app.page.evaluate(async ([model, nodeName, baseName]) => {
    const W = VEXA.WirelessTypes;
    const modelNumber = VEXA.WirelessModels.NodeModel[model];
    const record = new NodeCalibration(modelNumber, 1, W.ChannelType.fullDifferential, W.CalCoef_Unit.strain_strain,
                                       1, 0, { channels: new Set([{ index: 1, type: W.ChannelType.fullDifferential,
                                                                    maxBits: 65535 }]) });
    window.__calAccepted = [];
    // The first input range the node offers for channel 1.
    const sensor = quennix.deviceHierarchy.local.sensors[nodeName];
    const features = await sensor.api_features(baseName);
    const byMask = features.channelInputRanges.size > 0 ? features.channelInputRanges
      : Object.values(features.channelInputRangesPerExVoltages)[0];
    const ranges = [...byMask].find(([mask]) => mask & 1)[1];
    window.__calDialog = new AutoShuntCal(sensor, modelNumber, baseName, 1, 'Strain', record, [...ranges][0].range, 0, 0,
                                          (calibration) => window.__calAccepted.push(calibration));
    window.__calDialog.show();
  }, [modelName, node, base]));
}

const closeModal = () => closeCalibrationModal(app);

test('shunt calibration: half-bridge defaults, simulated strain, bridge factor 0.5 refused', async () => {
  await openShunt('kestro200_hbridge_350', '310');
  assert.equal((await modal().locator('.modal-title').innerText()).trim(), 'Shunt Calibration');
  assert.equal(await modal().locator('.shunt-bridgeFactor input').inputValue(), '2');
  assert.equal(await modal().locator('.shunt-gaugeResistance input').inputValue(), '350');
  assert.equal(await modal().locator('.shunt-shuntResistance input').inputValue(), '499000');
  const microStrain = await app.page.evaluate(() => Unit.calCoef_Unit2symbol(
    VEXA.WirelessTypes.CalCoef_Unit.strain_micro));
  assert.equal((await modal().locator('.shunt-strain').innerText()).trim(), `175.23 ${microStrain}`);
  assert.equal(await app.page.evaluate(() => window.__calDialog.calibration.unit),
               await app.page.evaluate(() => VEXA.WirelessTypes.CalCoef_Unit.strain_micro));
  const cases = [['0.5', true], ['9', true], ['1', false]];
  for (const [bridgeFactor, disabled] of cases) {
    await modal().locator('.shunt-bridgeFactor input').fill(bridgeFactor);
    assert.equal(await modal().locator('.shunt-start').isDisabled(), disabled, bridgeFactor);
  }
  assert.equal((await modal().locator('.shunt-strain').innerText()).trim(), `350.46 ${microStrain}`);
  await modal().locator('.shunt-gaugeFactor input').fill('0.5');
  assert.equal(await modal().locator('.shunt-start').isDisabled(), true);
  await closeModal();
});

test('shunt calibration: a run on the node gives slope and offset with 6 decimals and may be accepted', async () => {
  await openShunt('kestro200_qbridge_350', '310');
  assert.equal(await modal().locator('.shunt-bridgeFactor input').inputValue(), '1');
  assert.equal(await modal().locator('.cal-accept').isDisabled(), true);
  const mark = await requestMark();
  await modal().locator('.shunt-start').click();
  await eventually(async () => (await modal().locator('.cal-slope').innerText()).trim() !== '', 60000);
  assert.equal((await modal().locator('.cal-slope').innerText()).trim(), '1.250000');
  assert.equal((await modal().locator('.cal-offset').innerText()).trim(), '0.000000');
  assert.equal((await modal().locator('.shunt-cal-error').innerText()).trim(), '');
  assert.equal(await modal().locator('.cal-accept').isDisabled(), false);
  assert.ok((await routesSince(mark)).includes('GET autoShuntCal'));
  await modal().locator('.cal-accept').click();
  await modal().waitFor({ state: 'detached' });
  assert.deepEqual(await app.page.evaluate(() => window.__calAccepted.map((c) => [c.slope, c.offset])), [[1.25, 0]]);
});

test('shunt calibration: each error flag shown, and Accept only where the result is valid', async () => {
  const cases = [
    ['311', 'Warning: There was an unexpected slope to the data.', false],
    ['312', 'Warning: No shunt was detected in the data.', true],
    ['313', 'Error: The Shunt Cal operation has timed out.', true],
  ];
  for (const [node, error, disabled] of cases) {
    await openShunt('kestro200_qbridge_350', node);
    await modal().locator('.shunt-start').click();
    await eventually(async () => (await modal().locator('.cal-slope').innerText()).trim() !== '', 60000);
    assert.equal((await modal().locator('.shunt-cal-error').innerText()).trim(), error, node);
    assert.equal(await modal().locator('.shunt-cal-error').isVisible(), true, node);
    assert.equal(await modal().locator('.cal-accept').isDisabled(), disabled, node);
    await closeModal();
  }
  assert.equal(await app.page.evaluate(() => window.__calAccepted.length), 0);
});

async function openNimbo(node, typeName) {
  await app.page.evaluate(async ([nodeName, baseName, type]) => {
    jQuery('#qn-test-screen').remove();
    const holder = jQuery('<div id="qn-test-screen"></div>').appendTo('body');
    const sensor = quennix.deviceHierarchy.local.sensors[nodeName];
    const features = await sensor.api_features(baseName);
    window.__nimbo = new NimboAutoCalibration(holder, null, sensor, baseName, QN.WirelessAutoCalType[type],
                                              features);
    await window.__nimbo.beforeShow();
    window.__nimbo.showUI();
  }, [node, base, typeName]);
  await app.page.locator('#qn-test-screen .nimbo-calibrate').waitFor();
}

test('structural-health auto calibration: the number of gauges refused out of range or not whole', async () => {
  // The screen as a node with the gauge setting shows it; the node's value is 4.
  await app.page.evaluate(async ([nodeName, baseName]) => {
    jQuery('#qn-test-screen').remove();
    const holder = jQuery('<div id="qn-test-screen"></div>').appendTo('body');
    const sensor = quennix.deviceHierarchy.local.sensors[nodeName];
    const screen = new NimboAutoCalibration(holder, null, sensor, baseName, QN.WirelessAutoCalType.nimbo201,
                                            { supports: { numActiveGauges: true } });
    screen.numActiveGaugesVal = 4;
    screen.showUI();
  }, ['320', base]);
  const screen = app.page.locator('#qn-test-screen');
  const gauges = screen.locator('.nimbo-gauges input');
  const calibrate = screen.locator('.nimbo-calibrate');
  assert.equal(await gauges.inputValue(), '4');
  const cases = [['0', 'Out of range (1 - 255).'], ['256', 'Out of range (1 - 255).'], ['2.5', 'Invalid entry.'],
    ['3', null]];
  for (const [text, error] of cases) {
    await gauges.fill(text);
    assert.equal(await calibrate.isDisabled(), error !== null, text);
    const label = screen.locator('.nimbo-gauges label.error');
    assert.equal(error === null ? await label.isVisible() : (await label.innerText()).trim(), error ?? false, text);
  }
  await app.page.evaluate(() => jQuery('#qn-test-screen').remove());
});

test('structural-health auto calibration with slopes: statuses, slopes, then the coefficients re-read', async () => {
  await openNimbo('320', 'nimbo201');
  const screen = app.page.locator('#qn-test-screen');
  assert.deepEqual(await screen.locator('thead th').allInnerTexts(), ['Channel', 'Slope', 'Offset', 'Status']);
  const mark = await requestMark();
  await screen.locator('.nimbo-calibrate').click();
  await eventually(async () => (await routesSince(mark)).includes('POST refreshCalCoefficients'), 60000);
  assert.deepEqual(await screen.locator('.nimbo-status').allInnerTexts(), ['Success', 'Success', 'Success']);
  assert.deepEqual(await screen.locator('.nimbo-slope').allInnerTexts(), ['0.0000', '0.0000', '0.0000']);
  assert.match((await screen.locator('.nimbo-autocal-temperature').innerText()).trim(), /^-?\d+\.\d \u00b0C$/);
  const routes = (await routesSince(mark)).filter((r) => /config|autoCal|refreshCal/.test(r));
  assert.deepEqual(routes, ['GET autoCal', 'POST refreshCalCoefficients']);
});

test('structural-health auto calibration: the error flag of each channel as its status', async () => {
  const cases = [['321', 'Unsupported Channel'], ['322', 'Timed out']];
  for (const [node, label] of cases) {
    await openNimbo(node, 'nimbo201');
    const screen = app.page.locator('#qn-test-screen');
    await screen.locator('.nimbo-calibrate').click();
    await eventually(async () => (await screen.locator('.nimbo-status').allInnerTexts()).every((t) => t === label),
                     60000);
  }
  await app.page.evaluate(() => jQuery('#qn-test-screen').remove());
});
