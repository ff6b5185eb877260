// The option screens of inertial, RTK and displacement devices over the real header and menu, with stand-in
// sensors answering from features fixtures: the buttons each kind keeps, the device states, the header's contents
// and loop, the RTK lights and the bandwidth message.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadConfigPage } = require('./configPage.js');

const SCRIPTS = ['Scripts/ui/devices/OptionsTitlebar.js', 'Scripts/ui/devices/ConfigArea.js',
                 'Scripts/ui/devices/options/inertial/InertialComponent.js',
                 'Scripts/ui/devices/options/inertial/InertialOptions.js', 'Scripts/ui/devices/options/rtk/RTKOptions.js',
                 'Scripts/ui/devices/options/displacement/DisplacementOptions.js'];

// Timers the test runs by hand.
function fakeTimers() {
    const pending = new Map();
    let next = 1;
    return {
        pending,
        setTimeout: (fn, ms) => { pending.set(next, { fn, ms }); return next++; },
        clearTimeout: (id) => pending.delete(id),
        runAll() {
            const due = [...pending.entries()];
            pending.clear();
            due.forEach(([, { fn }]) => fn());
            return due.length;
        },
    };
}

const C = { GNSS_RTK_CONFIG: 3600, SENSOR_RANGE: 3154, UART_BAUD_RATE: 3136, AIDING_POS_ECEF: 4897,
            GPS_TIME_UPDATE: 370 };
const INFO = { modelNumber: '6251-4220', major: 1, minor: 2, patch: 3, serialNumber: '1234', lotNumber: '',
               modelName: 'OPX', deviceOptions: '8g', calReportUrl: '6251-4220_1234.pdf' };

function setup(kind, { mode = { communicationMode: 1, inBootloader: false, receiverRecoveryNeeded: false },
                       features = {}, connected = true, managed = true, failures = {}, developer = false,
                       idleFailures = 0 } = {}) {
    const timers = fakeTimers();
    const page = loadConfigPage(() => ({ status: 200, bytes: [] }), SCRIPTS, {
        RecordBinaryButton: class { setSensor() { return Promise.resolve(); } },
        NtripClientButton: class { clean() {} },
        moment: () => ({ fromNow: () => 'now' }),
        context: { attach() {}, destroy() {} },
        setTimeout: timers.setTimeout, clearTimeout: timers.clearTimeout,
    });
    const g = page.g;
    page.context.quennix.settings = { developerModeActive: developer, calReportService: 'https://reports.example/' };
    const QuennixError = g('QuennixError');
    const calls = [];
    let idleLeft = idleFailures;
    const answer = (name, value) => () => {
        calls.push(name);
        if (failures[name]) {
            return Promise.reject(new QuennixError('Failed', `${name} failed`, failures[name]));
        }
        return Promise.resolve(typeof value === 'function' ? value() : value);
    };
    const sensor = {
        name: 'inertial-6251.1234', label: '', description: '', prettyName: 'OPX 1234', connected,
        api_getConnection: answer('connection', { connectionManaged: managed, isConnected: connected,
                                                  connectionInfo: connected ? '/dev/ttyACM0' : null }),
        api_getSensorInfo: answer('sensorInfo', { label: '', description: '' }),
        api_vexaInfo: answer('vexaInfo', INFO),
        api_getCommunicationMode: answer('communicationMode', mode),
        api_features: answer('features', () => ({ supportedCommands: new Set(), supportedCategories: new Set(),
                                                  ...features })),
        api_lastCommunication: answer('lastCommunication', { time: { valid: true, date: new Date(1000) }, state: 0 }),
        api_rtkStatusFlags: answer('rtkStatusFlags', { unavailable: true, version: 1 }),
        api_idle: () => {
            calls.push('idle');
            if (idleLeft > 0) {
                idleLeft -= 1;
                return Promise.reject(new Error('no answer'));
            }
            return Promise.resolve();
        },
        setLabel: (label) => calls.push(['setLabel', label]),
    };
    page.jQuery('<section id="config_content" class="config-menu"></section>');
    const area = { titleChanged() {} };
    const header = stubHeader(page, g('ConfigHeader'));
    const menu = new (g('ConfigMenu'))(area, new (g('BreadCrumb'))('Device', () => {}));
    page.context.quennix.configArea = { menu };
    const Screen = g({ inertial: 'InertialOptions', rtk: 'RTKOptions', displacement: 'DisplacementOptions' }[kind]);
    const screen = new Screen(header, menu, sensor);
    return { page, g, screen, header, menu, calls, timers, sensor };
}

