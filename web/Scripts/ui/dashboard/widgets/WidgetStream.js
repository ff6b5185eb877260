// What every widget's stream object shares: the page stream it wraps and its saved form, the channel's names
// (with the colour it was drawn in, for widgets that colour their streams), and how a widget's collection saves
// its streams and finds them again on restore.
'use strict';

class WidgetStream {
    constructor(stream) {
        this.stream = stream;
    }

    get globalId() {
        return this.stream.globalId;
    }

    toJSON() {
        const channel = this.stream.channel;
        const json = { channelName: channel.name, sensorName: channel.sensor.name, deviceName: channel.sensor.device.name };
        if (this.colorIndex !== undefined) {
            json.colorIndex = this.colorIndex;
        }
        return json;
    }

    // The saved form of a collection: each object's by its page stream's global id.
    static collectionJSON(objects) {
        const json = {};
        for (const [id, object] of objects) {
            json[id] = object.toJSON();
        }
        return json;
    }

    // The page's time-series streams of a saved collection that still exist and are not in `objects`, in the
    // saved order; saved channels the page no longer knows are skipped.
    static restoredStreams(json, objects) {
        const streams = [];
        for (const entry of Object.values(json || {})) {
            const stream = DataWidget.findStream({ device: entry.deviceName, sensor: entry.sensorName,
                                                   channel: entry.channelName, type: Stream.TYPE_TIMESERIES });
            if (stream && !objects.has(stream.globalId) && !streams.includes(stream)) {
                streams.push(stream);
            }
        }
        return streams;
    }
}
