// The Calvex analyses: the point buffer, the statistics and map results, the worker's fetch and its failures,
// and the stream set's requests through the page's worker slots.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { constants } = require('../support/constants.js');
const { words, partitionsReply, block } = require('../support/levels.js');

const BASE = 'http://127.0.0.1:1/api/devices/local/imu/x/streams/timeseries';
const S = 1000000000n;

function load(globals = {}) {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/NerimTimestamp.js',
                                  'Scripts/Devices/Partition.js', 'Scripts/Devices/Stream.js',
                                  'Scripts/utils/UnitConversion.js', 'Scripts/ui/dashboard/widgets/WidgetStream.js',
                                  'Scripts/ui/dashboard/widgets/CalvexStreams.js',
                                  'Scripts/ui/dashboard/widgets/CalvexStream.js',
                                  'Scripts/ui/dashboard/widgets/CalvexFetch.js',
                                  'Scripts/ui/dashboard/widgets/WidgetStreamFFT.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesFetch.js',
                                  'Scripts/ui/dashboard/widgets/SampleFetch.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesView.js',
                                  'Scripts/ui/dashboard/widgets/StatsProcessor.js',
                                  'Scripts/ui/dashboard/widgets/MapViewProcessor.js'], { ...constants(), ...globals });
    const g = (name) => pageEval(page, name);
    g('SampleFetch').BATCH_PAUSE_MS = 0;
    return g;
}

// A point buffer of [ns, value] records.
function records(g, points) {
    const writer = new (g('TimeSeriesViewWriter'))(new ArrayBuffer(points.length * 20));
    for (const [ns, value] of points) {
        writer.writePoint(new (g('NerimTimestamp'))(words(ns)), value);
    }
    return writer.buffer;
}

const plain = (value) => JSON.parse(JSON.stringify(value));

test('statistics: sums, first extremes, NaN left out, no data', () => {
    const g = load();
    const stats = (points) => plain(g('StatsProcessor').compute(records(g, points), 0));
    const three = stats([[S, 1], [2n * S, 2], [3n * S, 3]]);
    assert.equal(three.average, 2);
    assert.ok(Math.abs(three.rms - 2.1602) < 1e-4);
    assert.ok(Math.abs(three.stdDev - 0.8165) < 1e-4);
    assert.deepEqual([three.peakToPeak, three.count, three.min, three.max, three.nanCount], [2, 3, 1, 3, 0]);
    const ties = stats([[S, 5], [2n * S, -1], [3n * S, 5], [4n * S, -1]]);
    assert.deepEqual([ties.maxTS, ties.minTS], [{ msw: words(S)[0], lsw: words(S)[1] },
                                                 { msw: words(2n * S)[0], lsw: words(2n * S)[1] }]);
    const nan = stats([[S, 1], [2n * S, NaN], [3n * S, 3]]);
    assert.deepEqual([nan.average, nan.count, nan.nanCount, nan.peakToPeak, nan.stdDev], [2, 3, 1, 2, 1]);
    for (const none of [[], [[S, NaN]]]) {
        const empty = stats(none);
        for (const field of ['average', 'min', 'max', 'rms', 'stdDev', 'peakToPeak']) {
            assert.equal(empty[field], 'No Data', field);
        }
        assert.deepEqual([empty.minTS, empty.maxTS, empty.count], [null, null, none.length]);
    }
    const map = plain(g('MapViewProcessor').compute(records(g, [[S, 1.5], [2n * S, NaN]]), 2));
    assert.deepEqual(map, { values: [1.5, null], timestamps: [{ msw: 0, lsw: 1000000000 }, { msw: 0, lsw: 2000000000 }],
                            failedBlocks: 2 });
});

