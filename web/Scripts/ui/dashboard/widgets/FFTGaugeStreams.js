// The streams of an FFT gauge in the order added, and the time box a fetch-only gauge fetches.
'use strict';

class FFTGaugeStreams {
    constructor(gauge) {
        this.gauge = gauge;
        this.streams = new Map();
        this.legendWidth = 0;
        this.timeBox = { start: null, end: null, freezeTimeBoxOn: false };
    }

    add(stream) {
        if (this.streams.has(stream.globalId)) {
            throw new Error(`duplicate FFT stream: ${stream.globalId}`);
        }
        const object = new FFTGaugeStream(this.gauge, stream);
        this.streams.set(stream.globalId, object);
        if (!this.gauge.paused && this.gauge.repoIndex !== null) {
            object.startStreaming(this.gauge.repoIndex);
        }
        return object;
    }

    remove(stream) {
        const object = this.streams.get(stream.globalId);
        if (!object) {
            return;
        }
        if (!this.gauge.paused && this.gauge.repoIndex !== null) {
            object.stopStreaming(this.gauge.repoIndex);
        }
        object.terminate();
        object.clean();
        this.streams.delete(stream.globalId);
        this.legendWidth = 0;
    }

    get count() {
        return this.streams.size;
    }

    getStreams() {
        return Array.from(this.streams.values());
    }

    initFFT() {
        this.getStreams().forEach((object) => object.initFFT());
    }

    minMaxPower() {
        let min = Infinity;
        let max = -Infinity;
        for (const object of this.getStreams()) {
            min = Math.min(min, object.minMaxPower.min);
            max = Math.max(max, object.minMaxPower.max);
        }
        return { min, max };
    }

    maxFreq() {
        return this.getStreams().reduce((most, object) => Math.max(most, object.maxFreq), 0);
    }

    // The largest bin count in stream order; a stream without a spectrum yet counts the axis as empty.
    binCount() {
        let bins = 0;
        for (const object of this.getStreams()) {
            bins = object.freqData ? Math.max(bins, object.binCount) : 0;
        }
        return bins;
    }

    toJSON() {
        return WidgetStream.collectionJSON(this.streams);
    }

    restoreJSON(json) {
        const streams = WidgetStream.restoredStreams(json, this.streams);
        return Promise.all(streams.map((stream) => this.gauge.addStream(stream)));
    }

    jsonHandler(globalId, points, interval) {
        const object = this.streams.get(globalId);
        if (object) {
            object.jsonHandler(points, interval);
        }
    }

    startStreaming(repoIndex) {
        this.getStreams().forEach((object) => object.startStreaming(repoIndex));
    }

    stopStreaming(repoIndex) {
        this.getStreams().forEach((object) => object.stopStreaming(repoIndex));
    }

    clear() {
        this.getStreams().forEach((object) => {
            object.terminate();
            object.clean();
        });
        this.streams.clear();
        this.legendWidth = 0;
    }

    setTimeBox(start, end, freeze) {
        this.timeBox = { start: start ? new NerimTimestamp(start) : null, end: end ? new NerimTimestamp(end) : null,
                         freezeTimeBoxOn: freeze === true };
    }

    // onComplete runs once per stream as its fetch ends.
    fetch(onComplete) {
        if (!this.timeBox.start || !this.timeBox.end) {
            console.error('timebox start or end was not set in FFTGaugeStreams#fetch');
            this.setTimeBox(NerimTimestamp.today(), NerimTimestamp.now(), false);
        }
        return Promise.all(this.getStreams().map((object) => {
            object.setTimeBox(this.timeBox.start, this.timeBox.end);
            object.setTimeBoxFrozen(this.timeBox.freezeTimeBoxOn);
            return object.fetch(onComplete);
        }));
    }

    clean() {
        this.clear();
    }
}
