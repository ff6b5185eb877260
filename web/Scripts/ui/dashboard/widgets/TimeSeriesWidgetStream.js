// One stream of a time-series graph: its overview and zoom data as vertex records on the CPU and the GPU, the
// worker fetches that fill them, and the live points appended to both in place.
'use strict';

// A live packet's points in typed arrays. A fetch can take many seconds, and the point objects of the packets
// queued meanwhile would hold hundreds of megabytes of heap at high rates, which the collector then pauses on.
class TimeSeriesPackedPoints {
    constructor(json) {
        const n = json.length;
        this.length = n;
        this.hi = new Uint32Array(n);
        this.lo = new Uint32Array(n);
        this.value = new Float64Array(n);
        this.valid = new Uint8Array(n);
        for (let i = 0; i < n; ++i) {
            const point = json[i];
            const time = point.timestamp;
            if (typeof time === 'bigint') {
                this.hi[i] = Number(time >> 32n);
                this.lo[i] = Number(time & 0xffffffffn);
            } else if (Array.isArray(time)) {
                this.hi[i] = time[0];
                this.lo[i] = time[1];
            } else {
                this.hi[i] = time.msw;
                this.lo[i] = time.lsw;
            }
            // a missing value is no value (NaN, as the page's stream model gives it), never 0
            this.value[i] = point.value === null || point.value === undefined ? NaN : point.value;
            this.valid[i] = point.valid;
        }
    }

    timestampAt(i) {
        return (BigInt(this.hi[i]) << 32n) | BigInt(this.lo[i]);
    }

    valueAt(i) {
        return this.value[i];
    }
}

class TimeSeriesWidgetStream extends WidgetStream {
    constructor(graph, stream, colorIndex, layout) {
        super(stream);
        this.graph = graph;
        this.colorIndex = colorIndex;
        this.layout = layout; // TimeSeriesFetch1 or TimeSeriesFetch2
        this.overview = TimeSeriesWidgetStream.emptyView();
        this.zoom = TimeSeriesWidgetStream.emptyView();
        this.min = Infinity;
        this.max = -Infinity;
        this.startTime = null; // nanoseconds, BigInt
        this.endTime = null;
        this.partitionsCache = { valid: false, bytes: null };
        this.partitionFormat = null;
        this.worker = null;
        this.fetchPending = false;
        this.fetchResolve = null;
        this.fetchReject = null;
        this.queue = [];
        this.zoomStart = null;
        this.zoomEnd = null;
        this.zoomHover = null;
        this.gl = null;
    }

    static emptyView() {
        // span: the length of time the records were read for (null: none read), which sets how finely
        return { buffer: null, count: 0, interval: Infinity, glBuffer: null, hasData: false, span: null };
    }

    get color() {
        return GraphTimeSeries.COLOR[this.colorIndex];
    }

    // ---- Layout of the variant ----

    get variant() {
        return this.layout === TimeSeriesFetch1 ? 1 : 2;
    }

    get stride() {
        return this.variant === 1 ? 16 : 7;
    }

    get refetchThreshold() {
        return TimeSeriesWidgetStream.STREAMING_FETCH_THRESHOLD - this.stride;
    }

    newBuffer() {
        return new ArrayBuffer(TimeSeriesFetch.BUFFER_LENGTH * this.layout.RECORD_BYTES);
    }

    viewsOf(view) {
        return this.variant === 1 ? new Float32Array(view.buffer) : TimeSeriesFetch2.views(view.buffer);
    }

    // Points held by a view: variant 1 counts segments, so n segments hold n + 1 points.
    pointCount(view) {
        if (!view.hasData) {
            return 0;
        }
        return this.variant === 1 ? view.count + 1 : view.count;
    }

    timestampAt(view, record) {
        return this.layout.timestampAt(this.viewsOf(view), record);
    }

    valueAt(view, record) {
        return this.layout.valueAt(this.viewsOf(view), record);
    }

    lastTimestamp(view) {
        return this.timestampAt(view, this.variant === 1 ? view.count : view.count - 1);
    }

    // Byte offset of a record boundary as uploads count it.
    byteOffset(count) {
        return this.variant === 1 ? (count * 16 + 7) * 4 : count * 28;
    }

