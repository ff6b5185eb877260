// The page's cloud account object without a browser: what dashboard initialisation asks the service for, the
// refresh timer of cloud streams, the device list's backend registrations and parsing, transport failures, and
// the e-mail and phone-number helpers of the cloud forms.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { loadPageScripts, pageEval } = require('./support/page.js');
const { constants } = require('./support/constants.js');

const phoneLibrary = path.join(__dirname, '..', '..', 'node_modules', 'libphonenumber-js', 'bundle',
                               'libphonenumber-js.min.js');

// `answer(url, options)` gives each fetch's reply (a Response, or a rejection for a network failure).
function load(answer = () => new Response('[]', { headers: { 'Content-Type': 'application/json' } })) {
    const requests = [];
    const timers = { set: [], cleared: [] };
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/ApiRequest.js',
                                  'Scripts/utils/QuennixError.js', 'Scripts/utils/ApiRequestJSON.js',
                                  'Scripts/utils/NerimTimestamp.js', 'Scripts/Devices/Device.js',
                                  'Scripts/Devices/Sensor.js', 'Scripts/Devices/Partition.js',
                                  'Scripts/Devices/Stream.js', 'Scripts/Devices/Channel.js',
                                  'Scripts/utils/UnitConversion.js', phoneLibrary, 'Scripts/Cumulix.js'], {
        ...constants(),
        Response,
        cloudConfig: { isCloud: false, quennix_server: 'https://local', auth_server: 'https://auth/Cumulix',
                       api_server: 'https://api/Cumulix' },
        fetch: (url, options) => {
            const entry = { url, options };
            requests.push(entry);
            return Promise.resolve().then(() => answer(url, options, entry));
        },
        setInterval: (handler, ms) => {
            timers.set.push(ms);
            return { handler };
        },
        clearInterval: (id) => timers.cleared.push(id),
    });
    const menu = [];
    page.quennix = {
        baseUrl: 'https://local/Quennix',
        deviceHierarchy: {},
        deviceMenu: { addDevice: (device, cloud) => menu.push([device.name, cloud]), removeDevice() {} },
        dataWidgetArea: { reloadChannelTree() {} },
        saveFrontendSettings() {},
        settings: null,
    };
    const g = (name) => pageEval(page, name);
    return { page, g, requests, timers, menu, cumulix: new (g('Cumulix'))() };
}

const json = (body, status = 200, headers = {}) => new Response(JSON.stringify(body), {
    status, headers: { 'Content-Type': 'application/json', ...headers } });

const widget = (data) => ({ data });
const dashboards = (...widgetLists) => ({
    dashes: widgetLists.map((widgets) => ({ grid: { widgets: Object.fromEntries(widgets.map((w, i) => [i, w])) } })),
});

test('dashboard initialisation: cloud channels by device, "local" skipped, duplicates counted', async () => {
    const cases = [
        ['only local channels: no request', dashboards([widget({ deviceName: 'local', sensorName: 's', channelName: 'c' }),
                                                        widget({ streams: [{ deviceName: 'local' }] })]), null],
        ['no dashboards at all: no request', undefined, null],
        ['empty and null widgets: no request', dashboards([widget(null), widget({ deviceName: null })]), null],
        ['stream lists and single channels, over two dashboards',
         dashboards([widget({ streams: [{ deviceName: 'A1', sensorName: 's1', channelName: 'ch1' },
                                        { deviceName: 'local', sensorName: 'x', channelName: 'y' },
                                        { deviceName: 'B2', sensorName: 's2', channelName: 'ch2' }] })],
                    [widget({ deviceName: 'A1', sensorName: 's1', channelName: 'ch1' }),
                     widget({ deviceName: 'A1', sensorName: 's1', channelName: 'ch3' })]),
         { devices: { A1: ['s1/ch1', 's1/ch1', 's1/ch3'], B2: ['s2/ch2'] }, numChannels: 4 }],
    ];
    for (const [name, document, expected] of cases) {
        const { cumulix, requests } = load(() => json({}));
        await cumulix.dashboardInit(document);
        if (expected === null) {
            assert.equal(requests.length, 0, name);
            continue;
        }
        assert.equal(requests.length, 1, name);
        const [{ url, options }] = requests;
        assert.equal(url, 'https://api/Cumulix/dashboard/init/?version=1', name);
        assert.equal(options.method, 'POST');
        assert.equal(options.credentials, 'include');
        assert.equal(options.headers['Content-Type'], 'application/json');
        assert.deepEqual(JSON.parse(options.body), expected, name);
    }
});