// The header's own update loop over an element stand-in that keeps what the screen shows.
function stubHeader(page, ConfigHeader) {
    const header = Object.create(ConfigHeader.prototype);
    Object.assign(header, {
        element: page.jQuery('<section></section>'), connected: true, updateTimer: null, updateGeneration: 0,
        refreshSelector: null, device: null, shown: null,
        title: { showEdit() {}, element: page.jQuery('<h2></h2>') },
        populate(title, image, table) { this.shown = { title, image, table }; },
        setDevice(device) { this.device = device; },
        setConnected(connected) { this.connected = Boolean(connected); },
    });
    for (const name of ['setTitle', 'hideRetryBtn', 'showSpinner', 'hideSpinner', 'enableConnectionControls',
                        'updateLastCommTime', 'updateLastKnownState', 'loadFail']) {
        header[name] = () => undefined;
    }
    header.element.append(page.jQuery('<div class="config-header-body"></div>'));
    return header;
}

const tiles = (menu) => Object.keys(menu.buttonMap);
const enabled = (menu) => Object.entries(menu.buttonMap).filter(([, tile]) => !tile.disabled).map(([type]) => type);
const titles = (page) => page.notices.map((notice) => notice.title);

test('each kind keeps the buttons its features allow, in its order', async () => {
    const cases = [
        ['inertial, bare features', 'inertial', {},
         ['inertial_start', 'inertial_config', 'inertial_idle', 'inertial_resume', 'inertial_cycle_power',
          'record_binary', 'inertial_import_export', 'inertial_cal', 'byte_monitoring', 'gyx_packet_builder']],
        ['inertial with RTK, ranges, baud rate, upgrade, filter', 'inertial',
         { supportedCommands: new Set([C.GNSS_RTK_CONFIG, C.SENSOR_RANGE, C.UART_BAUD_RATE]),
           supportedCategories: new Set([{ inertialCategory: 0x82, sampleRates: new Set(), channelFields: new Set() }]),
           supportsFirmwareUpgrade: true },
         ['inertial_start', 'inertial_config', 'inertial_enable_rtk', 'inertial_idle', 'inertial_resume',
          'inertial_cycle_power', 'record_binary', 'inertial_upgrade', 'inertial_configure_sensor_ranges',
          'inertial_init_ef', 'inertial_uart_baud', 'inertial_ntrip_client', 'inertial_import_export', 'inertial_cal',
          'byte_monitoring', 'gyx_packet_builder']],
        ['RTK without upgrade or modem reset', 'rtk', { supportsNmeaIn: true },
         ['cumulix_ntrip', 'byte_monitoring', 'record_binary']],
        ['RTK with both', 'rtk', { supportsFirmwareUpgrade: true, supportsModemReset: true },
         ['cumulix_ntrip', 'byte_monitoring', 'record_binary', 'inertial_upgrade', 'rtk_modem_reset']],
        ['displacement', 'displacement', {}, ['inertial_idle', 'inertial_resume', 'gyx_setDeviceTime']],
    ];
    for (const [name, kind, features, expected] of cases) {
        const { screen, menu } = setup(kind, { features });
        await screen.initialize();
        assert.deepEqual(tiles(menu), expected, name);
        assert.deepEqual(enabled(menu), expected, name);
    }
});

