// The frequency screen against the simulator: a node announced on another channel is offered, the move is written
// to the base station and shows in the header and the device menu; channels 25 and 26 only where allowed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation, selectBaseStation, headerValue, tile, notice, closeNotices, backToMenu } from './support.mjs';

let app;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  await app?.finish();
});

const heard = (node) => eventually(() => app.page.evaluate((name) => {
  const local = quennix.deviceHierarchy.local;
  return Boolean(local.sensors[name]) && local.sensorFrequencyMap._find(local.sensors[name]) > 0;
}, node), 60000);

// The channels offered, a disabled one marked with "!".
const choices = () => app.page.evaluate(() => Array.from(document.querySelectorAll('#config_content .new-frequency option'),
                                                         (o) => `${o.textContent}${o.disabled ? '!' : ''}`));

async function openScreen() {
  await tile(app, 'base_freq_change').click();
  await app.page.locator('#config_content .base-frequency').waitFor();
}

// The framed write of EEPROM word 90, the radio channel, in the simulator's log.
const channelWrite = / 00 78 00 5A /;

test('with every node on its channel only the current one is offered, and nothing can be sent', async () => {
  const log = join(mkdtempSync(join(tmpdir(), 'quennix-frequency-')), 'base.log');
  const { name } = await addBaseStation(app, ['--log', log, '--eeprom', '20=7020', '--eeprom', '90=15',
                                              '--node', '310', '--node-eeprom', '310:90=15']);
  await heard('310');
  await selectBaseStation(app, name);
  await openScreen();
  const screen = app.page.locator('#config_content .base-frequency');
  assert.deepEqual(await choices(), ['15 (current)!']);
  const button = screen.locator('.change-frequency');
  assert.equal((await button.innerText()).trim(), 'Change to Frequency');
  assert.equal(await button.isDisabled(), true);
  await button.click({ force: true });
  // The click reached the page: a request it started would show before this answer does.
  assert.equal(await app.page.evaluate((baseName) => quennix.deviceHierarchy.local.baseStations[baseName]
    .api_getFrequency(), name), 15);
  assert.doesNotMatch(readFileSync(log, 'utf8'), channelWrite);
  assert.equal(await screen.locator('.current-frequency').innerText(), '15');
  await backToMenu(app);
});

test('a node heard on 20 moves the base station there: the device, the header and the menu follow', async () => {
  const { name } = await addBaseStation(app, ['--eeprom', '90=15', '--node', '300', '--node-eeprom', '300:90=20']);
  await heard('300');
  await selectBaseStation(app, name);
  await openScreen();
  const screen = app.page.locator('#config_content .base-frequency');
  assert.deepEqual(await choices(), ['15 (current)!', '20']);
  assert.equal(await screen.locator('.current-frequency').innerText(), '15');
  assert.match(await screen.locator('.selected-nodes').innerText(), /300/);
  const button = screen.locator('.change-frequency');
  assert.equal((await button.innerText()).trim(), 'Change to Frequency 20');
  await button.click();
  assert.equal(await notice(app, 'Frequency Changed'), 'Frequency successfully changed to 20');
  await closeNotices(app);
  assert.equal(await screen.locator('.current-frequency').innerText(), '20');
  const word = await app.page.evaluate((baseName) => quennix.deviceHierarchy.local.baseStations[baseName]
    .api_readEeprom(90, QN.EepromFormat.uint16).then((read) => read.value), name);
  assert.equal(word, 20);
  await app.page.locator(`#device_menu li[key="local${name}300"]`).waitFor({ state: 'attached' });
  await backToMenu(app);
  await eventually(async () => (await headerValue(app, 'Frequency')) === '20 (2.450 GHz)', 30000);
});

test('a legacy model offers channel 25 only in developer mode', async () => {
  const { name } = await addBaseStation(app, ['--model', 'kivoBase_104_usb', '--eeprom', '90=15', '--node', '301',
                                              '--node-eeprom', '301:90=25', '--node', '302', '--node-eeprom',
                                              '302:90=18']);
  await heard('301');
  await heard('302');
  await selectBaseStation(app, name);
  await openScreen();
  // Node 300 of the test before is on 20 now: the page knows the nodes of every base station.
  assert.deepEqual(await choices(), ['15 (current)!', '18', '20']);
  await backToMenu(app);
  await app.page.evaluate(() => { quennix.settings.developerModeActive = true; });
  await openScreen();
  assert.deepEqual(await choices(), ['15 (current)!', '18', '20', '25']);
  await app.page.evaluate(() => { quennix.settings.developerModeActive = false; });
  await backToMenu(app);
});
