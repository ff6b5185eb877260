// The legacy shunt calibration in the program's page against a simulated base station: the node streams one
// channel's raw readings through the base station, the dialog finds the two levels and computes slope and offset,
// and the node's settings are what they were before after a success, a failure and a cancel.
//
// A simulated node streams channel c (word 12) at its rate (word 72 = 103: 1024 readings a second) as c x 1000,
// c x 1000 + 500 while a shunt is on: its own (word 56 = c) for the second half of word 16 hundreds of readings, an
// external one (word 56 = 0) for the middle third; with word 100 = 1 it streams until the next command.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { calibrationModal, calibrationShown, closeCalibrationModal } from './support.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation, closeNotices, notice } from '../basestation/support.mjs';

const finite = '330';
const continuous = '331';
const WORDS = [12, 16, 56, 100];

let app;
let base;

before(async () => {
  app = await sharedApp();
  // The continuous node streams 16 readings a second (word 72 = 109), which keeps a 30 s run light.
  const nodeOptions = (node, words) => ['--node', node, '--node-model', `${node}=kestro`,
    '--node-firmware', `${node}=12.45139.0`, ...words.flatMap((word) => ['--node-eeprom', `${node}:${word}`])];
  ({ name: base } = await addBaseStation(app, ['--restart-ms', '20',
    ...nodeOptions(finite, ['72=103', '12=3', '16=3', '56=0', '100=0']),
    ...nodeOptions(continuous, ['72=109', '12=3', '16=3', '56=0', '100=1'])]));
  await eventually(() => app.page.evaluate((nodes) => nodes.every(
    (node) => Boolean(quennix.deviceHierarchy.local.sensors[node])), [finite, continuous]), 60000);
  // A fresh simulated node holds no input range or offset (0xFFFF), which could not be written back.
  await app.page.evaluate(async ([nodes, baseName]) => {
    // The input ranges the node offers for channel 1.
    window.__inputRanges = async (sensor, name) => {
      const features = await sensor.api_features(name);
      const byMask = features.channelInputRanges.size > 0 ? features.channelInputRanges
        : Object.values(features.channelInputRangesPerExVoltages)[0];
      return [...[...byMask].find(([mask]) => mask & 1)[1]];
    };
    const K = QN.WirelessNodeConfigKey;
    for (const node of nodes) {
      const sensor = quennix.deviceHierarchy.local.sensors[node];
      const range = (await window.__inputRanges(sensor, baseName))[0].range;
      await sensor.api_setConfig(baseName, Wireless.Node.generateConfigXdr(new Map([
        [(K.inputRange | 1) >>> 0, range], [(K.hardwareOffset | 1) >>> 0, 2048]])));
    }
  }, [[finite, continuous], base]);
});

after(async () => {
  await app?.page.evaluate(() => jQuery('.shunt-cal-modal, .modal-backdrop').remove());
  await closeNotices(app);
  await app?.finish();
});

const modal = () => calibrationModal(app);
const text = async (selector) => (await modal().locator(selector).first().innerText()).trim();
const dialog = (field) => app.page.evaluate((path) => path.split('.').reduce((o, k) => o[k], window.__calDialog),
                                            field);

// What the calibration changes on the node: the four words and channel 1's input range and hardware offset.
const nodeState = (node) => app.page.evaluate(async ([nodeName, baseName, words]) => {
  const sensor = quennix.deviceHierarchy.local.sensors[nodeName];
  const state = {};
  for (const word of words) {
    state[`word ${word}`] = (await sensor.api_readEeprom(word, QN.EepromFormat.uint16, baseName)).value;
  }
  const K = QN.WirelessNodeConfigKey;
  const keys = [(K.inputRange | 1) >>> 0, (K.hardwareOffset | 1) >>> 0];
  const config = await sensor.api_getConfig(baseName, keys);
  state.inputRange = JSON.stringify(config.get(keys[0]));
  state.hardwareOffset = JSON.stringify(config.get(keys[1]));
  return state;
}, [node, base, WORDS]);

// Opens the dialog for channel 1 of `node`, to calibrate with an input range the node offers other than its own
// and a hardware offset of 1234, in `mode` ("auto": Internal, "manual": External).
async function openShunt(node, mode) {
  await calibrationShown(app, () => app.page.evaluate(async ([nodeName, baseName, modeValue]) => {
    const W = VEXA.WirelessTypes;
    const sensor = quennix.deviceHierarchy.local.sensors[nodeName];
    const model = VEXA.WirelessModels.NodeModel.kestro;
    const record = new NodeCalibration(model, 1, W.ChannelType.fullDifferential, W.CalCoef_Unit.strain_strain, 1, 0,
                                       { channels: new Set([{ index: 1, type: W.ChannelType.fullDifferential,
                                                              maxBits: 65535 }]) });
    const ranges = await window.__inputRanges(sensor, baseName);
    const K = QN.WirelessNodeConfigKey;
    const key = (K.inputRange | 1) >>> 0;
    const current = (await sensor.api_getConfig(baseName, [key])).get(key);
    const range = (ranges.find((r) => r.range !== current) ?? ranges[0]).range;
    window.__calAccepted = [];
    window.__calDialog = new LegacyShuntCal('Shunt Calibration', sensor, model,
                                            quennix.deviceHierarchy.local.baseStations[baseName],
                                            { major: 12, minor: 45139 }, 1, 'Strain', record,
                                            { inputRange: 1, hardwareOffset: 1 }, range, 1234,
                                            (calibration) => window.__calAccepted.push(calibration));
    window.__calDialog.show();
    window.__calDialog.modeSelect.selectValue(modeValue);
  }, [node, base, mode]));
}

