// The samples of one stream over a time box, fetched and merged in a worker, for the FFT gauge (FFTWorker) and
// the Calvex analyses (CalvexFetch.js): level 1, or the graph's level for a width. Blocks go out six at a time,
// each batch 20 ms after the one before has finished; partitions are merged in time order, logged data winning
// over the transmitted copy of the same block within 10 ns. Each merged point goes to a sink. Needs
// TimeSeriesFetch (partitions, block records, units) loaded before it.
'use strict';

class SampleFetch extends TimeSeriesFetch {
    // options: sink (what takes each merged point: write(timestamp, value)), useLevel (the graph's level for this
    // width instead of level 1), progress (post "Fetching Data" and "Processing Data").
    constructor(request, post, fetchBlock, options) {
        super(request, post, fetchBlock);
        this.options = options;
        this.sink = options.sink;
        this.level1Interval = Infinity;
        this.useSize = Boolean(request.time.useSize) && request.fftSize > 0;
    }

    static allocate(Type, length) {
        try {
            return new Type(length);
        } catch (error) {
            throw new Error(SampleFetch.OUT_OF_MEMORY);
        }
    }

    static cloudLimitMessage(name) {
        return `<h1>Too much data.</h1>\n<p>Data set is too large for Cumulix ${name}.</p>`;
    }

    // "l-100-hertz" <-> "100-hertz" in the partition segment of a block URL.
    static complementaryUrl(url) {
        return url.replace(/\/partitions\/(l-)?([^/]+)\//, (match, logged, rate) =>
            `/partitions/${logged ? '' : 'l-'}${rate}/`);
    }

    // Samples per second of a partition's level-1 data.
    static samplesPerSecond(partition) {
        switch (partition.rateType) {
        case 'seconds':
        case 'decimation':
            return 1 / partition.rate;
        case 'event':
            return 1;
        default:
            return partition.rate;
        }
    }

    newest() {
        let newest = null;
        for (const entry of this.partitions) {
            if (newest === null || entry.endTime >= newest.endTime) {
                newest = entry;
            }
        }
        return newest;
    }

    // The time box in nanoseconds. With useSize it reaches back fftSize sample periods of the newest partition,
    // and as far again (at least 2 s) for samples that reach storage late; merge keeps the newest fftSize.
    timeBox() {
        const end = TimeSeriesFetch.toBigInt(this.request.time.end);
        let start = TimeSeriesFetch.toBigInt(this.request.time.start);
        const newest = this.newest();
        if (this.useSize && newest) {
            const rate = SampleFetch.samplesPerSecond(newest.partition);
            const windowNs = Math.ceil((this.request.fftSize * 1e9) / rate);
            start = end - BigInt(windowNs + Math.max(windowNs, SampleFetch.LATE_NS));
            start = start < 0n ? 0n : start;
        }
        return { start, end };
    }

    // Every block of every partition that can hold points of the box, at level 1 (or the graph's level). The
    // newest partition may have grown past the end its reply gives, so its blocks run to the end of the box.
    blocks(start, end) {
        const blocks = [];
        if (end < start) {
            return blocks;
        }
        const seen = new Set();
        const newest = this.newest();
        for (const entry of this.partitions) {
            const from = start > entry.startTime ? start : entry.startTime;
            const to = entry === newest || end < entry.endTime ? end : entry.endTime;
            if (to < from) {
                continue;
            }
            const startUs = Number(from / NS_PER_US);
            const endUs = Number(to / NS_PER_US);
            const level = this.options.useLevel
                ? TimeSeriesFetch.chooseLevel(entry.partition, startUs, endUs, 2 * this.request.width) : 1;
            const interval = entry.partition.calculateIntervalBetweenSamples(level);
            const span = interval * entry.partition.binSize;
            const first = startUs - (startUs % span);
            const last = endUs - (endUs % span);
            for (let t = first; t <= last; t += span) {
                const url = `${entry.baseUrl}/data/L${level}/${String(Math.round(t)).padStart(17, '0')}/?version=${entry.format}`;
                if (!seen.has(url)) {
                    seen.add(url);
                    blocks.push({ url, complementaryUrl: SampleFetch.complementaryUrl(url), blockStart: t, entry,
                                  interval: level > 1 ? interval / 2 : interval });
                }
            }
        }
        return blocks;
    }

    delay(ms) {
        return new Promise((resolve) => setTimeout(resolve, ms));
    }

