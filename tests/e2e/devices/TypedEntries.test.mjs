// Selection boxes that take a typed entry, typed with the keyboard as a user does: the add-device dialog's port box
// with the terminal of a device the port list does not show, and the NTRIP dialog's mountpoint and device port
// boxes against a caster that lists no mountpoints.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startCaster } from '../support/caster.mjs';
import { startSimulator, addInertialSimulator, addSerialFromDialog, closeAddDevice, noticeText, openAddDevice,
         openDeviceOptions, typeIntoBox } from '../support/devices.mjs';

let app;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  await app?.finish();
});

const notice = (title) => noticeText(app.page, title);

// The shown choice of a box, and whether it is marked in error.
const choice = (dialog, select) => dialog.locator(`${select} + .select2-container`).evaluate((box) => ({
  shown: box.querySelector('.select2-selection__rendered').textContent, error: box.classList.contains('error') }));

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');

test('a device on a terminal the port list does not show is added by typing the terminal into the port box', async () => {
  const { page } = app;
  const device = await startSimulator(['inertial', '--pty']);
  const listed = await page.evaluate(() => quennix.api_getSerialPorts());
  assert.ok(!listed.some((port) => port.port === device.address), JSON.stringify(listed));

  assert.match(await addSerialFromDialog(page, device.address),
               new RegExp(` has been connected \\(${escaped(device.address)}\\)$`));
  await closeAddDevice(page);
  const name = await eventually(() => page.evaluate(() => Object.values(quennix.deviceHierarchy.local.sensors)
    .find((sensor) => sensor.nodeType === 'inertial' && sensor.connected)?.name), 60000);
  const row = page.locator(`#device_menu li[key="local${name}"]`);
  await row.waitFor({ state: 'attached', timeout: 30000 });
  await eventually(() => row.evaluate((item) => !item.classList.contains('disconnected')), 30000);
  await device.stop();
});

test('a TCP port typed with a comma or in hexadecimal is refused, not dialled as the digits it holds', async () => {
  const { page } = app;
  const device = await startSimulator(['inertial', '--tcp', '0']);
  const port = String(device.address);
  const sensors = () => page.evaluate(() => Object.keys(quennix.deviceHierarchy.local.sensors).length);
  const known = await sensors();
  const modal = await openAddDevice(page, 'tcp');
  await modal.locator('.ip-address').fill('127.0.0.1');
  // A browser's number field once kept only their digits: the simulator's port.
  const refusals = page.locator('.gritter-item',
                                { has: page.locator('.gritter-title', { hasText: 'Invalid Connection Info' }) });
  for (const typed of [`${port.slice(0, 2)},${port.slice(2)}`, `0x${port}`]) {
    await modal.locator('.ip-port').fill('');
    await modal.locator('.ip-port').pressSequentially(typed);
    const shown = await refusals.count();
    await modal.locator('.add-device-button').click();
    await eventually(async () => (await refusals.count()) > shown, 30000);
    assert.equal(await notice('Invalid Connection Info'), 'Invalid Port Number', typed);
  }
  assert.equal(await sensors(), known, 'nothing was connected');
  await closeAddDevice(page);
  await device.stop();
});

test('the NTRIP client starts on a typed mountpoint and device port against a caster that lists no mountpoints', async () => {
  const { page } = app;
  // It streams a mountpoint its table does not list.
  const caster = await startCaster({ mountpoints: [], unlisted: ['NEAR_RTCM3'] });
  // The serial line that would carry the corrections to the device: a terminal no list shows.
  const line = await startSimulator(['inertial', '--pty']);
  const { simulator, name } = await addInertialSimulator(page, []);
  const sensor = (call, ...args) => page.evaluate(([sensorName, method, values]) =>
    quennix.deviceHierarchy.local.sensors[sensorName][method](...values), [name, call, args]);
  const stored = await sensor('api_loadNtripClientSettings');
  try {
    await openDeviceOptions(page, name);
    const tile = page.locator('#config_content .config-menu-icon[tile-type="inertial_ntrip_client"]');
    await tile.click();
    const modal = page.locator('.ntrip-dialog');
    await modal.waitFor({ state: 'visible' });
    await page.waitForFunction(() => Boolean(document.activeElement?.closest('.ntrip-dialog')));
    await modal.locator('input[name="host"]').fill('127.0.0.1');
    await modal.locator('input[name="hostPort"]').fill(String(caster.port));
    await modal.locator('.ntrip-reload').click();
    await notice('Error getting mountpoints!');
    assert.deepEqual(caster.requests, ['GET / HTTP/1.1']);

    await typeIntoBox(page, modal, 'select[name="endpoint"]', 'NEAR_RTCM3');
    await typeIntoBox(page, modal, 'select[name="devicePort"]', line.address);
    assert.equal(await modal.locator('.ntrip-connect').isDisabled(), false);
    await modal.locator('.ntrip-connect').click();
    await notice('NTRIP Client Started');
    await eventually(() => caster.requests.includes('GET /NEAR_RTCM3 HTTP/1.1'), 30000);
    assert.deepEqual(caster.requests, ['GET / HTTP/1.1', 'GET /NEAR_RTCM3 HTTP/1.1']);
    await eventually(async () => (await sensor('api_ntripClientState')).connected, 30000);
    await modal.locator('.ntrip-close').click();
    await modal.waitFor({ state: 'detached' });

    // Stored as typed, the entries come back as the boxes' choices, not as values they cannot list.
    await tile.locator('.ntrip-stop').click();
    await notice('Closed NTRIP Connection');
    await tile.click();
    await modal.waitFor({ state: 'visible' });
    assert.deepEqual(await choice(modal, 'select[name="endpoint"]'), { shown: 'NEAR_RTCM3', error: false });
    assert.deepEqual(await choice(modal, 'select[name="devicePort"]'), { shown: line.address, error: false });
    await modal.locator('.ntrip-close').click();
    await modal.waitFor({ state: 'detached' });
  } finally {
    await sensor('api_closeNtripConnection').catch(() => {});
    await sensor('api_saveNtripClientSettings', stored || '{}');
    await caster.close();
    await simulator.stop();
    await line.stop();
  }
});