    // ---- GPU ----

    initWebGl(gl) {
        this.gl = gl;
        this.columnGlBuffers = {};
        for (const name of ['over', 'zoom']) {
            this.columnGlBuffers[name] = gl.createBuffer();
        }
        for (const view of [this.overview, this.zoom]) {
            view.glBuffer = gl.createBuffer();
            gl.bindBuffer(gl.ARRAY_BUFFER, view.glBuffer);
            gl.bufferData(gl.ARRAY_BUFFER, TimeSeriesFetch.BUFFER_LENGTH * this.layout.RECORD_BYTES, gl.DYNAMIC_DRAW);
            if (view.buffer && view.hasData) {
                this.uploadWhole(view);
            }
        }
    }

    upload(view, from, to) {
        const gl = this.gl;
        if (!gl || !view.glBuffer || !view.buffer || to <= from) {
            return;
        }
        gl.bindBuffer(gl.ARRAY_BUFFER, view.glBuffer);
        gl.bufferSubData(gl.ARRAY_BUFFER, from, new Uint8Array(view.buffer, from, to - from));
    }

    // Only the records held: the buffer's free tail is most of it, and the next frame's read-back waits for the copy.
    uploadWhole(view) {
        this.upload(view, 0, this.byteOffset(view.count));
    }

    // The points [first, end) of a view as at most two a pixel column, since a frame's line cost on a software
    // renderer follows the vertices drawn: the view's points fall into buckets of a power-of-two number of
    // nanoseconds no narrower than a column, and each bucket gives its lowest and highest point in their order.
    // The buckets are kept with the view and extended by the points appended since, so that a frame reads only
    // those. Writes the points into the stream's column buffer `name`, uploads them and returns the count to
    // draw as the layout draws (segments in variant 1, vertices in variant 2).
    reduceToColumns(name, view, first, end, spanNs, columns) {
        const layout = this.layout;
        const views = this.viewsOf(view);
        const count = this.pointCount(view);
        const width = 2 ** Math.ceil(Math.log2(Math.max(1, spanNs / columns)));
        let cache = view.columns;
        if (cache && cache.buffer === view.buffer && cache.done <= count && width > cache.width) {
            TimeSeriesWidgetStream.coarsenColumns(cache, width);
        }
        if (!cache || cache.buffer !== view.buffer || cache.width !== width || cache.done > count) {
            cache = { buffer: view.buffer, width, origin: layout.timeParts(layout.timestampAt(views, 0)), done: 0,
                      key: [], first: [], low: [], high: [], lowValue: [], highValue: [], gap: [] };
            view.columns = cache;
        }
        for (let p = cache.done; p < count; ++p) {
            const key = Math.floor(layout.offsetAt(views, p, cache.origin) / width);
            let b = cache.key.length - 1;
            if (b < 0 || cache.key[b] !== key) {
                b += 1;
                cache.key.push(key);
                cache.first.push(p);
                cache.low.push(-1);
                cache.high.push(-1);
                cache.lowValue.push(0);
                cache.highValue.push(0);
                cache.gap.push(false);
            }
            if (layout.opacityAt(views, p) === 0) {
                cache.gap[b] = true;
            }
            const value = layout.valueAt(views, p);
            if (Number.isNaN(value)) {
                continue;
            }
            if (cache.low[b] < 0 || value < cache.lowValue[b]) {
                cache.low[b] = p;
                cache.lowValue[b] = value;
            }
            if (cache.high[b] < 0 || value > cache.highValue[b]) {
                cache.high[b] = p;
                cache.highValue[b] = value;
            }
        }
        cache.done = count;

        const out = this.columnOutput || (this.columnOutput = this.newColumnOutput());
        const limit = TimeSeriesWidgetStream.COLUMN_RECORDS - 1;
        let n = 0;
        const emit = (p, opacity) => {
            if (this.variant === 1) {
                const at = n * 16;
                for (let k = 0; k < 7; ++k) {
                    out.views[at + k] = views[p * 16 + k];
                    if (n > 0) {
                        out.views[at - 8 + k] = views[p * 16 + k];
                    }
                }
                if (n > 0) {
                    out.views[at - 9] = opacity;
                    out.views[at - 1] = opacity;
                }
            } else {
                // word by word, without a subarray object for each point
                const from = p * 7;
                const at = n * 7;
                for (let k = 0; k < 6; ++k) {
                    out.views.words[at + k] = views.words[from + k];
                }
                out.views.floats[at + 6] = opacity;
            }
            n += 1;
        };
        // the bucket holding `first`, then each one that starts before `end`
        let lower = 0;
        for (let upper = cache.first.length - 1; lower < upper;) {
            const middle = (lower + upper + 1) >> 1;
            if (cache.first[middle] <= first) {
                lower = middle;
            } else {
                upper = middle - 1;
            }
        }
        for (let b = lower; b < cache.first.length && cache.first[b] < end && n < limit; ++b) {
            const low = cache.low[b];
            const high = cache.high[b];
            if (low < 0) {
                continue;
            }
            const [x, y] = low <= high ? [low, high] : [high, low];
            emit(x, cache.gap[b] ? 0 : layout.opacityAt(views, x));
            if (y !== x) {
                emit(y, layout.opacityAt(views, y));
            }
        }
        const gl = this.gl;
        const bytes = this.variant === 1 ? n * 64 : n * 28;
        gl.bindBuffer(gl.ARRAY_BUFFER, this.columnGlBuffers[name]);
        // new storage each frame: rewriting storage the last frame may still read would copy it first
        gl.bufferData(gl.ARRAY_BUFFER, new Uint8Array(out.buffer, 0, bytes), gl.DYNAMIC_DRAW);
        return this.variant === 1 ? Math.max(0, n - 1) : n;
    }

