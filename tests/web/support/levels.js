// Stand-ins for the storage's replies in page-logic tests: a stream's partitions reply and level blocks.
'use strict';

const words = (ns) => [Number(ns >> 32n), Number(ns & 0xffffffffn)];

// A version 2 partitions reply. p: {format, start, end, rateCode, rate, logged, pending: {level: [[ns, value]]}}
function partitionsReply(g, partitions) {
    const encode = new (g('XdrEncode'))();
    encode.writeUint(2);
    encode.writeUint(partitions.length);
    for (const p of partitions) {
        const format = p.format || 1;
        for (const value of [format, ...words(p.start), ...words(p.end), 10, 5000, p.rateCode ?? 1, p.rate ?? 100,
                             p.logged ? 1 : 0]) {
            encode.writeUint(value);
        }
        const levels = Object.keys(p.pending || {}).map(Number);
        const top = levels.length ? Math.max(...levels) : 1;
        encode.writeUint(top - 1);
        for (let level = 2; level <= top; ++level) {
            const points = (p.pending || {})[level] || [];
            encode.writeUint(points.length);
            for (const [ns, value] of points) {
                encode.writeUint(words(ns)[0]);
                encode.writeUint(words(ns)[1]);
                encode.writeFloat(value);
            }
        }
    }
    const payload = encode.payload;
    return payload.buffer ? payload.buffer.slice(payload.byteOffset, payload.byteOffset + payload.byteLength) : payload;
}

// A level block of format 1 (float) or 4 (double with valid flag): [[ns, value, valid?]].
function block(points, format = 1) {
    const size = { 1: 12, 4: 20 }[format];
    const view = new DataView(new ArrayBuffer(points.length * size + 3)); // with a short tail to ignore
    points.forEach(([ns, value, valid], i) => {
        view.setUint32(i * size, words(ns)[0]);
        view.setUint32(i * size + 4, words(ns)[1]);
        if (format === 1) {
            view.setFloat32(i * size + 8, value);
        } else {
            view.setFloat64(i * size + 8, value);
            view.setUint32(i * size + 16, valid ? 1 : 0);
        }
    });
    return view.buffer;
}

module.exports = { words, partitionsReply, block };
