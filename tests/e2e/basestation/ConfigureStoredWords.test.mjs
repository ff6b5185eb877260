// The configuration screen on what the base station stores: the README's base station and the analog model as the
// simulator makes them open with their values, and a stored transmit power the screen cannot show is marked while
// the other settings apply and a chosen power is written.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator, addFromDialog, closeAddDevice } from '../support/devices.mjs';
import { addBaseStation, selectBaseStation, notice, closeNotices, backToMenu, configureScreen, configureTab,
         written, openConfigure as openScreen } from './support.mjs';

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
const power = () => screen().locator('.base-transmit-power');
const unreadable = () => screen().locator('.base-transmit-power-unreadable');
const errorNotices = () => app.page.locator('#gritter-notice-wrapper .gritter-item-wrapper.danger');

const openConfigure = () => openScreen(app);

const tab = (title) => configureTab(app, title);

async function applied() {
  await eventually(async () => !(await apply().isDisabled()));
  await apply().click();
  assert.equal(await notice(app, 'Settings Applied'), 'The Base Station settings have been updated.');
  await closeNotices(app);
}

test('the README base station, added from the dialog, opens its configuration with its stored power', async () => {
  const simulator = await startSimulator(['basestation', '--tcp', '0', '--node', '300', '--node-model',
                                          '300=kestro200', '--node', '301', '--node-model', '301=kestro200']);
  await addFromDialog(app.page, simulator.address);
  await closeAddDevice(app.page);
  const name = await eventually(() => app.page.evaluate(
    () => Object.keys(quennix.deviceHierarchy.local.baseStations)[0]), 60000);
  await selectBaseStation(app, name);
  await openConfigure();
  assert.equal(await power().inputValue(), '5');
  assert.equal(await unreadable().isVisible(), false);
  assert.equal(await apply().isDisabled(), true);
  assert.equal(await errorNotices().count(), 0);
  await backToMenu(app);
});

test('the analog model as it comes: pairing off, no timeout, every port unpaired, every button disabled', async () => {
  const { name } = await addBaseStation(app, ['--model', 'kivoBase_101_analog']);
  await selectBaseStation(app, name);
  await openConfigure();
  assert.equal(await power().inputValue(), '5');
  await tab('Analog');
  for (const box of ['.analog-pairing-enable', '.analog-timeout-enable', '.analog-exceedance-enable']) {
    assert.equal(await screen().locator(box).isChecked(), false, box);
  }
  assert.equal(await screen().locator('.analog-timeout-voltage').inputValue(), '0');
  const ports = screen().locator('tr.analog-port');
  assert.equal(await ports.count(), 8);
  assert.deepEqual(await ports.locator('.analog-port-enable').evaluateAll((boxes) => boxes.map((b) => b.checked)),
                   Array(8).fill(false));
  await tab('Buttons');
  const presses = screen().locator('tr.button-press');
  assert.equal(await presses.count(), 4);
  for (let i = 0; i < 4; ++i) {
    const press = presses.nth(i);
    assert.equal(await press.locator('.button-function option:checked').innerText(), 'Disabled');
    assert.equal(await press.locator('.button-broadcast').isChecked(), true);
  }
  assert.equal(await errorNotices().count(), 0);
  await backToMenu(app);
});

test('a stored power the screen cannot show is marked; another setting applies, then a chosen power', async () => {
  // Each its own serial number (word 22), so each is a base station of its own.
  const cases = [
    { words: ['22=2', '94=65535'], text: 'The stored transmit power could not be read. Choose one to set it.' },
    { words: ['22=3', '94=7'], text: 'The stored transmit power could not be read. Choose one to set it.' },
    // The European Union offers 10, 5 and 0 dBm.
    { words: ['22=4', '280=1', '94=20'],
      text: 'The stored transmit power (20 dBm) is not one this base station offers. Choose one to set it.' },
  ];
  for (const { words, text } of cases) {
    const log = join(mkdtempSync(join(tmpdir(), 'quennix-config-words-')), 'base.log');
    const { name } = await addBaseStation(app, ['--model', 'kivoBase_101_analog', '--log', log,
                                                ...words.flatMap((word) => ['--eeprom', word])]);
    await selectBaseStation(app, name);
    await openConfigure();
    assert.equal(await power().inputValue(), '', words.join(' '));
    assert.equal(await unreadable().innerText(), text);
    const group = screen().locator('.form-group', { has: app.page.locator('.base-transmit-power') });
    assert.ok(await group.evaluate((element) => element.classList.contains('has-error')));
    assert.equal(await apply().isDisabled(), true);

    // Button 1's short press enables the beacon (command 2, word 236); the power stays as it was, marked.
    await tab('Buttons');
    const press = screen().locator('tr.button-press[button="1"][press="shortPress"]');
    await press.locator('.button-function').selectOption({ label: 'Enable Beacon' });
    await applied();
    await written(log, 236, 2);
    assert.doesNotMatch(readFileSync(log, 'utf8'), / 00 78 00 5E /);
    await tab('Power');
    assert.equal(await unreadable().isVisible(), true);

    await power().selectOption('5');
    assert.equal(await unreadable().isVisible(), false);
    await applied();
    await written(log, 94, 5);
    await backToMenu(app);
    await openConfigure();
    assert.equal(await power().inputValue(), '5');
    assert.equal(await unreadable().isVisible(), false);
    assert.equal(await errorNotices().count(), 0);
    await backToMenu(app);
  }
});
