'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { loadPageScripts, pageEval } = require('../support/page.js');

const page = loadPageScripts(['Scripts/utils/Xdr.js']);
const XdrEncode = pageEval(page, 'XdrEncode');
const XdrDecode = pageEval(page, 'XdrDecode');
const UnexpectedEndOfBuffer = pageEval(page, 'UnexpectedEndOfBuffer');
// Byte arrays of the page's own realm, as the page's scripts make them.
const PageUint8Array = pageEval(page, 'Uint8Array');

const fixture = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'fixtures', 'xdr-cases.json'), 'utf8'));

const hexOf = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
const bufferOf = (hex) => new Uint8Array((hex.match(/../g) || []).map((b) => parseInt(b, 16))).buffer;
const decoder = (hex) => new XdrDecode(bufferOf(hex));

// How each item type is written and read on the page; hypers are only read.
const codec = {
    uint: { write: (e, v) => e.writeUint(v), read: (d) => d.readUint() },
    int: { write: (e, v) => e.writeInt(v), read: (d) => d.readInt() },
    hyper: { read: (d) => d.readUint64(), expect: (v) => BigInt(v) },
    float: { write: (e, v) => e.writeFloat(v), read: (d) => d.readFloat() },
    double: { write: (e, v) => e.writeDouble(v), read: (d) => d.readDouble() },
    bool: { write: (e, v) => e.writeBool(v), read: (d) => d.readBool() },
    string: { write: (e, v) => e.writeString(v), read: (d) => d.readString() },
    opaque: {
        write: (e, v) => e.writeOpaqueData(new PageUint8Array(bufferOf(v))),
        read: (d) => hexOf(d.readOpaqueData()),
    },
};

test('the page codec agrees with the shared table of wire bytes', () => {
    assert.ok(fixture.cases.length > 30);
    for (const c of fixture.cases) {
        const side = codec[c.type];
        const expected = side.expect ? side.expect(c.value) : c.value;
        const d = decoder(c.hex);
        assert.deepStrictEqual(side.read(d), expected, `read ${c.type} ${c.hex}`);
        assert.strictEqual(d.remainingBytes, 0, `${c.type} ${c.hex} fully read`);
        if (side.write && !c.decodeOnly) {
            const e = new XdrEncode();
            side.write(e, c.value);
            assert.strictEqual(hexOf(e.payload), c.hex, `write ${c.type} ${JSON.stringify(c.value)}`);
        }
    }
});

test('an encoder refuses values it would otherwise write as a different number', () => {
    const cases = [
        ['writeUint', -1, 'cannot write negative numeric value'],
        ['writeUint', 2 ** 32, 'cannot write value over 32 bits wide'],
        ['writeUint', 1.5, 'cannot write floating point value'],
        ['writeUint', NaN, 'cannot write not-a-number value'],
        ['writeUint', undefined, 'cannot write non numeric value'],
        ['writeUint', '7', 'cannot write non numeric value'],
        ['writeInt', 2 ** 31, 'cannot write value over 32 bits wide'],
        ['writeInt', -(2 ** 31) - 1, 'cannot write value over 32 bits wide'],
        ['writeInt', 0.5, 'cannot write floating point value'],
        ['writeFloat', '1.5', 'can not write non numeric value'],
        ['writeString', 5, 'cannot write non string value'],
        ['writeOpaqueData', [1, 2], 'cannot write non Uint8Array value'],
    ];
    for (const [method, value, message] of cases) {
        const e = new XdrEncode();
        assert.throws(() => e[method](value), { message }, `${method}(${String(value)})`);
        assert.strictEqual(e.payload.length, 0, `${method} wrote nothing`);
    }
});

test('writeBool writes the truth value of anything, append and payload', () => {
    const e = new XdrEncode();
    const originalAssert = console.assert;
    console.assert = () => {};
    try {
        e.writeBool(1);
        e.writeBool(0);
    } finally {
        console.assert = originalAssert;
    }
    const other = new XdrEncode();
    other.writeString('\u00e9');
    e.append(other);
    assert.strictEqual(hexOf(e.payload), '000000010000000000000002c3a90000');
    assert.strictEqual(Object.prototype.toString.call(e.payload), '[object Uint8ClampedArray]');
    assert.ok(Object.isSealed(e));
});

test('reading past the end names the reader and the counts', () => {
    const cases = [
        ['000000', (d) => d.readUint(), 'readUint', 3, 4],
        ['00', (d) => d.readBool(), 'readBool', 1, 4],
        ['00000000000000', (d) => d.readDouble(), 'readDouble', 7, 8],
        ['', (d) => d.readUint8(), 'readUint8', 0, 1],
        ['00', (d) => d.readUint16(), 'readUint16', 1, 2],
        ['000000056162', (d) => d.readString(), 'readString', 2, 5],
        ['0000', (d) => d.readString(), 'readString', 2, 4],
        ['000000056162', (d) => d.peekString(), 'peekString', 2, 5],
    ];
    for (const [hex, read, operation, remaining, required] of cases) {
        const d = decoder(hex);
        let caught;
        try {
            read(d);
        } catch (error) {
            caught = error;
        }
        assert.ok(caught instanceof UnexpectedEndOfBuffer, `${operation} on ${hex}`);
        assert.strictEqual(caught.operation, operation);
        assert.strictEqual(caught.remaining, remaining);
        assert.strictEqual(caught.required, required);
        assert.strictEqual(caught.message,
            `Unexpected end of XDR buffer while reading: ${operation} bytes remaining: ${remaining} bytes required: ${required}`);
    }
});

test('peeks read ahead without moving, with an optional offset', () => {
    const d = decoder('00000003' + 'ffffffff' + '00000002c3a90000');
    assert.strictEqual(d.peekUint(), 3);
    assert.strictEqual(d.peekUint('x'), 3);
    assert.strictEqual(d.peekInt(4), -1);
    assert.strictEqual(d.peekBool(), true);
    assert.strictEqual(d.peekString(8), '\u00c3\u00a9');
    assert.strictEqual(d.ptr, 0);
    assert.strictEqual(d.readUint(), 3);
    assert.strictEqual(d.readInt(), -1);
    assert.strictEqual(d.readString(), '\u00e9');
});

test('opaque data is a view of the reply buffer, and byte reads move by their size', () => {
    const buffer = bufferOf('00000003' + 'aabbcc00' + '1234' + '56');
    const d = new XdrDecode(buffer);
    const view = d.readOpaqueData();
    assert.strictEqual(d.ptr, 8);
    new Uint8Array(buffer)[4] = 0x11;
    assert.strictEqual(view[0], 0x11);
    assert.strictEqual(d.readUint16(), 0x1234);
    assert.strictEqual(d.readUint8(), 0x56);
    assert.strictEqual(d.remainingBytes, 0);
    assert.ok(Object.isSealed(d));
});

test('a string that is no UTF-8 fails instead of reading as other text', () => {
    assert.throws(() => decoder('00000001ff000000').readString(), TypeError);
});
