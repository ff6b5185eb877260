// The page's wireless-node client against the program's own bytes: the decoders read the replies the backend
// wrote (tests/fixtures/wireless-node, checked by backend_tests), the configuration body it writes is the one the
// backend decodes, every route goes out with its parameters in order, and model numbers get their names.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPageScripts, pageEval } = require('../support/page.js');

const fixtures = path.join(__dirname, '..', '..', 'fixtures', 'wireless-node');
const constants = JSON.parse(fs.readFileSync(path.join(fixtures, 'page-constants.json'), 'utf8'));

const scripts = ['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/ApiRequest.js',
                 'Scripts/utils/QuennixError.js', 'Scripts/utils/Version.js', 'Scripts/utils/NerimTimestamp.js',
                 'Scripts/Devices/Device.js', 'Scripts/Devices/Sensor.js', 'Scripts/Devices/WirelessSensor.js'];

// Every request is kept; `replies` answers (method, url, body) with {status, bytes | json}.
function load(replies = () => ({ status: 200, bytes: [] })) {
    const logged = [];
    const requests = [];
    const fetch = async (url, options) => {
        const body = options.body === undefined ? [] : Array.from(new Uint8Array(options.body));
        requests.push({ method: options.method, url, body });
        const reply = replies(options.method, url, body);
        const bytes = reply.json ? new TextEncoder().encode(JSON.stringify(reply.json)) : Uint8Array.from(reply.bytes);
        return new Response(bytes, { status: reply.status ?? 200 });
    };
    const context = loadPageScripts(scripts, {
        ...structuredClone(constants), fetch, Response,
        console: { ...console, error: (...args) => logged.push(args.join(' ')) },
        quennix: { version: { major: 3, minor: 2, patch: 1 } },
        cloudConfig: { quennix_server: 'http://127.0.0.1:1' } });
    const g = (name) => pageEval(context, name);
    const device = new (g('Device'))('local', true);
    const node = new (g('WirelessSensor'))('4711', device, 'wireless', '', '', 0);
    return { context, g, node, logged, requests, VEXA: context.VEXA, QN: context.QN };
}

function readFixture(name) {
    const lines = fs.readFileSync(path.join(fixtures, name), 'utf8').trim().split('\n');
    return Object.fromEntries(lines.map((line) => line.split(' ')));
}

function decoder(models, hexText) {
    const bytes = Uint8Array.from(Buffer.from(hexText, 'hex'));
    return new (models.g('XdrDecode'))(bytes.buffer);
}

// A plain copy in which sets and maps become arrays and objects; tags, not instanceof: another realm.
function plain(value) {
    const tag = Object.prototype.toString.call(value);
    if (tag === '[object Set]' || Array.isArray(value)) {
        return [...value].map(plain);
    }
    if (tag === '[object Map]') {
        return Object.fromEntries([...value].map(([key, item]) => [String(key), plain(item)]));
    }
    if (value && typeof value === 'object') {
        return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, plain(item)]));
    }
    return value;
}