    // Widens kept buckets to `width` (a larger power of two) in place: a wider bucket is the union of the narrow
    // ones whose keys share its key, so a growing span costs its buckets, not a new pass over every point.
    static coarsenColumns(cache, width) {
        const factor = width / cache.width;
        let n = -1;
        for (let b = 0; b < cache.key.length; ++b) {
            const key = Math.floor(cache.key[b] / factor);
            if (n < 0 || cache.key[n] !== key) {
                n += 1;
                cache.key[n] = key;
                cache.first[n] = cache.first[b];
                cache.low[n] = cache.low[b];
                cache.high[n] = cache.high[b];
                cache.lowValue[n] = cache.lowValue[b];
                cache.highValue[n] = cache.highValue[b];
                cache.gap[n] = cache.gap[b];
                continue;
            }
            // later buckets hold later points: on equal values the earlier point stays, as in one pass
            if (cache.low[b] >= 0 && (cache.low[n] < 0 || cache.lowValue[b] < cache.lowValue[n])) {
                cache.low[n] = cache.low[b];
                cache.lowValue[n] = cache.lowValue[b];
            }
            if (cache.high[b] >= 0 && (cache.high[n] < 0 || cache.highValue[b] > cache.highValue[n])) {
                cache.high[n] = cache.high[b];
                cache.highValue[n] = cache.highValue[b];
            }
            cache.gap[n] = cache.gap[n] || cache.gap[b];
        }
        for (const list of [cache.key, cache.first, cache.low, cache.high, cache.lowValue, cache.highValue, cache.gap]) {
            list.length = n + 1;
        }
        cache.width = width;
    }

    newColumnOutput() {
        const buffer = new ArrayBuffer(TimeSeriesWidgetStream.COLUMN_RECORDS * this.layout.RECORD_BYTES);
        return { buffer, views: this.viewsOf({ buffer }) };
    }

    // ---- Fetching ----

    // Resolves once the zoom data (or the copied overview) are in place, or with "abortFetch" when superseded;
    // rejects when the partitions cannot be read or the worker fails, so that no fetch stays pending for good.
    fetch(startStreaming) {
        this.abortFetch();
        this.fetchPending = true;
        if (startStreaming && !this.graph.paused) {
            this.startStreaming(this.graph.repoIndex);
        }
        return new Promise((resolve, reject) => {
            this.fetchResolve = resolve;
            this.fetchReject = reject;
            this.partitions().then((bytes) => {
                if (this.fetchResolve !== resolve) {
                    return;
                }
                quennix.requestWorker(() => this.startWorker(bytes, resolve));
            }).catch((error) => this.failFetch(resolve, error));
        });
    }

