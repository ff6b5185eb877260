// A graph stream's buffers: worker fetches of overview and zoom, live packets merged in place with only the
// changed bytes uploaded, refetches when a view fills, and the collection's duplicate and restore rules.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { constants } = require('../support/constants.js');

const S = 1000000000n;
const BASE = 'http://127.0.0.1:1/api/devices/local/imu/x/streams/timeseries';
const words = (ns) => [Number(ns >> 32n), Number(ns & 0xffffffffn)];

function partitionsReply(g, start, end) {
    const encode = new (g('XdrEncode'))();
    for (const value of [2, 1, 1, ...words(start), ...words(end), 10, 5000, 1, 100, 0, 0]) {
        encode.writeUint(value);
    }
    const p = encode.payload;
    return p.buffer ? p.buffer.slice(p.byteOffset, p.byteOffset + p.byteLength) : p;
}

function block(points) {
    const view = new DataView(new ArrayBuffer(points.length * 12));
    points.forEach(([ns, value], i) => {
        view.setUint32(i * 12, words(ns)[0]);
        view.setUint32(i * 12 + 4, words(ns)[1]);
        view.setFloat32(i * 12 + 8, value);
    });
    return view.buffer;
}

// The page's graph stream classes around a stand-in graph, GPU and worker; the worker runs the real fetcher
// against blocks served from `stored` and reports on a later turn, as a worker does.
function setup(variant, { lockStart = true, lockEnd = true } = {}) {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/NerimTimestamp.js',
                                  'Scripts/Devices/Partition.js', 'Scripts/Devices/Stream.js',
                                  'Scripts/utils/UnitConversion.js', 'Scripts/ui/dashboard/widgets/DataWidget.js',
                                  'Scripts/ui/dashboard/widgets/ScaleTicks.js', 'Scripts/utils/WebGl.js',
                                  'Scripts/ui/dashboard/widgets/WebGlWidget.js',
                                  'Scripts/ui/dashboard/widgets/WidgetStream.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesFetch.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesFetch1.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesFetch2.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeries.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesTicks.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesInput.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesDraw.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesWidgetStream.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesWidgetStream1.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesWidgetStream2.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesWidgetStreams.js'], { ...constants(), setImmediate });
    const g = (name) => pageEval(page, name);
    const env = { g, stored: [], workers: 0, posts: 0, uploads: [], partitionRange: [0n, 100n * S] };
    page.quennix = { requestWorker: (callback) => callback(), releaseWorker() {}, deviceHierarchy: {} };
    const Fetch = g(`TimeSeriesFetch${variant}`);
    g('TimeSeriesWidgetStream').makeWorker = () => {
        env.workers += 1;
        const worker = {
            onmessage: null,
            terminate() {},
            postMessage(message) {
                env.posts += 1;
                const fetcher = new Fetch(message, (reply) => setImmediate(() => worker.onmessage &&
                                                                           worker.onmessage({ data: reply })),
                                          () => Promise.resolve(block(env.stored)));
                fetcher.run();
            },
        };
        return worker;
    };
    env.gl = { ARRAY_BUFFER: 1, DYNAMIC_DRAW: 2, createBuffer: () => ({}), bindBuffer() {}, bufferData() {},
               bufferSubData: (target, offset, data) => env.uploads.push([offset, data.byteLength]),
               isContextLost: () => false, deleteBuffer() {} };
    env.graph = {
        paused: false, repoIndex: 0, added: [],
        zoom: { lock: { start: lockStart, end: lockEnd }, start: 10n * S, end: 20n * S },
        pixelWidth: () => 1000, frameRequest() {}, releaseColor() {}, showFailedBlocks() {},
        createStreamObject: (stream) => new (g(`TimeSeriesWidgetStream${variant}`))(env.graph, stream, 47),
        addStream: (stream) => env.graph.added.push(stream.globalId),
    };
    const XdrDecode = g('XdrDecode');
    env.stream = (id = 'localimuxtimeseries') => ({
        globalId: id, units: [],
        channel: { name: 'x', lowLimit: null, highLimit: null, sensor: { name: 'imu', device: { name: 'local' } } },
        baseUrl: () => BASE,
        _request: () => ({ get: () => Promise.resolve(new XdrDecode(partitionsReply(g, ...env.partitionRange))) }),
        api_startStreaming: () => Promise.resolve(), api_stopStreaming: () => Promise.resolve(),
    });
    env.object = () => {
        const object = env.graph.createStreamObject(env.stream());
        object.initWebGl(env.gl);
        return object;
    };
    return env;
}

