// The README's trial of each device kind, as a new user takes it from a first start, typing and clicking only:
// the simulator started with the README's command line, the device added from the add-device dialog, one setting
// changed and applied (checked where the simulator keeps it), sampling started, a channel graphed from the Data
// tab, the graph's data exported to CSV, and the program started again on the same folders, the stored points
// drawn again. The steps are shared; each kind brings its own screens.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, folderDialogStandIn } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator, addFromDialog, addSerialFromDialog, closeAddDevice } from '../support/devices.mjs';
import { addGraph, tickChannel, firstDrawn } from '../support/channelTree.mjs';
import { root } from '../support/page.mjs';
import { notice, closeNotices, tile, logLines, writesIn } from '../wireless/support.mjs';

const folder = mkdtempSync(join(tmpdir(), 'quennix-trial-'));
const dialog = folderDialogStandIn();

after(() => {
  dialog.cleanUp();
  rmSync(folder, { recursive: true, force: true });
});

// The README's simulator command line that starts with `start` ("inertial --tcp"), its arguments after the
// program's name; the README's TCP port may be taken on a shared machine, so any free one serves as well.
function readmeCommand(start) {
  const text = readFileSync(`${root}/README.md`, 'utf8');
  const section = text.slice(text.indexOf('## Trying it without hardware'));
  const line = section.split('\n').map((l) => l.trim().replace(/\s+#.*$/, ''))
    .find((l) => l.startsWith(`build/quennix-devsim ${start}`));
  assert.ok(line, `the README starts a simulator with "${start}"`);
  const args = line.split(/\s+/).slice(1);
  const at = args.indexOf('--tcp');
  if (at >= 0) args[at + 1] = '0';
  return args;
}

// ---- steps every kind shares ----

const row = (page, name) => page.locator(`#device_menu li[key="local${name}"]`);

// The device menu's row of the device, connected; resolves with the device's name.
async function listed(page, find) {
  const name = await eventually(() => page.evaluate(find), 60000)
    .catch(() => assert.fail('the device is not listed'));
  await eventually(() => row(page, name).evaluate((item) => !item.classList.contains('disconnected')), 60000);
  return name;
}

// Add a Device, TCP/IP, 127.0.0.1 and the port typed, Add, Done.
async function addByTcp(page, port) {
  assert.match(await addFromDialog(page, port), new RegExp(` has been connected \\(127\\.0\\.0\\.1:${port}\\)$`));
  await closeAddDevice(page);
}

// Add a Device, Serial, the terminal's path typed into the port box, Add, Done.
async function addBySerial(page, path) {
  const text = await addSerialFromDialog(page, path);
  assert.ok(text.endsWith(` has been connected (${path})`), text);
  await closeAddDevice(page);
}

// The device's options from its row in the device menu, once the tile is usable.
async function openOptions(app, name, type) {
  const { page } = app;
  await page.click('#devices-link', { noWaitAfter: true });
  await row(page, name).locator('> a').click();
  await eventually(() => page.evaluate((wanted) => {
    const button = quennix.configArea.menu?.getButton(wanted);
    return Boolean(button && !button.disabled && button.element[0].isConnected);
  }, type), 60000).catch(() => assert.fail(`the ${type} tile is not usable`));
  return tile(app, type);
}

// Newest stored point of the sensor's channel in milliseconds, 0 while it has none.
const latest = (page, sensor, channel) => page.evaluate(async ([s, c]) => {
  try {
    const found = quennix.deviceHierarchy.local.sensors[s]?.channels[c];
    return found ? (await found.streams.timeseries.api_dataLatest()).timestamp.milliseconds : 0;
  } catch (error) {
    return 0;
  }
}, [sensor, channel]);

// A channel of the sensor that has stored points since `since` (ms), as the channel tree lists it.
async function channelWithPoints(page, sensor, since) {
  return eventually(async () => {
    const names = await page.evaluate((s) => Object.keys(quennix.deviceHierarchy.local.sensors[s]?.channels ?? {})
      .filter((c) => quennix.deviceHierarchy.local.sensors[s].channels[c].streams.timeseries), sensor);
    for (const name of names.sort()) {
      if ((await latest(page, sensor, name)) > since) return name;
    }
    return null;
  }, 60000).catch(() => assert.fail(`${sensor} stored no points`));
}

// Data tab, the add-widget button, the graph, the channel ticked in the tree; resolves with the time of the first
// point drawn, in nanoseconds.
async function graph(page, sensor, channel) {
  await addGraph(page);
  const key = await eventually(() => page.evaluate(([s, c]) =>
    quennix.deviceHierarchy.local.sensors[s]?.channels[c]?.globalId, [sensor, channel]), 60000);
  await tickChannel(page, key);
  return firstDrawn(page).catch(() => assert.fail(`the graph draws no points of ${sensor} ${channel}`));
}

// The graph's Export Data task, Export, a file named in the save dialog: the CSV holds the channel's stored points.
async function exportCsv(app, file, sensor, channel) {
  const { page } = app;
  const graphWidget = page.locator('.data-widget[data-widget-type="NerimGraph"]').last();
  await graphWidget.locator('.widget-task[data-task="export"]').click({ timeout: 90000 });
  const modal = page.locator('.data-export-modal');
  await modal.waitFor({ state: 'visible', timeout: 90000 });
  await modal.locator('input[name="exportTimeFormat"][value="Unix"]').check();
  dialog.answer(file);
  await modal.locator('.export-button').click();
  await notice(app, 'CSV Export Complete', 120000);
  await modal.locator('.modal-header .close').click();
  const lines = readFileSync(file, 'utf8').trim().split('\n');
  const table = lines.map((line) => line.split(','));
  // The channel's column comes first, beside its valid flags where it has them.
  const header = table.findIndex(([first, second]) => first === 'Time' && second === `${sensor}:${channel}`);
  assert.ok(header > 0, `the channel's data header in ${lines.join(' | ').slice(0, 2000)}`);
  const rows = table.slice(header + 1);
  const numbers = (cells) => cells.length === table[header].length && cells.every((v) => Number.isFinite(Number(v)));
  assert.ok(rows.length > 0 && rows.every(numbers), `stored points: ${lines.slice(header, header + 5).join(' | ')}`);
  const times = rows.map(([time]) => BigInt(time));
  times.slice(1).forEach((time, i) => assert.ok(time > times[i], `row ${i + 1} after the row before it`));
}

// ---- each kind's own screens ----

// The GYX commands a simulator's --log holds, each as its bytes in hex: [0x75, 0x65, set, length, field length,
// field, ...].
const gyxCommands = (log) => logLines(log).map((line) => line.toLowerCase().trim().split(/\s+/).slice(1));

// The stored format of a class in a settings dump ("0c0f 80 ..."): field descriptor to decimation.
function storedFormat(dump, dataClass) {
  const lines = existsSync(dump) ? readFileSync(dump, 'utf8').split('\n') : [];
  const line = lines.find((l) => l.startsWith(`0c0f ${dataClass} `));
  if (!line) return null;
  let bytes = line.split(' ')[2].match(/../g).map((b) => parseInt(b, 16));
  if (bytes[0] === parseInt(dataClass, 16)) bytes = bytes.slice(1);
  const format = new Map();
  for (let i = 1; i + 2 < bytes.length && format.size < bytes[0]; i += 3) {
    format.set(bytes[i], (bytes[i + 1] << 8) | bytes[i + 2]);
  }
  return format;
}

const inertial = (command) => ({
  command,
  extra: (files) => ['--settings-out', files.dump],
  find: () => Object.values(quennix.deviceHierarchy.local.sensors).find((s) => s.nodeType === 'inertial')?.name,
  // The Sampling tile: the sensor table at 10 Hz, "Save as Startup Settings" left ticked, Apply.
  async configure(app, name, simulator, files) {
    const { page } = app;
    await (await openOptions(app, name, 'inertial_start')).click();
    const table = page.locator('.sampling-table').first();
    await table.locator('.sampling-channel-row').first().waitFor({ timeout: 60000 });
    // Each row's field and rate in hertz.
    const rowRates = () => table.locator('.sampling-channel-row').evaluateAll((rows) => rows.map((row) =>
      [Number(row.getAttribute('data-field')) & 0xFF,
       SampleRate.fromString(row.querySelector('select').value).samplesPerSecond()]));
    const rates = await rowRates();
    // The table heading's rate, which every row of the class takes: 10 Hz.
    const heading = table.locator('.sampling-rate-heading select');
    const chosen = await heading.evaluate((select) => [...select.options]
      .find((o) => SampleRate.fromString(o.value).samplesPerSecond() === 10)?.value);
    assert.ok(chosen && rates.every(([, hertz]) => hertz !== 10), `10 Hz offered in place of ${rates.join(' ')}`);
    const format = (ready) => eventually(() => {
      simulator.signal('SIGUSR1');
      const kept = storedFormat(files.dump, '80');
      return kept && ready(kept) ? kept : null;
    }, 30000);
    const before = await format((kept) => rates.every(([field]) => kept.has(field)));
    await heading.selectOption(chosen);
    assert.deepEqual((await rowRates()).map(([, hertz]) => hertz), rates.map(() => 10));
    assert.ok(await page.locator('.save-as-startup').isChecked());
    await page.locator('.sampling-apply').click();
    await notice(app, 'Settings Applied');
    // The device keeps each field at the decimation of 10 Hz: decimation times rate is the class's base rate.
    await format((kept) => rates.every(([field, hertz]) => kept.get(field) * 10 === before.get(field) * hertz))
      .catch(() => assert.fail(`fields at ${rates.join(' ')}, then 10 Hz: ${readFileSync(files.dump, 'utf8')}`));
  },
  // Start on the same screen: the device streams and its points are stored.
  async sample(app, name) {
    await app.page.locator('.sampling-start').click();
    await notice(app, 'Inertial Node Started');
    return channelWithPoints(app.page, name, 0);
  },
});

const cases = [
  {
    kind: 'a base station with two nodes',
    command: readmeCommand('basestation'),
    extra: (files) => ['--log', files.log],
    find: () => Object.keys(quennix.deviceHierarchy.local.baseStations)[0],
    async added(page) {
      for (const node of ['300', '301']) {
        await eventually(() => page.evaluate((n) => Boolean(quennix.deviceHierarchy.local.sensors[n]), node), 60000)
          .catch(() => assert.fail(`node ${node} is not listed`));
      }
    },
    // Sampling Network: node 300's second channel ticked; Synchronized unticked, "Apply and Start Nodes" writes
    // the node's channel mask and starts both nodes.
    async configure(app, name, simulator, files) {
      const { page } = app;
      await (await openOptions(app, name, 'start_wireless')).click();
      const screen = page.locator('#config_content .wireless-sampling');
      await screen.waitFor({ timeout: 60000 });
      const status = (node) => screen.locator(`tr.sensor-row[node="${node}"] .status-text`);
      const checked = async (node) => eventually(async () => (await status(node).innerText()) === 'Ok', 120000)
        .catch(async () => assert.fail(`node ${node}: ${await status(node).innerText()}`));
      await checked('300');
      await checked('301');
      const node = screen.locator('tr.sensor-row[node="300"]');
      await node.locator('.channel-toggle').click();
      await node.locator('.channel-check[channel="2"]').check();
      await node.locator('.channel-toggle').click();
      await checked('300');
      const sync = screen.locator('.title-sync');
      if (await sync.isChecked()) await sync.click();
      const start = screen.locator('.footer-nonsync .footer-main');
      await eventually(() => start.isEnabled(), 60000);
      assert.equal(await start.innerText(), 'Apply and Start Nodes');
      const mark = logLines(files.log).length;
      await start.click();
      assert.match(await notice(app, 'Nodes Started'), /The Nodes have successfully been started\./);
      await closeNotices(app);
      const masks = writesIn(logLines(files.log, mark)).filter(([word]) => word === 12).map(([, value]) => value);
      assert.ok(masks.some((mask) => mask === 0x0003), `channel masks written: ${masks.join(', ')}`);
    },
    // The nodes sample from the start above; node 300's new channel holds points.
    async sample(app) {
      await eventually(async () => (await latest(app.page, '300', 'ch2')) > 0, 60000)
        .catch(() => assert.fail('node 300 stored no points of ch2'));
      return { sensor: '300', channel: 'ch2' };
    },
    // The nodes sampled on while the program was not running: soon after the start, a notice says what of it
    // was not stored.
    async restarted(app) {
      const text = await notice(app, 'Data Not Stored', 60000);
      assert.match(text, / were not stored, as the program was not running: /);
      for (const node of ['300', '301']) {
        assert.match(text, new RegExp(`node ${node}: \\d+\\.\\d s between `), text);
      }
    },
  },
  { kind: 'an inertial device over TCP', ...inertial(readmeCommand('inertial --tcp')) },
  { kind: 'an inertial device on a terminal', ...inertial(readmeCommand('inertial --pty')) },
  {
    kind: 'an RTK correction device',
    command: readmeCommand('rtk'),
    extra: (files) => ['--log', files.log],
    find: () => Object.values(quennix.deviceHierarchy.local.sensors).find((s) => s.nodeType === 'rtk')?.name,
    // Modem Hard Reset: calibration mode on, the modem reset, calibration mode off.
    async configure(app, name, simulator, files) {
      await (await openOptions(app, name, 'rtk_modem_reset')).click();
      await app.page.locator('.gritter-item p', { hasText: 'Successfully reset the modem.' })
        .waitFor({ state: 'attached', timeout: 60000 });
      const sent = gyxCommands(files.log).map((b) => `${b[2]}${b[5]}`).filter((id) => id === '6101' || id === '0f22');
      assert.deepEqual(sent, ['6101', '0f22', '6101']);
    },
    // A correction device has no data channels: nothing to sample, graph or export.
    sample: null,
  },
  {
    kind: 'a displacement sensor',
    command: readmeCommand('displacement'),
    extra: (files) => ['--log', files.log],
    find: () => Object.values(quennix.deviceHierarchy.local.sensors)
      .find((s) => s.nodeType === 'displacement')?.name,
    // Seed Timestamp: the device clock is set to the computer's time.
    async configure(app, name, simulator, files) {
      await (await openOptions(app, name, 'gyx_setDeviceTime')).click();
      assert.match(await notice(app, 'Time Seeded'), /seeded with the current system time/);
      const sent = gyxCommands(files.log).filter((b) => b[2] === '11' && b[5] === '04');
      assert.ok(sent.some((b) => b[6] === '01'), 'the device time is written');
    },
    // Set To Idle, then Resume: the sensor streams again and new points are stored.
    async sample(app, name) {
      await tile(app, 'inertial_idle').click();
      await notice(app, 'Node Set to Idle');
      const since = Date.now();
      await tile(app, 'inertial_resume').click();
      await notice(app, 'Node Resumed');
      return channelWithPoints(app.page, name, since);
    },
  },
];

for (const c of cases) {
  const steps = c.sample ? 'configure, sample, graph, export' : 'configure';
  test(`the README's trial of ${c.kind}: add, ${steps}, restart`, { timeout: 900000 }, async () => {
    const file = (suffix) => join(folder, `${c.kind.replace(/\W+/g, '-')}.${suffix}`);
    const files = { log: file('log'), dump: file('settings') };
    const simulator = await startSimulator([...c.command, ...c.extra(files)]);
    let app = await startApp({ path: dialog.bin });
    try {
      let { page } = app;
      await page.click('#devices-link', { noWaitAfter: true });
      if (c.command.includes('--pty')) await addBySerial(page, simulator.address);
      else await addByTcp(page, simulator.address);
      const name = await listed(page, c.find);
      await c.added?.(page);
      await c.configure(app, name, simulator, files);
      let graphed = null;
      if (c.sample) {
        const sampled = await c.sample(app, name);
        graphed = typeof sampled === 'string' ? { sensor: name, channel: sampled } : sampled;
        await graph(page, graphed.sensor, graphed.channel);
        await exportCsv(app, file('csv'), graphed.sensor, graphed.channel);
        graphed.stored = await latest(page, graphed.sensor, graphed.channel);
      }

      assert.equal(await app.stop(), 0);
      app = await startApp({ root: app.root, path: dialog.bin });
      ({ page } = app);
      assert.equal(await listed(page, c.find), name, 'listed again after a restart');
      await c.restarted?.(app);
      if (graphed) {
        const first = await graph(page, graphed.sensor, graphed.channel);
        assert.ok(first <= BigInt(graphed.stored) * 1000000n,
                  `the graph starts at ${first}, with the points stored before`);
      }
    } finally {
      await app.finish();
      await simulator.stop();
    }
  });
}
