// The Calvex analyses' fetch of one stream: the samples' fetch (SampleFetch) over the time box unchanged, writing one
// TimeSeriesView record per accepted point. run() resolves to the buffer cut to the written records, or rejects
// with the out-of-memory text or the cloud limit's two HTML lines. Loaded in the page too, so it needs
// nothing at load time.
'use strict';

// TimeSeriesView records, growing by doubling from 262,140 records.
class CalvexSink {
    constructor() {
        this.writer = new TimeSeriesViewWriter(
            SampleFetch.allocate(ArrayBuffer, CalvexWorker.BUFFER_RECORDS * TimeSeriesView.BYTES_PER_POINT));
    }

    write(timestamp, value) {
        const writer = this.writer;
        if (writer.index >= writer.capacity) {
            const grown = SampleFetch.allocate(ArrayBuffer, writer.buffer.byteLength * 2);
            new Uint8Array(grown).set(new Uint8Array(writer.buffer));
            writer.setBuffer(grown);
        }
        writer.writePoint(timestamp, value);
    }

    get count() {
        return this.writer.index;
    }
}

class CalvexWorker {
    // useLevel: the graph's level for request.width instead of level 1 (neither processor asks for it).
    constructor(request, post, fetchBlock, useLevel = false) {
        this.request = { ...request, time: { start: request.time.start, end: request.time.end, useSize: false } };
        this.sink = new CalvexSink();
        this.fetcher = new SampleFetch(this.request, post, fetchBlock, { sink: this.sink, useLevel });
    }

    // Resolves to {buffer (records only), failed (block requests that failed)}.
    async run() {
        const { tooMuch } = await this.fetcher.collect();
        if (tooMuch) {
            throw new Error(SampleFetch.cloudLimitMessage('Data'));
        }
        return { buffer: this.sink.writer.buffer.slice(0, this.sink.writer.totalBytes),
                 failed: this.fetcher.failedBlocks };
    }

    // The processors' common worker body (the processor has loaded WorkerImport and this file): load the other
    // scripts once, fetch, compute, reply.
    static serve(event, compute) {
        import_scripts(['../../../utils/Utils', '../../../utils/Xdr', '../../../utils/NerimTimestamp',
                        '../../../Devices/Partition', '../../../Devices/Stream', 'TimeSeriesFetch', 'SampleFetch',
                        'TimeSeriesView', '../../../utils/SampleRate', '../../../utils/UnitConversion']);
        self.QN = self.QN || {};
        self.QN.SampleRatePartitionType = Object.freeze({ standard: 0, logged: 1 });
        self.VEXA = event.data.vexa;
        self.VEXA_LABELS = event.data.vexa_labels;
        const fetchBlock = (url) => fetch(url, { headers: { Accept: 'application/xdr' }, credentials: 'include' })
            .then((reply) => (reply.status === 200 ? reply.arrayBuffer() : null));
        new CalvexWorker(event.data, () => {}, fetchBlock).run()
            .then(({ buffer, failed }) => self.postMessage({ result: 'complete', stats: compute(buffer, failed) }))
            .catch((error) => self.postMessage({ result: 'failed',
                                                 message: String(error && error.message ? error.message : error) }));
    }
}
CalvexWorker.BUFFER_RECORDS = 262140;
