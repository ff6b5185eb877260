// The "Wireless Network" screen against simulated nodes: rows loaded and checked by the node's configuration route,
// nodes started one by one and as a synchronized network, the network's status, the sampling drop-down's
// conversions, and a base station whose link ends while its network samples.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually, claimPort } from '../support/program.mjs';
import { startSimulator } from '../support/devices.mjs';
import { addBaseStation, selectBaseStation } from '../basestation/support.mjs';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { baseWithNodes, baseWithSamplingNodes, notice, closeNotices, backToMenu, tile, logLines, writesIn, nodeEeprom }
  from './support.mjs';

let app;
let baseName;
const log = join(mkdtempSync(join(tmpdir(), 'quennix-network-')), 'base.log');
const nodes = { 400: 'kestro200', 401: 'kestro200', 402: 'yarvik200', 403: 'yarvik200', 404: 'darvo200' };

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  ({ name: baseName } = await baseWithSamplingNodes(app, nodes, 12, ['--log', log]));
});

after(async () => {
  await app?.finish();
});

const screen = '#config_content .wireless-sampling';
const rowSelector = (node) => `${screen} tr.sensor-row[node="${node}"]`;
const statusOf = (node) => app.page.locator(`${rowSelector(node)} .status-text`).innerText();
const barStatus = () => app.page.locator(`${screen} .bandwidth-status`).innerText();
const barText = () => app.page.locator(`${screen} .bandwidth-text`).innerText();
const footerEnabled = (which) => app.page.locator(`${screen} .footer-${which} .footer-main`).isEnabled();

// The screen of the base station shown, once every row of `listed` reads "Ok".
async function openNetwork(listed = Object.keys(nodes)) {
  await tile(app, 'start_wireless').click();
  await app.page.locator(screen).waitFor({ timeout: 60000 });
  await eventually(() => app.page.evaluate(() => quennix.configArea.childConfig.loaded === true), 120000);
  await rowsRead(listed, 'Ok');
}

async function rowsRead(listed, text) {
  for (const node of listed) {
    await eventually(async () => (await statusOf(node)) === text, 60000)
      .catch(async () => assert.fail(`${node} reads "${await statusOf(node)}", not "${text}"`));
  }
}

async function setSync(sync) {
  const box = app.page.locator(`${screen} .title-sync`);
  if ((await box.isChecked()) !== sync) {
    await box.click();
  }
  await eventually(() => app.page.evaluate((which) => jQuery(`#config_content .wireless-sampling .footer-${which}`)
    .is(':visible'), sync ? 'sync' : 'nonsync'));
}

// Checks the second listed channel of every row (of `listed`) and waits for the rows to be checked again; node name
// to the channel names that must get data.
async function addSecondChannel(listed = Object.keys(nodes)) {
  const channels = {};
  for (const node of listed) {
    const row = rowSelector(node);
    await app.page.click(`${row} .channel-toggle`);
    const boxes = app.page.locator(`${row} .channel-check`);
    const second = boxes.nth(1);
    const indexes = await boxes.evaluateAll((list) => list.map((box) => box.getAttribute('channel')));
    if (!(await second.isChecked())) {
      await second.check();
    }
    await app.page.click(`${row} .channel-toggle`);
    await eventually(async () => (await statusOf(node)) === 'Ok', 60000);
    channels[node] = indexes.slice(0, 2).map((index) => `ch${index}`);
  }
  return channels;
}

// Newest point of a channel, in milliseconds, or 0 while it has none.
const latest = (node, channel) => app.page.evaluate(async ([n, c]) => {
  try {
    const sensor = quennix.deviceHierarchy.local.sensors[n];
    const found = sensor.channels[c];
    if (!found) return 0;
    const point = await found.streams.timeseries.api_dataLatest();
    return point.timestamp.milliseconds;
  } catch (error) {
    return 0;
  }
}, [node, channel]);

