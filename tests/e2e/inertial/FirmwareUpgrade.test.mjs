// The inertial firmware upgrade screen against a simulated single-processor device with a bootloader: packages
// built here and chosen through the file input, how their images are sorted against the device's version, what is
// refused, and an upgrade run followed to its end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import zhex from '../../web/support/zhex.js';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { watchBar, partialSeen, leaveMidRun } from '../support/firmwareBar.mjs';
import { addInertialSimulator, openDeviceOptions } from '../support/devices.mjs';
import { notice, closeNotices } from '../basestation/support.mjs';

const { zipOf, image, zhexOf, description } = zhex;
let app;
let device;
let model; // the package's model number of the device
let hardwareId; // the hardware id of its processor
const screen = () => app.page.locator('#config_content .inertial-firmware-upgrade');
const row = () => screen().locator('tr.firmware-row').first();
const status = () => row().locator('.firmware-status-text').innerText();
const start = () => app.page.locator('#upgrade-start');

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link');
  const images = mkdtempSync(join(tmpdir(), 'quennix-images-'));
  // Firmware 1.4.2; answers slow enough for an upgrade to show its progress.
  device = await addInertialSimulator(app.page, ['--model', 'node_opx_pw7_ahrs', '--hardware-id', '0x03000001',
                                                 '--bootloader', 'gyx', '--images-out', images, '--firmware', '1402',
                                                 '--reply-delay', '5']);
  ({ model, hardwareId } = await app.page.evaluate(() => ({
    model: String(VEXA.GyxModels.NodeModel.node_opx_pw7_ahrs), hardwareId: String(QN.HardwareId.CM_ELBRAN_PW7_JP7),
  })));
});

after(async () => {
  await app?.finish();
});

const inertial = (file, version, extra = {}) => ({ Model: model, ArchVersion: hardwareId, File: file, Type: 'Inertial',
                                                   FwVersion: version, ...extra });
const packageOf = (version, size = 300) => zhexOf([[inertial('app.bin', version), image(version, size)]]);

async function openScreen(name = device.name) {
  await openDeviceOptions(app.page, name);
  const mark = await app.page.evaluate(() => window.__qnRequests.length);
  await app.page.locator('#config_content .config-menu-icon[tile-type="inertial_upgrade"]').click();
  await screen().waitFor({ timeout: 60000 });
  await eventually(async () => !(await app.page.locator('#open-file-button').isDisabled()), 30000);
  return mark;
}

async function choose(name, buffer) {
  await app.page.setInputFiles('#open-file-button', { name, mimeType: 'application/octet-stream', buffer });
}

const upgradeRequests = (mark) => app.page.evaluate((from) => window.__qnRequests.slice(from)
  .filter((r) => r.method === 'POST' && /firmwareUpgrade$/.test(r.route)), mark);

async function leave() {
  await app.page.locator('#config_content .config-window .breadcrumb a').last().click();
  await app.page.locator('#config_content .config-menu-icon[tile-type="inertial_upgrade"]').waitFor();
  await closeNotices(app);
}

test('opening reads the device without touching its baud rate; versions are sorted against 1.4.2', async () => {
  const mark = await openScreen();
  const sent = await app.page.evaluate((from) => window.__qnRequests.slice(from).map((r) => r.route), mark);
  assert.ok(sent.some((route) => route.endsWith('firmwareInfo')));
  assert.ok(!sent.some((route) => route.endsWith('uartBaudRate')), 'no baud rate request');
  await eventually(async () => (await row().locator('.firmware-current').innerText()).includes('1.4.02'), 30000);

  const reapply = screen().locator('input[name="includeNoChange"]');
  const downgrade = screen().locator('input[name="includeDowngrade"]');
  const cases = [
    ['1.5.0', 'Firmware Found: Upgrade', null],
    ['2.0.0', 'Firmware Found: Major Upgrade', null],
    ['1.4.2', 'Firmware Found: No Change', reapply],
    ['1.3.9', 'Firmware Found: Downgrade', downgrade],
  ];
  for (const [version, text, option] of cases) {
    await choose(`v${version}.zhex`, packageOf(version));
    await eventually(async () => (await status()) === text, 30000);
    assert.equal(await app.page.locator('#firmware-filename-box').inputValue(), `v${version}.zhex`);
    assert.match(await row().locator('.firmware-new').innerText(), new RegExp(version.replace(/\.(\d)$/, '.0$1')
      .replace(/\./g, '\\.')));
    if (option === null) {
      assert.equal(await start().isDisabled(), false, version);
    } else {
      assert.equal(await start().isDisabled(), true, `${version} needs its option`);
      assert.equal(await option.isDisabled(), false);
      await option.check();
      assert.equal(await start().isDisabled(), false, `${version} with its option`);
      await option.uncheck();
    }
  }
  await leave();
});

