// An inertial device that the enumerator found on a listed serial port, unplugged and plugged in again: its port
// goes from the device folder and comes back leading to a new simulator, a notice says its link was lost, and the
// device is connected again and storing points without anything done in the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator, prettyNameOf, lostLinkNotice } from '../support/devices.mjs';

const deviceArgs = ['inertial', '--pty', '--model', 'model_opx_kt5_25', '--stream', '0x80:0x04/1+0x05/1+0x06/1'];
const port = (target) => ({ tty: 'ttyACM0', product: '3065', serial: 'SIM0', target });

let app;
let device;
const cycles = [];
function logged(message) {
  const cycle = /^enumeration retries left: (\d+)$/.exec(message.text());
  if (cycle) cycles.push(Number(cycle[1]));
}

before(async () => {
  device = await startSimulator(deviceArgs);
  app = await sharedApp({ ports: [port(device.address)] });
  // The enumerator's cycles as the developer-mode log shows them: "enumeration retries left: N".
  app.page.on('console', logged);
  await app.page.evaluate(() => { quennix.settings.developerModeActive = true; });
});

// The cycles logged since `mark` (a count of cycles seen before).
const cyclesSince = (mark) => cycles.slice(mark);
// A start after `mark` whose ten cycles have all begun: nothing that follows is found by them.
async function startedAndRunOut(mark) {
  await eventually(() => {
    const since = cyclesSince(mark);
    const start = since.lastIndexOf(10);
    return start >= 0 && since.at(-1) === 1 && since.length - start === 10;
  }, 90000);
}

after(async () => {
  app?.page.off('console', logged);
  await app?.page.evaluate(() => { quennix.settings.developerModeActive = false; });
  device?.stop();
  app?.listPorts([]);
  await app?.finish();
});

const inertialName = () => app.page.evaluate(() => Object.values(quennix.deviceHierarchy.local.sensors)
  .find((sensor) => sensor.nodeType === 'inertial')?.name ?? null);

// Whether the backend holds a connection to the device (the connection route's second item).
const connected = (name) => app.page.evaluate(async (name) => {
  const reply = await new ApiRequest(quennix.baseUrl, `devices/local/sensors/${name}/connection`).get();
  reply.readBool();
  return reply.readBool();
}, name);

// The time (ns) of the newest stored point of the device's time-series streams; 0 while none is stored.
const newestPoint = (name) => app.page.evaluate(async (name) => {
  let newest = 0n;
  for (const channel of Object.values(quennix.deviceHierarchy.local.sensors[name].channels)) {
    if (!channel.streams.timeseries) continue;
    const reply = await fetch(`/Quennix/devices/local/sensors/${name}/channels/${channel.name}` +
                              '/streams/timeseries/data/latest/?version=1');
    if (!reply.ok) continue;
    const time = new DataView(await reply.arrayBuffer()).getBigUint64(0);
    if (time > newest) newest = time;
  }
  return newest.toString();
}, name);

test('an enumerated inertial device unplugged and plugged in again is back and storing points by itself', async () => {
  const name = await eventually(inertialName, 60000);
  await eventually(() => connected(name), 60000);
  const newerThan = (time) => async () => {
    const newest = BigInt(await newestPoint(name));
    return newest > time ? newest : null;
  };
  const before = await eventually(newerThan(0n), 60000);

  // Unplugged: the device goes away and so does its port, which is a device change of its own. Its search
  // runs out before the device comes back, so that only the port's return can bring it back.
  const unplugged = cycles.length;
  const notice = lostLinkNotice(app.page, await prettyNameOf(app.page, name));
  device.stop();
  app.listPorts([]);
  await notice.waitFor({ state: 'visible', timeout: 60000 });
  await eventually(async () => !(await connected(name)), 60000);
  await startedAndRunOut(unplugged);
  await eventually(() => app.page.evaluate((key) => document.querySelector(`#device_menu li[key="${key}"]`)
    ?.classList.contains('disconnected'), `local${name}`), 30000);
  const gone = BigInt(await newestPoint(name));

  // Plugged in again: the same device on the same port name, behind a new terminal.
  device = await startSimulator(deviceArgs);
  const pluggedIn = cycles.length;
  app.listPorts([port(device.address)]);
  await eventually(() => cyclesSince(pluggedIn).includes(10), 30000);
  await eventually(() => connected(name), 60000);
  await eventually(() => app.page.evaluate((key) => document.querySelector(`#device_menu li[key="${key}"]`)
    ?.classList.contains('disconnected') === false, `local${name}`), 30000);
  assert.equal(await notice.count(), 1, 'the lost link is said once, and the notice stays');
  const back = await eventually(newerThan(gone), 60000);
  assert.ok(back > before, `a point after the return (${back}) is newer than those before (${before})`);
  assert.equal(await inertialName(), name, 'the device came back under its own name, not as a new one');
  assert.equal(await app.page.evaluate(() => Object.values(quennix.deviceHierarchy.local.sensors)
    .filter((sensor) => sensor.nodeType === 'inertial').length), 1);
  // And it goes on storing.
  await eventually(newerThan(back), 30000);
});
