// The numeric display (latest value of a time-series stream as a number, a status text or list, with its valid
// flag) and the matrix display (the latest matrix of a matrix stream as a grid of numbers).
'use strict';

var NumericDisplay = class NumericDisplay extends ValueWidget {
    constructor(index, grid, gridster, placement, type = quennix.widgetTypes.NumericDisplay) {
        super(index, grid, gridster, placement, type);
        this.config = { title: type.title, userSetTitle: false, sigFigs: 6, colorRanges: [] };
        this.titleElement.text(this.config.title);
        this.point = null;
        this.content = null; // what the last draw showed: {kind, text | lines | rows, color, valid}
        this.exportModal = null;
        this.canvas = jQuery('<canvas class="numeric-canvas"></canvas>');
        this.body.addClass('numeric-body').append(this.canvas);
        if (this.isMatrix) {
            this.addTask(new WidgetTask(this, 'icon-download', 'Export Data', () => this.exportData(), 'export'));
        }
    }

    get isMatrix() {
        return this.type.key === 'MatrixDisplay';
    }

    defaultSize() {
        return { width: 12, height: 6, minWidth: 6, minHeight: 6 };
    }

    get streamKinds() {
        return { kinds: ['TimeseriesStream', 'MatrixStream'],
                 refusal: 'cannot add a stream that is not Timeseries or Matrix data' };
    }

    get configFormat() {
        const format = { display: { label: 'Display', elements: [
            { id: 'sigFigs', label: 'Precision', type: 'Number', min: 1, max: 21, integer: true }] } };
        if (!this.isMatrix) {
            format.color = { label: 'Color',
                             elements: [{ id: 'colorRanges', label: 'Ranges', type: 'ColorRangeList' }] };
        }
        return format;
    }

    configure(config) {
        const report = super.configure(config);
        this.requestDraw(true);
        return report;
    }

    streamRemoved() {
        this.point = null;
    }

    refreshed(stream, extremes, latest) {
        if (latest) {
            this.point = latest;
        }
    }

    jsonHandler(globalId, points) {
        this.ownStream(globalId);
        if (points && points.length > 0) {
            this.point = points[points.length - 1];
            this.requestDraw();
        }
    }

    // ---- What is shown ----

    // A number with a leading blank where no minus sign stands.
    static numberText(value, sigFigs) {
        const text = ValueWidget.numberText(value, sigFigs);
        return text.startsWith('-') ? text : ` ${text}`;
    }

    // The content of a point: a status text or list, "LIMIT EXCEEDED", a number (with the unit symbol when the
    // channel has no limits), or a matrix's rows of numbers; with the colour of its range and its valid state.
    static content(stream, point, config, labelColor) {
        if (!stream || !point) {
            return null;
        }
        const sigFigs = Number(config.sigFigs) || 6;
        const valid = point.valid === Stream.ValidFlag.valid || point.valid === Stream.ValidFlag.invalid
            ? point.valid : null;
        if (Array.isArray(point.value)) {
            const rows = Array.isArray(point.value[0]) ? point.value : [point.value];
            return { kind: 'matrix', rows: rows.map((row) => row.map((v) => NumericDisplay.numberText(v, sigFigs))),
                     color: labelColor, valid };
        }
        const value = point.value;
        const color = ValueWidget.rangeColor(config.colorRanges, value) || labelColor;
        const channel = stream.channel;
        const status = ValueWidget.statusText(channel, value);
        if (Array.isArray(status)) {
            return { kind: 'list', lines: status, color, valid };
        }
        if (status !== null) {
            return { kind: 'text', text: status, color, valid };
        }
        if (ValueWidget.limitExceeded(channel, value)) {
            return { kind: 'text', text: 'LIMIT EXCEEDED', color, valid };
        }
        let text = NumericDisplay.numberText(value, sigFigs);
        const symbol = ValueWidget.hasLimit(channel) ? '' : ValueWidget.unitSymbol(stream, point.timestamp);
        if (symbol) {
            text += ` ${symbol}`;
        }
        return { kind: 'text', text, color, valid };
    }

    // Cells of a rows x columns grid centred in the canvas; each text is scaled to 80 % of the cell width times
    // its length against the longest, and to at most 65 % of the cell height.
    static matrixLayout(rows, width, height, measure) {
        const count = rows.length;
        const columns = Math.max(...rows.map((row) => row.length), 1);
        const cellWidth = width / columns;
        const cellHeight = height / Math.max(count, 1);
        const longest = Math.max(...rows.flat().map((text) => text.length), 1);
        const cells = [];
        rows.forEach((row, r) => row.forEach((text, c) => {
            const target = 0.8 * cellWidth * (text.length / longest);
            const size = Math.min(0.65 * cellHeight, measure ? measure(text, target) : target);
            cells.push({ text, x: (c + 0.5) * cellWidth, y: (r + 0.5) * cellHeight, size });
        }));
        return cells;
    }

    // ---- Drawing ----

    draw() {
        const canvas = this.canvas[0];
        const ratio = (typeof window !== 'undefined' && window.devicePixelRatio) || 1;
        const width = Math.floor((this.body.width() || 0) * ratio);
        const height = Math.floor((this.body.height() || 0) * ratio);
        if (width < 1 || height < 1) {
            return;
        }
        canvas.width = width;
        canvas.height = height;
        const context = canvas.getContext('2d');
        const skin = Quennix.skin.getProfile(quennix.settings && quennix.settings.theme);
        this.content = NumericDisplay.content(this.streams[0], this.point, this.config, skin.text.labelHex);
        context.clearRect(0, 0, width, height);
        if (!this.content) {
            return;
        }
        let left = 0;
        if (this.content.valid !== null) {
            const color = this.content.valid === Stream.ValidFlag.valid ? skin.legendTextValidColor
                : skin.legendTextInvalidColor;
            context.fillStyle = color;
            context.beginPath();
            context.arc(20 * ratio, height / 2, 10 * ratio, 0, 2 * Math.PI);
            context.fill();
            left = 40 * ratio;
        }
        context.fillStyle = this.content.color;
        context.textBaseline = 'middle';
        const fit = (text, targetWidth) => {
            context.font = '100px "Open Sans"';
            return 100 * targetWidth / Math.max(context.measureText(text).width, 1);
        };
        if (this.content.kind === 'matrix') {
            context.textAlign = 'center';
            for (const cell of NumericDisplay.matrixLayout(this.content.rows, width - left, height, fit)) {
                context.font = `${cell.size}px "Open Sans"`;
                context.fillText(cell.text, left + cell.x, cell.y);
            }
        } else if (this.content.kind === 'list') {
            context.textAlign = 'left';
            const cell = Math.min(25 * ratio, height / this.content.lines.length);
            this.content.lines.forEach((line, i) => {
                context.font = `${cell * 0.8}px "Open Sans"`;
                context.fillText(line, left + 5 * ratio, (i + 0.5) * cell);
            });
        } else {
            context.textAlign = 'center';
            const size = Math.min(fit(this.content.text, 0.9 * (width - left)), 0.65 * height);
            context.font = `${size}px "Open Sans"`;
            context.fillText(this.content.text, left + (width - left) / 2, height / 2);
        }
    }

    // ---- Matrix export ----

    // The stream's span: its earliest partition start to its latest time (partition end or a later point).
    static exportRange(partitions, lastPoint, launch, now) {
        let earliest = null;
        let latest = null;
        for (const partition of partitions) {
            earliest = earliest === null || partition.startTime.lt(earliest) ? partition.startTime : earliest;
            latest = latest === null || partition.endTime.gt(latest) ? partition.endTime : latest;
        }
        if (lastPoint && (latest === null || lastPoint.gt(latest))) {
            latest = lastPoint;
        }
        earliest = earliest || latest || launch;
        latest = latest || earliest;
        const start = launch.gt(latest) ? earliest : NerimTimestamp.max(launch, earliest);
        const end = now.lt(earliest) ? latest : NerimTimestamp.min(now, latest);
        return { earliest, latest, start, end };
    }

    exportData() {
        const stream = this.streams[0];
        if (!stream) {
            return Promise.resolve();
        }
        return stream.api_getPartitionInfo().then((partitions) => {
            const range = NumericDisplay.exportRange(Array.from(partitions), this.point && this.point.timestamp,
                                                     quennix.launchTime, NerimTimestamp.now());
            this.exportModal = new DataExportModal([stream], range.start, range.end, {
                changeTimeRange: true, minStartTime: range.earliest, maxEndTime: range.latest });
            this.exportModal.show();
        }).catch((error) => console.error(error));
    }
};