test('refused packages: one notice with the reason, Start disabled, nothing posted', async () => {
  const mark = await openScreen();
  const app1 = image('1.5.0');
  const good = description([{ ...inertial('app.bin', '1.5.0'), Checksum: zhex.sha(app1) }]);
  const truncated = zhexOf([[inertial('app.bin', '1.5.0'), app1]]);
  const cases = [
    ['a raw image', 'image.bin', app1, 'The file is not a valid firmware package.'],
    ['a truncated archive', 'cut.zhex', truncated.subarray(0, truncated.length - 40),
     'The file is not a valid firmware package.'],
    ['no description', 'bare.zhex', zipOf([['app.bin', app1]]), 'Invalid zhex'],
    ['zhex version 3', 'old.zhex', zhexOf([[inertial('app.bin', '1.5.0'), app1]], 3),
     'This version of Quennix does not support zhex version 3'],
    ['more than 64 entries', 'many.zhex', zipOf([['description.xml', good], ['app.bin', app1],
                                                 ...Array.from({ length: 63 }, (v, i) => [`x${i}`, 'x'])]),
     'The firmware package holds more than 64 files.'],
    ['an entry over 32 MB inflated', 'bomb.zhex', zipOf([['description.xml', good],
                                                         ['app.bin', Buffer.alloc(32 * 1024 * 1024 + 1)]]),
     'A file in the firmware package is larger than 32 MB.'],
    ['a checksum in lower case', 'lower.zhex', zhexOf([[{ ...inertial('app.bin', '1.5.0'),
                                                          Checksum: zhex.sha(app1).toLowerCase() }, app1]]),
     'Invalid image (Invalid checksum)'],
    ['HEX without end record', 'noend.zhex', zhexOf([[inertial('app.hex', '1.5.0'), Buffer.from(':0100000001FE\n')]]),
     'Invalid image (Invalid hex format)'],
    ['a missing entry', 'missing.zhex', zipOf([['description.xml', good]]), 'Invalid image (No matching file found)'],
  ];
  const noticeCount = () => app.page.locator('.gritter-item', {
    has: app.page.locator('.gritter-title', { hasText: 'Failed to load firmware file' }) }).count();
  for (const [name, file, bytes, reason] of cases) {
    await closeNotices(app);
    await choose(file, bytes);
    assert.equal(await notice(app, 'Failed to load firmware file'), reason, name);
    assert.equal(await noticeCount(), 1, name);
    assert.equal(await start().isDisabled(), true, name);
    if (reason.startsWith('Invalid image')) {
      assert.equal(await status(), reason, name);
      assert.match(await row().locator('.firmware-new').innerText(), /Invalid image/, name);
    }
  }
  // Over 64 MB: refused before it is read.
  await closeNotices(app);
  await app.page.evaluate(() => {
    const input = document.getElementById('open-file-button');
    const files = new DataTransfer();
    files.items.add(new File([new Uint8Array(64 * 1024 * 1024 + 1)], 'huge.zhex'));
    input.files = files.files;
    input.dispatchEvent(new Event('change'));
  });
  assert.equal(await notice(app, 'Failed to load firmware file'), 'The firmware package is larger than 64 MB.');
  // Another model's package: nothing for this device.
  await closeNotices(app);
  await choose('other.zhex', zhexOf([[{ ...inertial('app.bin', '1.5.0'), Model: '1234' }, app1]]));
  await eventually(async () => (await status()) === 'No Firmware Found', 30000);
  assert.equal(await start().isDisabled(), true);
  assert.deepEqual(await upgradeRequests(mark), []);
  await leave();
});

