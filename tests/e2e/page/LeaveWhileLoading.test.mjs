// Leaving a screen before it has loaded: a node's configuration screen whose reads come back slowly is left from
// the device menu at once. Nothing is asked (nothing could have been changed yet), the place the user went to stays
// shown once the abandoned screen's reads end, and the node's screen opens normally afterwards; left the same way
// once loaded and changed, it does ask.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addNodes, selectNode, logLines, writesIn } from '../wireless/support.mjs';

let app;
let base;
const NODE = 731;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  // Every command for a node is answered late: the configuration screen takes some seconds to read the node.
  base = await addNodes(app, [[NODE, 'kestro200']], ['--base-received', '250']);
});

after(async () => {
  base?.simulator.stop();
  await app?.finish();
});

const tile = (type) => app.page.locator(`#config_content .config-menu-icon[tile-type="${type}"]`);
// Any question before leaving, from the moment it is built (before its fade-in ends).
const unsavedDialog = () => app.page.locator('.config-confirm');
const baseRow = () => app.page.locator(`#device_menu li[key="local${base.name}"] > a`);

test('a screen left while it loads asks nothing, and what the user went to stays shown', async () => {
  const { page } = app;
  await selectNode(app, base.name, NODE);
  // Every read of the node's settings waits until the test lets it go: a slow node, whatever the program has
  // already read of it. Held where every request of the page goes (the page's classes are frozen), for every
  // request of the node's configuration: on a loaded machine another read of the node could come first.
  await page.evaluate((node) => {
    const send = window.fetch;
    const config = new RegExp(`/sensors/0*${node}/config\\?`);
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    window.fetch = function (input, ...rest) {
      const url = typeof input === 'string' ? input : input.url;
      return config.test(url) ? released.then(() => send.call(this, input, ...rest)) : send.call(this, input, ...rest);
    };
    window.__releaseConfigRead = () => {
      window.fetch = send;
      release();
    };
  }, String(NODE));
  await tile('wireless_config').click();
  // The tile animates while the screen reads the node.
  await eventually(() => page.evaluate(() => Boolean(quennix.configArea.loadingScreen)), 60000);

  // The user goes to the base station instead.
  await baseRow().click();
  const where = await eventually(async () => {
    if (await unsavedDialog().count()) return 'asked';
    return (await tile('base_config').isVisible()) ? 'base station' : null;
  }, 60000);
  assert.equal(where, 'base station');

  // The abandoned screen's reads end; the base station's menu stays, and no node screen shows over it.
  await page.evaluate(() => window.__releaseConfigRead());
  await eventually(() => page.evaluate(() => quennix.configArea.loadingScreen === null), 60000);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.equal(await unsavedDialog().count(), 0);
  assert.equal(await tile('base_config').isVisible(), true);
  assert.equal(await page.locator('#config_content .config-window').isVisible(), false);
  assert.equal(await page.evaluate(() => quennix.configArea.configDeviceName), base.name);

  // The node's screen still opens and loads as before.
  await selectNode(app, base.name, NODE);
  await tile('wireless_config').click();
  await page.locator('#config_content .node-options-form').waitFor({ timeout: 60000 });
  await eventually(() => page.evaluate(() => quennix.configArea.loadingScreen === null), 60000);
  assert.equal(await page.locator('#config_content .config-window').isVisible(), true);

  // Loaded and changed, the same way out asks; the question is the one looked for above.
  await page.locator('#config_content .nav-tabs a', { hasText: 'Power' }).click();
  const mode = page.locator('#node-config-default-mode select');
  const other = await mode.evaluate((select) => [...select.options].find((o) => !o.selected && !o.disabled).label);
  const mark = logLines(base.log).length;
  await mode.selectOption({ label: other });
  await eventually(() => page.evaluate(() => quennix.configArea.childConfig.changed > 0), 60000);
  await baseRow().click();
  const dialog = unsavedDialog();
  await dialog.waitFor({ timeout: 60000 });
  assert.equal(await dialog.locator('.modal-title').innerText(), 'Unsaved Changes');
  await dialog.locator('.confirm-ok').click();
  await tile('base_config').waitFor({ timeout: 60000 });
  assert.equal(await page.evaluate(() => quennix.configArea.configDeviceName), base.name);
  // Left without applying: the node was written nothing.
  assert.deepEqual(writesIn(logLines(base.log, mark)), []);
});
