// Page logic of the wireless-node screens without the DOM: the request bodies of the configuration screen, its
// reads when it is left before they end, the signal-strength scale of the range test, the node picture's address
// and the default mode that "Sample" writes.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { makeJquery } = require('../support/dom.js');

const fixtures = path.join(__dirname, '..', '..', 'fixtures', 'wireless-node');
const pageConstants = JSON.parse(fs.readFileSync(path.join(fixtures, 'page-constants.json'), 'utf8'));

const scripts = ['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/ui/devices/ConfigOptions.js',
                 'Scripts/ui/devices/ConfigArea.js', 'Scripts/ui/devices/options/wireless/_wireless.js',
                 'Scripts/ui/devices/options/wireless/Node.js',
                 'Scripts/ui/devices/options/wireless/configure/_configure.js',
                 'Scripts/ui/devices/options/wireless/configure/component/Component.js',
                 'Scripts/ui/devices/options/wireless/configure/component/ComponentDefaultMode.js',
                 'Scripts/ui/devices/options/wireless/WirelessNodeOptions.js',
                 'Scripts/ui/devices/options/wireless/WirelessRangeTest.js'];

function load(cloudServer = 'https://pictures.example') {
    const VEXA = structuredClone(pageConstants.VEXA);
    Object.assign(VEXA.WirelessTypes, {
        TransducerType: { thermocouple: 0, rtd: 1, thermistor: 2 },
        FatigueMode: { angleStrain: 0, distributedAngle: 1, rainflow: 2 },
        DefaultMode: { idle: 1, sleep: 2, ldc: 0, sync: 5, datalog: 6 },
        SamplingMode: { sync: 1, nonSync: 2, syncBurst: 3, nonSyncEvent: 4, syncEvent: 5, armedDatalog: 6, other: 9 },
    });
    const context = loadPageScripts(scripts, { VEXA, QN: structuredClone(pageConstants.QN), jQuery: () => ({}),
                                               cloudConfig: { quennix_server: cloudServer } });
    return { g: (name) => pageEval(context, name), K: context.QN.WirelessNodeConfigKey, VEXA };
}

// The configuration screen of node 731 behind base station "base-1", reading through the page's node client; each
// request waits in `held` until the test answers it with the reply of a kestro200 of the fixtures. The screen gets
// no tabs: its reads, not its fields, are looked at here.
function heldScreen() {
    const fixture = (name) => Object.fromEntries(fs.readFileSync(path.join(fixtures, name), 'utf8').trim().split('\n')
        .map((line) => line.split(' ')));
    const held = [];
    const logged = [];
    let context = null;
    const replies = {
        commProtocol: () => '00000000',
        vexaInfo: () => {
            const xdr = new (pageEval(context, 'XdrEncode'))();
            [63104201, 12, 45139].forEach((value) => xdr.writeUint(value));
            xdr.writeString('731');
            [0, 0, 0, 0, 0, 0].forEach((value) => xdr.writeUint(value));
            return hexOf(xdr.payload);
        },
        features: () => fixture('features.txt').kestro200,
        config: () => fixture('config-replies.txt').kestro200,
    };
    const fetch = (address) => new Promise((resolve) => {
        const url = new URL(address);
        const route = url.pathname.split('/').pop();
        held.push({ route, baseStation: url.searchParams.get('baseStation'),
                    answer: () => resolve(new Response(Buffer.from(replies[route](), 'hex'))) });
    });
    const jQuery = makeJquery();
    context = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/ApiRequest.js',
                               'Scripts/utils/QuennixError.js', 'Scripts/utils/Version.js',
                               'Scripts/utils/NerimTimestamp.js', 'Scripts/Devices/Device.js', 'Scripts/Devices/Sensor.js',
                               'Scripts/Devices/WirelessSensor.js', 'Scripts/ui/devices/ConfigOptions.js',
                               'Scripts/ui/devices/options/wireless/_wireless.js',
                               'Scripts/ui/devices/options/wireless/configure/_configure.js',
                               'Scripts/ui/devices/options/wireless/Node.js'], {
        ...structuredClone(pageConstants), fetch, Response, jQuery, $: jQuery,
        Ladda: { create: () => ({ start() {}, stop() {}, isLoading: () => false }) },
        console: { ...console, error: (...args) => logged.push(args.join(' ')) },
        cloudConfig: { quennix_server: 'http://127.0.0.1:1' },
    });
    pageEval(context, 'Wireless.Configure.Tab.Base = { populateConfig() {} }');
    const device = new (pageEval(context, 'Device'))('local', true);
    const node = new (pageEval(context, 'WirelessSensor'))('731', device, 'wireless', '', '', 0);
    const screen = new (pageEval(context, 'Wireless.Node'))(null, node, { name: 'base-1' });
    return { screen, held, logged };
}

