// The configuration reply decoder against the reply of every key as the backend's "config" route writes it
// (tests/fixtures/inertial/config-replies.json, written and checked by backend_tests from a simulated device),
// its edge cases, and the small reply decoders of verification, import/export and event state.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadModels, xdrBytes, fromHex, plain, fixtures } = require('./support.js');

const replies = JSON.parse(fs.readFileSync(path.join(fixtures, 'config-replies.json'), 'utf8')).keys;

function decoderOf(models, bytes) {
    return new (models.g('XdrDecode'))(Uint8Array.from(bytes).buffer);
}

// A decoded value's shape: member names of records, "list"/"map"/"set" of containers, "number"/"boolean".
function shape(value) {
    const tag = Object.prototype.toString.call(value);
    if (tag === '[object Map]') {
        return value.size ? { map: shape(value.values().next().value) } : 'map';
    }
    if (tag === '[object Set]' || Array.isArray(value)) {
        const first = [...value][0];
        return first === undefined ? 'list' : { list: shape(first) };
    }
    if (value && typeof value === 'object') {
        if (typeof value.rateType === 'number') {
            return 'rate';
        }
        return Object.fromEntries(Object.keys(value).sort().map((key) => [key, shape(value[key])]));
    }
    return typeof value;
}

test('every key the route writes is read whole, as its own entry', () => {
    const models = loadModels();
    const command = models.VEXA.GyxTypes.Command;
    assert.ok(replies.length > 50);
    for (const { key, name, fields } of replies) {
        const bytes = [...xdrBytes(models.context, [['Uint', 2], ['Uint', key]]), ...fromHex(fields),
                       ...xdrBytes(models.context, [['Uint', command.PING]])];
        const xdr = decoderOf(models, bytes);
        const config = models.g('InertialSensor').parseConfig(xdr);
        assert.equal(xdr.remainingBytes, 0, `${name}: every byte read`);
        assert.ok(config.has(key), `${name} decoded`);
        assert.deepEqual([...config.keys()], [key], `${name}: the next key read right after it`);
    }
});

test('decoded members by key', () => {
    const models = loadModels();
    const c = models.VEXA.GyxTypes.Command;
    const byName = Object.fromEntries(replies.map((entry) => [entry.name, entry]));
    const decoded = (name) => {
        const { key, fields } = byName[name];
        const xdr = decoderOf(models, [...xdrBytes(models.context, [['Uint', 1], ['Uint', key]]), ...fromHex(fields)]);
        return models.g('InertialSensor').parseConfig(xdr).get(c[name]);
    };
    const xyz = { x: 'number', y: 'number', z: 'number' };
    const cases = [
        ['ACCEL_BIAS', xyz],
        ['EF_SENS_VEHIC_FRAME_ROTATION_EULER', { pitch: 'number', roll: 'number', yaw: 'number' }],
        ['MAG_SOFT_IRON_MATRIX', { list: { list: 'number' } }],
        ['EF_ZERO_VEL_UPDATE_CTRL', { enabled: 'boolean', threshold: 'number' }],
        ['CONING_SCULLING', 'boolean'],
        ['EF_VEHIC_DYNAMICS_MODE', 'number'],
        ['ODOMETER_SETTINGS', { enabled: 'boolean', scaling: 'number', unc: 'number' }],
        ['EF_HEADING_UPDATE_CTRL', { useExternalHeadingMessages: 'boolean', useInternalGNSSVelocityVector: 'boolean',
                                     useInternalMagnetometer: 'boolean' }],
        ['COMM_PORT_SPEED', { map: { baudRate: 'number', type: 'number' } }],
        ['MESSAGE_FORMAT', { map: { activeChannels: shape(decoded('MESSAGE_FORMAT').values().next().value.activeChannels),
                                    streamingActive: 'boolean' } }],
        ['CONTINUOUS_DATA_STREAM', { map: 'boolean' }],
        ['EF_SET_REF_POSITION', { altitude: 'number', enabled: 'boolean', latitude: 'number', longitude: 'number' }],
    ];
    for (const [name, expected] of cases) {
        assert.ok(byName[name], `${name} is in the fixture`);
        assert.deepEqual(shape(decoded(name)), expected, name);
    }
    // What the simulator holds out of the box, decoded.
    const streams = decoded('CONTINUOUS_DATA_STREAM');
    assert.ok([...streams.keys()].includes(models.VEXA.GyxTypes.DataClass.AHRS_IMU));
});