    partitions() {
        if (this.partitionsCache.valid) {
            return Promise.resolve(this.partitionsCache.bytes);
        }
        const units = typeof this.stream.api_getUnitInfo === 'function' ? this.stream.api_getUnitInfo() : Promise.resolve();
        return units.then(() => this.stream._request('partitions/', 1, true).get()).then((xdr) => {
            const bytes = xdr.buffer.buffer.slice(0);
            this.partitionsCache = { valid: true, bytes };
            const records = Array.from(Stream.parseGetPartitionInfo(new XdrDecode(bytes.slice(0))));
            if (records.length > 0) {
                this.partitionFormat = records[records.length - 1].format;
            }
            for (const record of records) {
                const start = TimeSeriesFetch.toBigInt(record.startTime);
                const end = TimeSeriesFetch.toBigInt(record.endTime);
                this.startTime = this.startTime === null || start < this.startTime ? start : this.startTime;
                this.endTime = this.endTime === null || end > this.endTime ? end : this.endTime;
            }
            return bytes;
        });
    }

    request(bytes, start, end) {
        const channel = this.stream.channel;
        const words = (ns) => [Number(ns >> 32n), Number(ns & 0xffffffffn)];
        const units = (this.stream.units || []).map((u) => ({ stored: u.stored, preferred: u.preferred,
                                                              timestamp: { msw: u.timestamp.msw, lsw: u.timestamp.lsw },
                                                              slope: u.slope, offset: u.offset, logged: u.logged }));
        return { partitionsArrayBuffer: bytes.slice(0), buffer: this.newBuffer(), streamUnits: units,
                 time: { start: words(start), end: words(end) }, width: this.graph.pixelWidth(),
                 baseUrl: this.stream.baseUrl(true), limits: { low: channel.lowLimit, high: channel.highLimit },
                 vexa: TimeSeriesWidgetStream.constantsDocument(), vexa_labels: TimeSeriesWidgetStream.constantLabels() };
    }

    static constantsDocument() {
        return typeof VEXA === 'undefined' ? null : TimeSeriesWidgetStream.plainCopy('constants', VEXA);
    }

    static constantLabels() {
        return typeof VEXA_LABELS === 'undefined' ? null : TimeSeriesWidgetStream.plainCopy('labels', VEXA_LABELS);
    }

    // The documents' plain data, made once per document: every fetch sends them, and a copy costs a long task.
    // postMessage clones what it sends, so the kept copy is never shared with a worker.
    static plainCopy(name, source) {
        const kept = TimeSeriesWidgetStream.plainCopies[name];
        if (kept && kept.source === source) {
            return kept.copy;
        }
        const copy = JSON.parse(JSON.stringify(source));
        TimeSeriesWidgetStream.plainCopies[name] = { source, copy };
        return copy;
    }

    startWorker(bytes, resolve) {
        if (this.fetchResolve !== resolve) {
            quennix.releaseWorker();
            return;
        }
        this.stopWorker(false);
        const worker = TimeSeriesWidgetStream.makeWorker(
            `Scripts/ui/dashboard/widgets/TimeSeriesWorker${this.variant}.js`);
        this.worker = worker;
        const start = this.startTime === null ? 0n : this.startTime;
        const end = this.endTime === null ? 0n : this.endTime;
        worker.onmessage = (event) => this.onOverview(event.data, bytes, resolve);
        // A worker that cannot load its scripts fails here; one whose fetch throws reports "failed".
        worker.onerror = (event) => {
            event.preventDefault();
            const cause = event.message || 'the worker did not load';
            this.failFetch(resolve, new Error(`The history could not be read: ${cause}`));
        };
        const message = this.request(bytes, start, end);
        this.spanAsked = end - start;
        worker.postMessage(message, [message.partitionsArrayBuffer, message.buffer]);
    }

