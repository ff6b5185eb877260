// Firmware packages for tests: zip archives built here, the description's Firmware entries, images that carry
// their version as "QNXFW M.m.p", and Intel HEX records.
'use strict';
const zlib = require('node:zlib');
const crypto = require('node:crypto');

// A zip archive of [name, content, {stored, declaredSize}] entries.
function zipOf(entries) {
    const locals = [];
    const centrals = [];
    let offset = 0;
    for (const [name, content, options = {}] of entries) {
        const data = Buffer.from(content);
        const packed = options.stored ? data : zlib.deflateRawSync(data);
        const nameBytes = Buffer.from(name);
        const header = (central) => {
            const b = Buffer.alloc(central ? 46 : 30);
            let at = 0;
            b.writeUInt32LE(central ? 0x02014b50 : 0x04034b50, at); at += 4;
            if (central) { b.writeUInt16LE(20, at); at += 2; }
            b.writeUInt16LE(20, at); at += 2;
            b.writeUInt16LE(0, at); at += 2;
            b.writeUInt16LE(options.stored ? 0 : 8, at); at += 2;
            b.writeUInt32LE(0, at); at += 4;
            b.writeUInt32LE(zlib.crc32(data), at); at += 4;
            b.writeUInt32LE(packed.length, at); at += 4;
            b.writeUInt32LE(options.declaredSize ?? data.length, at); at += 4;
            b.writeUInt16LE(nameBytes.length, at); at += 2;
            b.writeUInt16LE(0, at); at += 2;
            if (central) { b.writeUInt32LE(offset, at + 10); }
            return b;
        };
        const local = Buffer.concat([header(false), nameBytes, packed]);
        centrals.push(Buffer.concat([header(true), nameBytes]));
        locals.push(local);
        offset += local.length;
    }
    const directory = Buffer.concat(centrals);
    const end = Buffer.alloc(22);
    end.writeUInt32LE(0x06054b50, 0);
    end.writeUInt16LE(entries.length, 8);
    end.writeUInt16LE(entries.length, 10);
    end.writeUInt32LE(directory.length, 12);
    end.writeUInt32LE(offset, 16);
    return Buffer.concat([...locals, directory, end]);
}

const sha = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex').toUpperCase();

// An image of `size` bytes that names its version.
function image(version, size = 300) {
    const bytes = Buffer.alloc(size, 0x5A);
    Buffer.from(`QNXFW ${version}`).copy(bytes, 8);
    return bytes;
}

function hexRecord(type, data = [], address = 0) {
    const bytes = [data.length, address >> 8, address & 0xFF, type, ...data];
    const sum = (0x100 - (bytes.reduce((a, b) => a + b, 0) & 0xFF)) & 0xFF;
    return `:${[...bytes, sum].map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join('')}`;
}

// Bytes as Intel HEX text: data records of 16 bytes, then the end record.
function hexImage(bytes) {
    const lines = [];
    for (let at = 0; at < bytes.length; at += 16) {
        lines.push(hexRecord(0, [...bytes.subarray(at, at + 16)], at & 0xFFFF));
    }
    lines.push(hexRecord(1));
    return Buffer.from(`${lines.join('\n')}\n`);
}

// Bytes as the Intel HEX image of a base station's microcontroller: the code at flash address 0, then the EEPROM
// (0xF00000) and configuration (0x300000) bytes that its bootloader's images carry, each after its upper address.
function microcontrollerHexImage(bytes) {
    const lines = [];
    for (let at = 0; at < bytes.length; at += 16) {
        if (at % 0x10000 === 0) {
            lines.push(hexRecord(4, [(at >> 24) & 0xFF, (at >> 16) & 0xFF]));
        }
        lines.push(hexRecord(0, [...bytes.subarray(at, at + 16)], at & 0xFFFF));
    }
    lines.push(hexRecord(4, [0x00, 0xF0]), hexRecord(0, Array.from({ length: 16 }, (_, i) => i + 1)));
    lines.push(hexRecord(4, [0x00, 0x30]), hexRecord(0, Array.from({ length: 14 }, (_, i) => 0x10 + i)));
    lines.push(hexRecord(1));
    return Buffer.from(`${lines.join('\n')}\n`);
}

const firmwareXml = (attrs) => `<Firmware ${Object.entries(attrs).map(([k, v]) => `${k}="${v}"`).join(' ')}/>`;
function description(firmwares, zhexVersion = 5) {
    return `<?xml version="1.0"?><FirmwareUpdates ZhexVersion="${zhexVersion}">${firmwares.map(firmwareXml).join('')}` +
        '</FirmwareUpdates>';
}

// A package of [attributes, bytes] images; each entry's Checksum is that of its bytes unless given.
function zhexOf(images, zhexVersion = 5) {
    const firmwares = images.map(([attrs, bytes]) => ({ Checksum: sha(bytes), ...attrs }));
    const entries = new Map(images.map(([attrs, bytes]) => [attrs.File, bytes]));
    return zipOf([['description.xml', description(firmwares, zhexVersion)], ...entries]);
}

module.exports = { zipOf, sha, image, hexRecord, hexImage, microcontrollerHexImage, description, zhexOf };
