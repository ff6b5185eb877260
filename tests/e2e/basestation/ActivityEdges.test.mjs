// The base station's one activity slot at its edges, in the page against the simulator: two pages starting
// activities at once, a download cancelled midway, a listed node that never answers a set to idle, and the RF
// Traffic Analyzer switched between the standard and the custom sweep while it runs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp, waitForStartup } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation, selectBaseStation, tile, closeNotices, backToMenu, notice } from './support.mjs';

let app;
const pageErrors = [];
// The status number of a start that was accepted.
const QN_INITIALIZING = 4;

before(async () => {
  app = await sharedApp();
  app.page.on('pageerror', (error) => pageErrors.push(error.message));
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  await app?.finish();
});

const sensorsListed = (page, nodes) => eventually(() => page.evaluate(
  (list) => list.every((node) => Boolean(quennix.deviceHierarchy.local.sensors[node])), nodes), 60000);

// Newest stored point of a node's channel in milliseconds, 0 while it has none.
const latest = (node, channel) => app.page.evaluate(async ([n, c]) => {
  try {
    const found = quennix.deviceHierarchy.local.sensors[n].channels[c];
    return found ? (await found.streams.timeseries.api_dataLatest()).timestamp.milliseconds : 0;
  } catch (error) {
    return 0;
  }
}, [node, channel]);

test('two pages start activities on one base station at once: one runs, the other hears it is busy', async () => {
  const node = '6971';
  const { name } = await addBaseStation(app, ['--eeprom', '20=6970', '--idle-ms', '60000', '--node', node,
                                              '--node-model', `${node}=kestro200`, '--node-datalog', `${node}=2000000`]);
  await sensorsListed(app.page, [node]);
  // The program serves one page: its activity store hands each event to the first page that asks, so with two
  // pages polling, the second can take a downloaded node's new channel and leave the first its stream.
  app.expectPageErrors({ match: new RegExp(`^console error: undefined channel \\(ch\\d+\\) in sensor \\(${node}\\)`),
                         reason: 'the second page took the channel\'s event from the activity store both pages poll' });
  const second = await app.page.context().newPage();
  second.on('pageerror', (error) => pageErrors.push(`second page: ${error.message}`));
  try {
    await second.goto(app.page.url());
    await waitForStartup(second, 60000);
    await eventually(() => second.evaluate((baseName) => Boolean(quennix.deviceHierarchy.local.baseStations[baseName]),
                                           name), 60000);
    await sensorsListed(second, [node]);

    const routes = ['setToIdle', 'broadcastSetToIdle', 'rfSweep', 'customRfSweep', 'datalogDownload'];
    // Each page's start waits on one message, which the first page sends just before it starts its own.
    const arm = (page, route, sender) => page.evaluate(([baseName, activity, address, sends]) => {
      const base = quennix.deviceHierarchy.local.baseStations[baseName];
      const starts = {
        setToIdle: () => base.api_initSetToIdle({ name: address }),
        broadcastSetToIdle: () => base.api_initBroadcastSetToIdle(),
        rfSweep: () => base.api_initRfSweep(),
        customRfSweep: () => base.api_initCustomRfSweep(1e9, 3e9, 1e6, 0),
        datalogDownload: () => base.api_initDatalogDownload(address),
      };
      const run = () => starts[activity]().then((reply) => ({ status: reply.status }),
                                                (error) => ({ code: error.errorCode, text: error.description }));
      const channel = new BroadcastChannel('activity-race');
      if (sends) {
        window.__race = () => {
          channel.postMessage('go');
          channel.close();
          return run();
        };
        return null;
      }
      window.__race = new Promise((resolve) => {
        channel.onmessage = () => {
          channel.close();
          resolve(run());
        };
      });
      return null;
    }, [name, route, node, sender]);
    const stop = (route) => app.page.evaluate(([baseName, activity]) => {
      const base = quennix.deviceHierarchy.local.baseStations[baseName];
      const stops = {
        setToIdle: () => base.api_terminateSetToIdle(),
        broadcastSetToIdle: () => base.api_terminateBroadcastSetToIdle(),
        rfSweep: () => base.api_terminateRfSweep(),
        customRfSweep: () => base.api_terminateRfSweep(),
        datalogDownload: () => base.api_terminateDatalogDownload(),
      };
      return stops[activity]().then((reply) => reply.status, (error) => error.errorCode);
    }, [name, route]);

    for (let a = 0; a < routes.length; ++a) {
      for (let b = a + 1; b < routes.length; ++b) {
        // A second RF sweep restarts the running one by design.
        if (routes[a] === 'rfSweep' && routes[b] === 'customRfSweep') continue;
        const pair = `${routes[a]} and ${routes[b]}`;
        await arm(second, routes[b], false);
        await arm(app.page, routes[a], true);
        const [first, other] = await Promise.all([app.page.evaluate(() => window.__race()),
                                                  second.evaluate(() => window.__race)]);
        const outcomes = [first, other];
        const winner = outcomes.findIndex((outcome) => outcome.status !== undefined);
        assert.notEqual(winner, -1, `${pair}: ${JSON.stringify(outcomes)}`);
        assert.deepEqual(outcomes[winner], { status: QN_INITIALIZING }, pair);
        assert.deepEqual(outcomes[1 - winner], { code: '409-001', text: 'A stateful activity is already in progress.' },
                         pair);
        await stop(winner === 0 ? routes[a] : routes[b]);
        // The slot is free again: nothing is left to poll.
        assert.equal(await app.page.evaluate((baseName) => quennix.deviceHierarchy.local.baseStations[baseName]
          .api_statusSetToIdle().then(() => 'running', (error) => error.errorCode), name), '404-013', pair);
      }
    }
  } finally {
    await second.close();
  }
  assert.deepEqual(pageErrors, []);
  // The first page still works as before.
  await selectBaseStation(app, name);
  await closeNotices(app);
});

