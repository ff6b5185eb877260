// The page's channel, stream, partition and unit models: partition replies of both versions, live pushes across
// unit changes, the flow requests of watching widgets, the unit list's order and the intervals of levels.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { constants } = require('../support/constants.js');

function load() {
    const requests = [];
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/ApiRequest.js',
                                  'Scripts/utils/QuennixError.js', 'Scripts/utils/NerimTimestamp.js',
                                  'Scripts/Devices/Device.js', 'Scripts/Devices/Sensor.js', 'Scripts/Devices/GyxDevice.js',
                                  'Scripts/Devices/InertialSensor.js',
                                  'Scripts/Devices/Partition.js', 'Scripts/Devices/Stream.js',
                                  'Scripts/Devices/Channel.js', 'Scripts/utils/UnitConversion.js'], {
        ...constants(),
        cloudConfig: { isCloud: false, quennix_server: 'https://host' },
        fetch: (url, options) => {
            requests.push(`${options.method.toUpperCase()} ${url}`);
            return Promise.resolve({ status: 200, arrayBuffer: () => Promise.resolve(new ArrayBuffer(0)) });
        },
    });
    const widgets = [];
    page.quennix = { dataWidgetRepo: widgets, deviceMenu: { addSensor() {} }, logIfDeveloperMode() {} };
    const g = (name) => pageEval(page, name);
    const device = new (g('Device'))('local', true);
    const sensor = new (g('Sensor'))('imu', device);
    device.sensors.imu = sensor;
    const channel = sensor.addChannelInfo({ name: 'scaledAccelX' });
    const stream = sensor.addStreamInfo('scaledAccelX', { type: 'timeseries', hasData: true, units: [] });
    return { page, g, requests, widgets, device, sensor, channel, stream };
}

// XDR bytes from [kind, value] pairs.
function xdr(g, items) {
    const encode = new (g('XdrEncode'))();
    for (const [kind, value] of items) {
        encode[`write${kind}`](value);
    }
    return new (g('XdrDecode'))(encode.payload.buffer ?? encode.payload);
}

const U = (value) => ['Uint', value];

test('partition replies: versions 1 and 2, every format, pending sets by level; others refused', () => {
    const { g } = load();
    const Stream = g('Stream');
    const head = (version) => [U(version), U(1)];
    const times = [U(0), U(1000), U(0), U(2000), U(10), U(5000), U(1), U(100)];
    const v1 = Stream.parseGetPartitionInfo(xdr(g, [...head(1), ...times, U(2),
        U(1), U(0), U(1500), ['Float', 1.5], U(0)]));
    const [one] = [...v1];
    assert.equal(one.format, 1);
    assert.equal(one.partitionType, 0);
    assert.equal(one.rateType, 'hertz');
    assert.equal(one.rate, 100);
    assert.equal(one.startTime.lsw, 1000);
    assert.deepEqual(Object.keys(one.pendingPointSets), ['2', '3'], 'set k is level k + 2');
    assert.equal(one.pendingPointSets[2][0].value, 1.5);
    assert.equal(one.pendingPointSets[2][0].valid, 2);
    assert.equal(one.pendingPointSets[3].length, 0);

    const formats = [
        [1, ['Float', 2.5], null, 2.5, 2], [2, ['Double', 1 / 3], null, 1 / 3, 2],
        [3, ['Float', -4], ['Bool', true], -4, 1], [4, ['Double', 0.1], ['Bool', false], 0.1, 0],
        [5, U(4000000000), null, 4000000000, 2], [6, U(7), ['Bool', true], 7, 1],
    ];
    for (const [format, value, flag, expected, valid] of formats) {
        const reply = [U(2), U(1), U(format), ...times.slice(0, 6), U(2), U(100), U(1), U(1), U(1), U(0), U(1500),
                       value, ...(flag ? [flag] : [])];
        const [record] = [...Stream.parseGetPartitionInfo(xdr(g, reply))];
        assert.equal(record.format, format);
        assert.equal(record.rateType, 'event', 'the backend codes event partitions 2');
        assert.equal(record.partitionType, 1);
        assert.equal(record.pendingPointSets[2][0].value, expected, `format ${format}`);
        assert.equal(record.pendingPointSets[2][0].valid, valid, `format ${format}`);
    }
    assert.throws(() => Stream.parseGetPartitionInfo(xdr(g, [U(3)])), { message: 'unexpected api version: 3' });
    assert.throws(() => Stream.parseGetPartitionInfo(xdr(g, [U(2), U(1), U(7), ...times, U(0), U(1), U(1), U(0),
                                                             U(0), ['Float', 1]])),
                  { message: 'unsupported partitionFormat: 7' });
});

