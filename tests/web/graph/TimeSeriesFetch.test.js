// The graph's history fetch as its worker runs it, against a stand-in for the level route: the level and blocks
// chosen for a span, both record layouts, the merge of partitions, units, limits, drop-outs and the record cap.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { constants } = require('../support/constants.js');
const { words, partitionsReply, block } = require('../support/levels.js');

const BASE = 'http://127.0.0.1:1/api/devices/local/imu/x/streams/timeseries';
const S = 1000000000n;

function load(warnings = []) {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/NerimTimestamp.js',
                                  'Scripts/Devices/Partition.js', 'Scripts/Devices/Stream.js',
                                  'Scripts/utils/UnitConversion.js', 'Scripts/ui/dashboard/widgets/TimeSeriesFetch.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesFetch1.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeriesFetch2.js'], {
        ...constants(),
        console: { ...console, warn: (...args) => warnings.push(args.join(' ')) },
    });
    return (name) => pageEval(page, name);
}

const unit = (slope, logged = false, at = 0n) => ({ stored: 0, preferred: 0, timestamp: { msw: words(at)[0], lsw: words(at)[1] },
                                                    slope, offset: 0, logged });

// Runs one fetch; blocks maps a URL fragment ("100-hertz/data/L1/") to the reply of every URL containing it.
async function run(g, variant, { partitions, blocks = {}, start = 0n, end = 3600n * S, width = 1000,
                                 units = [unit(1)], limits = {}, fail = [] }) {
    const urls = [];
    const posts = [];
    const records = variant === 1 ? 262140 * 64 : 262140 * 28;
    const Fetch = g(`TimeSeriesFetch${variant}`);
    const fetcher = new Fetch({ partitionsArrayBuffer: partitionsReply(g, partitions), buffer: new ArrayBuffer(records),
                                streamUnits: units, time: { start: words(start), end: words(end) }, width,
                                baseUrl: BASE, limits },
                              (message) => posts.push(message), (url) => {
                                  urls.push(url.slice(BASE.length));
                                  if (fail.some((part) => url.includes(part))) {
                                      return Promise.reject(new Error('refused'));
                                  }
                                  const key = Object.keys(blocks).find((part) => url.includes(part));
                                  return Promise.resolve(key ? blocks[key] : new ArrayBuffer(0));
                              });
    await fetcher.run();
    const complete = posts.find((message) => message.result === 'complete');
    return { urls, posts: posts.map((message) => message.result), complete };
}

// The written vertices, whatever the layout: [ns, value, valid, opacity].
function vertices(g, variant, complete) {
    const out = [];
    if (variant === 1) {
        const f = new Float32Array(complete.buffer);
        const F = g('TimeSeriesFetch1');
        for (let i = 0; i <= complete.index && complete.index > 0; ++i) {
            out.push([F.timestampAt(f, i), F.valueAt(f, i), f[i * 16 + 6], i === 0 ? 1 : f[i * 16 - 1]]);
        }
        return out;
    }
    const F = g('TimeSeriesFetch2');
    const views = F.views(complete.buffer);
    for (let i = 0; i < complete.index; ++i) {
        out.push([F.timestampAt(views, i), F.valueAt(views, i), views.words[i * 7 + 5], views.floats[i * 7 + 6]]);
    }
    return out;
}

