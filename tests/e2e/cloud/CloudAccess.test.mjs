// A cloud device's permissions, OpenData keys, notes with attachments, and units through the program against the
// cloud stand-in: each change shows in the stand-in's log and in a later read; notes pass the sanitiser before
// they are shown; the full key leaves the page with its dialog; a moved unit is deleted at its old start.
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

const users = () => s.page.evaluate(() => jQuery('#config_content .user-access-table tbody tr').toArray()
  .map((row) => jQuery(row).attr('user')));

test('permissions: an already listed user sends nothing; add, manage, remove and public access', async () => {
  assert.equal(await s.openScreen('OWN-1001', 'cloud_permissions'), true);
  assert.deepEqual(await users(), ['colleague@example.com']);
  let mark = s.mark();
  await s.page.selectOption('#config_content .user-access-select', 'colleague@example.com');
  await s.page.click('#config_content .add-user');
  await s.page.fill('#config_content .invite-user-name', 'new&odd=user@example.com');
  await s.page.click('#config_content .invite-user');
  await eventually(async () => (await users()).length === 2, limits.call);
  const added = s.calls(mark, 'POST', 'configure/OWN-1001/userAccess/');
  assert.deepEqual(added.map((e) => e.path), [
    '/Cumulix/configure/OWN-1001/userAccess/add/?version=1&username=new%26odd%3Duser%40example.com']);
  mark = s.mark();
  await s.page.click('#config_content .user-access-table tr[user="colleague@example.com"] .user-manage label');
  await s.waitForSave();
  await s.page.click('#config_content .user-access-table tr[user="new&odd=user@example.com"] .remove-user');
  await eventually(async () => (await users()).length === 1, limits.call);
  await s.page.click('#config_content .cloud-public-access .checkbox label');
  await s.waitForCalls(mark, 'POST', 'configure/OWN-1001/public/');
  await s.waitForSave();
  assert.equal(await s.page.getAttribute('#config_content .public-url', 'href'),
               await s.page.evaluate(() => `${cloudConfig.auth_server}/data/OWN-1001/`));
  const read = await s.page.evaluate(() => new ApiRequestJSON(`${cloudConfig.auth_server}/configure/OWN-1001/userAccess`,
                                                              '').get());
  assert.deepEqual(read.devicePermissions, { 'colleague@example.com': { manage: true, view: true } });
  assert.ok(s.calls(mark, 'POST', 'configure/OWN-1001/public/')[0].path.endsWith('publicAccess=enable'));
});

test('a manager sees the users read only and cannot open the OpenData screen', async () => {
  assert.equal(await s.openScreen('MAN-1002', 'cloud_permissions'), true);
  assert.deepEqual(await s.page.evaluate(() => ({
    add: jQuery('#config_content .user-access-add').length,
    manage: jQuery('#config_content .user-manage input').prop('disabled'),
    remove: jQuery('#config_content .remove-user').length,
  })), { add: 0, manage: true, remove: 0 });
  assert.equal((await s.openDevice('MAN-1002')).cloud_api, false);
});

test('OpenData keys: generated read-only and not, the full key only in the open dialog, deleted', async () => {
  assert.equal(await s.openScreen('OWN-1001', 'cloud_api'), true);
  assert.equal(await s.page.isVisible('#config_content .api-key-empty'), true);
  const consoleLines = [];
  const listen = (message) => consoleLines.push(message.text());
  s.page.on('console', listen);
  const keys = [];
  for (const readonly of [true, false]) {
    await s.page.click('#config_content .generate-api-key');
    await s.page.waitForSelector('.cloud-api-dialog .api-key-generate', { timeout: limits.call });
    if (readonly) await s.page.check('.cloud-api-dialog .api-key-readonly input');
    await s.page.click('.cloud-api-dialog .api-key-generate');
    await s.page.waitForFunction(() => /^[0-9a-f]{64}$/.test(jQuery('.cloud-api-dialog .api-key-field').val()), null,
                                 { timeout: limits.call, polling: 50 });
    keys.push(await s.page.inputValue('.cloud-api-dialog .api-key-field'));
    await s.page.click('.cloud-api-dialog .api-key-close');
    await s.page.waitForFunction(() => jQuery('.cloud-api-dialog').length === 0, null, { timeout: limits.call });
  }
  s.page.off('console', listen);
  assert.equal(await s.page.locator('#config_content .api-key-table tbody tr').count(), 2);
  assert.deepEqual(await s.page.evaluate(() => jQuery('#config_content .api-key-table tbody tr input').toArray()
    .map((box) => box.checked)), [true, false]);
  const html = await s.page.evaluate(() => document.documentElement.outerHTML);
  for (const key of keys) {
    assert.ok(!html.includes(key), 'the full key left the page with its dialog');
    assert.ok(!consoleLines.some((line) => line.includes(key)), 'the full key is never logged');
  }
  const mark = s.mark();
  await s.page.click('#config_content .api-key-table tbody tr >> nth=0 >> .delete-api-key');
  await s.page.click('.cloud-api-dialog .api-key-delete');
  await s.waitForCalls(mark, 'POST', 'configure/OWN-1001/openDataAPIKeys/remove/');
  await eventually(async () => (await s.page.locator('#config_content .api-key-table tbody tr').count()) === 1,
                   limits.call);
});