test('dashboard initialisation fills the listed devices with sensors, and channels where loaded', async () => {
    const reply = {
        A1: { sensors: [
            { name: 's1', type: 'node', label: 'One', description: '', dataType: ['TS_V1'], hidden: false,
              channelsLoaded: true, channels: [
                  { name: 'ch1', label: 'Channel 1', description: '', hidden: false, lowLimit: -1, highLimit: 1,
                    dataStreams: [{ type: 'TS_V1', units: [{ storedUnitId: 1, preferredUnitId: 2, timestamp: 5,
                                                             slope: 2, offset: 1 }] },
                                  { type: 'HIST_V1' }, { type: 'MTRX_V1' }] }] },
            { name: 's2', dataType: ['HIST_V1'], hidden: true }] },
        UNKNOWN: { sensors: [{ name: 'lost' }] },
    };
    const { cumulix, g } = load(() => json(reply));
    const device = new (g('Device'))('A1');
    cumulix.qnDevices.A1 = device;
    await cumulix.dashboardInit(dashboards([widget({ deviceName: 'A1', sensorName: 's1', channelName: 'ch1' })]));
    assert.ok(device.sensorsLoaded);
    assert.deepEqual(Object.keys(device.sensors), ['s1', 's2']);
    const [s1, s2] = [device.sensors.s1, device.sensors.s2];
    assert.equal(s1.label, 'One');
    assert.deepEqual([...s1.dataTypes], ['timeseries']);
    assert.ok(s1.channelsLoaded && !s2.channelsLoaded && s2.hidden);
    const channel = s1.channels.ch1;
    assert.deepEqual([channel.label, channel.lowLimit, channel.highLimit], ['Channel 1', -1, 1]);
    assert.deepEqual(Object.keys(channel.streams).sort(), ['histogram', 'matrix', 'timeseries']);
    assert.ok(Object.values(channel.streams).every((stream) => stream.hasData && !stream.local));
    const unit = channel.streams.timeseries.units.find((u) => u.slope === 2);
    assert.deepEqual([unit.stored, unit.preferred, unit.offset, unit.timestamp.lsw], [1, 2, 1, 5]);
});

test('unknown stream codes throw the texts of their lists', () => {
    const { g } = load();
    const Cumulix = g('Cumulix');
    const device = new (g('Device'))('A1');
    assert.throws(() => Cumulix.fillDevice(device, { serial: 'A1', dataType: ['TS_V2'] }),
                  /^Error: unknown data stream type$/);
    assert.throws(() => Cumulix.parseSensors(device, [{ name: 's', dataType: ['toString'] }]),
                  /^Error: unknown data stream type$/);
    const sensor = new (g('Sensor'))('s', device);
    assert.throws(() => Cumulix.parseChannels(sensor, [{ name: 'c', dataStreams: [{ type: 'X' }] }]),
                  /^Error: unknown stream type$/);
});