test('level and blocks for a span: the hour at 100 Hz, short spans, clamping, spans outside, event partitions', async () => {
    const g = load();
    const hour = { start: 0n, end: 10n * 3600n * S };
    const cases = [
        // name, partition, request start, end, width, expected URLs
        ['one hour at width 1000: level 3, 2,500 s blocks', hour, 3600n * S, 7200n * S, 1000,
         ['/partitions/100-hertz/data/L3/00000002500000000/?version=1',
          '/partitions/100-hertz/data/L3/00000005000000000/?version=1']],
        ['one second: level 1', hour, 100n * S, 101n * S, 1000,
         ['/partitions/100-hertz/data/L1/00000000100000000/?version=1']],
        ['clamped to the partition', { start: 60n * S, end: 130n * S }, 0n, 140n * S, 1000,
         ['/partitions/100-hertz/data/L1/00000000050000000/?version=1',
          '/partitions/100-hertz/data/L1/00000000100000000/?version=1']],
        ['a span before the partition asks nothing', { start: 60n * S, end: 130n * S }, 0n, 59n * S, 1000, []],
        ['logged partitions', { ...hour, logged: true }, 100n * S, 101n * S, 1000,
         ['/partitions/l-100-hertz/data/L1/00000000100000000/?version=1']],
        ['event partitions, as the storage codes them', { ...hour, rateCode: 2, rate: 1 }, 100n * S, 101n * S, 1000,
         ['/partitions/1-Event/data/L1/00000000000000000/?version=1']],
    ];
    for (const [name, partition, start, end, width, expected] of cases) {
        const { urls, complete } = await run(g, 2, { partitions: [partition], start, end, width });
        assert.deepEqual(urls, expected, name);
        assert.equal(complete.index, 0, name);
    }
    const Fetch = g('TimeSeriesFetch');
    const [entry] = Fetch.readPartitions(partitionsReply(g, [hour]), BASE);
    const plan = Fetch.solution(entry, 3600n * S, 7200n * S, 1000);
    assert.deepEqual([plan.level, plan.interval], [3, 500000]);
    const none = (await run(g, 1, { partitions: [{ start: 60n * S, end: 130n * S }], start: 0n, end: 10n * S })).complete;
    assert.deepEqual([none.index, none.interval, none.min, none.max, none.failed], [0, Infinity, Infinity, -Infinity, 0]);
});

test('record layouts byte for byte: segments in version 1, vertices in version 2', async () => {
    const g = load();
    const points = [[1n * S + 7n, 1.5, true], [1n * S + 10000007n, 1 / 3, false], [1n * S + 20000007n, -2, true]];
    const options = { partitions: [{ format: 4, start: 0n, end: 2n * S }], blocks: { 'L1/': block(points, 4) },
                      start: 0n, end: 2n * S };
    const Utils = g('Utils');
    const Fetch = g('TimeSeriesFetch');
    const vertex = ([ns, value, valid]) => [...Fetch.timeFloats(ns), ...Utils.doubleToFloats(value), valid ? 1 : 0];

    const one = (await run(g, 1, options)).complete;
    assert.equal(one.index, 2, 'n - 1 segments');
    const expected1 = [];
    for (let i = 0; i < 2; ++i) {
        expected1.push(...vertex(points[i]), 1, ...vertex(points[i + 1]), 1);
    }
    expected1.push(...vertex(points[2]));
    assert.deepEqual(Array.from(new Float32Array(one.buffer, 0, expected1.length)), Array.from(new Float32Array(expected1)));

    const two = (await run(g, 2, options)).complete;
    assert.equal(two.index, 3, 'n vertices');
    const view = new DataView(two.buffer);
    points.forEach(([ns, value, valid], i) => {
        const at = i * 28;
        const parts = Utils.doubleToFloats(value);
        assert.deepEqual([view.getUint32(at, true), view.getUint32(at + 4, true)], words(ns));
        assert.deepEqual([0, 1, 2].map((k) => view.getFloat32(at + 8 + k * 4, true)),
                         [...parts].map((part) => Math.fround(part)));
        assert.equal(view.getUint32(at + 20, true), valid ? 1 : 0);
        assert.equal(view.getFloat32(at + 24, true), 1);
    });
    assert.equal(two.min, -2);
    assert.equal(two.max, 1.5);
    assert.equal(two.interval, 10000);
});

