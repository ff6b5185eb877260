// The inertial sampling screen against the real program and simulated devices: the device's message format read
// into the tables, the time field fixed and written, Start saving the start-up settings and streaming, the streamed
// points reaching a page subscriber at the chosen rate.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addInertialSimulator, openDeviceOptions } from '../support/devices.mjs';

let app;
const folder = mkdtempSync(join(tmpdir(), 'quennix-inertial-sampling-'));
const dump = join(folder, 'settings.txt');
const devices = {};

const add = (args) => addInertialSimulator(app.page, args);

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  // The sensor class streams two vectors without a time field from power-on.
  devices.main = await add(['--stream', '0x80:0x04/10+0x05/10', '--settings-out', dump]);
});

after(async () => {
  for (const device of Object.values(devices)) device.simulator.stop();
  await app?.finish();
  rmSync(folder, { recursive: true, force: true });
});

async function openSampling(name) {
  const { page } = app;
  await openDeviceOptions(page, name);
  await page.locator('#config_content .config-menu-icon[tile-type="inertial_start"]').click();
  await page.locator('.sampling-table').first().waitFor({ timeout: 60000 });
}

async function notice(title) {
  const { page } = app;
  const item = page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: title }) }).last();
  await item.waitFor({ timeout: 60000 });
  return item.innerText();
}

const routesOf = (requests, name, method, route) => requests.filter(
  (r) => r.method === method && r.route === `devices/local/sensors/${name}/${route}`);

test('the sensor table reads the device format, Fix adds the time field, Apply writes it first', async () => {
  const { page } = app;
  await openSampling(devices.main.name);
  const sensorTable = page.locator('.sampling-table').first();
  await sensorTable.locator('.sampling-alert-text', { hasText: 'The time field is not enabled.' }).waitFor({ timeout: 30000 });
  const rows = await sensorTable.locator('.sampling-channel-row').count();
  assert.equal(rows, 2);
  await sensorTable.locator('.sampling-fix').click();
  await eventually(async () => (await sensorTable.locator('.sampling-time-field').isChecked()), 10000);
  const rates = await sensorTable.locator('tbody select').evaluateAll((selects) => selects.map((s) => s.value));
  assert.equal(new Set(rates).size, 1, rates.join());
  assert.ok(await page.locator('.sampling-apply').isEnabled());

  await page.locator('.save-as-startup').uncheck();
  const before = (await app.requests()).length;
  await page.locator('.sampling-apply').click();
  await notice('Settings Applied');
  const posted = routesOf((await app.requests()).slice(before), devices.main.name, 'POST', 'config');
  assert.equal(posted.length, 1);
  // The first channel of the sensor class is its time field 0x80D3.
  const body = Buffer.from(posted[0].body).toString('hex');
  assert.match(body, /0000008000000003000080d3/);

  devices.main.simulator.stop();
  await eventually(() => existsSync(dump), 30000);
  const line = readFileSync(dump, 'utf8').split('\n').find((entry) => /^0c0f 80\b/.test(entry)) || '';
  assert.match(line, /^0c0f 80 (80)?03d3/, line);
  devices.main = await add(['--stream', '0x80:0x04/10+0x05/10']);
});