test('the features decoder reads every golden record to its end', () => {
    const models = load();
    const WirelessSensor = models.g('WirelessSensor');
    const records = readFixture('features.txt');
    assert.deepEqual(Object.keys(records).sort(),
                     ['bare', 'impact', 'kestro200', 'nimbo201', 'ombrix200', 'pelto_200_8g']);
    const decoded = {};
    for (const [label, hexText] of Object.entries(records)) {
        const xdr = decoder(models, hexText);
        decoded[label] = plain(WirelessSensor.parseFeatures(xdr));
        assert.equal(xdr.remainingBytes, 0, label);
    }

    // The strain node: input ranges per excitation voltage and no plain block beside them.
    const kestro = decoded.kestro200;
    assert.equal(kestro.supports.inputRangePerExVoltage, true);
    assert.deepEqual(Object.keys(kestro.channelInputRangesPerExVoltages).sort(), ['1500', '2500']);
    assert.equal(kestro.supports.inputRange, false);
    assert.deepEqual(kestro.channelInputRanges, {});
    assert.equal(decoded.nimbo201.supports.gaugeFactor, true);

    // A model without any optional block keeps the starting values.
    const bare = decoded.bare;
    for (const flag of ['fatigueConfig', 'histogramConfig', 'inputRangePerExVoltage', 'inputRange', 'lostBeaconTimeout',
        'antiAliasingFilter', 'lowPassFilter', 'highPassFilter', 'loggedData', 'sensorDelay', 'sensorOutputMode',
        'cfcFilterConfig', 'derivedDataMode', 'excitationVoltageConfig']) {
        assert.equal(bare.supports[flag], false, flag);
    }
    assert.equal(bare.supports.gaugeFactor, null);
    assert.equal(bare.supports.zyntPlus, true);
    assert.equal(bare.numDamageAngles, 0);
    assert.equal(bare.lostBeaconTimeout.min, null);

    // The largest count is 2 to the converter's width: 16 bits give 65536, 24 bits 16777216.
    assert.deepEqual(new Set(decoded.impact.channels.map((channel) => channel.maxBits)), new Set([65536]));
    const maxima = new Set(Object.values(decoded).flatMap((f) => f.channels.map((channel) => channel.maxBits)));
    assert.ok(maxima.has(16777216), [...maxima].join());
    for (const maximum of maxima) {
        assert.equal(2 ** Math.round(Math.log2(maximum)), maximum);
    }
});

test('supports.gaugeFactor follows the channel groups', () => {
    const models = load();
    const WirelessSensor = models.g('WirelessSensor');
    const gaugeFactor = models.VEXA.WirelessTypes.ChannelGroupSetting.gaugeFactor;
    for (const [label, hexText] of Object.entries(readFixture('features.txt'))) {
        const features = WirelessSensor.parseFeatures(decoder(models, hexText));
        const carried = [...features.channelGroups].some((group) => group.channelGroupSettings.has(gaugeFactor));
        assert.equal(features.supports.gaugeFactor, carried ? true : null, label);
    }
});

test('the configuration decoders read the golden replies', () => {
    const models = load();
    const WirelessSensor = models.g('WirelessSensor');
    const K = models.QN.WirelessNodeConfigKey;
    const replies = readFixture('config-replies.txt');
    const read = (label) => {
        const xdr = decoder(models, replies[label]);
        const config = WirelessSensor.parseConfig(xdr);
        assert.equal(xdr.remainingBytes, 0, label);
        return config;
    };
    const kestro = read('kestro200');
    assert.deepEqual([...kestro.keys()], [K.samplingMode, K.linearEq + 1, K.unit + 1, K.transmitPower,
                                          K.unlimitedDuration, K.excitationVoltage]);
    assert.equal(kestro.get(K.samplingMode), 3);
    assert.deepEqual(Object.keys(kestro.get(K.linearEq + 1)), ['slope', 'offset']);
    assert.equal(typeof kestro.get(K.unlimitedDuration), 'boolean');
    const ombrix = read('ombrix200');
    assert.deepEqual(Object.keys(ombrix.get(K.tempSensorOptions + 63)),
                     ['transducerType', 'thermocoupleType', 'rtdWireType', 'rtdType', 'thermistorType']);
    const nimbo = read('nimbo201');
    const fatigue = nimbo.get(K.fatigueOptions);
    assert.ok(Array.isArray(fatigue.damageAngles) && Array.isArray(fatigue.snCurveSegments));
    assert.equal(typeof fatigue.histogramEnable, 'boolean');
    assert.equal(typeof nimbo.get(K.gaugeFactor + 1), 'number');
    assert.ok(Array.isArray(read('pelto_200_8g').get(K.eventTrigger).triggers));

    // A setting the page does not know stops the decoding.
    const xdr = new (models.g('XdrEncode'))();
    xdr.writeUint(1);
    xdr.writeUint(52 * 65536);
    const unknown = Buffer.from(new Uint8Array(xdr.payload)).toString('hex');
    assert.throws(() => WirelessSensor.parseConfig(decoder(models, unknown)),
                  /unexpected config key value: 3407872/);
});

