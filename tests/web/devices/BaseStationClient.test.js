// The page's base-station client without a document: its reply layouts (the configuration, features and network
// bandwidth routes' on the bytes the backend's own tests produce, tests/fixtures/basestation), the requests it
// sends and refuses to send, the names it shows, the messages a communication failure gets, moving a node across
// protocols, and the pushes.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPageScripts, pageEval } = require('../support/page.js');

const fixtures = path.join(__dirname, '..', '..', 'fixtures', 'basestation');
const constants = JSON.parse(fs.readFileSync(path.join(fixtures, 'page-constants.json'), 'utf8'));

// The bytes of a golden file: hexadecimal bytes, "#" to the end of a line is a comment.
function golden(name) {
    const bytes = [];
    for (const line of fs.readFileSync(path.join(fixtures, name), 'utf8').split('\n')) {
        for (const word of line.split('#')[0].trim().split(/\s+/).filter(Boolean)) {
            bytes.push(parseInt(word, 16));
        }
    }
    return new Uint8Array(bytes).buffer;
}

const ok = (bytes = []) => new Response(new Uint8Array(bytes));
const failure = (code, message) => new Response(JSON.stringify({ errorcode: code, message }),
                                                { status: 500, statusText: 'Internal Server Error' });

function load() {
    const requests = [];
    const replies = [];
    const errors = [];
    const fetch = async (url, options) => {
        requests.push({ url: url.replace(/^.*\/Quennix\//, ''), method: options.method,
                        body: options.body ? Array.from(options.body) : null });
        const reply = replies.shift();
        return typeof reply === 'function' ? reply(url, options) : reply || ok();
    };
    const context = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/ApiRequest.js',
                                     'Scripts/utils/QuennixError.js', 'Scripts/utils/Version.js',
                                     'Scripts/utils/NerimTimestamp.js',
                                     'Scripts/Devices/Device.js', 'Scripts/Devices/Sensor.js',
                                     'Scripts/Devices/WirelessSensor.js', 'Scripts/Devices/BaseStation.js'], {
        ...constants,
        fetch,
        cloudConfig: { isCloud: false, quennix_server: 'https://host' },
        console: { ...console, error: (text) => errors.push(text) },
    });
    const menu = { calls: [],
                   addBaseStation() {}, addSensor() {}, removeWirelessNode() {},
                   updateUnattached(base) { this.calls.push(['unattached', base.name]); },
                   updateBaseStationCommProtocol(base) { this.calls.push(['baseProtocol', base.name]); },
                   updateSensorCommProtocol(sensor) { this.calls.push(['sensorProtocol', sensor.name]); } };
    context.quennix = { deviceMenu: menu, deviceHierarchy: {}, saveDeviceHierarchyState: () => {},
                        logIfDeveloperMode: () => {} };
    const Device = pageEval(context, 'Device');
    const local = new Device('local', true);
    context.quennix.deviceHierarchy.local = local;
    const base = new (pageEval(context, 'BaseStation'))('base-12345', local, local, '', '', '', 0);
    local.baseStations[base.name] = base;
    local.baseStationFrequencyMap.update(15, base, true);
    return { context, requests, replies, errors, menu, local, base, get: (name) => pageEval(context, name) };
}

function xdrOf(context, items) {
    const encode = new (pageEval(context, 'XdrEncode'))();
    for (const [kind, value] of items) {
        encode[`write${kind}`](value);
    }
    return new (pageEval(context, 'XdrDecode'))(new Uint8Array(encode.payload).buffer);
}

const plain = (value) => JSON.parse(JSON.stringify(value));

test('the configuration replies the backend writes are read item by item', () => {
    const { get } = load();
    const BaseStation = get('BaseStation');
    const XdrDecode = get('XdrDecode');
    const config = BaseStation.parse_config(new XdrDecode(golden('config-get.hex')));
    assert.deepEqual(Array.from(config.keys()),
                     [0x10001, 0x20000, 0x60001, 0x70001, 0x80001, 0x80002, 0xA0000]);
    assert.equal(config.get(0x10001), 16);
    assert.equal(typeof config.get(0x20000), 'boolean');
    assert.deepEqual(plain(config.get(0x60001)), { command: 0, nodeAddress: 100 });
    assert.deepEqual(plain(config.get(0x70001)), { command: 7, nodeAddress: 5 });
    assert.deepEqual(plain(config.get(0x80001)), { channelIndex: 1, nodeAddress: 65535, channel: 255, dataFormat: 1,
                                                   output0v: null, output3v: null });
    const port2 = config.get(0x80002);
    assert.deepEqual([port2.channelIndex, port2.nodeAddress, port2.channel, port2.dataFormat, port2.output0v],
                     [2, 300, 1, 2, 1.5]);
    assert.ok(Number.isNaN(port2.output3v));
    assert.equal(config.get(0xA0000), 0);

    assert.deepEqual(plain(BaseStation.parse_verifyConfig(new XdrDecode(golden('config-verify.hex')))), {
        configValid: false,
        issues: [{ id: 10, channelMask: 0, description: 'Button 3 is not supported by this BaseStation.' },
                 { id: 11, channelMask: 0, description: 'Analog Port 9 is not supported by this BaseStation.' }],
    });
});

