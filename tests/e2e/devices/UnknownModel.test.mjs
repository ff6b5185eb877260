// Inertial devices of a model that no table of the program knows. Such a device's data is stored like any other's;
// and where the program cannot store what a device sends, its log and the device's page say why, instead of channels
// that stay empty without a word.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator, prettyNameOf, addNetworkDevice } from '../support/devices.mjs';

const unknownModel = '9990-0001';
let app;

before(async () => {
  app = await sharedApp();
  app.expectPageErrors(
    { match: /^console error: unexpected value for vexa::GyxModels::NodeModel -- 9990 /,
      reason: 'the devices of this file report a model number no table knows' },
    { match: /^console error: The passthrough of inertial-9990\.\d+ stopped: End of file/,
      reason: 'each test ends its simulator while the device is still connected' });
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  await app?.finish();
});

// One framed packet of the device protocol: sync bytes, descriptor set, length, one field, Fletcher checksum.
function gyxPacket(descriptorSet, descriptor, data) {
  const bytes = [0x75, 0x65, descriptorSet, data.length + 2, data.length + 2, descriptor, ...data];
  let sum1 = 0;
  let sum2 = 0;
  for (const byte of bytes) {
    sum1 = (sum1 + byte) & 0xFF;
    sum2 = (sum2 + sum1) & 0xFF;
  }
  return Buffer.from([...bytes, sum1, sum2]);
}

// Switches the sensor stream (descriptor set 0x80) of the device on, as another program on its port would: through
// the device's passthrough, whose bytes the program writes to the device.
async function switchSensorStreamOn(name) {
  let connected;
  const socket = new Promise((resolve) => { connected = resolve; });
  const server = createServer((peer) => { peer.on('error', () => {}); connected(peer); });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  await app.page.evaluate(async ({ sensorName, target }) => {
    const xdr = new XdrEncode();
    xdr.writeUint(1); // TCP
    xdr.writeString('127.0.0.1');
    xdr.writeUint(target);
    await quennix.deviceHierarchy.local.sensors[sensorName]._request('dataPassthrough').post(xdr.payload);
  }, { sensorName: name, target: server.address().port });
  const peer = await socket;
  peer.write(gyxPacket(0x0C, 0x11, [0x01, 0x80, 0x01]));
  return () => new Promise((resolve) => { peer.destroy(); server.close(resolve); });
}

// The channels of the device, each with the time of its latest stored point (0 when none).
function latestPoints(name) {
  return app.page.evaluate(async (sensorName) => {
    const sensor = quennix.deviceHierarchy.local.sensors[sensorName];
    const found = {};
    for (const channel of Object.values(sensor.channels)) {
      if (!channel.streams.timeseries) continue;
      const reply = await fetch(`/Quennix/devices/local/sensors/${sensorName}/channels/${channel.name}` +
                                '/streams/timeseries/data/latest/?version=1');
      found[channel.name] = reply.ok ? Number(new DataView(await reply.arrayBuffer()).getBigUint64(0)) : 0;
    }
    return found;
  }, name);
}

// Opens the device's page; resolves with the locator of its notice of data not stored.
async function openDevicePage(name) {
  const { page } = app;
  const row = page.locator(`#device_menu li[key="local${name}"]`);
  await row.waitFor({ state: 'attached', timeout: 30000 });
  await row.locator('> a').click();
  await page.locator('#config_content .config-title-text', { hasText: await prettyNameOf(page, name) }).waitFor();
  return page.locator('#config_content .not-stored-notice');
}

test('a device of an unknown model is stored like any other, and its page tells of nothing dropped', async () => {
  const simulator = await startSimulator(['inertial', '--tcp', '0', '--model-number', unknownModel]);
  const name = await addNetworkDevice(app.page, Number(simulator.address));
  assert.equal(name, 'inertial-9990.00001');
  const notice = await openDevicePage(name);
  const close = await switchSensorStreamOn(name);
  const stored = await eventually(async () => {
    const points = await latestPoints(name);
    return Object.keys(points).length > 0 && Object.values(points).every((time) => time > 0) ? points : null;
  }, 60000);
  assert.ok('scaledAccelX' in stored, Object.keys(stored).join(' '));
  // The page asked the device's reasons at least once since the points arrived, and had none to show.
  const asked = async () => (await app.requests()).filter((r) => r.route.endsWith(`${name}/notStoredReasons`) &&
                                                             r.status === 200).length;
  const before = await asked();
  await eventually(async () => (await asked()) > before, 30000);
  assert.equal(await notice.isVisible(), false);
  assert.ok(!app.consoleLog().split('\n').some((line) => line.includes(name) && line.includes('not stored')));
  await close();
  simulator.stop();
});

test('a device whose data cannot be stored says why, in the log and on its page', async () => {
  // A device that does not answer the message-format commands: the sample rate of what it sends is not known.
  const simulator = await startSimulator(['inertial', '--tcp', '0', '--model-number', unknownModel, '--serial',
                                          '9990.00002', '--without', '0x0C0F,0x0C08,0x0C09,0x0C0A']);
  const name = await addNetworkDevice(app.page, Number(simulator.address));
  const notice = await openDevicePage(name);
  const close = await switchSensorStreamOn(name);
  const reason = `${name} sends data of descriptor set 0x80 but does not tell its message format`;
  await eventually(() => app.consoleLog().includes(reason), 60000);
  await notice.waitFor({ state: 'visible', timeout: 30000 });
  const text = await notice.innerText();
  assert.ok(text.startsWith(reason), text);
  assert.match(text, /its points are not stored, as their sample rate is not known\.$/);
  // Told once in the log, however many packets follow; nothing is stored.
  const lines = app.consoleLog().split('\n').filter((line) => line.includes(reason));
  assert.equal(lines.length, 1, lines.join('\n'));
  assert.ok(Object.values(await latestPoints(name)).every((time) => time === 0));
  await close();
  simulator.stop();
});
