// One stream of a Calvex analysis: re-reads the stream's partitions, then runs the widget's processor worker
// (StatsProcessor or MapViewProcessor) over the time box in a worker slot of the page.
// fetch(isCloud) resolves to {sensor, channel, data} with data the worker's final message
// ({result: "complete", stats: the processor's result}) and rejects with the worker's "failed" message.
'use strict';

class CalvexStream extends WidgetStream {
    constructor(stream, widget, workerPath) {
        super(stream);
        this.widget = widget;
        this.workerPath = workerPath;
        this.start = NerimTimestamp.eot;
        this.end = NerimTimestamp.sot;
        this.partitionsBytes = null;
        this.worker = null;
        this.pending = false;
        this.callbacks = null;
    }

    setTimeBox(start, end) {
        this.start = new NerimTimestamp(start);
        this.end = new NerimTimestamp(end);
    }

    fetch(isCloud = false) {
        this.abortFetch();
        this.pending = true;
        return new Promise((resolve, reject) => {
            const callbacks = { resolve, reject };
            this.callbacks = callbacks;
            this.stream._request('partitions/', 1, true).get().then((xdr) => {
                if (this.callbacks !== callbacks) {
                    return;
                }
                const view = xdr.buffer;
                this.partitionsBytes = view.buffer.slice(view.byteOffset || 0, (view.byteOffset || 0) + view.byteLength);
                quennix.requestWorker(() => this.startWorker(callbacks, isCloud));
            }).catch((error) => this.settle(callbacks, 'reject', error && error.message ? error.message : error));
        });
    }

    startWorker(callbacks, isCloud) {
        if (this.callbacks !== callbacks) {
            quennix.releaseWorker();
            return;
        }
        this.stopWorker(false);
        const worker = TimeSeriesWidgetStream.makeWorker(this.workerPath);
        this.worker = worker;
        worker.onmessage = (event) => {
            const data = event.data;
            if (data.result === 'complete') {
                this.settle(callbacks, 'resolve', { sensor: this.sensorName, channel: this.channelName, data });
            } else if (data.result === 'failed') {
                this.settle(callbacks, 'reject', data.message);
            }
        };
        // A worker that cannot load or throws would otherwise leave the fetch pending for good.
        worker.onerror = (event) => {
            const cause = event && event.message ? event.message : 'the worker did not load';
            this.settle(callbacks, 'reject', `The analysis could not be run: ${cause}`);
        };
        const bytes = this.partitionsBytes.slice(0);
        const units = WidgetStreamFFT.streamUnits(this.stream);
        worker.postMessage({ isCloud, partitionsArrayBuffer: bytes, streamUnits: units,
                             time: { start: [this.start.msw, this.start.lsw], end: [this.end.msw, this.end.lsw] },
                             baseUrl: this.stream.baseUrl(true), vexa: TimeSeriesWidgetStream.constantsDocument(),
                             vexa_labels: TimeSeriesWidgetStream.constantLabels() }, [bytes]);
    }

    get sensorName() {
        const sensor = this.stream.channel.sensor;
        return sensor.prettyName || sensor.name;
    }

    get channelName() {
        const channel = this.stream.channel;
        return channel.prettyName || channel.name;
    }

    settle(callbacks, how, value) {
        if (this.callbacks !== callbacks) {
            return;
        }
        this.stopWorker();
        this.callbacks = null;
        this.pending = false;
        callbacks[how](value);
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

    // A superseded fetch neither resolves nor rejects.
    abortFetch() {
        this.stopWorker();
        this.callbacks = null;
        this.pending = false;
    }

    clean() {
        this.abortFetch();
    }
}
