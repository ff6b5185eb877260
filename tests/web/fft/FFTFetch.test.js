// The stored-data fetch shared by the FFT gauge and the Calvex analyses, against a stand-in for the level route:
// batches and their pauses, the fftSize window, logged data against its complementary block, the cloud limit,
// a buffer that cannot grow, failed blocks and genuine zeros.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { constants } = require('../support/constants.js');
const { words, partitionsReply, block } = require('../support/levels.js');

const BASE = 'http://127.0.0.1:1/api/devices/local/imu/x/streams/timeseries';
const S = 1000000000n;
const MS = 1000000n;

function load() {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/NerimTimestamp.js',
                                  'Scripts/Devices/Partition.js', 'Scripts/Devices/Stream.js',
                                  'Scripts/utils/UnitConversion.js', 'Scripts/ui/dashboard/widgets/TimeSeriesFetch.js',
                                  'Scripts/ui/dashboard/widgets/SampleFetch.js',
                                  'Scripts/ui/dashboard/widgets/FFTWorker.js'], {
        ...constants(),
        // resolved at each call, so that the test's mocked timers apply
        setTimeout: (...args) => setTimeout(...args),
    });
    return (name) => pageEval(page, name);
}

// Points every `step` ns over [from, to): [[ns, value]].
const series = (from, to, step, value = (i) => i) => {
    const points = [];
    for (let t = from, i = 0; t < to; t += step, ++i) {
        points.push([t, value(i)]);
    }
    return points;
};

function fetcher(g, { partitions, start, end, fftSize = 0, useSize = false, isCloud = false, reply }) {
    const urls = [];
    const posts = [];
    const worker = new (g('FFTWorker'))({ partitionsArrayBuffer: partitionsReply(g, partitions), fftSize, isCloud,
                                          streamUnits: [], time: { start: words(start), end: words(end), useSize },
                                          baseUrl: BASE }, (message) => posts.push(message), (url) => {
        urls.push(url.slice(BASE.length));
        return reply(url);
    }, { progress: true });
    return { worker, urls, posts };
}

const values = (complete) => Array.from({ length: complete.index / 3 }, (_, i) => {
    const f = new Float32Array(complete.buffer);
    return f[i * 3] + f[i * 3 + 1] + f[i * 3 + 2];
});

test('blocks go out six at a time, each batch 20 ms after the one before has finished', async (t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    const g = load();
    const waiting = [];
    let inFlight = 0;
    let most = 0;
    // 1 kHz: level-1 blocks of 5 s; 80 s give 17 blocks
    const { worker, urls, posts } = fetcher(g, {
        partitions: [{ start: 0n, end: 100n * S, rate: 1000 }], start: 0n, end: 80n * S,
        reply: () => new Promise((resolve) => {
            inFlight += 1;
            most = Math.max(most, inFlight);
            waiting.push(() => {
                inFlight -= 1;
                resolve(new ArrayBuffer(0));
            });
        }),
    });
    const done = worker.run();
    const settle = () => new Promise((resolve) => setImmediate(resolve));
    const counts = [];
    for (let batch = 0; batch < 3; ++batch) {
        await settle();
        t.mock.timers.tick(19);
        await settle();
        counts.push(urls.length);
        t.mock.timers.tick(1);
        await settle();
        counts.push(urls.length);
        // the next batch waits for every block of this one
        t.mock.timers.tick(100);
        await settle();
        counts.push(urls.length);
        waiting.splice(0).forEach((finish) => finish());
    }
    await done;
    assert.deepEqual(counts, [0, 6, 6, 6, 12, 12, 12, 17, 17]);
    assert.equal(most, 6);
    assert.equal(urls[16], '/partitions/1000-hertz/data/L1/00000000080000000/?version=1');
    assert.deepEqual(posts.map((p) => p.result), ['Fetching Data', 'Processing Data', 'complete']);
});

