// The backend's pushes into the page objects: live data regrouped by field and identifier for the monitored-data
// subscribers, raw bytes for the byte monitors, passthrough traffic for its viewers.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { pageEval } = require('../support/page.js');
const { loadModels, plain } = require('./support.js');

// Per case: the packed push the backend writes for its packets, and the points of the plain form it replaced.
const livePushes = JSON.parse(fs.readFileSync(
    path.join(__dirname, '..', '..', 'fixtures', 'inertial', 'live-push.json'), 'utf8'));

function subscriber(name, calls) {
    return { updateUI: (record) => calls.push([name, record]) };
}

test('live data regrouped by field and identifier string, points of one identifier in push order', () => {
    const { g, device } = loadModels();
    const sensor = new (g('InertialSensor'))('inertial-9990.00001', device, 'inertial', '', '');
    const calls = [];
    sensor.monitoredDataSubscribers.add(subscriber('status', calls));
    const point = (field, qualifier, addlIdentifiers, value) => ({
        field, qualifier, addlIdentifiers, value, valid: true, collectedTime: value * 10, utcTime: value * 100 });
    const identifiers = [{ type: 2, value: 3, specifier: 4 }, { type: 0, value: 1, specifier: -1 }];
    sensor.jsonHandler({ data: [
        point(0x8004, 1, [], 1),
        point(0x8004, 2, [], 2),
        point(0x8004, 1, [], 3),
        point(0x9105, 11, identifiers, 4),
        point(0x9105, 11, [{ type: 0, value: 1, specifier: -1 }, { type: 2, value: 3, specifier: 4 }], 5),
    ] });
    assert.equal(calls.length, 1);
    const entry = (value) => ({ value, valid: true, collectedTime: value * 10, utcTime: value * 100 });
    assert.deepEqual(plain(calls[0][1]), {
        [0x8004]: { 1: [entry(1), entry(3)], 2: [entry(2)] },
        [0x9105]: { '11_0-1_2-3-4': [entry(4), entry(5)] },
    });
    // The caller's identifiers are sorted in place.
    assert.deepEqual(identifiers.map((id) => id.type), [0, 2]);

    const InertialSensor = g('InertialSensor');
    const cases = [
        [11, [], 11],
        [11, [{ type: 0, value: 1, specifier: -1 }], '11_0-1'],
        [3, [{ type: 5, value: 2, specifier: 0 }, { type: 1, value: 7, specifier: -1 }], '3_1-7_5-2-0'],
    ];
    for (const [qualifier, ids, expected] of cases) {
        assert.equal(InertialSensor.buildStdFieldValueIdentifierStr(qualifier, ids), expected);
    }
});

test('subscribers get the same from a packed push as from the plain form of its points', () => {
    const { context, g, device } = loadModels();
    const InertialSensor = g('InertialSensor');
    const sensor = new InertialSensor('inertial-9990.00001', device, 'inertial', '', '');
    const calls = [];
    sensor.monitoredDataSubscribers.add(subscriber('status', calls));
    for (const { name, push, data } of livePushes) {
        // Read as the page reads a push: JSON parsed in the page's realm.
        const packed = pageEval(context, `JSON.parse(${JSON.stringify(push)})`);
        const plainForm = pageEval(context, `({ data: ${JSON.stringify(data)} })`);
        calls.length = 0;
        sensor.jsonHandler(packed);
        sensor.jsonHandler(plainForm);
        assert.equal(calls.length, 2, name);
        assert.deepEqual(plain(calls[0][1]), plain(calls[1][1]), name);
    }
    // The table holds what the backend must keep: every case has points but the last.
    assert.ok(livePushes.slice(0, -1).every(({ data }) => data.length > 0));
    assert.deepEqual(livePushes.at(-1).data, []);
});

test('live data items reach the named sensors in order; unknown names are skipped, a throwing handler stops none', () => {
    const timers = [];
    const { g } = loadModels(undefined, { scripts: ['Scripts/Devices/LiveData.js'],
                                          globals: { setTimeout: (fn) => timers.push(fn) } });
    const got = [];
    const failure = new Error('handler failed');
    const sensors = {
        a: { jsonHandler: (data) => got.push(['a', data]) },
        b: { jsonHandler: () => { throw failure; } },
        c: { jsonHandler: (data) => got.push(['c', data]) },
    };
    g('LiveData').receive([['a', 1], ['unknown', 2], ['b', 3], ['c', 4], ['a', 5]], sensors);
    assert.deepEqual(got, [['a', 1], ['c', 4], ['a', 5]]);
    // The error still reaches the page's handling of uncaught errors, after the others had their data.
    assert.equal(timers.length, 1);
    assert.throws(timers[0], (error) => error === failure);
});

test('stream items reach the named streams beside sensor items, in order; a throwing stream handler stops none', () => {
    const timers = [];
    const { g } = loadModels(undefined, { scripts: ['Scripts/Devices/LiveData.js'],
                                          globals: { setTimeout: (fn) => timers.push(fn) } });
    const got = [];
    const failure = new Error('stream handler failed');
    const streamOf = (name) => ({ jsonHandler: (data) => got.push([name, data]) });
    const sensors = {
        n: {
            jsonHandler: (data) => got.push(['n', data]),
            channels: {
                x: { streams: { timeseries: streamOf('n/x/timeseries'), histogram: streamOf('n/x/histogram') } },
                y: { streams: { timeseries: { jsonHandler: () => { throw failure; } } } },
                z: { streams: { timeseries: streamOf('n/z/timeseries') } },
            },
        },
    };
    g('LiveData').receive([
        ['n', 'x', 'timeseries', 1],
        ['n', 2],
        ['n', 'y', 'timeseries', 3],
        ['n', 'z', 'timeseries', 4],
        ['n', 'unknown', 'timeseries', 5],
        ['n', 'x', 'matrix', 6],
        ['unknown', 'x', 'timeseries', 7],
        ['n', 'x', 'histogram', 8],
        ['n', 'x', 'timeseries', 9],
    ], sensors);
    assert.deepEqual(got, [['n/x/timeseries', 1], ['n', 2], ['n/z/timeseries', 4], ['n/x/histogram', 8],
                           ['n/x/timeseries', 9]]);
    assert.equal(timers.length, 1);
    assert.throws(timers[0], (error) => error === failure);
});

