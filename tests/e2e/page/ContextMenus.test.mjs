// The header picture's "Refresh info (clear cache)" menu: each screen that shows a device builds it anew. Going back
// and forth between base stations from the device menu, even away from one that is still loading, leaves one such
// menu in the page, and that one refreshes the station shown.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation, selectBaseStation } from '../basestation/support.mjs';
import { logLines } from '../wireless/support.mjs';
import { openRefreshMenu } from '../support/devices.mjs';

let app;
let fast;
let slow;
const folder = mkdtempSync(join(tmpdir(), 'quennix-context-menus-'));
const logs = { fast: join(folder, 'fast.log'), slow: join(folder, 'slow.log') };

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  fast = await addBaseStation(app, ['--log', logs.fast]);
  // Serial number 2 (words 20 and 22); each answer comes late, so its screen is left while it loads.
  slow = await addBaseStation(app, ['--eeprom', '20=0', '--eeprom', '22=2', '--reply-delay', '1000',
                                    '--log', logs.slow]);
});

after(async () => {
  fast?.simulator.stop();
  slow?.simulator.stop();
  await app?.finish();
  rmSync(folder, { recursive: true, force: true });
});

const refreshMenus = () => app.page.locator('.dropdown-context', { hasText: 'Refresh info (clear cache)' });
const frames = () => app.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(
  () => requestAnimationFrame(resolve))));

// The station's reads of its firmware word (108), which the program's cache answers until a refresh clears it.
const firmwareReads = (log, from) => logLines(log, from).filter((line) => / 00 73 00 6C /.test(line)).length;

// Requests for a station's information that skip the program's cache.
const refreshes = (name) => app.page.evaluate((base) => window.__qnRequests.filter((r) => r.route.includes(base) &&
  r.route.endsWith('vexaInfo') && r.query.includes('resetCache=true')).length, name);

test('visiting stations again and again, even away from one still loading, leaves one refresh menu', async () => {
  const { page } = app;
  // Away from the slow station at once, before its screen has read it the first time; its reads go on and end.
  const featuresAnswered = () => page.evaluate((base) => window.__qnRequests.some((r) => r.route.includes(base) &&
    r.route.endsWith('features') && r.answered !== null), slow.name);
  await page.locator(`#device_menu li[key="local${slow.name}"] > a`).click();
  await eventually(() => page.evaluate(() => Boolean(quennix.configArea.childConfig)), 60000);
  await selectBaseStation(app, fast.name);
  await openRefreshMenu(app.page);
  await page.mouse.click(5, 5); // closes the menu as a user does
  await eventually(featuresAnswered, 60000);
  await frames();
  assert.equal(await refreshMenus().count(), 1, 'once the station left has been read');

  for (let visit = 0; visit < 4; visit++) {
    await selectBaseStation(app, (visit % 2 ? fast : slow).name);
    await openRefreshMenu(app.page);
    await page.mouse.click(5, 5);
    assert.equal(await refreshMenus().count(), 1, `after visit ${visit + 1}`);
  }

  // The menu left is the shown station's: it reads that station again past the program's cache, not the other.
  const before = { fast: await refreshes(fast.name), slow: await refreshes(slow.name) };
  const marks = { fast: logLines(logs.fast).length, slow: logLines(logs.slow).length };
  await (await openRefreshMenu(app.page)).click();
  await eventually(async () => (await refreshes(fast.name)) === before.fast + 1, 60000);
  assert.equal(await refreshes(slow.name), before.slow);
  // Where it lands: the shown station is read again, the other is not.
  await eventually(() => firmwareReads(logs.fast, marks.fast) > 0, 60000);
  assert.equal(firmwareReads(logs.slow, marks.slow), 0);
  await openRefreshMenu(app.page); // built again once the station is read
  assert.equal(await refreshMenus().count(), 1);
});