test('the features and the network bandwidth the backend writes', () => {
    const { get } = load();
    const BaseStation = get('BaseStation');
    const XdrDecode = get('XdrDecode');
    const powers = [20, 16, 10, 5, 0];
    assert.deepEqual(plain(BaseStation.parse_features(new XdrDecode(golden('features-analog.hex')))), {
        supportsButtons: true, buttonCount: 2, supportsAnalogPairing: true, analogPortCount: 8,
        transmitPowers_zynt: powers, transmitPowers_zyntPlus: powers, commProtocols: [0, 1],
        supportsBeaconStatus: true, supportsRfSweepMode: true, supportsCustomRfSweepMode: false,
    });
    assert.deepEqual(plain(BaseStation.parse_networkBandwidth(new XdrDecode(golden('network-bandwidth.hex')))), {
        networkBandwidth: 6.25, networkValid: true,
        nodeInfo: [{ nodeAddress: 6740, percentBandwidth: 3.125, status: 0 },
                   { nodeAddress: 6741, percentBandwidth: 3.125, status: 0 }],
    });
});

test('the other reply layouts, and a configuration key of no known setting', () => {
    const { context, get } = load();
    const BaseStation = get('BaseStation');
    const times = BaseStation.parse_multiLastCommTime(xdrOf(context, [
        ['Uint', 2], ['Uint', 300], ['Bool', true], ['Uint', 1], ['Uint', 2], ['Uint', 301], ['Bool', false],
        ['Uint', 7], ['Uint', 8]]));
    assert.deepEqual(Array.from(times.keys()), ['300', '301']);
    assert.deepEqual([times.get('300').msw, times.get('300').lsw], [1, 2]);
    assert.deepEqual([times.get('301').msw, times.get('301').lsw], [null, null]);

    const bandwidth = BaseStation.parse_networkBandwidth(xdrOf(context, [
        ['Float', 12.5], ['Bool', true], ['Uint', 1], ['Uint', 300], ['Float', 6.25], ['Uint', 2]]));
    assert.deepEqual(plain(bandwidth), { networkBandwidth: 12.5, networkValid: true,
                                         nodeInfo: [{ nodeAddress: 300, percentBandwidth: 6.25, status: 2 }] });
    assert.deepEqual(plain(BaseStation.parse_statefulResponse(xdrOf(context, [['Int', -3], ['Float', 50]]))),
                     { status: -3, percentComplete: 50 });
    assert.deepEqual(plain(BaseStation.parse_features(xdrOf(context, [
        ['Bool', true], ['Uint', 2], ['Bool', false], ['Uint', 2], ['Uint', 16], ['Uint', 10], ['Uint', 1],
        ['Uint', 10], ['Uint', 2], ['Uint', 0], ['Uint', 1], ['Bool', true], ['Bool', false], ['Bool', true]]))), {
        supportsButtons: true, buttonCount: 2, supportsAnalogPairing: false, analogPortCount: 0,
        transmitPowers_zynt: [16, 10], transmitPowers_zyntPlus: [10], commProtocols: [0, 1],
        supportsBeaconStatus: true, supportsRfSweepMode: false, supportsCustomRfSweepMode: true,
    });

    assert.throws(() => BaseStation.parse_config(xdrOf(context, [['Uint', 1], ['Uint', 0xB0003], ['Uint', 1]])),
                  { message: 'unexpected QN.BaseStationConfigKey value: 720896' });

    // A stored transmit power the route could not read is null; the keys after it are read as ever.
    const unreadable = BaseStation.parse_config(xdrOf(context, [
        ['Uint', 2], ['Uint', 0x10000], ['Uint', 0xffffffff], ['Uint', 0xA0000], ['Uint', 1]]));
    assert.deepEqual(plain(Array.from(unreadable.entries())), [[0x10000, null], [0xA0000, 1]]);
});

