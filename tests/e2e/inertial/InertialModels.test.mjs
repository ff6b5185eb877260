// The page objects of inertial, RTK and displacement devices against the real program and simulated devices on
// TCP, added as the add-device dialog adds them: their names and classes, their routes, the live-data and
// raw-byte pushes, a configuration written and read back, and the RTK status of both layouts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator, addNetworkDevice } from '../support/devices.mjs';

let app;
const simulators = [];
const names = {};

// The RTK status words: the version is the word's top two bits. Later layout: modem state 2, connection type 1,
// RSSI -70 (kept as its magnitude), signal quality 5; first layout: platform state 3, controller status 2,
// platform status 1, quality 4.
const laterWord = 0x40000000 | 0x2 | (0x1 << 4) | (70 << 8) | (0x5 << 16);
const firstWord = (3 << 3) | (2 << 8) | (1 << 11) | (4 << 16);

async function add(args) {
  const simulator = await startSimulator([...args, '--tcp', '0']);
  simulators.push(simulator);
  const name = await addNetworkDevice(app.page, Number(simulator.address));
  await eventually(() => app.page.evaluate((name) => Boolean(quennix.deviceHierarchy.local.sensors[name]), name),
                   30000);
  return name;
}

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  // A serial of its own: both RTK simulators would report the same one.
  const rtkBase = await app.page.evaluate(() => VEXA.GyxModels.NodeModel.node_opx_rtk);
  // Added at once: each addition over TCP/IP first waits out a base station's answer.
  [names.inertial, names.rtkV1, names.rtk, names.displacement] = await Promise.all([
    add(['inertial']),
    add(['rtk', '--model', 'model_opx_rtk_v1', '--rtk-status', String(laterWord)]),
    add(['rtk', '--model', 'model_opx_rtk', '--rtk-status', String(firstWord), '--serial', `${rtkBase}.00002`]),
    add(['displacement']),
  ]);
});

after(async () => {
  for (const simulator of simulators) simulator.stop();
  await app?.finish();
});

function inPage(fn, ...args) {
  return app.page.evaluate(fn, ...args);
}

test('the page objects: classes, model names, serials, pretty names, identity and the connection routes', async () => {
  const seen = await inPage(async (names) => {
    const result = {};
    for (const [key, name] of Object.entries(names)) {
      const sensor = quennix.deviceHierarchy.local.sensors[name];
      const info = await sensor.api_vexaInfo();
      const last = await sensor.api_lastCommunication();
      const latency = await sensor.api_testLatency();
      const timeout = await sensor.api_setTimeout(400);
      const connection = await sensor.api_getConnection();
      result[key] = {
        name, kind: sensor.constructor.name, nodeType: sensor.nodeType, gyx: sensor instanceof GyxDevice,
        model: sensor.nameModelNumber(), serial: sensor.nameSerial(), modelName: sensor.nameModelName(),
        prettyName: sensor.prettyName, infoSerial: info.serialNumber, infoModel: info.modelNumber,
        calReport: 'calReportUrl' in info, lastValid: last.time.valid, state: typeof last.state,
        pinged: latency.pingSuccess, timeout, timeoutRead: await sensor.api_getTimeout(),
        connected: connection.isConnected, connectionInfo: connection.connectionInfo,
        ping: await sensor.api_ping(),
        mode: sensor.api_getCommunicationMode ? await sensor.api_getCommunicationMode() : null,
        nodes: VEXA.GyxModels.NodeModel, demod: VEXA.DisplacementModels.NodeModel.node_digitalDemod,
      };
    }
    return result;
  }, names);
  const nodes = seen.inertial.nodes;
  const expected = {
    inertial: ['InertialSensor', 'inertial', true, nodes.node_opx_kt5_25, 'OPX-KT5-25'],
    rtkV1: ['RTKDevice', 'rtk', true, nodes.node_opx_rtk, 'OPX-RTK'],
    rtk: ['RTKDevice', 'rtk', true, nodes.node_opx_rtk, 'OPX-RTK'],
    displacement: ['DisplacementSensor', 'displacement', false, seen.inertial.demod, 'Digital Demodulator'],
  };
  for (const [key, [kind, nodeType, gyx, model, modelName]] of Object.entries(expected)) {
    const device = seen[key];
    assert.deepEqual([device.kind, device.nodeType, device.gyx, device.model, device.modelName],
                     [kind, nodeType, gyx, model, modelName], key);
    assert.equal(device.prettyName, `${modelName} ${device.serial}`, key);
    assert.ok(device.infoSerial.endsWith(device.serial) && device.name.endsWith(device.infoSerial), key);
    assert.equal(device.infoModel.split('-')[0], String(model), key);
    assert.equal(device.calReport, gyx, key);
    assert.deepEqual([device.lastValid, device.state, device.pinged, device.timeout, device.timeoutRead,
                      device.connected, device.ping], [true, 'number', true, 400, 400, true, true], key);
    assert.match(device.connectionInfo, /127\.0\.0\.1/, key);
    if (gyx) {
      assert.deepEqual(Object.keys(device.mode), ['communicationMode', 'inBootloader', 'receiverRecoveryNeeded'], key);
      assert.equal(device.mode.inBootloader, false, key);
    }
  }
  assert.match(names.displacement, /^[0-9]+-[0-9]+$/);
});

