// The page's start-up through the real program: the eight stages behind the splash screen, the initialisation
// poll, a page loaded again while the backend is initialised, and the activity poll that follows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';

const STAGES = ['Initializing...', 'Loading settings...', 'Reconnecting to Cumulix...',
                'Scanning for attached devices...', 'Loading devices...', 'Loading dashboards...',
                'Updating sensors...', 'Starting...'].map((text, i) => `Stage ${i + 1} of 8: ${text}`);

let app;

before(async () => (app = await sharedApp()));

after(() => app.finish());

const routes = (requests) => requests.map((r) => `${r.method} ${r.route}`);

test('a first start runs the eight stages in order, polls the initialisation every 100 ms and removes the splash',
     async () => {
  await app.reloadAsFirstStart();
  const splash = await app.splashTexts();
  // Stage 1 may show the backend's own progress texts while it initialises.
  const shown = splash.filter((text) => !/^Stage 1 of 8: (?!Initializing)/.test(text));
  const stages = shown.filter((text, i) => text !== shown[i - 1]);
  assert.deepEqual(stages, STAGES);
  assert.equal(await app.page.locator('#splash-screen').count(), 0);

  const requests = await app.requests();
  const order = routes(requests);
  const at = (route) => order.indexOf(route);
  for (const [earlier, later] of [['POST documentReady', 'POST windowLoad'], ['POST windowLoad', 'POST devices/local/init'],
                                  ['POST devices/local/init', 'GET frontendSettings'],
                                  ['GET frontendSettings', 'GET devices/local/basestations/'],
                                  ['GET devices/local/sensors/', 'GET deviceHierarchyState'],
                                  ['GET deviceHierarchyState', 'GET dashboardState'], ['GET dashboardState', 'GET activity']]) {
    assert.ok(at(earlier) >= 0 && at(earlier) < at(later), `${earlier} before ${later}: ${order.join(', ')}`);
  }
  const init = requests.filter((r) => r.route === 'devices/local/init');
  assert.equal(init[0].method, 'POST');
  assert.equal(init[0].status, 201, 'the first start begins the initialisation');
  assert.ok(init.length >= 2, 'the state is read until it is complete');
  for (let i = 1; i < init.length; ++i) {
    assert.equal(init[i].method, 'GET');
    assert.ok(init[i].sent - init[i - 1].answered >= 99, `poll ${i} came ${init[i].sent - init[i - 1].answered} ms after`);
  }
  assert.equal(init.at(-1).status, 200);
  // Everything after the splash runs in the background and may answer that the backend lacks it.
  assert.ok(order.includes('POST devices/local/enumerateDevices'));
  assert.ok(order.includes('GET kivos'));
});

test('a page loaded again while the backend is initialised passes stage 1 on the 409 and starts', async () => {
  await app.reload();
  const init = (await app.requests()).filter((r) => r.route === 'devices/local/init');
  assert.deepEqual(init.map((r) => [r.method, r.status]), [['POST', 409], ['GET', 200]]);
  assert.equal(await app.page.evaluate(() => quennix.bootstrapSucess), true);
});
test('the activity poll follows 2 s after each reply', async () => {
  await app.page.waitForFunction(() => window.__qnRequests.filter((r) => r.route === 'activity' && r.answered).length >= 3,
                                 null, { timeout: 20000 });
  const polls = (await app.requests()).filter((r) => r.route === 'activity');
  for (let i = 1; i < 3; ++i) {
    assert.ok(polls[i].sent - polls[i - 1].answered >= 1999, `poll ${i} came ${polls[i].sent - polls[i - 1].answered} ms after`);
  }
});