test('Datalog Download: Cancel midway ends the row as "Canceled (x%)" and frees the base station', async () => {
  const node = '6981';
  // A paced link keeps the download running long enough to be cancelled.
  const { name } = await addBaseStation(app, ['--eeprom', '20=6980', '--idle-ms', '50', '--node', `${node}:rate=110`,
                                              '--node-model', `${node}=kestro200`, '--node-datalog', `${node}=2000000`,
                                              '--link-rate', '40000']);
  await sensorsListed(app.page, [node]);
  await selectBaseStation(app, name);
  await app.page.evaluate(([baseName, address]) => {
    const local = quennix.deviceHierarchy.local;
    return quennix.configArea.changeArea(DatalogDownload, new Set([local.sensors[address]]),
                                         local.baseStations[baseName]);
  }, [name, node]);
  const screen = app.page.locator('#config_content .datalog-download');
  await screen.waitFor();
  const text = () => screen.locator(`tr[data-node="${node}"] .datalog-status-text`).innerText();
  const button = screen.locator('.datalog-start');
  await button.click();
  await eventually(async () => {
    const shown = /^Downloading\.\.\. (\d+\.\d\d)%$/.exec(await text());
    return shown !== null && Number(shown[1]) > 0;
  }, 120000);
  assert.equal(await button.innerText(), 'Cancel');
  await button.click();
  await eventually(async () => /^Canceled \(\d+\.\d\d%\)$/.test(await text()), 60000);
  const percent = Number(/\((\d+\.\d\d)%\)/.exec(await text())[1]);
  assert.ok(percent > 0 && percent < 100, `${percent}`);
  assert.equal(await button.innerText(), 'Download');
  assert.equal(await notice(app, 'Datalog Download'), 'The Datalog download operation was canceled.');
  assert.equal(await app.page.evaluate((baseName) => quennix.deviceHierarchy.local.baseStations[baseName]
    .api_statusDatalogDownload().then(() => 'running', (error) => error.errorCode), name), '404-013');
  await closeNotices(app);
  await backToMenu(app);
});