    stopWorker(release = true) {
        if (this.worker) {
            this.worker.onmessage = null;
            this.worker.onerror = null;
            this.worker.terminate();
            this.worker = null;
            if (release) {
                quennix.releaseWorker();
            }
        }
    }

    abortFetch() {
        this.stopWorker();
        if (this.fetchResolve) {
            const resolve = this.fetchResolve;
            this.fetchResolve = null;
            this.fetchReject = null;
            resolve('abortFetch');
        }
    }

    // Ends a fetch that failed: the worker and its slot go, the queued packets are dropped (the old data have
    // them) and live packets merge again or start the next fetch.
    failFetch(resolve, error) {
        if (this.fetchResolve !== resolve) {
            return;
        }
        const reject = this.fetchReject;
        this.stopWorker();
        this.fetchPending = false;
        this.queue = [];
        this.fetchResolve = null;
        this.fetchReject = null;
        reject(error);
    }

    finishFetch(resolve) {
        this.fetchPending = false;
        this.queue = [];
        this.fetchResolve = null;
        this.fetchReject = null;
        if (this.failedBlocks > 0) {
            this.graph.showFailedBlocks(this, this.failedBlocks);
        }
        resolve();
        this.graph.frameRequest();
    }

    onOverview(data, bytes, resolve) {
        if (data.result === 'failed') {
            this.failFetch(resolve, new Error(data.message));
            return;
        }
        if (data.result !== 'complete') {
            return;
        }
        this.worker.onmessage = null;
        this.overview.buffer = data.buffer;
        this.overview.count = data.index;
        this.overview.interval = data.interval;
        this.overview.hasData = data.min <= data.max || data.index > 0;
        this.overview.span = this.spanAsked;
        this.failedBlocks = data.failed || 0;
        this.min = data.min;
        this.max = data.max;
        for (const packet of this.queue) {
            this.merge(this.overview, packet.json, packet.interval, true);
        }
        this.uploadWhole(this.overview);
        const lock = this.graph.zoom.lock;
        if (lock.start && lock.end) {
            this.unzoom();
            this.stopWorker();
            this.finishFetch(resolve);
            return;
        }
        this.graph.frameRequest();
        const message = this.request(bytes, this.graph.zoom.start, this.graph.zoom.end);
        this.spanAsked = this.graph.zoom.end - this.graph.zoom.start;
        this.worker.onmessage = (event) => this.onZoom(event.data, resolve);
        this.worker.postMessage(message, [message.partitionsArrayBuffer, message.buffer]);
    }

    onZoom(data, resolve) {
        if (data.result === 'failed') {
            this.failFetch(resolve, new Error(data.message));
            return;
        }
        if (data.result !== 'complete') {
            return;
        }
        this.stopWorker();
        this.zoom.buffer = data.buffer;
        this.zoom.count = data.index;
        this.zoom.hasData = data.min <= data.max || data.index > 0;
        this.zoom.span = this.spanAsked;
        this.failedBlocks += data.failed || 0;
        this.setVisibleRange(true);
        this.zoom.interval = data.interval;
        for (const packet of this.queue) {
            this.merge(this.zoom, packet.json, packet.interval, false);
        }
        this.uploadWhole(this.zoom);
        this.finishFetch(resolve);
    }

    unzoom() {
        if (!this.overview.buffer) {
            return;
        }
        // a buffer of full size for later merges, but only the records held copied into it
        this.zoom.buffer = new ArrayBuffer(this.overview.buffer.byteLength);
        new Uint8Array(this.zoom.buffer).set(new Uint8Array(this.overview.buffer, 0, this.byteOffset(this.overview.count)));
        this.zoom.count = this.overview.count;
        this.zoom.hasData = this.overview.hasData;
        this.zoom.span = this.overview.span;
        this.setVisibleRange(true);
        this.zoom.interval = this.overview.interval;
        this.uploadWhole(this.zoom);
    }

    // ---- Live points ----