test('edge cases: empty reply, pin order, combination bits, a key without value, verification', () => {
    const models = loadModels();
    const { VEXA, context } = models;
    const c = VEXA.GyxTypes.Command;
    const InertialSensor = models.g('InertialSensor');
    const parse = (items) => InertialSensor.parseConfig(decoderOf(models, xdrBytes(context, items)));
    const U = (value) => ['Uint', value];
    const B = (value) => ['Bool', value];
    const F = (value) => ['Float', value];
    const D = (value) => ['Double', value];
    const trigger = VEXA.InertialTypes.EventTriggerType;
    const action = VEXA.InertialTypes.EventActionType;

    assert.equal(parse([U(0)]).size, 0);
    assert.deepEqual(plain(parse([U(1), U(c.GPIO_CONFIGURATION), U(2), U(7), U(1), U(2), U(3), U(3), U(4), U(5), U(6)])
        .get(c.GPIO_CONFIGURATION)), { 7: { pin: 1, feature: 1, behavior: 2, pinMode: 3 },
                                       3: { pin: 2, feature: 4, behavior: 5, pinMode: 6 } });
    const triggers = parse([U(1), U(c.EVENT_TRIGGER_CONFIGURATION), U(4),
        U(1), U(trigger.COMBINATION), U(2), U(1), U(12), U(9),
        U(2), U(trigger.GPIO), U(3), U(1),
        U(3), U(trigger.THRESHOLD), U(0x8004), U(1), U(2), D(1.5), D(-1.5),
        U(4), U(trigger.NONE)]).get(c.EVENT_TRIGGER_CONFIGURATION);
    assert.deepEqual(plain(triggers), {
        1: { type: trigger.COMBINATION, comboTriggers: [1, 12], comboTriggersBitfield: 0x801, comboLogicOperator: 9 },
        2: { type: trigger.GPIO, gpioPin: 3, gpioMode: 1 },
        3: { type: trigger.THRESHOLD, dataField: 0x8004, dataQualifier: 1, dataMode: 2, dataHighThreshold: 1.5,
             dataLowThreshold: -1.5 },
        4: { type: trigger.NONE },
    });
    assert.equal(parse([U(1), U(c.EVENT_TRIGGER_CONFIGURATION), U(1), U(1), U(trigger.COMBINATION), U(4), U(1), U(3),
                        U(4), U(9), U(0)]).get(c.EVENT_TRIGGER_CONFIGURATION).get(1).comboTriggersBitfield, 0x10D);
    // Event rates on the wire are the device library's kind (event 2), the page's SampleRate calls it 4.
    const actions = parse([U(1), U(c.EVENT_ACTION_CONFIGURATION), U(2),
        U(1), U(2), U(action.MESSAGE), U(2), U(0), U(0x80), U(2), U(0x8004), U(0x8005),
        U(2), U(1), U(action.GPIO), U(3), U(2)]).get(c.EVENT_ACTION_CONFIGURATION);
    assert.deepEqual(plain(actions), {
        1: { triggerId: 2, type: action.MESSAGE, dataSampleRate: { rateType: 4, samples: 0 }, dataClass: 0x80,
             dataFields: [0x8004, 0x8005] },
        2: { triggerId: 1, type: action.GPIO, gpioPin: 3, gpioMode: 2 },
    });
    const formats = parse([U(2), U(c.MESSAGE_FORMAT), U(1), U(0x80), B(true), U(1), U(0x8004), U(1), U(100),
                           U(c.NMEA_MESSAGE_FORMAT), U(1), U(1), U(2), U(0x81), U(2), U(0)]);
    assert.deepEqual(plain(formats), {
        [c.MESSAGE_FORMAT]: { 128: { streamingActive: true,
                                     activeChannels: [{ channelField: 0x8004, sampleRate: { rateType: 1, samples: 100 } }] } },
        [c.NMEA_MESSAGE_FORMAT]: [{ sentenceType: 1, talkerId: 2, dataSource: 0x81, sampleRate: { rateType: 4, samples: 0 } }],
    });
    // A key without a value leaves no entry, and the next is read right after it.
    const after = parse([U(2), U(c.EF_EXTERN_GNSS_UPDATE), U(c.ACCEL_BIAS), F(1), F(2), F(3)]);
    assert.deepEqual(plain(after), { [c.ACCEL_BIAS]: { x: 1, y: 2, z: 3 } });

    const valid = decoderOf(models, xdrBytes(context, [B(true)]));
    assert.deepEqual(plain(InertialSensor.parseVerifyConfig(valid)), { configValid: true });
    assert.equal(valid.remainingBytes, 0);
    assert.deepEqual(plain(InertialSensor.parseVerifyConfig(decoderOf(models, xdrBytes(context, [
        B(false), U(2), U(3), ['String', 'rate too high'], U(5), ['String', 'no GNSS']])))),
    { configValid: false, issues: [{ id: 3, description: 'rate too high' }, { id: 5, description: 'no GNSS' }] });

    const flags = [U(3), U(0x0C37), B(true), U(0x0D10), B(false), U(0x0C37), B(false)];
    for (const decoder of ['parseImportExportConfigResponse', 'parseEventActive']) {
        assert.deepEqual(plain([...InertialSensor[decoder](decoderOf(models, xdrBytes(context, flags)))]),
                         [[0x0C37, false], [0x0D10, false]], decoder);
    }
    assert.deepEqual(plain([...InertialSensor.parseEventActive(decoderOf(models, xdrBytes(context, [U(2), U(1), B(true),
                                                                                               U(2), B(false)])))]),
                     [[1, true], [2, false]]);
});

test('one function turns rate kinds at the wire both ways', () => {
    const models = loadModels();
    const SampleRate = models.g('SampleRate');
    const RateType = SampleRate.RateType;
    const cases = [[0, RateType.seconds], [1, RateType.hertz], [2, RateType.event], [3, RateType.decimation]];
    for (const [wire, page] of cases) {
        assert.equal(SampleRate.wireRateType(wire), page);
        assert.equal(SampleRate.wireRateType(page, true), wire);
    }
    const xdr = new (models.g('XdrEncode'))();
    SampleRate.writeXdr(xdr, SampleRate.newEvent());
    assert.deepEqual(Array.from(new Uint8Array(xdr.payload)), [0, 0, 0, 2, 0, 0, 0, 0]);
});