test('the point buffer: 20-byte records, the reader, growth by doubling from 262,140 records', () => {
    const g = load();
    const View = g('TimeSeriesView');
    assert.deepEqual([View.BYTES_PER_POINT, View.STRIDE, View.OFFSET_VALUE, View.VALUE_LENGTH], [20, 5, 2, 3]);
    const writer = new (g('TimeSeriesViewWriter'))(new ArrayBuffer(60));
    const ts = new (g('NerimTimestamp'))([3, 7]);
    writer.writePoint(ts, 1 / 3);
    writer.writePoint(null, 2); // not written, but counted
    writer.writePoint(ts, 'x');
    assert.equal(writer.totalBytes, 60);
    const words32 = new Uint32Array(writer.buffer);
    assert.deepEqual([words32[0], words32[1]], [3, 7]);
    const reader = new (g('TimeSeriesViewReader'))(writer.buffer.slice(0, 50)); // a cut tail is ignored
    assert.equal(reader.numberOfPoints, 2);
    const first = reader.readPoint();
    assert.ok(Math.abs(first.value - 1 / 3) < 1e-15);
    reader.readPoint();
    assert.throws(() => reader.readPoint(), /at end of buffer/);
    reader.resetPointer();
    assert.equal(reader.readPoint().timestamp.lsw, 7);

    const sink = new (g('CalvexSink'))();
    assert.equal(sink.writer.buffer.byteLength, 262140 * 20);
    for (let i = 1; i <= 262141; ++i) {
        sink.write(BigInt(i), i);
    }
    assert.equal(sink.writer.buffer.byteLength, 2 * 262140 * 20);
    const grown = new (g('TimeSeriesViewReader'))(sink.writer.buffer.slice(0, sink.writer.totalBytes));
    assert.equal(grown.numberOfPoints, 262141);
    for (let i = 0; i < 262140; ++i) {
        grown.readPoint();
    }
    assert.equal(grown.readPoint().value, 262141);
});

test('the Calvex fetch: the box unchanged, the cloud limit as the failure, an empty box', async () => {
    const g = load();
    const run = async ({ start, end, isCloud = false }) => {
        const urls = [];
        const worker = new (g('CalvexWorker'))({ partitionsArrayBuffer: partitionsReply(g, [{ start: 0n, end: 3000n * S,
                                                                                             rate: 1000 }]),
                                                 fftSize: 4096, isCloud, streamUnits: [], baseUrl: BASE,
                                                 time: { start: words(start), end: words(end), useSize: true } },
                                               () => {}, (url) => {
                                                   urls.push(url);
                                                   return Promise.resolve(block([[S, 1], [2n * S, 2], [6n * S, 3]]));
                                               });
        const result = await worker.run();
        return { urls, points: result.buffer.byteLength / 20 };
    };
    assert.deepEqual((await run({ start: S, end: 6n * S })), { urls: [`${BASE}/partitions/1000-hertz/data/L1/00000000000000000/?version=1`,
                                                                     `${BASE}/partitions/1000-hertz/data/L1/00000000005000000/?version=1`],
                                                               points: 3 });
    assert.equal((await run({ start: 3n * S, end: 3n * S })).urls.length, 1, 'an empty box still asks its block');
    assert.equal((await run({ start: 3n * S, end: 2n * S })).urls.length, 0, 'an end before the start asks nothing');
    await assert.rejects(run({ start: 0n, end: 1249n * S, isCloud: true }),
                         { message: '<h1>Too much data.</h1>\n<p>Data set is too large for Cumulix Data.</p>' });
});

// A page stream with its partitions route; workers answer with the given replies.
function fakeStream(g, id, local = true) {
    const bytes = partitionsReply(g, [{ start: 0n, end: 10n * S }]);
    return {
        globalId: id, local, units: [], baseUrl: () => `${BASE}/${id}`,
        channel: { name: `ch${id}`, prettyName: `Channel ${id}`, sensor: { name: 'imu', prettyName: 'IMU',
                                                                          device: { name: 'dev' } } },
        _request: () => ({ get: () => Promise.resolve({ buffer: new Uint8Array(bytes.slice(0)) }) }),
    };
}

