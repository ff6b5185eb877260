// The two spectrum pipelines of an FFT gauge's stream (FFTGaugeStream):
// - FFTContinuous: the live ring of the newest fftSize values, sent to its own worker (FFTWorkerContinous) on
//   every live packet; it takes no worker slot.
// - FFTChunked on WidgetStreamFFT: the fetch of the stored level-1 values over a time box (FFTWorkerWrapper),
//   mean removal and the window here, then the spectrum in FFTProcessor; both workers hold a page worker slot.
// Nothing here is needed at load time: the page loads this file before the graph's scripts.
'use strict';

// Window factors by sample position i (0 to n - 1): Hann 0.5 - 0.5 cos(2 pi i / (n - 1)), Hamming
// 0.54 - 0.46 cos(...), boxcar none (null). The last table asked for is kept, as spectra come one size at a time.
const FFTWindow = {
    last: null,

    table(name, n) {
        if (name !== 'hann' && name !== 'hamming') {
            return null;
        }
        if (FFTWindow.last && FFTWindow.last.name === name && FFTWindow.last.n === n) {
            return FFTWindow.last.table;
        }
        const step = (2 * Math.PI) / (n - 1);
        const [a, b] = name === 'hann' ? [0.5, 0.5] : [0.54, 0.46];
        const table = new Float64Array(n);
        for (let i = 0; i < n; ++i) {
            table[i] = a - b * Math.cos(step * i);
        }
        FFTWindow.last = { name, n, table };
        return table;
    },

    // The sum of the window's n weights: a tone of amplitude A on a bin gives |X_k| = A x sum / 2, so spectra
    // divide by it (not by the transform length) to read the tone's amplitude whatever the window and padding.
    sum(name, n) {
        const table = FFTWindow.table(name, n);
        if (!table) {
            return n;
        }
        let sum = 0;
        for (let i = 0; i < n; ++i) {
            sum += table[i];
        }
        return sum;
    },
};

class FFTContinuous {
    constructor(owner) {
        this.owner = owner; // the FFTGaugeStream
        this.worker = TimeSeriesWidgetStream.makeWorker('Scripts/ui/dashboard/widgets/FFTWorkerContinous.js');
        this.worker.onmessage = (event) => owner.onLiveSpectrum(event.data);
        this.init(owner.fftSize);
    }

    init(size) {
        this.timeData = new Float64Array(size);
        this.position = 0;
        this.lastTimestamp = null;
        this.lastValue = null;
    }

    // points: calibrated {timestamp, value} in time order; interval: microseconds between them.
    jsonHandler(points, interval) {
        if (interval !== this.owner.interval) {
            this.init(this.timeData.length);
            this.owner.interval = interval;
        }
        if (points.length === 0) {
            return;
        }
        const ring = this.timeData;
        const size = ring.length;
        for (const point of points) {
            ring[this.position] = point.value;
            this.position = (this.position + 1) % size;
            this.lastTimestamp = point.timestamp;
            this.lastValue = point.value;
        }
        const ordered = new Float64Array(size);
        ordered.set(ring.subarray(this.position));
        ordered.set(ring.subarray(0, this.position), size - this.position);
        this.worker.postMessage({ buffer: ordered.buffer, type: 'double',
                                  config: { windowFunction: this.owner.windowFunction } }, [ordered.buffer]);
    }

    terminate() {
        if (this.worker) {
            this.worker.onmessage = null;
            this.worker.terminate();
            this.worker = null;
        }
    }
}

// The fetch of one stream's stored values over a time box.
class WidgetStreamFFT {
    constructor(stream, workerPath) {
        this.stream = stream;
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

    // A stream's units as a fetch worker takes them.
    static streamUnits(stream) {
        return (stream.units || []).map((u) => ({ stored: u.stored, preferred: u.preferred,
                                                  timestamp: { msw: u.timestamp.msw, lsw: u.timestamp.lsw },
                                                  slope: u.slope, offset: u.offset, logged: u.logged }));
    }

    // Re-reads the partitions, then runs the fetch worker in a slot; request(bytes) makes its message.
    startFetch(onMessage, request) {
        this.abortFetch();
        this.pending = true;
        const token = {};
        this.callbacks = token;
        return this.stream._request('partitions/', 1, true).get().then((xdr) => {
            if (this.callbacks !== token) {
                return;
            }
            const view = xdr.buffer;
            this.partitionsBytes = view.buffer.slice(view.byteOffset || 0, (view.byteOffset || 0) + view.byteLength);
            quennix.requestWorker(() => {
                if (this.callbacks !== token) {
                    quennix.releaseWorker();
                    return;
                }
                this.stopWorker(false);
                this.worker = TimeSeriesWidgetStream.makeWorker(this.workerPath);
                this.worker.onmessage = (event) => onMessage(event.data, token);
                const message = request(this.partitionsBytes.slice(0));
                this.worker.postMessage(message, [message.partitionsArrayBuffer]);
            });
        });
    }

    stopWorker(release = true) {
        if (this.worker) {
            this.worker.onmessage = null;
            this.worker.terminate();
            this.worker = null;
            if (release) {
                quennix.releaseWorker();
            }
        }
    }

    abortFetch() {
        this.stopWorker();
        this.callbacks = null;
        this.pending = false;
    }
}

class FFTChunked extends WidgetStreamFFT {
    constructor(owner) {
        super(owner.stream, 'Scripts/ui/dashboard/widgets/FFTWorkerWrapper.js');
        this.owner = owner; // the FFTGaugeStream
        this.onComplete = null;
        this.computeWorker = null;
        this.samples = 0; // of the last fetch
    }