test('requests: URLs, parameters and bodies; what is refused is never sent', async () => {
    const { base, requests, replies } = load();
    const url = 'devices/local/basestations/base-12345';
    replies.push(ok([0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 10]), ok([0, 0, 0, 1]));
    assert.deepEqual(plain(Array.from(await base.api_getConfig([65536, 393217]))), [[65536, 10]]);
    await base.api_verifyConfig(new Uint8ClampedArray([0, 0, 0, 0]));
    assert.deepEqual(requests.map((r) => `${r.method} ${r.url}`),
                     [`get ${url}/config?version=1&key=65536&key=393217`, `put ${url}/config?version=1`]);

    requests.length = 0;
    for (const flag of ['true', 1, false, true]) {
        replies.push(ok([0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]));
        await base.api_vexaInfo(flag);
    }
    assert.deepEqual(requests.map((r) => r.url.replace(`${url}/`, '')),
                     ['vexaInfo?version=1', 'vexaInfo?version=1', 'vexaInfo?version=1',
                      'vexaInfo?version=1&resetCache=true']);

    requests.length = 0;
    await assert.rejects(base.api_readEeprom(0x10000, 1),
                         { message: 'location 65536 is larger than MAX_EEPROM_LOCATION: 65535' });
    await assert.rejects(base.api_writeEeprom(0x10000, 1, 5),
                         { message: 'location 65536 is larger than MAX_EEPROM_LOCATION: 65535' });
    assert.throws(() => base.api_writeEeprom(10, 9, 5), { message: 'unknown eeprom value format 9' });
    assert.equal(requests.length, 0);

    replies.push(ok([0, 0, 0, 94, 0, 0, 0, 3, 0xff, 0xff, 0xff, 0xfe]), ok([0, 0, 0, 94, 0, 0, 0, 8, 0, 0, 0, 0]));
    assert.deepEqual(plain(await base.api_readEeprom(94, 3)), { location: 94, value: -2 });
    await assert.rejects(base.api_readEeprom(94, 1), { message: 'unexpected QN.EepromFormat value: 8' });
    assert.equal(requests[0].url, `${url}/eeprom?version=1&location=94&format=3`);

    requests.length = 0;
    replies.push(ok([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 16]));
    assert.deepEqual(plain(await base.api_setCommunicationProtocol(1)),
                     { protocol: 1, txPowerUpdated: true, previousTxPower: 10, currentTxPower: 16 });
    assert.deepEqual(requests[0].body, [0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0]);
    assert.equal(base.commProtocol, 1);
    assert.equal(base.transmitPower, 16);
    assert.equal(base.configCoolDown, true);
    clearTimeout(base.coolDownTimeout);
    replies.push(ok([0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 10]));
    await base.api_setCommunicationProtocol(0, 10);
    assert.deepEqual(requests[1].body, [0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 10]);
    clearTimeout(base.coolDownTimeout);

    // Frequencies in Hz, sent in whole kHz inside the range.
    replies.push(ok([0, 0, 0, 0, 0, 0, 0, 0]));
    await base.api_initCustomRfSweep(2400500, 2480900, 1500, 3);
    assert.deepEqual(requests[2].body, [0, 0, 0x09, 0x61, 0, 0, 0x09, 0xb0, 0, 0, 0, 2, 0, 0, 0, 3]);
});

test('a communication failure gets the route\'s own message; other failures pass unchanged', async () => {
    const { base, replies } = load();
    const cases = [
        [() => base.api_getConfig([65536]), 'Failed to load the BaseStation configuration.'],
        [() => base.api_multiLastCommTime([300]), 'Failed to load Node Communication Times.'],
        [() => base.api_verifyConfig(new Uint8ClampedArray(4)),
         'Failed to communicate with the BaseStation to verify configuration.'],
        [() => base.api_setConfig(new Uint8ClampedArray(4)), 'Failed to apply the BaseStation configuration.'],
        [() => base.api_features(), 'Failed to load the BaseStation features.'],
        [() => base.api_enableBeacon(), 'Failed to enable the beacon.'],
        [() => base.api_disableBeacon(), 'Failed to disable the beacon.'],
        [() => base.api_getFrequency(), 'backend text'],
    ];
    for (const [call, message] of cases) {
        replies.push(failure('500-004', 'backend text'));
        await assert.rejects(call(), (error) => error.apiErrorCode === '500-004' && error.message === message);
        replies.push(failure('500-007', 'Invalid Configuration'));
        await assert.rejects(call(), (error) => error.apiErrorCode === '500-007' &&
                                                 error.message === 'Invalid Configuration');
    }
});

