// The text chart: a table of the latest value, time and valid flag of up to 15 time-series streams, one row per
// stream in the order they were added.
'use strict';

var TextChart = class TextChart extends ValueWidget {
    constructor(index, grid, gridster, placement) {
        super(index, grid, gridster, placement, quennix.widgetTypes.TextChart);
        this.config = { title: 'Text Chart', sigFigs: 6, showTime: true, timeType: 'default', showUnits: true,
                        showValid: true };
        this.titleElement.text(this.config.title);
        this.latest = new Map(); // global id -> {value, timestamp, valid, min, max}
        this.rows = []; // the cells the last draw showed
        this.dataFont = null;
        this.longestText = 0;
        this.canvas = jQuery('<canvas class="text-chart-canvas"></canvas>');
        this.body.addClass('text-chart-body').append(this.canvas);
    }

    defaultSize() {
        return { width: 18, height: 12, minWidth: 12, minHeight: 12 };
    }

    get maxStreams() {
        return 15;
    }

    get configFormat() {
        const toggle = (id, label) => ({ id, label, type: 'Boolean', onText: 'On', offText: 'Off' });
        return { display: { label: 'Display', elements: [
            { id: 'sigFigs', label: 'Precision', type: 'Number', min: 1, max: 21, integer: true },
            toggle('showUnits', 'Units'),
            toggle('showTime', 'Time'),
            { id: 'timeType', label: 'Time Format', type: 'Select',
              values: [{ id: 'default', text: 'Standard' }, { id: 'unix', text: 'Unix' }] },
            toggle('showValid', 'Valid Flags')] } };
    }

    // The chart's title is its own: channels do not rename it.
    configure(config) {
        const report = DataWidget.prototype.configure.call(this, config);
        this.dataFont = null;
        this.requestDraw(true);
        return report;
    }

    addStream(stream) {
        if (this.streams.includes(stream)) {
            throw new Error(`stream already in the text chart: ${stream.globalId}`);
        }
        return super.addStream(stream);
    }

    streamRemoved(stream) {
        this.latest.delete(stream.globalId);
    }

    refreshed(stream, extremes, latest) {
        const entry = this.entry(stream);
        if (extremes && extremes.low && Number.isFinite(extremes.low.value)) {
            entry.min = Math.min(entry.min, extremes.low.value);
            entry.max = Math.max(entry.max, extremes.high.value);
        }
        if (latest) {
            Object.assign(entry, { value: latest.value, timestamp: latest.timestamp, valid: latest.valid });
        }
    }

    entry(stream) {
        if (!this.latest.has(stream.globalId)) {
            this.latest.set(stream.globalId,
                            { value: null, timestamp: null, valid: null, min: Infinity, max: -Infinity });
        }
        return this.latest.get(stream.globalId);
    }

    jsonHandler(globalId, points) {
        const stream = this.ownStream(globalId, 'cannot handle data from stream:');
        if (!points || points.length === 0) {
            return;
        }
        const entry = this.entry(stream);
        for (const point of points) {
            entry.min = Math.min(entry.min, point.value);
            entry.max = Math.max(entry.max, point.value);
        }
        const last = points[points.length - 1];
        Object.assign(entry, { value: last.value, timestamp: last.timestamp, valid: last.valid });
        this.requestDraw();
    }

    // ---- Cells ----

    static columns(config) {
        return ['Channel', ...(config.showTime ? ['Time'] : []), 'Data', ...(config.showValid ? ['Valid'] : [])];
    }

    static channelLines(channel) {
        const device = channel.sensor.device;
        return [...(device.local ? [] : [device.prettyName || device.name]), channel.sensor.prettyName,
                Channel.prettyName(channel.name)];
    }

    static dataText(stream, entry, config) {
        if (!entry || entry.value === null || entry.value === undefined) {
            return '';
        }
        const value = entry.value;
        const channel = stream.channel;
        const status = ValueWidget.statusText(channel, value);
        if (typeof status === 'string') {
            return status;
        }
        if (ValueWidget.limitExceeded(channel, value)) {
            return 'LIMIT EXCEEDED';
        }
        const sigFigs = Number(config.sigFigs) || 6;
        let text = Number.isInteger(value) ? String(value) : ValueWidget.numberText(value, sigFigs);
        const symbol = config.showUnits ? ValueWidget.unitSymbol(stream, entry.timestamp) : '';
        if (symbol) {
            text += ` ${symbol}`;
        }
        return text;
    }

    static timeLines(timestamp, timeType) {
        if (!timestamp) {
            return [];
        }
        if (timeType === 'unix') {
            return [String(timestamp.microseconds)];
        }
        const micro = timestamp.nanoRemainderStr.substring(0, 6);
        return [timestamp.strftime('%b %d %Y'), `${timestamp.strftime('%T')}.${micro}`];
    }

    static rowsOf(streams, latest, config) {
        return streams.map((stream) => {
            const entry = latest.get(stream.globalId);
            const valid = entry && (entry.valid === Stream.ValidFlag.valid || entry.valid === Stream.ValidFlag.invalid)
                ? entry.valid : null;
            return { channel: TextChart.channelLines(stream.channel),
                     time: config.showTime ? TextChart.timeLines(entry && entry.timestamp, config.timeType) : null,
                     data: TextChart.dataText(stream, entry, config), valid: config.showValid ? valid : null };
        });
    }

    // ---- Drawing ----

    draw() {
        const canvas = this.canvas[0];
        const width = Math.floor(this.body.width() || 0);
        const height = Math.floor(this.body.height() || 0);
        if (width < 1 || height < 1) {
            return;
        }
        if (canvas.width !== width || canvas.height !== height) {
            canvas.width = width;
            canvas.height = height;
            this.dataFont = null;
        }
        const profile = Quennix.skin.getProfile(quennix.settings && quennix.settings.theme);
        const skin = { ...Quennix.skin.light.textChart, ...profile.textChart };
        const context = canvas.getContext('2d');
        this.rows = TextChart.rowsOf(this.streams, this.latest, this.config);
        const columns = TextChart.columns(this.config);
        const padding = 20;
        const header = 50;
        const columnWidth = (width - 2 * padding) / columns.length;
        const labelFont = Math.min(15, columnWidth / 8);
        const longest = Math.max(0, ...this.rows.map((row) => row.data.length));
        if (this.dataFont === null || longest > this.longestText) {
            context.font = '100px "Open Sans"';
            const widest = Math.max(1, ...this.rows.map((row) => context.measureText(row.data).width));
            this.dataFont = Math.max(8, Math.min(25, 100 * (columnWidth - 10) / widest));
            this.longestText = longest;
        }
        context.clearRect(0, 0, width, height);
        context.fillStyle = skin.headerFill;
        context.fillRect(padding, padding, width - 2 * padding, header);
        context.fillStyle = skin.textColor;
        context.textBaseline = 'middle';
        context.textAlign = 'center';
        context.font = `bold ${labelFont}px "Open Sans"`;
        columns.forEach((name, i) => context.fillText(name, padding + (i + 0.5) * columnWidth, padding + header / 2));
        let top = padding + header;
        this.rows.forEach((row, r) => {
            const lines = Math.max(row.channel.length, row.time ? row.time.length : 0, 1);
            const rowHeight = lines * this.dataFont + 20;
            context.fillStyle = r % 2 === 0 ? skin.evenFill : skin.oddFill;
            context.fillRect(padding, top, width - 2 * padding, rowHeight);
            context.fillStyle = skin.textColor;
            let column = 0;
            const cellLines = (texts, font) => {
                context.font = `${font}px "Open Sans"`;
                texts.forEach((text, i) => context.fillText(text, padding + (column + 0.5) * columnWidth,
                                                            top + 10 + (i + 0.5) * (rowHeight - 20) / texts.length));
                column += 1;
            };
            cellLines(row.channel, labelFont);
            if (row.time) {
                cellLines(row.time, labelFont);
            }
            cellLines([row.data], this.dataFont);
            if (this.config.showValid) {
                if (row.valid !== null) {
                    context.fillStyle = row.valid === Stream.ValidFlag.valid ? profile.legendTextValidColor
                        : profile.legendTextInvalidColor;
                    context.beginPath();
                    context.arc(padding + (column + 0.5) * columnWidth, top + rowHeight / 2, 0.2 * rowHeight, 0,
                                2 * Math.PI);
                    context.fill();
                }
            }
            context.strokeStyle = skin.lineColor;
            context.strokeRect(padding, top, width - 2 * padding, rowHeight);
            top += rowHeight;
        });
    }

    // ---- Saved form: every stream's names and the settings ----

    toJSON() {
        const streams = ValueWidget.streamNames(this.streams);
        return { config: this.config, streams };
    }

    restoreJSON(data) {
        if (data && data.config) {
            this.configure(data.config);
        }
        ValueWidget.restoreStreams(this, data && data.streams);
        return Promise.resolve();
    }
};
