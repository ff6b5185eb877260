// The README's "Trying it without hardware", step by step as a new user takes it: the simulator started as
// written from a script (its standard input at end, not a terminal), added from the add-device dialog, a stream
// switched on, and points stored. Until the page has a sampling screen, the stream is switched on through the
// device's port passthrough, whose bytes the program writes to the device.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { startApp } from '../support/app.mjs';
import { eventually, claimPort } from '../support/program.mjs';
import { addFromDialog, closeAddDevice } from '../support/devices.mjs';

const binaryDir = process.env.QUENNIX_BINARY_DIR ?? 'build';

let app;
let simulator;
let port;
let passthrough;

// `build/quennix-devsim inertial --tcp PORT` with standard input from /dev/null, as a script's background job has
// it; resolves once it printed its address.
function startAsWritten(tcpPort) {
  const child = spawn(join(binaryDir, 'quennix-devsim'), ['inertial', '--tcp', String(tcpPort)],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the simulator printed no address')), 30000);
    child.on('error', reject);
    createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(timer);
      resolve({ child, exited, address: line.trim() });
    });
  });
}

// A TCP port for the device's passthrough: the program connects to it, and what is written here goes to the device.
function passthroughPort() {
  const sockets = [];
  let connected;
  const server = createServer((socket) => {
    sockets.push(socket);
    socket.on('error', () => {});
    connected?.(socket);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    port: server.address().port,
    next: () => (sockets.length > 0 ? Promise.resolve(sockets[0]) : new Promise((r) => { connected = r; })),
    close: () => new Promise((r) => { sockets.forEach((s) => s.destroy()); server.close(r); }),
  })));
}

// One framed packet of the device protocol: sync bytes, descriptor set, length, fields, Fletcher checksum.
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

before(async () => {
  // A port no outgoing connection is handed between its choice and the simulator's listening.
  ({ port } = await claimPort());
  simulator = await startAsWritten(port);
  passthrough = await passthroughPort();
  app = await startApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  await app?.finish();
  await passthrough?.close();
  if (simulator && simulator.child.exitCode === null && simulator.child.signalCode === null) {
    simulator.child.kill('SIGKILL');
  }
});

test('a simulator started as the README says keeps serving with its input at end, is added, streams and is stored', async () => {
  const { page } = app;
  assert.equal(simulator.address, String(port));

  // Add a device: TCP, the simulator's address.
  assert.match(await addFromDialog(page, port), new RegExp(` has been connected \\(127\\.0\\.0\\.1:${port}\\)$`));
  await closeAddDevice(page);
  const row = page.locator('#device_menu li[node-type="inertial"]');
  await row.waitFor({ state: 'attached', timeout: 30000 });
  await eventually(() => row.evaluate((item) => !item.classList.contains('disconnected')), 30000);
  const name = await page.evaluate(() => Object.values(quennix.deviceHierarchy.local.sensors)
    .find((s) => s.nodeType === 'inertial').name);
  // A model of the project's table, so that its page knows it.
  assert.match(name, /^inertial-4115\.00001$/);

  // Switch the sensor stream (descriptor set 0x80) on, in the form this model takes: by its selector, 1.
  const opened = passthrough.next();
  await page.evaluate(async ({ sensorName, target }) => {
    const xdr = new XdrEncode();
    xdr.writeUint(1); // TCP
    xdr.writeString('127.0.0.1');
    xdr.writeUint(target);
    await quennix.deviceHierarchy.local.sensors[sensorName]._request('dataPassthrough').post(xdr.payload);
  }, { sensorName: name, target: passthrough.port });
  (await opened).write(gyxPacket(0x0C, 0x11, [0x01, 0x01, 0x01]));

  // Points are stored: a time-series channel of the stream has a latest point.
  const latest = async () => page.evaluate(async (sensorName) => {
    const sensor = quennix.deviceHierarchy.local.sensors[sensorName];
    for (const channel of Object.values(sensor.channels)) {
      if (!channel.streams.timeseries) continue;
      const reply = await fetch(`/Quennix/devices/local/sensors/${sensorName}/channels/${channel.name}` +
                                '/streams/timeseries/data/latest/?version=1');
      const view = new DataView(await reply.arrayBuffer());
      const time = view.getBigUint64(0);
      if (reply.ok && time > 0n) return { channel: channel.name, time: Number(time / 1000000n) };
    }
    return null;
  }, name);
  const stored = await eventually(latest, 60000);
  assert.ok(Math.abs(stored.time - Date.now()) < 24 * 3600 * 1000, `the point's time ${stored.time} is the device clock's`);

  // Ended as a user ends it.
  simulator.child.kill('SIGTERM');
  assert.deepEqual(await simulator.exited, { code: 0, signal: null });
});
