// The FFT gauge: the amplitude spectra of up to eight time-series streams over a shared frequency axis, live or
// of a fetched time box, with zoom, pan, band selection and the amplitude under the pointer.
// `streams` is the gauge's FFTGaugeStreams (its getStreams() lists the FFTGaugeStreams in order); the widget's
// getStreams() gives the page streams, as every widget's does.
'use strict';

// The pointer's states: idle, reset, select, pan, zoom, each with its own listeners on the GL canvas.
class FFTGaugeInput {
    constructor(gauge) {
        this.gauge = gauge;
        this.state = null;
        this.listeners = [];
        this.press = null; // {buttons, held, touch}
        this.pressTimer = null;
        this.doubleTimer = null;
        this.points = null; // select: {start, end}
        this.last = null; // pan: previous fraction; zoom: previous touches
        this.enter('idle');
    }

    get canvas() {
        return this.gauge.glCanvas[0];
    }

    listen(type, handler) {
        this.canvas.addEventListener(type, handler, { passive: false });
        this.listeners.push([type, handler]);
    }

    enter(name, event) {
        for (const [type, handler] of this.listeners) {
            this.canvas.removeEventListener(type, handler);
        }
        this.listeners = [];
        this.state = name;
        FFTGaugeInput.STATES[name].call(this, event);
    }

    getSelectionData() {
        return this.state === 'select' ? this.points : null;
    }

    // The pointer's fraction of the graph width, clamped to 0..1.
    fraction(clientX) {
        const box = this.canvas.getBoundingClientRect();
        const width = this.gauge.graphWidth;
        return width > 0 ? Math.min(1, Math.max(0, (clientX - box.left - FFTGauge.LEFT) / width)) : 0;
    }

    static point(event) {
        return event.touches && event.touches.length ? event.touches[0] : event;
    }

    clean() {
        for (const [type, handler] of this.listeners) {
            this.canvas.removeEventListener(type, handler);
        }
        this.listeners = [];
        clearTimeout(this.pressTimer);
        clearTimeout(this.doubleTimer);
    }
}

