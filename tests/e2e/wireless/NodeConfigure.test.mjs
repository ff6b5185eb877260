// The node configuration screen against simulated nodes of four families: the tabs their features call for, the
// node-wide settings written word by word with one radio restart, a mode switch that also writes the channels it
// leaves usable, refusals by the backend's verification and by the fields themselves.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { notice, closeNotices } from '../basestation/support.mjs';
import { addNodes, selectNode, openConfigure, settled, logLines, writesIn, tabNames } from './support.mjs';

let app;
let base;

const NODES = [[301, 'pelto_200_8g'], [302, 'kestro200'], [303, 'ombrix200'], [304, 'nimbo201'], [305, '20600001']];
const RESTART_WORD = 250; // 2 written there restarts the node's radio
const CORVANE = 305; // the simulator knows this model by its number only

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  // The corvane's sampling mode word holds non-synchronized sampling, a mode the model cannot run; its storage
  // limit is "overwrite", the one it offers.
  base = await addNodes(app, NODES, ['--node-eeprom', '305:24=3', '--node-eeprom', '305:138=1']);
});

after(async () => {
  await closeNotices(app);
  await app?.finish();
});

const screen = (fn, arg) => app.page.evaluate(fn, arg);
const field = (id) => app.page.locator(`#${id}`);

// Returns to the node's menu (leaving without changes asks nothing).
async function leave() {
  await app.page.locator('#config_content .config-window .breadcrumb a').last().click();
  await app.page.locator('#config_content .config-menu-icon[tile-type="wireless_config"]').waitFor();
}

const shown = (id) => screen((fieldId) => {
  const row = jQuery(`#${fieldId}`);
  return { number: row.find('.node-option-number').val(), select: row.find('.node-option-select').val(),
           on: row.find('.node-option-switch').prop('checked'), error: row.find('.node-option-error').text() };
}, id);

// Flips a row's on/off switch on; the box behind it follows.
async function switchOn(row) {
  if (!(await row.locator('.node-option-switch').isChecked())) {
    await row.getByRole('switch').click();
    await settled(app);
  }
  assert.equal(await row.locator('.node-option-switch').isChecked(), true);
  assert.equal(await row.getByRole('switch').getAttribute('aria-checked'), 'true');
}

for (const [address, model] of NODES.slice(0, 4)) {
  test(`${model}: its tabs, and three power settings written with one radio restart`, async () => {
    await selectNode(app, base.name, address);
    await openConfigure(app);
    const tabs = await tabNames(app);
    const supports = await screen(() => quennix.configArea.childConfig.features.supports);
    assert.ok(tabs.includes('Power') && tabs.includes('Sampling'), tabs.join());
    assert.equal(tabs.includes('Activity Sense'), Boolean(supports.activitySense), tabs.join());
    if (model !== 'nimbo201') {
      assert.ok(!tabs.includes('Fatigue') && !tabs.includes('Histogram'), tabs.join());
    }
    assert.equal((await app.page.locator('#config_content .node-options .nav-tabs > li.active').innerText()).trim(),
                 tabs[0]);

    const limits = await screen(() => quennix.configArea.childConfig.features.checkRadioInterval);
    const interval = limits.min === 7 ? 8 : 7;
    await app.page.locator('#config_content .nav-tabs a', { hasText: 'Power' }).click();
    // The thermocouple node's image leaves its low battery threshold unset: unreadable, never a number, and no
    // error that would hold back the apply.
    const threshold = field('node-config-low-battery');
    assert.equal(await threshold.count(), model === 'ombrix200' ? 1 : 0);
    const unreadable = async () => {
      assert.equal((await threshold.locator('.select2-selection__rendered').innerText()).trim(), 'Unreadable');
      assert.equal((await shown('node-config-low-battery')).error, '');
      assert.equal(await threshold.evaluate((row) => row.classList.contains('has-error')), false);
    };
    if (model === 'ombrix200') {
      await unreadable();
    }
    await field('node-config-check-radio-interval').locator('.node-option-number').fill(String(interval));
    await settled(app);
    // Chosen in the styled box, as a user does.
    const tenDbm = await field('node-config-transmit-power').locator('option[value="10"]').innerText();
    await field('node-config-transmit-power').locator('.select2-selection').click();
    await app.page.locator('.select2-results__option', { hasText: new RegExp(`^${tenDbm}$`) }).click();
    await settled(app);
    assert.equal((await shown('node-config-transmit-power')).select, '10');
    const timeout = await field('node-config-inactivity-timeout');
    await switchOn(timeout);
    await timeout.locator('.node-option-number').fill('300');
    await settled(app);
    const apply = app.page.locator('#config_content .apply-config');
    await eventually(() => apply.isEnabled(), 30000);
    const mark = logLines(base.log).length;
    // The apply request waits until the button shows its progress.
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    const isApply = (url) => url.pathname.endsWith('/config') && url.searchParams.has('baseStation');
    await app.page.route(isApply, async (route) => {
      if (route.request().method() === 'POST') {
        await held;
      }
      await route.fallback();
    });
    await apply.click();
    await app.page.locator('#config_content .apply-config[data-loading]').waitFor({ timeout: 30000 });
    assert.equal(await apply.isDisabled(), true);
    release();
    assert.equal(await notice(app, 'Settings Applied'), 'The Wireless Node settings have been updated.');
    await app.page.unroute(isApply);
    await closeNotices(app);
    assert.equal(await apply.getAttribute('data-loading'), null);
    const written = writesIn(logLines(base.log, mark));
    const settings = written.filter(([word]) => word !== RESTART_WORD);
    assert.deepEqual(new Map(settings), new Map([[66, interval], [70, 300], [94, 10]]), JSON.stringify(written));
    assert.equal(settings.length, 3, JSON.stringify(written));
    assert.deepEqual(written.filter(([word]) => word === RESTART_WORD), [[RESTART_WORD, 2]]);
    assert.equal(await apply.isDisabled(), true);

    // Applied means clean: leaving asks nothing, and the screen reads the new values again.
    await leave();
    await openConfigure(app);
    assert.equal((await shown('node-config-check-radio-interval')).number, String(interval));
    assert.equal((await shown('node-config-inactivity-timeout')).number, '300');
    assert.equal((await shown('node-config-transmit-power')).select, '10');
    if (model === 'ombrix200') {
      await app.page.locator('#config_content .nav-tabs a', { hasText: 'Power' }).click();
      await unreadable();
    }
    await leave();
  });
}

