// A graph's history of one stream, fetched in a worker: per partition the level of the bin pyramid whose
// resolution matches the graph's width, the blocks of that level over the span, and one time-ordered series of
// calibrated points merged from all partitions and their pending points, written as vertex records. The variants
// (TimeSeriesFetch1, TimeSeriesFetch2) differ only in the record layout they write.
'use strict';

const NS_PER_US = 1000n;

// Keeps three decimals: whole part plus the floor of the fraction times 1000.
function timeSeriesTrunc3(x) {
    const whole = Math.floor(x);
    return whole + Math.floor((x - whole) * 1000) / 1000;
}

// A sequence of points positioned on a current one: a level block or a partition's pending points.
class TimeSeriesPointSource {
    constructor(interval, logged) {
        this.interval = interval;
        this.logged = logged;
        this.index = 0;
    }

    get atEnd() {
        return this.index >= this.length;
    }

    // true while a point remains after advancing
    advance() {
        if (this.atEnd) {
            throw new Error(this.endMessage);
        }
        this.index += 1;
        return !this.atEnd;
    }
}

// A block reply: fixed-size big-endian records; a tail shorter than one record is ignored.
class TimeSeriesXdrFile extends TimeSeriesPointSource {
    constructor(arrayBuffer, format, interval, logged) {
        super(interval, logged);
        this.view = new DataView(arrayBuffer);
        this.format = format;
        this.recordSize = TimeSeriesFetch.RECORD_SIZE[format];
        if (this.recordSize === undefined) {
            throw new Error(`unsupported partitionFormat: ${format}`);
        }
        this.length = Math.floor(arrayBuffer.byteLength / this.recordSize);
        this.endMessage = 'already at end of file';
    }

    get timestamp() {
        const at = this.index * this.recordSize;
        return (BigInt(this.view.getUint32(at)) << 32n) | BigInt(this.view.getUint32(at + 4));
    }

    get value() {
        const at = this.index * this.recordSize + 8;
        switch (this.format) {
        case 1:
        case 3:
            return this.view.getFloat32(at);
        case 2:
        case 4:
            return this.view.getFloat64(at);
        default:
            return this.view.getUint32(at);
        }
    }

    get valid() {
        switch (this.format) {
        case 3:
        case 6:
            return this.view.getUint32(this.index * this.recordSize + 12) ? 1 : 0;
        case 4:
            return this.view.getUint32(this.index * this.recordSize + 16) ? 1 : 0;
        default:
            return 2;
        }
    }
}

// Points not yet written to the chosen level's file: {timestamp (BigInt ns), value, valid, interval, logged}.
class TimeSeriesPendingPointsFile extends TimeSeriesPointSource {
    constructor(points) {
        super(0, false);
        this.points = points.slice().sort((a, b) => (a.timestamp < b.timestamp ? -1 : a.timestamp > b.timestamp ? 1 : 0));
        this.length = this.points.length;
        this.endMessage = 'no more pending points';
    }

    get timestamp() {
        return this.points[this.index].timestamp;
    }

    get value() {
        return this.points[this.index].value;
    }

    get valid() {
        return this.points[this.index].valid;
    }

    get interval() {
        return this.atEnd ? 0 : this.points[this.index].interval;
    }

    set interval(value) {}

    get logged() {
        return this.atEnd ? false : this.points[this.index].logged;
    }

    set logged(value) {}
}

class TimeSeriesFetch {
    // request: the worker's message; post(message, transfer) reports; fetchBlock(url) resolves to an
    // ArrayBuffer or rejects / resolves null for a failed request.
    constructor(request, post, fetchBlock) {
        this.request = request;
        this.post = post;
        this.fetchBlock = fetchBlock;
        this.buffer = request.buffer;
        this.units = (request.streamUnits || []).map(
            (u) => new Unit(u.stored, u.preferred, new NerimTimestamp(u.timestamp), u.slope, u.offset, u.logged));
        if (this.units.length === 0) {
            this.units.push(new Unit(0, 0, NerimTimestamp.sot, 1, 0));
        }
        const limits = request.limits || {};
        this.MAX = limits.high === null || limits.high === undefined ? 1.7e38 : limits.high;
        this.MIN = limits.low === null || limits.low === undefined ? -1.7e38 : limits.low;
        this.sources = [];
        this.lastTimestamp = 0n;
        this.lastInterval = Infinity;
        this.min = Infinity;
        this.max = -Infinity;
        this.index = 0;
        this.failedBlocks = 0;
        this.partitions = TimeSeriesFetch.readPartitions(request.partitionsArrayBuffer, request.baseUrl);
    }

