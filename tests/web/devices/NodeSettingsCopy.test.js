// The page's copy of the node's settings against the backend's table (tests/fixtures/wireless-node/settings.txt,
// written and checked by backend_tests): the same names under the same keys, every reply read as the backend
// writes it, and every body value written as the backend reads it.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPageScripts, pageEval } = require('../support/page.js');

const fixtures = path.join(__dirname, '..', '..', 'fixtures', 'wireless-node');
const constants = JSON.parse(fs.readFileSync(path.join(fixtures, 'page-constants.json'), 'utf8'));
// [name, item ('uint', 'int', 'bool', 'float' or 'record'), 'rw' or 'r'], in the order of the ids.
const settings = fs.readFileSync(path.join(fixtures, 'settings.txt'), 'utf8').trim().split('\n')
    .map((line) => line.split(' '));

function load(scripts, extra = {}) {
    const context = loadPageScripts(scripts, { ...structuredClone(constants), jQuery: () => ({}),
                                               quennix: { version: { major: 3, minor: 2, patch: 1 } },
                                               cloudConfig: { quennix_server: 'http://127.0.0.1:1' }, ...extra });
    return (name) => pageEval(context, name);
}

const clientScripts = ['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/ApiRequest.js',
                       'Scripts/utils/QuennixError.js', 'Scripts/utils/Version.js',
                       'Scripts/utils/NerimTimestamp.js', 'Scripts/Devices/Device.js', 'Scripts/Devices/Sensor.js',
                       'Scripts/Devices/WirelessSensor.js'];
const screenScripts = ['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/ui/devices/ConfigOptions.js',
                       'Scripts/ui/devices/ConfigArea.js', 'Scripts/ui/devices/options/wireless/_wireless.js',
                       'Scripts/ui/devices/options/wireless/Node.js'];

const K = constants.QN.WirelessNodeConfigKey;
const keyOf = (name) => K[name];
// The encoder's bytes as a buffer of this realm, as the decoder takes them.
const bufferOf = (xdr) => Uint8Array.from(new Uint8Array(xdr.payload)).buffer;
const hexOf = (buffer) => Buffer.from(new Uint8Array(buffer)).toString('hex');
// One value of each plain item, told apart from the others (an unsigned one with its top bit set): what the
// backend writes and the value the page must read from it.
const samples = { uint: ['Uint', 0x80000007, 0x80000007], int: ['Int', -5, -5], bool: ['Bool', true, true],
                  float: ['Float', 1.5, 1.5] };

test('the table names every setting the page knows, under the same key', () => {
    assert.equal(settings.length, 51);
    settings.forEach(([name], index) => assert.equal(keyOf(name), ((index + 1) * 65536) >>> 0, name));
    const pageNames = Object.keys(K).filter((name) => Number.isNaN(Number(name)));
    assert.deepEqual(pageNames.sort(), settings.map(([name]) => name).sort());
});

test('the page reads every setting\'s reply as the backend writes it', () => {
    const g = load(clientScripts);
    const WirelessSensor = g('WirelessSensor');
    for (const [name, item] of settings) {
        const xdr = new (g('XdrEncode'))();
        xdr.writeUint(1);
        xdr.writeUint(keyOf(name) + 1);
        if (item === 'record') {
            // Enough empty items for any record: the page must know the setting, whatever it then reads.
            for (let word = 0; word < 32; word++) {
                xdr.writeUint(0);
            }
            const reader = new (g('XdrDecode'))(bufferOf(xdr));
            assert.doesNotThrow(() => WirelessSensor.parseConfig(reader), name);
            continue;
        }
        const [type, written, read] = samples[item];
        xdr[`write${type}`](written);
        const reader = new (g('XdrDecode'))(bufferOf(xdr));
        const config = WirelessSensor.parseConfig(reader);
        assert.equal(config.get(keyOf(name) + 1), read, `${name} as ${item}`);
        assert.equal(reader.remainingBytes, 0, name);
    }
});

test('every value the page writes is one the backend reads, as the backend reads it', () => {
    const g = load(screenScripts);
    const writers = g('Wireless.Node').writers();
    const table = new Map(settings.map(([name, item, access]) => [keyOf(name), { name, item, access }]));
    assert.ok(writers.size > 30);
    for (const [key, write] of writers) {
        const setting = table.get(key);
        assert.ok(setting, `the page writes key ${key}, which the backend does not know`);
        assert.equal(setting.access, 'rw', `the page writes ${setting.name}, which the backend only reads`);
        if (setting.item === 'record') {
            continue;
        }
        const [type, value] = samples[setting.item];
        const expected = new (g('XdrEncode'))();
        expected[`write${type}`](value);
        // The screen's fields hold some values as records of one field.
        const record = { offset: value, inputRange: value, type: value, excitationVoltage: value };
        const written = [value, record].map((held) => {
            const xdr = new (g('XdrEncode'))();
            try {
                write(xdr, held, null);
            } catch {
                return null;
            }
            return hexOf(xdr.payload);
        });
        assert.ok(written.includes(hexOf(expected.payload)),
                  `${setting.name}: the page writes ${written.join(' or ')} for ${setting.item} ${value}`);
    }
});
