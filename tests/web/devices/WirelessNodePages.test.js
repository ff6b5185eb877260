// Page logic of the wireless-node screens without the DOM: the request bodies of the configuration screen, the
// signal-strength scale of the range test, the node picture's address and the default mode that "Sample" writes.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPageScripts, pageEval } = require('../support/page.js');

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
