// Closing the real program: the page saves dashboards, hierarchy and settings, then releases the closing window;
// what it saved is in the program's preferences afterwards.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { startApp, chooseTheme } from '../support/app.mjs';

let app;

before(async () => (app = await startApp()));

after(() => app.finish());

test('closing the program saves dashboards, hierarchy and settings, then releases the window',
     async () => {
  const { page } = app;
  // Stored: the dark theme on the home tab. Shown when the program closes: light, on the devices tab, not saved yet.
  await page.evaluate(async () => {
    quennix.settings.theme = 'skin-vantor-dark';
    quennix.changeTheme('skin-vantor-dark');
    jQuery('#themeSelect').val('skin-vantor-dark').trigger('change.select2');
    await quennix.api_setFrontendSettings();
  });
  await chooseTheme(page, 'Light');
  await page.waitForFunction(() => document.body.classList.contains('skin-vantor'));
  await page.click('#devices-link', { noWaitAfter: true });
  assert.equal(await app.stop(), 0);
  const log = app.consoleLog();
  const closingAt = log.indexOf('"Shutting down Quennix frontend"');
  assert.ok(closingAt >= 0, 'the close asked the page to shut down');
  const closing = log.slice(closingAt);
  const sent = [...closing.matchAll(/qn-request (\w+) (\S+)"/g)].map((m) => `${m[1]} ${m[2]}`)
    .filter((r) => !/activity|enumerate|kivos|basestations|sensors/.test(r));
  assert.deepEqual(sent, ['POST dashboardState', 'POST deviceHierarchyState', 'POST frontendSettings',
                          'POST frontendContinue']);

  // The light theme and the devices tab were saved by the shut-down itself (the debounced save had no time).
  const stored = JSON.parse(execFileSync('sqlite3', [join(app.dataFolder, 'preferences.db'),
                                                     'SELECT value FROM preferences WHERE key = 3;'], { encoding: 'utf8' }));
  assert.equal(stored.theme, 'skin-vantor');
  assert.equal(stored.lastActiveTab, 'devices-link');
});