test('a configuration body is the one the backend decodes', () => {
    const models = load();
    const K = models.QN.WirelessNodeConfigKey;
    const xdr = new (models.g('XdrEncode'))();
    const entries = [
        [K.samplingMode, [['Uint', 1]]],
        [K.activeChannels, [['Uint', 5]]],
        [K.timeBetweenBursts, [['Uint', 90]]],
        [K.transmitPower, [['Int', -5]]],
        [K.linearEq + 2, [['Float', 2.5], ['Float', -1]]],
        [K.unit + 1, [['Uint', 3]]],
        [K.unit + 1, [['Uint', 7]]],
        [K.unit + 2, [['Uint', 9]]],
        [K.derivedVelocityMask, [['Uint', 3]]],
        [K.pullUpResistor + 4, [['Bool', true]]],
        [K.tempSensorOptions + 1, [['Uint', 1], ['Uint', 3], ['Uint', 2]]],
        [K.fatigueOptions, [['Float', 200], ['Float', 0.3], ['Uint', 10], ['Bool', false], ['Uint', 2], ['Float', -90],
                            ['Float', 725], ['Uint', 1], ['Float', 3], ['Float', 12.5], ['Uint', 0], ['Uint', 4],
                            ['Float', 0], ['Float', 180], ['Bool', true]]],
        [K.eventTrigger, [['Uint', 1], ['Uint', 100], ['Uint', 200], ['Uint', 1], ['Uint', 1], ['Uint', 0],
                          ['Float', 1.5]]],
    ];
    xdr.writeUint(entries.length);
    for (const [key, items] of entries) {
        xdr.writeUint(key);
        for (const [type, value] of items) {
            xdr[`write${type}`](value);
        }
    }
    const bytes = Buffer.from(new Uint8Array(xdr.payload)).toString('hex');
    const file = path.join(fixtures, 'config-body.txt');
    if (process.env.QUENNIX_WRITE_FIXTURES === '1') {
        fs.writeFileSync(file, `${bytes}\n`);
    }
    assert.equal(bytes, fs.readFileSync(file, 'utf8').trim());
});

// The request's own promise: its reply reader, not checked.
const REPLY = Symbol('reply');

