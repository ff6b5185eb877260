// The status indicator: a filled circle in the colour of the range that holds the latest value of one
// time-series stream. Until the user sets ranges, three are made from the stream's low and high values.
'use strict';

var StatusIndicator = class StatusIndicator extends ValueWidget {
    constructor(index, grid, gridster, placement) {
        super(index, grid, gridster, placement, quennix.widgetTypes.StatusIndicator);
        this.config = { title: 'Status Indicator', userSetTitle: false, userSetColorRanges: false, colorRanges: [] };
        this.titleElement.text(this.config.title);
        this.value = null;
        this.shownColor = null;
        this.lastDrawAt = -Infinity;
        this.laterTimer = null;
        this.canvas = jQuery('<canvas class="status-canvas"></canvas>');
        this.body.addClass('status-body').append(this.canvas);
    }

    defaultSize() {
        return { width: 6, height: 6, minWidth: 6, minHeight: 6 };
    }

    get configFormat() {
        return { color: { label: 'Color',
                          elements: [{ id: 'colorRanges', label: 'Ranges', type: 'ColorRangeList' }] } };
    }

    // Ranges that differ from the current ones in number or in any item are the user's from then on.
    configure(config) {
        if (Array.isArray(config.colorRanges) && config.userSetColorRanges === undefined &&
            StatusIndicator.rangesDiffer(config.colorRanges, this.config.colorRanges)) {
            config = { ...config, userSetColorRanges: true };
        }
        const report = super.configure(config);
        this.requestDraw(true);
        return report;
    }

    static rangesDiffer(a, b) {
        return a.length !== b.length ||
            a.some((range, i) => range.min !== b[i].min || range.max !== b[i].max || range.color !== b[i].color);
    }

    // Three equal ranges from the rounded low value, green, orange and red.
    static autoRanges(low, high) {
        const lo = Math.round(low);
        const delta = Math.round((Math.round(high) - lo) / 3);
        return StatusIndicator.COLORS.map((color, i) => ({ color, min: lo + i * delta, max: lo + (i + 1) * delta }));
    }

    streamRemoved() {
        this.value = null;
        if (!this.config.userSetColorRanges) {
            this.config.colorRanges = [];
        }
    }

    refreshed(stream, extremes, latest) {
        if (!this.config.userSetColorRanges && extremes && extremes.low && Number.isFinite(extremes.low.value) &&
            Number.isFinite(extremes.high.value)) {
            this.config.colorRanges = StatusIndicator.autoRanges(extremes.low.value, extremes.high.value);
            if (this.grid && this.grid.area && this.grid.area.settings && this.grid.activeWidget === this.index) {
                this.grid.area.settings.updateConfig();
            }
        }
        if (latest) {
            this.value = latest.value;
        }
    }

    jsonHandler(globalId, points) {
        this.ownStream(globalId);
        if (points && points.length > 0) {
            this.value = points[points.length - 1].value;
            this.requestDraw();
        }
    }

    // Whether to draw now, later (in how many ms) or not at all: only a new colour or a forced update draws, and
    // at most once in every 500 ms.
    static redrawDecision(color, shownColor, forced, now, lastDrawAt) {
        if (!forced && color === shownColor) {
            return { draw: false, later: null };
        }
        const wait = lastDrawAt + StatusIndicator.MIN_REDRAW_MS - now;
        return wait > 0 ? { draw: false, later: wait } : { draw: true, later: null };
    }

    draw(forced) {
        const color = this.value === null ? null : ValueWidget.rangeColor(this.config.colorRanges, this.value);
        const now = typeof performance !== 'undefined' ? performance.now() : Date.now();
        const decision = StatusIndicator.redrawDecision(color, this.shownColor, forced, now, this.lastDrawAt);
        if (decision.later !== null) {
            if (this.laterTimer === null) {
                this.laterTimer = setTimeout(() => {
                    this.laterTimer = null;
                    this.requestDraw(forced);
                }, decision.later);
            }
            return;
        }
        if (!decision.draw) {
            return;
        }
        const canvas = this.canvas[0];
        const width = Math.floor(this.body.width() || 0);
        const height = Math.floor(this.body.height() || 0);
        if (width < 1 || height < 1) {
            return;
        }
        canvas.width = width;
        canvas.height = height;
        const context = canvas.getContext('2d');
        context.clearRect(0, 0, width, height);
        if (color !== null) {
            context.fillStyle = color;
            context.beginPath();
            context.arc(width / 2, height / 2, Math.max(Math.min(width, height) / 2 - 5, 1), 0, 2 * Math.PI);
            context.fill();
        }
        this.shownColor = color;
        this.lastDrawAt = now;
    }

    clean() {
        clearTimeout(this.laterTimer);
        this.laterTimer = null;
        super.clean();
    }
};
StatusIndicator.COLORS = Object.freeze(['#00A98F', '#D57E00', '#EE3124']);
StatusIndicator.MIN_REDRAW_MS = 500;