// Waits for a condition on later turns, up to a deadline.
async function until(predicate, ms = 10000) {
    const deadline = Date.now() + ms;
    while (!predicate()) {
        assert.ok(Date.now() < deadline, 'timed out');
        await new Promise((resolve) => setImmediate(resolve));
    }
}

const points = (seconds) => seconds.map((s) => ({ timestamp: { msw: words(BigInt(Math.round(s * 1e9)))[0],
                                                             lsw: words(BigInt(Math.round(s * 1e9)))[1] },
                                                 value: s, valid: 1 }));

function times(object, view) {
    const out = [];
    for (let k = 0; k < object.pointCount(view); ++k) {
        out.push(Number(object.timestampAt(view, k) / 1000000n) / 1000);
    }
    return out;
}

test('a packet during a fetch lands once in the old data and once in the new', async () => {
    for (const variant of [1, 2]) {
        const env = setup(variant);
        env.stored = [[1n * S, 1], [2n * S, 2]];
        const object = env.object();
        await object.fetch(false);
        assert.deepEqual(times(object, object.overview), [1, 2]);
        env.stored = [[1n * S, 1], [2n * S, 2], [3n * S, 3]];
        const refetch = object.fetch(false);
        object.jsonHandler(points([3, 4]), 10000);
        assert.deepEqual(times(object, object.overview), [1, 2, 3, 4], 'merged into the old data at once');
        assert.equal(await refetch, undefined);
        assert.deepEqual(times(object, object.overview), [1, 2, 3, 4], `variant ${variant}: each point once`);
        assert.deepEqual(times(object, object.zoom), [1, 2, 3, 4]);
        assert.equal(object.queue.length, 0);
    }
});

test('live points in every time form merge alike; a NaN or missing value stays NaN and leaves the value range alone', async () => {
    const ns = (s) => BigInt(Math.round(s * 1e9));
    const forms = [['words', (s) => ({ msw: words(ns(s))[0], lsw: words(ns(s))[1] })], ['array', (s) => words(ns(s))],
                   ['bigint', ns]];
    for (const variant of [1, 2]) {
        for (const [name, form] of forms) {
            const env = setup(variant);
            env.stored = [[1n * S, 1]];
            const object = env.object();
            await object.fetch(false);
            const refetch = object.fetch(false);
            // the page's stream model gives NaN for a null value; a null reaching the graph is taken alike
            const gaps = { 4: NaN, 6: null };
            object.jsonHandler([3, 4, 5, 6, 7].map((s) => ({ timestamp: form(s), value: s in gaps ? gaps[s] : s, valid: 1 })),
                               10000);
            await refetch;
            const label = `variant ${variant}, ${name}`;
            assert.deepEqual(times(object, object.overview), [1, 3, 4, 5, 6, 7], label);
            assert.deepEqual([3, 4, 5, 6, 7].map((_, k) => object.valueAt(object.overview, k + 1)), [3, NaN, 5, NaN, 7],
                             label);
            assert.deepEqual([object.min, object.max], [1, 7], label);
        }
    }
});

test('a view past half the buffer refetches once instead of merging', async () => {
    // variant, records held, whether a 10-point packet is merged
    const cases = [[1, 131040, true], [1, 131050, false], [2, 131050, true], [2, 131054, false]];
    for (const [variant, records, merged] of cases) {
        const env = setup(variant);
        env.stored = [[1n * S, 1]];
        const object = env.object();
        object.overview = { ...object.overview, buffer: object.newBuffer(), count: records, hasData: true, interval: 10000 };
        const workers = env.workers;
        object.jsonHandler(points([1000, 1000.01, 1000.02, 1000.03, 1000.04, 1000.05, 1000.06, 1000.07, 1000.08,
                                   1000.09]), 10000);
        object.jsonHandler(points([1000.1]), 10000);
        const name = `variant ${variant}, ${records} records`;
        assert.equal(object.fetchPending, !merged, name);
        await until(() => !object.fetchPending);
        assert.equal(env.workers - workers, merged ? 0 : 1, name);
        if (merged) {
            assert.equal(object.overview.count, records + 11, name);
        } else {
            assert.deepEqual(times(object, object.overview), [1, 1000.1], `${name}: refetched, the queued packet merged`);
        }
    }
});

