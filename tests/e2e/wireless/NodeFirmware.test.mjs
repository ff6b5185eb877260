// The node firmware screen with a node whose bootloader takes HEX images: the percentages of the run, the version
// the node reports when it differs from the package's, a cancel the backend refuses, and leaving mid-run.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import zhex from '../../web/support/zhex.js';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { watchBar, partialSeen, leaveMidRun } from '../support/firmwareBar.mjs';
import { baseWithNodes, selectNode, notice, closeNotices } from './support.mjs';
import { firmwareScreen, refuseRequests, restoreRequests } from './firmwareScreen.mjs';

const { zhexOf, image, hexImage } = zhex;
let app;
const {
  row, status, start, input, deviceInfo, choose, requestsSince, requestMark, openUpgrade,
} = firmwareScreen(() => app);

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  await app?.finish();
});

// A node's HEX image naming `reported` inside, described as `version`.
const hexPackageFor = (info, version, reported, size) => zhexOf([[{ Model: info.model, ArchVersion: info.arch,
                                                                   File: 'fw.hex', Type: 'Wireless', FwVersion: version },
                                                                 hexImage(image(reported, size))]]);
const nodeRunEnded = (baseName) => app.page.evaluate((name) => quennix.deviceHierarchy.local.baseStations[name]
  .api_statusNodeFirmwareUpgrade().then((reply) => [0, 1, 2].includes(reply.status), () => false), baseName);

test('node with a HEX bootloader: percentages, another version reported, a refused cancel, leaving mid-run', async () => {
  const { name } = await baseWithNodes(app, { 830: 'kestro200' }, 16, ['--eeprom', '20=7008', '--node-firmware',
                                                                         '830=9.1.0', '--reply-delay', '5']);
  await selectNode(app, name, 830);
  await openUpgrade();
  assert.equal(await row().locator('.firmware-current').innerText(), '9.1');
  const info = await deviceInfo();

  // The image names 9.3 where the package says 9.2: the node's own report is shown.
  await choose('node.zhex', hexPackageFor(info, '9.2.0', '9.3.0', 6000));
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
  await choose('node2.zhex', hexPackageFor(info, '9.4.0', '9.4.0', 6000));
  await eventually(async () => (await status()) === 'Firmware Found: Upgrade', 30000);
  await start().click();
  await eventually(async () => /^Uploading/.test(await status()), 120000);
  await refuseRequests(app.page, 'DELETE', 'nodeFirmwareUpgrade', 'The BaseStation did not answer.');
  try {
    await start().click();
    await eventually(async () => /^Cancel failed: /.test(await status()), 30000);
    assert.match(await status(), /did not answer/);
    assert.equal(await notice(app, 'Upgrade failed'), 'The firmware upgrade failed or was canceled.');
    await eventually(async () => !(await input().isDisabled()), 30000);
    assert.match(await start().innerText(), /Start Upgrade/);
  } finally {
    await restoreRequests(app.page);
  }
  await eventually(() => nodeRunEnded(name), 120000);

  // Leaving mid-run asks each time; leaving cancels the run.
  await closeNotices(app);
  await choose('node3.zhex', hexPackageFor(info, '9.5.0', '9.5.0', 6000));
  await eventually(async () => /^Firmware Found/.test(await status()), 30000);
  await start().click();
  await eventually(async () => /^Uploading/.test(await status()), 120000);
  const mark = await requestMark();
  await leaveMidRun(app.page, 'wireless_upgrade');
  // The backend took the cancel; it answers once the run's thread has stopped, slow on a loaded machine.
  await eventually(async () => (await requestsSince(mark, /^DELETE .*nodeFirmwareUpgrade$/))
    .some((r) => r.status >= 200 && r.status < 300), 120000);
  await closeNotices(app);
});