    static toBigInt(time) {
        if (typeof time === 'bigint') {
            return time;
        }
        if (Array.isArray(time)) {
            return (BigInt(time[0]) << 32n) | BigInt(time[1]);
        }
        return (BigInt(time.msw) << 32n) | BigInt(time.lsw);
    }

    static readPartitions(arrayBuffer, baseUrl) {
        const records = Stream.parseGetPartitionInfo(new XdrDecode(arrayBuffer));
        return Array.from(records, (record) => {
            const partition = new TimeSeriesPartition(null, record);
            return { partition, format: record.format, startTime: TimeSeriesFetch.toBigInt(record.startTime),
                     endTime: TimeSeriesFetch.toBigInt(record.endTime), logged: record.partitionType === 1,
                     baseUrl: `${baseUrl}/partitions/${partition.rateText}`, pending: record.pendingPointSets };
        });
    }

    // The level whose points over [startUs, endUs] come closest to, and not below, p points.
    static chooseLevel(partition, startUs, endUs, p) {
        const samples = timeSeriesTrunc3((endUs - startUs) / (partition.calculateIntervalBetweenSamples(1) / 2));
        return Math.max(1, Math.floor(Math.log(samples / p) / Math.log(partition.stepSize)) + 1);
    }

    // The block URLs of one partition for the span, with the level, its interval and the logged flag.
    static solution(entry, start, end, width) {
        const partition = entry.partition;
        const from = start > entry.startTime ? start : entry.startTime;
        const to = end < entry.endTime ? end : entry.endTime;
        if (to <= from) {
            return { urls: [], interval: Infinity, level: null, logged: entry.logged };
        }
        const startUs = Number(from / NS_PER_US);
        const endUs = Number(to / NS_PER_US);
        const level = TimeSeriesFetch.chooseLevel(partition, startUs, endUs, 2 * width);
        let interval = partition.calculateIntervalBetweenSamples(level);
        if (level > 1) {
            interval /= 2;
        }
        const span = interval * partition.binSize;
        const first = startUs - (startUs % span);
        const last = endUs - (endUs % span);
        const urls = [];
        for (let t = first; t <= last; t += span) {
            const url = `${entry.baseUrl}/data/L${level}/${String(Math.round(t)).padStart(17, '0')}/?version=${entry.format}`;
            if (!urls.includes(url)) {
                urls.push(url);
            }
        }
        return { urls, interval, level, logged: entry.logged };
    }

    async run() {
        const start = TimeSeriesFetch.toBigInt(this.request.time.start);
        const end = TimeSeriesFetch.toBigInt(this.request.time.end);
        this.post({ result: 'Fetching Data' });
        const plans = this.partitions.map((entry) => ({ entry, plan: TimeSeriesFetch.solution(entry, start, end,
                                                                                              this.request.width) }));
        const replies = plans.map(({ plan }) => Promise.all(plan.urls.map((url) => Promise.resolve()
            .then(() => this.fetchBlock(url))
            .then((body) => {
                if (!body) {
                    this.failedBlocks += 1;
                    return null;
                }
                return body;
            }, () => {
                this.failedBlocks += 1;
                return null;
            }))));
        const bodies = await Promise.all(replies);
        if (!this.buffer || this.buffer.byteLength === 0) {
            return;
        }
        this.post({ result: 'Processing Data' });
        const pending = [];
        plans.forEach(({ entry, plan }, i) => {
            for (const body of bodies[i]) {
                if (body && body.byteLength > 0) {
                    const source = new TimeSeriesXdrFile(body, entry.format, plan.interval, plan.logged);
                    if (!source.atEnd) {
                        this.sources.push(source);
                    }
                }
            }
            if (plan.level === null || plan.level < 2) {
                return;
            }
            for (let level = 2; level <= plan.level; ++level) {
                const interval = entry.partition.calculateIntervalBetweenSamples(level);
                for (const point of entry.pending[level] || []) {
                    pending.push({ timestamp: TimeSeriesFetch.toBigInt(point.timestamp), value: point.value,
                                   valid: point.valid, interval, logged: entry.logged });
                }
            }
        });
        if (pending.length > 0) {
            this.sources.push(new TimeSeriesPendingPointsFile(pending));
        }
        this.assemble();
        const message = { result: 'complete', index: this.index, interval: this.lastInterval, min: this.min,
                          max: this.max, failed: this.failedBlocks, buffer: this.buffer };
        const buffer = this.buffer;
        this.buffer = null;
        this.post(message, [buffer]);
    }

    earliest() {
        let best = 0;
        for (let i = 1; i < this.sources.length; ++i) {
            if (this.sources[i].timestamp < this.sources[best].timestamp) {
                best = i;
            }
        }
        return best;
    }

