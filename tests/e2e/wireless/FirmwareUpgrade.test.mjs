// The base-station and node firmware upgrade screens against the simulated base station and its node: packages
// built here with the devices' own model and architecture numbers, chosen through the file input, upgrades run to
// their end, aborted or refused, and devices too old to be upgraded.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { watchBar, barStates, partialSeen } from '../support/firmwareBar.mjs';
import { addBaseStation, selectBaseStation } from '../basestation/support.mjs';
import { addNodes, baseWithNodes, selectNode, notice, closeNotices } from './support.mjs';
import { firmwareScreen, refuseRequests, restoreRequests } from './firmwareScreen.mjs';

let app;
const {
  row, status, start, input, deviceInfo, packageFor, choose, requestsSince, requestMark, openUpgrade, leave,
} = firmwareScreen(() => app);

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  await app?.finish();
});

test('base station: a package is read, upgraded with a progress bar, and the base station reports it', async () => {
  // Answers slow enough for the run to show its progress.
  const { name } = await addBaseStation(app, ['--eeprom', '20=7001', '--firmware', '5.1.0', '--restart-ms', '50',
                                              '--reply-delay', '5']);
  await selectBaseStation(app, name);
  await openUpgrade();
  assert.equal(await row().locator('.firmware-current').innerText(), '5.1');
  assert.equal(await row().locator('.firmware-new').innerText(), '-');
  assert.equal(await input().isDisabled(), false);
  const info = await deviceInfo();

  const cases = [
    ['6.0.0', 'Firmware Found: Major Upgrade', '6.0'],
    ['4.9.0', 'Firmware Found: Major Downgrade', '4.9'],
    ['5.2.0', 'Firmware Found: Upgrade', '5.2'],
    ['5.1.7', 'Firmware Found: No Change', '5.1'],
    ['6', 'No Firmware Found', '-'],
  ];
  for (const [version, text, shown] of cases) {
    await choose(`v${version}.zhex`, packageFor(info, version));
    await eventually(async () => (await status()) === text, 30000);
    assert.equal(await row().locator('.firmware-new').innerText(), shown, version);
    assert.equal(await start().isDisabled(), false, version);
  }
  // Two files at once: the input is cleared, nothing else changes.
  await app.page.evaluate(() => {
    const files = new DataTransfer();
    files.items.add(new File(['a'], 'a.zhex'));
    files.items.add(new File(['b'], 'b.zhex'));
    const element = document.getElementById('open-file-button');
    element.files = files.files;
    element.dispatchEvent(new Event('change'));
  });
  assert.equal(await input().evaluate((element) => element.files.length), 0);
  assert.equal(await app.page.locator('#firmware-filename-box').inputValue(), 'v6.zhex');
  // A file that is no package leaves nothing of the one before.
  await choose('v6.0.0.zhex', packageFor(info, '6.0.0'));
  await eventually(async () => (await status()) === 'Firmware Found: Major Upgrade', 30000);
  await closeNotices(app);
  await choose('image.bin', Buffer.from('no firmware package'));
  assert.equal(await notice(app, 'Failed to load firmware file'), 'The file is not a valid firmware package.');
  assert.equal(await status(), 'No Firmware Found');
  assert.equal(await row().locator('.firmware-new').innerText(), '-');
  assert.equal(await start().isDisabled(), true);

  await choose('v5.3.0.zhex', packageFor(info, '5.3.0', 88 * 300));
  await eventually(async () => (await status()) === 'Firmware Found: Upgrade', 30000);
  await watchBar(app.page);
  const mark = await requestMark();
  await start().click();
  assert.equal(await input().isDisabled(), true);
  // The controls come back once the base station's own report is in.
  await eventually(async () => !(await input().isDisabled()), 120000);
  assert.match(await status(), /^Complete/);
  assert.doesNotMatch(await status(), /but with/);
  assert.ok(await partialSeen(app.page, /^Uploading\.\.\. \d+\.\d\d%$/), 'an intermediate percentage');
  assert.equal((await requestsSince(mark, /^POST .*baseFirmwareUpgrade$/)).length, 1);
  await eventually(() => app.page.evaluate((baseName) => quennix.deviceHierarchy.local.baseStations[baseName]
    .api_vexaInfo(true).then((info) => info.firmware.major === 5 && info.firmware.minor === 3, () => false), name), 30000);
  assert.equal(await start().isDisabled(), false);
  await leave();
});

