// The inertial firmware upgrade of a device on a listed serial port: each restart takes its terminal away for longer
// than the program waits before it reconnects, and brings the device back on a new terminal behind the same port.
// The header of the same device after a change of its baud rate.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import zhex from '../../web/support/zhex.js';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { headerDetail, openDeviceOptions, startSimulator } from '../support/devices.mjs';
import { firmwareScreen, PW7_OPTIONS } from './firmwareScreen.mjs';

const folder = mkdtempSync(join(tmpdir(), 'quennix-serial-upgrade-'));
const link = join(folder, 'tty');
const images = join(folder, 'images');
let app;
let simulator;
let name;
const ui = firmwareScreen(() => app);
const { row, openScreen, upgradeWith, upgradeRequests, leave } = ui;

before(async () => {
  mkdirSync(images);
  app = await sharedApp();
  await ui.readIds();
  // Longer away than the program's wait after a restart of this model, so that it tries the port while it is gone.
  simulator = await startSimulator(['inertial', '--pty-link', link, '--reenumerate', '6500', ...PW7_OPTIONS,
                                    '--serial', `${ui.ids.model}.00061`, '--images-out', images, '--reply-delay', '5']);
  // Plugged in once it answers: a port listed before its device is there is searched only for a few seconds.
  app.listPorts([{ tty: 'ttyACM0', product: '3065', serial: 'SIM0', target: link }]);
  await eventually(() => app.page.evaluate(() => Object.values(quennix.deviceHierarchy.local.sensors)
    .some((sensor) => sensor.nodeType === 'inertial' && sensor.connected)), 90000);
  name = await app.page.evaluate(() => Object.values(quennix.deviceHierarchy.local.sensors)
    .find((sensor) => sensor.nodeType === 'inertial').name);
});

after(async () => {
  await app?.finish();
  simulator?.stop();
  rmSync(folder, { recursive: true, force: true });
});

test('an upgrade over the serial port: the device comes back on a new terminal and runs the new version', async () => {
  const terminal = realpathSync(link);
  const mark = await openScreen(name);
  await eventually(async () => (await row().locator('.firmware-current').innerText()).includes('1.4.02'), 30000);
  const image = zhex.image('1.5.0', 248 * 100);
  await upgradeWith('v1.5.0.zhex', zhex.zhexOf([[ui.inertial('app.bin', '1.5.0'), image]]));
  assert.equal((await upgradeRequests(mark)).length, 1);
  assert.notEqual(realpathSync(link), terminal, 'the device is on another terminal');
  const held = `${Number(ui.ids.hardwareId).toString(16).toUpperCase().padStart(8, '0')}.bin`;
  assert.deepEqual(readFileSync(join(images, held)), image, 'the device holds the image');
  await eventually(async () => (await row().locator('.firmware-current').innerText()).includes('1.5.00'), 60000);
  assert.equal(await app.page.evaluate((sensor) => quennix.deviceHierarchy.local.sensors[sensor].connected, name),
               true);
  await leave();
});

test('after a baud-rate change the header shows the connection at its new rate', async () => {
  const { page } = app;
  await openDeviceOptions(page, name);
  const connection = headerDetail(page, 'Connection');
  await eventually(async () => /^Serial, .*, 115200$/.test(await connection.innerText()), 30000);
  for (const rate of ['230400', '115200']) {
    await page.locator('#config_content .config-menu-icon[tile-type="inertial_uart_baud"]').click();
    const dialog = page.locator('.gyx-action-dialog');
    await dialog.locator('select.uart-baud-select').selectOption(rate);
    await dialog.locator('.dialog-ok').click();
    await page.locator('.gritter-item', { hasText: `The device baud rate was successfully set to ${rate}` })
      .waitFor({ timeout: 30000 });
    await eventually(async () => (await connection.innerText()).endsWith(`, ${rate}`), 30000);
  }
});
