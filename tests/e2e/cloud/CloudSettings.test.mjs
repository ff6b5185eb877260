// A cloud device's settings screens through the program against the cloud stand-in: which screens each
// permission reaches, labels, data options, the upload interval and usage alerts saved once typing stops and
// read back, and the failures of loading and saving (a failed save blocks the screen until its retry).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startCloudSettings } from '../support/cloudSettings.mjs';
import { eventually, limits } from '../support/program.mjs';

let s;

before(async () => {
  s = await startCloudSettings();
  await s.signIn();
});

after(async () => {
  await s?.finish();
});

const ALL = ['cloud_labels', 'cloud_alerts', 'cloud_units', 'cloud_permissions', 'cloud_api', 'cloud_options',
  'cloud_usage_alerts', 'cloud_notes'];
const off = (types) => Object.fromEntries(types.map((type) => [type, false]));
const on = (types) => Object.fromEntries(types.map((type) => [type, true]));
const VIEWER = { ...off(ALL.filter((type) => !['cloud_usage_alerts', 'cloud_notes'].includes(type))), cloud_notes: true };

test('each permission reaches its screens, enabled or disabled', async () => {
  const manager = { ...on(ALL.filter((type) => type !== 'cloud_usage_alerts')), cloud_api: false };
  const cases = [
    ['OWN-1001', on(ALL)],
    ['MAN-1002', manager],
    ['VIEW-1003', VIEWER],
    ['KIVO-1005', { ...on(ALL), kivo_control_panel: true }],
    ['W01500-0007', { ...on(ALL), kivo_control_panel: true, cloud_upload_interval: true }],
    ['W02000-0008', { ...manager, kivo_control_panel: true, cloud_upload_interval: true }],
    ['W01500-0009', VIEWER],
  ];
  for (const [device, tiles] of cases) {
    assert.deepEqual(await s.openDevice(device), tiles, device);
  }
});

test("an aggregator's control panel opens at its device name, over https", async () => {
  await s.openDevice('KIVO-1005');
  // Held requests are recorded but never leave, so nothing is opened on this machine.
  const from = await s.page.evaluate(() => { window.__qnHold = true; return window.__qnRequests.length; });
  try {
    await s.page.click('#config_content .config-menu-icon[tile-type="kivo_control_panel"]');
    const body = await s.page.waitForFunction((start) => {
      const sent = window.__qnRequests.slice(start).find((entry) => entry.route.startsWith('externalUrl'));
      return sent && sent.body;
    }, from, { timeout: limits.call, polling: 20 });
    const bytes = await body.jsonValue();
    const length = ((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]) >>> 0;
    assert.equal(Buffer.from(bytes.slice(4, 4 + length)).toString(), 'https://KIVO-1005');
  } finally {
    await s.page.evaluate(() => { window.__qnHold = false; });
  }
});

test("a viewer's notes open read only: no editor, no Add file, no delete", async () => {
  const mark = s.mark();
  assert.equal(await s.openScreen('VIEW-1003', 'cloud_notes'), true);
  await s.page.dblclick('#config_content .cloud-notes-content');
  assert.deepEqual(await s.page.evaluate(() => ({
    editor: jQuery('#config_content .note-editor').length,
    add: jQuery('#config_content .add-attachment').length,
    remove: jQuery('#config_content .attachment-delete').length,
  })), { editor: 0, add: 0, remove: 0 });
  assert.deepEqual(s.calls(mark, 'POST', 'devices/VIEW-1003/notes'), []);
});

