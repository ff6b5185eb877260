'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('./support/page.js');

const SCRIPTS = ['Scripts/utils/Utils.js', 'Scripts/utils/Version.js', 'Scripts/utils/Xdr.js',
                 'Scripts/utils/QuennixError.js', 'Scripts/utils/NerimTimestamp.js', 'Scripts/Devices/Device.js',
                 'Scripts/Cumulix.js', 'Scripts/Quennix.js'];

const QN = { StatefulStatus: { success: 0, canceled: 1, failed: 2, notComplete: 3, initializing: 4 } };

function load(globals = {}) {
    const page = loadPageScripts(SCRIPTS, { QN, cloudConfig: { isCloud: false }, ...globals });
    return { page, Quennix: pageEval(page, 'Quennix'), run: (expression) => pageEval(page, expression) };
}

// The application object's methods on a plain object (no page, no bootstrap); `members` may stand in for methods.
function bare(Quennix, members = {}) {
    const object = Object.create(Quennix.prototype);
    const all = { workerSemaphore: 16, workerRequests: [], webglSemaphore: 16, settings: null, bootstrapSucess: false,
                  saveDashboardTimeout: null, saveDeviceHierarchyTimeout: null, saveFrontendSettingsTimeout: null,
                  ...members };
    for (const [name, value] of Object.entries(all)) {
        Object.defineProperty(object, name, { value, writable: true, enumerable: true, configurable: true });
    }
    return object;
}