test('every route goes out with its parameters in order', async () => {
    const U = (value) => ['Uint', value];
    const F = (value) => ['Float', value];
    const B = (value) => ['Bool', value];
    const base = { name: 'base-1' };
    // [call, method, route and query after baseStation, body items, reply items, decoded]
    const cases = [
        [(n) => n.api_getConfig('base-1', [65536, 917505]), 'get', 'config', '&key=65536&key=917505', [],
         [U(2), U(65536), U(3), U(917505), F(2), F(0.5)], { 65536: 3, 917505: { slope: 2, offset: 0.5 } }],
        [(n) => n.api_verifyConfig('base-1', new Uint8Array([0, 0, 0, 0]).buffer), 'put', 'config', '', [U(0)],
         [B(false), U(1), U(6), U(0), ['String', 'Log Only is not supported by Non-Sync Sampling.']],
         { configValid: false, issues: [{ id: 6, channelMask: 0,
                                          description: 'Log Only is not supported by Non-Sync Sampling.' }] }],
        [(n, m) => n.api_minTimeBetweenBursts(base, 1, 1, 7, 105, 1000, new (m.g('Map'))([[0, 3], [2, 1]]), 0), 'get',
         'minTimeBetweenBursts',
         '&dataMode=1&dataFormat=1&rawChannelMask=7&rawSampleRate=105&sweepsPerBurst=1000&commProtocol=0' +
         '&derivedMask=0,3&derivedMask=2,1', [], [U(12)], 12],
        [(n, m) => n.api_maxEventTriggerTotalDuration('base-1', 1, 1, 7, 105, 112, new (m.g('Map'))([[4, 1]])), 'get',
         'maxEventTriggerTotalDuration', '&dataMode=1&dataFormat=1&rawChannelMask=7&rawSampleRate=105' +
         '&derivedDataRate=112&derivedMask=4,1', [], [U(4000)], 4000],
        [(n) => n.api_normalizeSensorDelay(base, 4294967295), 'get', 'normalizeSensorDelay', '&value=4294967295', [],
         [U(4294967295)], 4294967295],
        [(n) => n.api_autoBalance(base, 1, 50, 1, 33), 'get', 'autoBalance',
         '&offsetMask=1&target=50&inputRangeMask=1&inputRange=33', [], [U(0), U(777), F(50)],
         { result: 0, hardwareOffset: 777, percentAchieved: 50 }],
        [(n) => n.api_autoShuntCal(base, 1, false, 4, 350, 499000, 2, 33, null, null), 'get', 'autoShuntCal',
         '&channelMask=1&useInternalShunt=false&numActiveGauges=4&gaugeResistance=350&shuntResistance=499000' +
         '&gaugeFactor=2&inputRange=33&hardwareOffset=0&excitationVoltage=0', [],
         [U(0), ...[1.25, 0, 1, 2, 3, 4, 5, 6].map(F)],
         { errorFlag: 0, slope: 1.25, offset: 0, baseMin: 1, baseMax: 2, baseMedian: 3, shuntMin: 4, shuntMax: 5,
           shuntMedian: 6 }],
        [(n) => n.api_autoCal(base), 'get', 'autoCal', '', [],
         [U(2), U(0), U(0), F(1), F(2), U(1), F(3), F(4), U(0), F(5), F(6), F(21)],
         { completionFlag: 0, ch1: { error: 0, slope: 1, offset: 2 }, ch2: { error: 1, slope: 3, offset: 4 },
           ch3: { error: 0, slope: 5, offset: 6 }, temperature: 21 }],
        [(n) => n.api_readEeprom(500, 4, base), 'get', 'eeprom', '&location=500&format=4', [], [U(500), U(4), F(1)],
         { location: 500, value: 1 }],
        [(n) => n.api_writeEeprom(508, 3, -2, base), 'post', 'eeprom', '', [U(508), U(3), ['Int', -2]], [], REPLY],
        [(n) => n.api_setCommunicationProtocol('base-1', 1), 'post', 'commProtocol', '', [U(1)], [U(1)], 1],
        [(n) => n.api_refreshCalCoefficients('base-1'), 'post', 'refreshCalCoefficients', '', [], [], undefined],
    ];
    for (const [call, method, route, query, bodyItems, replyItems, decoded] of cases) {
        let models;
        models = load(() => ({ status: 200, bytes: encode(models, replyItems) }));
        const result = await call(models.node, models);
        assert.equal(models.requests.length, 1, route);
        const [request] = models.requests;
        assert.equal(request.method, method, route);
        assert.equal(request.url, `http://127.0.0.1:1/Quennix/devices/local/sensors/4711/${route}?version=1` +
                                  `&baseStation=base-1${query}`);
        if (route !== 'config' || method !== 'put') {
            assert.deepEqual(request.body, encode(models, bodyItems), route);
        }
        if (decoded !== REPLY) {
            assert.deepEqual(plain(result), decoded, route);
        }
    }
});

function encode(models, items) {
    const xdr = new (models.g('XdrEncode'))();
    for (const [type, value] of items) {
        xdr[`write${type}`](value);
    }
    return Array.from(new Uint8Array(xdr.payload));
}

test('EEPROM locations above the largest are refused without a request', async () => {
    const models = load();
    const text = 'location 65536 is larger than MAX_EEPROM_LOCATION: 65535';
    await assert.rejects(models.node.api_readEeprom(65536, 1, 'base-1'), (error) => error === text);
    await assert.rejects(models.node.api_writeEeprom(65536, 1, 0, 'base-1'), (error) => error === text);
    assert.throws(() => models.node.api_writeEeprom(500, 9, 0, 'base-1'), /unknown eeprom value format 9/);
    assert.equal(models.requests.length, 0);
});