// Runs the event loop until `condition` holds, for at most `turns` turns.
async function until(condition, turns = 1000) {
    for (let turn = 0; turn < turns && !condition(); ++turn) {
        await new Promise((resolve) => setImmediate(resolve));
    }
    assert.ok(condition(), 'waited in vain');
}

test('a configuration screen left during any of its reads asks nothing more and reports no error', async () => {
    const routes = ['commProtocol', 'vexaInfo', 'features', 'config'];
    const settled = (promise) => promise.then(() => 'settled', () => 'settled');
    // Not left: each read in turn, through the base station.
    const whole = heldScreen();
    const loaded = whole.screen.beforeShow().then(() => 'loaded', (error) => String(error));
    for (let index = 0; index < routes.length; ++index) {
        await until(() => whole.held.length > index);
        whole.held[index].answer();
    }
    assert.equal(await loaded, 'loaded');
    assert.deepEqual(whole.held.map((request) => `${request.route} ${request.baseStation}`),
                     routes.map((route) => `${route} base-1`));
    assert.equal(whole.screen.vexaInfo.serialNumber, '731');
    assert.deepEqual(whole.logged, []);

    // Left (cleaned, as the device menu cleans it) while each read is on its way.
    for (const [index, route] of routes.entries()) {
        const { screen, held, logged } = heldScreen();
        const shown = settled(screen.beforeShow());
        for (let answered = 0; answered < index; ++answered) {
            await until(() => held.length > answered);
            held[answered].answer();
        }
        await until(() => held.length > index);
        screen.clean();
        held[index].answer();
        assert.equal(await shown, 'settled', route);
        await until(() => true, 50);
        assert.deepEqual(held.map((request) => request.route), routes.slice(0, index + 1), route);
        assert.deepEqual(logged, [], route);
    }
});

const hexOf = (buffer) => Buffer.from(new Uint8Array(buffer)).toString('hex');
const u = (value) => (value >>> 0).toString(16).padStart(8, '0');
const b = (value) => u(value ? 1 : 0);
const f = (value) => { const x = Buffer.alloc(4); x.writeFloatBE(value); return x.toString('hex'); };

