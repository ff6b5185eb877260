// The inertial device's tool screens against the real program and a simulated device: one hand-built command sent
// from the packet builder, the whole configuration exported through the save dialog's stand-in (under the name as
// typed) and imported again through the command selector, the startup save with its streaming choice, and the
// NTRIP dialog's password, its list of a caster's one mountpoint or of a record of the name alone, why a reload
// fails, casters that refuse or answer a mountpoint request with their table, and a session told wherever the user is.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator, addNetworkDevice, prettyNameOf, typeIntoBox } from '../support/devices.mjs';
import { startCaster } from '../support/caster.mjs';
import { notice as noticeText, closeNotices } from '../basestation/support.mjs';

let app;
let name;
let simulator;
const folder = mkdtempSync(join(tmpdir(), 'quennix-inertial-tools-'));
const exported = join(folder, 'settings.json');
const deviceLog = join(folder, 'device.log');

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  simulator = await startSimulator(['inertial', '--tcp', '0', '--model', 'model_opx_pw7_ins', '--log', deviceLog]);
  name = await addNetworkDevice(app.page, Number(simulator.address));
});

after(async () => {
  simulator?.stop();
  await app?.finish();
  rmSync(folder, { recursive: true, force: true });
});

async function openDevicePage() {
  const { page } = app;
  const row = page.locator(`#device_menu li[key="local${name}"]`);
  await row.waitFor({ state: 'attached', timeout: 30000 });
  await row.locator('> a').click();
  await page.locator('#config_content .config-title-text', { hasText: await prettyNameOf(page, name) }).waitFor();
}

async function openTile(tile) {
  await openDevicePage();
  await app.page.locator(`#config_content .config-menu-icon[tile-type="${tile}"]`).click();
}

test('a row of the packet builder asks the device for its information and shows the acknowledgement and bytes', async () => {
  const { page } = app;
  await openTile('gyx_packet_builder');
  const row = page.locator('#config_content tr.packet-row').first();
  await row.waitFor();
  const infoReads = (await app.requests()).filter((request) => request.method === 'GET' &&
                                                                request.route.endsWith(`/${name}/vexaInfo`));
  assert.ok(infoReads.length > 0 && infoReads.every((request) => request.status === 200), JSON.stringify(infoReads));
  await row.locator('.packet-set').fill('1');
  await row.locator('.packet-set').dispatchEvent('change');
  await row.locator('.packet-field').fill('03');
  await row.locator('.packet-field').dispatchEvent('change');
  await row.locator('.packet-response').fill('81');
  await page.locator('#config_content .packet-send').click();
  const details = page.locator('#config_content tr.packet-details').first();
  await eventually(async () => (await details.locator('.packet-ack').innerText()) === 'ACK - Success', 30000);
  const bytes = await details.locator('.packet-bytes').inputValue();
  assert.match(bytes, /^([0-9A-F]{2} )+[0-9A-F]{2}$/);
  // The device information holds the model name: readable in the character view.
  await details.locator('.packet-view').click();
  assert.ok((await details.locator('.packet-bytes').inputValue()).length > 20);
});

test('an export writes the device configuration where the save dialog chose', async () => {
  const { page } = app;
  await openTile('inertial_import_export');
  const path = exported;
  app.dialog.answer(path);
  await page.locator('#config_content .config-export').click();
  const title = page.locator('#config_content .config-export-section .status-title');
  await title.waitFor({ state: 'visible', timeout: 60000 });
  assert.match(await title.innerText(), /^Export Completed/);
  assert.ok(existsSync(path));
  const document = JSON.parse(readFileSync(path, 'utf8'));
  // A setting the device would not read keeps its member, empty, and is listed as failed.
  const unread = Object.values(document.state).filter((member) => member.commands.length === 0).map((member) => member.name);
  const failed = await page.locator('#config_content .config-export-section .import-export-status li').allInnerTexts();
  assert.ok(unread.every((name) => failed.some((shown) => name.toLowerCase().includes(shown.toLowerCase()) ||
                                                          shown.toLowerCase().includes(name.toLowerCase()))),
            `${unread} in ${failed}`);
  assert.deepEqual(Object.keys(document), ['document', 'device', 'state']);
  assert.equal(document.document.version, 1);
  assert.match(document.document.dateCreated, /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
  assert.ok(document.state['0C0F'].commands.every((packet) => /^7565[0-9A-F]+$/.test(packet)));
  assert.equal(document.device.serialNumber, name.slice(name.indexOf('-') + 1));
});

test('an export keeps the name typed in the save dialog, whatever its extension, and the import reads that file',
     async () => {
       const { page } = app;
       await openTile('inertial_import_export');
       const typed = join(folder, 'settings.backup');
       app.dialog.answer(typed);
       await page.locator('#config_content .config-export').click();
       const title = page.locator('#config_content .config-export-section .status-title');
       await title.waitFor({ state: 'visible', timeout: 60000 });
       assert.match(await title.innerText(), /^Export Completed/);
       assert.ok(JSON.parse(readFileSync(typed, 'utf8')).state['0C0F']);

       const section = page.locator('#config_content .config-import-section');
       await section.locator('.config-import-file').setInputFiles(typed);
       await eventually(async () => !(await section.locator('.config-import').isDisabled()), 30000);
       assert.match(await section.locator('.config-import-details').innerText(), /Serial Number/);
     });

async function notice(title) {
  const { page } = app;
  await page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: title }) }).last().waitFor();
}

