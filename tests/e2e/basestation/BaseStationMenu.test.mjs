// The base station's header and options menu against the simulator: the fixed tiles, those its features and its
// connection add (once each, also after a refresh), the data aggregator's, developer mode's, and a model the
// device library does not support.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation, selectBaseStation, headerValue, tile, notice, closeNotices } from './support.mjs';

let app;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  await app?.finish();
});

const builtTiles = () => app.page.evaluate(() => Object.keys(quennix.configArea.menu.buttonMap));
const refresh = () => app.page.evaluate(() => quennix.configArea.childConfig.initialize(true));

// The header's picture is the one of the model's name, and it loads.
async function headerPicture() {
  const picture = app.page.locator('#config_content .config-image');
  await eventually(() => picture.evaluate((image) => image.complete && image.naturalWidth > 0), 30000);
  return picture.getAttribute('src');
}

const fixedTiles = ['start_wireless', 'base_config', 'base_add_node', 'base_node_idle', 'base_freq_change',
                    'base_cycle_power', 'base_read_write', 'base_man_add_node', 'wireless_upgrade', 'byte_monitoring',
                    'record_binary'];

test('a base station: its header, the fixed tiles in order, then those of its features once each', async () => {
  const { name } = await addBaseStation(app, ['--eeprom', '90=15']);
  await selectBaseStation(app, name);
  assert.equal(await headerValue(app, 'Model'), 'KIVO-200-USB');
  assert.match(await headerValue(app, 'Serial'), /\d/);
  assert.match(await headerValue(app, 'Firmware'), /^\d+\.\d+$/);
  assert.match(await headerValue(app, 'Connection'), /127\.0\.0\.1/);
  assert.equal(await headerValue(app, 'Frequency'), '15 (2.425 GHz)');
  assert.equal(await headerPicture(), '/img/devices/kivoBase_200.png');
  const expected = [...fixedTiles, 'base_rf_sweep', 'base_communication_protocol', 'base_beacon_toggle_with_status'];
  await eventually(async () => (await builtTiles()).length === expected.length);
  assert.deepEqual(await builtTiles(), expected);
  assert.equal(await tile(app, 'record_binary').evaluate((t) => t.closest('.config-menu-group').getAttribute('group')),
               'advanced');
  await eventually(async () => /abled/.test(await tile(app, 'base_beacon_toggle_with_status')
    .locator('.beacon-status').innerText()));

  await refresh();
  assert.deepEqual(await builtTiles(), expected);
  // Developer mode adds the advanced options at the next load.
  await app.page.evaluate(() => { quennix.settings.developerModeActive = true; });
  await refresh();
  assert.deepEqual(await builtTiles(), [...expected, 'advanced_options']);
  await app.page.evaluate(() => { quennix.settings.developerModeActive = false; });
});

test('a data aggregator added by hand over TCP/IP has its control panel and its connection time-out', async () => {
  const { name } = await addBaseStation(app, ['--model', 'kivo_1000']);
  await selectBaseStation(app, name);
  assert.equal(await headerValue(app, 'Model'), 'KIVO-1000');
  assert.equal(await headerPicture(), '/img/devices/kivo_1000.png');
  await tile(app, 'kivo_timeout').waitFor();
  const tiles = await builtTiles();
  assert.equal(tiles.filter((type) => type === 'kivo_control_panel').length, 1);
  assert.ok(!tiles.includes('advanced_options'));
  // Only an address literal or a host name is opened.
  const urls = await app.page.evaluate(() => {
    const view = quennix.configArea.childConfig;
    const url = view.controlPanelUrl();
    view.connection = { ...view.connection, ipAddress: '127.0.0.1/../x' };
    return [url, view.controlPanelUrl()];
  });
  assert.deepEqual(urls, ['http://127.0.0.1', null]);
  // Such an address is not opened: the tile tells so.
  await tile(app, 'kivo_control_panel').click();
  assert.equal(await notice(app, 'KIVO Control Panel'), 'The control panel has no address that can be opened.');
  await closeNotices(app);
  // One the enumerator found (its connection managed) keeps the time-out it was given.
  const managed = await app.page.evaluate(() => {
    const view = quennix.configArea.childConfig;
    view.menu.removeButton('kivo_timeout');
    view.connection = { ...view.connection, ipAddress: '127.0.0.1', connectionManaged: true };
    view.addCustomOptions();
    return Object.keys(view.menu.buttonMap);
  });
  assert.ok(!managed.includes('kivo_timeout'));
  assert.ok(managed.includes('kivo_control_panel'));
});

test('a model the device library does not support: the menu keeps only what is safe, and the header offers a retry',
     async () => {
       const { name } = await addBaseStation(app, ['--model', 'kivoBase_mini']);
       await app.page.locator(`#device_menu li[key="local${name}"] > a`).click();
       await app.page.locator('#config_content .retry-button').waitFor({ state: 'visible', timeout: 60000 });
       const states = await app.page.evaluate(() => Object.fromEntries(Object.entries(quennix.configArea.menu.buttonMap)
         .map(([type, built]) => [type, !built.disabled])));
       assert.equal(states.base_cycle_power, true);
       assert.equal(states.base_read_write, true);
       assert.equal(states.base_config, false);
       assert.equal(states.base_freq_change, false);
       await closeNotices(app);
     });