test('zoom locks: both ends locked make one worker request and the zoom equals the overview', async () => {
    for (const [lockEnd, posts] of [[true, 1], [false, 2]]) {
        const env = setup(2, { lockEnd });
        env.stored = [[1n * S, 1], [15n * S, 2], [30n * S, 3]];
        env.graph.zoom.start = 1n * S;
        env.graph.zoom.end = 30n * S;
        const object = env.object();
        await object.fetch(false);
        assert.equal(env.posts, posts);
        assert.equal(env.workers, 1, 'the zoom request goes to the same worker');
        if (lockEnd) {
            const bytes = object.byteOffset(object.overview.count);
            assert.deepEqual(new Uint8Array(object.zoom.buffer, 0, bytes), new Uint8Array(object.overview.buffer, 0, bytes));
            assert.deepEqual([object.zoomStart, object.zoomEnd], [0, 2]);
        }
    }
});

test('live packets upload only the changed bytes; an all-old packet only invalidates the partitions cache', async () => {
    for (const variant of [1, 2]) {
        const env = setup(variant);
        env.stored = [[1n * S, 1], [2n * S, 2]];
        const object = env.object();
        await object.fetch(false);
        assert.equal(object.partitionsCache.valid, true);
        const before = object.overview.count;
        const record = variant === 1 ? 64 : 28;
        const from = variant === 1 ? (before * 16 + 7) * 4 : before * 28;
        assert.deepEqual(env.uploads, [[0, from], [0, from]], `variant ${variant}: a fetch uploads the records it holds`);
        env.uploads.length = 0;
        object.jsonHandler(points([1, 2]), 10000);
        assert.equal(object.partitionsCache.valid, false);
        assert.deepEqual(env.uploads, []);
        assert.equal(object.overview.count, before);
        object.jsonHandler(points([3, 4, 5]), 10000);
        assert.deepEqual(env.uploads, [[from, 3 * record], [from, 3 * record]], `variant ${variant}: overview, zoom`);
        assert.equal(object.max, 5);
        // a gap of more than five intervals is a drop-out
        object.jsonHandler(points([5.01, 100]), 10000);
        const views = object.viewsOf(object.overview);
        const opacity = (k) => (variant === 1 ? views[(k - 1) * 16 + 15] : views.floats[k * 7 + 6]);
        const last = object.pointCount(object.overview) - 1;
        assert.deepEqual([opacity(last - 1), opacity(last)], [1, 0]);
    }
});

test('the collection: duplicates are refused, a restore skips a missing channel', async () => {
    const env = setup(2);
    const streams = new (env.g('TimeSeriesWidgetStreams'))(env.graph);
    env.graph.paused = true;
    await streams.add(env.stream('a'));
    assert.throws(() => streams.add(env.stream('a')), { message: 'duplicate timeseries stream: a' });
    const stream = env.stream('localimuxtimeseries');
    env.g('quennix').deviceHierarchy = { local: { sensors: { imu: { channels: { x: { streams: { timeseries: stream } } } } } } };
    await streams.restoreJSON({ one: { deviceName: 'local', sensorName: 'imu', channelName: 'gone', colorIndex: 1 },
                                two: { deviceName: 'local', sensorName: 'imu', channelName: 'x', colorIndex: 2 } });
    assert.deepEqual(env.graph.added, ['localimuxtimeseries']);
    assert.deepEqual(Object.keys(streams.toJSON()), ['a']);
});

test('a fetch whose partitions or worker fail rejects, gives its worker slot back and leaves the stream usable', async () => {
    // how the fetch fails, the message it rejects with, whether a worker was started
    const cases = [
        ['the partitions request fails', 'partitions', 'answered 503', false],
        ['the worker reports a failure', 'failed', 'unsupported partitionFormat: 7', true],
        ['the worker cannot load its scripts', 'error', 'The history could not be read: NetworkError', true],
    ];
    for (const [name, how, message, started] of cases) {
        const env = setup(2);
        env.stored = [[1n * S, 1], [2n * S, 2]];
        const slots = { taken: 0, released: 0 };
        Object.assign(env.g('quennix'), {
            requestWorker: (callback) => { slots.taken += 1; callback(); },
            releaseWorker: () => { slots.released += 1; },
        });
        const object = env.object();
        await object.fetch(false);
        const real = env.g('TimeSeriesWidgetStream').makeWorker;
        const terminated = [];
        if (how === 'partitions') {
            object.partitionsCache.valid = false;
            object.stream._request = () => ({ get: () => Promise.reject(new Error('answered 503')) });
        } else {
            env.g('TimeSeriesWidgetStream').makeWorker = () => {
                const worker = {
                    onmessage: null, onerror: null,
                    terminate: () => terminated.push(name),
                    postMessage: () => setImmediate(() => (how === 'failed'
                        ? worker.onmessage({ data: { result: 'failed', message } })
                        : worker.onerror({ message: 'NetworkError', preventDefault() {} }))),
                };
                return worker;
            };
        }
        const failing = object.fetch(false);
        object.jsonHandler(points([3]), 10000);
        await assert.rejects(failing, { message }, name);
        assert.deepEqual([slots.taken - slots.released, terminated.length], [0, started ? 1 : 0],
                         `${name}: slot and worker`);
        assert.deepEqual([object.fetchPending, object.queue.length, object.worker], [false, 0, null], name);
        object.jsonHandler(points([4]), 10000);
        assert.deepEqual(times(object, object.overview), [1, 2, 3, 4], `${name}: live points merge into the old data`);
        env.g('TimeSeriesWidgetStream').makeWorker = real;
        object.stream._request = env.stream()._request;
        env.stored = [[1n * S, 1], [2n * S, 2], [3n * S, 3], [4n * S, 4], [5n * S, 5]];
        assert.equal(await object.fetch(false), undefined, `${name}: the next fetch completes`);
        assert.deepEqual(times(object, object.overview), [1, 2, 3, 4, 5]);
        assert.equal(slots.taken - slots.released, 0);
    }
});

