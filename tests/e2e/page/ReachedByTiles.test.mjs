// Screens that other tests build with values of their own, reached here as a user reaches them: from the device
// menu and a tile of the options menu, with what that path passes, their effect checked on the simulated device.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation, selectBaseStation, tile, notice, closeNotices, backToMenu } from '../basestation/support.mjs';
import { logLines } from '../wireless/support.mjs';

let app;
let base;
const NODE = 745;
const log = join(mkdtempSync(join(tmpdir(), 'quennix-tiles-')), 'base.log');

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  // A transmit power written, as a base station from the factory has it; its node (of a firmware that has a
  // protocol setting) speaks the other radio protocol, so that a ping on the base station's own protocol goes
  // unanswered.
  base = await addBaseStation(app, ['--eeprom', '94=16', '--log', log, '--frequency', '16', '--node', String(NODE),
                                    '--node-model', `${NODE}=kestro200`, '--node-eeprom', `${NODE}:90=16`,
                                    '--node-firmware', `${NODE}=11.0.0`, '--node-protocol', `${NODE}=1`]);
});

after(async () => {
  await closeNotices(app);
  base?.simulator.stop();
  await app?.finish();
});

// Logged command lines (upper-case hex) that carry this EEPROM location and value, each as two bytes, high first.
const hex = (word) => word.toString(16).toUpperCase().padStart(4, '0').replace(/^(..)(..)$/, '$1 $2');
const linesWith = (from, location, value) => logLines(log, from)
  .filter((line) => line.includes(`${hex(location)} ${hex(value)}`));

test('a base station\'s EEPROM screen from its tile reads a word, writes one, and refuses a value out of range',
     async () => {
       const { page } = app;
       await selectBaseStation(app, base.name);
       await tile(app, 'base_read_write').click();
       const screen = page.locator('#config_content .config-window');
       await screen.locator('.eeprom-address').waitFor({ timeout: 60000 });
       assert.deepEqual(await screen.locator('.breadcrumb li').allInnerTexts(),
                        ['Devices', await page.locator('#config_content .config-title-text').innerText(),
                         'Read/Write EEPROM']);

       await screen.locator('.eeprom-address').fill('94');
       await screen.locator('.eeprom-read').click();
       assert.equal(await notice(app, 'Successful Read'), 'Read the EEPROM value successfully');
       assert.equal(await screen.locator('.eeprom-value').inputValue(), '16');
       await closeNotices(app);

       // Past a word's range: refused on the screen, nothing reaches the base station.
       const before = logLines(log).length;
       await screen.locator('.eeprom-value').fill('70000');
       await screen.locator('.eeprom-write').click();
       assert.equal(await notice(app, 'Failed to Write Value'), 'Value is too large for this data type');
       await closeNotices(app);
       assert.deepEqual(linesWith(before, 94, 70000 & 0xFFFF), []);

       await screen.locator('.eeprom-value').fill('12');
       await screen.locator('.eeprom-write').click();
       assert.equal(await notice(app, 'Successful Write'), 'Wrote the EEPROM value successfully');
       await closeNotices(app);
       assert.equal(linesWith(before, 94, 12).length, 1);
       // The base station keeps it.
       await screen.locator('.eeprom-value').fill('');
       await screen.locator('.eeprom-read').click();
       assert.equal(await notice(app, 'Successful Read'), 'Read the EEPROM value successfully');
       assert.equal(await screen.locator('.eeprom-value').inputValue(), '12');
       await closeNotices(app);
       // The power it had, as the next test expects it.
       await screen.locator('.eeprom-value').fill('16');
       await screen.locator('.eeprom-write').click();
       assert.equal(await notice(app, 'Successful Write'), 'Wrote the EEPROM value successfully');
       await closeNotices(app);
       await backToMenu(app);
     });

test('a node added from the base station\'s Add Node tile: pinged on both protocols, listed where it answered, the ' +
     'base station back on its own protocol', async () => {
  const { page } = app;
  const listed = () => page.evaluate((name) => Boolean(quennix.deviceHierarchy.local.sensors[name]), String(NODE));
  const before = logLines(log).length;
  await selectBaseStation(app, base.name);
  await tile(app, 'base_man_add_node').click();
  const screen = page.locator('#config_content .manual-add-node');
  await screen.waitFor({ timeout: 60000 });
  assert.equal(await screen.locator('.node-frequency').inputValue(), '16');
  await screen.locator('.node-address').fill(String(NODE));
  await screen.locator('.add-node-button').click();
  assert.equal(await notice(app, 'Node Added'), `Added Node ${NODE} on frequency 16`);
  await closeNotices(app);
  await eventually(listed, 60000);
  await page.locator(`#device_menu li[key="local${base.name}${NODE}"]`).waitFor({ state: 'attached', timeout: 60000 });
  const added = await page.evaluate((name) => {
    const node = quennix.deviceHierarchy.local.sensors[name];
    return { protocol: node.commProtocol, plus: VEXA.WirelessTypes.CommProtocol.zyntPlus,
             frequency: quennix.deviceHierarchy.local.sensorFrequencyMap.getFrequency(node) };
  }, String(NODE));
  assert.equal(added.protocol, added.plus);
  assert.equal(added.frequency, 16);
  // The base station tried the node's protocol (word 1024) and is back on its own, with the power it had.
  assert.ok(linesWith(before, 1024, 1).length >= 1, 'the other protocol was never tried');
  const word = (location) => page.evaluate(([name, at]) => quennix.deviceHierarchy.local.baseStations[name]
    .api_readEeprom(at, QN.EepromFormat.uint16).then((read) => read.value), [base.name, location]);
  assert.deepEqual([await word(1024), await word(94)], [0, 16]);
  await backToMenu(app);
});
