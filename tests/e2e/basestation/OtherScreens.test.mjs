// The base station's smaller screens against the simulator: the nodes heard on other frequencies with the count on
// their tile, the data aggregator's connection time-out with its latency tests, and the region of developer mode.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation, selectBaseStation, headerValue, tile, notice, closeNotices, backToMenu, requestCount,
         requestsSince } from './support.mjs';

let app;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  await app?.finish();
});

const baseCall = (name, method, ...args) => app.page.evaluate(([baseName, call, callArgs]) =>
  quennix.deviceHierarchy.local.baseStations[baseName][call](...callArgs), [name, method, args]);

test('nodes on other frequencies: the count on the tile, the node with when it was last heard', async () => {
  const { name } = await addBaseStation(app, ['--eeprom', '90=15', '--node', '300', '--node-eeprom', '300:90=20',
                                              '--node', '301', '--node-eeprom', '301:90=20']);
  await eventually(() => app.page.evaluate(() => ['300', '301']
    .every((node) => Boolean(quennix.deviceHierarchy.local.sensors[node]))), 60000);
  await selectBaseStation(app, name);
  const badge = tile(app, 'base_add_node').locator('.discovery-count');
  assert.equal(await badge.isVisible(), false);
  // A new connection makes the nodes announce themselves again: heard on 20 while the base station sits on 15. The open
  // options load the base station's information anew.
  const reconnected = await requestCount(app);
  await baseCall(name, 'api_inactivateConnection');
  await baseCall(name, 'api_reactivateConnection');
  const loaded = async () => (await requestsSince(app, reconnected)).some((r) => /^GET .*\/vexaInfo$/.test(r));
  await eventually(loaded, 30000);
  await eventually(async () => /127\.0\.0\.1/.test(await headerValue(app, 'Connection')), 30000);
  await eventually(async () => (await badge.isVisible()) && (await badge.innerText()) === '2', 60000);

  await tile(app, 'base_add_node').click();
  const row = app.page.locator('#config_content .other-nodes-table tbody tr', { hasText: '300' });
  await row.waitFor();
  const cells = await row.locator('td').allInnerTexts();
  assert.equal(cells[1], '20');
  assert.match(cells[2], /Just Now|second|minute/);
  assert.equal(await app.page.locator('#config_content .other-nodes-move').isDisabled(), true);
  await row.click();
  const move = app.page.locator('#config_content .other-nodes-move');
  assert.equal(await move.isDisabled(), false);
  assert.equal((await move.innerText()).trim(), 'Move Node to Frequency 15');

  // Moved: gone from the list, on the base station's channel in the page and on the device, where it answers.
  await move.click();
  await row.waitFor({ state: 'detached', timeout: 60000 });
  assert.equal(await move.isDisabled(), true);
  assert.equal(await app.page.evaluate(() => {
    const local = quennix.deviceHierarchy.local;
    return local.sensorFrequencyMap.getFrequency(local.sensors['300']);
  }), 15);
  // Once its radio has restarted.
  await eventually(async () => (await baseCall(name, 'api_nodePing', 300)).success, 30000);

  // A node that cannot be reached stays listed.
  const other = app.page.locator('#config_content .other-nodes-table tbody tr', { hasText: '301' });
  await app.page.route('**/sensors/301/frequency?*', (route) => route.fulfill({
    status: 500, body: JSON.stringify({ errorcode: '500-004', message: 'Failed to communicate with the device.' }),
  }));
  try {
    await other.click();
    await move.click();
    assert.equal(await notice(app, 'Add Node Failed'),
                 'Failed to add node because of a communication error with the node.');
    await closeNotices(app);
  } finally {
    await app.page.unroute('**/sensors/301/frequency?*');
  }
  assert.equal(await other.count(), 1);
  await backToMenu(app);
  assert.equal(await badge.isVisible(), false);
});