async function expectNewPoints(since, channels) {
  for (const [node, names] of Object.entries(channels)) {
    for (const channel of names) {
      await eventually(async () => (await latest(node, channel)) > since, 30000)
        .catch(() => assert.fail(`${node} ${channel} holds no new points`));
    }
  }
}

// Every node set to idle, as a user does before setting nodes up again: a sampling node hears no commands.
async function idleNodes() {
  await app.page.evaluate((name) => quennix.deviceHierarchy.local.baseStations[name].api_initBroadcastSetToIdle()
    .then(() => true, () => false), baseName);
  for (const node of Object.keys(nodes)) {
    await eventually(() => app.page.evaluate(([base, address]) => quennix.deviceHierarchy.local.baseStations[base]
      .api_nodePing(address).then((reply) => reply.success, () => false), [baseName, Number(node)]), 60000);
  }
  await app.page.evaluate((name) => quennix.deviceHierarchy.local.baseStations[name].api_terminateBroadcastSetToIdle()
    .then(() => true, () => false), baseName);
}

// Each test leaves the screen and the nodes idle, also when it fails, so that the next one starts from the
// options menu.
async function onScreen(body) {
  try {
    await body();
  } finally {
    await closeNotices(app);
    await backToMenu(app).catch(() => undefined);
    await idleNodes();
  }
}

test('non-synchronized: every row applied and started, new points on its first two channels', { timeout: 240000 },
     () => onScreen(async () => {
  await openNetwork();
  await setSync(false);
  const methods = await app.page.evaluate(() => jQuery('#config_content .wireless-sampling .data-transmit').toArray()
    .map((select) => Array.from(select.options, (option) => option.text)));
  for (const list of methods) {
    assert.ok(['Transmit', 'Transmit,Log'].includes(list.join()), list.join());
  }
  // Before: each node sends its first channel alone.
  for (const node of Object.keys(nodes)) {
    await eventually(async () => (await latest(node, 'ch1')) > 0, 30000)
      .catch(() => assert.fail(`${node} ch1 holds no points from its first stream`));
    assert.equal(await latest(node, 'ch2'), 0, node);
  }
  const channels = await addSecondChannel();
  assert.equal(await footerEnabled('nonsync'), true);
  const since = Date.now() - 1000;
  await app.page.click(`${screen} .footer-nonsync .footer-main`);
  assert.match(await notice(app, 'Nodes Started'), /The Nodes have successfully been started\./);
  for (const node of Object.keys(nodes)) {
    assert.equal(await statusOf(node), 'Started Sampling');
  }
  await expectNewPoints(since, channels);
}));

test('synchronized: bandwidth checked, network applied, beacon on, new points', { timeout: 240000 },
     () => onScreen(async () => {
  await openNetwork();
  await setSync(true);
  const channels = await addSecondChannel();
  await eventually(async () => (await barStatus()) === 'Network: OK', 60000);
  assert.equal(await footerEnabled('sync'), true);
  const since = Date.now() - 1000;
  await app.page.click(`${screen} .footer-sync .footer-main`);
  assert.match(await notice(app, 'Network Started'), /The Network has successfully been started\./);
  await expectNewPoints(since, channels);
}));

// "Apply Only" of the footer's drop-down, once; resolves when the screen is done.
async function applyOnly(which) {
  const footer = `${screen} .footer-${which}`;
  await eventually(() => footerEnabled(which), 60000);
  await app.page.click(`${footer} .footer-caret`);
  await app.page.locator(`${footer} .footer-action`, { hasText: 'Apply Only' }).click();
  await app.page.click(`${footer} .footer-main`);
  await eventually(() => app.page.evaluate((selector) => !jQuery(`${selector} .footer-spinner`).is(':visible') &&
    !jQuery(`${selector} .footer-main`).prop('disabled'), screen), 120000);
}

test('an unchanged row applied again writes nothing and restarts no radio', { timeout: 240000 },
     () => onScreen(async () => {
  await openNetwork();
  await setSync(false);
  await applyOnly('nonsync');
  const mark = logLines(log).length;
  await applyOnly('nonsync');
  const lines = logLines(log, mark);
  assert.deepEqual(writesIn(lines), [], 'no word written');
  assert.deepEqual(lines.filter((line) => / 00 31 02/.test(line)), [], 'no radio restarted');
}));