test('node communication failures get the six messages; other errors pass as they are', async () => {
    const calls = [
        [(n) => n.api_vexaInfo('b'), 'Failed to load Node info.'],
        [(n) => n.api_features('b'), 'Failed to load the Node features.'],
        [(n) => n.api_getConfig('b', [65536]), 'Failed to load the Node configuration.'],
        [(n) => n.api_verifyConfig('b', new ArrayBuffer(4)),
         'Failed to communicate with the Node to verify configuration.'],
        [(n) => n.api_setConfig('b', new ArrayBuffer(4)), 'Failed to apply the Node configuration.'],
        [(n) => n.api_startNonSyncSampling('b'), 'Failed to start the Node sampling.'],
    ];
    for (const [code, rewritten] of [['500-013', true], ['500-014', false]]) {
        for (const [call, message] of calls) {
            const models = load(() => ({ status: 500, json: { errorcode: code, message: 'node said no' } }));
            await assert.rejects(call(models.node), (error) => {
                assert.equal(error.message === message, rewritten, `${code} ${message}: ${error.message}`);
                return true;
            });
        }
    }
});

test('model names and variants follow the table, row by row', () => {
    const models = load();
    const WirelessSensor = models.g('WirelessSensor');
    const N = models.VEXA.WirelessModels.NodeModel;
    const names = [
        ['pelto_200_8g', 'Pelto-200-8G', '8G'], ['pelto_200_8g_oem_u_fl', 'Pelto-200-8G OEM', '8G, U.FL'],
        ['peltoII_cust_in', 'Pelto II', 'Internal antenna'], ['kestro200', 'Kestro-200', 'Full-bridge'],
        ['kestro200_qbridge_1K', 'Kestro-200', 'Quarter-bridge, 1000 Ohm'],
        ['kestro200_oem_qbridge_1K', 'Kestro-200-OEM', 'Quarter-bridge, 1k Ohm'],
        ['kestro200_oem_hbridge_1K', 'Kestro-200-OEM', 'Half-bridge'],
        ['kestro200_oem_qbridge_350_ufl', 'Kestro-200-OEM', 'Quarter-bridge, 350 Ohm, U.FL'],
        ['kestro_herm_2800', 'Kestro-Hermetic', '2800 belt assembly'], ['kestro_herm', 'Kestro-Hermetic', null],
        ['nimbo201', 'Nimbo-201', 'Rosette, 3k Ohm'], ['nimbo201_hbridge_348', 'Nimbo-201', 'Half-bridge, 348 Ohm'],
        ['nimbo210_qbridge_3K', 'Nimbo-210', 'Quarter-bridge, 3k Ohm'], ['ombrix200', 'Ombrix-200', null],
        ['ombrix_6ch_ip67_rht', 'Ombrix', 'IP67'], ['ombrix200_oem_ufl', 'Ombrix-200-OEM', 'U.FL'],
        ['ostrel_3Y600', 'Ostrel', '3Y600'], ['darvo_legacy', 'Darvo', null], ['wirelessImpactSensor',
                                                                             'Wireless Impact Sensor', null],
    ];
    for (const [key, name, variant] of names) {
        assert.notEqual(N[key], undefined, key);
        assert.equal(WirelessSensor.modelName(N[key]), name, key);
        assert.equal(WirelessSensor.modelFeatures(N[key]), variant, key);
    }
    // Every model key of both tables is known to the constants document.
    for (const [, keys] of [...WirelessSensor.MODEL_NAMES, ...WirelessSensor.MODEL_FEATURES]) {
        for (const key of keys) {
            assert.equal(typeof N[key], 'number', key);
        }
    }
    assert.equal(WirelessSensor.modelName(123), 'Unknown Model (123)');
    assert.deepEqual(models.logged, ['unexpected value for vexa::WirelessModels::NodeModel -- 123']);
    assert.equal(WirelessSensor.modelFeatures(123), null);
});
