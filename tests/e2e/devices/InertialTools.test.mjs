// The inertial device's tool screens against the real program and a simulated device: one hand-built command sent
// from the packet builder, and the whole configuration exported through the save dialog's stand-in.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator, prettyNameOf } from '../support/devices.mjs';

let app;
let name;
let simulator;
const folder = mkdtempSync(join(tmpdir(), 'quennix-inertial-tools-'));

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link');
  simulator = await startSimulator(['inertial', '--tcp', '0', '--model', 'model_opx_pw7_ins']);
  name = await app.page.evaluate(async (port) => {
    const xdr = new XdrEncode();
    xdr.writeString('127.0.0.1');
    xdr.writeUint(port);
    const reply = await new ApiRequest(quennix.baseUrl, 'devices/local/ipDevice').post(xdr.payload);
    reply.readUint();
    return reply.readString();
  }, Number(simulator.address));
});

after(async () => {
  simulator?.stop();
  await app?.finish();
  rmSync(folder, { recursive: true, force: true });
});

async function openTile(tile) {
  const { page } = app;
  const row = page.locator(`#device_menu li[key="local${name}"]`);
  await row.waitFor({ state: 'attached', timeout: 30000 });
  await row.locator('> a').click();
  await page.locator('#config_content .config-title-text', { hasText: await prettyNameOf(page, name) }).waitFor();
  await page.locator(`#config_content .config-menu-icon[tile-type="${tile}"]`).click();
}

test('a row of the packet builder asks the device for its information and shows the acknowledgement and bytes', async () => {
  const { page } = app;
  await openTile('gyx_packet_builder');
  const row = page.locator('#config_content tr.packet-row').first();
  await row.waitFor();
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
  const path = join(folder, 'settings.json');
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

test('the NTRIP dialog never shows the stored password, only that one is saved', async () => {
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
  await modal.locator('.ntrip-close').click();
  await modal.waitFor({ state: 'detached' });
  await page.evaluate((sensorName) => quennix.deviceHierarchy.local.sensors[sensorName]
    .api_saveNtripClientSettings(JSON.stringify({ password: '' })), name);
});