test('base station: a refused start and a failed poll end the row with their message', async () => {
  app.expectPageErrors({ match: /^console error: Status update failed: QuennixError: The BaseStation did not answer\./,
                        reason: 'the simulated base station is made to leave the status polls unanswered' });
  const { name } = await addBaseStation(app, ['--eeprom', '20=7002', '--firmware', '5.1.0', '--restart-ms', '50',
                                              '--reply-delay', '5']);
  await selectBaseStation(app, name);
  await openUpgrade();
  const info = await deviceInfo();
  await choose('v5.3.0.zhex', packageFor(info, '5.3.0', 88 * 300));
  await eventually(async () => (await status()) === 'Firmware Found: Upgrade', 30000);

  // The status poll fails once the run is under way.
  await refuseRequests(app.page, 'GET', 'baseFirmwareUpgrade', 'The BaseStation did not answer.');
  try {
    await start().click();
    const reason = await notice(app, 'Failed to update status');
    assert.ok(reason.length > 0);
    await eventually(async () => (await status()) === reason, 30000);
    await eventually(async () => !(await input().isDisabled()), 30000);
  } finally {
    await restoreRequests(app.page);
  }
  await closeNotices(app);
  // The run the page stopped following ends in the backend.
  await eventually(() => app.page.evaluate((baseName) => quennix.deviceHierarchy.local.baseStations[baseName]
    .api_statusBaseFirmwareUpgrade().then((reply) => [0, 1, 2].includes(reply.status), () => true), name), 60000);

  // Another activity of the base station is running.
  await app.page.evaluate((baseName) => quennix.deviceHierarchy.local.baseStations[baseName]
    .api_initBroadcastSetToIdle(), name);
  await start().click();
  await eventually(async () => (await status()) === 'A stateful activity is already in progress.', 30000);
  assert.equal(await notice(app, 'Upgrade failed'), 'The firmware upgrade failed or was canceled.');
  await eventually(async () => !(await input().isDisabled()) && !(await start().isDisabled()), 30000);
  await app.page.evaluate((baseName) => quennix.deviceHierarchy.local.baseStations[baseName]
    .api_terminateBroadcastSetToIdle(), name);
  await leave();
});

test('legacy firmware: base stations below 3.0 and nodes below 7.12 cannot be upgraded here', async () => {
  const cases = [['2.9.0', true, 7003], ['3.0.0', false, 7004]];
  for (const [firmware, legacy, serial] of cases) {
    const { name } = await addBaseStation(app, ['--eeprom', `20=${serial}`, '--firmware', firmware]);
    await selectBaseStation(app, name);
    await openUpgrade();
    assert.equal(await input().isDisabled(), legacy, firmware);
    if (legacy) {
      assert.match(await notice(app, 'Legacy Firmware Version'), /firmware version < 3\.0/);
    }
    await leave();
  }
  const { name } = await addNodes(app, [[7711, 'kestro200'], [7712, 'kestro200']],
                                  ['--eeprom', '20=7005', '--node-firmware', '7711=7.11.0', '--node-firmware',
                                   '7712=7.12.0']);
  for (const [address, legacy] of [[7711, true], [7712, false]]) {
    await selectNode(app, name, address);
    await openUpgrade();
    assert.equal(await input().isDisabled(), legacy, String(address));
    assert.equal(await status() === 'incompatable', legacy, String(address));
    if (legacy) {
      assert.match(await notice(app, 'Legacy Firmware Version'), /firmware version < 7\.12/);
    }
    await leave();
  }
});

test('node: the state is backed up, the image goes over the radio, and Abort cancels a run', async () => {
  const { name } = await baseWithNodes(app, { 820: 'kestro200' }, 14, ['--eeprom', '20=7006']);
  await selectNode(app, name, 820);
  await openUpgrade();
  assert.equal(await row().locator('.firmware-node').innerText(), '820');
  const info = await deviceInfo();
  await choose('node.zhex', packageFor(info, '13.1.0', 2000));
  await eventually(async () => (await status()) === 'Firmware Found: Major Upgrade', 30000);
  await watchBar(app.page);
  const mark = await requestMark();
  await start().click();
  await eventually(async () => !(await input().isDisabled()), 120000);
  assert.match(await status(), /^Complete/);
  const calls = (await requestsSince(mark, /saveNodeState$|nodeFirmwareUpgrade$/)).map((r) => r.call);
  assert.deepEqual(calls.slice(0, 2).map((call) => call.replace(/ .*\//, ' ')),
                   ['POST saveNodeState', 'POST nodeFirmwareUpgrade']);
  assert.ok((await barStates(app.page)).some((s) => /^Backing up Node State\.\.\. \d+%$/.test(s.text)));
  const backups = readdirSync(app.root, { recursive: true }).filter((file) => String(file).endsWith('.qnNodeState'));
  assert.ok(backups.some((file) => /Node820/.test(file)), `a backup among ${backups}`);
  assert.equal(await row().locator('.firmware-current').innerText(), '13.1');

  // Abort while the node restarts into its new image.
  await closeNotices(app);
  await choose('node2.zhex', packageFor(info, '13.2.0', 2000));
  await eventually(async () => (await status()) === 'Firmware Found: Upgrade', 30000);
  const abortMark = await requestMark();
  await start().click();
  await eventually(async () => /^Bootloading/.test(await status()), 120000);
  assert.match(await start().innerText(), /Abort/);
  await start().click();
  // A cancel waits for the node's answers to run out, which a busy machine stretches.
  await eventually(async () => /^Canceled/.test(await status()), 180000);
  assert.equal(await notice(app, 'Upgrade failed'), 'The firmware upgrade failed or was canceled.');
  assert.equal(await app.page.locator('.gritter-item', { hasText: 'Upgrade failed' }).count(), 1);
  assert.ok((await requestsSince(abortMark, /^DELETE .*nodeFirmwareUpgrade$/)).length >= 1);
  await eventually(async () => !(await input().isDisabled()), 30000);
  assert.match(await start().innerText(), /Start Upgrade/);
  await leave();
});

