// The page's side of the API body codec: big-endian XDR items (RFC 4506 style), each a multiple of four
// bytes, no type tags. XdrDecode reads a reply body, XdrEncode builds a request body; the backend's Xdr
// reads and writes the same bytes.
'use strict';

class UnexpectedEndOfBuffer extends Error {
    constructor(remaining, required, operation) {
        super(`Unexpected end of XDR buffer while reading: ${operation} bytes remaining: ${remaining} bytes required: ${required}`);
        this.name = 'UnexpectedEndOfBuffer';
        this.remaining = remaining;
        this.required = required;
        this.operation = operation;
    }
}

class XdrDecode {
    constructor(arrayBuffer) {
        this.buffer = new DataView(arrayBuffer);
        this.ptr = 0;
        Object.seal(this);
    }

    get remainingBytes() {
        return this.buffer.byteLength - this.ptr;
    }

    _require(count, operation) {
        if (this.remainingBytes < count) {
            throw new UnexpectedEndOfBuffer(this.remainingBytes, count, operation);
        }
    }

    // Peeks read at ptr + offset; anything but a number counts as no offset.
    _peekAt(offset, count, operation) {
        const at = this.ptr + (typeof offset === 'number' ? offset : 0);
        const remaining = this.buffer.byteLength - at;
        if (remaining < count) {
            throw new UnexpectedEndOfBuffer(remaining, count, operation);
        }
        return at;
    }

    _advance(count, operation, read) {
        this._require(count, operation);
        const value = read(this.ptr);
        this.ptr += count;
        return value;
    }

    readUint() {
        return this._advance(4, 'readUint', (at) => this.buffer.getUint32(at));
    }

    readInt() {
        return this._advance(4, 'readInt', (at) => this.buffer.getInt32(at));
    }

    // Byte-packed data inside an opaque item, not XDR items.
    readUint8() {
        return this._advance(1, 'readUint8', (at) => this.buffer.getUint8(at));
    }

    readUint16() {
        return this._advance(2, 'readUint16', (at) => this.buffer.getUint16(at));
    }

    readUint64() {
        return this._advance(8, 'readUint64', (at) => this.buffer.getBigUint64(at));
    }

    readFloat() {
        return this._advance(4, 'readFloat', (at) => this.buffer.getFloat32(at));
    }

    readDouble() {
        return this._advance(8, 'readDouble', (at) => this.buffer.getFloat64(at));
    }

    readBool() {
        try {
            return this.readUint() !== 0;
        } catch (error) {
            throw new UnexpectedEndOfBuffer(this.remainingBytes, 4, 'readBool');
        }
    }

    // A view of the same underlying buffer, not a copy.
    readOpaqueData() {
        const length = this.readUint();
        this._require(length, 'readOpaqueData');
        const data = new Uint8Array(this.buffer.buffer, this.buffer.byteOffset + this.ptr, length);
        this.ptr += length;
        this.ptr += (4 - (this.ptr % 4)) % 4;
        return data;
    }

    readString() {
        let bytes;
        try {
            bytes = this.readOpaqueData();
        } catch (error) {
            if (error instanceof UnexpectedEndOfBuffer) {
                throw new UnexpectedEndOfBuffer(error.remaining, error.required, 'readString');
            }
            throw error;
        }
        // A leading U+FEFF is text like any other, not a marker to drop.
        return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
    }

    peekUint(offset) {
        return this.buffer.getUint32(this._peekAt(offset, 4, 'peekUint'));
    }

    peekInt(offset) {
        return this.buffer.getInt32(this._peekAt(offset, 4, 'peekInt'));
    }

    peekBool(offset) {
        return this.buffer.getUint32(this._peekAt(offset, 4, 'peekBool')) !== 0;
    }

    peekFloat(offset) {
        return this.buffer.getFloat32(this._peekAt(offset, 4, 'peekFloat'));
    }

