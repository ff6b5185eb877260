// The base-station and node firmware upgrade screens against the simulated base station and its node: packages
// built here with the devices' own model and architecture numbers, chosen through the file input, upgrades run to
// their end, aborted or refused, and devices too old to be upgraded.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import zhex from '../../web/support/zhex.js';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { watchBar, barStates, partialSeen, leaveMidRun } from '../support/firmwareBar.mjs';
import { addBaseStation, selectBaseStation } from '../basestation/support.mjs';
import { addNodes, baseWithNodes, selectNode, notice, closeNotices, tile } from './support.mjs';

const { zhexOf, image, hexImage } = zhex;
let app;
const screen = () => app.page.locator('#config_content .wireless-firmware-upgrade');
const row = () => screen().locator('tr.firmware-row').first();
const status = () => row().locator('.firmware-status-text').innerText();
const start = () => app.page.locator('#upgrade-start');
const input = () => app.page.locator('#open-file-button');

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link');
});

after(async () => {
  await app?.finish();
});

// The open screen's device information, for a package that fits it.
const deviceInfo = () => app.page.evaluate(() => {
  const info = [...quennix.configArea.childConfig.rows.values()][0].vexaInfo;
  return { model: String(info.modelNumber), arch: String(info.firmwareArchitectureVersion) };
});
const packageFor = (info, version, size = 300) => zhexOf([[{ Model: info.model, ArchVersion: info.arch, File: 'fw.bin',
                                                             Type: 'Wireless', FwVersion: version }, image(version, size)]]);
const choose = (name, buffer) => app.page.setInputFiles('#open-file-button',
                                                        { name, mimeType: 'application/octet-stream', buffer });
const requestsSince = (mark, pattern) => app.page.evaluate(([from, source]) => window.__qnRequests.slice(from)
  .filter((r) => new RegExp(source).test(`${r.method} ${r.route}`)).map((r) => ({ call: `${r.method} ${r.route}`,
                                                                                   status: r.status })),
[mark, pattern.source]);
const requestMark = () => app.page.evaluate(() => window.__qnRequests.length);

async function openUpgrade() {
  await tile(app, 'wireless_upgrade').click();
  await screen().waitFor({ timeout: 60000 });
  await eventually(async () => (await row().locator('.firmware-serial').innerText()) !== '-', 60000);
}

async function leave() {
  await app.page.locator('#config_content .config-window .breadcrumb a').last().click();
  await tile(app, 'wireless_upgrade').waitFor();
  await closeNotices(app);
}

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
  const { name } = await addBaseStation(app, ['--eeprom', '20=7002', '--firmware', '5.1.0', '--restart-ms', '50',
                                              '--reply-delay', '5']);
  await selectBaseStation(app, name);
  await openUpgrade();
  const info = await deviceInfo();
  await choose('v5.3.0.zhex', packageFor(info, '5.3.0', 88 * 300));
  await eventually(async () => (await status()) === 'Firmware Found: Upgrade', 30000);

  // The status poll fails once the run is under way.
  await app.page.evaluate(() => {
    const inner = window.fetch;
    window.__qnInnerFetch = inner;
    window.fetch = (resource, options = {}) => {
      const url = String(resource.url || resource);
      if ((options.method || 'GET').toUpperCase() === 'GET' && /baseFirmwareUpgrade(\?|$)/.test(url)) {
        const body = JSON.stringify({ errorcode: '500-004', message: 'The BaseStation did not answer.' });
        return Promise.resolve(new Response(body, { status: 500, headers: { 'Content-Type': 'application/json' } }));
      }
      return inner(resource, options);
    };
  });
  try {
    await start().click();
    const reason = await notice(app, 'Failed to update status');
    assert.ok(reason.length > 0);
    await eventually(async () => (await status()) === reason, 30000);
    await eventually(async () => !(await input().isDisabled()), 30000);
  } finally {
    await app.page.evaluate(() => { window.fetch = window.__qnInnerFetch; });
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
  await eventually(async () => /^Canceled/.test(await status()), 60000);
  assert.equal(await notice(app, 'Upgrade failed'), 'The firmware upgrade failed or was canceled.');
  assert.equal(await app.page.locator('.gritter-item', { hasText: 'Upgrade failed' }).count(), 1);
  assert.ok((await requestsSince(abortMark, /^DELETE .*nodeFirmwareUpgrade$/)).length >= 1);
  await eventually(async () => !(await input().isDisabled()), 30000);
  assert.match(await start().innerText(), /Start Upgrade/);
  await leave();
});

