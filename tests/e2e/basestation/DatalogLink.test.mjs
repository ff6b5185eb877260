// The datalog download of a node, from its menu, when the link to the base station drops midway: the row and a
// notice say it failed within seconds, and after Reconnect a new download of the same node starts at once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp, expectPageErrors } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator, deviceRelay } from '../support/devices.mjs';
import { notice, closeNotices } from './support.mjs';
import { logLines, selectNode } from '../wireless/support.mjs';

let app;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  await app?.finish();
});

// The node's logged-data reads (command 0x0041) in the simulator's log.
const loggedReads = (lines) => lines.filter((line) => / 00 41 /.test(line)).length;

test('a link lost during a download fails the row at once; after Reconnect the download starts again', async () => {
  const node = '6941';
  // Whether the download's last read or the link's loss is seen first decides if this reason is logged.
  expectPageErrors({ match: /The datalog download of 6941 failed: /, reason: 'the test drops the link midway' });
  const log = join(mkdtempSync(join(tmpdir(), 'quennix-datalog-')), 'base.log');
  // A paced link keeps the download running long enough to lose the link midway.
  const simulator = await startSimulator(['basestation', '--tcp', '0', '--log', log, '--eeprom', '20=6940',
                                          '--idle-ms', '50', '--node', `${node}:rate=110`, '--node-model',
                                          `${node}=kestro200`, '--node-datalog', `${node}=2000000`,
                                          '--link-rate', '40000']);
  const relay = await deviceRelay(Number(simulator.address));
  const { page } = app;
  const name = await page.evaluate(async (port) => (await quennix.deviceHierarchy.local
    .api_connectIpDevice('127.0.0.1', port)).name, relay.port);
  await eventually(() => page.evaluate((address) => Boolean(quennix.deviceHierarchy.local.sensors[address]), node),
                   60000);
  await page.locator(`#device_menu li[key="local${name}${node}"]`).waitFor({ state: 'attached', timeout: 60000 });

  const screen = page.locator('#config_content .datalog-download');
  const text = () => screen.locator(`tr[data-node="${node}"] .datalog-status-text`).innerText();
  const button = screen.locator('.datalog-start');
  const openScreen = async () => {
    await selectNode(app, name, node);
    await page.locator('#config_content .config-menu-icon[tile-type="wireless_download"]').click();
    await screen.waitFor();
    await eventually(() => button.isEnabled(), 60000);
  };
  const downloading = () => eventually(async () => {
    const shown = /^Downloading\.\.\. (\d+\.\d\d)%$/.exec(await text());
    return shown !== null && Number(shown[1]) > 0;
  }, 120000);

  await openScreen();
  await button.click();
  await downloading();
  relay.program.destroy();
  // The failure shows within seconds, the reason with it.
  await eventually(async () => /^Failed to Complete Download \(\d+\.\d\d%\)$/.test(await text()), 15000);
  assert.match(await notice(app, 'Datalog Download'), /^The Datalog download operation failed\./);
  assert.equal(await button.innerText(), 'Download');
  await closeNotices(app);

  // Reconnect from the base station's header, then the same node again.
  await page.locator(`#device_menu li[key="local${name}"] > a`).click();
  const connect = page.locator('#config_content .connect-button');
  await eventually(async () => (await connect.innerText()) === 'Reconnect', 30000);
  await connect.click();
  await eventually(async () => (await connect.innerText()) === 'Disconnect', 60000);
  const mark = logLines(log).length;
  await openScreen();
  await button.click();
  await downloading();
  assert.ok(loggedReads(logLines(log, mark)) > 0);
  await button.click();
  await eventually(async () => /^Canceled \(\d+\.\d\d%\)$/.test(await text()), 60000);
  await closeNotices(app);
  // The relay's server closes once its last connection has.
  relay.program.destroy();
  await relay.close();
  simulator.stop();
});