test('what is fetched and written', async () => {
    const g = load();
    g('FFTWorker').BATCH_PAUSE_MS = 0;
    const end = 10n * S;
    const cases = [
        {
            name: 'useSize takes fftSize periods of the newest partition back from the end',
            partitions: [{ start: 0n, end: 5n * S, rate: 100 }, { start: 5n * S, end, rate: 1000 }],
            fftSize: 2048, useSize: true,
            blocks: { '100-hertz/': block(series(0n, 5n * S, 10n * MS)), '1000-hertz/': block(series(5n * S, end, MS)) },
            check: ({ urls, complete }) => {
                assert.deepEqual(urls, ['/partitions/1000-hertz/data/L1/00000000005000000/?version=1']);
                assert.equal(complete.index, 2048 * 3); // the newest 2,048 at or before the end
                assert.equal(values(complete).at(-1), 4999);
                assert.equal(complete.interval, 1000);
            },
            end: end - MS,
        },
        {
            name: 'useSize takes the newest samples stored, also when they reach storage up to 2 s late',
            partitions: [{ start: 5n * S, end: end + S, rate: 1000 }], fftSize: 1024, useSize: true,
            blocks: { '1000-hertz/': block(series(5n * S, end, MS)) },
            check: ({ complete }) => {
                assert.equal(complete.index, 1024 * 3);
                assert.deepEqual([values(complete)[0], complete.min, complete.max], [3976, 3976, 4999]);
            },
            end: end + S,
        },
        {
            name: 'without useSize the box is used as given, the older partition included',
            partitions: [{ start: 0n, end: 5n * S, rate: 100 }, { start: 5n * S, end, rate: 1000 }],
            start: 4n * S, fftSize: 2048,
            blocks: { '100-hertz/': block(series(0n, 5n * S, 10n * MS)), '1000-hertz/': block(series(5n * S, end, MS)) },
            check: ({ complete }) => assert.equal(complete.index / 3, 100 + 5000),
        },
        {
            name: 'the newest partition is read past the end its reply gives, an older one only to its end',
            partitions: [{ start: 0n, end: 9n * S, rate: 200 }, { start: 9n * S, end: 11n * S, rate: 1000 }], end: 21n * S,
            check: ({ urls }) => assert.deepEqual(urls, [
                '/partitions/200-hertz/data/L1/00000000000000000/?version=1',
                '/partitions/1000-hertz/data/L1/00000000005000000/?version=1',
                '/partitions/1000-hertz/data/L1/00000000010000000/?version=1',
                '/partitions/1000-hertz/data/L1/00000000015000000/?version=1',
                '/partitions/1000-hertz/data/L1/00000000020000000/?version=1']),
        },
        {
            name: 'logged data win only against their complementary block',
            partitions: [{ start: 0n, end, rate: 100, logged: true }, { start: 0n, end, rate: 100 },
                         { start: 0n, end, rate: 200 }],
            blocks: { 'l-100-hertz/': block([[S, 1], [2n * S, 4]]), '/100-hertz/': block([[S + 5n, 2], [2n * S + 11n, 5]]),
                      '200-hertz/': block([[S + 3n, 3]]) },
            check: ({ complete }) => assert.deepEqual(values({ ...complete }), [1, 3, 4, 5]),
        },
        {
            name: 'genuine zeros at the end are kept; a failed block is counted',
            partitions: [{ start: 0n, end: 20n * S, rate: 1000 }],
            blocks: { '00000000000000000': block([[S, 2], [2n * S, 0], [3n * S, 0]]) }, fail: ['00000000005000000'],
            check: ({ complete }) => {
                assert.deepEqual(values(complete), [2, 0, 0]);
                assert.equal(complete.failed, 1);
                assert.deepEqual([complete.min, complete.max], [0, 2]);
            },
        },
        {
            name: 'a cloud stream needing 250 blocks fetches nothing and says why at once',
            partitions: [{ start: 0n, end: 2000n * S, rate: 1000 }], isCloud: true, end: 1249n * S,
            check: ({ urls, complete, posts }) => {
                assert.deepEqual([urls.length, complete.index, posts.length], [0, 0, 1]);
                assert.equal(complete.message, '<h1>Too much data.</h1>\n<p>Data set is too large for Cumulix FFT.</p>');
            },
        },
        {
            name: 'a cloud stream needing 249 blocks is fetched',
            partitions: [{ start: 0n, end: 2000n * S, rate: 1000 }], isCloud: true, end: 1244n * S,
            check: ({ urls, complete }) => assert.deepEqual([urls.length, complete.message], [249, '']),
        },
    ];
    for (const c of cases) {
        const { worker, urls, posts } = fetcher(g, {
            partitions: c.partitions, start: c.start ?? 0n, end: c.end ?? end, fftSize: c.fftSize, useSize: c.useSize,
            isCloud: c.isCloud, reply: (url) => {
                if ((c.fail || []).some((part) => url.includes(part))) {
                    return Promise.reject(new Error('refused'));
                }
                const key = Object.keys(c.blocks || {}).find((part) => url.includes(part));
                return Promise.resolve(key ? c.blocks[key].slice(0) : new ArrayBuffer(0));
            },
        });
        await worker.run();
        const complete = posts.find((p) => p.result === 'complete');
        assert.ok(complete, c.name);
        await test(c.name, () => c.check({ urls, complete, posts }));
    }
});

test('a buffer that cannot grow stops the fetch with the out-of-memory text', async () => {
    const g = load();
    const FFTWorker = g('FFTWorker');
    FFTWorker.BATCH_PAUSE_MS = 0;
    FFTWorker.BUFFER_VALUES = 4;
    const allocate = FFTWorker.allocate;
    FFTWorker.allocate = (Type, length) => (length > 12 ? allocate(Type, 1e300) : allocate(Type, length));
    const run = async (points) => {
        const { worker, posts } = fetcher(g, { partitions: [{ start: 0n, end: 10n * S, rate: 1000 }], start: 0n,
                                               end: 4n * S, reply: () => Promise.resolve(block(points)) });
        await worker.run();
        return posts[posts.length - 1];
    };
    assert.equal((await run(series(MS, 5n * MS, MS))).index, 12);
    assert.deepEqual({ ...(await run(series(MS, 6n * MS, MS))) },
                     { result: 'failed', message: 'Out of Memory.  Please select a smaller range of data.' });
});