test('labels: one POST 500 ms after the last key, shown in the header, the menu and a later read', async () => {
  assert.equal(await s.openScreen('OWN-1001', 'cloud_labels'), true);
  let mark = s.mark();
  const typed = await s.typeFast('#config_content .cloud-device-label input', 'Roof mast');
  await s.page.waitForFunction(() => jQuery('#config_content .save-status-text').text() !== '' &&
    jQuery('#config_content .save-status-text').text() !== 'Changes will be auto-saved to Cumulix.', null,
  { timeout: limits.call, polling: 20 });
  const saving = await s.page.evaluate(() => Date.now());
  assert.ok(saving - typed >= 450, `the save started ${saving - typed} ms after the last key`);
  await s.waitForSave();
  assert.deepEqual(s.calls(mark, 'POST', 'devices/OWN-1001/info/').map((entry) => entry.body), [{ label: 'Roof mast' }]);
  assert.equal(await s.page.evaluate(() => jQuery('#config_content .config-title-text').text()), 'Roof mast');
  assert.equal(await s.page.evaluate(() => quennix.deviceHierarchy['OWN-1001'].prettyName), 'Roof mast');

  // Sensor and channel labels the same way, once a sensor is picked.
  await s.page.click('#config_content .cloud-sensor-menu li[key="sensor1"]');
  await s.page.waitForSelector('#config_content .cloud-sensor-label input', { timeout: limits.call });
  await s.page.waitForSelector('#config_content .channel-table-item[channel="ch10"] input', { timeout: limits.call });
  assert.deepEqual(await s.page.evaluate(() => jQuery('#config_content .channel-table-item').toArray()
    .map((row) => jQuery(row).attr('channel'))), ['ch1', 'ch2', 'ch10', 'hist']);
  mark = s.mark();
  await s.typeFast('#config_content .cloud-sensor-label input', 'Tower');
  await s.typeFast('#config_content .channel-table-item[channel="ch2"] input', 'Gust');
  await s.waitForCalls(mark, 'POST', 'devices/OWN-1001/sensors/sensor1/channels/ch2/');
  await s.waitForCalls(mark, 'POST', 'devices/OWN-1001/sensors/sensor1/?');
  await s.waitForSave();
  assert.deepEqual(s.calls(mark, 'POST', 'devices/OWN-1001/sensors/sensor1/?').map((e) => e.body), [{ label: 'Tower' }]);
  assert.deepEqual(s.calls(mark, 'POST', 'devices/OWN-1001/sensors/sensor1/channels/').map((e) => e.body),
                   [{ label: 'Gust' }]);
  assert.equal(await s.page.evaluate(() => jQuery('#config_content .cloud-sensor-menu li[key="sensor1"]').text()),
               'Tower');

  // A later read shows all three.
  const read = await s.page.evaluate(async () => {
    const device = quennix.deviceHierarchy['OWN-1001'];
    const sensors = await new ApiRequestJSON(`${cloudConfig.api_server}/dashboard/devices/OWN-1001/sensors`, '').get();
    const channels = await new ApiRequestJSON(
      `${cloudConfig.api_server}/dashboard/devices/OWN-1001/sensors/sensor1/channels`, '').get();
    const list = await new ApiRequestJSON(`${cloudConfig.api_server}/dashboard/devices`, '').get();
    return { device: list.find((entry) => entry.serial === device.name).label, sensor: sensors[0].label,
             channel: channels.find((entry) => entry.name === 'ch2').label };
  });
  assert.deepEqual(read, { device: 'Roof mast', sensor: 'Tower', channel: 'Gust' });
});

test('data options: hidden flags; checking an empty low limit posts -100, unchecking deletes it', async () => {
  assert.equal(await s.openScreen('OWN-1001', 'cloud_options'), true);
  await s.page.click('#config_content .cloud-sensor-menu li[key="sensor1"]');
  await s.page.waitForSelector('#config_content .channel-table-item[channel="ch1"] .lowLimit input[type="checkbox"]',
                               { state: 'attached', timeout: limits.call });
  let mark = s.mark();
  await s.page.click('#config_content .sensor-hidden label');
  await s.waitForSave();
  assert.deepEqual(s.calls(mark, 'POST', 'devices/OWN-1001/sensors/sensor1/attributes/hidden/').map((e) => e.body),
                   [{ type: 'BOOL', value: true }]);
  mark = s.mark();
  await s.page.click('#config_content .channel-table-item[channel="ch1"] .channel-hidden label');
  await s.page.click('#config_content .channel-table-item[channel="ch1"] .lowLimit label');
  assert.equal(await s.page.inputValue('#config_content .channel-table-item[channel="ch1"] .lowLimit input[type="text"]'),
               '-100');
  const posted = await s.waitForCalls(mark, 'POST', 'devices/OWN-1001/sensors/sensor1/channels/ch1/attributes/lowLimit/');
  assert.deepEqual(posted.map((e) => e.body), [{ type: 'NUMBER', value: -100 }]);
  await s.waitForSave();
  assert.deepEqual(s.calls(mark, 'POST', 'devices/OWN-1001/sensors/sensor1/channels/ch1/attributes/hidden/')
    .map((e) => e.body), [{ type: 'BOOL', value: true }]);
  mark = s.mark();
  await s.page.click('#config_content .channel-table-item[channel="ch1"] .lowLimit label');
  await s.waitForCalls(mark, 'DELETE', 'devices/OWN-1001/sensors/sensor1/channels/ch1/attributes/lowLimit/');
  await s.waitForSave();
  assert.deepEqual(s.calls(mark, 'POST', 'devices/OWN-1001/sensors/sensor1/channels/ch1/attributes/lowLimit/'), []);
  const channel = await s.page.evaluate(async () => (await new ApiRequestJSON(
    `${cloudConfig.api_server}/dashboard/devices/OWN-1001/sensors/sensor1/channels`, '').get())
    .find((entry) => entry.name === 'ch1'));
  assert.deepEqual([channel.hidden, channel.lowLimit], [true, null]);
});