    advanceSource(i) {
        if (!this.sources[i].advance()) {
            this.sources.splice(i, 1);
        }
    }

    assemble() {
        // first point: skip those beyond the limits
        let first = null;
        while (this.sources.length > 0) {
            const i = this.earliest();
            const source = this.sources[i];
            const timestamp = source.timestamp;
            const value = this.units[this.unitIndex(timestamp, source.logged === true)].calibrate(source.value);
            if (!Number.isNaN(value) && (value < this.MIN || value > this.MAX)) {
                this.advanceSource(i);
                continue;
            }
            first = { timestamp, value, valid: source.valid, interval: source.interval };
            this.advanceSource(i);
            break;
        }
        if (first === null) {
            return;
        }
        this.widen(first.value);
        this.writeFirst(first.timestamp, first.value, first.valid);
        this.lastTimestamp = first.timestamp;
        this.lastInterval = first.interval;
        const cursors = { false: 0, true: 0 };
        while (this.sources.length > 0 && this.index < TimeSeriesFetch.MAX_BUFFER_THRESHOLD) {
            let i = this.earliest();
            let source = this.sources[i];
            for (let k = 0; k < this.sources.length; ++k) {
                if (k === i) {
                    continue;
                }
                const distance = this.sources[k].timestamp - source.timestamp;
                if (distance >= -10n && distance <= 10n) {
                    if (source.logged) {
                        this.advanceSource(k);
                        if (k < i) {
                            i -= 1;
                        }
                    } else {
                        const other = this.sources[k];
                        this.advanceSource(i);
                        i = this.sources.indexOf(other);
                        source = other;
                    }
                    break;
                }
            }
            const timestamp = source.timestamp;
            const logged = source.logged === true;
            const key = String(logged);
            let cursor = cursors[key];
            for (let u = cursor + 1; u < this.units.length; ++u) {
                if (this.units[u].logged !== logged) {
                    continue;
                }
                if (TimeSeriesFetch.toBigInt(this.units[u].timestamp) > timestamp) {
                    break;
                }
                cursor = u;
            }
            cursors[key] = cursor;
            const value = this.units[cursor].calibrate(source.value);
            if ((value >= this.MIN && value <= this.MAX) || Number.isNaN(value)) {
                this.widen(value);
                if (timestamp > this.lastTimestamp) {
                    const delta = timestamp - this.lastTimestamp;
                    const limit = 5000 * Math.max(source.interval, this.lastInterval);
                    const opacity = Number(delta) > limit ? 0 : 1;
                    this.writePoint(timestamp, value, source.valid, opacity);
                    this.lastTimestamp = timestamp;
                    this.lastInterval = source.interval;
                }
            }
            this.advanceSource(i);
        }
        if (this.index >= TimeSeriesFetch.MAX_BUFFER_THRESHOLD) {
            console.warn('TimeSeriesFetch::AssemblyLoop reached MAX_BUFFER_THRESHOLD');
        }
    }

    widen(value) {
        if (Number.isNaN(value)) {
            return;
        }
        this.min = Math.min(this.min, value);
        this.max = Math.max(this.max, value);
    }

    // The last unit of the point's kind (transmitted or logged) that starts at or before it, as the loop's
    // cursors find it later; a transmitted point never takes a logged unit.
    unitIndex(timestamp, logged) {
        let found = 0;
        for (let lower = 0, upper = this.units.length - 1; lower <= upper;) {
            const middle = (lower + upper) >> 1;
            if (TimeSeriesFetch.toBigInt(this.units[middle].timestamp) <= timestamp) {
                found = middle;
                lower = middle + 1;
            } else {
                upper = middle - 1;
            }
        }
        for (let i = found; i >= 0; --i) {
            if (this.units[i].logged === logged) {
                return i;
            }
        }
        return 0;
    }

    // Three floats whose sum is the timestamp, each exact: bits 63-42, 41-20 and 19-0.
    static timeFloats(timestamp) {
        return [Number(timestamp >> 42n) * 4398046511104, Number((timestamp >> 20n) & 0x3fffffn) * 1048576,
                Number(timestamp & 0xfffffn)];
    }
}
TimeSeriesFetch.BUFFER_LENGTH = 262140;
TimeSeriesFetch.MAX_BUFFER_THRESHOLD = TimeSeriesFetch.BUFFER_LENGTH - 2;
TimeSeriesFetch.RECORD_SIZE = Object.freeze({ 1: 12, 5: 12, 2: 16, 3: 16, 6: 16, 4: 20 });