    get gauge() {
        return this.owner.fftGauge;
    }

    // The values' mean taken off part by part (with the mean's own three-float split), then the window by
    // sample number over the sample count. floats: three per sample; count: the floats to use. The result
    // carries windowSum, the sum of the weights applied, which the spectrum divides by.
    static prepare(floats, count, windowFunction) {
        const samples = Math.floor(count / 3);
        const out = new Float32Array(samples * 3);
        let sum = 0;
        for (let i = 0; i < samples * 3; ++i) {
            sum += floats[i];
        }
        const mean = Utils.doubleToFloats(samples > 0 ? sum / samples : 0);
        const window = FFTWindow.table(windowFunction, samples);
        for (let i = 0; i < samples; ++i) {
            const w = window ? window[i] : 1;
            out[i * 3] = (floats[i * 3] - mean[0]) * w;
            out[i * 3 + 1] = (floats[i * 3 + 1] - mean[1]) * w;
            out[i * 3 + 2] = (floats[i * 3 + 2] - mean[2]) * w;
        }
        out.windowSum = FFTWindow.sum(windowFunction, samples);
        return out;
    }

    // onComplete runs when the spectrum is in place or the fetch ended without one.
    fetch(onComplete, useSize) {
        this.stopCompute();
        this.onComplete = onComplete;
        const units = WidgetStreamFFT.streamUnits(this.stream);
        return this.startFetch((data, token) => this.onFetchMessage(data, token), (bytes) => ({
            isCloud: !this.stream.local, partitionsArrayBuffer: bytes, fftSize: this.gauge.config.fftSize,
            streamUnits: units, time: { start: [this.start.msw, this.start.lsw], end: [this.end.msw, this.end.lsw],
                                        useSize },
            baseUrl: this.stream.baseUrl(true), vexa: TimeSeriesWidgetStream.constantsDocument(),
            vexa_labels: TimeSeriesWidgetStream.constantLabels() })).catch((error) => {
            this.gauge.setErrorText(String(error && error.message ? error.message : error));
            this.finish();
        });
    }

    finish() {
        this.pending = false;
        const done = this.onComplete;
        this.onComplete = null;
        if (done) {
            done();
        }
        this.gauge.frameRequest();
    }

    onFetchMessage(data, token) {
        if (this.callbacks !== token) {
            return;
        }
        if (data.result === 'failed') {
            this.stopWorker();
            this.gauge.setErrorText(data.message);
            this.finish();
            return;
        }
        if (data.result !== 'complete') {
            this.gauge.spinnerText(data.result);
            return;
        }
        this.stopWorker();
        if (data.message) {
            this.gauge.setError(data.message); // the program's own markup (the cloud limit)
        }
        this.owner.failedBlocks = data.failed || 0;
        if (data.failed > 0) {
            this.gauge.showFailedBlocks(this.owner, data.failed);
        }
        this.gauge.spinnerText('Computing FFT');
        if (Number.isFinite(data.interval)) {
            this.owner.interval = data.interval;
        }
        const count = data.buffer ? data.index - (data.index % 3) : 0;
        this.samples = count / 3;
        if (count === 0) {
            this.finish();
            return;
        }
        const timeData = FFTChunked.prepare(new Float32Array(data.buffer), count, this.gauge.config.windowFunction);
        quennix.requestWorker(() => {
            if (this.callbacks !== token) {
                quennix.releaseWorker();
                return;
            }
            this.stopCompute();
            const worker = TimeSeriesWidgetStream.makeWorker('Scripts/ui/dashboard/widgets/FFTProcessor.js');
            this.computeWorker = worker;
            worker.onmessage = (event) => this.onComputed(event.data);
            worker.postMessage({ timeData: timeData.buffer, fftSize: timeData.length, windowSum: timeData.windowSum },
                               [timeData.buffer]);
        });
    }

    onComputed(data) {
        this.stopCompute();
        if (data.result === 'complete') {
            this.owner.setSpectrum(new Float32Array(data.freqBuffer));
        } else {
            this.gauge.setErrorText(data.message);
        }
        this.finish();
    }

    stopCompute() {
        if (this.computeWorker) {
            this.computeWorker.onmessage = null;
            this.computeWorker.terminate();
            this.computeWorker = null;
            quennix.releaseWorker();
        }
    }

    abortFetch() {
        super.abortFetch();
        this.stopCompute();
    }
}
