// The options menu of the running program: its items, the licences dialog over the licence file delivered
// beside the program, the version check against a stand-in versions document, and developer mode by its keys.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { sharedApp, xdrBytes } from '../support/app.mjs';
import { binary, eventually } from '../support/program.mjs';

let app;
let page;
const licences = JSON.parse(readFileSync(join(dirname(binary), 'res', 'licenses', 'licenses.json'), 'utf8')).licenses;

before(async () => {
  app = await sharedApp();
  page = app.page;
});

after(() => app.finish());

async function openMenu() {
  if (!(await page.locator('#mainMenuDropdown').isVisible())) {
    await page.click('#infoMenuDropdown');
  }
  await page.locator('#mainMenuDropdown').waitFor({ state: 'visible' });
}

async function openLicences() {
  await openMenu();
  await page.click('#licenseLink');
  await page.locator('.licenses-dialog').waitFor({ state: 'visible' });
}

async function closeLicences() {
  await page.locator('.licenses-dialog .close').click();
  await page.locator('.licenses-dialog').waitFor({ state: 'detached' });
}

test('the menu shows the versions, the theme choice, documentation and licences, and stays open on clicks', async () => {
  await openMenu();
  const items = await page.evaluate(() => ({
    version: document.querySelector('#quennixVersionStr').textContent,
    vexa: document.querySelector('#vexaVersionStr').textContent,
    theme: document.querySelector('.theme-option').firstChild.textContent +
           document.querySelector('.theme-option .select2-selection__rendered').textContent,
    docs: document.querySelector('#viewDocsBtn').textContent,
    licences: document.querySelector('#licenseInfo').textContent,
    developerShown: getComputedStyle(document.querySelector('#developerModeControl')).display !== 'none',
    statusShown: getComputedStyle(document.querySelector('#versionStatus')).display !== 'none',
  }));
  assert.deepEqual(items, { version: 'v16.1.0', vexa: 'using VEXA v67.1.0', theme: 'Theme: Light', docs: 'Documentation',
                            licences: 'Licenses', developerShown: false, statusShown: false });
  await page.click('#quennixVersionStr');
  assert.ok(await page.locator('#mainMenuDropdown').isVisible(), 'a click inside keeps the menu open');
  await page.hover('#quennixVersionStr');
  await page.locator('.tpd-tooltip', { hasText: 'Canvas2D:' }).waitFor({ state: 'visible' });
  assert.match(await page.locator('.tpd-tooltip', { hasText: 'Canvas2D:' }).innerText(), /Canvas2D: .\s+WebGL1: .\s+WebGL2: ./);
});

test('the licences dialog lists the licence file, and shows a text only when its entry is picked', async () => {
  await openLicences();
  const dialog = page.locator('.licenses-dialog');
  assert.equal(await dialog.locator('.modal-title').innerText(), 'Licenses');
  await page.waitForFunction((count) => document.querySelectorAll('#license-list a').length === count, licences.length);
  const listed = await page.evaluate(() => Array.from(document.querySelectorAll('#license-list a'),
                                                      (a) => [a.id, a.getAttribute('href'), a.textContent]));
  assert.deepEqual(listed, licences.map((l) => [l.id, `#list-${l.id}`, l.title]));
  assert.equal(await dialog.locator('#license-content .tab-pane.active').count(), 0, 'no text before a pick');

  // A text holding an address in angle brackets is shown whole.
  const record = licences.find((l) => l.content.includes('<')) || licences[0];
  await dialog.locator(`#license-list a[id="${record.id}"]`).click();
  const pane = dialog.locator('#license-content .tab-pane.active');
  assert.equal(await pane.count(), 1);
  assert.equal(await pane.locator('h4').textContent(), record.title);
  assert.equal(await pane.locator('pre.licenseContent').textContent(), record.content);
  assert.deepEqual(await dialog.locator('#license-list a.active').evaluateAll((a) => a.map((e) => e.id)), [record.id]);
  await closeLicences();
});