test('every value the attribute takes is received once, in order, also several in one turn of the page', () => {
    let observed = null;
    class FakeObserver {
        constructor(callback) { this.callback = callback; }
        observe(element, options) { observed = { callback: this.callback, element, options }; }
    }
    const { g } = loadModels(undefined, { scripts: ['Scripts/Devices/LiveData.js'],
                                          globals: { MutationObserver: FakeObserver } });
    let current = null;
    const element = { getAttribute: (name) => (name === 'data-items' ? current : null) };
    const received = [];
    g('LiveData').watch(element, (items) => received.push(items));
    assert.equal(observed.element, element);
    assert.equal(observed.options.attributeOldValue, true);
    // One value in a turn: its record names the value before it.
    current = '[["a",1]]';
    observed.callback([{ oldValue: null }]);
    // Three in one turn: each record names the value the next one replaced.
    current = '[["a",4]]';
    observed.callback([{ oldValue: '[["a",1]]' }, { oldValue: '[["a",2]]' }, { oldValue: '[["b",3]]' }]);
    assert.deepEqual(received.map((items) => JSON.stringify(items)),
                     ['[["a",1]]', '[["a",2]]', '[["b",3]]', '[["a",4]]']);
});

test('each push reaches its subscribers in insertion order; a push finding none is dropped', () => {
    const { g, device } = loadModels();
    const sensors = [new (g('InertialSensor'))('inertial-9990.00001', device, 'inertial', '', ''),
                     new (g('RTKDevice'))('inertial-9990.00002', device, 'rtk', '', ''),
                     new (g('DisplacementSensor'))('9990-00003', device, 'displacement', '', '')];
    const raw = { data: [{ value: '75 65 1 2 2 2 e1 c7', source: 0, type: 0 }] };
    const passthrough = { data: ['\u0000\u00ff$GPGGA'] };
    const pushes = [
        ['rawBytesHandler', 'rawByteSubscribers', raw, sensors],
        ['passthroughDisplayHandler', 'portPassthroughSubscribers', passthrough, sensors.slice(0, 2)],
        ['jsonHandler', 'monitoredDataSubscribers', { data: [] }, sensors.slice(0, 1)],
    ];
    for (const [handler, set, record, receivers] of pushes) {
        for (const sensor of receivers) {
            // Nobody subscribed: nothing happens, nothing is kept for later.
            sensor[handler](record);
            const calls = [];
            sensor[set].add(subscriber('first', calls));
            sensor[set].add(subscriber('second', calls));
            sensor[handler](record);
            assert.deepEqual(calls.map(([name]) => name), ['first', 'second'], `${sensor.nodeType} ${handler}`);
            if (handler !== 'jsonHandler') {
                assert.equal(calls[0][1], record);
            }
        }
    }
    assert.equal(typeof sensors[2].passthroughDisplayHandler, 'undefined');
});

test('raw bytes are asked for while a byte monitor shows them, changes in order, a refusal logged', async () => {
    let refuse = false;
    const { g, device, requests, logged } = loadModels(() => (refuse ? { status: 500, json: { errorcode: 500,
                                                                                                    message: 'gone' } }
        : { status: 201, bytes: [] }));
    const sensors = [new (g('InertialSensor'))('inertial-9990.00001', device, 'inertial', '', ''),
                     new (g('DisplacementSensor'))('9990-00003', device, 'displacement', '', '')];
    const told = () => requests.filter((r) => r.url.includes('/rawBytes?'))
        .map((r) => `${r.method} ${r.url.replace(/^.*\/(sensors\/[^/]+\/rawBytes).*$/, '$1')} ${r.body.at(-1)}`);
    for (const sensor of sensors) {
        requests.length = 0;
        const subscribers = sensor.rawByteSubscribers;
        const [a, b] = [{ updateUI() {} }, { updateUI() {} }];
        // Only the first monitor and the going of the last are told; a subscriber that is not there changes nothing.
        subscribers.add(a);
        subscribers.add(b);
        subscribers.add(a);
        await subscribers.told;
        assert.equal(subscribers.monitored, true);
        subscribers.delete(a);
        subscribers.delete({});
        subscribers.delete(b);
        subscribers.add(a);
        subscribers.clear();
        subscribers.clear();
        await subscribers.told;
        assert.equal(subscribers.monitored, false);
        const path = `sensors/${sensor.name}/rawBytes`;
        assert.deepEqual(told(), [`post ${path} 1`, `post ${path} 0`, `post ${path} 1`, `post ${path} 0`],
                         sensor.nodeType);
    }
    // A refusal leaves the device unmonitored and says so.
    refuse = true;
    sensors[0].rawByteSubscribers.add({ updateUI() {} });
    await sensors[0].rawByteSubscribers.told;
    assert.equal(sensors[0].rawByteSubscribers.monitored, false);
    assert.match(logged.join('\n'), /raw bytes of inertial-9990\.00001 could not be turned on/);
});