test('a device without valid firmware: only Upgrade Firmware works, and the features are not read', async () => {
    const bootloader = { communicationMode: -1, inBootloader: true, receiverRecoveryNeeded: false };
    const recovery = { communicationMode: 1, inBootloader: false, receiverRecoveryNeeded: true };
    const cases = [
        ['inertial bootloader', 'inertial', bootloader, false, ['inertial_upgrade'], /bootloader mode/],
        ['RTK bootloader', 'rtk', bootloader, false, ['inertial_upgrade'], /bootloader mode/],
        ['receiver recovery', 'inertial', recovery, false, ['inertial_upgrade'], /receiver firmware needs/],
        ['receiver recovery, developer mode', 'inertial', recovery, true, null, /receiver firmware needs/],
    ];
    for (const [name, kind, mode, developer, expected, text] of cases) {
        const { screen, menu, calls, page } = setup(kind, { mode, developer });
        await screen.initialize();
        assert.equal(calls.includes('features'), false, name);
        assert.deepEqual(enabled(menu), expected || tiles(menu), name);
        const notice = page.notices.find((entry) => entry.title === 'Firmware Needed');
        assert.match(notice.text, text, name);
    }
});

test('header: firmware 1.2.3 is 1.2.03 for an inertial device only; the report link is built from the setting', async () => {
    for (const [kind, firmware] of [['inertial', '1.2.03'], ['rtk', '1.2.3'], ['displacement', '1.2.3']]) {
        const { screen } = setup(kind);
        await screen.initialize();
        assert.equal(screen.headerDetails().Firmware, firmware, kind);
        assert.equal(screen.headerDetails().Connection, '/dev/ttyACM0', kind);
    }
    const { g } = setup('displacement');
    const link = g('ConfigMenu').calReportLink;
    const cases = [['https://reports.example/', 'a b&c.pdf', 'https://reports.example/a%20b%26c.pdf'],
                   ['', 'x.pdf', null], ['http://reports.example/', 'x.pdf', null], ['https://r.example/', '', null],
                   ['not a url', 'x.pdf', null]];
    for (const [service, name, expected] of cases) {
        assert.equal(link(service, name), expected, `${service} ${name}`);
    }
});

test('the header loop runs 5 s after each run ends, and only while connected', async () => {
    const { screen, header, calls, timers } = setup('inertial');
    await screen.initialize();
    const runs = () => calls.filter((name) => name === 'lastCommunication').length;
    await new Promise((resolve) => setImmediate(resolve));
    assert.equal(runs(), 1);
    assert.deepEqual([...timers.pending.values()].map(({ ms }) => ms), [5000]);
    timers.runAll();
    await new Promise((resolve) => setImmediate(resolve));
    assert.equal(runs(), 2);
    header.setConnected(false);
    timers.runAll();
    await new Promise((resolve) => setImmediate(resolve));
    assert.equal(runs(), 2);
    assert.equal(timers.pending.size, 1, 'the loop waits for the device to come back');
    header.clean();
    assert.equal(timers.pending.size, 0);
});

test('a displacement sensor on an unmanaged connection gets one Connection Timeout however often it loads', async () => {
    for (const [managed, count] of [[true, 0], [false, 1]]) {
        const { screen, menu } = setup('displacement', { managed });
        for (let i = 0; i < 3; ++i) {
            await screen.initialize();
        }
        assert.equal(tiles(menu).filter((type) => type === 'kivo_timeout').length, count, `managed ${managed}`);
    }
});

test('a communication failure while loading; connected, the bandwidth message whose Set To Idle tries 4 times', async () => {
    const cases = [[3, 'Node Set to Idle', 5], [4, 'Set to Idle Failed', 4]];
    for (const [idleFailures, outcome, attempts] of cases) {
        const { screen, page, calls, g } = setup('inertial', { idleFailures });
        page.context.QN = { ...(page.context.QN || {}), ApiErrorCode: { VexaCommunication: '500-002' } };
        screen.sensor.api_getCommunicationMode = () => {
            calls.push('communicationMode');
            return Promise.reject(new (g('QuennixError'))('Failed', 'no answer', '500-002'));
        };
        await screen.initialize();
        assert.deepEqual(titles(page).slice(0, 2), ['Communication Failure', 'Bandwidth Limits']);
        assert.match(page.notices[0].text, /Failed to load device information for OPX 1234/);
        assert.equal(page.notices[1].time, 6000);
        screen.sensor.api_getCommunicationMode = () => Promise.resolve(
            { communicationMode: 1, inBootloader: false, receiverRecoveryNeeded: false });
        await screen.setToIdle();
        assert.equal(calls.filter((name) => name === 'idle').length, Math.min(attempts, 4), outcome);
        assert.ok(titles(page).includes(outcome), outcome);
    }
});