test('configuration bodies: each setting writes what the backend reads after its key', () => {
    const { g, K } = load();
    const Node = g('Wireless.Node');
    const features = { numDamageAngles: 2, numSnCurveSegments: 1 };
    const fatigue = { youngsModulus: 200, poissonsRatio: 0.5, peakValleyThreshold: 10, debugMode: true,
                      damageAngles: [0, 90], snCurveSegments: [{ m: 3, logA: 12 }], fatigueMode: 1,
                      distributedAngleNumAngles: 4, distributedAngleLowerBound: 0, distributedAngleUpperBound: 180 };
    const fatigueHead = f(200) + f(0.5) + u(10) + b(true);
    const fatigueTail = u(1) + u(4) + f(0) + f(180) + b(true);
    const cases = [
        ['pull-up, then the next entry', [[K.pullUpResistor + 1, true], [K.transmitPower, 10]],
         null, u(2) + u(K.pullUpResistor + 1) + b(true) + u(K.transmitPower) + u(10)],
        ['RTD: transducer, wire type, type', [[K.tempSensorOptions + 2, { transducerType: 1, type: 3,
                                                                          value: { rtdWireType: 2 } }]],
         null, u(1) + u(K.tempSensorOptions + 2) + u(1) + u(2) + u(3)],
        ['thermistor: transducer, type', [[K.tempSensorOptions + 2, { transducerType: 2, type: 3, value: {} }]],
         null, u(1) + u(K.tempSensorOptions + 2) + u(2) + u(3)],
        ['fatigue without features', [[K.fatigueOptions, fatigue]], null,
         u(1) + u(K.fatigueOptions) + fatigueHead + u(0) + u(0) + fatigueTail],
        ['fatigue with the features\' counts', [[K.fatigueOptions, fatigue]], features,
         u(1) + u(K.fatigueOptions) + fatigueHead + u(2) + f(0) + f(90) + u(1) + f(3) + f(12) + fatigueTail],
        ['float, record and plain values', [[K.lowBatteryThreshold, 4.5], [K.hardwareOffset + 1, { offset: 7 }],
                                            [K.excitationVoltage, { excitationVoltage: 2500 }]], null,
         u(3) + u(K.lowBatteryThreshold) + f(4.5) + u(K.hardwareOffset + 1) + u(7) + u(K.excitationVoltage) + u(2500)],
        ['as the calibration dialogs write them', [[(K.linearEq | 2) >>> 0, { slope: 1, offset: -2.5 }],
                                                   [K.numActiveGauges, 3], [K.gaugeFactor | 1, 2.04],
                                                   [K.inputRange | 1, 5], [K.hardwareOffset | 1, 32768]], null,
         u(5) + u(K.linearEq | 2) + f(1) + f(-2.5) + u(K.numActiveGauges) + u(3) + u(K.gaugeFactor | 1) + f(2.04) +
         u(K.inputRange | 1) + u(5) + u(K.hardwareOffset | 1) + u(32768)],
        ['nothing', [], null, u(0)],
    ];
    for (const [label, entries, withFeatures, expected] of cases) {
        assert.equal(hexOf(Node.generateConfigXdr(new Map(entries), withFeatures)), expected, label);
    }
    assert.throws(() => Node.generateConfigXdr(new Map([[K.eventTrigger, {}]]), null), /Unhandled Config Key/);
});

test('signal strengths map linearly onto the bar', () => {
    const { g } = load();
    const indicator = g('SignalStrengthIndicator');
    for (const [rssi, percent] of [[-128, 0], [0, 100], [-64, 50], [-40, 69], [-60, 53], [-200, 0], [20, 100]]) {
        assert.equal(indicator.percent(rssi), percent, String(rssi));
    }
});

test('the node picture comes only from an https server and a model number of digits', () => {
    const cases = [
        ['https://pictures.example', 63104201, 'https://pictures.example/configurations/63104201/node.png'],
        ['https://pictures.example/', '63104201', 'https://pictures.example/configurations/63104201/node.png'],
        ['http://pictures.example', 63104201, '/img/blank_node.png'],
        ['https://pictures.example', '1/../../x', '/img/blank_node.png'],
        ['javascript:alert(1)', 1, '/img/blank_node.png'],
        [null, 1, '/img/blank_node.png'],
    ];
    for (const [server, model, url] of cases) {
        assert.equal(load(server).g('WirelessNodeOptions').imageUrlFor(model), url, `${server} ${model}`);
    }
});

test('"Sample" writes the default mode of the node\'s sampling mode', () => {
    const { g, VEXA } = load();
    const DefaultMode = g('NodeConfigDefaultMode');
    const S = VEXA.WirelessTypes.SamplingMode;
    const D = VEXA.WirelessTypes.DefaultMode;
    for (const [sampling, mode] of [[S.sync, D.sync], [S.syncBurst, D.sync], [S.syncEvent, D.sync],
                                    [S.nonSync, D.ldc], [S.nonSyncEvent, D.ldc], [S.armedDatalog, D.datalog]]) {
        assert.equal(DefaultMode.sampleMode(sampling), mode, String(sampling));
    }
    assert.throws(() => DefaultMode.sampleMode(S.other), /Unknown Sampling Mode: 9/);
});
