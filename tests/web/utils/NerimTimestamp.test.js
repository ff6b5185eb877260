'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const loose = require('node:assert'); // deep comparison across the page's realm
const { loadPageScripts, pageEval } = require('../support/page.js');

function load() {
    return pageEval(loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/NerimTimestamp.js']), 'NerimTimestamp');
}

test('the three-float form round-trips every word pattern, bit 31 included', () => {
    const NerimTimestamp = load();
    const words = [0, 1, 0x3ff, 0x400, 0xfffff, 0x100000, 0x7fffffff, 0x80000000, 0x80000001, 0xfff00000,
                   0xffffffff, 0x12345678, 0xdeadbeef];
    for (const msw of words) {
        for (const lsw of words) {
            const t = new NerimTimestamp([msw, lsw]);
            const floats = t.floatArray;
            assert.ok(floats.every((f) => f >= 0 && Math.fround(f) === f), `floats of ${msw},${lsw} fit singles`);
            const back = new NerimTimestamp(new Float32Array(floats));
            assert.equal(back.msw, msw, `msw of ${msw},${lsw}`);
            assert.equal(back.lsw, lsw, `lsw of ${msw},${lsw}`);
        }
    }
});

test('constructor forms and their refusals', () => {
    const NerimTimestamp = load();
    const t = new NerimTimestamp(4294967296 + 5);
    loose.deepEqual([t.msw, t.lsw], [1, 5]);
    loose.deepEqual(new NerimTimestamp(new Uint32Array([7, 8])).uint32Array, [7, 8]);
    loose.deepEqual(new NerimTimestamp({ msw: '3', lsw: 4.9 }).toJSON(), { msw: 3, lsw: 4 });
    loose.deepEqual(new NerimTimestamp(t).toJSON(), { msw: 1, lsw: 5 });
    assert.equal(new NerimTimestamp().valid, false);
    assert.equal(new NerimTimestamp([1, 2, 3, 4]).valid, false);
    assert.throws(() => new NerimTimestamp('5'), /^Error: unable to parse NerimTimestamp constructor argument$/);
    assert.throws(() => new NerimTimestamp([1, 2.5]),
                  /^Error: NerimTimestamp with fractional part not allowed - uint32Array1 : 1, 2.5$/);
    loose.deepEqual(NerimTimestamp.eot.toJSON(), { msw: 0xffffffff, lsw: 0xffffffff });
    loose.deepEqual(NerimTimestamp.sot.toJSON(), { msw: 0, lsw: 0 });
    assert.deepEqual([NerimTimestamp.LENGTH_UINT32ARRAY, NerimTimestamp.SIZE_UINT32ARRAY_POINT,
                      NerimTimestamp.SIZE_UINT32ARRAY], [2, 4, 8]);
});

test('arithmetic carries, borrows and refuses negative results', () => {
    const NerimTimestamp = load();
    const a = new NerimTimestamp([1, 0xfffffff0]);
    const b = new NerimTimestamp([2, 0x20]);
    loose.deepEqual(new NerimTimestamp(a).add(b).toJSON(), { msw: 4, lsw: 0x10 });
    loose.deepEqual(a.diff(b).toJSON(), b.diff(a).toJSON());
    loose.deepEqual(a.diff(b).toJSON(), { msw: 0, lsw: 0x30 });
    loose.deepEqual(new NerimTimestamp(b).subtract(a).toJSON(), { msw: 0, lsw: 0x30 });
    assert.throws(() => new NerimTimestamp(a).subtract(b), /^Error: NerimTimestamp can't express negative values$/);
    assert.ok(a.lt(b) && a.lte(b) && b.gt(a) && b.gte(a) && a.neq(b) && a.eq(new NerimTimestamp(a)));
    assert.equal(a.cmp(b), -1);
    assert.equal(NerimTimestamp.cmp(b, a), 1);
    assert.equal(NerimTimestamp.min(a, b), a);
    assert.equal(NerimTimestamp.max(a, b), b);
});

test('texts and units', () => {
    const NerimTimestamp = load();
    assert.equal(new NerimTimestamp(1500000000).toString(), '1500000000');
    const t = new NerimTimestamp(1500000123);
    assert.deepEqual([t.seconds, t.milliseconds, t.microseconds, t.nanoRemainder], [1, 1500, 1500000, 500000123]);
    assert.equal(t.nanoRemainderStr, '500000123');
    assert.equal(t.milliRemainderStr, '500');
    // Above 2^53 ns the seconds and the remainder still agree exactly.
    const late = new NerimTimestamp([0x17b0a5f3, 0x3b9ac9ff]);
    const exact = (BigInt(late.msw) << 32n) + BigInt(late.lsw);
    assert.equal(late.toString(), exact.toString());
    assert.equal(new NerimTimestamp([0, 5]).toString(), '0000000005');
    const date = new Date('2026-01-02T03:04:05.678Z');
    const fromDate = NerimTimestamp.fromDate(date);
    assert.equal(fromDate.date.getTime(), date.getTime());
    assert.ok(Math.abs(NerimTimestamp.now().milliseconds - Date.now()) < 1000);
    assert.equal(NerimTimestamp.today().date.getHours(), 0);
});

test('how long ago', () => {
    const NerimTimestamp = load();
    const ago = (ms) => NerimTimestamp.fromDate(new Date(Date.now() - ms)).toLongAgoString();
    assert.equal(new NerimTimestamp(0).toLongAgoString(), 'Unknown');
    assert.equal(ago(500), 'Just Now');
    assert.equal(ago(90 * 1000), '1 minute 30 seconds ago');
    assert.equal(ago((2 * 24 + 3) * 3600 * 1000), '2 days ago');
    assert.equal(ago((1 * 24 + 3) * 3600 * 1000), '1 day 3 hours ago');
    assert.equal(ago((3 * 3600 + 10 * 60) * 1000), '3 hours 10 minutes ago');
    assert.equal(ago((6 * 3600 + 10 * 60) * 1000), '6 hours ago');
});

test('strftime formats through the page library', () => {
    const path = require('node:path');
    const library = path.join(__dirname, '..', '..', '..', 'node_modules', 'strftime', 'strftime-min.js');
    const page = loadPageScripts([library, 'Scripts/utils/NerimTimestamp.js']);
    const t = pageEval(page, 'NerimTimestamp.fromDate(new Date(2026, 0, 2, 3, 4, 5))');
    assert.equal(t.strftime('%Y-%m-%d %H:%M:%S'), '2026-01-02 03:04:05');
});

test('a timestamp read from an XDR reply, most significant word first', () => {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/NerimTimestamp.js']);
    const bytes = new Uint8Array([0x80, 0, 0, 1, 0xff, 0xff, 0xff, 0xfe, 0, 0, 0, 9]);
    const t = pageEval(page, 'NerimTimestamp');
    const xdr = new (pageEval(page, 'XdrDecode'))(bytes.buffer);
    const read = new t(xdr);
    loose.deepEqual(read.toJSON(), { msw: 0x80000001, lsw: 0xfffffffe });
    assert.equal(xdr.remainingBytes, 4);
});