test('RTK lights: what each status record shows', () => {
    const { g, page } = setup('rtk');
    const Types = page.context.VEXA.InertialTypes;
    const two = (names) => Object.fromEntries(names.flatMap((name, value) => [[name, value], [value, name]]));
    Types.RtkControllerStatusCode_v1 = two(['CONTROLLER_OK', 'CONFIG_INVALID']);
    Types.RtkPlatformState_v1 = two(['MODEM_OFF', 'MODEM_POWERING_ON', 'MODEM_CONFIGURE', 'MODEM_POWERING_DOWN',
                                     'MODEM_READY', 'MODEM_CONNECTED', 'PLATFORM_ERROR', 'RESET_MODEM']);
    Types.RtkPlatformStatusCode_v1 = two(['PLATFORM_OK', 'MODEM_ERROR']);
    Types.RtkModemState = two(['OFF', 'NO_NETWORK', 'NETWORK_CONNECTED', 'CONNECTED_AND_STREAMING']);
    page.context.VEXA_LABELS.InertialTypes = {
        RtkControllerStatusCode_v1: { 0: 'OK', 1: 'Config Invalid' },
        RtkPlatformState_v1: { 0: 'Modem Off', 1: 'Powering On', 4: 'Modem Ready', 5: 'Connected', 6: 'Error' },
        RtkPlatformStatusCode_v1: { 0: 'OK', 1: 'Modem Error' },
        RtkModemState: { 0: 'Off', 1: 'No Network', 2: 'Network Connected', 3: 'Streaming' },
        RtkConnectionType: { 1: 'LTE' },
        RtkSignalQuality: { 0: 'None', 1: 'Poor', 2: 'Poor', 4: 'Fair', 7: 'Good' },
    };
    const lights = g('RTKOptions').lightStates;
    const grey = (what) => ['text-gray', `${what}: Unavailable`];
    const cases = [
        ['unavailable, first generation', { unavailable: true, version: 0, signalQuality: 7 },
         { device: grey('Device Status'), modem: grey('Modem Status'), signal: grey('Signal Quality') }],
        ['later generation hides the device light', { unavailable: false, version: 1, modemState: 2,
                                                       connectionType: 1, signalQuality: 2 },
         { device: null, modem: ['text-green', 'Modem Status: Network Connected (LTE)'],
           signal: ['text-red', 'Signal Quality: Poor (2)'] }],
        ['connected and streaming stays grey', { unavailable: false, version: 1, modemState: 3, signalQuality: 9 },
         { device: null, modem: grey('Modem Status'), signal: grey('Signal Quality') }],
        ['first generation, all well', { unavailable: false, version: 0, controllerStatusCode: 0, platformStatusCode: 0,
                                         platformState: 4, signalQuality: 4 },
         { device: ['text-green', 'Device Status: OK'], modem: ['text-green', 'Modem Status: Modem Ready'],
           signal: ['text-yellow', 'Signal Quality: Fair (4)'] }],
        ['first generation, invalid configuration and modem error', { unavailable: false, version: 0,
                                                                      controllerStatusCode: 1, platformStatusCode: 1,
                                                                      platformState: 1, signalQuality: 0 },
         { device: ['text-red', 'Device Status: Config Invalid'], modem: ['text-red', 'Modem Status: Modem Error'],
           signal: ['text-gray', 'Signal Quality: None (0)'] }],
        ['first generation, powering on', { unavailable: false, version: 0, controllerStatusCode: 0,
                                            platformStatusCode: 0, platformState: 1, signalQuality: 7 },
         { device: ['text-green', 'Device Status: OK'], modem: ['text-yellow', 'Modem Status: Powering On'],
           signal: ['text-green', 'Signal Quality: Good (7)'] }],
    ];
    for (const [name, status, expected] of cases) {
        assert.equal(JSON.stringify(lights(status)), JSON.stringify(expected), name);
    }
});

test('a title edit sets the label; closing marks the screen closed', async () => {
    const { screen, calls } = setup('inertial');
    screen.labelChange('Rover');
    assert.deepEqual(calls.at(-1), ['setLabel', 'Rover']);
    screen.clean();
    assert.equal(screen.closed, true);
});