test('upload interval: 3 minutes is not saved, 4 minutes saves 240 s', async () => {
  assert.equal(await s.openScreen('W01500-0007', 'cloud_upload_interval'), true);
  assert.equal(await s.page.evaluate(() => jQuery('#config_content .cloud-upload-interval .qnInput-unitLabel').text()),
               'Minutes');
  assert.equal(await s.page.inputValue('#config_content .cloud-upload-interval input'), '5');
  const mark = s.mark();
  await s.typeFast('#config_content .cloud-upload-interval input', '3');
  await s.typeFast('#config_content .cloud-upload-interval input', '4');
  await s.waitForSave();
  assert.deepEqual(s.calls(mark, 'POST', 'devices/W01500-0007/info').map((e) => e.body), [{ uploadInterval: 240 }]);
  const list = await s.page.evaluate(() => new ApiRequestJSON(`${cloudConfig.api_server}/dashboard/devices`, '').get());
  assert.equal(list.find((entry) => entry.serial === 'W01500-0007').uploadInterval, 240);
});

test('usage alerts: a box posts its flag, a number its integer threshold', async () => {
  assert.equal(await s.openScreen('OWN-1001', 'cloud_usage_alerts'), true);
  const mark = s.mark();
  await s.page.click('#config_content .usage-alert-line[kind="api"] label');
  await s.waitForSave();
  await s.typeFast('#config_content .usage-alert-line[kind="mdp"] input[type="text"]', '5000');
  await s.waitForCalls(mark, 'POST', 'devices/OWN-1001/alerts/usage/', 2);
  await s.waitForSave();
  assert.deepEqual(s.calls(mark, 'POST', 'devices/OWN-1001/alerts/usage/').map((e) => e.body),
                   [{ api: { disabled: false } }, { mdp: { threshold: 5000 } }]);
});

test('a screen that cannot load says so and stays closed', async () => {
  const cases = [
    ['OWN-1001', 'cloud_usage_alerts', '/Cumulix/devices/OWN-1001/alerts/usage', 'Failed to load the Usage Alerts data.'],
    ['OWN-1001', 'cloud_permissions', '/Cumulix/configure/OWN-1001/userAccess', 'Failed to load the Permissions Info.'],
    ['OWN-1001', 'cloud_api', '/Cumulix/configure/OWN-1001/openDataAPIKeys', 'Failed to load the OpenData API Info.'],
    ['OWN-1001', 'cloud_notes', '/Cumulix/devices/OWN-1001/notes', 'Failed to load the Device Notes.'],
    ['MAN-1002', 'cloud_options', '/Cumulix/dashboard/devices/MAN-1002/sensors', 'Failed to load the Data Options Info.'],
    ['MAN-1002', 'cloud_alerts', '/Cumulix/devices/MAN-1002/alerts/threshold', 'Failed to load the Data Options Info.'],
  ];
  s.app.expectPageErrors({ match: /^console error: QuennixError/,
                          reason: 'the cloud service is made to refuse each screen\'s data, which the page logs' });
  for (const [device, tile, prefix, text] of cases) {
    assert.equal(await s.cloud.send(`${prefix}=500`), 'ok');
    assert.equal(await s.openScreen(device, tile), false, tile);
    assert.ok((await s.notices()).some((notice) => notice.includes('Communication Error') && notice.includes(text)),
              `${tile}: ${await s.notices()}`);
    assert.equal(await s.cloud.send('clear'), 'ok');
  }
});

test('a failed save blocks the screen until its retry saves the values as they are then', async () => {
  assert.equal(await s.openScreen('MAN-1002', 'cloud_labels'), true);
  assert.equal(await s.cloud.send('/Cumulix/devices/MAN-1002/info=500'), 'ok');
  await s.typeFast('#config_content .cloud-device-label input', 'First');
  await s.waitForSave('Error Saving Changes!');
  assert.deepEqual(await s.page.evaluate(() => ({
    retry: jQuery('#config_content .save-status-retry').is(':visible'),
    blocked: Boolean(jQuery('#config_content .cumulix-settings-body').data('blockUI.isBlocked')),
  })), { retry: true, blocked: true });
  assert.equal(await s.cloud.send('clear'), 'ok');
  await s.page.evaluate(() => jQuery('#config_content .cloud-device-label input').val('Second'));
  const mark = s.mark();
  await s.page.click('#config_content .save-status-retry');
  await s.waitForSave();
  assert.deepEqual(s.calls(mark, 'POST', 'devices/MAN-1002/info/').map((e) => e.body), [{ label: 'Second' }]);
  assert.equal(await s.page.evaluate(() => Boolean(jQuery('#config_content .cumulix-settings-body')
    .data('blockUI.isBlocked'))), false);
});

test('slow and malformed answers fail the save with their cause, and the program stays up', async () => {
  assert.equal(await s.openScreen('OWN-1001', 'cloud_usage_alerts'), true);
  for (const kind of ['slow', 'malformed']) {
    assert.equal(await s.cloud.send(`/Cumulix/devices/OWN-1001/alerts/usage=${kind}`), 'ok');
    await s.page.click('#config_content .usage-alert-line[kind="mdp"] label');
    await s.waitForSave('Error Saving Changes!');
    assert.equal(await s.cloud.send('clear'), 'ok');
    await s.page.click('#config_content .save-status-retry');
    await s.waitForSave();
  }
  await eventually(() => s.page.evaluate(() => quennix.api_fetchFrontendSettings().then(() => true)), limits.call);
});
