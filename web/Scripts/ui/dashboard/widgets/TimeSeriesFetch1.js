// WebGL 1 records: one line segment of two vertices in 16 floats (time, value, valid flag, opacity each).
'use strict';

class TimeSeriesFetch1 extends TimeSeriesFetch {
    static writeVertex(floats, at, timestamp, value, valid) {
        const time = TimeSeriesFetch.timeFloats(timestamp);
        const parts = Utils.doubleToFloats(value);
        floats[at] = time[0];
        floats[at + 1] = time[1];
        floats[at + 2] = time[2];
        floats[at + 3] = parts[0];
        floats[at + 4] = parts[1];
        floats[at + 5] = parts[2];
        floats[at + 6] = valid;
    }

    // The first point is the start vertex of segment 0 and is not counted.
    static writeFirstRecord(floats, timestamp, value, valid) {
        TimeSeriesFetch1.writeVertex(floats, 0, timestamp, value, valid);
    }

    // Closes segment `count` at the point and opens the next one there; returns the new count.
    static writeRecord(floats, count, timestamp, value, valid, opacity) {
        const at = count * 16;
        floats[at + 7] = opacity;
        TimeSeriesFetch1.writeVertex(floats, at + 8, timestamp, value, valid);
        floats[at + 15] = opacity;
        TimeSeriesFetch1.writeVertex(floats, at + 16, timestamp, value, valid);
        return count + 1;
    }

    static timestampAt(floats, record) {
        const at = record * 16;
        return BigInt(floats[at]) + BigInt(floats[at + 1]) + BigInt(floats[at + 2]);
    }

    static valueAt(floats, record) {
        const at = record * 16 + 3;
        return floats[at] + (isFinite(floats[at + 1]) ? floats[at + 1] : 0) + (isFinite(floats[at + 2]) ? floats[at + 2] : 0);
    }

    // Point p's time as its three exact parts, for offsets without BigInt (see offsetAt).
    static timeParts(timestamp) {
        return TimeSeriesFetch.timeFloats(timestamp);
    }

    // Nanoseconds from the time of `parts` to point p, as a Number.
    static offsetAt(floats, point, parts) {
        const at = point * 16;
        return (floats[at] - parts[0]) + (floats[at + 1] - parts[1]) + (floats[at + 2] - parts[2]);
    }

    // The opacity of the segment that ends at point p.
    static opacityAt(floats, point) {
        return point === 0 ? 1 : floats[point * 16 - 1];
    }

    static validAt(floats, point) {
        return floats[point * 16 + 6];
    }

    writeFirst(timestamp, value, valid) {
        this.floats = new Float32Array(this.buffer);
        TimeSeriesFetch1.writeFirstRecord(this.floats, timestamp, value, valid);
    }

    writePoint(timestamp, value, valid, opacity) {
        this.index = TimeSeriesFetch1.writeRecord(this.floats, this.index, timestamp, value, valid, opacity);
    }
}
TimeSeriesFetch1.RECORD_FLOATS = 16;
TimeSeriesFetch1.RECORD_BYTES = 64;
