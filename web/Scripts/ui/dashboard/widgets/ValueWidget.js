// What the widgets that show the latest value of their streams share: the stream checks, the title that follows
// the stream, the saved channel names, the refresh on unpause (low and high values, latest point) and one pending
// animation frame.
'use strict';

var ValueWidget = class ValueWidget extends DataWidget {
    constructor(index, grid, gridster, placement, type) {
        super(index, grid, gridster, placement, type);
        this.frameId = null;
        this.defaultTitle = type ? type.title : '';
    }

    // The stream kinds the widget takes, by constructor name, and the text of the refusal.
    get streamKinds() {
        return { kinds: ['TimeseriesStream'], refusal: 'cannot add non TimeseriesStream' };
    }

    // ---- Streams ----

    checkStream(stream) {
        if (this.streams.length >= this.maxStreams) {
            throw new Error('cannot add second stream');
        }
        const { kinds, refusal } = this.streamKinds;
        if (!kinds.includes(stream.constructor.name)) {
            throw new Error(refusal);
        }
    }

    addStream(stream) {
        if (this.streams.includes(stream)) {
            return false;
        }
        this.checkStream(stream);
        super.addStream(stream);
        this.streamAdded(stream);
        if (!this.config.userSetTitle && this.maxStreams === 1) {
            this.setShownTitle(ValueWidget.streamTitle(stream));
        }
        if (!this.paused) {
            this.refresh();
        }
        return true;
    }

    removeStream(stream) {
        if (!super.removeStream(stream)) {
            return false;
        }
        this.streamRemoved(stream);
        if (!this.config.userSetTitle && this.maxStreams === 1) {
            this.setShownTitle(this.defaultTitle);
        }
        this.requestDraw(true);
        return true;
    }

    streamAdded() {}

    streamRemoved() {}

    setShownTitle(title) {
        this.config.title = title;
        this.titleElement.text(title);
        this.settingsPanel()?.showValue('title');
    }

    static streamTitle(stream) {
        const channel = stream.channel;
        return `${channel.sensor.prettyName} - ${Channel.prettyName(channel.name)}`;
    }

    // A title the user typed stays; any other follows the stream.
    configure(config) {
        if (config.title !== undefined && config.title !== this.config.title && config.userSetTitle === undefined) {
            config = { ...config, userSetTitle: true };
        }
        return super.configure(config);
    }

    // ---- Live data ----

    // The widget's own stream for a push, else the error of the widget kind.
    ownStream(globalId, message = 'unexpected json data from from stream: ') {
        const stream = super.jsonHandler(globalId);
        if (!stream) {
            throw new Error(message + globalId);
        }
        return stream;
    }

    unpause() {
        if (!this.paused) {
            return;
        }
        this.checkStreamsForHidden();
        super.unpause();
        this.refresh();
    }

    pause() {
        super.pause();
        this.cancelFrame();
    }

    // Low and high values and the latest point of every stream, handed to the widget as a push would be.
    refresh() {
        const fetches = this.streams.map((stream) => {
            const highLow = typeof stream.highLow === 'function' ? stream.highLow().catch(() => null)
                : Promise.resolve(null);
            return Promise.all([highLow, stream.api_dataLatest().catch(() => null)]).then(([extremes, latest]) => {
                if (this.streams.includes(stream)) {
                    this.refreshed(stream, extremes, latest);
                }
            });
        });
        return Promise.all(fetches).then(() => this.requestDraw(true));
    }

    refreshed() {}

    requestDraw(force = false) {
        this.forceDraw = this.forceDraw || force;
        if (this.frameId !== null || typeof requestAnimationFrame !== 'function') {
            return;
        }
        this.frameId = requestAnimationFrame(() => {
            this.frameId = null;
            const forced = this.forceDraw;
            this.forceDraw = false;
            try {
                this.draw(forced);
            } catch (error) {
                console.error(error);
            }
        });
    }

    cancelFrame() {
        if (this.frameId !== null && typeof cancelAnimationFrame === 'function') {
            cancelAnimationFrame(this.frameId);
        }
        this.frameId = null;
    }

    draw() {}

    resizeAndRedraw() {
        this.requestDraw(true);
        return Promise.resolve();
    }

    clean() {
        this.cancelFrame();
        super.clean();
    }

    // ---- Channel rules ----

    // The value passes the channel's high limit, or, without one, its low limit.
    static limitExceeded(channel, value) {
        if (channel.highLimit !== null && channel.highLimit !== undefined) {
            return value > channel.highLimit;
        }
        if (channel.lowLimit !== null && channel.lowLimit !== undefined) {
            return value < channel.lowLimit;
        }
        return false;
    }

    static hasLimit(channel) {
        return (channel.highLimit !== null && channel.highLimit !== undefined) ||
            (channel.lowLimit !== null && channel.lowLimit !== undefined);
    }

    // The symbol of the preferred unit in force at the time, or ''.
    static unitSymbol(stream, timestamp = null) {
        if (!stream || typeof stream.getUnit !== 'function') {
            return '';
        }
        const unit = stream.getUnit(timestamp);
        return (unit && Unit.calCoef_Unit2symbol(unit.preferred)) || '';
    }

    // A decoded status text (or list of texts) of the value, null for a channel without status texts.
    static statusText(channel, value) {
        const model = typeof channel.sensor.nameModelNumber === 'function' ? channel.sensor.nameModelNumber() || null
            : null;
        return Channel.statusValueLookup(model, channel.name, value, true);
    }

    // P significant digits from 1 on, P - 1 decimals below.
    static numberText(value, sigFigs) {
        if (typeof value !== 'number') {
            return String(value);
        }
        if (!Number.isFinite(value)) {
            return String(value);
        }
        return Math.abs(value) >= 1 ? value.toPrecision(sigFigs) : value.toFixed(Math.max(sigFigs - 1, 0));
    }

    // The first colour range that holds the value, or null.
    static rangeColor(ranges, value) {
        const range = (ranges || []).find((r) => r.min <= value && value <= r.max);
        return range ? range.color : null;
    }

    // ---- Saved form: the stream's names and the settings ----

    toJSON() {
        const stream = this.streams[0];
        const channel = stream ? stream.channel : null;
        return { channelName: channel ? channel.name : null, sensorName: channel ? channel.sensor.name : null,
                 deviceName: channel ? channel.sensor.device.name : null, config: this.config };
    }

    restoreJSON(data) {
        if (data && data.config) {
            this.configure(this.restoredConfig(data.config));
        }
        const stream = data ? ValueWidget.findSavedStream(data, this.type.streamTypes) : null;
        if (stream) {
            this.addStream(stream);
        }
        return Promise.resolve();
    }

    restoredConfig(config) {
        return config;
    }

    // Streams by global id with their channel's names, as the widgets of several streams save them.
    static streamNames(streams) {
        const names = {};
        for (const stream of streams) {
            const channel = stream.channel;
            names[stream.globalId] = { channelName: channel.name, sensorName: channel.sensor.name,
                                       deviceName: channel.sensor.device.name };
        }
        return names;
    }

    // Adds back each saved stream that still exists, in the saved order.
    static restoreStreams(widget, saved) {
        for (const names of Object.values(saved || {})) {
            const stream = ValueWidget.findSavedStream(names, widget.type.streamTypes);
            if (stream && !widget.streams.includes(stream)) {
                widget.addStream(stream);
            }
        }
    }

    // The channel's stream of one of the types, by device, sensor and channel name; null when any is missing.
    static findSavedStream(names, streamTypes) {
        if (!names || !names.deviceName || typeof quennix === 'undefined') {
            return null;
        }
        const device = quennix.deviceHierarchy[names.deviceName];
        const sensor = device && device.sensors[names.sensorName];
        const channel = sensor && sensor.channels[names.channelName];
        if (!channel) {
            return null;
        }
        const type = streamTypes.find((name) => channel.streams[name]);
        return type ? channel.streams[type] : null;
    }
};
