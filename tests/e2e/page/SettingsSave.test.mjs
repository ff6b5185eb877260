// The page's settings saved through the real program 5 s after the last of a burst of changes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';

let app;

before(async () => (app = await sharedApp()));

after(() => app.finish());

test('three theme changes within 5 s give one settings save, 5 s after the last', async () => {
  const { page } = app;
  // Three choices of the theme box half a second apart (the menu's clicks are the shut-down test's). Each time is
  // taken before the choice, so the save's timer starts after it.
  const changes = await page.evaluate(async () => {
    window.__qnRequests.length = 0;
    const times = [];
    for (const theme of ['skin-vantor-dark', 'skin-vantor', 'skin-vantor-dark']) {
      times.push(performance.now());
      jQuery('#themeSelect').val(theme).trigger('change.select2').trigger('select2:select');
      if (!document.body.classList.contains(theme)) throw new Error(`${theme} was not applied`);
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
    return times;
  });
  assert.ok(changes.at(-1) - changes[0] < 5000, 'the three changes fell within 5 s');
  const saves = () => page.evaluate(() => window.__qnRequests.filter((r) => r.route === 'frontendSettings'));
  await page.waitForFunction(() => window.__qnRequests.some((r) => r.route === 'frontendSettings' && r.answered),
                             null, { timeout: 20000 });
  // A save per change would have come by now: the first change's timer ran out before the last change's.
  await page.waitForFunction((last) => performance.now() > last + 5500, changes.at(-1), { timeout: 20000 });
  const sent = await saves();
  assert.equal(sent.length, 1);
  assert.equal(sent[0].method, 'POST');
  assert.ok(sent[0].sent - changes.at(-1) >= 4995, `saved ${sent[0].sent - changes.at(-1)} ms after the last change`);
  const stored = JSON.parse(Buffer.from(sent[0].body.slice(4)).toString('utf8').replace(/\0+$/, ''));
  assert.equal(stored.theme, 'skin-vantor-dark');
  assert.deepEqual(Object.keys(stored).sort(), ['developerModeActive', 'lastActiveTab', 'loggedInUser', 'reconnectCumulix',
                                                'theme']);
});
