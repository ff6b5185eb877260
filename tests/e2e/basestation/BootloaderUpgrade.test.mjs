// A base station on a serial port whose HEX upgrade a power cut ended: it stays in its microcontroller's
// bootloader and answers nothing. With the program's information of it dropped ("Refresh info (clear cache)"),
// its Upgrade Firmware screen still opens and a second run through the page takes the image.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import zhex from '../../web/support/zhex.js';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { openRefreshMenu, startSimulator } from '../support/devices.mjs';
import { firmwareScreen } from '../wireless/firmwareScreen.mjs';
import { selectBaseStation, closeNotices, notice, allowSlowBaseReplies } from './support.mjs';

const folder = mkdtempSync(join(tmpdir(), 'quennix-base-bootloader-'));
const link = join(folder, 'tty');
const log = join(folder, 'commands.log');
const taken = join(folder, 'flash.bin');
let app;
let simulator;
let name;
const { row, status, start, input, deviceInfo, choose, openUpgrade, leave } = firmwareScreen(() => app);

// Bootloader frames in the simulator's log: erase (6 bytes) and row (70 bytes) frames, without the 0xAA framing.
const bootloaderFrames = () => readFileSync(log, 'utf8').split('\n')
  .filter((line) => (line.length === 6 * 3 - 1 || line.length === 70 * 3 - 1) && !line.startsWith('AA'));

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link');
  // Microcontroller 32 (64 KB), power lost after the fifth row of the first run.
  simulator = await startSimulator(['basestation', '--pty-link', link, '--model', 'kivoBase_104_usb', '--eeprom',
                                    '120=32', '--eeprom', '22=7030', '--restart-ms', '0', '--power-cut-after', '5',
                                    '--log', log, '--image-out', taken]);
  // Plugged in once it answers: a port listed before its device is there is searched only for a few seconds.
  app.listPorts([{ tty: 'ttyACM0', product: 'ba2e', serial: 'BASE7030', target: link }]);
  name = await eventually(() => app.page.evaluate(() => Object.keys(quennix.deviceHierarchy.local.baseStations)
    .find((key) => key.endsWith('-07030'))), 90000);
  await allowSlowBaseReplies(app, name);
});

after(async () => {
  await app?.finish();
  await simulator?.stop();
  rmSync(folder, { recursive: true, force: true });
});

// Chooses a HEX package of `version` for the open screen's base station and runs it; resolves with the final
// status text once the screen's controls come back.
async function upgradeTo(version) {
  const info = await deviceInfo();
  const image = zhex.microcontrollerHexImage(zhex.image(version, 3000));
  await choose(`v${version}.zhex`, zhex.zhexOf([[{ Model: info.model, ArchVersion: info.arch, File: 'fw.hex',
                                                    Type: 'Wireless', FwVersion: version }, image]]));
  await eventually(async () => (await status()).startsWith('Firmware Found'), 60000);
  await start().click();
  await eventually(async () => !(await input().isDisabled()), 180000);
  return status();
}

test('a base station left in its bootloader with its cache dropped is upgraded from the page', async () => {
  await selectBaseStation(app, name);
  await openUpgrade();
  assert.match(await upgradeTo('6.0.0'), /^Failed/);
  await leave();
  assert.ok(bootloaderFrames().length >= 5, 'the first run reached the bootloader');
  assert.equal(existsSync(taken), false, 'no image taken by the cut run');

  // Its information asked for afresh: the base station, in its bootloader, does not answer.
  await (await openRefreshMenu(app.page)).click();
  assert.equal(await notice(app, 'Communication Failure'), 'Failed to load device information for this Base Station');
  await closeNotices(app);

  const before = bootloaderFrames().length;
  await openUpgrade();
  assert.equal(await row().locator('.firmware-current').innerText(), '5.39166', 'what it reported before');
  assert.match(await upgradeTo('6.1.0'), /^Complete/);
  assert.ok(bootloaderFrames().length > before, 'the second run wrote through the bootloader');
  await eventually(() => existsSync(taken), 60000);
  assert.ok(readFileSync(taken).includes('QNXFW 6.1.0'), 'the base station holds the new image');
  await eventually(() => app.page.evaluate((baseName) => quennix.deviceHierarchy.local.baseStations[baseName]
    .api_vexaInfo(true).then((info) => info.firmware.major === 6 && info.firmware.minor === 1, () => false), name),
  60000);
  await leave();
});