// The bandwidth route's replies are stood in for through the screen's base station.
test('network status', { timeout: 240000 }, () => onScreen(async () => {
  await openNetwork();
  await setSync(true);
  const reply = (networkBandwidth, networkValid, status = 0) => ({ networkBandwidth, networkValid, status });
  const cases = [
    { name: 'capacity', reply: reply(120.5, false), status: 'Network: Capacity Exceeded', text: '120.50%', footer: false },
    { name: 'contention', reply: reply(80, false), status: 'Network: TDMA Contention', text: '80.00%', footer: false },
    { name: 'node status 1', reply: reply(40, true, 1), status: 'Network: Communication Error', text: '', footer: true },
    { name: 'ok', reply: reply(40, true), status: 'Network: OK', text: '40.00%', footer: true },
  ];
  for (const c of cases) {
    await app.page.evaluate(async (r) => {
      const config = quennix.configArea.childConfig;
      const real = config.realBase || config.baseStation;
      config.realBase = real;
      config.baseStation = new Proxy(real, { get: (target, property) => (property === 'api_networkBandwidth'
        ? () => Promise.resolve({ networkBandwidth: r.networkBandwidth, networkValid: r.networkValid,
                                  nodeInfo: config.table.rows().map((row) => ({
                                    nodeAddress: Number(row.sensor.nameSerial()), percentBandwidth: 1.5,
                                    status: r.status })) })
        : Reflect.get(target, property)) });
      await config.getNetworkBandwidth();
    }, c.reply);
    assert.equal(await barStatus(), c.status, c.name);
    assert.equal(await barText(), c.text, c.name);
    assert.equal(await footerEnabled('sync'), c.footer, c.name);
  }
  // No checked row.
  await app.page.click(`${screen} .master-check`);
  await eventually(async () => (await barStatus()) === 'Network: No Nodes');
  assert.equal(await barText(), '0.00%');
  assert.equal(await footerEnabled('sync'), false);
  await app.page.click(`${screen} .master-check`);
  await app.page.evaluate(() => {
    const config = quennix.configArea.childConfig;
    config.baseStation = config.realBase;
  });
}));

// Nodes that hold each mode the model offers, as a network set up before left them: synchronized (word 24 = 1, default
// mode 18 = 6, without retransmissions: 272 = 0) or not (24 = 3, 18 = 1), with each collection method (38). On a base
// station's screen the network follows its nodes; a node of the other kind is left out, whatever its model.
const methods = { transmit: 2, log: 1, logAndTransmit: 3 };
const heldModes = [
  { frequency: 23, serial: 7201, sync: true, nodes: [
    { node: 420, sync: true, method: 'transmit', text: 'Transmit' },
    { node: 421, sync: true, method: 'log', text: 'Log' },
    { node: 422, sync: true, method: 'logAndTransmit', text: 'Log and Transmit' },
    // A model that the screen would take as a reason to leave the network unsynchronized.
    { node: 423, model: 'nimbo201', sync: false, method: 'transmit', text: 'Transmit', left: true }] },
  { frequency: 24, serial: 7202, sync: false, nodes: [
    { node: 425, sync: false, method: 'transmit', text: 'Transmit' },
    { node: 426, sync: false, method: 'log', text: 'Log' }] },
];