// An XdrDecode over what `write` encodes.
function xdr(run, write) {
    return run(`(() => { const e = new XdrEncode(); (${write})(e); return new XdrDecode(e.payload.buffer); })()`);
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

test('the WebGL context pool refuses the 17th context and never grows past 16', () => {
    const { Quennix } = load();
    const quennix = bare(Quennix);
    for (let i = 0; i < 16; ++i) {
        quennix.requestWebGLContext();
    }
    assert.throws(() => quennix.requestWebGLContext(), /^Error: MAX_WEBGL_CONTEXTS$/);
    quennix.releaseWebGLContext();
    quennix.requestWebGLContext();
    for (let i = 0; i < 20; ++i) {
        quennix.releaseWebGLContext();
    }
    assert.equal(quennix.webglSemaphore, 16);
});

test('worker requests beyond the pool wait and are served in order', () => {
    const { Quennix } = load();
    const quennix = bare(Quennix);
    const served = [];
    for (let i = 0; i < 19; ++i) {
        quennix.requestWorker(() => served.push(i));
    }
    assert.equal(served.length, 16);
    quennix.releaseWorker();
    quennix.releaseWorker();
    assert.deepEqual(served.slice(16), [16, 17]);
    quennix.releaseWorker();
    quennix.releaseWorker();
    assert.deepEqual(served.slice(16), [16, 17, 18]);
    assert.equal(quennix.workerSemaphore, 1);
});

test('the repository list: ids to records, seconds to dates, both flags', () => {
    const { Quennix, run } = load();
    const reply = xdr(run, `(e) => {
        e.writeUint(2);
        for (const [id, name, toDelete, missing] of [[7, 'Field site', false, true], [9, 'Lab', true, false]]) {
            e.writeUint(id); e.writeString(name); e.writeString('/data/' + name); e.writeUint(1700000000);
            e.writeUint(1700000100); e.writeBool(toDelete); e.writeBool(missing);
        }
    }`);
    const repositories = Quennix.parseDataRepos(reply);
    assert.deepEqual([...repositories.keys()], [7, 9]);
    const field = repositories.get(7);
    assert.deepEqual({ ...field, creation: field.creation.getTime(), used: field.used.getTime() },
                     { id: 7, name: 'Field site', path: '/data/Field site', creation: 1700000000000,
                       used: 1700000100000, toDelete: false, missing: true });
    assert.equal(repositories.get(9).toDelete, true);
    assert.equal(reply.remainingBytes, 0);
});

test('the activity reply: fifteen lists in order, with the page-side names', () => {
    const { Quennix, run } = load();
    const reply = xdr(run, `(e) => {
        const strings = (...s) => s.forEach((t) => e.writeString(t));
        e.writeUint(1); strings('base-1', 'kivo', 'Base', 'desc', 'local');             // new base stations
        e.writeUint(0);                                                               // new wireless sensors
        e.writeUint(1); strings('inertial-6251', 'inertial', 'IMU', '');              // new inertial sensors
        e.writeUint(0); e.writeUint(0);                                               // displacement, RTK
        e.writeUint(1); strings('inertial-6251', 'ch1', 'Accel X', '');               // new channels
        e.writeUint(1); strings('inertial-6251', 'ch1', 'timeseries');                // new streams
        e.writeUint(1); strings('12345', 'base-1'); e.writeUint(14); e.writeUint(1); strings('local'); // discoveries
        e.writeUint(0); e.writeUint(0);                                               // active sensors, channels
        e.writeUint(1); e.writeUint(2); strings('inertial-6251', 'local'); e.writeBool(true); e.writeUint(0);
        e.writeUint(0); e.writeUint(0);                                               // first data, low battery
        e.writeUint(1); strings('inertial-6251'); e.writeBool(true); e.writeBool(false);
        strings('/home/me/Documents/run 3.bin'); e.writeUint(4096); e.writeUint(512); strings('local');
        e.writeUint(1); strings('rtk-1', 'local'); e.writeBool(true); e.writeBool(true); e.writeBool(false);
        e.writeFloat(1.5); strings('ok');
    }`);
    const activity = Quennix.parseActivity(reply);
    assert.deepEqual(Object.keys(activity), [
        'newBaseStations', 'newWirelessSensors', 'newInertialSensors', 'newDisplacementSensors', 'newRTKDevices',
        'newChannels', 'newStreams', 'nodeDiscoveries', 'activeSensors', 'activeChannels', 'connectionEvents',
        'firstDataEvents', 'lowBatterySensors', 'recordingBinarySensors', 'streamingRTKCorrectionsSensors']);
    const only = (list) => JSON.parse(JSON.stringify([...activity[list]]));
    assert.deepEqual(only('newBaseStations'), [{ name: 'base-1', type: 'kivo', label: 'Base', description: 'desc',
                                                 parentDeviceId: 'local', frequency: 0 }]);
    assert.deepEqual(only('nodeDiscoveries'), [{ sensorName: '12345', baseStationName: 'base-1', frequency: 14,
                                                 commProtocol: 1, parentDeviceId: 'local' }]);
    assert.deepEqual(only('connectionEvents'), [{ type: 2, name: 'inertial-6251', parentDeviceId: 'local',
                                                  connected: true, frequency: 0 }]);
    assert.deepEqual(only('recordingBinarySensors'), [{ deviceName: 'inertial-6251', recording: true, paused: false,
                                                        filename: 'run 3.bin', fileSize: 4096, writeRate: 512,
                                                        parentDeviceId: 'local' }]);
    assert.deepEqual(only('streamingRTKCorrectionsSensors'), [{ deviceName: 'rtk-1', parentDeviceId: 'local',
                                                                enabled: true, connected: true, paused: false,
                                                                lastDataReceived: 1.5, status: 'ok' }]);
    assert.equal(reply.remainingBytes, 0);
});

// A local device whose init route answers from a script: each entry a [status, text] reply or an error.
function initDevice(run, script) {
    const calls = [];
    const answer = (method) => {
        calls.push([method, Date.now()]);
        const next = script.shift();
        if (!Array.isArray(next)) {
            return Promise.reject(next);
        }
        return Promise.resolve(xdr(run, `(e) => { e.writeUint(${next[0]}); e.writeString('${next[1]}'); }`));
    };
    return { calls, api_initStart: () => answer('POST'), api_initState: () => answer('GET') };
}

test('stage 1 follows the initialisation every 100 ms until it is complete', async (t) => {
    t.mock.timers.enable({ apis: ['setTimeout', 'Date'] });
    const { Quennix, run } = load();
    const error = (code) => run(`new QuennixError('Title', 'Refused', '${code}')`);
    const cases = [
        { name: 'complete at once', script: [[0, 'Complete']], calls: ['POST 0'], result: 'passed' },
        { name: 'initialising, then complete',
          script: [[4, 'Initializing'], [3, 'Opening'], [3, 'Loading'], [0, 'Complete']],
          calls: ['POST 0', 'GET 100', 'GET 200', 'GET 300'], result: 'passed',
          splash: ['Stage 1 of 8: Initializing...', 'Stage 1 of 8: Opening...', 'Stage 1 of 8: Loading...'] },
        { name: 'already initialising (409)', script: [error('409-001'), [3, 'Loading'], [0, 'Complete']],
          calls: ['POST 0', 'GET 0', 'GET 100'], result: 'passed' },
        { name: 'another error', script: [error('500-001')], calls: ['POST 0'], result: 'Refused' },
        { name: 'a failed initialisation', script: [[4, 'Initializing'], [2, 'Failed']], calls: ['POST 0', 'GET 100'],
          result: 'unexpected value for init state: 2' },
    ];
    for (const entry of cases) {
        const start = Date.now();
        const device = initDevice(run, entry.script);
        const splash = [];
        const quennix = bare(Quennix, { deviceHierarchy: { local: device },
                                        setSplashScreenDetail: (text) => splash.push(text) });
        let result = null;
        quennix.initBackend().then(() => (result = 'passed'), (failure) => (result = failure.message));
        for (let step = 0; step < 10 && result === null; ++step) {
            await settle();
            t.mock.timers.tick(50);
        }
        await settle();
        assert.equal(result, entry.result, entry.name);
        assert.deepEqual(device.calls.map(([method, at]) => `${method} ${at - start}`), entry.calls, entry.name);
        if (entry.splash) {
            assert.deepEqual(splash, entry.splash, entry.name);
        }
    }
});

test('the stages run in order behind their splash texts; a failing stage stops the rest', async () => {
    const { Quennix } = load();
    for (const failAt of [null, 3]) {
        const done = [];
        const splash = [];
        const stage = (name, index) => () => {
            done.push(name);
            return index === failAt ? Promise.reject(new Error(`${name} failed`)) : Promise.resolve();
        };
        const quennix = bare(Quennix, {
            deviceHierarchy: { local: { initFromBackend: stage('devices', 3),
                                        resetInertialDataModes: () => done.push('data modes') } },
            deviceMenu: { updateSensors: stage('activity', 6) },
            setSplashScreenDetail: (text) => splash.push(text),
            initBackend: stage('init', 0),
            api_fetchFrontendSettings: stage('settings', 1),
            reconnectCumulix: stage('cloud', 2),
            api_fetchDeviceHierarchyState: stage('hierarchy', 4),
            processDeviceHierarchyState: () => {},
            loadDashboards: stage('dashboards', 5),
            finishBootstrap: stage('finish', 7),
            afterBootstrap: () => done.push('background'),
        });
        const outcome = await quennix.runBootstrapRoutine().then(() => 'started', (error) => error.message);
        if (failAt === null) {
            assert.equal(outcome, 'started');
            assert.deepEqual(done, ['init', 'settings', 'cloud', 'devices', 'data modes', 'hierarchy', 'dashboards',
                                    'activity', 'finish', 'background']);
            assert.deepEqual(splash, ['Initializing...', 'Loading settings...', 'Reconnecting to Cumulix...',
                                      'Scanning for attached devices...', 'Loading devices...', 'Loading dashboards...',
                                      'Updating sensors...', 'Starting...'].map((s, i) => `Stage ${i + 1} of 8: ${s}`));
        } else {
            assert.equal(outcome, 'devices failed');
            assert.deepEqual(done, ['init', 'settings', 'cloud', 'devices']);
            assert.equal(splash.at(-1), 'Stage 4 of 8: Scanning for attached devices...');
        }
    }
});

test('saves wait 5 s after the last change; a burst gives one save', async (t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    const { Quennix } = load();
    const saves = [];
    const save = (call) => () => {
        saves.push(call);
        return Promise.resolve();
    };
    const quennix = bare(Quennix, { settings: { theme: 'skin-vantor' },
                                    api_setFrontendSettings: save('api_setFrontendSettings'),
                                    api_setDashboardState: save('api_setDashboardState'),
                                    api_setDeviceHierarchyState: save('api_setDeviceHierarchyState') });
    for (const [method, call] of [['saveFrontendSettings', 'api_setFrontendSettings'],
                                  ['saveDashboardState', 'api_setDashboardState'],
                                  ['saveDeviceHierarchyState', 'api_setDeviceHierarchyState']]) {
        quennix[method]();
        t.mock.timers.tick(2000);
        quennix[method]();
        t.mock.timers.tick(2000);
        quennix[method]();
        t.mock.timers.tick(4999);
        assert.deepEqual(saves.filter((s) => s === call), [], `${method} waits`);
        t.mock.timers.tick(1);
        assert.deepEqual(saves.filter((s) => s === call), [call], `${method} saves once`);
    }
    // Nothing is loaded yet: nothing to save.
    const early = bare(Quennix, { api_setFrontendSettings: () => saves.push('early') });
    early.saveFrontendSettings();
    t.mock.timers.tick(10000);
    assert.ok(!saves.includes('early'));
});

test('shut-down saves in order and then releases the window; a failing save does not keep it closed', async () => {
    const { Quennix } = load();
    const cases = [
        { started: true, soft: undefined, sent: ['dashboard', 'hierarchy', 'settings', 'continue'] },
        { started: true, soft: true, sent: ['dashboard', 'hierarchy', 'settings'] },
        { started: true, soft: 'yes', sent: ['dashboard', 'hierarchy', 'settings', 'continue'] },
        { started: false, soft: false, sent: ['continue'] },
        { started: false, soft: true, sent: [] },
        { started: true, soft: false, failing: 'hierarchy', sent: ['dashboard', 'hierarchy', 'settings', 'continue'] },
    ];
    for (const entry of cases) {
        const sent = [];
        let cleaned = false;
        const call = (name) => () => {
            sent.push(name);
            return name === entry.failing ? Promise.reject(new Error('no disk')) : Promise.resolve();
        };
        const quennix = bare(Quennix, {
            bootstrapSucess: entry.started,
            api_setDashboardState: call('dashboard'),
            api_setDeviceHierarchyState: call('hierarchy'),
            api_setFrontendSettings: call('settings'),
            api_frontendContinue: call('continue'),
            clean: () => (cleaned = true),
        });
        const errors = [];
        const original = console.error;
        console.error = (error) => errors.push(String(error));
        try {
            await quennix.shutdown(entry.soft);
        } finally {
            console.error = original;
        }
        assert.deepEqual(sent, entry.sent, JSON.stringify(entry));
        assert.ok(cleaned, 'the members are released');
        assert.deepEqual(errors, entry.failing ? ['Error: no disk'] : []);
    }
});

test('leaving the page starts every store at once and asks to stay; before start-up or after the close, it goes', () => {
    const { Quennix } = load();
    for (const [what, members, stores] of [['started', { bootstrapSucess: true }, true],
                                           ['starting', { bootstrapSucess: false }, false],
                                           ['closing', { bootstrapSucess: true, closing: true }, false]]) {
        const sent = [];
        // Stores never answered: every one must have started before leave returns.
        const call = (name) => () => {
            sent.push(name);
            return new Promise(() => {});
        };
        const quennix = bare(Quennix, { ...members, saveDashboardTimeout: 7, api_setDashboardState: call('dashboard'),
                                        api_setDeviceHierarchyState: call('hierarchy'),
                                        api_setFrontendSettings: call('settings') });
        let prevented = false;
        quennix.leave({ preventDefault: () => (prevented = true), returnValue: undefined });
        assert.deepEqual(sent, stores ? ['dashboard', 'hierarchy', 'settings'] : [], what);
        assert.equal(prevented, stores, what);
        assert.equal(quennix.saveDashboardTimeout, stores ? null : 7, `${what}: a store due is made now`);
    }
});

test('version comparison, colour profiles, number patterns and widget tables', () => {
    const { Quennix, run } = load();
    const current = run("new Version('16.1.0')");
    for (const [latest, newer] of [[[16, 1, 0], false], [[16, 1, 1], true], [[16, 2, 0], true], [[17, 0, 0], true],
                                   [[15, 9, 9], false], [[16, 0, 9], false], [['16', '1', '2'], true]]) {
        assert.equal(Quennix.isNewer({ major: latest[0], minor: latest[1], patch: latest[2] }, current), newer,
                     latest.join('.'));
    }
    assert.equal(Quennix.skin.getProfile('skin-vantor-dark'), Quennix.skin.dark);
    for (const theme of ['skin-vantor', 'skin-sunset', undefined]) {
        assert.equal(Quennix.skin.getProfile(theme), Quennix.skin.light, String(theme));
    }
    assert.deepEqual([...Quennix.skin.getBackgroundColor('skin-vantor-dark')], [0x19 / 0xff, 0x19 / 0xff, 0x19 / 0xff, 1]);
    const patterns = [['12', true, true, true], ['-12', true, false, true], ['+7', true, true, true],
                      ['1.5', false, false, true], ['.5', false, false, true], ['1e3', false, false, true],
                      ['1.', false, false, false], ['', false, false, false], ['1 2', false, false, false]];
    for (const [text, integer, positive, rational] of patterns) {
        assert.deepEqual([Quennix.regex.integer.test(text), Quennix.regex.positiveInteger.test(text),
                          Quennix.regex.rational.test(text)], [integer, positive, rational], text);
    }
    assert.equal(Quennix.WIDGET_CONFIG_TYPES.getFromOldId('colorRange').key, 'ColorRangeList');
    assert.equal(Quennix.WIDGET_CONFIG_TYPES.getFromOldId('colorPick'), null);
    assert.equal(Quennix.WIDGET_CONFIG_TYPES.containsOldId('boolean'), true);
    assert.deepEqual(Array.from(Quennix.WIDGET_SELECTOR_POSITIONS.flat().filter((key) => !(key in Quennix.WIDGET_TYPES))),
                     []);
    assert.ok(!Quennix.WIDGET_SELECTOR_POSITIONS.flat().includes('MapView'));
    assert.equal(Quennix.WIDGET_TYPES.Histogram.enabled, true);
    assert.throws(() => bare(Quennix).createDataWidget('Sparkline'), /^Error: invalid DataWidget Widget type: Sparkline$/);
});

test('a route the backend lacks is told apart from other failures', () => {
    const { Quennix, run } = load();
    const error = (code, message) => run(`new QuennixError('t', ${JSON.stringify(message)}, '${code}')`);
    assert.equal(Quennix.isMissingRoute(error('500-003', '/Quennix/devices/local/sensors/ could not be found')), true);
    assert.equal(Quennix.isMissingRoute(error('500-003', 'bad data type')), false);
    assert.equal(Quennix.isMissingRoute(error('503-002', 'The target of the command is locked: x.')), false);
    assert.equal(Quennix.isMissingRoute(new Error('/x could not be found')), false);
});

test('a frequency map keeps each object on one frequency and calls back only on a change', () => {
    const saved = [];
    const { run } = load({ quennix: { saveDeviceHierarchyState: () => saved.push('save') } });
    const FrequencyMap = run('FrequencyMap');
    const events = [];
    const map = new FrequencyMap((f, o) => events.push(['add', f, o.name]), (f, o) => events.push(['del', f, o.name]));
    const node = { name: '12345' };
    map.update(14, node, true);
    map.update(14, node);
    map.update(FrequencyMap.FREQUENCY_HIDDEN, node);
    assert.deepEqual(events, [['add', 14, '12345'], ['add', -1, '12345'], ['del', 14, '12345']]);
    assert.equal(saved.length, 2, 'an update to the frequency it has stores nothing');
    assert.equal(map.getFrequency(node), -1);
    assert.throws(() => map.getFrequency({ name: 'other' }), /not in map/);
    assert.deepEqual(Array.from(map.toJSON()['-1']), ['12345']);
    assert.equal(map.notGet(11).has(-1), false);
    assert.equal(map.notGet(11).has(11), false);
});

test('dashboards need the cloud service only when they show cloud channels', () => {
    const { run } = load();
    const count = (dashboards) => run('Cumulix').countCloudChannels(dashboards);
    assert.equal(count({ dashes: [], activeId: 0 }), 0);
    assert.equal(count({ dashes: [{ grid: { widgets: { 0: { data: { deviceName: 'local' } },
                                                       1: { data: { streams: [{ deviceName: 'local' }] } } } } }] }), 0);
    assert.equal(count({ dashes: [{ grid: { widgets: { 0: { data: { deviceName: 'W01500000000AB12' } },
                                                       1: { data: { streams: [{ deviceName: 'local' },
                                                                              { deviceName: 'W1' }, { deviceName: 'W1' }] } } } } }] }),
                 3);
});