test('a stream set: one per stream, results in order, the first failure, worker slots, the missing box', async () => {
    const errors = [];
    let slots = 0;
    const workers = [];
    const g = load({
        console: { ...console, error: (...args) => errors.push(args.join(' ')) },
        quennix: { requestWorker: (start) => { slots += 1; start(); }, releaseWorker: () => { slots -= 1; } },
    });
    g('TimeSeriesWidgetStream = { makeWorker: null, constantsDocument: () => null, constantLabels: () => null }');
    g('TimeSeriesWidgetStream').makeWorker = (url) => {
        const worker = { url, posted: null, terminated: false, postMessage(message) { this.posted = message; },
                         terminate() { this.terminated = true; } };
        workers.push(worker);
        return worker;
    };
    const set = new (g('CalvexStreams'))(null, 'Scripts/ui/dashboard/widgets/StatsProcessor.js');
    set.add(fakeStream(g, 'a'));
    set.add(fakeStream(g, 'b', false));
    assert.throws(() => set.add(fakeStream(g, 'a')), { message: 'duplicate stream: a' });
    assert.equal(set.count(), 2);
    assert.deepEqual(plain(set.toJSON()), { a: { channelName: 'cha', sensorName: 'imu', deviceName: 'dev' },
                                            b: { channelName: 'chb', sensorName: 'imu', deviceName: 'dev' } });

    const settle = () => new Promise((resolve) => setImmediate(resolve));
    const before = Date.now() * 1e6;
    const results = set.fetch();
    await settle();
    assert.equal(errors[0], 'timebox start or end was not set in CalvexStreams#fetch');
    assert.deepEqual(workers.map((w) => [w.url, w.posted.isCloud]),
                     [['Scripts/ui/dashboard/widgets/StatsProcessor.js', false],
                      ['Scripts/ui/dashboard/widgets/StatsProcessor.js', true]]);
    const midnight = new Date();
    midnight.setHours(0, 0, 0, 0);
    const [msw, lsw] = workers[0].posted.time.start;
    assert.equal(msw * 4294967296 + lsw, midnight.getTime() * 1e6);
    const [emsw, elsw] = workers[0].posted.time.end;
    assert.ok(emsw * 4294967296 + elsw >= before);
    assert.equal(slots, 2);
    workers[1].onmessage({ data: { result: 'complete', stats: { count: 2 } } });
    workers[0].onmessage({ data: { result: 'Fetching Data' } }); // ignored
    workers[0].onmessage({ data: { result: 'complete', stats: { count: 1 } } });
    assert.deepEqual(plain(await results), [{ sensor: 'IMU', channel: 'Channel a', data: { result: 'complete', stats: { count: 1 } } },
                                            { sensor: 'IMU', channel: 'Channel b', data: { result: 'complete', stats: { count: 2 } } }]);
    assert.equal(slots, 0);
    assert.ok(workers.every((w) => w.terminated));

    set.setTimeBox(new (g('NerimTimestamp'))([0, 5]), new (g('NerimTimestamp'))([0, 9]));
    const failing = set.fetch();
    await settle();
    assert.deepEqual(plain(workers[2].posted.time), { start: [0, 5], end: [0, 9] });
    workers[3].onmessage({ data: { result: 'failed', message: 'Out of Memory.  Please select a smaller range of data.' } });
    await assert.rejects(failing, (message) => message === 'Out of Memory.  Please select a smaller range of data.');
    set.clean();
    assert.equal(slots, 0, 'cleaning stops the other worker and gives its slot back');

    // A worker that does not load ends the fetch with the cause and gives its slot back.
    const broken = set.fetch();
    await settle();
    workers[5].onmessage({ data: { result: 'complete', stats: { count: 3 } } });
    workers[4].onerror({ message: 'Failed to load worker script' });
    await assert.rejects(broken, (message) => message === 'The analysis could not be run: Failed to load worker script');
    set.clean();
    assert.equal(slots, 0, 'cleaning stops the other worker and gives its slot back');
});