test('a reopened screen shows each node\'s mode as the node holds it, and an unchanged Apply changes nothing',
     { timeout: 300000 }, async () => {
  const { page } = app;
  const simulators = [];
  try {
    for (const network of heldModes) {
      const held = join(mkdtempSync(join(tmpdir(), 'quennix-held-')), 'base.log');
      const words = network.nodes.flatMap(({ node, sync, method }) => nodeEeprom(node, {
        24: sync ? 1 : 3, 18: sync ? 6 : 1, 38: methods[method], 72: 108, ...(sync ? { 272: 0 } : {}) }));
      const nodeModels = Object.fromEntries(network.nodes.map(({ node, model }) => [node, model ?? 'kestro200']));
      const added = await baseWithNodes(app, nodeModels, network.frequency,
                                        ['--eeprom', `20=${network.serial}`, '--log', held, ...words]);
      simulators.push(added.simulator);
      const taking = network.nodes.filter((entry) => !entry.left).map(({ node }) => String(node));
      const which = network.sync ? 'sync' : 'nonsync';
      // Opened twice: the second time after an Apply of what the first showed, which must have changed nothing.
      for (const round of ['first', 'reopened']) {
        await openNetwork(taking);
        const shown = await page.evaluate((nodes) => nodes.map((node) => {
          const row = jQuery(`#config_content .wireless-sampling tr.sensor-row[node="${node}"]`);
          const select = row.find('.data-transmit');
          return { node: Number(node), checked: row.find('.row-check').prop('checked'), method: Number(select.val()),
                   text: select.find('option:selected').text() };
        }), network.nodes.map(({ node }) => String(node)));
        assert.equal(await page.locator(`${screen} .title-sync`).isChecked(), network.sync, round);
        if (network.sync) {
          assert.equal(await page.locator(`${screen} .title-lossless`).isChecked(), false, round);
        }
        assert.deepEqual(shown, network.nodes.map(({ node, method, text, left }) => ({
          node, checked: !left, method: methods[method], text })), round);
        const mark = logLines(held).length;
        await applyOnly(which);
        if (network.sync) {
          assert.match(await notice(app, 'Network Applied'), /The network settings have been applied\./);
        }
        if (round === 'reopened') {
          // A network's apply restarts each node's radio (Cycle Power, 250), which changes no setting.
          assert.deepEqual(writesIn(logLines(held, mark)).filter(([word]) => word !== 250), [],
                           'an unchanged Apply writes nothing');
        }
        await closeNotices(app);
        await backToMenu(app);
      }
    }
  } finally {
    await closeNotices(app);
    await backToMenu(app).catch(() => undefined);
    for (const simulator of simulators) await simulator.stop();
    await selectBaseStation(app, baseName);
  }
});

test('a base station without nodes', { timeout: 120000 }, async () => {
  const { name } = await addBaseStation(app, ['--model', 'kivoBase_104_usb', '--frequency', '20']);
  await selectBaseStation(app, name);
  await tile(app, 'start_wireless').click();
  const empty = app.page.locator(`${screen} .sampling-empty`);
  await empty.waitFor({ timeout: 60000 });
  assert.equal(await empty.innerText(), 'No nodes are currently connected to this base station.');
  assert.equal(await footerEnabled('sync'), false);
  await backToMenu(app);
  await selectBaseStation(app, baseName);
});