FFTGaugeInput.STATES = Object.freeze({
    idle() {
        this.gauge.setCursor('crosshair');
        const down = (event) => {
            if (event.touches && event.touches.length === 2) {
                event.preventDefault();
                this.enter('zoom', event);
                return;
            }
            if (this.doubleTimer !== null) {
                clearTimeout(this.doubleTimer);
                this.doubleTimer = null;
                this.press = null;
                this.enter('reset');
                return;
            }
            this.press = { buttons: event.buttons, button: event.button, shift: event.shiftKey, held: false,
                           touch: Boolean(event.touches), x: FFTGaugeInput.point(event).clientX };
            this.doubleTimer = setTimeout(() => {
                this.doubleTimer = null;
                if (this.press) {
                    this.press.held = true;
                }
            }, FFTGauge.PRESS_MS);
        };
        const move = (event) => {
            if (!this.press) {
                return;
            }
            const x = FFTGaugeInput.point(event).clientX;
            if (x === this.press.x) {
                return;
            }
            const held = this.press.held;
            clearTimeout(this.doubleTimer);
            this.doubleTimer = null;
            const press = this.press;
            this.press = null;
            const right = press.button === 2 || (press.buttons & 2) !== 0;
            if (right || (press.shift && !press.touch) || (press.touch && held)) {
                this.points = { start: this.fraction(press.x), end: this.fraction(x) };
                this.enter('select');
            } else if (!held) {
                this.last = this.fraction(press.x);
                this.enter('pan');
                this.gauge.pan(this.last - this.fraction(x));
                this.last = this.fraction(x);
                this.gauge.frameRequest();
            }
        };
        const up = () => {
            this.press = null;
        };
        this.listen('mousedown', down);
        this.listen('touchstart', down);
        this.listen('mousemove', move);
        this.listen('touchmove', move);
        this.listen('mouseup', up);
        this.listen('touchend', up);
        this.listen('wheel', (event) => this.enter('zoom', event));
    },

    reset() {
        this.gauge.resetZoom();
        this.gauge.frameRequest();
        this.enter('idle');
    },

    select() {
        this.gauge.setCursor('crosshair');
        const move = (event) => {
            this.points.end = this.fraction(FFTGaugeInput.point(event).clientX);
            this.gauge.frameRequest();
        };
        const up = () => {
            const { start, end } = this.points;
            this.points = null;
            this.enter('idle');
            this.gauge.selectArea(Math.min(start, end), Math.max(start, end));
            this.gauge.frameRequest();
        };
        this.listen('mousemove', move);
        this.listen('touchmove', move);
        this.listen('mouseup', up);
        this.listen('touchend', up);
        this.listen('contextmenu', (event) => event.preventDefault());
        this.gauge.frameRequest();
    },

    pan() {
        this.gauge.setCursor('-webkit-grabbing');
        const move = (event) => {
            const now = this.fraction(FFTGaugeInput.point(event).clientX);
            this.gauge.pan(this.last - now);
            this.last = now;
            this.gauge.frameRequest();
        };
        const up = () => this.enter('idle');
        this.listen('mousemove', move);
        this.listen('touchmove', move);
        this.listen('mouseup', up);
        this.listen('touchend', up);
        this.listen('contextmenu', (event) => event.preventDefault());
    },

    zoom(event) {
        if (event && event.type === 'wheel') {
            event.preventDefault();
            const box = this.canvas.getBoundingClientRect();
            const width = box.width || 1;
            const focus = (event.clientX - box.left) / width - FFTGauge.LEFT / width;
            this.gauge.zoomX(focus, (event.deltaY < 0 ? 1 : -1) * FFTGauge.WHEEL_ZOOM);
            this.gauge.frameRequest();
            this.enter('idle');
            return;
        }
        const xs = (touches) => [touches[0].clientX, touches[1].clientX];
        this.last = event && event.touches ? xs(event.touches) : null;
        const move = (e) => {
            e.preventDefault();
            if (!e.touches || e.touches.length !== 2 || !this.last) {
                return;
            }
            const now = xs(e.touches);
            const before = this.last;
            this.last = now;
            const box = this.canvas.getBoundingClientRect();
            const width = box.width || 1;
            const left = Math.sign(now[0] - before[0]);
            const right = Math.sign(now[1] - before[1]);
            if (left - right !== 0) {
                const focus = ((before[0] + before[1] + now[0] + now[1]) / 4 - box.left) / width - FFTGauge.LEFT / width;
                const direction = before[0] < before[1] ? -1 : 1;
                const separation = (now[0] - now[1]) - (before[0] - before[1]);
                this.gauge.zoomX(focus, direction * 0.0025 * separation);
            } else {
                this.gauge.pan(((before[0] + before[1]) / 2 - (now[0] + now[1]) / 2) / width);
            }
            this.gauge.frameRequest();
        };
        const end = (e) => {
            if (e.touches && e.touches.length === 1) {
                this.last = this.fraction(e.touches[0].clientX);
                this.enter('pan');
            } else if (!e.touches || e.touches.length === 0) {
                this.enter('idle');
            }
        };
        this.listen('touchmove', move);
        this.listen('touchend', end);
        this.listen('contextmenu', (e) => e.preventDefault());
    },
});