test('merges: logged data win, one vertex per time, drop-outs, NaN, limits, pending points', async () => {
    const g = load();
    const ms = 1000000n;
    const whole = { start: 0n, end: 10n * S };
    const cases = [
        {
            name: 'a logged point 5 ns from a transmitted one wins with the logged unit',
            partitions: [whole, { ...whole, logged: true }],
            blocks: { '/100-hertz/data/L1/': block([[990n * ms, 1], [S, 2]]), 'l-100-hertz/data/L1/': block([[S + 5n, 3]]) },
            units: [unit(1), unit(10, true)],
            expected: [[990n * ms, 1, 2, 1], [S + 5n, 30, 2, 1]],
        },
        {
            name: 'one vertex for one time in two partitions',
            partitions: [whole, { ...whole, rate: 50 }],
            blocks: { '/100-hertz/': block([[S, 1], [S + 10n * ms, 2]]), '/50-hertz/': block([[S, 1], [S + 20n * ms, 3]]) },
            expected: [[S, 1, 2, 1], [S + 10n * ms, 2, 2, 1], [S + 20n * ms, 3, 2, 1]],
        },
        {
            name: 'a gap of exactly five intervals is drawn, a longer one is a drop-out',
            partitions: [whole],
            blocks: { 'L1/': block([[S, 1], [S + 50n * ms, 2], [S + 100n * ms + 1n, 3]]) },
            expected: [[S, 1, 2, 1], [S + 50n * ms, 2, 2, 1], [S + 100n * ms + 1n, 3, 2, 0]],
        },
        {
            name: 'NaN passes the limits; limits skip before the first vertex and drop after',
            partitions: [whole],
            blocks: { 'L1/': block([[S, -1], [S + 10n * ms, 1], [S + 20n * ms, NaN], [S + 30n * ms, 5],
                                    [S + 40n * ms, 2]]) },
            limits: { low: 0, high: 4 },
            expected: [[S + 10n * ms, 1, 2, 1], [S + 20n * ms, NaN, 2, 1], [S + 40n * ms, 2, 2, 1]],
            range: [1, 2],
        },
        {
            name: 'pending points of the levels up to the chosen one follow the blocks',
            partitions: [{ start: 0n, end: 3600n * S, pending: { 2: [[3599n * S, 7]], 3: [[3600n * S, 8]], 4: [[3601n * S, 9]] } }],
            blocks: { 'L3/': block([[3598n * S, 1]]) },
            end: 3600n * S,
            expected: [[3598n * S, 1, 2, 1], [3599n * S, 7, 2, 1], [3600n * S, 8, 2, 1]],
        },
    ];
    for (const variant of [1, 2]) {
        for (const c of cases) {
            const { complete } = await run(g, variant, { start: 0n, end: 10n * S, ...c });
            const got = vertices(g, variant, complete);
            assert.deepEqual(got, c.expected.map(([ns, v, valid, opacity]) => [ns, Math.fround(v), valid, opacity]),
                             `${c.name} (WebGL ${variant})`);
            if (c.range) {
                assert.deepEqual([complete.min, complete.max], c.range, c.name);
            }
        }
    }
});

test('failed blocks are counted; a full buffer stops at 262,138 records with a warning', async () => {
    const warnings = [];
    const g = load(warnings);
    const whole = { start: 0n, end: 10000n * S };
    const failed = await run(g, 2, { partitions: [whole], start: 0n, end: 60n * S, width: 1000, fail: ['00000000000000000'],
                                     blocks: { L: block([[60n * S, 1]]) } });
    assert.equal(failed.complete.failed, 1);
    assert.equal(failed.complete.index, 1, JSON.stringify(failed.urls));

    const many = [];
    for (let i = 0n; i < 262200n; ++i) {
        many.push([S + i * 10000000n, 1]);
    }
    for (const variant of [1, 2]) {
        warnings.length = 0;
        const { complete, posts } = await run(g, variant, { partitions: [whole], blocks: { L1: block(many) },
                                                            start: 0n, end: 2n * S });
        assert.equal(complete.index, 262138);
        assert.deepEqual(warnings, ['TimeSeriesFetch::AssemblyLoop reached MAX_BUFFER_THRESHOLD']);
        assert.deepEqual(posts, ['Fetching Data', 'Processing Data', 'complete']);
    }
});
