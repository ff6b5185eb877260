// A wireless node's header and menu against simulated nodes: the header's rows, the feature tiles once each, a
// node on the other radio protocol, a node that does not answer, a set to idle that never ends, and developer
// mode's tile.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp, xdrBytes } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { notice, closeNotices, tile } from '../basestation/support.mjs';
import { addNodes, selectNode } from './support.mjs';

let app;
let base;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  // 322 speaks the other radio protocol; 323 sits on another channel, so it never answers on this one.
  base = await addNodes(app, [[321, 'nimbo201'], [322, 'pelto_200_8g'], [323, 'kestro200']],
                        ['--eeprom', '90=15', '--node-eeprom', '322:1024=1', '--node-eeprom', '323:90=20']);
});

after(async () => {
  await closeNotices(app);
  await app.page.evaluate(() => { quennix.settings.developerModeActive = false; });
  await app?.finish();
});

const view = () => app.page.evaluate(() => quennix.configArea.childConfig);
const tiles = () => app.page.evaluate(() => Object.keys(quennix.configArea.menu.buttonMap));
const headerRows = () => app.page.evaluate(() => Array.from(
  document.querySelectorAll('#config_content .config-info-table tr'),
  (row) => [row.querySelector('th').textContent, row.querySelector('td').textContent]));

const PRIMARY = ['wireless_start_sampling', 'wireless_config', 'wireless_set_idle', 'wireless_save_state',
                 'wireless_load_state', 'wireless_cycle_power', 'wireless_range', 'wireless_sleep', 'wireless_upgrade',
                 'wireless_read_write'];

test('a node: its header from address to frequency, and each feature tile once, also after a refresh', async () => {
  await selectNode(app, base.name, 321);
  const rows = await headerRows();
  assert.deepEqual(rows.map(([label]) => label), ['Node Address', 'Model', 'Features', 'Serial', 'Firmware',
                                                  'Frequency']);
  const values = Object.fromEntries(rows);
  assert.equal(values['Node Address'], '321');
  assert.equal(values.Model, 'Nimbo-201');
  assert.equal(values.Firmware, '12.45139');
  assert.match(values.Frequency, /^15\b/);
  // The model keeps no logged data: no download tile.
  const expected = [...PRIMARY, 'wireless_clear_histogram', 'wireless_autocal', 'wireless_communication_protocol'];
  await eventually(async () => (await tiles()).length >= expected.length, 30000);
  const built = await tiles();
  assert.deepEqual(built.slice(0, PRIMARY.length), PRIMARY);
  assert.deepEqual([...built].sort(), [...expected].sort());
  assert.ok(!built.includes('advanced_options'));

  // Developer mode adds its tile at the next load; a refresh adds nothing twice.
  await app.page.evaluate(() => { quennix.settings.developerModeActive = true; });
  await app.page.evaluate(() => quennix.configArea.childConfig.initialize(true));
  await eventually(async () => (await tiles()).includes('advanced_options'), 30000);
  const again = await tiles();
  assert.equal(again.length, new Set(again).size);
  assert.deepEqual([...again].sort(), [...expected, 'advanced_options'].sort());
  await app.page.evaluate(() => { quennix.settings.developerModeActive = false; });
  assert.deepEqual(await app.page.evaluate(() => Object.values(quennix.configArea.menu.buttonMap)
    .filter((built) => built.disabled).map((built) => built.type)), []);
});

test('a node on the other radio protocol leaves only the protocol switch enabled', async () => {
  await selectNode(app, base.name, 322);
  await eventually(async () => (await tiles()).includes('wireless_communication_protocol'), 30000);
  await eventually(() => app.page.evaluate(() => quennix.configArea.childConfig.commProtocolMismatch), 30000);
  const enabled = await app.page.evaluate(() => Object.values(quennix.configArea.menu.buttonMap)
    .filter((built) => !built.disabled).map((built) => built.type));
  assert.deepEqual(enabled, ['wireless_communication_protocol']);
  assert.match(await app.page.locator('#config_content .config-menu-warning').innerText(),
               /using different communication protocols/);
});