test('a continuous poll reaches a monitored-data subscriber; an idle command reaches a byte monitor', async () => {
  const fields = await inPage(async (name) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    const seen = { fields: new Set(), packets: [] };
    window.__monitored = seen;
    sensor.monitoredDataSubscribers.add({ updateUI: (data) => Object.keys(data).forEach((f) => seen.fields.add(f)) });
    sensor.rawByteSubscribers.add({ updateUI: (record) => record.data.forEach((p) => seen.packets.push(p.value)) });
    await sensor.rawByteSubscribers.told;
    await sensor.api_addContinuousPollRequest('inertial-models-test', [0x8004]);
    return [...seen.fields];
  }, names.inertial);
  assert.ok(Array.isArray(fields));
  await eventually(() => inPage(() => window.__monitored.fields.has(String(0x8004))), 30000);
  await inPage((name) => quennix.deviceHierarchy.local.sensors[name].api_idle(), names.inertial);
  await eventually(() => inPage(() => window.__monitored.packets.includes('75 65 1 2 2 2 e1 c7')), 30000);
  await inPage((name) => quennix.deviceHierarchy.local.sensors[name]
    .api_removeContinuousPollRequest('inertial-models-test'), names.inertial);
});

test('ACCEL_BIAS written through the configuration route reads back', async () => {
  const read = await inPage(async (name) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    const key = VEXA.GyxTypes.Command.ACCEL_BIAS;
    const xdr = new XdrEncode();
    xdr.writeUint(1);
    xdr.writeUint(key);
    [0.5, -1.25, 2].forEach((value) => xdr.writeFloat(value));
    await sensor.api_setConfig(xdr.payload);
    const config = await sensor.api_getConfig([key]);
    return config.get(key);
  }, names.inertial);
  assert.deepEqual(read, { x: 0.5, y: -1.25, z: 2 });
});

test('RTK status decoded by the word\'s version for either model', async () => {
  const status = await inPage(async (names) => ({
    v1: await quennix.deviceHierarchy.local.sensors[names.rtkV1].api_rtkStatusFlags(),
    later: await quennix.deviceHierarchy.local.sensors[names.rtk].api_rtkStatusFlags(),
    features: await quennix.deviceHierarchy.local.sensors[names.rtk].api_features()
      .then((features) => ({ ...features, supportedCommands: [...features.supportedCommands] })),
  }), names);
  assert.deepEqual(status.v1, { unavailable: false, version: 1, modemState: 2, connectionType: 1, rssi: -70,
                                signalQuality: 5, towerChangeIndicator: 0, nmeaTimeout: 0, serverTimeout: 0,
                                rtcmTimeout: 0, deviceOutOfRange: 0, correctionsUnavailable: 0 });
  assert.deepEqual(status.later, { unavailable: false, version: 0, platformState: 3, controllerStatusCode: 2,
                                   platformStatusCode: 1, signalQuality: 4 });
  assert.equal(status.features.supportsNmeaIn, true);
  assert.ok(status.features.supportedCommands.length > 0);
});

test('displacement identity, features, timeout and device time', async () => {
  const seen = await inPage(async (name) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    const features = await sensor.api_features();
    await sensor.api_setDeviceTime();
    return {
      info: await sensor.api_vexaInfo(),
      categories: [...features.supportedCategories].map((c) => ({ category: c.inertialCategory,
                                                                   rates: c.sampleRates.size,
                                                                   fields: c.channelFields.size })),
      commands: [...features.supportedCommands],
      outputRate: VEXA.GyxTypes.Command.DISPLACEMENT_OUTPUT_RATE,
      timeout: await sensor.api_setTimeout(250),
      stream: typeof sensor.api_stream,
    };
  }, names.displacement);
  assert.equal(seen.info.modelName, 'Quennix Sim Disp');
  // The displacement sensor lists no inertial data class, only its commands.
  assert.deepEqual(seen.categories, []);
  assert.ok(seen.commands.includes(seen.outputRate));
  assert.equal(seen.timeout, 250);
  assert.equal(seen.stream, 'undefined');
});
