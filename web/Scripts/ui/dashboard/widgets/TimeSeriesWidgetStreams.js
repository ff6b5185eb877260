// A graph's streams in insertion order, keyed by the page stream's id; the order is the drawing and legend order.
'use strict';

class TimeSeriesWidgetStreams {
    constructor(graph) {
        this.graph = graph;
        this.streams = new Map();
        this.legendWidth = 0;
    }

    add(stream) {
        if (this.streams.has(stream.globalId)) {
            throw new Error(`duplicate timeseries stream: ${stream.globalId}`);
        }
        const object = this.graph.createStreamObject(stream);
        this.streams.set(stream.globalId, object);
        if (this.graph.paused) {
            return Promise.resolve();
        }
        return object.fetch(true);
    }

    remove(stream) {
        const object = this.streams.get(stream.globalId);
        if (!object) {
            return;
        }
        if (!this.graph.paused) {
            object.stopStreaming(this.graph.repoIndex);
        }
        object.terminate();
        this.streams.delete(stream.globalId);
        this.legendWidth = 0;
    }

    get count() {
        return this.streams.size;
    }

    getStreams() {
        return Array.from(this.streams.values());
    }

    _extreme(pick, better) {
        let found = null;
        for (const object of this.streams.values()) {
            const value = pick(object);
            if (value !== null && value !== undefined && (found === null || better(value, found))) {
                found = value;
            }
        }
        return found;
    }

    startTime() {
        return this._extreme((s) => s.startTime, (a, b) => a < b);
    }

    endTime() {
        return this._extreme((s) => s.endTime, (a, b) => a > b);
    }

    minValue() {
        return Math.min(Infinity, ...this.getStreams().map((s) => s.min));
    }

    maxValue() {
        return Math.max(-Infinity, ...this.getStreams().map((s) => s.max));
    }

    minMaxValue(visibleRange) {
        let min = Infinity;
        let max = -Infinity;
        for (const object of this.streams.values()) {
            const range = object.minMaxValue(visibleRange);
            min = Math.min(min, range.min);
            max = Math.max(max, range.max);
        }
        return { min, max };
    }

    fetch(startStreaming) {
        return Promise.all(this.getStreams().map((s) => s.fetch(startStreaming)));
    }

    unzoom() {
        for (const object of this.streams.values()) {
            object.abortFetch();
            object.unzoom();
        }
    }

    toJSON() {
        return WidgetStream.collectionJSON(this.streams);
    }

    // Adds the channels that still exist, in order; missing ones are skipped.
    restoreJSON(json) {
        const streams = WidgetStream.restoredStreams(json, this.streams);
        return Promise.all(streams.map((stream) => this.graph.addStream(stream)));
    }

    jsonHandler(globalId, json, interval) {
        const object = this.streams.get(globalId);
        if (object) {
            object.jsonHandler(json, interval);
        }
    }

    startStreaming(repoIndex) {
        this.getStreams().forEach((s) => s.startStreaming(repoIndex));
    }

    stopStreaming(repoIndex) {
        this.getStreams().forEach((s) => s.stopStreaming(repoIndex));
    }

    clear() {
        this.getStreams().forEach((s) => s.terminate());
        this.streams.clear();
        this.legendWidth = 0;
    }

    clearPartitionInfo() {
        this.getStreams().forEach((s) => {
            s.partitionsCache.valid = false;
        });
    }

    setHover(timestamp, window) {
        this.getStreams().forEach((s) => s.setHover(timestamp, window));
    }

    resetHover() {
        this.getStreams().forEach((s) => s.resetHover());
    }

    setVisibleRange(reset) {
        this.getStreams().forEach((s) => s.setVisibleRange(reset));
    }

    initWebGl(gl) {
        this.getStreams().forEach((s) => s.initWebGl(gl));
    }
}