const closeModal = () => closeCalibrationModal(app);

const resultShown = async () => (await text('.cal-slope')) !== '';

test('Internal: every reading in order, the two levels, slope and offset, the node put back', async () => {
  const beforeRun = await nodeState(finite);
  await openShunt(finite, 'auto');
  assert.equal(await text('.modal-title'), 'Shunt Calibration');
  assert.equal(await modal().locator('.cal-accept').isDisabled(), true);
  assert.equal(await modal().locator('.shunt-cal-result').isVisible(), false);
  const microStrain = await app.page.evaluate(() => Unit.calCoef_Unit2symbol(
    VEXA.WirelessTypes.CalCoef_Unit.strain_micro));
  // 1000 / ((1000 + 499000) x 2.0 x 4) x 1e6
  assert.equal(await text('.shunt-strain'), `250.00 ${microStrain}`);
  await modal().locator('.shunt-start').click();
  await eventually(resultShown, 60000);
  // Channel 1 of 300 readings, the node's own shunt on for the second half.
  const readings = await dialog('readings');
  assert.deepEqual(readings, [...Array(150).fill(1000), ...Array(150).fill(1500)]);
  assert.equal((await dialog('graphPoints')).length, 300);
  assert.equal(await modal().locator('.shunt-cal-off input').inputValue(), '1000');
  assert.equal(await modal().locator('.shunt-cal-on input').inputValue(), '1500');
  // 250 / (1500 - 1000), and -1000 x that.
  assert.equal(await text('.cal-slope'), '0.50000');
  assert.equal(await text('.cal-offset'), '-500.00000');
  assert.equal(await modal().locator('.cal-accept').isDisabled(), false);
  assert.equal(await modal().locator('.shunt-start').isDisabled(), false);
  assert.deepEqual(await nodeState(finite), beforeRun);

  // An edited level recomputes the result; equal levels are no calibration.
  await modal().locator('.shunt-cal-on input').fill('1000');
  assert.equal(await text('.shunt-cal-error'), 'No shunt step detected');
  assert.equal(await modal().locator('.cal-accept').isDisabled(), true);
  await modal().locator('.shunt-cal-on input').fill('1250');
  assert.equal(await text('.cal-slope'), '1.00000');
  assert.equal(await text('.cal-offset'), '-1000.00000');
  assert.equal(await modal().locator('.cal-accept').isDisabled(), false);
  await modal().locator('.cal-accept').click();
  await modal().waitFor({ state: 'detached' });
  assert.deepEqual(await app.page.evaluate(() => window.__calAccepted.map((c) => [c.slope, c.offset, c.unit])),
                   [[1, -1000, await app.page.evaluate(() => VEXA.WirelessTypes.CalCoef_Unit.strain_micro)]]);
});

test('External: 7500 readings drawn as two points per 14, the same levels, the node put back', async () => {
  const beforeRun = await nodeState(finite);
  await openShunt(finite, 'manual');
  await modal().locator('.shunt-start').click();
  await eventually(resultShown, 60000);
  const readings = await dialog('readings');
  assert.equal(readings.length, 7500);
  // The engineer's shunt on for the middle third.
  assert.deepEqual([readings[2499], readings[2500], readings[4999], readings[5000]], [1000, 1500, 1500, 1000]);
  const points = await dialog('graphPoints');
  assert.equal(points.length, 2 * Math.floor(7500 / 14));
  // The block of readings 2492 to 2505 holds both levels: its low point came first.
  assert.deepEqual(points.slice(2 * 178, 2 * 178 + 2), [1000, 1500]);
  assert.equal(await text('.cal-slope'), '0.50000');
  assert.equal(await text('.cal-offset'), '-500.00000');
  assert.equal(await modal().locator('.cal-accept').isDisabled(), false);
  assert.ok(await modal().locator('.shunt-cal-graph svg path').count() > 0);
  assert.deepEqual(await nodeState(finite), beforeRun);
  await closeModal();
  assert.equal(await app.page.evaluate(() => window.__calAccepted.length), 0);
});

test('a stream still running after 30 s fails, and the node is put back', async () => {
  const beforeRun = await nodeState(continuous);
  await openShunt(continuous, 'auto');
  await modal().locator('.shunt-start').click();
  assert.equal(await notice(app, 'Shunt Cal Failed'), 'The Shunt Cal operation has failed.');
  await eventually(async () => !(await modal().locator('.shunt-start').isDisabled()), 60000);
  assert.ok((await dialog('readings')).length > 100);
  assert.equal(await modal().locator('.cal-accept').isDisabled(), true);
  assert.deepEqual(await nodeState(continuous), beforeRun);
  await closeNotices(app);
  await closeModal();
});

test('closing mid-stream cancels the activity and puts the node back', async () => {
  const beforeRun = await nodeState(continuous);
  await openShunt(continuous, 'auto');
  await modal().locator('.shunt-start').click();
  await eventually(async () => (await dialog('readings')).length > 0, 60000);
  await modal().locator('.cal-cancel').click();
  await modal().waitFor({ state: 'detached' });
  // The slot is free again: nothing to poll.
  await eventually(() => app.page.evaluate((baseName) => quennix.deviceHierarchy.local.baseStations[baseName]
    .api_statusNodeLegacyShuntCal().then(() => false, () => true), base), 60000);
  await eventually(async () => JSON.stringify(await nodeState(continuous)) === JSON.stringify(beforeRun), 60000);
  assert.equal(await app.page.evaluate(() => window.__calAccepted.length), 0);
});