test('an upgrade: the bar follows the percentage to "Complete", and the device then runs the new version', async () => {
  const mark = await openScreen();
  await choose('v1.5.0.zhex', packageOf('1.5.0', 248 * 200));
  await eventually(async () => (await status()) === 'Firmware Found: Upgrade', 30000);
  await watchBar(app.page);
  await start().click();
  // The controls come back when the run has ended, whichever way.
  await eventually(async () => !(await app.page.locator('#open-file-button').isDisabled()), 180000);
  assert.match(await status(), /^Complete/);
  assert.ok(await partialSeen(app.page, /^Uploading\.\.\. \d+\.\d\d%$/), 'an intermediate percentage');
  const body = (await upgradeRequests(mark))[0].body;
  assert.deepEqual(body.slice(0, 8), [0, 0, 0, 1, ...[3, 0, 0, 1]], 'one image for the hardware id');
  await eventually(async () => (await row().locator('.firmware-current').innerText()).includes('1.5.00'), 60000);
  assert.equal(await start().isDisabled(), true, 'Start is disabled after a success');
  await leave();
});

test('a request the backend refuses ends the row with its message; two images are posted in file order', async () => {
  await openScreen();
  const mark = await app.page.evaluate(() => window.__qnRequests.length);
  const first = image('1.6.0');
  const second = image('1.6.1', 100);
  // The plain mode is a member of the model's table as well: both images go to the one processor.
  await choose('two.zhex', zhexOf([[inertial('a.bin', '1.6.0'), first], [{ ...inertial('b.bin', '1.6.1'),
                                                                            ArchVersion: '1' }, second]]));
  await eventually(async () => (await status()) === 'Firmware Found: Upgrade', 30000);
  await start().click();
  await eventually(async () => !(await start().isDisabled()), 60000);
  const body = (await upgradeRequests(mark))[0].body;
  const word = (at) => ((body[at] << 24) | (body[at + 1] << 16) | (body[at + 2] << 8) | body[at + 3]) >>> 0;
  assert.equal(word(0), 2);
  assert.equal(word(4), Number(hardwareId));
  assert.equal(word(8), first.length);
  const next = 12 + first.length;
  assert.deepEqual([word(next), word(next + 4)], [1, second.length]);
  const text = await status();
  if (!text.startsWith('Complete')) {
    assert.match(text, /^(Failed|\d{3}-\d{3} )/, 'the row ends with the backend\'s message');
    assert.equal(await notice(app, 'Upgrade failed'), 'The firmware upgrade failed or was canceled.');
  }
  assert.equal(await app.page.locator('#open-file-button').isDisabled(), false, 'the file input is back');
  await leave();
});

test('developer mode: each processor\'s box decides whether its image goes; a device in its bootloader offers "Run"', async () => {
  await app.page.evaluate(() => { quennix.settings.developerModeActive = true; });
  try {
    await openScreen();
    await choose('v1.5.0.zhex', packageOf('1.5.0'));
    await eventually(async () => (await status()) === 'Firmware Found: Upgrade', 30000);
    const box = row().locator('.firmware-type input.firmware-select');
    assert.equal(await box.count(), 1);
    assert.equal(await box.isChecked(), true);
    assert.equal(await start().isDisabled(), false);
    await box.uncheck();
    await eventually(async () => await start().isDisabled(), 10000);
    await box.check();
    await eventually(async () => !(await start().isDisabled()), 10000);
    await leave();

    const boot = await addInertialSimulator(app.page, ['--model', 'node_opx_pw7_ahrs', '--hardware-id', '0x03000001',
                                                       '--bootloader', 'gyx', '--in-bootloader', '--firmware', '1402']);
    await openScreen(boot.name);
    const run = row().locator('.firmware-new button.firmware-run');
    await run.waitFor({ timeout: 30000 });
    // Nothing in the package for the processor it reports.
    await choose('other.zhex', zhexOf([[{ ...inertial('gnss.bin', '1.5.0'),
                                           ArchVersion: await app.page.evaluate(() => String(QN.HardwareId.CM_ELBRAN_GNSS1)) },
                                         image('1.5.0')]]));
    await eventually(async () => (await status()) === 'No Firmware Found for Current Processor', 30000);
    assert.equal(await start().isDisabled(), true);
    await closeNotices(app);
    await run.click();
    assert.equal(await notice(app, 'Run Firmware Successful'), 'GYX communication re-established.');
    // Read again: the application runs, with its version and no "Run".
    await eventually(async () => (await row().locator('.firmware-current').innerText()).includes('1.4.02'), 60000);
    assert.equal(await row().locator('button.firmware-run').count(), 0);
    await leave();
  } finally {
    await app.page.evaluate(() => { quennix.settings.developerModeActive = false; });
  }
});

