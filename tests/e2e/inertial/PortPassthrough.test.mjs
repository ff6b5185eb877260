// Port passthrough from the external measurements window against a simulated device: a pseudo-terminal pair made
// with socat (one end opened by the program, the other written by the test), a TCP listener on 127.0.0.1, and
// a path that is no terminal under /dev.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, rmSync, openSync, writeSync, closeSync, readdirSync,
         readlinkSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addInertialSimulator, openDeviceOptions } from '../support/devices.mjs';

let app;
let device;
let socat;
const folder = mkdtempSync(join(tmpdir(), 'quennix-passthrough-'));
const inputLog = join(folder, 'input.log');
const terminals = [];

// Two joined pseudo-terminals; resolves with their paths once socat has made them.
function terminalPair() {
  const child = spawn('socat', ['-d', '-d', 'pty,raw,echo=0', 'pty,raw,echo=0'], { stdio: ['ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('socat made no terminals')), 15000);
    child.on('error', (error) => { clearTimeout(timer); reject(error); });
    child.stderr.on('data', (chunk) => {
      text += chunk;
      const paths = [...text.matchAll(/PTY is (\/dev\/pts\/[0-9]+)/g)].map((match) => match[1]);
      if (paths.length === 2) {
        clearTimeout(timer);
        resolve({ child, paths });
      }
    });
  });
}

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  device = await addInertialSimulator(app.page, ['--model', 'model_opx_pw7_ins', '--input-log', inputLog]);
  socat = await terminalPair();
});

after(async () => {
  for (const fd of terminals) closeSync(fd);
  socat?.child.kill();
  device?.simulator.stop();
  await app?.page.evaluate(() => Object.values(quennix.extMeasurementsPopouts).forEach((w) => w.close())).catch(() => {});
  await app?.finish();
  rmSync(folder, { recursive: true, force: true });
});

// Every byte the simulator received, in order.
const receivedHex = () => (existsSync(inputLog) ? readFileSync(inputLog, 'utf8') : '').trim().split('\n')
  .filter(Boolean).map((line) => line.trim().split(/\s+/).slice(1).join('')).join('');
const hex = (text) => Buffer.from(text, 'latin1').toString('hex').toUpperCase();

// Whether the program holds a descriptor of the terminal.
const holds = (path) => readdirSync(`/proc/${app.child.pid}/fd`).some((fd) => {
  try {
    return readlinkSync(`/proc/${app.child.pid}/fd/${fd}`) === path;
  } catch {
    return false;
  }
});

let win;

async function openWindow() {
  await openDeviceOptions(app.page, device.name);
  await app.page.locator('#config_content .config-menu-icon[tile-type="inertial-ext-measurements"]').click();
  win = await eventually(() => app.page.context().pages().find((p) => p.url().endsWith('InertialExtMeasurementsPopout.html')),
                         30000);
  await win.waitForLoadState('load');
  await win.locator('.setup-connection').waitFor({ state: 'attached', timeout: 30000 });
}

// Chooses the connection in the window's chooser as the user would, then connects.
async function connect(details) {
  await app.page.evaluate(([name, chosen]) => {
    const section = quennix.extMeasurementsPopouts[name].content.sections.find((s) => s.setup);
    const select = section.setup.select;
    if (chosen.port !== undefined && chosen.ip === undefined) {
      select.connection.val('serial').trigger('change');
      select.serialPort.append(new Option(chosen.port, chosen.port, true, true)).val(chosen.port).trigger('change');
      select.baudRate.val('115200');
    } else {
      select.connection.val('tcp').trigger('change');
      select.ipAddress.val(chosen.ip);
      select.ipPort.val(String(chosen.port));
    }
  }, [device.name, details]);
  // The tab of the section, then its button.
  await win.locator('.ext-measurements-tabs a', { hasText: 'NMEA Input' }).click();
  await win.locator('.passthrough-connect').click();
}

const heading = () => win.locator('.setup-connection-heading').innerText();

test('serial passthrough: bytes reach the device as written, the monitor shows them with their rate', async () => {
  await openWindow();
  const [programEnd, testEnd] = socat.paths;
  await connect({ port: programEnd });
  await eventually(async () => (await heading()) === `Connection (${programEnd})`, 30000);
  await eventually(() => holds(programEnd), 10000);
  const fd = openSync(testEnd, 'r+');
  terminals.push(fd);
  const sentence = '$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n';
  writeSync(fd, Buffer.from(sentence, 'latin1'));
  await eventually(() => receivedHex().includes(hex(sentence)), 30000);
  // A command the device answers goes through alike: ping.
  const ping = Buffer.from([0x75, 0x65, 0x01, 0x02, 0x02, 0x01, 0xE0, 0xC6]);
  writeSync(fd, ping);
  await eventually(() => receivedHex().includes(ping.toString('hex').toUpperCase()), 30000);
  await win.locator('.passthrough-entry', { hasText: '$GPGGA,123519' }).first().waitFor({ timeout: 30000 });

  // 100 bytes a second until the rate shows 100.
  const chunk = Buffer.from('x'.repeat(98) + '\r\n', 'latin1');
  const feeder = setInterval(() => writeSync(fd, chunk), 1000);
  try {
    await eventually(async () => (await win.locator('.passthrough-rate').innerText()) === '100', 60000);
  } finally {
    clearInterval(feeder);
  }

  await win.locator('.passthrough-disconnect').click();
  await eventually(async () => (await heading()) === 'Connection (Disconnected)', 30000);
  await eventually(() => !holds(programEnd), 10000);
});

test('TCP passthrough reaches the device; a path that is no terminal under /dev is refused', async () => {
  const server = createServer();
  const peers = [];
  server.on('connection', (socket) => peers.push(socket));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    await connect({ ip: '127.0.0.1', port: server.address().port });
    await eventually(() => peers.length === 1, 30000);
    await eventually(async () => (await heading()) === 'Connection (127.0.0.1)', 30000);
    const text = '$GPRMC,TCP-PASSTHROUGH\r\n';
    peers[0].write(text);
    await eventually(() => receivedHex().includes(hex(text)), 30000);
    await win.locator('.passthrough-disconnect').click();
    await eventually(async () => (await heading()) === 'Connection (Disconnected)', 30000);
  } finally {
    peers.forEach((socket) => socket.destroy());
    server.close();
  }
  const refused = await app.page.evaluate((name) => quennix.deviceHierarchy.local.sensors[name]
    .api_startPortPassthrough({ type: VEXA.Connection.Type.serial, port: '/tmp/not-a-terminal', baudRate: 115200 })
    .then(() => 'opened', (error) => error.apiErrorCode), device.name);
  assert.equal(refused, '400-007');
});

test('the device going away closes the passthrough and the window says so', async () => {
  const [programEnd] = socat.paths;
  await connect({ port: programEnd });
  await eventually(() => holds(programEnd), 30000);
  device.simulator.stop();
  await win.locator('#disable-window-overlay', { hasText: 'Device Disconnected' }).waitFor({ state: 'visible',
                                                                                          timeout: 60000 });
  await eventually(() => !holds(programEnd), 30000);
});