test('an import lists the device commands by command set and group and reports what the file lacks', async () => {
  const { page } = app;
  const document = JSON.parse(readFileSync(exported, 'utf8'));
  assert.ok(document.state['0D10'], Object.keys(document.state).join());
  delete document.state['0D10'];
  document.state['0CFE'] = { name: 'Not a command', commands: ['7565'] };
  const lacking = join(folder, 'lacking.json');
  writeFileSync(lacking, JSON.stringify(document));

  await openTile('inertial_import_export');
  const section = page.locator('#config_content .config-import-section');
  await section.locator('.config-import-file').setInputFiles(lacking);
  await eventually(async () => !(await section.locator('.config-import').isDisabled()), 30000);
  await section.locator('.command-selector-toggle').click();
  const categories = await section.locator('.command-category > .checkbox').allInnerTexts();
  assert.ok(categories.some((text) => text.includes('OPX Commands')), categories.join('|'));
  assert.ok(categories.some((text) => text.includes('Estimation Filter Commands')), categories.join('|'));
  const groups = await section.locator('.command-groups .checkbox').allInnerTexts();
  for (const group of ['Sampling', 'General Settings', 'Calibration']) {
    assert.ok(groups.some((text) => text.includes(group)), groups.join('|'));
  }
  // The command the file lacks cannot be chosen; the others can.
  assert.ok(await section.locator('.command-selector-command[data-key="3344"]').isDisabled());
  assert.ok(!(await section.locator('.command-selector-command[data-key="3087"]').isDisabled()));
  // The time updates are no settings of a file.
  assert.equal(await section.locator('.command-selector-command[data-key="3108"]').count(), 0);

  await section.locator('.config-import').click();
  const title = section.locator('.status-title');
  await title.waitFor({ state: 'visible', timeout: 60000 });
  assert.equal(await title.innerText(), 'Import Completed With Warnings.');
  const status = await section.locator('.import-export-status').innerText();
  assert.match(status, /Not in File:\s*Vehicle Dynamics Mode/);
  assert.match(status, /Not Supported:[^]*\b0x0CFE\b/);

  // A file that cannot be read leaves nothing of the one before: no details, no outcome, no import.
  const details = section.locator('.config-import-details');
  const cases = [
    ['unreadable.json', '{ "state": ', 'Unable to parse inertial config file.'],
    ['other-model.json', JSON.stringify({ ...document, device: { ...document.device, modelNumber: '1234-0000' } }),
     /^The file is of model 1234-0000, not of this device's/],
  ];
  for (const [file, text, reason] of cases) {
    await section.locator('.config-import-file').setInputFiles(lacking);
    await eventually(async () => !(await section.locator('.config-import').isDisabled()), 30000);
    assert.match(await details.innerText(), /Serial Number/);
    writeFileSync(join(folder, file), text);
    await closeNotices(app);
    await section.locator('.config-import-file').setInputFiles(join(folder, file));
    const shown = await noticeText(app, 'Failed to read file');
    if (typeof reason === 'string') assert.equal(shown, reason, file);
    else assert.match(shown, reason, file);
    assert.equal(await details.innerText(), '', file);
    assert.ok(await section.locator('.import-export-status').isHidden(), file);
    assert.ok(await section.locator('.config-import').isDisabled(), file);
    assert.ok(!(await section.locator('.command-selector-command[data-key="3344"]').isDisabled()), file);
  }
});

test('saving as startup settings can change streaming for the save and gives every class its state back', async () => {
  const { page } = app;
  const read = () => page.evaluate(async (sensorName) => [...(await InertialStreamControl
    .read(quennix.deviceHierarchy.local.sensors[sensorName])).entries()], name);
  const before = await read();
  assert.ok(before.length > 0);
  const streaming = before.some(([, enabled]) => enabled);

  await openTile('inertial_import_export');
  await page.locator('#config_content .save-load-section .save-startup').click();
  const modal = page.locator('.save-load-confirm');
  await modal.waitFor({ state: 'visible' });
  const box = modal.locator('.stream-on-startup');
  assert.equal(await box.isChecked(), streaming);
  assert.ok(await modal.locator('.stream-warning').isHidden());
  await box.setChecked(!streaming);
  assert.ok(await modal.locator('.stream-warning').isVisible());
  const logged = readFileSync(deviceLog, 'utf8').length;
  await modal.locator('.confirm-action').click();
  await notice('Saved Startup Settings');
  await eventually(async () => JSON.stringify(await read()) === JSON.stringify(before), 30000);

  // Every class was set to the choice before the save, then given its own state back.
  const sent = readFileSync(deviceLog, 'utf8').slice(logged).split('\n').map((line) => {
    const write = /75 65 0C [0-9A-F]{2} 05 11 01 ([0-9A-F]{2}) (0[01])/.exec(line);
    if (write) return [parseInt(write[1], 16), write[2] === '01'];
    return /75 65 0C 03 03 30 03/.test(line) ? 'save' : null;
  }).filter((entry) => entry !== null);
  assert.deepEqual(sent, [...before.map(([dataClass]) => [dataClass, !streaming]), 'save', ...before]);
});

test('the NTRIP dialog never shows the stored password, only that one is saved, and can clear it', async () => {
  const { page } = app;
  const stored = await page.evaluate(async (sensorName) => {
    const sensor = quennix.deviceHierarchy.local.sensors[sensorName];
    await sensor.api_saveNtripClientSettings(JSON.stringify({ host: 'caster.example', hostPort: '2101',
                                                              username: 'user', password: 'Dialog-Secret-5150' }));
    return sensor.api_loadNtripClientSettings();
  }, name);
  assert.ok(!stored.includes('Dialog-Secret-5150'), stored);
  await openTile('inertial_ntrip_client');
  const modal = page.locator('.ntrip-dialog');
  await modal.waitFor({ state: 'visible' });
  const password = modal.locator('input[name="password"]');
  assert.equal(await password.inputValue(), '');
  assert.equal(await password.getAttribute('placeholder'), 'Saved password');
  assert.equal(await modal.locator('input[name="host"]').inputValue(), 'caster.example');

  // Cleared from the dialog: the stored secret is gone (without a secret service, its file too), the rest stays.
  const secretFile = join(app.dataFolder, 'ntrip-password.secret');
  const forget = modal.locator('.ntrip-forget-password');
  await forget.click();
  await forget.waitFor({ state: 'hidden' });
  assert.equal(await password.getAttribute('placeholder'), '');
  const after = JSON.parse(await page.evaluate((sensorName) => quennix.deviceHierarchy.local.sensors[sensorName]
    .api_loadNtripClientSettings(), name));
  assert.equal(after.passwordSet, false);
  assert.equal(after.host, 'caster.example');
  assert.equal(after.username, 'user');
  assert.ok(!existsSync(secretFile));
  await modal.locator('.ntrip-close').click();
  await modal.waitFor({ state: 'detached' });
  await openTile('inertial_ntrip_client');
  await modal.waitFor({ state: 'visible' });
  assert.equal(await password.getAttribute('placeholder'), '');
  assert.ok(await forget.isHidden());
  await modal.locator('.ntrip-close').click();
  await modal.waitFor({ state: 'detached' });
});

// The NTRIP dialog opened from its tile, with the caster's address typed in, then `steps`(dialog); the settings
// stored before come back after it, without a password.
async function withNtripDialog(caster, steps) {
  const { page } = app;
  const sensor = (call, ...args) => page.evaluate(([sensorName, method, values]) =>
    quennix.deviceHierarchy.local.sensors[sensorName][method](...values), [name, call, args]);
  const stored = JSON.parse((await sensor('api_loadNtripClientSettings')) || '{}');
  const modal = page.locator('.ntrip-dialog');
  try {
    await openTile('inertial_ntrip_client');
    await modal.waitFor({ state: 'visible' });
    await page.waitForFunction(() => Boolean(document.activeElement?.closest('.ntrip-dialog')));
    await modal.locator('input[name="host"]').fill('127.0.0.1');
    await modal.locator('input[name="hostPort"]').fill(String(caster.port));
    await steps(modal);
  } finally {
    if (await modal.isVisible()) await modal.locator('.ntrip-close').click();
    await modal.waitFor({ state: 'detached' });
    await sensor('api_closeNtripConnection').catch(() => {});
    await sensor('api_saveNtripClientSettings', JSON.stringify({ ...stored, password: '' }));
    await caster.close();
  }
}

// The reload's outcome: "Mountpoints Updated" or "Error getting mountpoints!", whichever shows.
async function reloadMountpoints(modal) {
  await closeNotices(app);
  await modal.locator('.ntrip-reload').click();
  const outcome = app.page.locator('.gritter-title', { hasText: /^(Mountpoints Updated|Error getting mountpoints!)$/ });
  await outcome.waitFor({ state: 'visible', timeout: 60000 });
  return outcome.innerText();
}

// The box's list, opened as a user does, takes `mountpoint` when it offers it.
async function chooseMountpoint(modal, mountpoint) {
  const { page } = app;
  await modal.locator('select[name="endpoint"] + .select2-container .select2-selection').click();
  const offered = page.locator('.select2-results__option');
  await offered.first().waitFor({ state: 'visible' });
  assert.deepEqual(await offered.allInnerTexts(), [mountpoint]);
  await offered.first().click();
  await eventually(async () => (await modal.locator('select[name="endpoint"] + .select2-container ' +
                                                    '.select2-selection__rendered').innerText()) === mountpoint, 30000);
}

test('a caster of one mountpoint: the reload lists it, and it is chosen from the list', async () => {
  const caster = await startCaster({ mountpoints: ['OWN_BASE'] });
  await withNtripDialog(caster, async (modal) => {
    assert.equal(await reloadMountpoints(modal), 'Mountpoints Updated');
    assert.deepEqual(caster.requests, ['GET / HTTP/1.1']);
    await chooseMountpoint(modal, 'OWN_BASE');
  });
});

// Bytes the serial line's device received, as its input log holds them.
function receivedBytes(log) {
  return existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean).length : 0;
}

