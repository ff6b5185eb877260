// A soft reload of the page in the real program: it saves dashboards, hierarchy and settings as a shut-down does,
// keeps the window (no frontendContinue), and the restarted renderer starts the page again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { startApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';

let app;

before(async () => (app = await startApp()));

after(() => app.finish());

test('a soft reload saves the same three documents, keeps the window, and the page comes back', async () => {
  // The runtime's renderer hooks are in every document after the first.
  await app.reload();
  const { page } = app;
  await page.evaluate(() => {
    window.__qnBefore = true;
    console.log('reload requested');
  });
  page.evaluate(() => quennix.reload()).catch(() => {}); // the renderer goes away under it
  // The crashed page is gone from the first connection: each look connects afresh.
  await eventually(async () => {
    const browser = await chromium.connectOverCDP(`http://127.0.0.1:${app.port}`);
    try {
      const pages = browser.contexts().flatMap((c) => c.pages()).filter((p) => p.url().includes('/Quennix/index.html'));
      for (const again of pages) {
        if (await again.evaluate(() => Boolean(window.quennix && quennix.bootstrapSucess && !window.__qnBefore))
          .catch(() => false)) {
          return true;
        }
      }
      return false;
    } finally {
      await browser.close();
    }
  }, 60000);
  const log = app.consoleLog();
  const from = log.indexOf('"reload requested"');
  const upTo = log.indexOf('qn-request POST documentReady', from);
  assert.ok(from >= 0 && upTo > from, 'the page started again');
  const sent = [...log.slice(from, upTo).matchAll(/qn-request (\w+) (\S+)"/g)].map((m) => `${m[1]} ${m[2]}`)
    .filter((r) => !/activity|enumerate|kivos|basestations|sensors/.test(r));
  assert.deepEqual(sent, ['POST dashboardState', 'POST deviceHierarchyState', 'POST frontendSettings']);
  assert.doesNotMatch(log, /Shutting down Quennix frontend/);
});
