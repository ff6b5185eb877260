// Page logic of the device pages that needs no document: the repository's sensor list, the frequency maps'
// callbacks, the recording file name, the EEPROM value checks, the RTK-correction states and the record dialog's
// message.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { constants } = require('../support/constants.js');

function load() {
    const saved = [];
    const context = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/ApiRequest.js',
                                     'Scripts/utils/QuennixError.js', 'Scripts/utils/Version.js',
                                     'Scripts/Devices/Device.js', 'Scripts/Devices/Sensor.js',
                                     'Scripts/Devices/WirelessSensor.js',
                                     'Scripts/Devices/GyxDevice.js', 'Scripts/Devices/InertialSensor.js',
                                     'Scripts/Devices/DisplacementSensor.js', 'Scripts/Devices/RTKDevice.js',
                                     'Scripts/Devices/BaseStation.js', 'Scripts/utils/NerimTimestamp.js',
                                     'Scripts/Devices/Partition.js', 'Scripts/Devices/Stream.js',
                                     'Scripts/Devices/Channel.js'], {
        ...constants(),
        cloudConfig: { isCloud: false, quennix_server: 'https://example' },
    });
    const menu = { added: [], removed: [], sensors: [],
                   addBaseStation(base) { this.added.push(base.name); },
                   addSensor(sensor, base) { this.sensors.push(`${sensor.name}@${base ? base.name : '-'}`); },
                   removeWirelessNode(sensor, base) { this.removed.push(`${sensor.name}@${base.name}`); },
                   updateUnattached() {} };
    context.quennix = { deviceMenu: menu, deviceHierarchy: {}, saveDeviceHierarchyState: () => saved.push(1),
                        logIfDeveloperMode: () => {} };
    return { context, menu, saved };
}

// XDR bytes from a list of [kind, value].
function xdr(context, items) {
    const encode = new (pageEval(context, 'XdrEncode'))();
    for (const [kind, value] of items) {
        encode[`write${kind}`](value);
    }
    return new (pageEval(context, 'XdrDecode'))(encode.payload.buffer ?? encode.payload);
}

test('sensor lists: kinds, channels, streams and units are read; version 3 is refused', () => {
    const { context, menu } = load();
    const Device = pageEval(context, 'Device');
    const local = new Device('local', true);
    context.quennix.deviceHierarchy.local = local;
    const list = xdr(context, [
        ['Uint', 2], ['Uint', 0], // cloud
        ['Uint', 1], ['String', '300'], ['String', 'node'], ['String', 'Node 300'], ['String', ''], ['Uint', 1],
        ['Uint', 0], // wireless: no channels
        ['Uint', 1], ['String', 'inertial-6284.00001'], ['String', ''], ['String', ''], ['String', ''], ['Uint', 1],
        ['String', 'accelX'], ['String', ''], ['String', ''], ['Uint', 2],
        ['String', 'timeseries'], ['Uint', 29], ['Uint', 1], ['Uint', 3], ['Uint', 4], ['Uint', 0], ['Uint', 5],
        ['Float', 2], ['Float', 0.5], ['Bool', true], ['Bool', false],
        ['String', 'histogram'],
        ['Uint', 0], // displacement
        ['Uint', 1], ['String', 'inertial-6285.00002'], ['String', ''], ['String', 'Base RTK'], ['String', ''], ['Uint', 0],
    ]);
    local.processSensors(list);
    assert.equal(local.sensors['300'].nodeType, 'wireless');
    assert.equal(local.sensors['300'].commProtocol, 1);
    const imu = local.sensors['inertial-6284.00001'];
    assert.equal(imu.nodeType, 'inertial');
    const stream = imu.channels.accelX.streams.timeseries;
    assert.equal(stream.hasData, false);
    const unit = stream.units[1];
    assert.deepEqual([unit.stored, unit.preferred, unit.timestamp.msw, unit.timestamp.lsw, unit.slope, unit.offset,
                      unit.logged], [3, 4, 0, 5, 2, 0.5, true]);
    assert.equal(imu.channels.accelX.streams.histogram.hasData, true);
    assert.equal(local.sensors['inertial-6285.00002'].prettyName, 'Base RTK (00002)');
    assert.deepEqual(menu.sensors, ['inertial-6284.00001@-', 'inertial-6285.00002@-']);

    // A known sensor keeps its object.
    const again = xdr(context, [['Uint', 2], ['Uint', 0], ['Uint', 0],
        ['Uint', 1], ['String', 'inertial-6284.00001'], ['String', ''], ['String', 'new'], ['String', ''], ['Uint', 0],
        ['Uint', 0], ['Uint', 0]]);
    local.processSensors(again);
    assert.equal(local.sensors['inertial-6284.00001'], imu);

    assert.throws(() => local.processSensors(xdr(context, [['Uint', 3]])), { message: 'unexpected api version: 3' });
    assert.throws(() => local.processSensors(xdr(context, [['Uint', 2], ['Uint', 0], ['Uint', 0], ['Uint', 1],
        ['String', 'x'], ['String', ''], ['String', ''], ['String', ''], ['Uint', 1], ['String', 'c'], ['String', ''],
        ['String', ''], ['Uint', 1], ['String', 'TS_V9']])), { message: 'unknown data stream type' });
});

