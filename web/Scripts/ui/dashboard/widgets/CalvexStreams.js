// The streams of one Calvex analysis (statistics or map) over one time box.
//
//   const set = new CalvexStreams(widget, 'Scripts/ui/dashboard/widgets/StatsProcessor.js');
//   set.add(stream); set.setTimeBox(start, end);      // NerimTimestamps (or {msw, lsw})
//   set.fetch().then((results) => ...).catch((message) => ...).finally(() => set.clean());
//
// fetch resolves to one entry per stream, in the order added: {sensor, channel, data: {result: "complete", stats}}
// where stats is StatsProcessor's {average, min, minTS, max, maxTS, rms, stdDev, count, peakToPeak, nanCount,
// failedBlocks} or MapViewProcessor's {values, timestamps, failedBlocks} (see those files). It rejects with the
// first failure's message: plain text, except the cloud limit, which is the program's own two HTML lines.
'use strict';

class CalvexStreams {
    constructor(widget, workerPath) {
        this.widget = widget;
        this.workerPath = workerPath;
        this.streams = new Map();
        this.timeBox = { start: null, end: null };
    }

    add(stream) {
        if (this.streams.has(stream.globalId)) {
            throw new Error(`duplicate stream: ${stream.globalId}`);
        }
        const object = new CalvexStream(stream, this.widget, this.workerPath);
        this.streams.set(stream.globalId, object);
        return object;
    }

    remove(stream) {
        const object = this.streams.get(stream.globalId);
        if (object) {
            object.clean();
            this.streams.delete(stream.globalId);
        }
    }

    count() {
        return this.streams.size;
    }

    getStreams() {
        return Array.from(this.streams.values());
    }

    toJSON() {
        return WidgetStream.collectionJSON(this.streams);
    }

    // Adds the saved streams that the page knows, through the widget as the graph does.
    restoreJSON(json) {
        return Promise.all(WidgetStream.restoredStreams(json, this.streams).map((stream) => (
            this.widget && typeof this.widget.addStream === 'function' ? this.widget.addStream(stream) : this.add(stream))));
    }

    setTimeBox(start, end) {
        this.timeBox = { start: start === null || start === undefined ? null : new NerimTimestamp(start),
                         end: end === null || end === undefined ? null : new NerimTimestamp(end) };
    }

    fetch() {
        if (!this.timeBox.start || !this.timeBox.end) {
            console.error('timebox start or end was not set in CalvexStreams#fetch');
            this.setTimeBox(NerimTimestamp.today(), NerimTimestamp.now());
        }
        return Promise.all(this.getStreams().map((object) => {
            object.setTimeBox(this.timeBox.start, this.timeBox.end);
            return object.fetch(!object.stream.local);
        }));
    }

    clean() {
        this.getStreams().forEach((object) => object.clean());
    }
}
