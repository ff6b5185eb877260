// The header picture's "Refresh info (clear cache)" menu: each screen that shows a device builds it anew. Going back
// and forth between base stations from the device menu, even away from one that is still loading, leaves one such
// menu in the page, and that one refreshes the station shown.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation, selectBaseStation } from '../basestation/support.mjs';

let app;
let fast;
let slow;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  fast = await addBaseStation(app);
  // Serial number 2 (words 20 and 22); each answer comes late, so its screen is left while it loads.
  slow = await addBaseStation(app, ['--eeprom', '20=0', '--eeprom', '22=2', '--reply-delay', '1000']);
});

after(async () => {
  fast?.simulator.stop();
  slow?.simulator.stop();
  await app?.finish();
});

const REFRESH = 'Refresh info (clear cache)';
const refreshMenus = () => app.page.locator('.dropdown-context', { hasText: REFRESH });
const frames = () => app.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(
  () => requestAnimationFrame(resolve))));

// Right-clicks the header picture until its menu shows (the menu is attached once the screen has read the device).
async function openRefreshMenu() {
  const picture = app.page.locator('#config_content section.content-header .config-header-image');
  const item = app.page.locator('.dropdown-context a:visible', { hasText: REFRESH });
  await eventually(async () => {
    await picture.click({ button: 'right' });
    return (await item.count()) === 1;
  }, 60000);
  return item;
}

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
  await openRefreshMenu();
  await page.mouse.click(5, 5); // closes the menu as a user does
  await eventually(featuresAnswered, 60000);
  await frames();
  assert.equal(await refreshMenus().count(), 1, 'once the station left has been read');

  for (let visit = 0; visit < 4; visit++) {
    await selectBaseStation(app, (visit % 2 ? fast : slow).name);
    await openRefreshMenu();
    await page.mouse.click(5, 5);
    assert.equal(await refreshMenus().count(), 1, `after visit ${visit + 1}`);
  }

  // The menu left is the shown station's: it reads that station again past the program's cache, not the other.
  const before = { fast: await refreshes(fast.name), slow: await refreshes(slow.name) };
  await (await openRefreshMenu()).click();
  await eventually(async () => (await refreshes(fast.name)) === before.fast + 1, 60000);
  assert.equal(await refreshes(slow.name), before.slow);
  await openRefreshMenu(); // built again once the station is read
  assert.equal(await refreshMenus().count(), 1);
});
