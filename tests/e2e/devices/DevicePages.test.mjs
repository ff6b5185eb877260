// The device pages against the real program and the simulators: an inertial device on a pseudo-terminal found by
// the enumerator, an RTK device added by hand over TCP (through a relay that can send bytes of its own), its
// binary recording, and the device menu, configuration area and EEPROM screen driven from the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync, existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually, claimPort } from '../support/program.mjs';
import { startSimulator, deviceRelay, prettyNameOf, closeAddDevice, submitFromDialog } from '../support/devices.mjs';

let app;
let dialog;
let inertial;
let rtk;
let relay;
const output = mkdtempSync(join(tmpdir(), 'quennix-recording-'));

before(async () => {
  inertial = await startSimulator(['inertial', '--pty']);
  rtk = await startSimulator(['rtk', '--tcp', '0']);
  relay = await deviceRelay(Number(rtk.address));
  app = await sharedApp({ ports: [{ tty: 'ttyACM0', product: '3065', serial: 'SIM0', target: inertial.address }] });
  dialog = app.dialog;
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  await app?.finish();
  inertial?.stop();
  rtk?.stop();
  await relay?.close();
});

const requestsSince = (mark) => app.page.evaluate((from) => window.__qnRequests.slice(from)
  .filter((r) => r.route !== 'activity').map((r) => `${r.method} ${r.route}`), mark);
const requestCount = () => app.page.evaluate(() => window.__qnRequests.length);

// The text of the newest notice with this title, once it shows.
async function notice(title) {
  const item = app.page.locator('.gritter-item', { has: app.page.locator('.gritter-title', { hasText: title }) }).last();
  await item.waitFor({ state: 'visible', timeout: 30000 });
  return (await item.locator('p').innerText()).trim();
}

// Gone at once: the plug-in's own removeAll fades the whole box out and would take a notice shown meanwhile with it.
async function closeNotices() {
  await app.page.evaluate(() => jQuery('#gritter-notice-wrapper').stop(true).remove());
}

const row = (nodeType) => app.page.locator(`#device_menu li[node-type="${nodeType}"]`);

// Every 5 s the header of a device's screen asks the device for its state, and a recording rightly keeps the
// replies, as they are bytes received from the device. Once the screen has loaded, this stops the header's asking
// and waits out any request still in flight, so that the device sends only what the relay injects. Resolves with
// the function that starts the asking again. `mark` is the request count before the screen was opened.
async function quietHeader(nodeType, mark) {
  const { page } = app;
  await eventually(() => page.evaluate((nodeType) => {
    const screen = quennix.configArea.childConfig;
    return screen?.sensor?.nodeType === nodeType && screen.header.updateGeneration > 0;
  }, nodeType), 60000);
  await page.evaluate(() => {
    const screen = quennix.configArea.childConfig;
    window.__qnQuietScreen = screen;
    screen.header.setUpdateLoop(() => undefined);
  });
  await eventually(() => page.evaluate((from) => window.__qnRequests.slice(from)
    .every((r) => r.route === 'activity' || r.answered), mark), 60000);
  return () => page.evaluate(() => {
    const screen = window.__qnQuietScreen;
    delete window.__qnQuietScreen;
    if (screen === quennix.configArea.childConfig) {
      screen.header.setUpdateLoop(() => screen.headerUpdate());
    }
  });
}

test('an inertial device on a listed serial port appears after enumeration, connected, with its header and tiles', async () => {
  const { page } = app;
  await row('inertial').waitFor({ state: 'attached', timeout: 60000 });
  await eventually(() => page.evaluate(() => {
    const item = document.querySelector('#device_menu li[node-type="inertial"]');
    return item && !item.classList.contains('disconnected');
  }), 60000);
  assert.equal(await page.locator('#section_devices div.no-devices').isVisible(), false);
  assert.equal(await page.locator('#device_menu').isVisible(), true);
  const name = await page.evaluate(() => Object.values(quennix.deviceHierarchy.local.sensors)
    .find((s) => s.nodeType === 'inertial').name);
  assert.match(name, /^inertial-[0-9]+\.[0-9]+$/);
  assert.equal(await row('inertial').getAttribute('key'), `local${name}`);

  await row('inertial').locator('> a').click();
  await page.locator('#config_content .config-title-text', { hasText: await prettyNameOf(page, name) }).waitFor();
  const groups = await page.locator('#config_content .config-menu-group-title').allInnerTexts();
  assert.deepEqual(groups, ['Control', 'Setup', 'Advanced']);
  const tiles = await page.locator('#config_content .config-menu-icon .tile-title').allInnerTexts();
  for (const title of ['Sampling', 'Record Binary', 'Set To Idle', 'NTRIP Client', 'Upgrade Firmware']) {
    assert.ok(tiles.includes(title), `${title} in ${tiles.join(', ')}`);
  }
  assert.deepEqual(await page.locator('#config_content .breadcrumb li').allInnerTexts(),
                   ['Devices', await prettyNameOf(page, name)]);
  assert.equal(await row('inertial').evaluate((item) => item.classList.contains('active-item')), true);
});