    // Batches of six, each 20 ms after the previous batch finished; a failed block counts as empty.
    async fetchBlocks(blocks) {
        const bodies = [];
        for (let i = 0; i < blocks.length; i += this.constructor.BATCH) {
            await this.delay(this.constructor.BATCH_PAUSE_MS);
            const batch = blocks.slice(i, i + this.constructor.BATCH).map((block) => Promise.resolve()
                .then(() => this.fetchBlock(block.url))
                .then((body) => body || Promise.reject(new Error('failed')))
                .catch(() => {
                    this.failedBlocks += 1;
                    return null;
                }));
            bodies.push(...(await Promise.all(batch)));
        }
        return bodies;
    }

    // Fetches and merges; resolves to {count, interval, min, max, failed, tooMuch}. The sink holds the points.
    async collect() {
        const { start, end } = this.timeBox();
        const blocks = this.blocks(start, end);
        const newest = this.newest();
        this.level1Interval = newest ? newest.partition.calculateIntervalBetweenSamples(1) : Infinity;
        if (this.request.isCloud && blocks.length >= SampleFetch.CLOUD_REQUEST_LIMIT) {
            return { tooMuch: true };
        }
        if (this.options.progress) {
            this.post({ result: 'Fetching Data' });
        }
        const bodies = await this.fetchBlocks(blocks);
        if (this.options.progress) {
            this.post({ result: 'Processing Data' });
        }
        const sources = [];
        blocks.forEach((block, i) => {
            if (bodies[i] && bodies[i].byteLength > 0) {
                const source = new TimeSeriesXdrFile(bodies[i], block.entry.format, block.interval, block.entry.logged);
                if (!source.atEnd) {
                    source.url = block.url;
                    source.complementaryUrl = block.complementaryUrl;
                    source.blockStart = block.blockStart;
                    sources.push(source);
                }
            }
        });
        sources.sort((a, b) => a.blockStart - b.blockStart);
        this.merge(sources, start, end);
        if (this.useSize) {
            this.keepNewest(this.request.fftSize);
        }
        return { tooMuch: false };
    }

    // The source holding the earliest point; sources are in block order, so a block that starts after the best
    // point so far cannot hold an earlier one.
    static earliestOf(sources) {
        let best = 0;
        for (let i = 1; i < sources.length; ++i) {
            if (sources[i].blockStart > Number(sources[best].timestamp / NS_PER_US)) {
                break;
            }
            if (sources[i].timestamp < sources[best].timestamp) {
                best = i;
            }
        }
        return best;
    }

    merge(sources, start, end) {
        const anyLogged = this.partitions.some((entry) => entry.logged);
        const advance = (i) => {
            if (!sources[i].advance()) {
                sources.splice(i, 1);
            }
        };
        while (sources.length > 0) {
            let i = SampleFetch.earliestOf(sources);
            let source = sources[i];
            if (anyLogged) {
                const k = sources.findIndex((other) => other.url === source.complementaryUrl);
                if (k >= 0) {
                    const distance = sources[k].timestamp - source.timestamp;
                    if (distance >= -10n && distance <= 10n) {
                        if (source.logged) {
                            advance(k);
                            i = sources.indexOf(source);
                        } else {
                            const other = sources[k];
                            advance(i);
                            source = other;
                            i = sources.indexOf(other);
                        }
                    }
                }
            }
            const timestamp = source.timestamp;
            if (timestamp >= start && timestamp <= end && timestamp > this.lastTimestamp) {
                const unit = this.units[this.unitIndex(timestamp, source.logged === true)];
                const value = unit.calibrate(source.value);
                if (Number.isNaN(value) || (value >= this.MIN && value <= this.MAX)) {
                    this.sink.write(timestamp, value);
                    this.widen(value);
                    this.lastTimestamp = timestamp;
                    this.lastInterval = source.interval;
                }
            }
            advance(i);
        }
    }

    // Only the newest values stay, moved to the front; the extremes are those of what stays.
    keepNewest(count) {
        const floats = this.sink.floats;
        const from = Math.max(0, this.sink.index - count * 3);
        floats.copyWithin(0, from, this.sink.index);
        this.sink.index -= from;
        this.min = Infinity;
        this.max = -Infinity;
        for (let i = 0; i < this.sink.index; i += 3) {
            this.widen(floats[i] + floats[i + 1] + floats[i + 2]);
        }
    }
}
SampleFetch.BATCH = 6;
SampleFetch.BATCH_PAUSE_MS = 20;
SampleFetch.CLOUD_REQUEST_LIMIT = 250;
SampleFetch.LATE_NS = 2e9;
SampleFetch.OUT_OF_MEMORY = 'Out of Memory.  Please select a smaller range of data.';