    jsonHandler(json, interval) {
        this.partitionsCache.valid = false;
        const packed = new TimeSeriesPackedPoints(json);
        if (this.fetchPending) {
            this.queue.push({ json: packed, interval });
        }
        const points = Math.max(this.overview.count, this.zoom.count);
        if (points + json.length < this.refetchThreshold) {
            if (this.overview.buffer) {
                this.merge(this.overview, packed, interval, true);
            }
            if (this.zoom.buffer) {
                this.merge(this.zoom, packed, interval, false);
            }
        } else if (!this.fetchPending) {
            this.fetch(false).catch((error) => console.error(error));
        }
    }

    merge(view, json, interval, isOverview) {
        const points = json instanceof TimeSeriesPackedPoints ? json : new TimeSeriesPackedPoints(json);
        const views = this.viewsOf(view);
        let i = 0;
        let count = view.count;
        const oldCount = count;
        let last;
        if (view.hasData) {
            last = this.lastTimestamp(view);
            while (i < points.length && points.timestampAt(i) <= last) {
                i += 1;
            }
        } else {
            // an empty view starts at its first live point
            if (points.length === 0) {
                return;
            }
            last = points.timestampAt(0);
            const value = points.valueAt(0);
            if (this.variant === 1) {
                TimeSeriesFetch1.writeFirstRecord(views, last, value, points.valid[0]);
            } else {
                count = TimeSeriesFetch2.writeRecord(views, count, last, value, points.valid[0], 1);
            }
            view.hasData = true;
            view.span = 0n;
            if (isOverview) {
                this.widen(value);
            }
            view.interval = interval;
            i += 1;
        }
        let lastInterval = view.interval;
        for (; i < points.length && count < TimeSeriesFetch.MAX_BUFFER_THRESHOLD; ++i) {
            const timestamp = points.timestampAt(i);
            const value = points.valueAt(i);
            if (isOverview) {
                this.widen(value);
            }
            const delta = Number(timestamp - last);
            const opacity = delta > 5000 * Math.max(lastInterval, interval) ? 0 : 1;
            count = this.layout.writeRecord(views, count, timestamp, value, points.valid[i], opacity);
            last = timestamp;
            lastInterval = interval;
        }
        if (isOverview && points.length > 0) {
            this.endTime = this.endTime === null || last > this.endTime ? last : this.endTime;
            if (this.startTime === null) {
                this.startTime = points.timestampAt(0);
            }
        }
        view.interval = lastInterval;
        const from = oldCount === 0 && this.variant === 1 ? 0 : this.byteOffset(oldCount);
        this.upload(view, from, this.byteOffset(count));
        view.count = count;
    }

    widen(value) {
        if (!Number.isNaN(value) && value !== null) {
            this.min = Math.min(this.min, value);
            this.max = Math.max(this.max, value);
        }
    }

    // ---- Records in view ----

    zoomIndexFromTimestamp(target, startIndex = null) {
        const view = this.zoom;
        const count = this.pointCount(view);
        if (!view.buffer || count === 0) {
            return null;
        }
        const at = (k) => this.timestampAt(view, k);
        let k = startIndex;
        // the last index is a good start while the view slides a few records a frame; after a jump or a new
        // fetch the walk from it would cross the whole view, every step a BigInt
        const WALK = 8;
        if (k !== null && k < count && (at(k) < target ? k + WALK < count && at(k + WALK) < target
            : k >= WALK && at(k - WALK) > target)) {
            k = null;
        }
        if (k === null || k >= count) {
            let lower = 0;
            let upper = count - 1;
            k = 0;
            while (lower <= upper) {
                k = (lower + upper) >> 1;
                const t = at(k);
                if (t === target) {
                    return k;
                }
                if (t < target) {
                    lower = k + 1;
                } else {
                    upper = k - 1;
                }
            }
        }
        const distance = (i) => {
            const d = at(i) - target;
            return d < 0n ? -d : d;
        };
        if (at(k) === target) {
            return k;
        }
        if (at(k) < target) {
            while (k + 1 < count && distance(k + 1) < distance(k)) {
                k += 1;
            }
        } else {
            while (k > 0 && distance(k - 1) < distance(k)) {
                k -= 1;
            }
        }
        return k;
    }