test('a view with more points than columns draws each column\'s lowest and highest point in order, gaps kept', () => {
    for (const variant of [1, 2]) {
        const env = setup(variant);
        const object = env.object();
        const view = object.overview;
        view.buffer = object.newBuffer();
        const layout = object.layout;
        // 10 ms apart from 0 s, a 1 s gap after 4.19 s, a NaN at 7 s
        const seconds = [];
        for (let i = 0; i < 1000; ++i) {
            if (i < 420 || i >= 520) seconds.push(i / 100);
        }
        const json = points(seconds).map((p, i) => ({ ...p, value: seconds[i] === 7 ? NaN : Math.sin(i * i * 0.37) * 100 }));
        const reduced = (span = 10e9) => {
            const count = object.reduceToColumns('over', view, 0, object.pointCount(view), span, 10);
            const out = object.columnOutput.views;
            const drawn = [];
            for (let k = 0; k < (variant === 1 ? count + 1 : count); ++k) {
                drawn.push([String(layout.timestampAt(out, k)), layout.valueAt(out, k), layout.opacityAt(out, k)]);
            }
            return drawn;
        };
        // buckets of the power of two of nanoseconds at least the span over 10 columns
        const expected = (bucket = 2n ** 30n) => {
            const rows = [];
            const buckets = new Map();
            for (let k = 0; k < object.pointCount(view); ++k) {
                const key = object.timestampAt(view, k) / bucket;
                if (!buckets.has(key)) buckets.set(key, []);
                buckets.get(key).push(k);
            }
            const views = object.viewsOf(view);
            for (const members of buckets.values()) {
                const gap = members.some((k) => layout.opacityAt(views, k) === 0);
                const values = members.filter((k) => !Number.isNaN(object.valueAt(view, k)));
                const pick = (better) => values.reduce((a, k) => (better(object.valueAt(view, k), object.valueAt(view, a)) ? k : a));
                const chosen = [...new Set([pick((a, b) => a < b), pick((a, b) => a > b)])].sort((a, b) => a - b);
                chosen.forEach((k, i) => rows.push([String(object.timestampAt(view, k)), object.valueAt(view, k),
                                                    i === 0 && gap ? 0 : layout.opacityAt(views, k)]));
            }
            if (variant === 1) {
                rows[0][2] = 1; // opacity is a segment's, and no segment ends at the first vertex
            }
            return rows;
        };
        // first in two parts, as live points arrive: the second extends the kept buckets
        object.merge(view, json.slice(0, 600), 10000, true);
        assert.deepEqual(reduced(), expected(), `variant ${variant}: the first part`);
        object.merge(view, json.slice(600), 10000, true);
        const drawn = reduced();
        assert.equal(drawn.length, 20, `variant ${variant}: two points in each of ten buckets`);
        assert.deepEqual(drawn, expected(), `variant ${variant}`);
        assert.ok(drawn.some((row) => row[2] === 0), `variant ${variant}: the gap`);
        // a growing span widens the kept buckets to what one pass over every point gives; a narrower one starts anew
        for (const [span, bucket, kept] of [[20e9, 2n ** 31n, true], [80e9, 2n ** 33n, true], [10e9, 2n ** 30n, false]]) {
            const before = view.columns;
            const widened = reduced(span);
            assert.equal(view.columns.width, Number(bucket));
            assert.equal(view.columns === before, kept, `variant ${variant}: span ${span} keeps its buckets`);
            assert.deepEqual(widened, expected(bucket), `variant ${variant}: span ${span}`);
            view.columns = null;
            assert.deepEqual(reduced(span), widened, `variant ${variant}: span ${span} in one pass`);
        }
    }
});