test('the refresh timer runs from the first registered cloud stream to the last one removed', () => {
    const { cumulix, timers } = load();
    const refreshed = [];
    const stream = (id) => ({ globalId: id, cloudRefresh: () => refreshed.push(id) });
    const [a, b] = [stream('a'), stream('b')];
    const steps = [
        ['first stream starts the timer', () => cumulix.registerStream(a), 1, 0],
        ['the same stream again: nothing new', () => cumulix.registerStream(a), 1, 0],
        ['a second stream: still one timer', () => cumulix.registerStream(b), 1, 0],
        ['one of two removed: timer runs on', () => cumulix.deregisterStream(a), 1, 0],
        ['the last removed: timer stopped', () => cumulix.deregisterStream(b), 1, 1],
        ['removing again: nothing to stop', () => cumulix.deregisterStream(b), 1, 1],
        ['a new first stream: a new timer', () => cumulix.registerStream(b), 2, 1],
    ];
    for (const [name, step, started, stopped] of steps) {
        step();
        assert.equal(timers.set.length, started, name);
        assert.equal(timers.cleared.length, stopped, name);
    }
    assert.deepEqual(timers.set, [15000, 15000]);
    assert.equal(cumulix.cloudRefresh !== null, true);
    cumulix.registerStream(a);
    cumulix.cloudRefresh.handler();
    assert.deepEqual(refreshed.sort(), ['a', 'b']);
});

test('the device list: removes the backend\'s base stations, then registers each "kivo" after the last answered',
     async () => {
         const devices = [
             { serial: 'KIVO-2', label: 'B', type: 'kivo', permission: 'manage', public: false, paymentPlanID: 1,
               uploadInterval: 60, osVersion: '1.0.0', dataType: ['TS_V1'] },
             { serial: 'DEMO-1', label: 'Demo', type: 'node', permission: 'demo', dataType: [] },
             { serial: 'KIVO-1', label: 'A', type: 'kivo', permission: 'owner', dataType: ['HIST_V1'] },
         ];
         const order = [];
         let release = null;
         const { cumulix, page, menu } = load((url) => {
             order.push(`start ${url.replace(/\?.*/, '')}`);
             if (url.includes('/dashboard/devices/')) {
                 return json(devices);
             }
             // The first registration answers only when released, so the second must not have started.
             const wait = url.includes('addCumulixDevice') && release === null
                 ? new Promise((resolve) => { release = resolve; }) : Promise.resolve();
             return wait.then(() => {
                 order.push(`end ${url.replace(/\?.*/, '')}`);
                 return new Response(new ArrayBuffer(0), { status: 201 });
             });
         });
         const listed = cumulix.getDevices();
         await new Promise((resolve) => setImmediate(resolve));
         await new Promise((resolve) => setImmediate(resolve));
         assert.equal(order.filter((line) => line.includes('addCumulixDevice')).length, 1,
                      'the second registration waits for the first');
         release();
         await listed;
         assert.deepEqual(order, [
             'start https://api/Cumulix/dashboard/devices/',
             'start https://local/Quennix/removeAllCumulixDevices', 'end https://local/Quennix/removeAllCumulixDevices',
             'start https://local/Quennix/addCumulixDevice', 'end https://local/Quennix/addCumulixDevice',
             'start https://local/Quennix/addCumulixDevice', 'end https://local/Quennix/addCumulixDevice',
         ]);
         assert.ok(cumulix.authenticated);
         assert.deepEqual(Object.keys(page.quennix.deviceHierarchy).sort(), ['DEMO-1', 'KIVO-1', 'KIVO-2']);
         assert.deepEqual(menu.map(([name]) => name).sort(), ['KIVO-1', 'KIVO-2'], 'demo devices stay out of the menu');
         assert.ok(menu.every(([, cloud]) => cloud === true));
         const kivo = cumulix.qnDevices['KIVO-2'];
         assert.deepEqual([kivo.local, kivo.type, kivo.permission, kivo.billingPlan, kivo.uploadInterval,
                           kivo.osVersion, [...kivo.dataTypes]],
                          [false, 'kivo', 'manage', 1, 60, '1.0.0', ['timeseries']]);
     });