// A node's HEX image naming `reported` inside, described as `version`.
const hexPackageFor = (info, version, reported, size) => zhexOf([[{ Model: info.model, ArchVersion: info.arch,
                                                                   File: 'fw.hex', Type: 'Wireless', FwVersion: version },
                                                                 hexImage(image(reported, size))]]);
const nodeRunEnded = (baseName) => app.page.evaluate((name) => quennix.deviceHierarchy.local.baseStations[name]
  .api_statusNodeFirmwareUpgrade().then((reply) => [0, 1, 2].includes(reply.status), () => false), baseName);

test('node with a HEX bootloader: percentages, another version reported, a refused cancel, leaving mid-run', async () => {
  const { name } = await baseWithNodes(app, { 830: 'kestro200' }, 15, ['--eeprom', '20=7008', '--node-firmware',
                                                                         '830=9.1.0', '--reply-delay', '5']);
  await selectNode(app, name, 830);
  await openUpgrade();
  assert.equal(await row().locator('.firmware-current').innerText(), '9.1');
  const info = await deviceInfo();

  // The image names 9.3 where the package says 9.2: the node's own report is shown.
  await choose('node.zhex', hexPackageFor(info, '9.2.0', '9.3.0', 1200));
  await eventually(async () => (await status()) === 'Firmware Found: Upgrade', 30000);
  await watchBar(app.page);
  await start().click();
  // The controls come back once the node's own report is in.
  await eventually(async () => !(await input().isDisabled()), 120000);
  assert.equal(await status(), 'Complete, but with FW v9.3');
  assert.ok(await partialSeen(app.page, /^Uploading\.\.\. \d+\.\d\d%$/), 'an intermediate percentage');
  assert.equal(await row().locator('.firmware-current').innerText(), '9.3');

  // The cancel is refused: the row ends with the reason, the controls come back, the backend's run goes on.
  await closeNotices(app);
  await choose('node2.zhex', hexPackageFor(info, '9.4.0', '9.4.0', 1200));
  await eventually(async () => (await status()) === 'Firmware Found: Upgrade', 30000);
  await start().click();
  await eventually(async () => /^Uploading/.test(await status()), 120000);
  await app.page.evaluate(() => {
    const inner = window.fetch;
    window.__qnInnerFetch = inner;
    window.fetch = (resource, options = {}) => {
      if ((options.method || 'GET').toUpperCase() === 'DELETE' && /nodeFirmwareUpgrade(\?|$)/.test(String(resource.url || resource))) {
        const body = JSON.stringify({ errorcode: '500-004', message: 'The BaseStation did not answer.' });
        return Promise.resolve(new Response(body, { status: 500, headers: { 'Content-Type': 'application/json' } }));
      }
      return inner(resource, options);
    };
  });
  try {
    await start().click();
    await eventually(async () => /^Cancel failed: /.test(await status()), 30000);
    assert.match(await status(), /did not answer/);
    assert.equal(await notice(app, 'Upgrade failed'), 'The firmware upgrade failed or was canceled.');
    await eventually(async () => !(await input().isDisabled()), 30000);
    assert.match(await start().innerText(), /Start Upgrade/);
  } finally {
    await app.page.evaluate(() => { window.fetch = window.__qnInnerFetch; });
  }
  await eventually(() => nodeRunEnded(name), 120000);

  // Leaving mid-run asks each time; leaving cancels the run.
  await closeNotices(app);
  await choose('node3.zhex', hexPackageFor(info, '9.5.0', '9.5.0', 1200));
  await eventually(async () => /^Firmware Found/.test(await status()), 30000);
  await start().click();
  await eventually(async () => /^Uploading/.test(await status()), 120000);
  const mark = await requestMark();
  await leaveMidRun(app.page, 'wireless_upgrade');
  await eventually(async () => (await requestsSince(mark, /^DELETE .*nodeFirmwareUpgrade$/)).length === 1, 30000);
  await eventually(() => nodeRunEnded(name), 120000);
  await closeNotices(app);
});