// Two more loads of the page: the versions document names the page's own version and the licence list is
// empty, then a newer version is named and the licences cannot be read.
test('the version check says "up to date" or offers a newer version; an empty or failed licence list shows an empty ' +
     'dialog', async () => {
  app.expectPageErrors({ match: /^console error: QuennixError: Unknown Error Occurred: no file\./,
                        reason: 'the licence list is stubbed to fail' });
  const shown = () => page.evaluate(() => {
    const visible = (selector) => getComputedStyle(document.querySelector(selector)).display !== 'none';
    return { status: visible('#versionStatus'), current: visible('#versionCurrent'), available: visible('#versionAvailable'),
             download: document.querySelector('#quennix-link').textContent,
             notes: document.querySelector('#release-notes-link').textContent,
             marked: document.querySelector('.dropdown.navbar-menu.info a i').classList.contains('color-vantor-orange') };
  });
  const rounds = [
    { version: { major: 16, minor: 1, patch: 0 }, licences: { status: 200, bytes: xdrBytes.string('{"licenses":[]}') },
      shown: { status: true, current: true, available: false, download: 'Download', notes: "What's New?", marked: false } },
    { version: { major: 16, minor: 2, patch: 0 },
      licences: { status: 500, body: { errorcode: '500-001', message: 'Unknown Error Occurred: no file.' } },
      shown: { status: true, current: false, available: true, download: 'Download v16.2.0',
               notes: "What's new in Quennix v16.2.0?", marked: true } },
  ];
  try {
    for (const round of rounds) {
      await app.stub({ 'GET Cumulix/versions/': { status: 200, body: { Quennix: round.version } },
                       'GET licenses': round.licences });
      await app.reload();
      await page.waitForFunction(() => getComputedStyle(document.querySelector('#versionStatus')).display !== 'none');
      assert.deepEqual(await shown(), round.shown);
      await openLicences();
      await page.waitForFunction(() => window.__qnRequests.some((r) => r.route === 'licenses' && r.answered));
      assert.equal(await page.locator('#license-list a').count(), 0);
      assert.ok(await page.locator('.licenses-dialog').isVisible());
      await closeLicences();
    }
  } finally {
    await app.stub({});
  }
});

test('the developer key sequence turns developer mode on, and its toggle turns it off', async () => {
  await page.click('#home_qn_icon');
  for (const key of ['ArrowUp', 'ArrowUp', 'ArrowDown', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'ArrowLeft', 'ArrowRight',
                     'b', 'a']) {
    await page.keyboard.press(key);
  }
  await page.locator('.gritter-item', { hasText: 'Developer Mode Active' }).waitFor({ state: 'visible' });
  assert.equal(await page.evaluate(() => quennix.settings.developerModeActive), true);
  await openMenu();
  assert.ok(await page.locator('#developerModeControl').isVisible());
  assert.equal(await page.evaluate(() => jQuery('#developerModeToggle').data('toggles').active), true);
  const logged = [];
  page.on('console', (message) => logged.push(message.text()));
  await page.click('#developerModeToggle');
  await page.waitForFunction(() => quennix.settings.developerModeActive === false);
  assert.ok(logged.includes('Developer Mode disabled'));
});

test('tabs, menus and dashboard switches hand nothing to the desktop; the documentation link does', async () => {
  const tabs = ['#devices-link', '#data-link', '#home-link', '#data-link'];
  for (const tab of tabs) {
    await page.click(tab, { noWaitAfter: true });
    await page.waitForFunction((id) => document.querySelector(id).parentElement.classList.contains('active'), tab);
  }
  await page.click('#cumulixIcon');
  await page.locator('.qn-login').waitFor({ state: 'visible' });
  await page.click('#cumulixIcon');
  await openMenu();
  await page.click('#infoMenuDropdown');

  // Dashboards shown by their names in the Dashboard menu, each link a "#".
  await page.locator('#dashboard_content').waitFor({ state: 'visible' });
  await page.click('#dashboardDropdownBtn');
  await page.click('#addDashboardBtn');
  const shown = () => page.locator('#dashboardDropdownBtn .selector-label').innerText();
  await page.waitForFunction(() => document.querySelector('#dashboardDropdownBtn .selector-label').textContent ===
                             'Dashboard 2');
  for (const name of ['Dashboard 1', 'Dashboard 2', 'Dashboard 1']) {
    if (!(await page.locator('#dashboard-list').isVisible())) await page.click('#dashboardDropdownBtn');
    await page.locator('#dashboard-list .dash-name', { hasText: new RegExp(`^${name}$`) }).click();
    await page.waitForFunction((wanted) => document.querySelector('#dashboardDropdownBtn .selector-label')
      .textContent === wanted && !document.querySelector('#dashboardDropdownBtn').disabled, name);
    assert.equal(await shown(), name);
  }
  assert.equal(new URL(page.url()).pathname, '/Quennix/index.html');
  assert.deepEqual(app.opened(), []);

  // The same opener takes a link to another site.
  await openMenu();
  const documentation = await page.locator('#viewDocsBtn').getAttribute('href');
  await page.click('#viewDocsBtn');
  await eventually(() => app.opened().length > 0, 30000);
  assert.deepEqual(app.opened(), [documentation]);
});