var FFTGauge = class FFTGauge extends WebGlWidget {
    constructor(index, grid, gridster, placement) {
        super(index, grid, gridster, placement, quennix.widgetTypes.FFTGauge);
        this.config = { title: 'FFT Gauge', userSetTitle: false, fftSize: 2048, windowFunction: 'hamming',
                        logScale: false, method: false, showLegend: true, yRange: false, yMin: 0, yMax: 1 };
        this.titleElement.text(this.config.title);
        this.streams = new FFTGaugeStreams(this);
        this.pointerX = null;
        this.range = FFTGauge.emptyRange();
        this.channelsAreFrozen = false;
        this.availableChannels = null;
        this.restoring = false; // streams come back one by one; one fetch follows
        this.view = { zoom: { start: 0, end: 0 }, select: { start: 0, end: 0, active: false } };
        this.gl = null;
        this.programs = null;
        this.exportModal = null;
        this.container = jQuery('<div class="widget-fft-gauge"></div>');
        this.wrap = jQuery('<div class="widget-fft-gauge-canvas-wrap"></div>');
        this.glCanvas = jQuery('<canvas class="gee-el" tabindex="0"></canvas>');
        this.textCanvas = jQuery('<canvas class="to-dee"></canvas>');
        this.message = jQuery('<div class="fft-gauge-message" style="display: none;"></div>');
        this.notice = jQuery('<div class="fft-gauge-notice" style="display: none;"></div>');
        this.spinner = jQuery('<div class="fft-gauge-spinner" style="display: none;"></div>');
        this.wrap.append(this.glCanvas, this.textCanvas);
        this.container.append(this.wrap, this.message, this.notice, this.spinner);
        this.body.append(this.container);
        this.text = new CanvasText(this.textCanvas[0]);
        this.exportTask = new WidgetTask(this, 'icon-download', 'Export Data', () => this.exportData(), 'export');
        this.addTask(this.exportTask);
        this.hover = {
            move: (event) => this.onHover(event),
            leave: () => {
                this.pointerX = null;
                this.frameRequest();
            },
            wheel: (event) => event.preventDefault(),
        };
        this.listening = false;
        this.contextHandlers = {
            lost: (event) => {
                console.log('FFTGauge::webglcontextlostHandler called');
                event.preventDefault();
                this.pause();
                quennix.releaseWebGLContext();
            },
            restored: () => {
                console.log('FFTGauge::webglcontextrestoredHandler called');
                quennix.requestWebGLContext();
                this.setUpWebGl();
                this.unpause();
            },
        };
        this.glCanvas[0].addEventListener('webglcontextlost', this.contextHandlers.lost);
        this.glCanvas[0].addEventListener('webglcontextrestored', this.contextHandlers.restored);
        if (!this.setUpWebGl()) {
            this.body.append(jQuery('<div class="fft-gauge-no-webgl"></div>')
                .append('<p>Failed to initialize WebGL context.</p><p>Ensure you have a supported GPU and updated drivers.</p>'));
        }
        this.applyMode();
        this.input = new FFTGaugeInput(this);
        if (typeof ResizeObserver !== 'undefined') {
            this.resizeObserver = new ResizeObserver(() => this.resizeAndRedraw());
            this.resizeObserver.observe(this.body[0]);
        }
    }

    static emptyRange() {
        return { min: Infinity, max: -Infinity, minTimer: null, maxTimer: null };
    }

    defaultSize() {
        return { width: 16, height: 11, minWidth: 6, minHeight: 6 };
    }

    // ---- WebGL ----

    supportsWebGl() {
        return true;
    }

    getGlCanvas() {
        return this.glCanvas[0];
    }

    getWebGlProgramTypes(version) {
        return { chrome: TimeSeriesWebGl.PROGRAM_TYPES[version].chrome, ...FFTGaugeWebGl.PROGRAM_TYPES[version] };
    }

    setUpWebGl() {
        this.webGlNum = this.webGlNum || (this.browserSupportsWebGl(2) ? 2 : 1);
        try {
            if (!this.initWebGL()) {
                this.gl = null;
                return false;
            }
            this.programs = new FFTGaugeWebGl.Programs(this);
        } catch (error) {
            console.error(error);
            this.gl = null;
            return false;
        }
        for (const object of this.streams.getStreams()) {
            object.glBuffer = null;
        }
        return true;
    }

    get maxStreams() {
        return this.gl ? 8 : 0;
    }


    // ---- Settings ----

    // The refusal of an FFT size, or null.
    static fftSizeError(value) {
        const size = parseInt(value, 10);
        if (!Number.isInteger(Math.log2(size))) {
            return 'Value must be power of two.';
        }
        if (size < FFTGauge.MIN_FFT_SIZE || size > FFTGauge.MAX_FFT_SIZE) {
            return `Value must be in range: ${FFTGauge.MIN_FFT_SIZE}-${FFTGauge.MAX_FFT_SIZE}.`;
        }
        return null;
    }

    get configFormat() {
        const display = { label: 'Display', elements: [
            { id: 'showLegend', label: 'Legend', type: 'boolean', onText: 'Visible', offText: 'Hidden' }] };
        if (!this.config.method) {
            display.elements.push(
                { id: 'fftSize', label: 'FFT Size', type: 'select',
                  values: FFTGauge.FFT_SIZES.map((size) => ({ id: size, text: String(size) })) },
                { id: 'windowFunction', label: 'Window Function', type: 'select',
                  values: [{ id: 'boxcar', text: 'Boxcar' }, { id: 'hann', text: 'Hann' }, { id: 'hamming', text: 'Hamming' }] },
                { id: 'logScale', label: 'Log Scale', type: 'boolean' });
        }
        return { display, range: { label: 'Range', enable: { id: 'yRange', label: 'Y-Axis Range' }, elements: [
            { id: 'yMin', label: 'Minimum', type: 'number' }, { id: 'yMax', label: 'Maximum', type: 'number' }] } };
    }

    configure(config) {
        const given = { ...config };
        if (given.fftSize !== undefined && given.fftSize !== null) {
            const error = FFTGauge.fftSizeError(given.fftSize);
            if (error) {
                return { valid: false, errors: { fftSize: error } };
            }
            given.fftSize = parseInt(given.fftSize, 10);
        }
        if (given.title !== undefined && given.title !== this.config.title) {
            given.userSetTitle = true;
        }
        const oldSize = this.config.fftSize;
        super.configure(given);
        this.applyMode();
        if (this.config.fftSize !== oldSize) {
            this.streams.initFFT();
        }
        this.clearRange();
        this.frameRequest();
        return { valid: true, errors: {} };
    }

    applyMode() {
        this.exportTask.element.toggle(this.config.method === true);
    }

    setFetchOnly(flag, size) {
        const config = { method: flag === true };
        if (size !== undefined) {
            config.fftSize = size;
        }
        return this.configure(config);
    }

    isFetchOnly() {
        return this.config.method === true;
    }

    setFreezeChannels(flag) {
        this.channelsAreFrozen = flag === true;
        this.availableChannels = this.channelsAreFrozen ? this.getChannels() : null;
    }

    getAvailableChannels() {
        return this.channelsAreFrozen ? this.availableChannels : null;
    }

    // HTML of the program's own (the cloud limit); setErrorText for texts from replies and exceptions.
    setError(html) {
        this.message.html(html).toggle(Boolean(html));
    }

    setErrorText(text) {
        this.message.text(text || '').toggle(Boolean(text));
    }

    showFailedBlocks(object, count) {
        this.notice.text(`${count} block${count === 1 ? '' : 's'} of stored data could not be read`).show();
    }

    spinnerText(text) {
        this.spinner.text(text).show();
    }

    // ---- Saved form ----

    toJSON() {
        const t = (stamp) => (stamp ? { msw: stamp.msw, lsw: stamp.lsw } : null);
        const box = this.streams.timeBox;
        const available = this.availableChannels ? this.availableChannels.map((channel) => ({
            channelName: channel.name, sensorName: channel.sensor.name, deviceName: channel.sensor.device.name })) : null;
        return { config: this.config, streams: this.streams.toJSON(),
                 channels: { frozen: this.channelsAreFrozen, available },
                 time: { start: t(box.start), end: t(box.end), frozen: box.freezeTimeBoxOn } };
    }

    restoreJSON(data) {
        if (!data) {
            return Promise.resolve();
        }
        if (data.config) {
            this.configure(data.config);
        }
        const channels = data.channels || {};
        this.channelsAreFrozen = channels.frozen === true;
        this.availableChannels = null;
        if (Array.isArray(channels.available)) {
            this.availableChannels = channels.available.map((entry) => {
                const device = quennix.deviceHierarchy[entry.deviceName];
                const sensor = device && device.sensors[entry.sensorName];
                return (sensor && sensor.channels[entry.channelName]) || null;
            }).filter((channel) => channel !== null);
        }
        const time = data.time || {};
        this.streams.setTimeBox(time.start, time.end, time.frozen === true);
        this.restoring = true;
        return this.streams.restoreJSON(data.streams).then(() => {
            this.restoring = false;
            if (this.isFetchOnly()) {
                this.fetch();
            }
        });
    }

    // ---- Streams ----

    getStreams() {
        return this.streams.getStreams().map((object) => object.stream);
    }

    getChannels() {
        return Array.from(new Set(this.getStreams().map((stream) => stream.channel)));
    }

    addStream(stream) {
        if (!stream || stream.type !== Stream.TYPE_TIMESERIES) {
            return Promise.reject(new Error('cannot add stream that is not of type TimeseriesStream'));
        }
        if (this.streams.streams.has(stream.globalId) || this.streams.count >= this.maxStreams) {
            return Promise.resolve(false);
        }
        this.streams.add(stream);
        if (this.streams.count === 1) {
            this.attachListeners();
        }
        this.frameRequest();
        if (this.isFetchOnly() && !this.restoring) {
            this.fetch();
        }
        return Promise.resolve(true);
    }

    removeStream(stream) {
        if (!this.streams.streams.has(stream.globalId)) {
            return false;
        }
        this.streams.remove(stream);
        if (this.streams.count === 0) {
            this.detachListeners();
        }
        this.frameRequest();
        return true;
    }

    removeAllCloudChannels() {
        for (const stream of this.getStreams()) {
            if (!stream.local) {
                this.removeStream(stream);
            }
        }
        quennix.saveDashboardState();
    }

    checkStreamsForHidden() {
        for (const stream of this.getStreams()) {
            if (stream.channel.hidden || stream.channel.sensor.hidden) {
                this.removeStream(stream);
            }
        }
    }

    jsonHandler(globalId, points, interval) {
        if (points) {
            this.streams.jsonHandler(globalId, points, interval);
        }
    }

    fetch() {
        const waiting = this.streams.count;
        if (waiting === 0) {
            return Promise.resolve();
        }
        this.setError('');
        this.notice.hide();
        this.spinnerText('Loading');
        const box = this.streams.timeBox;
        if (!box.start || !box.end) {
            // A gauge the user set to fetch only has no time box of its own: today's local midnight to now.
            this.streams.setTimeBox(NerimTimestamp.today(), NerimTimestamp.now(), false);
        }
        return this.streams.fetch(() => {
            this.spinner.hide();
        });
    }

    exportData() {
        const box = this.streams.timeBox;
        if (!box.start || !box.end || this.streams.count === 0) {
            return;
        }
        const functions = DataExportModal.ExportFunction;
        const functionOption = { boxcar: functions.FFT_BOXCAR, hann: functions.FFT_HANN }[this.config.windowFunction]
            || functions.FFT_HAMMING;
        this.exportModal = new DataExportModal(this.getStreams(), box.start, box.end, {
            configureTimeFormat: false, timeFormat: DataExportModal.TimeFormat.UNIX, functionOption });
        this.exportModal.show();
    }

    // ---- Pause, listeners, frames ----

    pause() {
        if (this.paused) {
            return;
        }
        this.paused = true;
        this.detachListeners();
        if (this.repoIndex !== null) {
            this.streams.stopStreaming(this.repoIndex);
        }
        this.cancelFrame();
    }

    unpause() {
        if (!this.paused) {
            return;
        }
        this.paused = false;
        this.resize();
        if (this.streams.count > 0) {
            this.attachListeners();
        }
        if (this.repoIndex !== null) {
            this.streams.startStreaming(this.repoIndex);
        }
        this.frameRequest();
    }

    attachListeners() {
        if (this.listening) {
            return;
        }
        const canvas = this.glCanvas[0];
        canvas.addEventListener('mousemove', this.hover.move);
        canvas.addEventListener('mouseleave', this.hover.leave);
        canvas.addEventListener('wheel', this.hover.wheel, { passive: false });
        this.listening = true;
    }

    detachListeners() {
        if (!this.listening) {
            return;
        }
        const canvas = this.glCanvas[0];
        canvas.removeEventListener('mousemove', this.hover.move);
        canvas.removeEventListener('mouseleave', this.hover.leave);
        canvas.removeEventListener('wheel', this.hover.wheel);
        this.listening = false;
    }

    onHover(event) {
        const box = this.glCanvas[0].getBoundingClientRect();
        const x = event.clientX - box.left;
        const y = event.clientY - box.top;
        const inside = x >= FFTGauge.LEFT && x <= this.width - FFTGauge.RIGHT && y >= FFTGauge.TOP &&
            y <= this.height - FFTGauge.BOTTOM;
        this.pointerX = inside ? x - FFTGauge.LEFT : null;
        this.frameRequest();
    }

    setCursor(cursor) {
        this.glCanvas.css('cursor', cursor);
    }

    get sizeElement() {
        return this.wrap[0];
    }

    animateProgress() {
        this.resizeAndRedraw();
    }

    animateDone() {
        return this.resizeAndRedraw();
    }

    updateTheme() {
        this.frameRequest();
    }

    clean() {
        this.input.clean();
        this.detachListeners();
        this.cancelFrame();
        this.streams.clean();
        if (this.exportModal && typeof this.exportModal.hide === 'function') {
            this.exportModal.hide();
        }
        if (this.resizeObserver) {
            this.resizeObserver.disconnect();
        }
        this.clearRange();
        if (this.programs) {
            this.programs.clean();
            this.programs = null;
        }
        this.glCanvas[0].removeEventListener('webglcontextlost', this.contextHandlers.lost);
        this.glCanvas[0].removeEventListener('webglcontextrestored', this.contextHandlers.restored);
        if (this.gl) {
            quennix.releaseWebGLContext();
            this.glClean();
            this.gl = null;
        }
        super.clean();
    }

    // ---- View arithmetic: fractions of the whole frequency axis cut off at the left and at the right ----

    zoomX(focus, delta) {
        const zoom = this.view.zoom;
        const bins = this.streams.binCount();
        const magnitude = Math.abs(delta) * (1 - zoom.start - zoom.end);
        const sign = Math.sign(delta);
        const start = Math.max(0, zoom.start + sign * focus * magnitude);
        const end = Math.max(0, zoom.end + sign * (magnitude - focus * magnitude));
        if (bins * (1 - start - end) >= 2) {
            zoom.start = start;
            zoom.end = end;
        }
    }

    pan(amount) {
        const zoom = this.view.zoom;
        if (this.streams.binCount() === 0) {
            return;
        }
        // moved no further than an edge, so the visible width stays
        const shift = Math.min(zoom.end, Math.max(-zoom.start, amount * (1 - zoom.start - zoom.end)));
        if (shift !== 0) {
            zoom.start += shift;
            zoom.end -= shift;
        }
    }

    selectArea(left, right) {
        const zoom = this.view.zoom;
        const visible = 1 - zoom.start - zoom.end;
        const start = zoom.start + left * visible;
        const end = zoom.end + (1 - right) * visible;
        if (this.streams.binCount() * (1 - start - end) >= 2) {
            zoom.start = start;
            zoom.end = end;
        }
    }

    resetZoom() {
        this.view.zoom.start = 0;
        this.view.zoom.end = 0;
    }

    // ---- Amplitude range: widens at once, narrows 2 s after the last new extreme ----

    clearRange() {
        clearTimeout(this.range.minTimer);
        clearTimeout(this.range.maxTimer);
        this.range = FFTGauge.emptyRange();
    }

    updateRange({ min, max }) {
        const range = this.range;
        const lowest = this.config.logScale && min === 0 ? Number.MIN_VALUE : min;
        if (!(range.min < lowest)) {
            range.min = lowest;
            clearTimeout(range.minTimer);
            range.minTimer = setTimeout(() => {
                range.min = Infinity;
                this.frameRequest();
            }, FFTGauge.RANGE_HOLD_MS);
        }
        if (!(range.max > max)) {
            range.max = max;
            clearTimeout(range.maxTimer);
            range.maxTimer = setTimeout(() => {
                range.max = -Infinity;
                this.frameRequest();
            }, FFTGauge.RANGE_HOLD_MS);
        }
        return { min: range.min, max: range.max };
    }

    // The range drawn, in the axis' own terms (base-10 logarithms in log scale).
    axisRange(range) {
        let { min, max } = this.config.yRange ? { min: Number(this.config.yMin), max: Number(this.config.yMax) } : range;
        if (this.config.logScale) {
            min = min > 0 ? Math.log10(min) : NaN;
            max = max > 0 ? Math.log10(max) : NaN;
        }
        if (!Number.isFinite(min) || !Number.isFinite(max)) {
            return this.config.logScale ? { min: -1, max: 0 } : { min: 0, max: 1 };
        }
        if (max - min <= 0) {
            return { min: min - 0.5, max: max + 0.5 };
        }
        return { min, max };
    }

    // ---- Pure helpers ----

    // Where a stream's bins go: x = bin x xScale + offsetX, in fractions of the graph width. Bin k of M lies at
    // k / M of the stream's maximum frequency (k x rate / transform length), so the last bin stops one bin short.
    static lineTransform(bins, streamMaxFreq, maxFreq, zoom) {
        const visible = 1 - zoom.start - zoom.end;
        const xScale = (streamMaxFreq / maxFreq) / Math.max(1, bins) / visible;
        return { xScale, offsetX: -zoom.start / visible };
    }

    static frequencyText(frequency, span) {
        return `${frequency.toFixed(span < 5 ? 6 : 2)}Hz`;
    }

    static frequencyLabels(frequencies) {
        return ScaleTicks.labels(frequencies).map((label) => `${label}Hz`);
    }

    static labelCount(graphWidth) {
        return Math.max(2, Math.pow(2, Math.floor(Math.log2(Math.max(1, graphWidth) / 120))));
    }

    static logTicks(min, max, target) {
        const logMax = max > 0 ? Math.floor(Math.log10(max)) : 0;
        const logMin = min > 0 ? Math.ceil(Math.log10(min)) : 0;
        const skip = Math.max(1, Math.ceil((logMax - logMin + 1) / target));
        const ticks = [];
        for (let k = logMax; k >= logMin; k -= skip) {
            ticks.push(Math.pow(10, k));
        }
        return ticks;
    }

    // Column-major product of two 4 x 4 matrices.
    static multiply(a, b) {
        const out = new Float32Array(16);
        for (let c = 0; c < 4; ++c) {
            for (let r = 0; r < 4; ++r) {
                let sum = 0;
                for (let k = 0; k < 4; ++k) {
                    sum += a[k * 4 + r] * b[c * 4 + k];
                }
                out[c * 4 + r] = sum;
            }
        }
        return out;
    }

    // ---- Frame ----

    get graphWidth() {
        return Math.max(0, this.width - FFTGauge.LEFT - FFTGauge.RIGHT);
    }

    get graphHeight() {
        return Math.max(0, this.height - FFTGauge.TOP - FFTGauge.BOTTOM);
    }

    skin() {
        const dark = jQuery('body').hasClass('skin-vantor-dark');
        return Quennix.skin.getProfile(dark ? 'skin-vantor-dark' : 'skin-vantor');
    }

    drawScene() {
        const gl = this.gl;
        if (!gl || gl.isContextLost()) {
            return;
        }
        const W = this.width;
        const H = this.height;
        const skin = this.skin();
        gl.clearColor(...skin.widget);
        gl.clear(gl.COLOR_BUFFER_BIT | gl.STENCIL_BUFFER_BIT);
        this.text.clear();
        if (W === 0 || H === 0 || this.graphWidth <= 0 || this.graphHeight <= 0) {
            return;
        }
        const colors = GraphTimeSeries.WEBGL_COLORS;
        const rect = { left: FFTGauge.LEFT, right: W - FFTGauge.RIGHT, top: FFTGauge.TOP, bottom: H - FFTGauge.BOTTOM };
        const frame = [];
        GraphTimeSeries.quad(frame, rect.left - 2, rect.top - 2, rect.right + 2, rect.bottom + 2, H, colors.border);
        GraphTimeSeries.quad(frame, rect.left, rect.top, rect.right, rect.bottom, H, skin.graph);
        this.programs.drawChrome(gl.TRIANGLES, frame.slice(0, 36), W, H);
        // only the graph area lets spectra through
        gl.enable(gl.STENCIL_TEST);
        gl.stencilMask(0xff);
        gl.stencilFunc(gl.ALWAYS, FFTGauge.STENCIL_BIT, 0xff);
        gl.stencilOp(gl.KEEP, gl.KEEP, gl.REPLACE);
        this.programs.drawChrome(gl.TRIANGLES, frame.slice(36), W, H);
        gl.disable(gl.STENCIL_TEST);
        const labelColor = skin.text.labelHex;
        if (this.streams.count === 0) {
            this.text.drawString({ string: 'No channels selected', maxHeight: 24, maxWidth: W * 0.8,
                                   offset: { x: W / 2, y: H / 2 }, justify: { x: 'center', y: 'middle' }, color: '#DDD' });
            return;
        }
        const range = this.axisRange(this.updateRange(this.streams.minMaxPower()));
        const maxFreq = this.streams.maxFreq();
        const logScale = this.config.logScale === true;
        const ortho = new Float32Array([2, 0, 0, 0, 0, 2 / (range.max - range.min), 0, 0, 0, 0, 1, 0, -1,
                                        -1 - (2 * range.min) / (range.max - range.min), 0, 1]);
        const projection = FFTGauge.multiply(WidgetsWebGl.viewProjection(rect, W, H), ortho);
        const zoom = this.view.zoom;
        gl.enable(gl.STENCIL_TEST);
        gl.stencilFunc(gl.EQUAL, FFTGauge.STENCIL_BIT, 0xff);
        gl.stencilOp(gl.KEEP, gl.KEEP, gl.KEEP);
        if (maxFreq > 0) {
            for (const object of this.streams.getStreams()) {
                object.hoverValue = null;
                if (object.freqData && object.binCount > 1 && object.maxFreq > 0) {
                    const { xScale, offsetX } = FFTGauge.lineTransform(object.binCount, object.maxFreq, maxFreq, zoom);
                    this.programs.drawSpectrum(object, projection, xScale, offsetX, logScale);
                }
            }
        }
        const visible = { min: zoom.start, max: 1 - zoom.end };
        const hover = this.pointerX !== null && maxFreq > 0 ? this.pointerX / this.graphWidth : null;
        if (hover !== null) {
            for (const object of this.streams.getStreams()) {
                const at = object.freqData ? object.hoverBin(visible, hover, maxFreq) : null;
                if (at) {
                    object.hoverValue = object.amplitude(at.bin);
                    const k = at.bin * 4;
                    const vertex = [at.fraction, object.freqData[k], object.freqData[k + 1], object.freqData[k + 2]];
                    this.programs.drawPoint(vertex, object.color, 8, projection, logScale);
                    this.programs.drawPoint(vertex, [1, 1, 1, 1], 4, projection, logScale);
                }
            }
        }
        gl.disable(gl.STENCIL_TEST);
        const overlay = [];
        const selection = this.input.getSelectionData();
        if (selection) {
            // the graph area in clip coordinates, the box over its full height between the selected fractions
            const left = -1 + FFTGauge.LEFT / (W / 2);
            const right = 1 - FFTGauge.RIGHT / (W / 2);
            const x = (fraction) => left + fraction * (right - left);
            this.programs.drawSelection(x(Math.min(selection.start, selection.end)),
                                        x(Math.max(selection.start, selection.end)), -1 + FFTGauge.BOTTOM / (H / 2),
                                        1 - FFTGauge.TOP / (H / 2), colors.zoomSelectBoxField,
                                        colors.zoomSelectBoxEdge);
        }
        if (hover !== null) {
            const x = rect.left + this.pointerX;
            GraphTimeSeries.quad(overlay, x - 0.5, rect.top, x + 0.5, rect.bottom, H, colors.crosshair);
        }
        this.programs.drawChrome(gl.TRIANGLES, overlay, W, H);
        this.drawLabels(rect, range, maxFreq, labelColor);
        if (hover !== null) {
            const span = (visible.max - visible.min) * maxFreq;
            const text = FFTGauge.frequencyText(visible.min * maxFreq + hover * span, span);
            const x = rect.left + this.pointerX;
            const size = this.text.calculateTextSize({ textData: [text], maxHeight: 11 });
            this.text.drawRect({ x: x - size.maxLength / 2 - 3, y: rect.bottom, width: size.maxLength + 6, height: 28,
                                 color: FFTGauge.hex(colors.hoverCalibrationBackground) });
            this.text.drawString({ string: text, maxHeight: 11, offset: { x, y: rect.bottom + 14 },
                                   justify: { x: 'center', y: 'middle' }, color: '#000' });
        }
        if (this.config.showLegend) {
            this.drawLegend(rect, colors);
        }
    }

    static hex(color) {
        return `rgba(${Math.round(color[0] * 255)}, ${Math.round(color[1] * 255)}, ${Math.round(color[2] * 255)}, ${color[3]})`;
    }

    drawLabels(rect, range, maxFreq, color) {
        const zoom = this.view.zoom;
        const n = FFTGauge.labelCount(this.graphWidth);
        const frequencies = ScaleTicks.even(zoom.start * maxFreq, (1 - zoom.end) * maxFreq, n + 1);
        const bounds = { left: 0, right: this.width, top: 0, bottom: this.height };
        ScaleTicks.drawLabels(this.text, FFTGauge.frequencyLabels(frequencies).map((label, i) => ({
            string: label, maxHeight: 11, offset: { x: rect.left + (this.graphWidth * i) / n, y: this.height - 5 },
            justify: { x: 'center', y: 'alphabetic' }, color })), bounds);
        const target = Math.max(2, Math.pow(2, Math.floor(Math.log2(Math.max(1, this.graphHeight) / 60))));
        const logScale = this.config.logScale === true;
        const ticks = logScale ? FFTGauge.logTicks(Math.pow(10, range.min), Math.pow(10, range.max), target)
            : GraphTimeSeries.ticks({ rangeMin: range.min, rangeMax: range.max, targetCount: target });
        const labels = GraphTimeSeries.valueLabels(ticks);
        const shown = [];
        ticks.forEach((tick, i) => {
            const value = logScale ? Math.log10(tick) : tick;
            const fraction = (value - range.min) / (range.max - range.min);
            if (fraction < -1e-9 || fraction > 1 + 1e-9) {
                return;
            }
            shown.push({ string: labels[i], maxHeight: 11, maxWidth: 60,
                         offset: { x: 62, y: this.height - FFTGauge.BOTTOM - this.graphHeight * fraction },
                         justify: { x: 'right', y: 'middle' }, color });
        });
        ScaleTicks.drawLabels(this.text, shown, bounds);
    }

    drawLegend(rect, colors) {
        const rows = [];
        let widest = this.streams.legendWidth;
        for (const object of this.streams.getStreams()) {
            const label = object.legendLabel();
            const size = this.text.calculateTextSize({ textData: [label], maxHeight: 11 });
            widest = Math.max(widest, 19 + size.maxLength + 4);
            rows.push({ object, label });
        }
        this.streams.legendWidth = widest;
        const H = this.height;
        const boxes = [];
        GraphTimeSeries.quad(boxes, rect.left, rect.top, rect.left + widest, rect.top + rows.length * 19, H,
                             colors.backgroundLegend);
        rows.forEach(({ object }, r) => {
            const top = rect.top + r * 19 + 3;
            GraphTimeSeries.quad(boxes, rect.left + 4, top, rect.left + 16, top + 12, H, object.color);
        });
        this.programs.drawChrome(this.gl.TRIANGLES, boxes, this.width, H);
        rows.forEach(({ label }, r) => {
            this.text.drawString({ string: label, maxHeight: 11, offset: { x: rect.left + 19, y: rect.top + r * 19 + 13 },
                                   color: '#000' });
        });
    }
};
FFTGauge.LEFT = 72;
FFTGauge.RIGHT = 32;
FFTGauge.TOP = 17;
FFTGauge.BOTTOM = 25;
FFTGauge.STENCIL_BIT = 0x02;
FFTGauge.MIN_FFT_SIZE = 32;
FFTGauge.MAX_FFT_SIZE = 4096;
FFTGauge.FFT_SIZES = Object.freeze([32, 64, 128, 256, 512, 1024, 2048, 4096]);
FFTGauge.PRESS_MS = 300;
FFTGauge.RANGE_HOLD_MS = 2000;
FFTGauge.WHEEL_ZOOM = 0.17;