test('base stations of an unknown parent are left out; frequency callbacks put nodes under base stations', () => {
    const { context, menu, saved } = load();
    const Device = pageEval(context, 'Device');
    const local = new Device('local', true);
    context.quennix.deviceHierarchy.local = local;
    local.processBaseStations(xdr(context, [['Uint', 1], ['Uint', 2],
        ['String', 'base-1'], ['String', ''], ['String', ''], ['String', ''], ['String', 'local'], ['Uint', 15], ['Uint', 0],
        ['String', 'base-2'], ['String', ''], ['String', ''], ['String', ''], ['String', 'GATEWAY'], ['Uint', 15],
        ['Uint', 0]]));
    assert.deepEqual(Object.keys(local.baseStations), ['base-1']);
    assert.deepEqual(menu.added, ['base-1']);

    const node = local.addSensor({ name: '7', type: '', label: '', description: '', commProtocol: 0 }, 'wireless');
    local.sensorFrequencyMap.update(15, node, true);
    assert.deepEqual(menu.sensors, ['7@base-1']);
    assert.ok(local.baseStations['base-1'].sensors.has(node));
    // The same frequency again, not new: no callback and nothing stored.
    const saves = saved.length;
    local.sensorFrequencyMap.update(15, node);
    assert.equal(saved.length, saves);
    assert.deepEqual(menu.sensors, ['7@base-1']);
    local.hideSensor(node);
    assert.deepEqual(menu.removed, ['7@base-1']);
    assert.equal(local.sensorFrequencyMap.getFrequency(node), -1);
    assert.throws(() => local.addSensor({ name: 'q' }, 'optical'), { message: 'Unexpected sensor type: optical' });
});