test('a reload says why it brings no list, and a record of the name alone is a mountpoint', async () => {
  // As a caster started with no description lists its mountpoint.
  const bare = await startCaster({ records: ['STR;BARE;'] });
  const refusing = await startCaster({ tableStatus: 'HTTP/1.1 401 Unauthorized' });
  const empty = await startCaster();
  const gone = await startCaster();
  await gone.close();
  try {
    await withNtripDialog(bare, async (modal) => {
      assert.equal(await reloadMountpoints(modal), 'Mountpoints Updated');
      await chooseMountpoint(modal, 'BARE');
      for (const [caster, why] of [
        [gone, /^Error connecting to NTRIP server for Sourcetable request: Connection refused$/],
        [refusing, /^Error processing Sourcetable: HTTP\/1\.1 401 Unauthorized$/],
        [empty, /^The caster's sourcetable lists no mountpoint$/],
      ]) {
        await modal.locator('input[name="hostPort"]').fill(String(caster.port));
        assert.equal(await reloadMountpoints(modal), 'Error getting mountpoints!');
        assert.match(await noticeText(app, 'Error getting mountpoints!'), why);
      }
    });
    assert.deepEqual(refusing.requests, ['GET / HTTP/1.1']);
  } finally {
    await Promise.all([refusing.close(), empty.close()]);
  }
});

test('refusals: a wrong password and a mountpoint the caster answers with its table; nothing reaches the device and Started never shows', async () => {
  const { page } = app;
  const caster = await startCaster({ mountpoints: ['OWN_BASE'], login: { user: 'surveyor', password: 'Right-3321' } });
  // The serial line that would carry the corrections to the device.
  const input = join(folder, 'refusals-input.log');
  const line = await startSimulator(['inertial', '--pty', '--input-log', input]);
  try {
    await withNtripDialog(caster, async (modal) => {
      assert.equal(await reloadMountpoints(modal), 'Mountpoints Updated');
      await chooseMountpoint(modal, 'OWN_BASE');
      await modal.locator('input[name="username"]').fill('surveyor');
      await modal.locator('input[name="password"]').fill('Wrong-3321');
      await typeIntoBox(page, modal, 'select[name="devicePort"]', line.address);
      await modal.locator('.ntrip-connect').click();
      assert.match(await noticeText(app, 'NTRIP Connection Error'), / HTTP\/1\.0 401 Unauthorized$/);
      assert.deepEqual(caster.requests, ['GET / HTTP/1.1', 'GET /OWN_BASE HTTP/1.1']);
      assert.deepEqual(caster.logins, [{ user: 'surveyor', password: 'Wrong-3321' }]);
      await eventually(async () => (await modal.locator('.ntrip-connect').innerText()) === 'Connect', 30000);

      const started = page.locator('.gritter-title', { hasText: 'NTRIP Client Started' });
      assert.equal(await started.count(), 0);

      // A mountpoint it does not have, with the right login: it answers 200 with its table.
      await closeNotices(app);
      await modal.locator('input[name="password"]').fill('Right-3321');
      await typeIntoBox(page, modal, 'select[name="endpoint"]', 'GONE');
      await modal.locator('.ntrip-connect').click();
      assert.match(await noticeText(app, 'NTRIP Connection Error'),
                   /the caster does not offer the mountpoint "GONE" \(it answered with its sourcetable\)$/);
      assert.equal(caster.requests.at(-1), 'GET /GONE HTTP/1.1');
      await eventually(async () => (await modal.locator('.ntrip-connect').innerText()) === 'Connect', 30000);
      assert.equal(await started.count(), 0);
    });
    assert.equal(receivedBytes(input), 0, 'no byte of an answer reached the device');
  } finally {
    await line.stop();
  }
});

test('a session: Started once the caster accepts, a silent caster told while it goes on, its end told elsewhere', async () => {
  const { page } = app;
  const caster = await startCaster({ mountpoints: ['QUIET'], quiet: ['QUIET'] });
  const input = join(folder, 'session-input.log');
  const line = await startSimulator(['inertial', '--pty', '--input-log', input]);
  const controls = page.locator('#config_content .config-menu-icon[tile-type="inertial_ntrip_client"] .ntrip-stop');
  try {
    await withNtripDialog(caster, async (modal) => {
      await closeNotices(app);
      assert.equal(await reloadMountpoints(modal), 'Mountpoints Updated');
      await chooseMountpoint(modal, 'QUIET');
      await typeIntoBox(page, modal, 'select[name="devicePort"]', line.address);
      await modal.locator('.ntrip-connect').click();
      await noticeText(app, 'NTRIP Client Started');
      assert.equal(await modal.locator('.ntrip-connect').innerText(), 'Connected');
      assert.match(await noticeText(app, 'No NTRIP Correction Data'),
                   /: No correction data from the caster for 5 s\. The session goes on/);
      assert.equal(receivedBytes(input), 0);
      caster.resume();
      await noticeText(app, 'NTRIP Correction Data Resumed');
      await eventually(async () => receivedBytes(input) > 0, 30000);
      await modal.locator('.ntrip-close').click();
      await modal.waitFor({ state: 'detached' });
      await controls.waitFor({ state: 'visible' });

      // Elsewhere in the program, the caster ends the stream: told there, and the notice stays.
      await closeNotices(app);
      await page.click('#home-link', { noWaitAfter: true });
      caster.dropStreams();
      assert.match(await noticeText(app, 'NTRIP Connection Error'),
                   /ended: Error receiving\/forwarding correction data: the caster ended the stream$/);
      // Back on the device's page the tile, built again, shows no session, and the notice is still there.
      await page.click('#devices-link', { noWaitAfter: true });
      await openDevicePage();
      await page.locator('#config_content .config-menu-icon[tile-type="inertial_ntrip_client"]').waitFor();
      await eventually(async () => !(await controls.isVisible()), 30000);
      assert.equal(await page.locator('.gritter-title', { hasText: 'NTRIP Connection Error' }).count(), 1);
    });
  } finally {
    await line.stop();
  }
});
