// WebGL 2 records: one vertex in 7 words: time high and low word, three value floats, valid flag, opacity.
'use strict';

class TimeSeriesFetch2 extends TimeSeriesFetch {
    static views(buffer) {
        return { words: new Uint32Array(buffer), floats: new Float32Array(buffer) };
    }

    // Writes vertex `count`, which carries the opacity of the segment ending at it; returns the new count.
    static writeRecord(views, count, timestamp, value, valid, opacity) {
        const at = count * 7;
        const parts = Utils.doubleToFloats(value);
        views.words[at] = Number(timestamp >> 32n);
        views.words[at + 1] = Number(timestamp & 0xffffffffn);
        views.floats[at + 2] = parts[0];
        views.floats[at + 3] = parts[1];
        views.floats[at + 4] = parts[2];
        views.words[at + 5] = valid;
        views.floats[at + 6] = opacity;
        return count + 1;
    }

    static timestampAt(views, record) {
        return (BigInt(views.words[record * 7]) << 32n) | BigInt(views.words[record * 7 + 1]);
    }

    static valueAt(views, record) {
        const at = record * 7 + 2;
        const f = views.floats;
        return f[at] + (isFinite(f[at + 1]) ? f[at + 1] : 0) + (isFinite(f[at + 2]) ? f[at + 2] : 0);
    }

    static timeParts(timestamp) {
        return [Number(timestamp >> 32n), Number(timestamp & 0xffffffffn)];
    }

    static offsetAt(views, point, parts) {
        const at = point * 7;
        return (views.words[at] - parts[0]) * 4294967296 + (views.words[at + 1] - parts[1]);
    }

    static opacityAt(views, point) {
        return views.floats[point * 7 + 6];
    }

    static validAt(views, point) {
        return views.words[point * 7 + 5];
    }

    writeFirst(timestamp, value, valid) {
        this.views = TimeSeriesFetch2.views(this.buffer);
        this.index = TimeSeriesFetch2.writeRecord(this.views, 0, timestamp, value, valid, 1);
    }

    writePoint(timestamp, value, valid, opacity) {
        this.index = TimeSeriesFetch2.writeRecord(this.views, this.index, timestamp, value, valid, opacity);
    }
}
TimeSeriesFetch2.RECORD_WORDS = 7;
TimeSeriesFetch2.RECORD_BYTES = 28;