test('pelto_200_8g: tilt output writes the mode with the pitch and roll channels in one request', async () => {
  await selectNode(app, base.name, 301);
  await openConfigure(app);
  await app.page.locator('#config_content .nav-tabs a', { hasText: 'Hardware' }).click();
  const tilt = await screen(() => String(VEXA.WirelessTypes.SensorOutputMode.tilt));
  const mark = logLines(base.log).length;
  await field('node-config-sensor-output-mode').locator('select').selectOption(tilt);
  await settled(app);
  assert.equal(await app.page.locator('#config_content .sensor-output-info').textContent(),
               'Available channels:  Pitch (ch4),  Roll (ch5)');
  const body = await screen(() => [...quennix.configArea.childConfig.configChanges]);
  const K = await screen(() => QN.WirelessNodeConfigKey);
  assert.deepEqual(body, [[K.sensorOutputMode, Number(tilt)], [K.activeChannels, 0x18]]);
  await app.page.locator('#config_content .apply-config').click();
  await notice(app, 'Settings Applied');
  await closeNotices(app);
  const words = new Map(writesIn(logLines(base.log, mark)));
  assert.equal(words.get(438), 1);
  assert.equal(words.get(12), 0x18);
  await leave();
});

test('a default mode the node cannot run is refused by the verification, and nothing is written', async () => {
  await selectNode(app, base.name, CORVANE);
  await openConfigure(app);
  await app.page.locator('#config_content .nav-tabs a', { hasText: 'Power' }).click();
  const mark = logLines(base.log).length;
  await field('node-config-default-mode').locator('select').selectOption({ label: 'Sample' });
  await settled(app);
  assert.equal((await shown('node-config-default-mode')).error, 'The Default Mode is not supported by this Node.');
  assert.match(await app.page.locator('#config_content .nav-tabs > li', { hasText: 'Power' }).getAttribute('class'),
               /\berror\b/);
  assert.equal(await app.page.locator('#config_content .config-message').innerText(), 'Correct the issue above.');
  assert.equal(await app.page.locator('#config_content .apply-config').isDisabled(), true);
  assert.deepEqual(writesIn(logLines(base.log, mark)), []);

  // A field's own refusal sends nothing at all.
  await field('node-config-default-mode').locator('select').selectOption({ label: 'Idle' });
  await settled(app);
  const timeout = field('node-config-inactivity-timeout');
  await switchOn(timeout);
  const sent = await app.requests().then((all) => all.length);
  await timeout.locator('.node-option-number').fill('10');
  await settled(app);
  const min = await screen(() => quennix.configArea.childConfig.features.inactivityTimeout.min);
  assert.equal((await shown('node-config-inactivity-timeout')).error, `Out of range (${min} - 65534).`);
  const after10 = (await app.requests()).slice(sent).filter((r) => r.route.endsWith('/config'));
  assert.deepEqual(after10, []);
  assert.equal(await app.page.locator('#config_content .apply-config').isDisabled(), true);

  // Leaving with changes asks first; keeping on editing stays.
  await app.page.locator('#config_content .config-window .breadcrumb a').last().click();
  const dialog = app.page.locator('.config-confirm');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.modal-title').innerText(), 'Unsaved Changes');
  await dialog.locator('.confirm-cancel').click();
  await dialog.waitFor({ state: 'detached' });
  assert.equal(await app.page.locator('#config_content .node-options-form').count(), 1);
  await app.page.locator('#config_content .config-window .breadcrumb a').last().click();
  await app.page.locator('.config-confirm .confirm-ok').click();
  await app.page.locator('#config_content .config-menu-icon[tile-type="wireless_config"]').waitFor();
});
