// The gauges (linear, radial, thermometer): the latest value of one time-series stream on a scale worked out from
// the values seen or the set range, with colour ranges and the channel's limits.
'use strict';

// The gauge library finds a gauge's drawing class by the name of its constructor, which its minified build
// shortens to "t" (a global of another library, too): each class gets its own name back.
for (const name of ['RadialGauge', 'LinearGauge']) {
    if (typeof window[name] === 'function' && window[name].name !== name) {
        Object.defineProperty(window[name], 'name', { value: name, configurable: true });
    }
}

var CanvasGaugeBase = class CanvasGaugeBase extends ValueWidget {
    constructor(index, grid, gridster, placement, type) {
        super(index, grid, gridster, placement, type);
        this.config = { title: type.title, userSetTitle: false, numTicks: 6, min: 0, max: 100, autoRange: true,
                        colorRanges: [] };
        this.titleElement.text(this.config.title);
        this.value = null;
        this.seenMin = Infinity;
        this.seenMax = -Infinity;
        this.shown = null; // what the gauge was last drawn with: scale, highlights, unit
        this.limitShown = false;
        this.gauge = null;
        this.canvas = jQuery('<canvas class="gauge-canvas"></canvas>');
        this.limitElement = jQuery('<div class="limit-exceeded" style="display: none;">LIMIT EXCEEDED</div>');
        this.body.addClass('gauge-body').append(this.canvas, this.limitElement);
    }

    defaultSize() {
        return { width: 12, height: 6, minWidth: 6, minHeight: 6 };
    }

    get configFormat() {
        return {
            display: { label: 'Display', elements: [
                { id: 'numTicks', label: 'Major Ticks', type: 'Number', min: 2, max: 20, integer: true },
                ...this.displayElements] },
            range: { label: 'Range', disable: { id: 'autoRange', label: 'Auto Range' }, elements: [
                { id: 'min', label: 'Minimum', type: 'Number' }, { id: 'max', label: 'Maximum', type: 'Number' }] },
            color: { label: 'Color', elements: [{ id: 'colorRanges', label: 'Ranges', type: 'ColorRangeList' }] },
        };
    }

    get displayElements() {
        return [];
    }

    configure(config) {
        const { report, update } = CanvasGaugeBase.checkConfig(config);
        super.configure(update);
        this.requestDraw(true);
        return report;
    }

    // The settings that may be taken: a colour range whose min is not below its max drops it and the ranges after
    // it; with a fixed range, a min not below the max leaves autoRange, min and max as they were.
    static checkConfig(config) {
        const errors = {};
        const update = { ...config };
        if (Array.isArray(config.colorRanges)) {
            const bad = config.colorRanges.findIndex((range) => !(range.min < range.max));
            if (bad !== -1) {
                errors.colorRanges = 'the minimum must be below the maximum';
                update.colorRanges = config.colorRanges.slice(0, bad);
            }
        }
        if (config.autoRange === false && !(Number(config.min) < Number(config.max))) {
            errors.min = 'the minimum must be below the maximum';
            errors.max = 'the maximum must be above the minimum';
            delete update.autoRange;
            delete update.min;
            delete update.max;
        }
        return { report: { valid: Object.keys(errors).length === 0, errors }, update };
    }

    // JSON keeps no infinities: a null min or max is the "nothing seen" end of its side.
    restoredConfig(config) {
        return { ...config, min: config.min === null ? Infinity : config.min,
                 max: config.max === null ? -Infinity : config.max };
    }

    // ---- Scale ----

    // The major ticks ({labels, values}) and the gauge's range over [min, max]; trueMin and trueMax are the values
    // the auto range must keep inside. A fixed range is the scale's ends as set; the auto range's ends are tidied.
    static scale(min, max, numTicks, autoRange, trueMin = min, trueMax = max) {
        if (!Number.isFinite(min) || !Number.isFinite(max)) {
            min = 0;
            max = 100;
        }
        if (min === max) {
            min = Math.round(min - 1);
            max = Math.round(max + 1);
        }
        if (autoRange) {
            ({ min, max } = CanvasGaugeBase.tidyRange(min, max, trueMin, trueMax));
        }
        const values = ScaleTicks.even(min, max, numTicks);
        const labels = CanvasGaugeBase.tickLabels(values);
        const first = values[0];
        const last = values[values.length - 1];
        return { labels, values, minValue: first, maxValue: last,
                 minorStep: (last - first) / (values.length - 1) / 10 };
    }

    // Seen values to one decimal, at least a unit apart; a span of 10 or more out to multiples of 10.
    static tidyRange(min, max, trueMin, trueMax) {
        min = Math.round(min * 10) / 10;
        max = Math.round(max * 10) / 10;
        if (min === max) {
            min -= 1;
            max += 1;
        }
        if (max - min >= 10) {
            let low = Math.floor(min / 10) * 10;
            let high = Math.ceil(max / 10) * 10;
            if (low > trueMin) {
                low -= 10;
            }
            if (high < trueMax) {
                high += 10;
            }
            min = low;
            max = high;
        }
        return { min, max };
    }

    static tickLabels(values) {
        return ScaleTicks.labels(values);
    }

    // The colour ranges over the scale, clipped to it.
    static highlights(ranges, first, last) {
        return (ranges || []).filter((range) => range.max > first && range.min < last)
            .map((range) => ({ from: Math.max(range.min, first), to: Math.min(range.max, last), color: range.color }));
    }

    currentScale() {
        const auto = this.config.autoRange;
        const min = auto ? this.seenMin : this.config.min;
        const max = auto ? this.seenMax : this.config.max;
        const ticks = Number(this.config.numTicks) || 6;
        // Worked out again only when it changes: its labels take a search for their digits, and it is asked
        // for at every frame.
        const key = `${min} ${max} ${ticks} ${auto}`;
        if (this.scaleKey !== key) {
            this.scaleKey = key;
            this.scaleShown = CanvasGaugeBase.scale(min, max, ticks, auto, min, max);
        }
        return this.scaleShown;
    }

    // ---- Data ----

    streamRemoved() {
        this.value = null;
        this.seenMin = Infinity;
        this.seenMax = -Infinity;
    }

    refreshed(stream, extremes, latest) {
        if (extremes && extremes.low && Number.isFinite(extremes.low.value)) {
            this.seenMin = Math.min(this.seenMin, extremes.low.value);
            this.seenMax = Math.max(this.seenMax, extremes.high.value);
        }
        if (latest) {
            this.takeValue(latest.value);
        }
    }

    jsonHandler(globalId, points, interval, minIndex, maxIndex) {
        this.ownStream(globalId);
        if (!points || points.length === 0) {
            return;
        }
        for (const at of [minIndex, maxIndex]) {
            const point = points[at];
            if (point) {
                this.widen(point.value);
            }
        }
        this.takeValue(points[points.length - 1].value);
    }

    takeValue(value) {
        this.widen(value);
        this.value = value;
        this.requestDraw();
    }

    // A value outside the seen range widens it and redraws the scale.
    widen(value) {
        if (!Number.isFinite(value)) {
            return;
        }
        if (value < this.seenMin || value > this.seenMax) {
            this.seenMin = Math.min(this.seenMin, value);
            this.seenMax = Math.max(this.seenMax, value);
            this.forceDraw = true;
        }
    }

    // ---- Drawing ----

    gaugeOptions() {
        const skin = Quennix.skin.getProfile(quennix.settings && quennix.settings.theme).gauge;
        return { renderTo: this.canvas[0], animationRule: 'linear', animationDuration: 10, valueBox: false,
                 fontNumbers: 'Open Sans', fontTitle: 'Open Sans', fontUnits: 'Open Sans', fontValue: 'Open Sans',
                 colorPlate: skin.background, colorMajorTicks: skin.majorTicks, colorMinorTicks: skin.minorTicks,
                 colorNumbers: skin.text, colorUnits: skin.text, borders: false, minorTicks: 10, strokeTicks: true,
                 exactTicks: false };
    }

    // The library's gauge class for the widget.
    makeGauge() {
        throw new Error('CanvasGaugeBase#makeGauge is not implemented');
    }

    draw(forced) {
        const width = Math.floor(this.body.width() || 0);
        const height = Math.floor(this.body.height() || 0);
        if (width < 1 || height < 1) {
            return;
        }
        const scale = this.currentScale();
        const stream = this.streams[0];
        const unit = ValueWidget.unitSymbol(stream);
        const highlights = CanvasGaugeBase.highlights(this.config.colorRanges, scale.minValue, scale.maxValue);
        const shape = JSON.stringify([scale.labels, highlights, unit, width, height, this.config.visualRange]);
        if (!this.gauge || forced || !this.shown || this.shown !== shape) {
            const options = { ...this.gaugeOptions(), width, height, minValue: scale.minValue, maxValue: scale.maxValue,
                              majorTicks: scale.labels, highlights, units: unit };
            this.drawScale(options);
            this.shown = shape;
        }
        const exceeded = stream && this.value !== null && ValueWidget.limitExceeded(stream.channel, this.value);
        this.limitShown = Boolean(exceeded);
        this.limitElement.toggle(this.limitShown);
        const needle = this.value === null || exceeded || !Number.isFinite(this.value) ? scale.minValue : this.value;
        this.gauge.value = needle;
    }

    // The gauge drawn with its labels fitted: the library places them, so they are measured as it draws them, then
    // their font shrinks (to 6 pixels at least) until none is cut at the canvas's edges, and labels that would
    // overlap are left out (their ticks stay), the first and the last kept.
    drawScale(options) {
        const labels = options.majorTicks;
        let font = options.fontNumbersSize || CanvasGaugeBase.NUMBERS_SIZE;
        let drawn = this.renderGauge({ ...options, fontNumbersSize: font }, labels);
        const canvas = this.canvas[0];
        if (!drawn || !canvas) {
            return;
        }
        const bounds = { left: 0, right: canvas.width, top: 0, bottom: canvas.height };
        const measured = drawn.filter(Boolean);
        const scale = ScaleTicks.fittingScale(measured, bounds);
        if (scale < 1 && measured.length > 0) {
            const pixels = measured[0].box.bottom - measured[0].box.top;
            font = Math.floor(font * Math.max(scale, CanvasGaugeBase.SMALLEST_NUMBERS / pixels) * 10) / 10;
            drawn = this.renderGauge({ ...options, fontNumbersSize: font }, labels);
        }
        const keep = ScaleTicks.apart(drawn.map((label) => (label ? label.box : CanvasGaugeBase.NO_BOX)));
        if (keep.some((kept) => !kept)) {
            this.renderGauge({ ...options, fontNumbersSize: font,
                               majorTicks: labels.map((label, i) => (keep[i] ? label : '')) }, []);
        }
    }

    // Draws (or redraws) the gauge; the labels among the texts it draws, in the order given, each {x, y, box} in
    // the canvas's pixels or null when not drawn; null where the page has no 2D canvas to watch.
    renderGauge(options, labels) {
        const draw = () => {
            if (this.gauge) {
                this.gauge.update(options);
            } else {
                this.gauge = CanvasGaugeBase.balanceSaves(this.makeGauge(options));
                this.gauge.draw();
            }
        };
        if (typeof CanvasRenderingContext2D === 'undefined') {
            draw();
            return null;
        }
        const drawn = labels.map(() => null);
        const prototype = CanvasRenderingContext2D.prototype;
        const fillText = prototype.fillText;
        prototype.fillText = function watched(text, x, y, ...rest) {
            const i = labels.indexOf(String(text));
            if (i >= 0) {
                const transform = this.getTransform();
                const at = transform.transformPoint(new DOMPoint(x, y));
                const zoom = Math.hypot(transform.a, transform.b);
                const size = (Number((/([\d.]+)px/.exec(this.font) || [])[1]) || 10) * zoom;
                drawn[i] = { x: at.x, y: at.y, box: ScaleTicks.textBox(at.x, at.y, this.measureText(text).width * zoom,
                                                                      size, this.textAlign, this.textBaseline) };
            }
            return fillText.call(this, text, x, y, ...rest);
        };
        try {
            draw();
        } finally {
            prototype.fillText = fillText;
        }
        return drawn;
    }

    // The gauge library saves drawing states on its canvases' contexts that it never restores, two or more a frame:
    // each stayed on the context for the gauge's life, hundreds a second while values arrive. Each frame ends with
    // the contexts back at the depth it started with, the state the library's next frame starts from anyway.
    static balanceSaves(gauge) {
        const draw = gauge.draw;
        gauge.draw = function balancedDraw(...args) {
            const contexts = [this.canvas && this.canvas.context, this.canvas && this.canvas.contextClone]
                .filter(Boolean).map(CanvasGaugeBase.countedSaves);
            const depths = contexts.map((counted) => counted.depth);
            try {
                return draw.apply(this, args);
            } finally {
                contexts.forEach((counted, i) => counted.unwindTo(depths[i]));
            }
        };
        return gauge;
    }

    // The context's saves and restores counted: {depth, unwindTo(depth)}.
    static countedSaves(context) {
        let counted = CanvasGaugeBase.saveCounts.get(context);
        if (!counted) {
            const { save, restore } = context;
            counted = {
                depth: 0,
                unwindTo(depth) {
                    while (counted.depth > depth) {
                        context.restore();
                    }
                },
            };
            context.save = function countedSave() {
                counted.depth += 1;
                return save.call(this);
            };
            context.restore = function countedRestore() {
                counted.depth = Math.max(0, counted.depth - 1);
                return restore.call(this);
            };
            CanvasGaugeBase.saveCounts.set(context, counted);
        }
        return counted;
    }

    clean() {
        if (this.gauge) {
            this.gauge.destroy();
            this.gauge = null;
        }
        super.clean();
    }
};
CanvasGaugeBase.NUMBERS_SIZE = 20; // the gauge library's own size of the numbers' font
CanvasGaugeBase.SMALLEST_NUMBERS = 6; // pixels
CanvasGaugeBase.NO_BOX = Object.freeze({ left: -Infinity, right: -Infinity, top: -Infinity, bottom: -Infinity });
CanvasGaugeBase.saveCounts = new WeakMap();
