// The inertial firmware screen's less common ways: developer mode with its processor boxes and "Run" for a device
// in its bootloader, GNSS receiver images with their options and warning, leaving while an upgrade runs, and the
// header of a device in its bootloader while its firmware screen is shown; what an upgrade under way refuses.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import zhex from '../../web/support/zhex.js';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { leaveMidRun } from '../support/firmwareBar.mjs';
import { addInertialSimulator, headerDetail, hideFromRowMenu } from '../support/devices.mjs';
import { repositoryTable } from '../support/homeTab.mjs';
import { notice, closeNotices } from '../basestation/support.mjs';
import { firmwareScreen, PW7_OPTIONS } from './firmwareScreen.mjs';

const { image, zhexOf } = zhex;
let app;
const folder = mkdtempSync(join(tmpdir(), 'quennix-firmware-options-'));
const ui = firmwareScreen(() => app);
const { screen, row, status, start, inertial, packageOf, openScreen, choose, leave } = ui;

before(async () => {
  app = await sharedApp();
  await ui.setUp('00042');
});

after(async () => {
  await app?.finish();
  rmSync(folder, { recursive: true, force: true });
});

test('developer mode: a processor\'s box decides whether its image goes; in the bootloader "Run"', async () => {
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

    const boot = await addInertialSimulator(app.page, [...PW7_OPTIONS, '--in-bootloader', '--serial',
                                                       `${ui.ids.model}.00043`]);
    await openScreen(boot.name);
    const run = row().locator('.firmware-new button.firmware-run');
    const state = await app.page.evaluate(() => JSON.stringify(quennix.configArea.childConfig.rows[0].communicationInfo));
    assert.equal(await run.count(), 1, `the device's state: ${state}`);
    // Nothing in the package for the processor it reports.
    const receiver = await app.page.evaluate(() => String(QN.HardwareId.CM_ELBRAN_GNSS1));
    await choose('other.zhex', zhexOf([[inertial('gnss.bin', '1.5.0', { ArchVersion: receiver }), image('1.5.0')]]));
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
                                               imu: String(QN.HardwareId.CM_ELBRAN_IMU),
                                               model: String(VEXA.GyxModels.NodeModel.node_opx_ey7) }));
  const packageFor = (hardwareId) => zhexOf([[{ ...inertial('fw.bin', '99.0.0'), Model: ids.model,
                                                ArchVersion: hardwareId }, image('99.0.0')]]);
  const warning = () => screen().locator('.firmware-receiver-warning');
  const option = (name) => screen().locator(`input[name="${name}"]`);
  // Receivers whose GNSS processor can take receiver firmware.
  const ey7 = await addInertialSimulator(app.page, ['--model', 'model_opx_ey7', '--gnss-receivers', '2',
                                                    '--mode-firmware', '3:1100', '--serial', `${ids.model}.00044`]);
  await openScreen(ey7.name);
  assert.equal(await warning().isVisible(), false, 'no package yet');
  await choose('rx.zhex', packageFor(ids.receiver));
  await option('includeUpgradeReceivers').waitFor({ state: 'visible', timeout: 30000 });
  assert.deepEqual((await warning().innerText()).split('\n').map((line) => line.trim()).filter(Boolean),
                   ['GNSS receiver upgrades will', 'take about 5 minutes for', 'each receiver.']);
  assert.equal(await option('includeUpgradeReceivers').isChecked(), true);
  assert.equal(await start().isDisabled(), false);
  // A receiver image goes only under its option.
  await option('includeUpgradeReceivers').uncheck();
  assert.equal(await start().isDisabled(), true);
  // A package without receiver images hides them again.
  await choose('main.zhex', packageFor(ids.imu));
  await eventually(async () => !(await option('includeUpgradeReceivers').isVisible()), 30000);
  assert.equal(await warning().isVisible(), false);
  assert.equal(await start().isDisabled(), false);
  await leave();
});

test('under the firmware screen the header follows the connection of a device in its bootloader', async () => {
  const boot = await addInertialSimulator(app.page, [...PW7_OPTIONS, '--in-bootloader', '--serial',
                                                     `${ui.ids.model}.00045`]);
  await openScreen(boot.name);
  const connection = headerDetail(app.page, 'Connection');
  const button = app.page.locator('#config_content .connect-button');
  const linked = `TCP/IP, 127.0.0.1:${boot.simulator.address}`;
  assert.equal(await connection.innerText(), linked);
  for (const [click, shown, label] of [['Disconnect', '-', 'Reconnect'], ['Reconnect', linked, 'Disconnect']]) {
    await button.filter({ hasText: click }).click();
    await eventually(async () => (await connection.innerText()) === shown && (await button.innerText()) === label,
                     30000);
  }
  await leave();
  boot.simulator.stop();
});