test('receiver images: their options and the receiver warning show only for them', async () => {
  const ids = await app.page.evaluate(() => ({ receiver: String(QN.HardwareId.CM_ELBRAN_GNSS1),
                                               model: String(VEXA.GyxModels.NodeModel.node_opx_ey7) }));
  const receiverPackage = zhexOf([[{ ...inertial('rx.bin', '99.0.0'), Model: ids.model, ArchVersion: ids.receiver },
                                   image('99.0.0')]]);
  const warning = () => screen().locator('.firmware-receiver-warning');
  const option = (name) => screen().locator(`input[name="${name}"]`);
  const cases = [
    ['receivers that need no recovery', [], ['GNSS receiver upgrades will', 'take about 5 minutes for',
                                             'each receiver.']],
    ['a receiver that needs recovery', ['--receiver-fault', '1'],
     ['A GNSS receiver recovery has', 'been detected. The recovery', 'will take over 30 minutes',
      'for each receiver needing', 'to be recovered.']],
  ];
  for (const [name, extra, lines] of cases) {
    const ey7 = await addInertialSimulator(app.page, ['--model', 'model_opx_ey7', '--gnss-receivers', '2',
                                                      '--mode-firmware', '3:1100', ...extra]);
    await openScreen(ey7.name);
    assert.equal(await warning().isVisible(), false, `${name}: no package yet`);
    await choose('rx.zhex', receiverPackage);
    await option('includeUpgradeReceivers').waitFor({ state: 'visible', timeout: 30000 });
    assert.deepEqual((await warning().innerText()).split('\n').map((line) => line.trim()).filter(Boolean), lines, name);
    assert.equal(await option('includeUpgradeReceivers').isChecked(), true, name);
    assert.equal(await start().isDisabled(), false, name);
    // A receiver image goes only under its option.
    await option('includeUpgradeReceivers').uncheck();
    assert.equal(await start().isDisabled(), true, name);
    // A package without receiver images hides them again.
    await choose('main.zhex', zhexOf([[{ ...inertial('app.bin', '99.0.0'), Model: ids.model,
                                          ArchVersion: await app.page.evaluate(() => String(QN.HardwareId.CM_ELBRAN_IMU)) },
                                        image('99.0.0')]]));
    await eventually(async () => !(await option('includeUpgradeReceivers').isVisible()), 30000);
    assert.equal(await warning().isVisible(), false, name);
    await leave();
  }
});

test('leaving mid-run asks every time, and leaving cancels the run', async () => {
  await openScreen();
  const current = (await row().locator('.firmware-current').innerText()).trim();
  await choose('v1.7.0.zhex', packageOf('1.7.0', 248 * 400));
  await eventually(async () => /^Firmware Found/.test(await status()), 30000);
  assert.notEqual(current, '', 'a version to go back to');
  await start().click();
  await eventually(async () => /^Uploading/.test(await status()), 120000);
  const mark = await app.page.evaluate(() => window.__qnRequests.length);
  await leaveMidRun(app.page, 'inertial_upgrade');
  await eventually(() => app.page.evaluate((from) => window.__qnRequests.slice(from)
    .some((r) => r.method === 'DELETE' && /firmwareUpgrade$/.test(r.route)), mark), 30000);
  await eventually(() => app.page.evaluate((name) => quennix.deviceHierarchy.local.sensors[name]
    .api_statusFirmwareUpgrade().then((reply) => [0, 1, 2].includes(reply.status), () => false), device.name), 120000);
  await closeNotices(app);
});