test('notes: saved 500 ms after an edit; script, event attributes and javascript: links show as text only', async () => {
  await s.page.evaluate(() => new ApiRequestJSON(`${cloudConfig.api_server}/devices/OWN-1001/notes`, '').post({
    notes: '<p>Mast 3<img src="x" onerror="window.__ran=1"><script>window.__ran=2</script>' +
           '<a href="javascript:window.__ran=3" id="bad">link</a></p>' }));
  assert.equal(await s.openScreen('OWN-1001', 'cloud_notes'), true);
  const shown = await s.page.evaluate(() => ({
    html: jQuery('#config_content .cloud-notes-content').html(), ran: window.__ran ?? null }));
  assert.equal(shown.ran, null);
  assert.ok(!/onerror|<script|javascript:/i.test(shown.html), shown.html);
  assert.ok(shown.html.includes('Mast 3'));
  await s.page.evaluate(() => jQuery('#config_content .cloud-notes-content a').trigger('click'));
  assert.equal(await s.page.evaluate(() => window.__ran ?? null), null);

  await s.page.dblclick('#config_content .cloud-notes-content');
  await s.page.waitForSelector('#config_content .note-editable', { timeout: limits.call });
  const mark = s.mark();
  await s.page.evaluate(() => jQuery('#config_content .cloud-notes-content').summernote('code', '<p>Mast 4</p>'));
  await s.waitForCalls(mark, 'POST', 'devices/OWN-1001/notes/');
  await s.waitForSave();
  assert.deepEqual(s.calls(mark, 'POST', 'devices/OWN-1001/notes/').map((e) => e.body), [{ notes: '<p>Mast 4</p>' }]);
  await s.page.click('#config_content .option-screen .options-title');
  await s.page.waitForFunction(() => jQuery('#config_content .note-editor').length === 0, null, { timeout: limits.call });
});

test('attachments: added, listed, downloaded and deleted', async () => {
  assert.equal(await s.openScreen('OWN-1001', 'cloud_notes'), true);
  assert.equal(await s.page.isVisible('#config_content .attachment-empty'), true);
  await s.page.click('#config_content .add-attachment');
  await s.page.setInputFiles('.add-attachment-modal .attachment-file',
                             { name: 'wiring.txt', mimeType: 'text/plain', buffer: Buffer.from('wires') });
  await s.page.click('.add-attachment-modal .attachment-upload');
  await s.page.waitForSelector('#config_content .attachment-name', { timeout: limits.call });
  await s.page.evaluate(() => jQuery('.add-attachment-modal').modal('hide'));
  await s.page.waitForSelector('.add-attachment-modal', { state: 'detached', timeout: limits.call });
  assert.deepEqual(await s.page.evaluate(() => jQuery('#config_content .attachment-name').toArray()
    .map((item) => jQuery(item).text())), ['wiring.txt']);
  const mark = s.mark();
  const download = s.page.waitForEvent('download', { timeout: limits.call });
  await s.page.click('#config_content .attachment-download');
  await download;
  const fetched = await s.waitForCalls(mark, 'GET', 'storage/');
  assert.equal(fetched.length, 1);
  await s.page.click('#config_content .attachment-delete');
  await s.page.click('.confirm-popup-grid button');
  await s.waitForCalls(mark, 'DELETE', 'devices/OWN-1001/notes/attachments/');
  await s.page.waitForSelector('#config_content .attachment-empty', { state: 'visible', timeout: limits.call });
});