test('live pushes: units change inside a packet, null is NaN, a units-only push reaches no widget', () => {
    const { g, stream, widgets } = load();
    const units = g('VEXA').WirelessTypes.CalCoef_Unit;
    const received = [];
    widgets.push({ jsonHandler: (...args) => received.push(args) });
    stream.streamingDWs.add(0);
    const unit = (msw, slope, offset, logged = false) => ({ stored: units.accel_g, preferred: units.accel_g,
                                                            timestamp: { msw, lsw: 0 }, slope, offset, logged });
    stream.jsonHandler({ units: [unit(0, 2, 0), unit(5, 10, 1)], interval: 1000, minIndex: 0, maxIndex: 2,
                         timeseries: [{ timestamp: { msw: 4, lsw: 9 }, value: 1, valid: 1 },
                                      { timestamp: { msw: 5, lsw: 0 }, value: 1, valid: 1 },
                                      { timestamp: { msw: 6, lsw: 0 }, value: null, valid: 0 }] });
    assert.equal(received.length, 1);
    const [globalId, points, interval] = received[0];
    assert.equal(globalId, 'localimuscaledAccelXtimeseries');
    assert.equal(interval, 1000);
    assert.deepEqual(points.map((p) => p.value), [2, 11, NaN]);
    assert.ok(points[0].timestamp instanceof g('NerimTimestamp'));

    // A unit between two points applies from the first at or after it; a converted unit goes through the table.
    stream.jsonHandler({ units: [{ ...unit(7, 1, 0), preferred: units.accel_milliG }], timeseries: [] });
    assert.equal(received.length, 1, 'units only reach no widget');
    stream.jsonHandler({ units: [], timeseries: [{ timestamp: { msw: 6, lsw: 1 }, value: 1 },
                                                 { timestamp: { msw: 8, lsw: 0 }, value: 1 }] });
    assert.deepEqual(received[1][1].map((p) => p.value), [11, 1000]);

    // A logged unit (a downloaded session's) leaves transmitted points alone; a packet of a logged partition
    // takes it.
    stream.jsonHandler({ units: [unit(9, 3, 0, true)], timeseries: [] });
    stream.jsonHandler({ partition: '1-hertz', timeseries: [{ timestamp: { msw: 10, lsw: 0 }, value: 1 }] });
    stream.jsonHandler({ partition: 'l-1-hertz', timeseries: [{ timestamp: { msw: 10, lsw: 0 }, value: 1 }] });
    assert.deepEqual(received.slice(2).map(([, points]) => points[0].value), [1000, 3]);
});

test('watching widgets: one flow request for two, none for the first to leave, one DELETE for the last', async () => {
    const { stream, requests } = load();
    await stream.api_startStreaming(3);
    await stream.api_startStreaming(4);
    await stream.api_startStreaming(4);
    const flow = 'https://host/Quennix/devices/local/sensors/imu/channels/scaledAccelX/streams/timeseries/flow/?version=1';
    assert.deepEqual(requests, [`POST ${flow}`]);
    await stream.api_stopStreaming(3);
    await stream.api_stopStreaming(3);
    assert.equal(requests.length, 1);
    await stream.api_stopStreaming(4);
    assert.deepEqual(requests, [`POST ${flow}`, `DELETE ${flow}`]);
});