test('recording an inertial device asks first; a cancelled file dialog keeps the dialog and sends nothing', async () => {
  const { page } = app;
  await row('inertial').locator('> a').click();
  const mark = await requestCount();
  dialog.answer('');
  await page.locator('#config_content .config-menu-icon[tile-type="record_binary"]').click();
  const modal = page.locator('.record-binary-dialog');
  await modal.waitFor({ state: 'visible' });
  assert.match(await modal.locator('.record-binary-message').innerText(),
               /^One or more streams are not started or the device is currently idle\./);
  await modal.locator('.record-continue').click();
  await eventually(async () => (await requestsSince(mark)).includes('PUT fileSaveDialog') &&
    page.evaluate(() => window.__qnRequests.filter((r) => r.route === 'fileSaveDialog').every((r) => r.answered)));
  assert.equal(await modal.isVisible(), true);
  await modal.locator('.record-cancel').click();
  // Only reads (the recording state, and the option screen's header loading beside it): nothing was written to
  // the device, no recording started.
  const sent = await requestsSince(mark);
  assert.ok(sent.filter((r) => !r.endsWith('fileSaveDialog') && r !== 'POST frontendSettings')
    .every((r) => /^GET devices\/local\/sensors\/[^/]+\/[A-Za-z]*$/.test(r)), sent.join(', '));
  assert.ok(sent.some((r) => /\/recordBinary$/.test(r)), sent.join(', '));
  await modal.waitFor({ state: 'detached' });
});

test('the add-device dialog refuses an empty IP address or a port no request holds, sending nothing, then adds a TCP device', async () => {
  const { page } = app;
  await page.click('#addDeviceBtn');
  const modal = page.locator('.add-device-modal');
  await modal.waitFor({ state: 'visible' });
  assert.equal(await modal.locator('.modal-title').innerText(), 'Add a Device');
  assert.equal(await modal.locator('.serial-fields .select2-selection__placeholder').innerText(),
               'Select or enter a port (/dev/ttyUSB0)');
  await modal.locator('select.connection-type').selectOption('tcp');
  assert.equal(await modal.locator('.ip-port').inputValue(), '5000');
  const mark = await requestCount();
  await modal.locator('.add-device-button').click();
  assert.equal(await notice('Invalid Connection Info'), 'Invalid IP Address');
  assert.ok(!(await requestsSince(mark)).some((r) => r.includes('ipDevice')));
  await closeNotices();
  // A port beyond what the request carries is refused as well, at once.
  await modal.locator('.ip-address').fill('127.0.0.1');
  await modal.locator('.ip-port').fill('4294967296');
  await modal.locator('.add-device-button').click();
  assert.equal(await notice('Invalid Connection Info'), 'Invalid Port Number');
  assert.ok(!(await requestsSince(mark)).some((r) => r.includes('ipDevice')));
  await closeNotices();

  await modal.locator('.ip-address').fill('127.0.0.1');
  await modal.locator('.ip-port').fill(String(relay.port));
  await modal.locator('.add-device-button').click();
  assert.match(await notice('New TCP Connection'), new RegExp(` has been connected \\(127\\.0\\.0\\.1:${relay.port}\\)$`));
  assert.equal(await modal.isVisible(), true, 'the dialog stays open for further devices');
  await closeAddDevice(page);
  await row('rtk').waitFor({ state: 'attached', timeout: 30000 });
  await eventually(() => page.evaluate(() => !document.querySelector('#device_menu li[node-type="rtk"]')
    .classList.contains('disconnected')), 30000);
});

test('the add-device dialog says what the backend found: a refused connection, a host not found, a bad port',
     async () => {
       const { page } = app;
       const closed = await claimPort();
       try {
         const cases = [
           ['127.0.0.1', closed.port, 'Unable to Connect to Device',
            `Invalid TCP/IP Server: Connection refused by 127.0.0.1:${closed.port}`],
           ['999.1.1.1', 5000, 'Unable to Connect to Device', 'Invalid TCP/IP Server: Host not found: 999.1.1.1'],
           ['127.0.0.1', 70000, 'Invalid IP Port', 'Invalid IP port entered.'],
         ];
         for (const [address, port, title, text] of cases) {
           await closeNotices();
           try {
             await submitFromDialog(page, address, port);
             // The one notice of the attempt, whatever its title.
             const shown = page.locator('.gritter-item').last();
             await shown.waitFor({ state: 'visible', timeout: 60000 });
             assert.deepEqual([await shown.locator('.gritter-title').innerText(),
                               (await shown.locator('p').innerText()).trim()], [title, text], `${address}:${port}`);
           } finally {
             await closeAddDevice(page);
           }
         }
       } finally {
         closed.release();
       }
       await closeNotices();
     });

