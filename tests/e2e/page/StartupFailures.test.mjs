// Start-ups that do not go as usual, through the real program: a failing initialisation, a shut-down before the
// start has finished, and stored settings (naming a theme the page does not know) applied at start.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp, xdrBytes } from '../support/app.mjs';

const FIRST_STAGE = 'Stage 1 of 8: Initializing...';

let app;

before(async () => (app = await sharedApp()));

after(() => app.finish());

const routes = (requests) => requests.map((r) => `${r.method} ${r.route}`);

test('a failing initialisation stops the start with the splash visible and the reason shown', async () => {
  app.expectPageErrors({ match: /^console error: Quennix failed to start: QuennixError: Unknown Error Occurred: disk on fire\./,
                        reason: 'the initialisation is stubbed to fail' });
  await app.stub({ 'POST devices/local/init': { status: 500, body: { errorcode: '500-001',
                                                                       message: 'Unknown Error Occurred: disk on fire.' } } });
  try {
    await app.reload({ waitForIt: false });
    await app.page.locator('#splashScreenError').waitFor({ timeout: 20000 });
    assert.equal(await app.page.locator('#splashScreenDetail').innerText(), FIRST_STAGE);
    assert.match(await app.page.locator('#splashScreenError').innerText(), /Unknown Error Occurred: disk on fire\./);
    assert.ok(await app.page.locator('#splash-screen').isVisible());
    assert.equal(await app.page.evaluate(() => quennix.bootstrapSucess), false);
    assert.ok(!routes(await app.requests()).includes('GET frontendSettings'), 'nothing after the failing stage runs');
  } finally {
    await app.stub({});
  }
});

test('a shut-down before the start has finished saves nothing', async () => {
  await app.stub({ 'POST devices/local/init': { hang: true } });
  try {
    await app.reload({ waitForIt: false });
    await app.page.waitForFunction(() => window.__qnRequests.some((r) => r.route === 'devices/local/init'));
    const sent = await app.page.evaluate(async () => {
      const before = window.__qnRequests.length;
      await quennix.shutdown(true);
      return window.__qnRequests.slice(before).map((r) => r.route);
    });
    assert.deepEqual(sent, []);
  } finally {
    await app.stub({});
  }
});

test('stored settings are applied at start, a theme the page does not know as the body class', async () => {
  const settings = { developerModeActive: true, lastActiveTab: 'devices-link', reconnectCumulix: false,
                     theme: 'skin-sunset' };
  await app.stub({ 'GET frontendSettings': { status: 200, bytes: xdrBytes.string(JSON.stringify(settings)) } });
  try {
    await app.reload();
    assert.deepEqual(await app.page.evaluate(() => ['skin-sunset', 'skin-vantor', 'skin-vantor-dark']
      .map((theme) => document.body.classList.contains(theme))), [true, false, false]);
    await app.page.waitForFunction(() => document.querySelector('#devices-link').parentElement.classList.contains('active'));
    assert.equal(await app.page.evaluate(() => getComputedStyle(document.querySelector('#developerModeControl')).display),
                 'block');
    assert.equal(await app.page.evaluate(() => jQuery('#developerModeToggle').data('toggles').active), true);
  } finally {
    await app.stub({});
  }
});
