// The first document of the program's window runs with the program's page script, whatever the load:
// restartRenderer, the key policy (F5, F11) and the outside-link policy work before any reload.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { availableParallelism } from 'node:os';
import { Worker } from 'node:worker_threads';
import { startProgram, eventually, limits, within } from './support/program.mjs';
import { recordingOpener } from './support/app.mjs';

// Keeps every core of this machine busy until the returned function is called.
function loadEveryCore() {
  const workers = Array.from({ length: availableParallelism() }, () => new Worker('for (;;) {}', { eval: true }));
  return () => Promise.all(workers.map((worker) => worker.terminate()));
}

test('under load the first document has restartRenderer, the key policy and the link policy',
  { timeout: limits.test }, async () => {
    const opener = recordingOpener();
    const stopLoad = loadEveryCore();
    const program = await startProgram({ env: { PATH: `${opener.folder}:${process.env.PATH}` } })
      .catch(async (error) => { await stopLoad(); opener.remove(); throw error; });
    try {
      const { page, browser } = program;
      assert.equal(await page.evaluate(() => typeof window.restartRenderer), 'function');

      // The page sees ordinary keys, never the ones the policy takes, and F5 does not reload it.
      await page.evaluate(() => {
        window.marker = 'first document';
        window.keysSeen = [];
        window.addEventListener('keydown', (e) => window.keysSeen.push(e.key));
      });
      await page.keyboard.press('F5');
      await page.keyboard.press('F11');
      await page.keyboard.press('a');
      await eventually(() => page.evaluate(() => window.keysSeen.includes('a')), limits.call);
      assert.deepEqual(await page.evaluate(() => window.keysSeen), ['a']);
      assert.equal(await page.evaluate(() => window.marker), 'first document');

      // F11 made the window full screen.
      const session = await page.context().newCDPSession(page);
      const { targetInfo } = await session.send('Target.getTargetInfo');
      const browserSession = await browser.newBrowserCDPSession();
      const windowState = async () => (await browserSession.send('Browser.getWindowForTarget',
        { targetId: targetInfo.targetId })).bounds.windowState;
      await eventually(async () => (await windowState()) === 'fullscreen', limits.call);
      await page.keyboard.press('F11');
      await eventually(async () => (await windowState()) === 'normal', limits.call);

      // A link to another site opens in the desktop's browser; the program stays on its page.
      await page.evaluate(() => {
        const link = document.createElement('a');
        link.id = 'outside';
        link.href = 'https://elsewhere.test/';
        link.textContent = 'outside';
        // Above the splash screen, which covers the page until it has booted.
        link.style.cssText = 'position: fixed; top: 0; left: 0; z-index: 2147483647';
        document.body.appendChild(link);
      });
      await within(page.click('#outside'), limits.call, 'the click');
      await eventually(() => opener.opened().length > 0, limits.call);
      assert.deepEqual(opener.opened(), ['https://elsewhere.test/']);
      assert.match(page.url(), /\/Quennix\/index\.html/);
      assert.equal(await page.evaluate(() => window.marker), 'first document');
    } finally {
      await stopLoad();
      await program.stop();
      program.cleanUp();
      opener.remove();
    }
  });