    peekDouble(offset) {
        return this.buffer.getFloat64(this._peekAt(offset, 8, 'peekDouble'));
    }

    // Each byte one character: no UTF-8 decoding and no padding.
    peekString(offset) {
        const at = this._peekAt(offset, 4, 'peekString');
        const length = this.buffer.getUint32(at);
        const remaining = this.buffer.byteLength - at - 4;
        if (remaining < length) {
            throw new UnexpectedEndOfBuffer(remaining, length, 'peekString');
        }
        let text = '';
        for (let i = 0; i < length; i++) {
            text += String.fromCharCode(this.buffer.getUint8(at + 4 + i));
        }
        return text;
    }
}

// Wrong values throw instead of being written wrapped, so a bad number never reaches the backend as a
// different number.
class XdrEncode {
    constructor() {
        this.workBuffer = new DataView(new ArrayBuffer(8));
        this.byteBuffer = [];
        Object.seal(this);
    }

    static _checkInteger(value) {
        if (typeof value !== 'number') {
            throw new TypeError('cannot write non numeric value');
        }
        if (Number.isNaN(value)) {
            throw new RangeError('cannot write not-a-number value');
        }
        if (!Number.isInteger(value)) {
            throw new RangeError('cannot write floating point value');
        }
    }

    _appendWork(count) {
        for (let i = 0; i < count; i++) {
            this.byteBuffer.push(this.workBuffer.getUint8(i));
        }
    }

    writeUint(value) {
        XdrEncode._checkInteger(value);
        if (value < 0) {
            throw new RangeError('cannot write negative numeric value');
        }
        if (value > 0xFFFFFFFF) {
            throw new RangeError('cannot write value over 32 bits wide');
        }
        this.workBuffer.setUint32(0, value);
        this._appendWork(4);
    }

    writeInt(value) {
        XdrEncode._checkInteger(value);
        if (value < -0x80000000 || value > 0x7FFFFFFF) {
            throw new RangeError('cannot write value over 32 bits wide');
        }
        this.workBuffer.setInt32(0, value);
        this._appendWork(4);
    }

    // Any value has a truth value, so a non-boolean is only reported.
    writeBool(value) {
        console.assert(typeof value === 'boolean', 'cannot write non boolean value');
        this.workBuffer.setUint32(0, value ? 1 : 0);
        this._appendWork(4);
    }

    writeFloat(value) {
        if (typeof value !== 'number') {
            throw new TypeError('can not write non numeric value');
        }
        this.workBuffer.setFloat32(0, value);
        this._appendWork(4);
    }

    writeDouble(value) {
        this.workBuffer.setFloat64(0, value);
        this._appendWork(8);
    }

    _writePadded(bytes) {
        this.writeUint(bytes.length);
        for (const byte of bytes) {
            this.byteBuffer.push(byte);
        }
        while (this.byteBuffer.length % 4 !== 0) {
            this.byteBuffer.push(0);
        }
    }

    writeString(value) {
        if (typeof value !== 'string') {
            throw new TypeError('cannot write non string value');
        }
        this._writePadded(new TextEncoder().encode(value));
    }

    writeOpaqueData(value) {
        if (!(value instanceof Uint8Array)) {
            throw new TypeError('cannot write non Uint8Array value');
        }
        this._writePadded(value);
    }

    writeBlob(blob) {
        if (!(blob instanceof Blob)) {
            return Promise.reject(new TypeError('cannot write non Blob value'));
        }
        return new Promise((resolve, reject) => {
            const reader = new FileReader();
            reader.onload = () => {
                this.writeOpaqueData(new Uint8Array(reader.result));
                resolve();
            };
            reader.onerror = () => reject(reader.error);
            reader.readAsArrayBuffer(blob);
        });
    }

    append(other) {
        for (const byte of other.byteBuffer) {
            this.byteBuffer.push(byte);
        }
    }

    get payload() {
        return new Uint8ClampedArray(this.byteBuffer);
    }
}