test('Start without changes saves the start-up settings and streams; points arrive at the rows\' rate', async () => {
  const { page } = app;
  await openSampling(devices.main.name);
  await page.locator('.sampling-table').first().locator('.sampling-channel-row').first().waitFor();
  assert.ok(await page.locator('.save-as-startup').isChecked());
  const before = (await app.requests()).length;
  await page.evaluate((name) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    window.__samplingPoints = [];
    window.__samplingSubscriber = {
      updateUI(monitored) {
        // One value of the vector: its x.
        const [first] = Object.keys(monitored[0x8004] || {}).sort();
        for (const point of first === undefined ? [] : monitored[0x8004][first]) {
          window.__samplingPoints.push([point.collectedTime, point.value]);
        }
      },
    };
    sensor.monitoredDataSubscribers.add(window.__samplingSubscriber);
    // Streamed packets go to the page while some screen holds a poll request, as the quick view does.
    return sensor.api_addContinuousPollRequest('sampling-test', [0x8004]);
  }, devices.main.name);
  await page.locator('.sampling-start').click();
  await notice('Inertial Node Started');
  const requests = (await app.requests()).slice(before);
  assert.equal(routesOf(requests, devices.main.name, 'POST', 'config').length, 0);
  assert.equal(routesOf(requests, devices.main.name, 'POST', 'saveSettingsAsStartup').length, 1);
  assert.equal(routesOf(requests, devices.main.name, 'POST', 'stream').length, 1);

  // Two seconds of device time, counted by the points' own times.
  const points = await eventually(async () => {
    const seen = await page.evaluate(() => window.__samplingPoints);
    return seen.length > 0 && seen[seen.length - 1][0] - seen[0][0] > 2.5e9 ? seen : null;
  }, 60000);
  await page.evaluate((name) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    sensor.monitoredDataSubscribers.delete(window.__samplingSubscriber);
    return sensor.api_removeContinuousPollRequest('sampling-test');
  }, devices.main.name);
  const rate = await page.evaluate(() => quennix.configArea.childConfig.sections.values().next().value.tables[0]
    .rows.values().next().value.selector.rate.samplesPerSecond());
  const start = points[0][0];
  const inWindow = points.filter(([time]) => time >= start + 0.25e9 && time < start + 2.25e9).length;
  assert.ok(Math.abs(inWindow / 2 - rate) <= rate * 0.05, `${inWindow} points in 2 s at ${rate} Hz`);
  assert.ok(new Set(points.map(([, value]) => value)).size > 1, 'the values change from push to push');
});

test('Apply Support Channels asks first, writes the support format and reads the channels again', async () => {
  const { page } = app;
  // A serial of its own: with the default one it would be the same sensor as the main device, and the page's
  // requests would reach the main simulator.
  const serial = devices.main.name.replace(/^inertial-/, '').replace(/\.\d+$/, '.00002');
  const supportDump = join(folder, 'support.txt');
  devices.support = await add(['--serial', serial, '--settings-out', supportDump]);
  assert.notEqual(devices.support.name, devices.main.name);
  await openSampling(devices.support.name);
  const sensorTable = page.locator('.sampling-table').first();
  await sensorTable.locator('.sampling-channel-row').first().waitFor({ timeout: 30000 });
  const dialog = page.locator('.save-load-confirm');
  const before = (await app.requests()).length;

  await page.locator('.apply-support-channels').click();
  await dialog.locator('.modal-title', { hasText: 'Apply Support Channels' }).waitFor({ timeout: 30000 });
  await dialog.locator('.confirm-cancel').click();
  await dialog.waitFor({ state: 'detached', timeout: 30000 });
  assert.equal(routesOf((await app.requests()).slice(before), devices.support.name, 'POST', 'factoryStreaming').length, 0);

  await page.locator('.apply-support-channels').click();
  assert.match(await dialog.locator('.modal-body').innerText(), /This will overwrite the current channel configuration\./);
  await dialog.locator('.save-startup').uncheck();
  await dialog.locator('.confirm-action').click();
  await notice('Channels Applied');
  const requests = (await app.requests()).slice(before);
  assert.equal(routesOf(requests, devices.support.name, 'POST', 'factoryStreaming').length, 1);
  assert.equal(routesOf(requests, devices.support.name, 'POST', 'saveSettingsAsStartup').length, 0);
  assert.equal(await page.locator('.save-as-startup').isChecked(), false);
  const later = (await app.requests()).slice(before).filter((r) => r.route.includes(devices.support.name))
    .map((r) => `${r.method} ${r.route.split('/').pop()}`);
  // The channels are read again after the write.
  assert.ok(later.indexOf('GET config') > later.indexOf('POST factoryStreaming'), later.join(', '));
  // The support format of the sensor class: three vectors and the correlation time stamp, a time field the table
  // does not offer outside developer mode, so three rows.
  const rowFields = () => sensorTable.locator('.sampling-channel-row')
    .evaluateAll((rows) => rows.map((row) => Number(row.getAttribute('data-field'))));
  await eventually(async () => JSON.stringify(await rowFields()) === JSON.stringify([0x8004, 0x8005, 0x8006]), 30000)
    .catch(async () => assert.fail(`rows ${(await rowFields()).map((f) => f.toString(16)).join(', ')}`));
  devices.support.simulator.stop();
  await eventually(() => existsSync(supportDump), 30000);
  const line = readFileSync(supportDump, 'utf8').split('\n').find((entry) => /^0c0f 80\b/.test(entry)) || '';
  assert.match(line, /^0c0f 80 8004(04|05|06|12)/, line);
  delete devices.support;
});
