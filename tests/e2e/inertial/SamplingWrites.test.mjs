// What the sampling screen says against what the device holds: NMEA messages added on their tab and started are
// in the device's settings, and Start after the device was set to idle makes it stream again.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp, reportFailure } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addNetworkDevice, deviceRelay, openDeviceOptions, startSimulator } from '../support/devices.mjs';

let app;
const folder = mkdtempSync(join(tmpdir(), 'quennix-sampling-writes-'));
const running = [];

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
});

// A test that fails midway still ends its device (the next one adds the same serial number), and leaves no
// screen open in the next one's way.
afterEach(async (t) => {
  await reportFailure(t);
  for (const stop of running.splice(0)) await stop();
  if (t.passed === false) {
    await app.reset();
    await app.page.click('#devices-link', { noWaitAfter: true });
  }
});

after(async () => {
  await app?.finish();
  rmSync(folder, { recursive: true, force: true });
});

// A simulator behind a relay that records what the device sends; resolves with {simulator, relay, name}.
async function addRelayed(args) {
  const simulator = await startSimulator(['inertial', '--tcp', '0', ...args]);
  const relay = await deviceRelay(Number(simulator.address));
  // Each simulator is the same device (one serial number): a test ends its own before the next adds another.
  const stop = async () => { simulator.stop(); await relay.close(); };
  running.push(stop);
  return { simulator, relay, stop, name: await addNetworkDevice(app.page, relay.port) };
}

async function notice(title) {
  const { page } = app;
  const item = page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: title }) }).last();
  // A start or a recording reads and writes dozens of settings through the relay: minutes on a loaded machine.
  await item.waitFor({ timeout: 180000 });
  return item.innerText();
}

async function closeNotices() {
  await app.page.evaluate(() => jQuery('#gritter-notice-wrapper').stop(true).remove());
}

async function tile(type) {
  await app.page.locator(`#config_content .config-menu-icon[tile-type="${type}"]`).click();
}

async function openSampling(name) {
  await openDeviceOptions(app.page, name);
  await tile('inertial_start');
  await app.page.locator('.sampling-table').first().waitFor({ timeout: 60000 });
}

function settingLines(dump, id) {
  return readFileSync(dump, 'utf8').split('\n').filter((line) => line.startsWith(`${id} `));
}

// Data packets of a descriptor set among the bytes the device sent from `from` on.
function packetsOf(relay, descriptorSet, from) {
  const bytes = relay.received;
  let count = 0;
  for (let at = from; at + 2 < bytes.length; ++at) {
    if (bytes[at] === 0x75 && bytes[at + 1] === 0x65 && bytes[at + 2] === descriptorSet) ++count;
  }
  return count;
}

test('an NMEA message added on its tab and started is in the device, and the table shows it read back', async () => {
  const { page } = app;
  const dump = join(folder, 'nmea.txt');
  const device = await addRelayed(['--settings-out', dump]);
  await openSampling(device.name);
  await page.locator('.nav-tabs a', { hasText: 'NMEA' }).click();
  const box = page.locator('.nmea-add-message-box .select2-selection');
  await box.click();
  await page.locator('.select2-results__option', { hasText: /^GGA$/ }).click();
  await page.locator('.nmea-message-row').first().waitFor();
  await page.locator('.save-as-startup').uncheck();
  await page.locator('.sampling-start').click();
  await notice('Inertial Node Started');
  // The row came back from the device: the table was filled again from what it holds.
  assert.equal(await page.locator('.nmea-message-row').count(), 1);
  assert.equal(await page.locator('.nmea-message-row .nmea-sentence-type').inputValue(), '1');

  device.simulator.stop();
  await eventually(() => existsSync(dump), 30000);
  const lines = settingLines(dump, '0c0c');
  assert.equal(lines.length, 1, lines.join('\n'));
  // One message: GGA (1) from the GNSS talker (1).
  assert.match(lines[0], /^0c0c - 010101/, lines[0]);
  await device.stop();
  await closeNotices();
});

test('Start after the device was set to idle makes it stream again', async () => {
  const { page } = app;
  const device = await addRelayed(['--stream', '0x80:0x04/10']);
  await openDeviceOptions(page, device.name);
  await eventually(() => packetsOf(device.relay, 0x80, 0) > 5, 30000);
  await tile('inertial_idle');
  await notice('Node Set to Idle');
  await closeNotices();
  await tile('inertial_start');
  await page.locator('.sampling-table').first().waitFor({ timeout: 60000 });
  await page.locator('.save-as-startup').uncheck();
  const mark = device.relay.received.length;
  await page.locator('.sampling-start').click();
  await notice('Inertial Node Started');
  // The class streams at 10 Hz: a second of it.
  await eventually(() => packetsOf(device.relay, 0x80, mark) >= 10, 30000)
    .catch(() => assert.fail(`${packetsOf(device.relay, 0x80, mark)} packets of 0x80 after Start`));
  await device.stop();
  await closeNotices();
});

test('Record Binary of a streaming device records, with the device\'s settings beside the chosen file', async () => {
  const { page } = app;
  const device = await addRelayed(['--stream', '0x80:0x04/10']);
  await openDeviceOptions(page, device.name);
  const file = join(folder, 'streams.bin');
  app.dialog.answer(file);
  const tile = page.locator('#config_content .config-menu-icon[tile-type="record_binary"]');
  await tile.click();
  const modal = page.locator('.record-binary-dialog');
  await modal.waitFor({ state: 'visible', timeout: 30000 });
  // The device streams a configured class: nothing tells the user it is not configured.
  const message = await modal.locator('.record-binary-message').innerText();
  assert.doesNotMatch(message, /not configured/, message);
  await modal.locator('.record-continue').click();
  await notice('Recording to File');
  await modal.waitFor({ state: 'detached', timeout: 30000 });
  const companion = join(folder, 'streams.json');
  const settings = JSON.parse(readFileSync(companion, 'utf8'));
  assert.ok(settings.device && settings.device.serialNumber, JSON.stringify(settings).slice(0, 200));
  await eventually(() => existsSync(file) && readFileSync(file).length > 0, 30000);
  await page.evaluate((name) => RecordBinaryButton.closeFile(quennix.deviceHierarchy.local.sensors[name]), device.name);
  await notice('File Closed');
  await device.stop();
  await closeNotices();
});

test('a device whose link closed answers that it is not connected: a read, the data mode and a start', async () => {
  const { page } = app;
  const device = await addRelayed([]);
  await openDeviceOptions(page, device.name);
  await device.stop();
  let answers = [];
  const codes = await eventually(async () => {
    answers = await page.evaluate(async (name) => {
      const sensor = quennix.deviceHierarchy.local.sensors[name];
      const C = VEXA.GyxTypes.Command;
      const code = (promise) => promise.then(() => 'ok', (error) => String(error.errorCode ?? error.message));
      return [await code(sensor.api_getConfig([C.SENSOR_RANGE])), await code(sensor.api_dataMode(1)),
              await code(sensor.api_stream())];
    }, device.name);
    // A read before the link's end is seen may still time out; then every answer says the device is gone.
    return answers.every((answer) => answer === '503-001') ? answers : null;
  }, 90000).catch(() => assert.fail(answers.join(', ')));
  assert.deepEqual(codes, ['503-001', '503-001', '503-001']);
});
