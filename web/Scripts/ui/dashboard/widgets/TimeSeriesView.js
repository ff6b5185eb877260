// A compact buffer of time-series points for the Calvex analyses: records of 20 bytes in platform byte order,
// the timestamp's high and low words (u32, nanoseconds) and the value in three-float form (f32 x 3).
'use strict';

class TimeSeriesView {}
TimeSeriesView.STRIDE = 5;
TimeSeriesView.OFFSET_VALUE = 2;
TimeSeriesView.VALUE_LENGTH = 3;
TimeSeriesView.BYTES_PER_FLOAT = 4;
TimeSeriesView.BYTES_PER_UINT = 4;
TimeSeriesView.BYTES_PER_POINT = 20;

class TimeSeriesViewWriter {
    constructor(buffer) {
        this.index = 0;
        this.setBuffer(buffer);
    }

    // A bigger buffer that already holds the records written so far.
    setBuffer(buffer) {
        this.buffer = buffer;
        this.words = new Uint32Array(buffer);
        this.floats = new Float32Array(buffer);
    }

    get capacity() {
        return Math.floor(this.buffer.byteLength / TimeSeriesView.BYTES_PER_POINT);
    }

    // Writes only a NerimTimestamp (or BigInt nanoseconds) with a number; the index advances in any case.
    writePoint(timestamp, value) {
        const nerim = timestamp instanceof NerimTimestamp;
        if ((nerim || typeof timestamp === 'bigint') && typeof value === 'number') {
            const at = this.index * TimeSeriesView.STRIDE;
            this.words[at] = nerim ? timestamp.msw : Number(timestamp >> 32n);
            this.words[at + 1] = nerim ? timestamp.lsw : Number(timestamp & 0xffffffffn);
            const parts = Utils.doubleToFloats(value);
            this.floats[at + 2] = parts[0];
            this.floats[at + 3] = parts[1];
            this.floats[at + 4] = parts[2];
        }
        this.index += 1;
    }

    get totalBytes() {
        return this.index * TimeSeriesView.BYTES_PER_POINT;
    }
}

class TimeSeriesViewReader {
    constructor(buffer) {
        this.words = new Uint32Array(buffer, 0, Math.floor(buffer.byteLength / 4));
        this.floats = new Float32Array(buffer, 0, this.words.length);
        this.numberOfPoints = Math.floor(buffer.byteLength / TimeSeriesView.BYTES_PER_POINT);
        this.index = 0;
    }

    readPoint() {
        if (this.index >= this.numberOfPoints) {
            throw new Error('at end of buffer');
        }
        const at = this.index * TimeSeriesView.STRIDE;
        this.index += 1;
        return { timestamp: new NerimTimestamp([this.words[at], this.words[at + 1]]),
                 value: this.floats[at + 2] + this.floats[at + 3] + this.floats[at + 4] };
    }

    resetPointer() {
        this.index = 0;
    }
}