test('units in time order, the unit of a time, and level intervals', () => {
    const { g, stream, channel } = load();
    const [Unit, T] = [g('Unit'), g('NerimTimestamp')];
    const at = (n) => new T([0, n]);
    stream.addUnit(new Unit(0, 0, at(100), 2, 0, true));
    stream.addUnit(new Unit(0, 0, at(100), 3, 0, false));
    stream.addUnit(new Unit(0, 0, at(50), 4, 0));
    stream.addUnit(new Unit(0, 0, at(100), 5, 0, false));
    assert.deepEqual(Array.from(stream.units, (u) => [u.timestamp.lsw, u.slope, u.logged]),
                     [[0, 1, false], [50, 4, false], [100, 5, false], [100, 2, true]],
                     'a logged and a transmitted unit of one time both stay');
    // A transmitted point never takes a logged unit, a logged one takes the logged unit once there is one.
    for (const [time, logged, index] of [[0, false, 0], [49, false, 0], [50, false, 1], [99, false, 1],
                                         [5000, false, 2], [99, true, 0], [5000, true, 3]]) {
        assert.equal(stream.getUnitIndex(at(time), logged), index, `unit at ${time}, logged ${logged}`);
    }
    assert.equal(stream.unit.slope, 5, 'the newest unit of the transmitted data');
    assert.ok(Object.isSealed(stream) && Object.isFrozen(g('TimeseriesStream').prototype));

    const Partition = g('TimeSeriesPartition');
    const cases = [['hertz', 100, 1, 10000], ['hertz', 100, 2, 100000], ['seconds', 2, 1, 2000000],
                   ['decimation', 5, 3, 500000000], ['event', 0, 2, 10000000], ['hertz', 3, 1, 333333.333]];
    for (const [rateType, rate, level, interval] of cases) {
        const partition = new Partition(channel, { rateType, rate, stepSize: 10 });
        assert.equal(partition.calculateIntervalBetweenSamples(level), interval, `${rate} ${rateType} L${level}`);
    }
    const Channel = g('Channel');
    assert.equal(Channel.mask2id(1), 'ch1');
    assert.equal(Channel.mask2id(4), 'ch3');
    assert.throws(() => Channel.mask2id(6), { message: "Unable to generate ChannelId for channelMask: 6'" });
    assert.equal(channel.globalId, 'localimuscaledAccelX');
    assert.equal(channel.applicable(['timeseries']), true);
    assert.equal(channel.applicable(['histogram']), false);
});

test('sensor lists give channels and streams of the page classes, with their units', () => {
    const { g, device } = load();
    const list = xdr(g, [U(2), U(0), U(0),
        U(1), ['String', 'imu2'], ['String', ''], ['String', ''], ['String', ''], U(2),
        ['String', 'orientMatrix'], ['String', ''], ['String', ''], U(1), ['String', 'matrix'], ['Bool', true],
        ['String', 'roll'], ['String', 'Roll!'], ['String', ''], U(1), ['String', 'timeseries'], U(28), U(1), U(4),
        U(4), U(0), U(5), ['Float', 2], ['Float', 0.5], ['Bool', false], ['Bool', false],
        U(0), U(0)]);
    device.processSensors(list);
    const sensor = device.sensors.imu2;
    assert.ok(sensor.channels.orientMatrix instanceof g('Channel'));
    assert.ok(sensor.channels.orientMatrix.streams.matrix instanceof g('MatrixStream'));
    assert.equal(sensor.channels.orientMatrix.streams.matrix.hasData, true);
    const roll = sensor.channels.roll;
    assert.equal(roll.prettyName, 'Roll!');
    const stream = roll.streams.timeseries;
    assert.ok(stream instanceof g('TimeseriesStream'));
    assert.equal(stream.units.length, 2);
    assert.deepEqual([stream.unit.stored, stream.unit.timestamp.msw, stream.unit.timestamp.lsw, stream.unit.slope],
                     [4, 0, 5, 2]);
});