test('moving a node: the base station switches protocol only for a node of the other one, and back after a failure',
     async () => {
         const { base, local, requests, replies, menu, get } = load();
         const WirelessSensor = get('WirelessSensor');
         const node = new WirelessSensor('300', local, '', '', '', 0);
         local.sensors['300'] = node;
         local.sensorFrequencyMap.update(20, node, true);
         replies.push(ok([0, 0, 0, 15]));
         await base.addSensor(node, local);
         assert.deepEqual(requests.map((r) => `${r.method} ${r.url}`),
                          ['post devices/local/sensors/300/frequency?version=1&baseStation=base-12345']);
         assert.deepEqual(requests[0].body, [0, 0, 0, 20, 0, 0, 0, 15]);
         assert.equal(local.sensorFrequencyMap.getFrequency(node), 15);

         // A node of the other protocol whose move fails: the base station goes back, with the power it had.
         requests.length = 0;
         const other = new WirelessSensor('301', local, '', '', '', 1);
         local.sensors['301'] = other;
         local.sensorFrequencyMap.update(20, other, true);
         replies.push(ok([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0, 10]), failure('500-013', 'no answer'),
                      ok([0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 16]));
         await assert.rejects(base.addSensor(other, local), (error) => error === undefined);
         assert.deepEqual(requests.map((r) => `${r.method} ${r.url.replace(/\?.*/, '')}`),
                          ['post devices/local/basestations/base-12345/commProtocol',
                           'post devices/local/sensors/301/frequency',
                           'post devices/local/basestations/base-12345/commProtocol']);
         assert.deepEqual(requests[2].body, [0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16]);
         assert.equal(base.commProtocol, 0);
         clearTimeout(base.coolDownTimeout);

         // The way back fails too: the menu shows the protocol the base station is left on.
         replies.push(ok([0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 10]), failure('500-013', 'no answer'),
                      failure('500-004', 'no answer'));
         await assert.rejects(base.addSensor(other, local), (error) => error === undefined);
         assert.deepEqual(menu.calls.filter((call) => call[0] === 'baseProtocol'), [['baseProtocol', 'base-12345']]);
         clearTimeout(base.coolDownTimeout);
     });

test('names: the label with the serial, or the serial alone; every base model and an unknown number', () => {
    const { base, errors, get } = load();
    assert.equal(base.prettyName, 'Base Station 12345');
    base.label = 'Roof';
    assert.equal(base.prettyName, 'Roof (12345)');
    assert.equal(base.globalId, 'localbase-12345');

    const BaseStation = get('BaseStation');
    const models = constants.VEXA.WirelessModels.BaseModel;
    const expected = {
        kivo_1000: 'KIVO-1000', kivo_1500: 'KIVO-1500', kivo_2000: 'KIVO-2000',
        kivoBase_101_analog: 'KIVO-Base-101 (Analog)', kivoBase_102_rs232: 'KIVO-Base-102 (RS-232)',
        kivoBase_104_usb: 'KIVO-Base-104 (USB)', kivoBase_200: 'KIVO-200-USB', kivoBase_200_extAntenna: 'KIVO-200-USB',
        kivoBase_200_legacy: 'KIVO-200-USB', utz_104: 'UTZ/104', kivoBase_mini: 'KIVO-Base-mini',
    };
    for (const [key, name] of Object.entries(expected)) {
        assert.equal(typeof models[key], 'number', key);
        assert.equal(BaseStation.modelName(models[key]), name);
    }
    assert.equal(errors.length, 0);
    assert.equal(BaseStation.modelName(12), 'Unknown Model (12)');
    assert.deepEqual(errors, ['unexpected value for vexa::WirelessModels::BaseModel -- 12']);
});

test('pushes reach their subscribers and callbacks; node discoveries are counted and cleared', () => {
    const { base, menu } = load();
    const seen = [];
    base.rawByteSubscribers.add({ updateUI: (data) => seen.push(['raw', data]) });
    base.rawBytesHandler({ bytes: [1] });
    base.rfSweepJsonHandler([1]);
    base.shuntCalJsonHandler([2]);
    base.setRfSweepCallback((series) => seen.push(['sweep', series]));
    base.setShuntCalDataCallback((data) => seen.push(['shunt', data]));
    base.rfSweepJsonHandler([3]);
    base.shuntCalJsonHandler([4]);
    base.clearRfSweepCallback();
    base.clearShuntCalDataCallback();
    base.rfSweepJsonHandler([5]);
    base.shuntCalJsonHandler([6]);
    assert.deepEqual(plain(seen), [['raw', { bytes: [1] }], ['sweep', [3]], ['shunt', [4]]]);
    assert.throws(() => base.setRfSweepCallback(null), { message: 'newRfSweepCallback must be a function' });

    const counts = [];
    base.subscribeNodeDiscovery('menu', (count) => counts.push(count));
    base.addNodeDiscovery('300');
    base.addNodeDiscovery('300');
    base.addNodeDiscovery('301');
    assert.equal(base.nodeDiscoveryCount, 2);
    base.nodeAdded({ name: '301' });
    assert.equal(base.nodeDiscoveryCount, 1);
    base.clearNodeDiscoveryCount();
    base.unsubscribeNodeDiscovery('menu');
    base.addNodeDiscovery('302');
    assert.deepEqual(counts, [1, 1, 2, 0]);
    assert.ok(menu.calls.filter((call) => call[0] === 'unattached').length >= 3);
});