test('sampling drop-down: modes, durations, bursts and event durations', async () => {
  const results = await app.page.evaluate(() => {
    const modes = VEXA.WirelessTypes.SamplingMode;
    const rates = VEXA.WirelessTypes.SampleRate;
    const methods = VEXA.WirelessTypes.DataCollectionMethod;
    const dataModes = VEXA.WirelessTypes.DataMode;
    const table = {};
    for (const mode of [modes.sync, modes.syncBurst, modes.syncEvent, modes.nonSync, modes.nonSyncEvent]) {
      table[mode] = { [methods.transmitOnly]: { [dataModes.raw]: new Set([rates.sampleRate_256Hz]) } };
    }
    const make = () => {
      const drop = new SamplingDropDown({ onChange() {}, sensor: {}, baseStationName: '' });
      drop.populate({ supports: { limitedDuration: true, eventTrigger: true, centisecondEventDuration: false },
                      sampleRates: table, sweeps: { min: 100 },
                      channels: new Set([{ index: 1, name: 'ch1' }, { index: 2, name: 'ch2' }]) });
      drop.parseConfig(new Map([[QN.WirelessNodeConfigKey.samplingMode, modes.sync],
        [QN.WirelessNodeConfigKey.dataCollectionMethod, methods.transmitOnly],
        [QN.WirelessNodeConfigKey.dataMode, dataModes.raw], [QN.WirelessNodeConfigKey.sampleRate, rates.sampleRate_256Hz],
        [QN.WirelessNodeConfigKey.unlimitedDuration, false], [QN.WirelessNodeConfigKey.numSweeps, 100]]));
      drop.doneLoading();
      return drop;
    };
    const out = { modes: [] };
    for (const [sync, choice, burst] of [[true, 'continuous', false], [true, 'for', true], [true, 'events', false],
      [false, 'for', false], [false, 'events', false], [false, 'for', true]]) {
      const drop = make();
      drop.durationMode.select(choice);
      drop.durationMode.burstPeriod.checkbox.prop('checked', burst);
      drop.setSync(sync, false);
      drop.durationMode.select(choice);
      drop.durationMode.burstPeriod.checkbox.prop('checked', burst);
      out.modes.push(modes[drop.getSamplingMode()]);
    }
    // A node that samples only in bursts stays bursting, its period editable, whatever it held.
    const bursts = new SamplingDropDown({ onChange() {}, sensor: {}, baseStationName: '' });
    bursts.populate({ supports: { limitedDuration: true }, sampleRates: { [modes.syncBurst]: table[modes.syncBurst] },
                      sweeps: { min: 100 }, channels: new Set() });
    bursts.parseConfig(new Map([[QN.WirelessNodeConfigKey.samplingMode, modes.sync],
      [QN.WirelessNodeConfigKey.dataCollectionMethod, methods.transmitOnly],
      [QN.WirelessNodeConfigKey.sampleRate, rates.sampleRate_256Hz],
      [QN.WirelessNodeConfigKey.unlimitedDuration, false], [QN.WirelessNodeConfigKey.numSweeps, 100]]));
    bursts.doneLoading();
    bursts.setSync(false, false);
    bursts.setSync(true, false);
    const period = bursts.durationMode.burstPeriod;
    out.burstOnly = [modes[bursts.getSamplingMode()], period.checkbox.prop('checked'), period.checkbox.prop('disabled'),
      period.input.prop('disabled')];
    const drop = make();
    drop.durationMode.select('for');
    drop.durationMode.samplingDuration.typed(1.1);
    out.sweeps = drop.getSweeps();
    out.shown = drop.durationMode.samplingDuration.input.val();
    out.bursts = [100000, 40000].map((seconds) => {
      drop.durationMode.burstPeriod.seconds = seconds;
      drop.durationMode.burstPeriod.normalize(1);
      return drop.durationMode.burstPeriod.seconds;
    });
    const events = drop.eventTrigger;
    events.pre.val('2');
    events.post.val('3');
    events.rows[0].enable.prop('checked', true);
    const record = (on) => {
      const xdr = new XdrEncode();
      events.appendXdr(xdr, on);
      const view = new DataView(new Uint8Array(xdr.payload).buffer);
      return [0, 4, 8].map((offset) => view.getUint32(offset));
    };
    out.onEvents = record(true);
    drop.durationMode.select('for');
    const xdr = new XdrEncode();
    drop.appendEventConfigXdr(xdr);
    out.forMask = new DataView(new Uint8Array(xdr.payload).buffer).getUint32(0);
    return out;
  });
  assert.deepEqual(results.modes, ['sync', 'syncBurst', 'syncEvent', 'nonSync', 'nonSyncEvent', 'nonSync']);
  assert.deepEqual(results.burstOnly, ['syncBurst', true, true, false]);
  assert.equal(results.sweeps, 300);
  assert.equal(Number(results.shown), Math.round(300 / 256 * 1000) / 1000);
  assert.deepEqual(results.bursts, [86400, 40020]);
  assert.deepEqual(results.onEvents, [1, 2000, 3000]);
  assert.equal(results.forMask, 0);
});