test('connection time-out: three latency tests and a recommendation, a cancelled run, a new time-out', async () => {
  const { name } = await addBaseStation(app, ['--model', 'kivo_1000', '--reply-delay', '40']);
  await selectBaseStation(app, name);
  await tile(app, 'kivo_timeout').click();
  const screen = app.page.locator('#config_content .kivo-timeout');
  await screen.waitFor();
  const lines = () => screen.locator('.kivo-timeout-messages div').allInnerTexts();

  await screen.locator('.kivo-timeout-test').click();
  await eventually(async () => (await lines()).length === 4, 60000);
  const results = await lines();
  const latencies = results.slice(0, 3).map((line, index) => {
    const match = new RegExp(`^Latency Test ${index + 1}: (\\d+) ms$`).exec(line);
    assert.ok(match, line);
    return Number(match[1]);
  });
  assert.ok(latencies.every((latency) => latency >= 40), latencies.join());
  const mean = latencies.reduce((sum, latency) => sum + latency, 0) / 3;
  assert.equal(results[3], `Recommended Timeout: ${Math.round(mean) + 100} ms`);
  await screen.locator('.kivo-timeout-cancel').waitFor({ state: 'hidden' });

  // Cancelled while the first test runs: nothing more is reported.
  await screen.evaluate((element) => {
    element.querySelector('.kivo-timeout-test').click();
    element.querySelector('.kivo-timeout-cancel').click();
  });
  const testButton = screen.locator('.kivo-timeout-test');
  await eventually(async () => !(await testButton.evaluate((button) => button.hasAttribute('data-loading'))));
  assert.deepEqual(await lines(), ['Latency Test Canceled']);
  assert.equal(await screen.locator('.kivo-timeout-cancel').isVisible(), false);

  await screen.locator('.kivo-timeout-input').fill('750');
  await screen.locator('.kivo-timeout-set').click();
  assert.equal(await notice(app, 'Timeout Changed'), 'Timeout successfully changed to 750 ms');
  await closeNotices(app);
  assert.equal(await baseCall(name, 'api_getTimeout'), 750);

  // Latencies of 40 and 41 ms and a third ping unanswered recommend 141 ms (40.5 rounds up); none answered
  // recommends nothing and leaves the time-out as it is.
  const replies = [];
  const word = (value) => [value >>> 24, (value >>> 16) & 255, (value >>> 8) & 255, value & 255];
  await app.page.route('**/testLatency?*', (route) => {
    const [answered, latency] = replies.shift();
    return route.fulfill({ status: 200, body: Buffer.from([...word(answered), ...word(latency)]) });
  });
  try {
    for (const [answers, expected] of [
      [[[1, 40], [1, 41], [0, 0]], ['Latency Test 1: 40 ms', 'Latency Test 2: 41 ms', 'Recommended Timeout: 141 ms']],
      [[[0, 0], [0, 0], [0, 0]], ['No latency test succeeded; cannot recommend a timeout.']],
    ]) {
      replies.push(...answers);
      await screen.locator('.kivo-timeout-test').click();
      const running = () => testButton.evaluate((button) => button.hasAttribute('data-loading'));
      await eventually(async () => replies.length === 0 && (await lines()).length === expected.length &&
                                   !(await running()));
      assert.deepEqual(await lines(), expected);
    }
  } finally {
    await app.page.unroute('**/testLatency?*');
  }
  assert.equal(await screen.locator('.kivo-timeout-input').inputValue(), '750');
  await backToMenu(app);
});

test('advanced options write the region code', async () => {
  // A serial of its own: the first base station of this file has the simulator's default one.
  const { name } = await addBaseStation(app, ['--eeprom', '280=0', '--eeprom', '22=42']);
  await app.page.evaluate(() => { quennix.settings.developerModeActive = true; });
  await selectBaseStation(app, name);
  await tile(app, 'advanced_options').click();
  const region = app.page.locator('#config_content .region-code');
  await region.waitFor();
  assert.equal(await region.inputValue(), '0');
  await region.selectOption({ label: 'Japan' });
  await app.page.locator('#config_content .region-apply').click();
  assert.equal(await notice(app, 'Success'), 'Successfully changed the region code.');
  await closeNotices(app);
  assert.equal(await baseCall(name, 'api_getRegion'), 2);
  await app.page.evaluate(() => { quennix.settings.developerModeActive = false; });
  await backToMenu(app);
});