    // Whether the zoom records in place show [start, end] as well as a fetch would: they reach back to its start
    // (or to the stream's first point) and were read for a span no longer than it, so at least as finely, and
    // live points, merged at full rate, carry them to the end.
    zoomServes(start, end) {
        const view = this.zoom;
        if (this.fetchPending || !view.hasData || view.span === null || view.span > end - start) {
            return false;
        }
        const from = this.startTime !== null && this.startTime > start ? this.startTime : start;
        return this.timestampAt(view, 0) <= from;
    }

    setVisibleRange(reset = false) {
        const zoom = this.graph.zoom;
        if (!this.zoom.buffer || zoom.start === null || zoom.end === null) {
            return;
        }
        if (reset) {
            this.zoomStart = null;
            this.zoomEnd = null;
            this.zoomHover = null;
        }
        this.zoomStart = this.zoomIndexFromTimestamp(zoom.start, this.zoomStart);
        this.zoomEnd = this.zoomIndexFromTimestamp(zoom.end, this.zoomEnd);
    }

    setHover(timestamp, window) {
        const k = this.zoomIndexFromTimestamp(timestamp, this.zoomHover);
        if (k === null) {
            this.zoomHover = null;
            return;
        }
        const d = this.timestampAt(this.zoom, k) - timestamp;
        this.zoomHover = k;
        this.hoverValid = (d < 0n ? -d : d) <= BigInt(Math.round(window));
    }

    resetHover() {
        this.zoomHover = null;
        this.hoverValid = false;
    }

    minMaxValue(visibleRange) {
        if (!visibleRange) {
            return { min: this.min, max: this.max };
        }
        let min = Infinity;
        let max = -Infinity;
        if (this.zoomStart !== null && this.zoomEnd !== null) {
            for (let k = this.zoomStart; k <= this.zoomEnd; ++k) {
                const value = this.valueAt(this.zoom, k);
                if (!Number.isNaN(value)) {
                    min = Math.min(min, value);
                    max = Math.max(max, value);
                }
            }
        }
        return { min, max };
    }

    startStreaming(repoIndex) {
        this.stream.api_startStreaming(repoIndex).catch((error) => console.error(error));
    }

    stopStreaming(repoIndex) {
        this.stream.api_stopStreaming(repoIndex).catch((error) => console.error(error));
    }

    terminate() {
        this.abortFetch();
        if (this.gl && !this.gl.isContextLost()) {
            for (const view of [this.overview, this.zoom]) {
                if (view.glBuffer) {
                    this.gl.deleteBuffer(view.glBuffer);
                }
            }
            for (const buffer of Object.values(this.columnGlBuffers || {})) {
                this.gl.deleteBuffer(buffer);
            }
        }
        this.overview = TimeSeriesWidgetStream.emptyView();
        this.zoom = TimeSeriesWidgetStream.emptyView();
        this.graph.releaseColor(this.colorIndex);
    }
}
TimeSeriesWidgetStream.STREAMING_FETCH_THRESHOLD = TimeSeriesFetch.BUFFER_LENGTH / 2;
// Two points for each bucket a view of the widest width can show, a few at its edges, and variant 1's last vertex.
TimeSeriesWidgetStream.COLUMN_RECORDS = 2 * (GraphTimeSeries.PIXEL_WIDTH_CAP + 4) + 1;
// Point markers grow with the room each point has: from the view's smallest size at 30 pixels a point to its
// largest at 150.
TimeSeriesWidgetStream.POINT_SIZE_SETS = Object.freeze({
    over: Object.freeze({ regular: 1.2, min: 2, max: 4, perPointMin: 30, perPointMax: 150 }),
    zoom: Object.freeze({ regular: 1, min: 2.5, max: 8, perPointMin: 30, perPointMax: 150 }),
});
TimeSeriesWidgetStream.pointSize = (view, perPoint) => {
    const set = TimeSeriesWidgetStream.POINT_SIZE_SETS[view];
    if (!(perPoint > set.perPointMin)) {
        return set.regular;
    }
    const fraction = Math.min(1, (perPoint - set.perPointMin) / (set.perPointMax - set.perPointMin));
    return set.min + (set.max - set.min) * fraction;
};
TimeSeriesWidgetStream.makeWorker = (url) => new Worker(url);
TimeSeriesWidgetStream.plainCopies = {};