test('a base station whose link ends while its network samples: said at once everywhere; after Reconnect its nodes, ' +
     'back with factory settings, are said to sample no more, shown and started as they are', { timeout: 300000 },
     async () => {
  const { page } = app;
  // The simulator comes back on the same port, where the base station's stored connection leads, with its nodes
  // as a reset leaves them.
  const { port, release } = await claimPort();
  const linked = { 410: 'kestro200', 411: 'kestro200' };
  const linkLog = join(mkdtempSync(join(tmpdir(), 'quennix-link-')), 'base.log');
  const added = await baseWithNodes(app, linked, 13, ['--eeprom', '20=7101', '--log', linkLog], { port });
  let simulator = added.simulator;
  const menuRow = page.locator(`#device_menu li[key="local${added.name}"]`);
  const disconnected = () => menuRow.evaluate((row) => row.classList.contains('disconnected'));
  const button = page.locator('#config_content .connect-button');
  try {
    await openNetwork(Object.keys(linked));
    await setSync(true);
    const channels = await addSecondChannel(Object.keys(linked));
    await eventually(async () => (await barStatus()) === 'Network: OK', 60000);
    let since = Date.now() - 1000;
    await page.click(`${screen} .footer-sync .footer-main`);
    assert.match(await notice(app, 'Network Started'), /The Network has successfully been started\./);
    await rowsRead(Object.keys(linked), 'Started Sampling');
    await closeNotices(app);
    await expectNewPoints(since, channels);
    const pretty = await page.evaluate((name) => quennix.deviceHierarchy.local.baseStations[name].prettyName,
                                       added.name);

    await simulator.stop();
    assert.equal(await notice(app, 'Device Disconnected', 30000), `Connection to ${pretty} has been lost.`);
    await eventually(async () => (await barStatus()) === 'Network: Base Station Disconnected', 30000);
    assert.equal(await barText(), '');
    await rowsRead(Object.keys(linked), 'Base Station Disconnected');
    assert.equal(await footerEnabled('sync'), false);
    await eventually(disconnected, 30000);
    assert.equal((await button.innerText()).trim(), 'Reconnect');

    simulator = await startSimulator(added.args);
    await button.click();
    await eventually(async () => (await button.innerText()).trim() === 'Disconnect', 60000);
    await eventually(async () => !(await disconnected()), 60000);
    await rowsRead(Object.keys(linked), 'Ok');
    await eventually(async () => (await barStatus()) === 'Network: OK', 60000);
    assert.equal(await footerEnabled('sync'), true);
    // The notice stays until the user closes it.
    assert.equal(await page.locator('.gritter-item', { hasText: 'Device Disconnected' }).count(), 1);
    // Within seconds: the nodes that sampled until the link was lost send nothing now.
    assert.match(await notice(app, 'Network Not Sampling', 30000),
                 new RegExp(`^Nodes 410 and 411 sent data until the link to ${pretty} was lost, and nothing in the \\d+ s ` +
                            'since it came back: the network no longer samples'));
    // The rows show what the nodes hold now, not what they held before: their first channel alone.
    for (const node of Object.keys(linked)) {
      assert.equal(await page.locator(`${rowSelector(node)} .channel-text`).innerText(), '1 active', node);
    }
    // Set up as before and started: the nodes are sent every setting that differs from what they hold.
    await addSecondChannel(Object.keys(linked));
    await eventually(async () => (await barStatus()) === 'Network: OK', 60000);
    const mark = logLines(linkLog).length;
    since = Date.now() - 1000;
    await page.click(`${screen} .footer-sync .footer-main`);
    assert.match(await notice(app, 'Network Started'), /The Network has successfully been started\./);
    const writes = writesIn(logLines(linkLog, mark));
    assert.equal(writes.filter(([word, value]) => word === 12 && value === 3).length, 2, JSON.stringify(writes));
    assert.equal(writes.filter(([word, value]) => word === 24 && value === 1).length, 2, JSON.stringify(writes));
    await expectNewPoints(since, channels);
  } finally {
    await closeNotices(app);
    await backToMenu(app).catch(() => undefined);
    await simulator.stop();
    release();
    await selectBaseStation(app, baseName);
  }
});