test('record binary: start, pause, resume and stop; the file holds exactly the bytes received while recording', async () => {
  const { page } = app;
  await closeNotices();
  const file = join(output, 'rtk.bin');
  dialog.answer(file);
  const opened = await requestCount();
  await row('rtk').locator('> a').click();
  const tile = page.locator('#config_content .config-menu-icon[tile-type="record_binary"]');
  const askAgain = await quietHeader('rtk', opened);
  await tile.click();
  assert.match(await notice('Recording to File'), /^Writing binary data to rtk\.bin\s*Browse to folder$/);
  await tile.locator('.record-toggle').waitFor({ state: 'visible' });
  const asked = dialog.asked();
  assert.ok(asked.includes('--title=Save Binary Data to File'), asked.join(' '));
  assert.ok(asked.some((a) => /_\d{8}T\d{6}Z\.bin$/.test(a)), asked.join(' '));

  // Starting again while the file is open warns and opens no file dialog.
  const mark = await requestCount();
  await page.evaluate(() => RecordBinaryButton.startRecordingClick(
    Object.values(quennix.deviceHierarchy.local.sensors).find((s) => s.nodeType === 'rtk')));
  assert.match(await notice('File Open'), / already has a binary file open\. Stop recording before saving a new file\.$/);
  assert.ok(!(await requestsSince(mark)).includes('PUT fileSaveDialog'));

  const first = Array.from({ length: 300 }, (_, i) => (i * 7 + 3) & 0xff);
  await relay.inject(first);
  await eventually(() => existsSync(file) && statSync(file).size === first.length, 30000);
  // The menu shows the recording.
  await eventually(() => page.evaluate(() => {
    const icon = document.querySelector('#device_menu li[node-type="rtk"] .recording-icon');
    return icon && icon.style.display !== 'none' && /^Recording: rtk\.bin \(/.test(icon.title);
  }), 30000);

  await tile.locator('.record-toggle').click();
  await notice('Paused Binary Recording');
  await eventually(() => page.evaluate(() => document.querySelector('#device_menu li[node-type="rtk"] .recording-icon')
    .title === 'Recording Binary Paused (rtk.bin)'), 30000);
  await tile.locator('.record-toggle').click();
  await notice('Resumed Binary Recording');

  const second = Array.from({ length: 200 }, (_, i) => (i * 13 + 1) & 0xff);
  await relay.inject(second);
  await eventually(() => statSync(file).size === first.length + second.length, 30000);
  await tile.locator('.record-stop').click();
  assert.match(await notice('File Closed'), /^Stopped writing binary data and closed file rtk\.bin/);
  await eventually(async () => !(await tile.locator('.record-toggle').isVisible()));

  await relay.inject([1, 2, 3, 4]);
  assert.deepEqual([...readFileSync(file)], [...first, ...second]);
  await askAgain();
  await closeNotices();
});

test('the activity poll: unknown parents change nothing, and a handler that throws still polls again in 2 s', async () => {
  const { page } = app;
  const result = await page.evaluate(async () => {
    const menu = quennix.deviceMenu;
    const empty = () => Object.fromEntries(['newBaseStations', 'newWirelessSensors', 'newInertialSensors',
      'newDisplacementSensors', 'newRTKDevices', 'newChannels', 'newStreams', 'nodeDiscoveries', 'activeSensors',
      'activeChannels', 'connectionEvents', 'firstDataEvents', 'lowBatterySensors', 'recordingBinarySensors',
      'streamingRTKCorrectionsSensors'].map((key) => [key, new Set()]));
    const rtkName = Object.values(quennix.deviceHierarchy.local.sensors).find((s) => s.nodeType === 'rtk').name;
    const html = () => document.querySelector('#device_menu').innerHTML;
    menu.stopUpdateSensors();

    menu.activityResponseHandler(empty());
    const before = html();
    const unknown = empty();
    unknown.activeSensors.add({ name: rtkName, baseStationName: '', frequency: 0, parentDeviceId: 'nowhere' });
    unknown.newBaseStations.add({ name: 'base-77', type: '', label: '', description: '', parentDeviceId: 'nowhere' });
    unknown.connectionEvents.add({ type: 2, name: rtkName, parentDeviceId: 'nowhere', connected: false, frequency: 0 });
    menu.activityResponseHandler(unknown);
    const unchanged = html() === before && !quennix.deviceHierarchy.local.baseStations['base-77'];

    const known = empty();
    known.activeSensors.add({ name: rtkName, baseStationName: '', frequency: 0, parentDeviceId: 'local' });
    menu.activityResponseHandler(known);
    const shown = document.querySelector('#device_menu li[node-type="rtk"] .activity-icon').style.display !== 'none';

    // One poll whose reply makes the handler throw.
    // Every timer set meanwhile is held; the page's others get their own delays back afterwards.
    const held = [];
    const errors = [];
    const originalTimeout = window.setTimeout;
    const originalParse = Quennix.parseActivity;
    const originalError = console.error;
    window.setTimeout = (fn, delay, ...args) => {
      const id = originalTimeout(fn, 3600000, ...args);
      held.push({ id, fn, delay, args });
      return id;
    };
    console.error = (...args) => errors.push(String(args[0]));
    const bad = empty();
    bad.connectionEvents.add({ type: 9, name: rtkName, parentDeviceId: 'local', connected: true, frequency: 0 });
    Quennix.parseActivity = () => bad; // the application object is sealed: its reply parser stands in
    try {
      await menu.updateSensors();
    } finally {
      window.setTimeout = originalTimeout;
      Quennix.parseActivity = originalParse;
      console.error = originalError;
    }
    const scheduled = menu.updateTimeout !== null;
    const delays = held.filter((timer) => timer.id === menu.updateTimeout).map((timer) => timer.delay);
    for (const timer of held.filter((other) => other.id !== menu.updateTimeout)) {
      clearTimeout(timer.id);
      setTimeout(timer.fn, timer.delay, ...timer.args);
    }
    menu.updateSensors();
    return { unchanged, shown, delays, errors, scheduled };
  });
  assert.equal(result.unchanged, true);
  assert.equal(result.shown, true);
  assert.deepEqual(result.delays, [2000]);
  assert.ok(result.errors.some((e) => e.includes('unexpected connection event type: 9')), result.errors.join('; '));
  assert.equal(result.scheduled, true);
});

test('a base station whose connection a poll reports before its listing gets its channel with the listing', async () => {
  const frequency = await app.page.evaluate(() => {
    const menu = quennix.deviceMenu;
    const local = quennix.deviceHierarchy.local;
    const reply = (fill) => {
      const activity = Quennix.parseActivity(new XdrDecode(new ArrayBuffer(15 * 4))); // fifteen empty lists
      fill(activity);
      return activity;
    };
    menu.activityResponseHandler(reply((a) => a.connectionEvents.add({ type: 1, name: 'base-78', parentDeviceId: 'local',
                                                                       connected: true, frequency: 15 })));
    menu.activityResponseHandler(reply((a) => a.newBaseStations.add({ name: 'base-78', type: '', label: '',
                                                                      description: '', parentDeviceId: 'local' })));
    const base = local.baseStations['base-78'];
    const result = base.frequency;
    menu.removeBaseStation(base);
    delete local.baseStations['base-78'];
    for (const members of local.baseStationFrequencyMap.sets.values()) {
      members.delete(base);
    }
    quennix.saveDeviceHierarchyState();
    return result;
  });
  assert.equal(frequency, 15);
});

test('nodes are listed under their base station in address order', async () => {
  const order = await app.page.evaluate(() => {
    const local = quennix.deviceHierarchy.local;
    const base = new BaseStation('base-900', local, local, '', '', '', 0);
    local.baseStations[base.name] = base;
    quennix.deviceMenu.addBaseStation(base);
    local.baseStationFrequencyMap.update(15, base, true);
    for (const address of ['100', '20', '3']) {
      const node = local.addSensor({ name: address, type: '', label: '', description: '', commProtocol: 0 }, 'wireless');
      local.sensorFrequencyMap.update(15, node, true);
    }
    return Array.from(document.querySelectorAll('#device_menu li[key="localbase-900"] > ul > li'),
                      (item) => item.getAttribute('node-name'));
  });
  assert.deepEqual(order, ['3', '20', '100']);
});

test('the EEPROM screen corrects the address and refuses bad values without a request', async () => {
  const { page } = app;
  await page.locator('#device_menu li[key="local"] > a').click();
  await page.locator('#config_content .config-menu-icon[tile-type="csv_download"]').waitFor();
  await page.evaluate(() => {
    window.__eeprom = [];
    const device = {
      api_readEeprom: (address, format) => { window.__eeprom.push(['read', address, format]); return Promise.resolve({ location: address, value: 42 }); },
      api_writeEeprom: (address, format, value) => { window.__eeprom.push(['write', address, format, value]); return Promise.resolve(); },
      api_cyclePower: () => Promise.reject(new QuennixError('x', 'y', QuennixError.API_ERROR_CODES.VexaCommunication)),
    };
    return quennix.configArea.changeArea(ReadWriteEEPROM, device, () => window.__eeprom.push(['changed']));
  });
  const screen = page.locator('#config_content .option-screen');
  await screen.waitFor();
  assert.deepEqual(await page.locator('#config_content .config-window .breadcrumb li').allInnerTexts(),
                   ['Devices', 'local', 'Read/Write EEPROM']);
  const cases = [
    { address: '7', format: '1', value: '-5', expectAddress: '8', error: 'Value can not be negative for this data type' },
    { address: '-3', format: '2', value: '-1', expectAddress: '0', error: 'Value can not be negative for this data type' },
    { address: '2', format: '3', value: '1.5', expectAddress: '2', error: 'Value must be an integer' },
    { address: '4', format: '4', value: 'abc', expectAddress: '4', error: 'Value must be a number' },
  ];
  for (const c of cases) {
    await closeNotices();
    await screen.locator('.eeprom-address').fill(c.address);
    await screen.locator('.eeprom-format').selectOption(c.format);
    await screen.locator('.eeprom-value').fill(c.value);
    await screen.locator('.eeprom-write').click();
    assert.equal(await notice('Failed to Write Value'), c.error, JSON.stringify(c));
    assert.equal(await screen.locator('.eeprom-address').inputValue(), c.expectAddress, JSON.stringify(c));
  }
  assert.deepEqual(await page.evaluate(() => window.__eeprom), []);

  await screen.locator('.eeprom-address').fill('9');
  await screen.locator('.eeprom-format').selectOption('4');
  await screen.locator('.eeprom-value').fill('-2.5');
  await screen.locator('.eeprom-write').click();
  assert.equal(await notice('Successful Write'), 'Wrote the EEPROM value successfully');
  await screen.locator('.eeprom-read').click();
  assert.equal(await notice('Successful Read'), 'Read the EEPROM value successfully');
  assert.equal(await screen.locator('.eeprom-value').inputValue(), '42');
  await screen.locator('.eeprom-cycle-power').click();
  assert.equal(await notice('Failed to Cycle Power'), 'The device failed to cycle its power');
  assert.deepEqual(await page.evaluate(() => window.__eeprom),
                   [['write', 10, 4, -2.5], ['changed'], ['read', 10, 4]]);

  // "Devices" in the breadcrumbs closes everything.
  await page.locator('#config_content .config-window .breadcrumb a', { hasText: 'Devices' }).click();
  await eventually(async () => !(await screen.isVisible()));
  await closeNotices();
});

test('manual add node: a node that answers only on the other protocol is added on it, and the base station switches back', async () => {
  const { page } = app;
  await page.locator('#device_menu li[key="local"] > a').click();
  await page.locator('#config_content .config-menu-icon[tile-type="csv_download"]').waitFor();
  await page.evaluate(() => {
    const local = quennix.deviceHierarchy.local;
    let protocol = VEXA.WirelessTypes.CommProtocol.zynt;
    window.__base = {
      name: 'base-fake', device: local, displayDevice: local, frequency: 14, commProtocol: protocol, log: [],
      hold: null,
      api_getCommunicationProtocol() { return Promise.resolve({ protocol, txPower: 1 }); },
      api_setCommunicationProtocol(p, txPower = null) {
        this.log.push(['protocol', p, txPower]);
        protocol = p;
        return Promise.resolve({ protocol: p, txPowerUpdated: true, previousTxPower: 3, currentTxPower: 1 });
      },
      api_features() { return Promise.resolve({ commProtocols: [0, 1] }); },
      api_nodePing(address, frequency) {
        this.log.push(['ping', address, frequency, protocol]);
        if (this.hold !== null && frequency === this.hold) {
          return new Promise((resolve) => { window.__release = resolve; });
        }
        return Promise.resolve({ success: protocol === VEXA.WirelessTypes.CommProtocol.zyntPlus && frequency === 14,
                                 nodeRssi: 0, baseRssi: 0 });
      },
    };
    return quennix.configArea.changeArea(ManualAddNode, window.__base);
  });
  const screen = page.locator('#config_content .manual-add-node');
  await screen.waitFor();
  assert.equal(await screen.locator('.node-frequency').inputValue(), '14');
  await screen.locator('.node-address').fill('321');
  await screen.locator('.add-node-button').click();
  assert.equal(await notice('Node Added'), 'Added Node 321 on frequency 14');
  // The activity poll that reports the new node comes after the add: two polls sent since the notice mean the
  // first has been applied (each is sent once the one before it has been handled).
  const added = await requestCount();
  await eventually(() => page.evaluate((from) => window.__qnRequests.slice(from)
    .filter((r) => r.route === 'activity').length >= 2, added), 30000);
  const result = await page.evaluate(() => {
    const node = quennix.deviceHierarchy.local.sensors['321'];
    return { log: window.__base.log, protocol: node.commProtocol,
             frequency: quennix.deviceHierarchy.local.sensorFrequencyMap.getFrequency(node),
             zynt: VEXA.WirelessTypes.CommProtocol.zynt, plus: VEXA.WirelessTypes.CommProtocol.zyntPlus };
  });
  assert.deepEqual(result.log, [['ping', 321, 14, result.zynt], ['protocol', result.plus, null],
                                ['ping', 321, 14, result.plus], ['protocol', result.zynt, 3]]);
  assert.equal(result.protocol, result.plus);
  assert.equal(result.frequency, 14);
  assert.ok((await requestsSince(0)).includes('POST devices/local/addNode'));
  await closeNotices();

  // A scan stops at the next frequency once the screen is left.
  await page.evaluate(() => { window.__base.log = []; window.__base.hold = 13; });
  await screen.locator('.node-frequency').selectOption('0');
  await screen.locator('.node-address').fill('654');
  await screen.locator('.add-node-button').click();
  await page.waitForFunction(() => typeof window.__release === 'function');
  await page.locator('#config_content .config-window .breadcrumb a', { hasText: 'Devices' }).click();
  await page.evaluate(() => window.__release(false));
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  const pings = await page.evaluate(() => window.__base.log.filter((entry) => entry[0] === 'ping').map((entry) => entry[2]));
  assert.deepEqual(pings, [11, 12, 13]);
});

test('the communication-protocol tiles: the active protocol is marked; a node that fails the test keeps its protocol', async () => {
  const { page } = app;
  await page.locator('#device_menu li[key="local"] > a').click();
  await page.locator('#config_content .config-menu-icon[tile-type="csv_download"]').waitFor();
  const result = await page.evaluate(async () => {
    const { zynt, zyntPlus } = VEXA.WirelessTypes.CommProtocol;
    const log = [];
    const menu = quennix.configArea.menu;
    const base = { name: 'base-900', displayDevice: quennix.deviceHierarchy.local, commProtocol: zynt,
                   api_getCommunicationProtocol: () => Promise.resolve({ protocol: zynt }),
                   api_setCommunicationProtocol: (p) => { log.push(['base', p]); return Promise.resolve({ txPowerUpdated: false }); } };
    const baseTile = new CommunicationProtocolBaseStation(menu.buildButton('base_communication_protocol'), base);
    await baseTile.load();
    const marked = () => Array.from(baseTile.tile.controls[0].querySelectorAll('.protocol-button'),
                                    (b) => `${b.textContent}:${b.disabled}`);
    const before = marked();
    await baseTile.change(zyntPlus);
    const after = marked();

    // The node is on ZYNT while its base station now runs ZYNT+; the test on ZYNT+ fails.
    const node = { name: '3', commProtocol: zynt, clearCache() {},
                   api_testCommProtocol: (b, p) => { log.push(['test', p, b.commProtocol]); return Promise.resolve(false); },
                   api_setCommunicationProtocol: (b, p) => { log.push(['node', p]); return Promise.resolve(p); } };
    base.api_setCommunicationProtocol = (p) => { log.push(['base', p]); base.commProtocol = p; return Promise.resolve({}); };
    const nodeTile = new CommunicationProtocolWirelessSensor(menu.buildButton('wireless_communication_protocol'), node, base);
    await nodeTile.change(zyntPlus);
    return { before, after, log, nodeProtocol: node.commProtocol, baseProtocol: base.commProtocol, zynt, zyntPlus };
  });
  assert.deepEqual(result.before, ['ZYNT:true', 'ZYNT+:false']);
  assert.deepEqual(result.after, ['ZYNT:false', 'ZYNT+:true']);
  assert.deepEqual(result.log, [['base', result.zyntPlus], ['base', result.zynt], ['test', result.zyntPlus, result.zynt],
                                ['base', result.zyntPlus]]);
  assert.equal(result.nodeProtocol, result.zynt);
  assert.equal(result.baseProtocol, result.zyntPlus);
  assert.equal(await notice('Communication Error'), 'The Node failed to communicate when tested in ZYNT+ mode.');
  await closeNotices();
});

test('the NTRIP client tile: an empty mount-point list is an error, one of one entry is offered; start, then a failing client closes', async () => {
  const { page } = app;
  await page.locator('#device_menu li[key="local"] > a').click();
  await page.locator('#config_content .config-menu-icon[tile-type="csv_download"]').waitFor();
  await page.evaluate(() => {
    const calls = [];
    window.__ntrip = calls;
    let points = [];
    window.__ntripSensor = {
      setPoints(list) { points = list; },
      state: { connected: false, paused: false, status: '', hasError: false, dataAge: 0 },
      api_ntripClientState() { calls.push('state'); return Promise.resolve({ ...this.state }); },
      api_loadNtripClientSettings() { calls.push('load'); return Promise.resolve(''); },
      api_saveNtripClientSettings(text) { calls.push(`save ${JSON.parse(text).host}`); return Promise.resolve(); },
      api_getNtripMountpoints(host, port) {
        calls.push(`mountpoints ${host}:${port}`);
        return Promise.resolve({ numMountpoints: points.length, mountpointList: points });
      },
      api_startNtripClient(settings) { calls.push(`start ${settings.endpoint} ${settings.deviceBaud}`); return Promise.resolve(); },
      api_closeNtripConnection() { calls.push('close'); return Promise.resolve(); },
    };
    const tile = quennix.configArea.menu.buildButton('inertial_ntrip_client');
    window.__ntripButton = new NtripClientButton(tile, window.__ntripSensor);
    tile.element.trigger('click');
  });
  const modal = page.locator('.ntrip-dialog');
  await modal.waitFor({ state: 'visible' });
  assert.equal(await modal.locator('select[name="deviceBaud"]').inputValue(), '115200');
  assert.equal(await modal.locator('.ntrip-reload').isDisabled(), true);
  await modal.locator('input[name="host"]').fill('caster.example');
  const port = modal.locator('input[name="hostPort"]');
  const portError = modal.locator('.ntrip-host-port-error');
  // A port that is no TCP port is refused at its field, and the mount points are not asked for meanwhile.
  for (const typed of ['2101.5', '70000', '-1', '4294967296']) {
    await port.fill(typed);
    assert.equal(await portError.innerText(), 'The input value must be a whole number from 0 to 65535.', typed);
    assert.equal(await modal.locator('.ntrip-reload').isDisabled(), true, typed);
  }
  await port.fill('2101');
  assert.equal(await portError.innerText(), '');
  assert.equal(await modal.locator('.ntrip-reload').isDisabled(), false);
  assert.equal(await modal.locator('.ntrip-connect').isDisabled(), true);

  await modal.locator('.ntrip-reload').click();
  await notice('Error getting mountpoints!');
  await page.evaluate(() => window.__ntripSensor.setPoints(['MP2']));
  await modal.locator('.ntrip-reload').click();
  await notice('Mountpoints Updated');
  // Besides the placeholder's empty option.
  assert.deepEqual((await modal.locator('select[name="endpoint"] option').allTextContents()).filter(Boolean), ['MP2']);
  await page.evaluate(() => {
    jQuery('.ntrip-dialog select[name="endpoint"]').val('MP2').trigger({ type: 'select2:select' });
    jQuery('.ntrip-dialog select[name="devicePort"]').append(new Option('/dev/ttyS9', '/dev/ttyS9'))
      .val('/dev/ttyS9').trigger({ type: 'select2:select' });
  });
  assert.equal(await modal.locator('.ntrip-connect').isDisabled(), false);
  await port.fill('65536');
  assert.equal(await modal.locator('.ntrip-connect').isDisabled(), true, 'a refused port is not connected to');
  await port.fill('2101');
  assert.equal(await modal.locator('.ntrip-connect').isDisabled(), false);
  await modal.locator('.ntrip-connect').click();
  // Started once the caster has accepted, not while the session connects.
  const connect = modal.locator('.ntrip-connect');
  await eventually(async () => (await connect.innerText()) === 'Connecting...', 30000);
  const started = page.locator('.gritter-title', { hasText: 'NTRIP Client Started' });
  assert.equal(await started.count(), 0);
  await page.evaluate(() => { window.__ntripSensor.state = { ...window.__ntripSensor.state, connected: true }; });
  await notice('NTRIP Client Started');
  assert.equal(await connect.innerText(), 'Connected');
  const tile = page.locator('#config_content .config-menu-icon[tile-type="inertial_ntrip_client"]');
  await tile.locator('.ntrip-stop').waitFor({ state: 'visible' });

  // A failure ends the session: the tile follows; the notice is the backend's, which tells wherever the user is.
  await page.evaluate(() => {
    window.__ntripSensor.state = { connected: false, paused: false, status: 'Caster refused the mountpoint',
                                   hasError: true, dataAge: 0 };
    return window.__ntripButton.poll();
  });
  assert.equal(await connect.innerText(), 'Connect');
  assert.equal(await tile.locator('.ntrip-stop').isVisible(), false);
  assert.equal(await page.locator('.gritter-title', { hasText: 'NTRIP Connection Error' }).count(), 0);
  const calls = await page.evaluate(() => window.__ntrip);
  assert.deepEqual(calls.filter((c) => c !== 'state'), ['load', 'mountpoints caster.example:2101',
    'mountpoints caster.example:2101', 'save caster.example', 'start MP2 115200', 'close']);
  await modal.locator('.ntrip-close').click();
  await modal.waitFor({ state: 'detached' });
  await page.evaluate(() => window.__ntripButton.clean());
  await closeNotices();
});

test('the inertial record dialog: support channels lock streaming on; a failed start of streaming still records', async () => {
  const { page } = app;
  await closeNotices();
  const file = join(output, 'support.bin');
  dialog.answer(file);
  await page.evaluate(() => {
    const calls = [];
    window.__support = calls;
    const sensor = {
      name: 'inertial-6284.00009', nodeType: 'inertial', prettyName: 'IMU 9', modelName: 'IMU', nameModelNumber: () => 6284,
      readRecordingReadiness: () => Promise.resolve({ configured: true, anyDisabled: true, idle: false,
                                                      factoryStreaming: true, serialBaudRate: 115200 }),
      api_saveRawByteState: () => Promise.resolve({ fileOpen: false, recording: false, filepath: '' }),
      api_idle: () => { calls.push('idle'); return Promise.reject(new Error('busy')); },
      api_setUARTBaudRate: (rate) => { calls.push(`baud ${rate}`); return Promise.resolve(); },
      api_setSupportMessageFormat: () => { calls.push('support'); return Promise.resolve(); },
      api_saveSettingsAsStartup: () => { calls.push('startup'); return Promise.resolve(); },
      api_exportConfigFile: (path) => { calls.push(`export ${path.split('/').pop()}`); return Promise.resolve(); },
      api_stream: () => { calls.push('stream'); return Promise.reject(new Error('no')); },
      api_startSaveRawBytes: (path) => { calls.push(`record ${path.split('/').pop()}`); return Promise.resolve(); },
    };
    RecordBinaryButton.startRecordingClick(sensor);
  });
  const modal = page.locator('.record-binary-dialog');
  await modal.waitFor({ state: 'visible' });
  assert.match(await modal.locator('.record-binary-message').innerText(),
               /^One or more streams are not started or the device is currently idle\./);
  const box = (name) => modal.locator(`input[name="${name}"]`);
  const states = async () => Promise.all(['startStreaming', 'applySupport', 'saveStartup', 'setBaud'].map(async (name) =>
    `${name}:${(await box(name).isChecked()) ? 'on' : 'off'}:${(await box(name).isDisabled()) ? 'locked' : 'free'}`));
  assert.deepEqual(await states(), ['startStreaming:off:locked', 'applySupport:off:free', 'saveStartup:off:locked',
                                    'setBaud:off:locked']);
  await box('applySupport').check();
  assert.deepEqual(await states(), ['startStreaming:on:locked', 'applySupport:on:free', 'saveStartup:off:free',
                                    'setBaud:off:free']);
  await box('setBaud').check();
  await modal.locator('.record-continue').click();
  assert.equal(await notice('Streaming Failed'), 'Failed to start channel group streaming on IMU 9.');
  assert.match(await notice('Recording to File'),
               /^Writing binary data to support\.bin\s*Browse to folder\s*Exported device configuration to support\.json$/);
  await modal.waitFor({ state: 'detached' });
  assert.deepEqual(await page.evaluate(() => window.__support),
                   ['idle', 'baud 921600', 'support', 'export support.json', 'stream', 'record support.bin']);
  await closeNotices();
});

test('the configuration area keeps its screen when a new one refuses to show, and ignores other devices\' events', async () => {
  const { page } = app;
  await page.locator('#device_menu li[key="local"] > a').click();
  await page.locator('#config_content .config-menu-icon[tile-type="csv_download"]').waitFor();
  const result = await page.evaluate(async () => {
    const area = quennix.configArea;
    const before = area.childConfig;
    class Refusing extends OptionScreen {
      constructor(parent) { super(parent, 'Refusing', ''); }
      beforeShow() { return Promise.reject(new Error('not now')); }
    }
    let refused = false;
    await area.changeArea(Refusing).catch(() => { refused = true; });
    const kept = area.childConfig === before && jQuery('#config_content section.config-menu').is(':visible') &&
                 jQuery('#config_content .option-screen').length === 0;
    area.deviceConnectionEvent('localinertial-0000.00000', false);
    const tilesEnabled = Object.values(area.menu.buttonMap).every((tile) => !tile.disabled);
    area.deviceConnectionEvent(area.configDeviceName, false);
    const tilesDisabled = Object.values(area.menu.buttonMap).every((tile) => tile.disabled);
    area.deviceConnectionEvent(area.configDeviceName, true);
    const enabledAgain = Object.values(area.menu.buttonMap).every((tile) => !tile.disabled);
    return { refused, kept, tilesEnabled, tilesDisabled, enabledAgain };
  });
  assert.deepEqual(result, { refused: true, kept: true, tilesEnabled: true, tilesDisabled: true, enabledAgain: true });
});