test('the record file name, the EEPROM values, the RTK-correction states and the record dialog message', () => {
    const context = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/QuennixError.js']);
    context.document = {};
    context.jQuery = Object.assign(() => ({ on() {} }), { fn: {} });
    context.OptionScreen = class {};
    context.Quennix = { regex: { integer: /^[-+]?[0-9]+$/, rational: /^[-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?$/ } };
    context.DeviceMenu = undefined;
    for (const script of ['Scripts/ui/devices/options/device/DeviceOptions.js',
                          'Scripts/ui/devices/options/device/ReadWriteEEPROM.js',
                          'Scripts/ui/devices/DeviceMenu.js']) {
        require('node:vm').runInContext(require('node:fs').readFileSync(require('node:path').join(
            require('../support/page.js').webRoot, script), 'utf8'), context);
    }
    const RecordBinaryButton = pageEval(context, 'RecordBinaryButton');
    const at = new Date(Date.UTC(2026, 11, 14, 9, 5, 7, 250));
    assert.equal(RecordBinaryButton.defaultFileName({ nodeType: 'baseStation', name: 'base-1234' }, at),
                 'Base-Station.1234_20261214T090507Z.bin');
    assert.equal(RecordBinaryButton.defaultFileName({ nodeType: 'rtk', name: 'inertial-6285.00002', modelName: 'RTK',
                                                      nameModelNumber: () => 6285 }, at),
                 'RTK_6285.6285.00002_20261214T090507Z.bin');
    assert.equal(RecordBinaryButton.jsonPath('/tmp/a.b/rec.bin'), '/tmp/a.b/rec.json');

    const ReadWriteEEPROM = pageEval(context, 'ReadWriteEEPROM');
    // The eeprom routes' format codes, as the constants document gives them.
    context.QN = { ...(context.QN || {}), EepromFormat: { uint16: 1, uint32: 2, int16: 3, binary32: 4 } };
    const F = ReadWriteEEPROM.formats();
    assert.deepEqual({ ...F }, { uint16: 1, uint32: 2, int16: 3, float: 4 });
    const cases = [
        [F.uint16, '65535', 65535], [F.uint16, '65536', 'Value is too large for this data type'],
        [F.uint16, '-5', 'Value can not be negative for this data type'], [F.uint32, '4294967295', 4294967295],
        [F.int16, '-32768', -32768], [F.int16, '40000', 'Value is out of range for this data type'],
        [F.int16, '1.5', 'Value must be an integer'], [F.float, '-2.5e3', -2500], [F.float, '', 'Value must be a number'],
        // Two words hold a float: nothing beyond one is written.
        [F.float, '3.4028234663852886e38', 3.4028234663852886e38],
        [F.float, '1e40', 'The input value is beyond the range of a float (±3.4028234663852886e+38).'],
    ];
    for (const [format, text, expected] of cases) {
        const value = ReadWriteEEPROM.parseValue(format, text);
        assert.deepEqual(typeof value === 'object' ? value.message : value, expected, `${format} ${text}`);
    }
    assert.throws(() => ReadWriteEEPROM.parseValue(7, '1'), { message: 'unexpected value for EepromFormat:7' });

    const DeviceMenu = pageEval(context, 'DeviceMenu');
    const state = (info) => DeviceMenu.rtkCorrectionState({ connected: true, paused: false, lastDataReceived: 1, ...info });
    assert.deepEqual({ ...state({ connected: false }) }, { color: 'grey', title: 'Not connected' });
    assert.deepEqual({ ...state({ paused: true }) }, { color: 'orange', title: 'Corrections Paused' });
    assert.deepEqual({ ...state({ lastDataReceived: 5.5 }) },
                     { color: 'red', title: 'Corrections timeout, last received 5.50 seconds ago' });
    assert.deepEqual({ ...state({ lastDataReceived: -1 }) }, { color: 'red', title: 'Corrections not received yet' });
    assert.deepEqual({ ...state({ lastDataReceived: 5 }) },
                     { color: 'green', title: 'Corrections ok, last received 5.00 seconds ago' });

    const message = pageEval(context, 'RecordBinarySettingsDialog').message;
    assert.match(message({ configured: false, factoryStreaming: true })[0],
                 /configure channels or select Apply Support Channels below\.$/);
    assert.equal(message({ configured: true, anyDisabled: false, idle: true })[0],
                 'One or more streams are not started or the device is currently idle.');
    assert.equal(message({ configured: false, factoryStreaming: false }).length, 1);
});

test('an EEPROM address or a connection timeout that is no whole number is refused at its field, and nothing is sent',
     async () => {
    const { makeJquery } = require('../support/dom.js');
    const jQuery = makeJquery();
    const context = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/Quennix.js', 'Scripts/ui/devices/ConfigOptions.js',
                                     'Scripts/ui/devices/options/device/ReadWriteEEPROM.js',
                                     'Scripts/ui/devices/options/baseStation/KIVOTimeout.js'], {
        jQuery, QN: { EepromFormat: { uint16: 1, uint32: 2, int16: 3, binary32: 4 } },
        Ladda: { create: () => ({ start() {}, stop() {} }) } });
    const calls = [];
    const device = {
        api_readEeprom: (...args) => { calls.push(['read', ...args]); return Promise.resolve({ value: 7 }); },
        api_setTimeout: (timeout) => { calls.push(['timeout', timeout]); return Promise.resolve(timeout); },
    };
    const word = 'The input value must be a whole number from 0 to 65535.';
    const eeprom = new (pageEval(context, 'ReadWriteEEPROM'))(jQuery('<div>'), device);
    eeprom.showUI();
    eeprom.format.val('1');
    const addresses = [
        // [typed, message, address read]
        ['10.5', word], ['70000', word], ['', 'Invalid entry.'], ['1e2', '', 100], ['-3', '', 0], ['9', '', 10],
    ];
    for (const [typed, message, read] of addresses) {
        calls.length = 0;
        eeprom.address.val(typed).trigger('input');
        assert.equal(eeprom.addressError.text(), message, typed);
        assert.equal(eeprom.addressButtons.every((button) => button.prop('disabled') === (message !== '')), true, typed);
        await eeprom.read();
        assert.deepEqual(calls, message ? [] : [['read', read, 1]], typed);
    }

    const timeout = new (pageEval(context, 'KIVOTimeoutConfig'))(jQuery('<div>'), device);
    timeout.timeout = 500;
    timeout.showUI();
    const long = 'The input value must be a whole number from 1 to 4294967295.';
    for (const [typed, message, set] of [['1e3', '', 1000], ['2.5', long], ['0', long], ['abc', 'Invalid entry.'],
                                          ['4294967296', long], ['750', '', 750]]) {
        calls.length = 0;
        timeout.input.val(typed).trigger('input');
        assert.equal(timeout.inputError.text(), message, typed);
        assert.equal(timeout.setButton.prop('disabled'), message !== '', typed);
        await timeout.setTimeoutClicked();
        assert.deepEqual(calls, message ? [] : [['timeout', set]], typed);
    }
});