test('Set Nodes to Idle: a node that never answers is tried 20 s, skipped, and tried again after the sampling one,' +
     ' whose data stop', async () => {
  const sampling = '6991';
  const silent = '6992'; // on another radio channel: it never hears the base station
  const { name } = await addBaseStation(app, ['--eeprom', '20=6990', '--eeprom', '90=15', '--idle-ms', '100',
                                              '--node', `${sampling}:rate=110`, '--node', silent,
                                              '--node-eeprom', `${silent}:90=20`]);
  await sensorsListed(app.page, [sampling, silent]);
  // The sampling node's data come in.
  const before = await eventually(async () => (await latest(sampling, 'ch1')) || null, 60000);
  await eventually(async () => (await latest(sampling, 'ch1')) > before, 30000);

  await selectBaseStation(app, name);
  await app.page.evaluate(([baseName, list]) => {
    const local = quennix.deviceHierarchy.local;
    const view = quennix.configArea.changeArea(SetNodesToIdle, new Set(list.map((node) => local.sensors[node])),
                                               local.baseStations[baseName]);
    return view;
  }, [name, [silent, sampling]]);
  const screen = app.page.locator('#config_content .set-nodes-idle');
  await screen.waitFor();
  await app.page.evaluate(() => {
    const view = quennix.configArea.childConfig;
    window.__idleHistory = [];
    const setStatus = view.setStatus.bind(view);
    view.setStatus = (node, code) => {
      window.__idleHistory.push([node, code, performance.now()]);
      setStatus(node, code);
    };
  });
  const status = (node) => screen.locator(`tr[data-node="${node}"] .idle-status`).innerText();
  await screen.locator('.start-idle').click();
  const history = () => app.page.evaluate(() => window.__idleHistory);
  await eventually(async () => (await status(sampling)) === 'Complete. Successfully Set to Idle.', 90000);
  // Then the silent node once more.
  await eventually(async () => (await history()).filter(([node, code]) => node === silent && code === 1).length >= 2,
                   30000).catch(async () => assert.fail(`not tried again: ${JSON.stringify(await history())}`));
  const seen = await history();
  const firstTry = seen.find(([node, code]) => node === silent && code === 1);
  const skipped = seen.find(([node, code]) => node === silent && code === 3);
  const done = seen.find(([node, code]) => node === sampling && code === 4);
  const secondTry = seen.filter(([node, code]) => node === silent && code === 1)[1];
  assert.ok(skipped[2] - firstTry[2] >= 20000, `skipped after ${skipped[2] - firstTry[2]} ms`);
  assert.ok(skipped[2] < done[2] && done[2] < secondTry[2], JSON.stringify(seen));

  // Its data stop: no new point over several of its sample periods (8 a second).
  await eventually(async () => {
    const last = await latest(sampling, 'ch1');
    const quietSince = Date.now();
    await eventually(() => Date.now() - quietSince >= 2000, 5000);
    return (await latest(sampling, 'ch1')) === last;
  }, 30000);

  await screen.locator('.cancel-idle').click();
  await eventually(async () => (await status(silent)) === '-', 30000);
  assert.equal(await status(sampling), 'Complete. Successfully Set to Idle.');
  assert.equal(await screen.locator('.cancel-idle').isVisible(), false);
  await backToMenu(app);
  await closeNotices(app);
});

test('RF Traffic Analyzer: unticking the channel limit sweeps the custom range, ticking it again the channels',
     async () => {
  const { name } = await addBaseStation(app, ['--eeprom', '20=6995']);
  await selectBaseStation(app, name);
  await tile(app, 'base_rf_sweep').click();
  const screen = app.page.locator('#config_content .rf-sweep');
  await screen.waitFor();
  const button = screen.locator('.rf-start');
  const box = screen.locator('.rf-limit input');
  const boxLabel = screen.locator('.rf-limit label');
  const bars = () => screen.locator('.rf-current-bar').count();
  assert.equal(await box.isChecked(), true);
  await button.click();
  await eventually(async () => (await bars()) === 16, 30000);
  // 1 to 3 GHz in 1 MHz steps, of which the simulator reports the first 200 bins.
  await boxLabel.click();
  await eventually(async () => (await bars()) === 200, 30000);
  assert.equal(await box.isChecked(), false);
  assert.equal(await button.innerText(), 'Stop');
  await boxLabel.click();
  await eventually(async () => (await bars()) === 16, 30000);
  assert.equal(await button.innerText(), 'Stop');
  await button.click();
  await eventually(async () => (await button.innerText()) === 'Start', 30000);
  await backToMenu(app);
  await closeNotices(app);
});