test('a node that does not answer: "Communication Failure", a retry, no feature tiles; set to idle times out',
     async () => {
       await app.page.evaluate(({ address, baseName }) => {
         const local = quennix.deviceHierarchy.local;
         quennix.deviceMenu.addSensor(local.sensors[address], local.baseStations[baseName], 'local');
       }, { address: '323', baseName: base.name });
       await app.page.locator(`#device_menu li[key="local${base.name}323"] > a`).dispatchEvent('click');
       assert.match(await notice(app, 'Communication Failure'), /^Failed to load device information for /);
       await app.page.locator('#config_content .retry-button').waitFor({ state: 'visible', timeout: 60000 });
       assert.deepEqual(await tiles(), PRIMARY);
       await closeNotices(app);

       // The operation never completes here (its status always answers "not complete"): ten minutes by the
       // button's own count, shortened for the test.
       const notComplete = await app.page.evaluate(() => QN.StatefulStatus.notComplete);
       const status = (route) => (route.request().method() === 'GET' ? route.fulfill({
         status: 200, contentType: 'application/octet-stream',
         body: Buffer.from([...xdrBytes.uint(notComplete), 0, 0, 0, 0]),
       }) : route.fallback());
       await app.page.route((url) => url.pathname.endsWith('/setToIdle'), status);
       await app.page.evaluate(() => {
         quennix.configArea.childConfig.setToIdleButton.timeout = 2000;
       });
       await tile(app, 'wireless_set_idle').click();
       assert.equal(await notice(app, 'Set to Idle Canceled'), 'The set to idle operation was canceled.');
       const state = await app.page.evaluate(() => {
         const button = quennix.configArea.childConfig.setToIdleButton;
         return { running: button.running, timer: button.timer,
                  disabled: Object.values(quennix.configArea.menu.buttonMap).filter((b) => b.disabled).length };
       });
       assert.deepEqual(state, { running: false, timer: 2000, disabled: 0 });
       await app.page.unrouteAll({ behavior: 'ignoreErrors' });
       await closeNotices(app);
     });

test('the EEPROM screen reads and writes a node\'s word through its base station', async () => {
  await selectNode(app, base.name, 321);
  await tile(app, 'wireless_read_write').click();
  const screen = app.page.locator('#config_content .config-window');
  await screen.locator('.eeprom-address').waitFor();
  await screen.locator('.eeprom-address').fill('94');
  await screen.locator('.eeprom-read').click();
  assert.equal(await notice(app, 'Successful Read'), 'Read the EEPROM value successfully');
  assert.equal(await screen.locator('.eeprom-value').inputValue(), '16');
  await screen.locator('.eeprom-value').fill('10');
  await screen.locator('.eeprom-write').click();
  assert.equal(await notice(app, 'Successful Write'), 'Wrote the EEPROM value successfully');
  const written = await app.page.evaluate(async (baseName) => quennix.deviceHierarchy.local.sensors['321']
    .api_readEeprom(94, QN.EepromFormat.uint16, baseName), base.name);
  assert.equal(written.value, 10);
  await closeNotices(app);
});

// Pictures the program draws itself (tools/images): the node without a picture of its own, and the CFC filter's
// frequency-response envelope. The header asks for the model's picture, which the program answers with the blank
// node, as it has none of its own.
test('the stand-in node picture and the CFC envelope load', async () => {
  await selectNode(app, base.name, 321);
  const header = app.page.locator('#config_content .config-image');
  await eventually(async () => /\/configurations\/\d+\/node\.png$/.test(await header.getAttribute('src') ?? ''), 30000);
  await eventually(() => header.evaluate((image) => image.complete && image.naturalWidth > 0), 30000);
  const same = await header.evaluate(async (shown) => {
    const blank = new Image();
    await new Promise((resolve, reject) => { blank.onload = resolve; blank.onerror = reject; blank.src = '/img/blank_node.png'; });
    const pixels = (image) => {
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      return Array.from(context.getImageData(0, 0, canvas.width, canvas.height).data).join();
    };
    return shown.naturalWidth === blank.naturalWidth && pixels(shown) === pixels(blank);
  });
  assert.ok(same, 'the header shows the blank node');
  const sizes = await app.page.evaluate((sources) => Promise.all(sources.map((source) => new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve([image.naturalWidth, image.naturalHeight]);
    image.onerror = () => resolve(null);
    image.src = source;
  }))), ['/img/blank_node.png', '/img/diagrams/channelFrequencyClassChart.png']);
  assert.deepEqual(sizes, [[160, 160], [320, 200]]);
  assert.equal(await app.page.evaluate(() => NodeConfigCfcFilter.CHART_IMAGE),
               '/img/diagrams/channelFrequencyClassChart.png');
});