test('replies that are not OK sign out; transport failures keep the state and carry their cause', async () => {
    const cases = [
        ['the service refuses the session', () => json({ message: 'Not signed in' }, 401), false,
         (error) => error.apiErrorCode === 401],
        ['the program could not reach the service',
         () => json({ message: 'The cloud service did not answer within 2 s.' }, 502, { 'X-Cloud-Failure': '1' }),
         true, (error) => error.name !== 'QuennixError' &&
             error.message === 'The cloud service did not answer within 2 s.'],
        ['a 502 of the service itself is its reply', () => json({ message: 'Bad gateway' }, 502), false,
         (error) => error.apiErrorCode === 502],
        ['the fetch itself fails', () => Promise.reject(new TypeError('Failed to fetch')), true,
         (error) => /could not be reached \(Failed to fetch\)/.test(error.message)],
    ];
    for (const [name, answer, staysSignedIn, check] of cases) {
        const { cumulix, g } = load(answer);
        cumulix.authenticated = true;
        await assert.rejects(cumulix.getDevices(), (error) => {
            assert.ok(check(error), `${name}: ${error.message}`);
            return true;
        });
        assert.equal(cumulix.authenticated, staysSignedIn, name);
        assert.equal(g('NetworkError') !== undefined, true);
    }
});

test('upload-interval kind of cloud gateways', () => {
    const { g } = load();
    const Device = g('Device');
    const cases = [
        ['W0150012345678AB', 'kivo', '2.10.0', 'seconds'], ['W0200012345678AB', 'kivo', '3.0', 'seconds'],
        ['W0150012345678AB', 'kivo', '2.9.9', 'minutes'], ['W0200012345678AB', 'kivo', null, 'minutes'],
        ['W0300012345678AB', 'kivo', '2.10.0', null], ['W0150012345678AB', 'api', '2.10.0', null],
    ];
    for (const [name, type, osVersion, kind] of cases) {
        const device = new Device(name);
        Object.assign(device, { type, osVersion });
        assert.equal(device.uploadIntervalKind, kind, `${name} ${type} ${osVersion}`);
    }
    assert.equal(new Device('local', true).uploadIntervalKind, null);
});

test('e-mail addresses', () => {
    const { g } = load();
    const Cumulix = g('Cumulix');
    const valid = ['user@example.com', 'first.last+tag@sub.example.co', "o'brien!#$%&*=?^_`{|}~-/@example.org",
                   'x@[192.168.0.1]', 'a@localhost', `a@${'b'.repeat(63)}.com`];
    const invalid = ['', 'user', 'user@', '@example.com', 'a..b@example.com', '.a@example.com', 'a.@example.com',
                     'a b@example.com', 'a@-example.com', 'a@example-.com', 'a@exa_mple.com', `a@${'b'.repeat(64)}.com`,
                     'a@[256.1.1.1]', 'a@[1.2.3]', 'a@example.com.', 'a@@example.com'];
    for (const text of valid) {
        assert.equal(Cumulix.validateEmail(text), true, text);
    }
    for (const text of invalid) {
        assert.equal(Cumulix.validateEmail(text), false, text);
    }
});

test('phone numbers for SMS alerts: validity, US formatting as typed, parsing', () => {
    const { g } = load();
    const Cumulix = g('Cumulix');
    const cases = [
        ['(213) 373-4253', true], ['+1 213 373 4253', true], ['+44 20 7946 0018', true],
        ['213', false], ['123-456-7890', false], ['not a number', false], ['', false],
    ];
    for (const [text, valid] of cases) {
        assert.equal(Cumulix.validateSMS(text), valid, text);
    }
    assert.equal(Cumulix.formatSMS('2133734'), '(213) 373-4', 'partial input takes the US pattern');
    assert.equal(Cumulix.formatSMS('2133734253'), '(213) 373-4253');
    const parsed = Cumulix.parseSMS('(213) 373-4253');
    assert.equal(parsed.number, '+12133734253');
    assert.equal(parsed.country, 'US');
    assert.equal(Cumulix.parseSMS('hello'), undefined);
});