test('units: a change posts the unit, a moved start deletes the old one, a taken start is refused', async () => {
  assert.equal(await s.openScreen('OWN-1001', 'cloud_units'), true);
  await s.page.click('#config_content .cloud-sensor-menu li[key="sensor1"]');
  const row = '#config_content .channel-table-item[channel="ch2"]';
  await s.page.waitForSelector(`${row} .unit-display`, { timeout: limits.call });
  const units = await s.page.evaluate(() => ({
    g: VEXA.WirelessTypes.CalCoef_Unit.accel_g, mps2: VEXA.WirelessTypes.CalCoef_Unit.accel_mPerSec2 }));
  let mark = s.mark();
  await s.page.selectOption(`${row} .unit-display`, String(units.mps2));
  const zero = 'devices/OWN-1001/sensors/sensor1/channels/ch2/streams/timeseries/units/0000000000/';
  await s.waitForCalls(mark, 'POST', zero);
  await s.waitForSave();
  assert.deepEqual(s.calls(mark, 'POST', zero).map((e) => e.body),
                   [{ preferred: 'Meters/Second Squared', stored: 'g', slope: 1, offset: 0 }]);

  mark = s.mark();
  const ch1 = '#config_content .channel-table-item[channel="ch1"]';
  await s.page.selectOption(`${ch1} .unit-stored`, String(units.mps2));
  const ch1Zero = zero.replace('/ch2/', '/ch1/');
  await s.waitForCalls(mark, 'POST', ch1Zero);
  await s.waitForSave();
  assert.deepEqual(s.calls(mark, 'POST', ch1Zero).map((e) => e.body),
                   [{ preferred: 'Milli-g', stored: 'Meters/Second Squared', slope: 1, offset: 0 }]);

  // The advanced editor: two units added within a minute, the first moved onto the second, then elsewhere.
  await s.page.click(`${row} .unit-advanced`);
  await s.page.waitForSelector('.advanced-units-cloud .add-unit', { timeout: limits.call });
  assert.equal(await s.page.isDisabled('.advanced-units-cloud tr.unit-row >> nth=0 >> .unit-delete'), true);
  mark = s.mark();
  await s.page.click('.advanced-units-cloud .add-unit');
  await eventually(async () => (await s.page.locator('.advanced-units-cloud tr.unit-row').count()) === 2, limits.call);
  await s.page.click('.advanced-units-cloud .add-unit');
  await eventually(async () => (await s.page.locator('.advanced-units-cloud tr.unit-row').count()) === 3, limits.call);
  const starts = s.calls(mark, 'POST', 'devices/OWN-1001/sensors/sensor1/channels/ch2/streams/timeseries/units/')
    .map((e) => BigInt(e.path.split('/units/')[1].split('/')[0]));
  assert.equal(starts.length, 2);
  assert.equal(starts[1] - starts[0], 60000000000n, 'the second unit starts a minute after the first');

  // Moving the second onto the first is refused.
  const first = await s.page.evaluate(() => jQuery('.advanced-units-cloud tr.unit-row').eq(1).attr('start'));
  await s.page.click('.advanced-units-cloud tr.unit-row >> nth=2');
  const taken = await s.page.evaluate((start) => {
    const d = new Date(Number(BigInt(start) / 1000000n));
    const p = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`;
  }, first);
  mark = s.mark();
  await s.page.fill('.advanced-units-cloud .unit-start', taken);
  assert.equal(await s.page.textContent('.advanced-units-cloud .unit-editor-message'),
               'Unit with this time already exists.');

  // Moving it two minutes on saves it there and deletes it at its old start.
  const moved = taken.replace(/:(\d\d)$/, (all, minutes) => `:${String((Number(minutes) + 5) % 60).padStart(2, '0')}`);
  const old = await s.page.evaluate(() => jQuery('.advanced-units-cloud tr.unit-row.active').attr('start'));
  await s.page.fill('.advanced-units-cloud .unit-start', moved);
  await s.waitForCalls(mark, 'DELETE', `devices/OWN-1001/sensors/sensor1/channels/ch2/streams/timeseries/units/${old}/`);
  await s.waitForSave();
  const posted = s.calls(mark, 'POST', 'devices/OWN-1001/sensors/sensor1/channels/ch2/streams/timeseries/units/');
  assert.equal(posted.length, 1);
  assert.equal(posted[0].body.effectiveTimestamp, posted[0].path.split('/units/')[1].split('/')[0]);
  const read = await s.page.evaluate(async () => (await new ApiRequestJSON(
    `${cloudConfig.api_server}/dashboard/devices/OWN-1001/sensors/sensor1/channels`, '').get())
    .find((entry) => entry.name === 'ch2').dataStreams[0].units.length);
  assert.equal(read, 3, 'the start of data and the two added units, the moved one once');

  // A slope of 0 is not saved.
  mark = s.mark();
  await s.typeFast('.advanced-units-cloud .unit-slope input', '0');
  await s.typeFast('.advanced-units-cloud .unit-offset input', '2');
  await s.page.click('.advanced-units-cloud .close');
  await s.page.waitForFunction(() => jQuery('.advanced-units-cloud').length === 0, null, { timeout: limits.call });
  assert.deepEqual(s.calls(mark, 'POST', 'devices/OWN-1001/sensors/sensor1/channels/ch2/'), []);
});
