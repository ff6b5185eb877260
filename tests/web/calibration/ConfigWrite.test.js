// The body of a node configuration write as the calibration dialogs build it: each value in the XDR form the
// backend's configuration route reads for its setting.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPageScripts, pageEval } = require('../support/page.js');

const constants = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'fixtures', 'wireless-node',
                                                       'page-constants.json'), 'utf8'));

test('configuration bodies: equation, gauges, float, signed and flag settings', () => {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/ApiRequest.js',
                                  'Scripts/utils/QuennixError.js', 'Scripts/utils/Version.js',
                                  'Scripts/utils/NerimTimestamp.js', 'Scripts/Devices/Device.js',
                                  'Scripts/Devices/Sensor.js', 'Scripts/Devices/WirelessSensor.js'],
                                 { ...structuredClone(constants),
                                   cloudConfig: { quennix_server: 'http://127.0.0.1:1' } });
    const g = (name) => pageEval(page, name);
    const K = g('QN.WirelessNodeConfigKey');
    const hex = (buffer) => Buffer.from(new Uint8Array(buffer)).toString('hex');
    const expected = (write) => {
        const xdr = new (g('XdrEncode'))();
        write(xdr);
        return hex(xdr.payload);
    };
    const cases = [
        [new Map([[(K.linearEq | 2) >>> 0, { slope: 1, offset: -2.5 }]]),
         (x) => { x.writeUint(1); x.writeUint(K.linearEq | 2); x.writeFloat(1); x.writeFloat(-2.5); }],
        [new Map([[K.numActiveGauges, 3], [K.gaugeFactor | 1, 2.04], [K.transmitPower, -5],
                  [K.pullUpResistor | 4, true]]),
         (x) => {
             x.writeUint(4);
             x.writeUint(K.numActiveGauges); x.writeUint(3);
             x.writeUint(K.gaugeFactor | 1); x.writeFloat(2.04);
             x.writeUint(K.transmitPower); x.writeInt(-5);
             x.writeUint(K.pullUpResistor | 4); x.writeBool(true);
         }],
        [new Map(), (x) => x.writeUint(0)],
    ];
    for (const [changes, write] of cases) {
        assert.equal(hex(g('Wireless').Node.generateConfigXdr(changes)), expected(write));
    }
    assert.throws(() => g('Wireless').Node.generateConfigXdr(new Map([[K.fatigueOptions, { a: 1 }]])),
                  /no configuration encoding for key/);
});
