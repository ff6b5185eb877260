// The configuration screen against the simulator: a power change verified and applied to the device, the analog
// model's tabs, an invalid port row, the payload of two changes, a button function without a node, and leaving
// with changes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation, selectBaseStation, tile, notice, closeNotices, requestCount, configureScreen,
         openConfigure as openScreen } from './support.mjs';

let app;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  await app?.finish();
});

const screen = () => configureScreen(app);
const apply = () => screen().locator('#base-options-apply');

// The configuration requests since `mark`: method and body.
const configRequests = (mark) => app.page.evaluate((from) => window.__qnRequests.slice(from)
  .filter((r) => /\/config$/.test(r.route)).map((r) => ({ method: r.method, body: r.body })), mark);

const openConfigure = () => openScreen(app);

test('a power change: the same power sends nothing, another is verified once and applied to the device', async () => {
  const { name } = await addBaseStation(app, ['--eeprom', '94=16']);
  await selectBaseStation(app, name);
  const opened = await requestCount(app);
  await openConfigure();
  // Without buttons or analog ports: the Power tab alone, and only the transmit power is asked for.
  assert.deepEqual(await screen().locator('.base-options-tabs a').allInnerTexts(), ['Power']);
  const reads = await app.page.evaluate((from) => window.__qnRequests.slice(from)
    .filter((r) => r.method === 'GET' && /\/config$/.test(r.route)).map((r) => r.query), opened);
  assert.deepEqual(reads, ['?version=1&key=65536']);
  const power = screen().locator('.base-transmit-power');
  assert.equal(await power.inputValue(), '16');
  let mark = await requestCount(app);
  await power.selectOption('16');
  assert.deepEqual(await configRequests(mark), []);
  assert.equal(await apply().isDisabled(), true);

  await power.selectOption('10');
  await eventually(async () => !(await apply().isDisabled()));
  const verify = await configRequests(mark);
  assert.deepEqual(verify.map((r) => r.method), ['PUT']);
  assert.deepEqual(verify[0].body, [0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 10]);

  mark = await requestCount(app);
  await apply().click();
  assert.equal(await notice(app, 'Settings Applied'), 'The Base Station settings have been updated.');
  await closeNotices(app);
  assert.deepEqual((await configRequests(mark)).map((r) => r.method), ['POST']);
  assert.equal(await apply().isDisabled(), true);
  const word = await app.page.evaluate((baseName) => quennix.deviceHierarchy.local.baseStations[baseName]
    .api_readEeprom(94, QN.EepromFormat.uint16).then((read) => read.value), name);
  assert.equal(word, 10);
});

test('the analog model: its tabs, an invalid port row, two changes in one payload, a function without a node',
     async () => {
       // The short press of button 1 puts node 5 to sleep.
       const { name } = await addBaseStation(app, ['--model', 'kivoBase_101_analog', '--eeprom', '94=16', '--eeprom',
                                                   '236=0', '--eeprom', '256=5']);
       await selectBaseStation(app, name);
       await openConfigure();
       assert.deepEqual(await screen().locator('.base-options-tabs a').allInnerTexts(), ['Power', 'Analog', 'Buttons']);

       await screen().locator('.base-options-tabs a', { hasText: 'Analog' }).click();
       await screen().locator('.analog-pairing-enable').check();
       const port = screen().locator('tr.analog-port[port="1"]');
       await port.locator('.analog-port-enable').check();
       await port.locator('.analog-port-format').selectOption({ label: 'Calibrated' });
       await port.locator('.analog-port-3v').fill('3');
       assert.equal(await port.locator('.analog-port-status').innerText(), 'Invalid entry.');
       assert.equal(await screen().locator('#base-options-form-message').innerText(), 'Correct the issue above.');
       assert.equal(await apply().isDisabled(), true);
       assert.ok(await port.evaluate((row) => row.classList.contains('config-error')));

       // Leaving with changes asks first; keep editing stays, discard leaves.
       await app.page.locator(`#device_menu li[key="local${name}"] > a`).click();
       const ask = app.page.locator('.config-confirm');
       await ask.waitFor();
       assert.equal(await ask.locator('.modal-title').innerText(), 'Unsaved Changes');
       assert.equal(await ask.locator('.modal-body').innerText(), 'Are you sure you want to discard unsaved changes?');
       await ask.locator('.confirm-ok', { hasText: 'Discard' }).click();
       await tile(app, 'base_config').waitFor();
       await closeNotices(app);

       await openConfigure();
       const mark = await requestCount(app);
       await screen().locator('.base-transmit-power').selectOption('10');
       await screen().locator('.base-options-tabs a', { hasText: 'Buttons' }).click();
       const press = screen().locator('tr.button-press[button="1"][press="shortPress"]');
       await press.locator('.button-function').selectOption({ label: 'Cycle Power' });
       assert.equal(await press.locator('.button-node').isDisabled(), true);
       assert.equal(await press.locator('.button-broadcast').isDisabled(), true);
       await eventually(async () => (await configRequests(mark)).length === 2);
       const [first, second] = await configRequests(mark);
       assert.deepEqual(first.body.slice(0, 4), [0, 0, 0, 1]);
       assert.deepEqual(second.body.slice(0, 4), [0, 0, 0, 2]);
       // The short press of button 1 (0x70001): cycle power (7) and the node field's number.
       assert.equal(await press.locator('.button-node').inputValue(), '5');
       assert.deepEqual(second.body.slice(12), [0, 7, 0, 1, 0, 0, 0, 7, 0, 0, 0, 5]);
     });