test('point markers grow from 2.5 to 8 px in the zoom view and from 2 to 4 px in the overview', () => {
    const size = setup(2).g('TimeSeriesWidgetStream').pointSize;
    // view, pixels per point, size
    const cases = [['zoom', 10, 1], ['zoom', 30, 1], ['zoom', 30.0001, 2.5], ['zoom', 90, 5.25], ['zoom', 150, 8],
                   ['zoom', 1000, 8], ['over', 10, 1.2], ['over', 90, 3], ['over', 400, 4]];
    for (const [view, perPoint, expected] of cases) {
        assert.ok(Math.abs(size(view, perPoint) - expected) < 1e-3, `${view} at ${perPoint} px a point: ${size(view, perPoint)}`);
    }
});

test('the zoom record nearest a time is found from any starting record, and a far one costs a search, not a walk', () => {
    for (const variant of [1, 2]) {
        const env = setup(variant);
        const object = env.object();
        const view = object.zoom;
        view.buffer = object.newBuffer();
        object.merge(view, points(Array.from({ length: 2000 }, (_, i) => i / 100)), 10000, false);
        const count = object.pointCount(view);
        assert.equal(count, 2000);
        const at = object.timestampAt.bind(object);
        let reads = 0;
        object.timestampAt = (v, k) => {
            reads += 1;
            return at(v, k);
        };
        // seconds, the nearest record
        for (const [seconds, expected] of [[0, 0], [7.004, 700], [7.006, 701], [19.99, 1999], [25, 1999]]) {
            const ns = BigInt(Math.round(seconds * 1e9));
            for (const start of [null, 0, 3, 699, expected, 702, 1996, count, count + 5]) {
                reads = 0;
                assert.equal(object.zoomIndexFromTimestamp(ns, start), expected,
                             `variant ${variant}: ${seconds} s from record ${start}`);
                assert.ok(reads < 64, `variant ${variant}: ${seconds} s from record ${start} read ${reads} times`);
            }
        }
    }
});

test('the first zoom to the last 30 s refetches only when a stream\'s records in place are coarser or start later', async () => {
    const live = (from, to) => Array.from({ length: Math.round((to - from) * 10) }, (_, i) => from + (i + 1) / 10);
    // what happens to the one stream before the zoom, whether the graph refetches
    const cases = [
        ['read for 1 s, then 38 s of live points', async (env, object) => {
            env.partitionRange = [1n * S, 2n * S];
            env.stored = [[1n * S, 1], [2n * S, 2]];
            await object.fetch(false);
            object.jsonHandler(points(live(2, 40)), 100000000);
        }, false],
        ['read for 100 s of history', async (env, object) => {
            env.stored = Array.from({ length: 11 }, (_, i) => [BigInt(i * 10) * S, i]);
            await object.fetch(false);
        }, true],
        ['records starting after the recording does', async (env, object) => {
            env.partitionRange = [1n * S, 2n * S];
            env.stored = [[1n * S, 1], [2n * S, 2]];
            await object.fetch(false);
            object.startTime = 0n;
            object.jsonHandler(points(live(2, 30.5)), 100000000);
        }, true],
        ['a fetch still running', async (env, object) => {
            env.partitionRange = [1n * S, 2n * S];
            env.stored = [[1n * S, 1], [2n * S, 2]];
            await object.fetch(false);
            object.jsonHandler(points(live(2, 40)), 100000000);
            object.fetch(false);
        }, true],
    ];
    for (const [name, prepare, refetches] of cases) {
        const env = setup(2);
        const object = env.object();
        await prepare(env, object);
        const streams = new (env.g('TimeSeriesWidgetStreams'))(env.graph);
        streams.streams.set('one', object);
        let redraws = 0;
        const graph = Object.assign(Object.create(env.g('GraphTimeSeries').prototype), {
            graphStreams: streams, queuedOffset: 30n * S, config: {},
            over: { start: null, end: null }, zoom: { start: null, end: null, min: null, max: null,
                                                    lock: { start: true, end: true } },
            redrawTimeout: () => { redraws += 1; },
        });
        graph.updateRanges();
        assert.equal(graph.queuedOffset, null, name);
        assert.equal(graph.zoom.end - graph.zoom.start, 30n * S, `${name}: the last 30 s`);
        assert.equal(redraws, refetches ? 1 : 0, name);
        object.abortFetch();
    }
});