test('while an upgrade runs no repository change and no removal of its device cuts it, and each says why; ' +
     'leaving the screen asks every time, says that it cancels the run, and does', async () => {
  app.expectPageErrors(
    { match: /^console error: QuennixError: A firmware upgrade of \S+ is running\. Wait for it to end before you /,
      reason: 'the test asks for repository changes that the backend refuses while an upgrade runs' },
    { match: /^console error: (Error, Thread Interruption\.|Upgrade failed or was cancelled\.)/,
      reason: 'known fault: the inertial upgrader logs a run the user cancels as errors' });
  const { page } = app;
  const { name } = ui.ids.device;
  const other = await page.evaluate(() => quennix.api_createDataRepo('Other', '<:>Default<:>'));
  await openScreen();
  // Long enough to outlast what is tried meanwhile.
  await choose('v1.7.0.zhex', packageOf('1.7.0', 248 * 5000));
  await eventually(async () => (await status()) === 'Firmware Found: Upgrade', 30000);
  await start().click();
  // A cancel while the device is being readied waits for that to end: everything is tried once the upload runs.
  await eventually(async () => /^Uploading/.test(await status()), 150000);

  const refusal = (action) => page.locator('.gritter-item', { hasText: `Wait for it to end before you ${action}:` })
    .last().waitFor({ timeout: 60000 });
  const table = repositoryTable(app);
  const listed = async () => (await table.rows()).map((row) => [row.name, row.active]).sort();
  await page.click('#home-link', { noWaitAfter: true });
  const active = await page.evaluate(async () => {
    const id = await quennix.api_getDataRepo();
    return (await quennix.api_fetchDataRepos()).get(id).name;
  });
  await table.waitForTable([active, 'Other']);
  const before = await listed();
  // The statuses of the requests sent since `from`, read in the page: the requests there hold the package.
  const sent = (from, method, route) => page.evaluate(([from, method, route]) => window.__qnRequests.slice(from)
    .filter((r) => r.method === method && new RegExp(route).test(r.route)).map((r) => r.status), [from, method, route]);
  const mark = await page.evaluate(() => window.__qnRequests.length);

  // Each of the home tab's changes, as the user makes them.
  await table.row('Other').locator('td.repo-select').click();
  await table.modal('change-data-repo').waitFor({ state: 'visible' });
  await table.confirmAndClose('change-data-repo');
  await refusal('switch data repositories');
  app.dialog.answer(folder);
  await page.click('#import-data-repo-btn');
  await table.modal('import-data-repo').locator('.repo-browse').click();
  await page.waitForFunction(() => document.querySelector('.import-data-repo .repo-name-input').value !== '');
  for (const [kind, action] of [['import-data-repo', 'import a data repository'],
                                ['new-data-repo', 'create a data repository']]) {
    if (kind === 'new-data-repo') {
      await page.click('#new-data-repo-btn');
      await table.modal(kind).locator('.repo-name-input').fill('Third');
    }
    await table.modal(kind).locator('.modal-confirm').click();
    await refusal(action);
    await page.waitForFunction((k) => !document.querySelector(`.${k} .modal-cancel`).disabled, kind);
    await table.modal(kind).locator('.modal-cancel').click();
    await table.modal(kind).waitFor({ state: 'detached' });
  }
  await table.row('Other').locator('.repo-delete').click();
  await table.modal('delete-data-repo').locator('.checkbox label').click();
  await table.modal('delete-data-repo').locator('.modal-confirm').click();
  await refusal('delete a data repository');
  await page.waitForFunction(() => !document.querySelector('.delete-data-repo .modal-cancel').disabled);
  await table.modal('delete-data-repo').locator('.modal-cancel').click();
  await table.modal('delete-data-repo').waitFor({ state: 'detached' });
  assert.deepEqual(await sent(mark, 'POST', '^dataRepo$'), [], 'the page sent no switch');
  // The switch from another window, which no page check stops.
  assert.match(await page.evaluate((id) => quennix.api_switchDataRepo(id).then(() => 'switched',
    (error) => `${error.errorCode} ${error.message}`), other),
  new RegExp(`^409-001 A firmware upgrade of ${name} is running\\. Wait for it to end before you switch data`));
  await page.click('#devices-link', { noWaitAfter: true });
  await hideFromRowMenu(page, name);
  await refusal('hide it');
  assert.deepEqual(await listed(), before);
  assert.equal(await page.locator(`#device_menu li[key="local${name}"]`).count(), 1);
  assert.match(await status(), /^Uploading/, 'the run went on');

  const left = await page.evaluate(() => window.__qnRequests.length);
  await leaveMidRun(page, 'inertial_upgrade');
  // The backend took the cancel; the repository may change again.
  await eventually(async () => (await sent(left, 'DELETE', 'firmwareUpgrade$')).some((status) => status >= 200 &&
    status < 300), 120000).catch(async (error) => {
    const requests = await page.evaluate((from) => window.__qnRequests.slice(from).filter((r) => /firmware/i.test(r.route))
      .map((r) => `${r.method} ${r.route} ${r.status}`), left);
    throw new Error(`${error.message}: the cancel was not answered; requests since leaving: ${requests.join(', ')}`);
  });
  await page.evaluate((id) => quennix.api_deleteDataRepo(id), other);
  await closeNotices(app);
});
