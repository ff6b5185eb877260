// The base station's activity screens against the simulator: the RF Traffic Analyzer's live spectrum, and
// Set Nodes to Idle with a sampling node and one that never answers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation, selectBaseStation, tile, closeNotices, backToMenu } from './support.mjs';

let app;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  await app?.finish();
});

test('RF Traffic Analyzer: Start draws three bar layers per bin with the channel ticks, Stop turns back', async () => {
  const { name } = await addBaseStation(app, ['--eeprom', '20=6950']);
  await selectBaseStation(app, name);
  await tile(app, 'base_rf_sweep').click();
  const screen = app.page.locator('#config_content .rf-sweep');
  await screen.waitFor();
  const button = screen.locator('.rf-start');
  assert.equal(await button.innerText(), 'Start');
  await button.click();
  await eventually(async () => (await button.innerText()) === 'Stop', 30000);
  // The standard sweep: channels 11 to 26 in 5 MHz steps, one bin each.
  const bins = 16;
  for (const layer of ['peak', 'average', 'current']) {
    await eventually(async () => (await screen.locator(`.rf-${layer}-bar`).count()) === bins, 30000);
  }
  const ticks = await screen.locator('.channels .tick text').allTextContents();
  assert.deepEqual(ticks, Array.from({ length: 16 }, (v, i) => `ch${i + 11}`));
  await button.click();
  await eventually(async () => (await button.innerText()) === 'Start', 30000);
  await backToMenu(app);
  await closeNotices(app);
});

test('Set Nodes to Idle: a sampling node goes idle, a silent one is skipped, Cancel resets the rows', async () => {
  const { name } = await addBaseStation(app, ['--eeprom', '20=6951', '--node', '6951:rate=110', '--idle-ms', '100']);
  await eventually(() => app.page.evaluate(() => Boolean(quennix.deviceHierarchy.local.sensors['6951'])), 60000);
  await selectBaseStation(app, name);
  await tile(app, 'base_node_idle').click();
  const screen = app.page.locator('#config_content .set-nodes-idle');
  await screen.waitFor();
  const status = (node) => screen.locator(`tr[data-node="${node}"] .idle-status`).innerText();
  await screen.locator('.start-idle').click();
  await eventually(async () => (await status('6951')) === 'Complete. Successfully Set to Idle.', 60000);
  await eventually(async () => !(await screen.locator('.cancel-idle').isVisible()), 30000);

  // A listed node the repository does not know: skipped, and tried again until cancelled.
  await app.page.evaluate(() => {
    const view = quennix.configArea.childConfig;
    view.sensors.set('6999', { name: '6999' });
    view.sensorKeys.push('6999');
    view.buildRows();
    window.__idleHistory = [];
    const setStatus = view.setStatus.bind(view);
    view.setStatus = (node, code) => {
      window.__idleHistory.push([node, code]);
      setStatus(node, code);
    };
  });
  await screen.locator('.start-idle').click();
  // Skipped (3), then set to idle again (1).
  await eventually(() => app.page.evaluate(() => {
    const tries = window.__idleHistory.filter(([node]) => node === '6999').map(([, code]) => code);
    const skipped = tries.indexOf(3);
    return skipped >= 0 && tries.indexOf(1, skipped) > skipped;
  }), 30000);
  await screen.locator('.cancel-idle').click();
  await eventually(async () => (await status('6999')) === '-', 30000);
  await backToMenu(app);
  await closeNotices(app);
});

test('Datalog Download: two rows download one after the other, then Clear Sessions', async () => {
  const nodes = ['6961', '6962'];
  const options = ['--eeprom', '20=6960', '--idle-ms', '50'];
  for (const node of nodes) {
    options.push('--node', `${node}:rate=110`, '--node-model', `${node}=kestro200`, '--node-datalog', `${node}=300000`);
  }
  const { name } = await addBaseStation(app, options);
  await eventually(() => app.page.evaluate((list) => list.every((node) => quennix.deviceHierarchy.local.sensors[node]),
                                          nodes), 60000);
  await selectBaseStation(app, name);
  await app.page.evaluate(([baseName, list]) => {
    const local = quennix.deviceHierarchy.local;
    return quennix.configArea.changeArea(DatalogDownload, new Set(list.map((node) => local.sensors[node])),
                                         local.baseStations[baseName]);
  }, [name, nodes]);
  const screen = app.page.locator('#config_content .datalog-download');
  await screen.waitFor();
  const text = (node) => screen.locator(`tr[data-node="${node}"] .datalog-status-text`).innerText();
  const button = screen.locator('.datalog-start');
  await button.click();
  await eventually(async () => (await text(nodes[1])) === 'Complete (100%)', 120000);
  assert.equal(await text(nodes[0]), 'Complete (100%)');
  assert.equal(await button.innerText(), 'Download');
  await closeNotices(app);

  await screen.locator('.datalog-clear').click();
  await app.page.locator('.datalog-confirm .modal-yes').click();
  for (const node of nodes) {
    await eventually(async () => (await text(node)) === 'Clear Complete', 60000);
  }
  await closeNotices(app);
  await backToMenu(app);
});
