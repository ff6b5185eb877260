// The inertial firmware upgrade screen against a simulated single-processor device with a bootloader: packages
// built here and chosen through the file input, how their images are sorted against the device's version, what is
// refused, and an upgrade run followed to its end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import zhex from '../../web/support/zhex.js';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { notice, closeNotices } from '../basestation/support.mjs';
import { firmwareScreen } from './firmwareScreen.mjs';

const { zipOf, image, zhexOf, description } = zhex;
let app;
const ui = firmwareScreen(() => app);
const { screen, row, status, start, inertial, packageOf, openScreen, choose, upgradeWith, upgradeRequests, leave } = ui;

before(async () => {
  app = await sharedApp();
  await ui.setUp('00041');
});

after(async () => {
  await app?.finish();
});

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
    // Each after a package that the row shows: nothing of it may stay.
    await choose('v2.0.0.zhex', packageOf('2.0.0'));
    await eventually(async () => (await status()) === 'Firmware Found: Major Upgrade', 30000);
    await closeNotices(app);
    await choose(file, bytes);
    assert.equal(await notice(app, 'Failed to load firmware file'), reason, name);
    assert.equal(await noticeCount(), 1, name);
    assert.equal(await start().isDisabled(), true, name);
    if (reason.startsWith('Invalid image')) {
      assert.equal(await status(), reason, name);
      assert.match(await row().locator('.firmware-new').innerText(), /Invalid image/, name);
    } else {
      assert.equal(await status(), 'No Firmware Found', name);
      assert.match(await row().locator('.firmware-new').innerText(), /^\s*-\s*$/, name);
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
  await upgradeWith('v1.5.0.zhex', packageOf('1.5.0', 248 * 200));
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
  const current = await row().locator('.firmware-current').innerText();
  await start().click();
  await eventually(async () => !(await start().isDisabled()), 60000);
  const body = (await upgradeRequests(mark))[0].body;
  const word = (at) => ((body[at] << 24) | (body[at + 1] << 16) | (body[at + 2] << 8) | body[at + 3]) >>> 0;
  assert.equal(word(0), 2);
  assert.equal(word(4), Number(ui.ids.hardwareId));
  assert.equal(word(8), first.length);
  const next = 12 + first.length;
  assert.deepEqual([word(next), word(next + 4)], [1, second.length]);
  // The second image's id 1 is of no hardware generation (its top byte is 0, the device's 3): the backend refuses
  // the request before it touches the device, and the device keeps the version it had.
  assert.equal(await status(), 'Invalid XDR Data: the image for hardware id 1 is for another generation of devices.',
               'the row ends with the backend\'s message');
  assert.equal(await notice(app, 'Upgrade failed'), 'The firmware upgrade failed or was canceled.');
  assert.equal((await upgradeRequests(mark)).length, 1, 'one request');
  assert.equal(await row().locator('.firmware-current').innerText(), current, 'the device keeps its version');
  assert.equal(await app.page.locator('#open-file-button').isDisabled(), false, 'the file input is back');
  await leave();
});

