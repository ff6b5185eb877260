// The time-series graph: an overview of all stored data of its streams and a zoom view of the part the user
// picked, drawn with WebGL, following new data through per-edge locks. This file holds the widget's state,
// settings, streams, layout and zoom operations; its input, its frame and its tick search are parts of their own
// (TimeSeriesInput.js, TimeSeriesDraw.js, TimeSeriesTicks.js).
'use strict';

// A window property rather than a lexical class, so that the widget factory finds whatever the page installs
// under the name.
var GraphTimeSeries = class GraphTimeSeries extends WebGlWidget {
    constructor(index, grid, gridster, placement) {
        super(index, grid, gridster, placement, quennix.widgetTypes.NerimGraph);
        this.config = { title: 'Time Series Graph', userSetTitle: false, showLegend: true, showOverview: true,
                        background: 'default', yRange: false, yMin: -1, yMax: 1, thresholds: [] };
        this.titleElement.text(this.config.title);
        this.zoom = { start: null, end: null, min: null, max: null, scaleX: 1, scaleY: 1,
                      lock: { start: true, end: true, min: true, max: true }, timeTicks: null, valueTicks: null };
        this.over = { start: null, end: null, min: null, max: null, scaleX: 1, scaleY: 1 };
        this.state = GraphTimeSeries.STATE.none;
        this.initiator = null;
        this.press = null;
        this.pointer = null;
        this.selectMask = 0;
        this.lastTouch = null;
        this.touchTimer = null;
        this.zoomButtonsShown = null;
        this.pinch = null;
        this.graphStreams = new TimeSeriesWidgetStreams(this);
        this.redrawTimer = null;
        this.queuedOffset = null;
        this.maxZoomLevel = GraphTimeSeries.ZOOM_LEVEL.none;
        this.listening = false;
        this.failedNotice = null;
        this.exportModal = null;
        this.statsRequested = false;
        this.statsImage = null;
        this.gl = null;
        this.programs = null;
        this.container = jQuery('<div class="graph-container"></div>');
        this.glCanvas = jQuery('<canvas class="gee-el" tabindex="0"></canvas>');
        this.textCanvas = jQuery('<canvas class="to-dee"></canvas>');
        this.notice = jQuery('<div class="graph-notice" style="display: none;"></div>');
        this.spinner = jQuery('<div class="graph-spinner" style="display: none;">Loading</div>');
        this.container.append(this.glCanvas, this.textCanvas, this.notice, this.spinner);
        this.body.append(this.container);
        this.text = new CanvasText(this.textCanvas[0]);
        this.handlers = this.makeHandlers();
        this.addTasks();
        this.glCanvas[0].addEventListener('webglcontextlost', this.handlers.lost);
        this.glCanvas[0].addEventListener('webglcontextrestored', this.handlers.restored);
        if (!this.setUpWebGl()) {
            this.body.append(jQuery('<div class="graph-no-webgl"></div>')
                .append('<p>Failed to initialize WebGL context.</p>' +
                        '<p>Please check that you have a supported GPU and updated drivers.</p>'));
        }
        if (typeof ResizeObserver !== 'undefined') {
            this.resizeObserver = new ResizeObserver(() => {
                this.resize();
                this.frameRequest();
            });
            this.resizeObserver.observe(this.body[0]);
        }
    }

    defaultSize() {
        return { width: 18, height: 18, minWidth: 12, minHeight: 12 };
    }

    // ---- WebGL ----

    supportsWebGl() {
        return true;
    }

    getGlCanvas() {
        return this.glCanvas[0];
    }

    getWebGlProgramTypes(version) {
        return TimeSeriesWebGl.PROGRAM_TYPES[version];
    }

    // In debug mode graphs alternate between WebGL 2 and 1, so both paths are exercised.
    pickWebGlVersion() {
        if (quennix.DEBUG_MODE && this.browserSupportsWebGl(2)) {
            GraphTimeSeries.debugVersion = GraphTimeSeries.debugVersion === 2 ? 1 : 2;
            return GraphTimeSeries.debugVersion;
        }
        return this.browserSupportsWebGl(2) ? 2 : 1;
    }

    // Without a GPU, multisampling costs about four times the line work of a frame: none there.
    getWebGlContextOptions() {
        const options = DataWidget.WebGl.getWebGlContextOptions.call(this);
        return GraphTimeSeries.softwareRenderer() ? { ...options, antialias: false } : options;
    }

    // Whether WebGL runs on the browser's software renderer, asked once of a context of its own.
    static softwareRenderer() {
        if (GraphTimeSeries.software === null) {
            let renderer = '';
            try {
                const gl = document.createElement('canvas').getContext('webgl');
                if (gl) {
                    const info = gl.getExtension('WEBGL_debug_renderer_info');
                    renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
                    const lose = gl.getExtension('WEBGL_lose_context');
                    if (lose) {
                        lose.loseContext();
                    }
                }
            } catch (error) {
                console.warn(error);
            }
            GraphTimeSeries.software = /SwiftShader|llvmpipe|softpipe/i.test(renderer);
        }
        return GraphTimeSeries.software;
    }

    setUpWebGl() {
        this.webGlNum = this.webGlNum || this.pickWebGlVersion();
        try {
            if (!this.initWebGL()) {
                return false;
            }
            this.programs = new TimeSeriesWebGl.Programs(this);
            this.programs.warmUp(Math.max(1, this.width), Math.max(1, this.height));
        } catch (error) {
            console.error(error);
            this.gl = null;
            return false;
        }
        this.graphStreams.initWebGl(this.gl);
        return true;
    }

    get maxStreams() {
        return this.gl ? 48 : 0;
    }

    createStreamObject(stream) {
        const color = this.takeColor();
        const object = this.webGlNum === 1 ? new TimeSeriesWidgetStream1(this, stream, color)
            : new TimeSeriesWidgetStream2(this, stream, color);
        if (this.gl) {
            object.initWebGl(this.gl);
        }
        return object;
    }

    // The zoom view's time span and the streams' whole span, as timestamps, for the analyses of the span on screen.
    xAxisRange() {
        return { start: GraphTimeSeries.timestamp(this.zoom.start), end: GraphTimeSeries.timestamp(this.zoom.end) };
    }

    xAxisExtremes() {
        return { start: GraphTimeSeries.timestamp(this.graphStreams.startTime()),
                 end: GraphTimeSeries.timestamp(this.graphStreams.endTime()) };
    }

    empty() {
        return this.graphStreams.count === 0;
    }

    static timestamp(ns) {
        return ns === null ? new NerimTimestamp() : new NerimTimestamp([Number(ns >> 32n), Number(ns & 0xffffffffn)]);
    }


    pixelWidth() {
        return Math.min(this.glCanvas[0].width || 1, GraphTimeSeries.PIXEL_WIDTH_CAP);
    }

    // ---- Header tasks ----

    addTasks() {
        const help = TimeSeriesElements.helpPanel(GraphTimeSeries.HELP);
        const helpTask = new WidgetTask(this, 'icon-question', 'Help', () => help.toggle(), 'help');
        helpTask.element.addClass('dropdown-task').append(help);
        this.addTask(helpTask);
        const analyses = [{ name: 'FFT', id: 'fft', function: () => this.openFFT() },
                          { name: 'Stats', id: 'stats', function: () => this.requestStats() }];
        if (quennix.settings && quennix.settings.developerModeActive === true) {
            analyses.push({ name: 'Map', id: 'map', function: () => this.openMap() });
        }
        this.calvexTask = WidgetTask.createTaskDropdown(this, 'Calvex', 'icon-stats', 'calvex', [analyses]);
        this.addTask(this.calvexTask);
        this.updateCalvexButtons();
        this.addTask(new WidgetTask(this, 'icon-download', 'Export Data', () => this.exportData(), 'export'));
        const spans = Object.keys(GraphTimeSeries.SPANS).map((name) => ({
            name, id: name.toLowerCase(), function: () => this.zoomToSpan(GraphTimeSeries.SPANS[name]) }));
        this.addTask(WidgetTask.createTaskDropdown(this, 'Zoom', 'icon-search', 'zoom', [spans, [
            { name: 'Reset', id: 'reset', function: () => this.resetZoom() },
            { name: 'Auto X', id: 'auto-x', function: () => this.autoX() },
            { name: 'Auto Y', id: 'auto-y', function: () => this.autoY() }]]));
        this.snapTask = new WidgetTask(this, 'icon-next', 'Snap to Latest', () => this.snapToLatest(), 'snap');
        this.addTask(this.snapTask);
    }

    exportData() {
        if (this.zoom.start === null || this.zoom.end === null || this.streams.length === 0) {
            return;
        }
        const stamp = (ns) => new NerimTimestamp([Number(ns >> 32n), Number(ns & 0xffffffffn)]);
        this.exportModal = new DataExportModal(this.streams, stamp(this.zoom.start), stamp(this.zoom.end));
        this.exportModal.show();
    }

    // A fetch-only FFT gauge of the graph's streams over the zoom view, its channels and time box frozen.
    openFFT() {
        if (this.zoom.start === null || this.zoom.end === null || this.streams.length === 0) {
            return null;
        }
        const gauge = this.grid.addWidgetByKey('FFTGauge');
        if (!gauge) {
            return null;
        }
        const { start, end } = this.xAxisRange();
        gauge.setFetchOnly(true);
        gauge.streams.setTimeBox(start, end, true);
        gauge.restoring = true;
        return Promise.all(this.streams.map((stream) => gauge.addStream(stream))).then(() => {
            gauge.restoring = false;
            gauge.setFreezeChannels(true);
            quennix.saveDashboardState();
            return gauge.fetch().then(() => gauge);
        });
    }

    // FFT and Stats need a stream; Map its latitude, longitude and altitude.
    updateCalvexButtons() {
        const count = this.streams.length;
        const menu = this.calvexTask.element;
        menu.find('[data-option="fft"], [data-option="stats"]').prop('disabled', count < 1);
        menu.find('[data-option="map"]').prop('disabled', count < 3);
    }

    // The statistics note is built after the next frame, which captures the graph's picture for it.
    requestStats() {
        if (this.zoom.start === null || this.zoom.end === null || this.streams.length === 0) {
            return;
        }
        this.statsRequested = true;
        this.frameRequest();
    }

    // Called inside the frame that drew the graph: the WebGL canvas keeps its picture only until the frame ends.
    captureStats() {
        const zoom = this.rect('zoom');
        const over = this.rect('over');
        this.statsImage = {
            graphImage: this.glCanvas[0].toDataURL('image/png'),
            textImage: this.textCanvas[0].toDataURL('image/png'),
            height: this.height,
            width: this.width,
            // The band the picture leaves out below the zoom view: the overview.
            overOffsets: { top: 0, bottom: this.height - over.top },
            zoomOffsets: { top: zoom.top, bottom: this.height - zoom.bottom, left: zoom.left,
                           right: this.width - zoom.right },
            showOverview: Boolean(this.config.showOverview),
        };
    }

    openStats() {
        const image = this.statsImage;
        this.statsRequested = false;
        this.statsImage = null;
        if (!image || this.zoom.start === null || this.zoom.end === null || this.streams.length === 0) {
            return null;
        }
        const note = this.grid.addWidgetByKey('Notes');
        if (!note) {
            return null;
        }
        const { start, end } = this.xAxisRange();
        note.setType(Notes.STATS_TYPE);
        note.configure({ title: 'Stats Output' });
        note.setStreams(this.streams);
        note.setTimeBox(start, end);
        return note.initCalvex(image).then(() => note);
    }

    // A map view of the first three streams (latitude, longitude, altitude) over the zoom view.
    openMap() {
        if (this.zoom.start === null || this.zoom.end === null || this.streams.length < 3) {
            return null;
        }
        const { start, end } = this.xAxisRange();
        return this.grid.addMapWidget({ streamSet: this.streams.slice(), start, end });
    }

    // ---- Settings and saved form ----

    get configFormat() {
        const visible = { type: 'Boolean', onText: 'Visible', offText: 'Hidden' };
        return {
            display: { label: 'Display', elements: [
                { id: 'showLegend', label: 'Legend', ...visible },
                { id: 'showOverview', label: 'Overview Graph', ...visible },
                { id: 'background', label: 'Background Color', type: 'Select',
                  values: [{ id: 'default', text: 'Default -- inherit from program theme' }, { id: 'light', text: 'Light' },
                           { id: 'dark', text: 'Dark' }] }] },
            range: { label: 'Range', enable: { id: 'yRange', label: 'Y-Axis Range' }, elements: [
                { id: 'yMax', label: 'Maximum', type: 'Number' }, { id: 'yMin', label: 'Minimum', type: 'Number' }] },
            thresholds: { label: 'Thresholds', elements: [{ id: 'thresholds', label: 'Threshold', type: 'ColorRangeList' }] },
        };
    }

    configure(config) {
        if (config.title !== undefined && config.title !== this.config.title) {
            config = { ...config, userSetTitle: true };
        }
        const wasFixed = this.config.yRange;
        super.configure(config);
        const shown = this.config.showOverview;
        this.container.toggleClass('no-overview', !shown);
        if (wasFixed && !this.config.yRange) {
            this.zoom.lock.min = false;
            this.zoom.lock.max = false;
            this.autoY();
        }
        this.frameRequest();
        quennix.saveDashboardState();
        return { valid: true };
    }

    toJSON() {
        const t = (ns) => (ns === null ? null : { msw: Number(ns >> 32n), lsw: Number(ns & 0xffffffffn) });
        const lock = this.zoom.lock;
        return { config: this.config, streams: this.graphStreams.toJSON(), zoomStartTime: t(this.zoom.start),
                 zoomEndTime: t(this.zoom.end), zoomMinValue: this.zoom.min, zoomMaxValue: this.zoom.max,
                 lockStart: lock.start, lockEnd: lock.end, lockMin: lock.min, lockMax: lock.max };
    }

    restoreJSON(data) {
        if (!data) {
            return Promise.resolve();
        }
        const t = (v) => (v ? TimeSeriesFetch.toBigInt(v) : null);
        this.zoom.start = t(data.zoomStartTime);
        this.zoom.end = t(data.zoomEndTime);
        this.zoom.min = data.zoomMinValue ?? null;
        this.zoom.max = data.zoomMaxValue ?? null;
        for (const key of ['start', 'end', 'min', 'max']) {
            const saved = data[`lock${key[0].toUpperCase()}${key.slice(1)}`];
            this.zoom.lock[key] = saved === undefined ? true : saved === true;
        }
        this.restoring = true;
        if (data.config) {
            super.configure(data.config);
            this.container.toggleClass('no-overview', !this.config.showOverview);
        }
        return this.graphStreams.restoreJSON(data.streams).finally(() => {
            this.restoring = false;
        });
    }

    // ---- Streams ----

    addStream(stream) {
        if (this.streams.includes(stream) || this.streams.length >= this.maxStreams) {
            return Promise.resolve(false);
        }
        if (!this.restoring && (!this.zoom.lock.min || !this.zoom.lock.max)) {
            this.zoom.lock.min = false;
            this.zoom.lock.max = false;
        }
        const first = this.streams.length === 0;
        this.streams.push(stream);
        this.updateCalvexButtons();
        if (first) {
            this.attachListeners();
            if (!this.restoring) {
                this.queuedOffset = BigInt(Math.round(1e9 * 30));
            }
        }
        this.spinner.show();
        return this.graphStreams.add(stream).then(() => {
            this.spinner.hide();
            this.frameRequest();
            return true;
        }, (error) => {
            this.spinner.hide();
            throw error;
        });
    }

    removeStream(stream) {
        if (!super.removeStream(stream)) {
            return false;
        }
        this.graphStreams.remove(stream);
        this.updateCalvexButtons();
        this.over.min = null;
        this.over.max = null;
        if (this.streams.length === 0) {
            Object.assign(this.zoom.lock, { start: true, end: true, min: true, max: true });
            this.detachListeners();
        }
        this.frameRequest();
        return true;
    }

    jsonHandler(globalId, points, interval) {
        const stream = super.jsonHandler(globalId);
        if (!stream || !points) {
            return stream;
        }
        this.graphStreams.jsonHandler(globalId, points, interval);
        this.frameRequest();
        return stream;
    }

    clearPartitionInfo() {
        this.graphStreams.clearPartitionInfo();
    }

    showFailedBlocks(object, count) {
        this.notice.text(`${count} block${count === 1 ? '' : 's'} of history could not be read`).show();
    }

    // ---- Pause, frames, redraws ----

    pause() {
        super.pause();
        this.detachListeners();
        this.cancelFrame();
    }

    unpause() {
        if (!this.paused) {
            return;
        }
        this.paused = false;
        this.resize();
        this.clearPartitionInfo();
        this.checkStreamsForHidden();
        if (this.streams.length > 0) {
            this.attachListeners();
        }
        this.redraw(true);
    }

    maskableRedraw() {
        this.redrawTimeout(400, true, false);
    }

    redrawTimeout(delay = 400, maskable = true, startStreaming = false) {
        if (maskable && this.redrawTimer !== null) {
            clearTimeout(this.redrawTimer);
            this.redrawTimer = null;
        }
        if (this.paused || this.redrawTimer !== null) {
            return;
        }
        this.redrawTimer = setTimeout(() => {
            this.redrawTimer = null;
            this.redraw(startStreaming);
        }, delay);
    }

    redraw(startStreaming) {
        if (this.paused) {
            return Promise.resolve();
        }
        if (this.graphStreams.count === 0) {
            this.frameRequest();
            return Promise.resolve();
        }
        this.spinner.show();
        return this.graphStreams.fetch(startStreaming).then(() => this.spinner.hide(), (error) => {
            this.spinner.hide();
            console.error(error);
        });
    }

    afterFrame() {
        if (this.statsRequested) {
            this.openStats();
        }
    }

    get sizeElement() {
        return this.container[0];
    }

    animateStart() {
        this.detachListeners();
    }

    animateProgress() {
        this.resize();
        this.frameRequest();
    }

    animateDone() {
        this.resize();
        this.frameRequest();
        this.redrawTimeout(100);
        if (this.streams.length > 0) {
            this.attachListeners();
        }
        return Promise.resolve();
    }

    // ---- Layout ----

    rect(name) {
        const W = this.width;
        const H = this.height;
        if (name === 'zoom') {
            return { left: 72, right: W - 32, top: 17, bottom: H - (this.config.showOverview ? 155 : 25) };
        }
        return { left: 72, right: W - 32, top: H - 113, bottom: H - 25 };
    }

    static inside(rect, x, y) {
        return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
    }

    // The view under a canvas position: "zoom", "over" or null.
    viewAt(x, y) {
        if (GraphTimeSeries.inside(this.rect('zoom'), x, y)) {
            return 'zoom';
        }
        if (this.config.showOverview && GraphTimeSeries.inside(this.rect('over'), x, y)) {
            return 'over';
        }
        return null;
    }

    rangeOf(view) {
        if (view === 'zoom') {
            const fixed = this.config.yRange;
            return { start: this.zoom.start, end: this.zoom.end, min: fixed ? this.config.yMin : this.zoom.min,
                     max: fixed ? this.config.yMax : this.zoom.max };
        }
        return this.over;
    }

    timeAt(view, x) {
        const r = this.rect(view);
        const range = this.rangeOf(view);
        const scale = view === 'zoom' ? this.zoom.scaleX : this.over.scaleX;
        let t = range.start + BigInt(Math.round((2 * (x - r.left)) / (scale * (r.right - r.left))));
        if (this.over.start !== null && t < this.over.start) {
            t = this.over.start;
        }
        if (this.over.end !== null && t > this.over.end) {
            t = this.over.end;
        }
        return t;
    }

    valueAt(view, y) {
        const r = this.rect(view);
        const range = this.rangeOf(view);
        const scale = view === 'zoom' ? this.zoom.scaleY : this.over.scaleY;
        const v = range.min + (r.bottom - y) / ((scale * (r.bottom - r.top)) / 2);
        return Math.min(Math.max(v, this.over.min), this.over.max);
    }

    xOfTime(view, t) {
        const r = this.rect(view);
        const range = this.rangeOf(view);
        const scale = view === 'zoom' ? this.zoom.scaleX : this.over.scaleX;
        return ((r.right - r.left) * scale * Number(t - range.start)) / 2 + r.left;
    }

    yOfValue(view, v) {
        const r = this.rect(view);
        const range = this.rangeOf(view);
        const scale = view === 'zoom' ? this.zoom.scaleY : this.over.scaleY;
        return r.bottom - (scale * (v - range.min) * (r.bottom - r.top)) / 2;
    }

    // ---- Zoom operations ----

    get zoomedIn() {
        const lock = this.zoom.lock;
        return (!lock.start || !lock.end) && (this.zoom.start !== this.over.start || this.zoom.end !== this.over.end);
    }

    setTimeLocks() {
        this.zoom.lock.start = this.over.start !== null && this.zoom.start <= this.over.start;
        this.zoom.lock.end = this.over.end !== null && this.zoom.end >= this.over.end;
    }

    setValueLocks() {
        this.zoom.lock.min = this.over.min !== null && this.zoom.min <= this.over.min;
        this.zoom.lock.max = this.over.max !== null && this.zoom.max >= this.over.max;
    }

    panX(delta) {
        this.zoom.start += delta;
        this.zoom.end += delta;
        this.setTimeLocks();
    }

    panY(delta) {
        this.zoom.min += delta;
        this.zoom.max += delta;
        this.setValueLocks();
    }

    // Narrows (delta > 0) or widens (delta < 0) the time span about the pivot; false when refused.
    zoomX(pivot, delta) {
        if (delta > 0 && delta < 100) {
            return false;
        }
        const span = Number(this.zoom.end - this.zoom.start);
        const blend = Number(pivot - this.zoom.start) / span;
        if (Number.isNaN(blend)) {
            return false;
        }
        const toStart = BigInt(Math.round(delta * blend));
        const toEnd = BigInt(Math.round(delta * (1 - blend)));
        let start = this.zoom.start + toStart;
        let end = this.zoom.end - toEnd;
        if (delta < 0 && this.over.start !== null && start < this.over.start) {
            start = this.over.start;
        }
        if (end < start) {
            [start, end] = [end, start];
        }
        this.zoom.start = start;
        this.zoom.end = end;
        this.setTimeLocks();
        return true;
    }

    zoomY(pivot, delta) {
        const blend = (pivot - this.zoom.min) / (this.zoom.max - this.zoom.min);
        if (Number.isNaN(blend)) {
            return false;
        }
        let min = this.zoom.min + delta * blend;
        let max = this.zoom.max - delta * (1 - blend);
        if (max < min) {
            [min, max] = [max, min];
        }
        this.zoom.min = min;
        this.zoom.max = max;
        this.setValueLocks();
        return true;
    }

    zoomToSpan(seconds) {
        if (this.zoom.start === null) {
            return;
        }
        const span = BigInt(Math.round(seconds * 1e9));
        if (this.zoom.lock.end) {
            if (this.zoom.end >= span) {
                this.zoom.start = this.zoom.end - span;
                this.zoom.lock.start = false;
            }
        } else {
            const now = Number(this.zoom.end - this.zoom.start);
            const centre = this.zoom.start + (this.zoom.end - this.zoom.start) / 2n;
            this.zoomX(centre, now - Number(span));
        }
        this.afterZoomChange();
    }

    afterZoomChange(delay = 100) {
        this.frameRequest();
        this.redrawTimeout(delay);
        quennix.saveDashboardState();
    }

    snapToLatest() {
        this.zoom.lock.end = true;
        this.zoom.lock.start = false;
        this.afterZoomChange();
    }

    resetZoom() {
        Object.assign(this.zoom.lock, { start: true, end: true, min: true, max: true });
        this.graphStreams.unzoom();
        this.frameRequest();
        quennix.saveDashboardState();
    }

    autoX() {
        this.zoom.lock.start = true;
        this.zoom.lock.end = true;
        this.graphStreams.unzoom();
        this.frameRequest();
        quennix.saveDashboardState();
    }

    autoY() {
        this.graphStreams.setVisibleRange(false);
        let { min, max } = this.graphStreams.minMaxValue(true);
        if (!Number.isFinite(min) || !Number.isFinite(max)) {
            return;
        }
        if (min === max) {
            const span = (this.over.max - this.over.min) || 0.5;
            min -= span * 0.1;
            max += span * 0.1;
        }
        this.zoom.min = min;
        this.zoom.max = max;
        this.zoom.lock.min = false;
        this.zoom.lock.max = false;
        this.frameRequest();
        quennix.saveDashboardState();
    }

    clean() {
        super.clean();
        this.detachListeners();
        this.cancelFrame();
        if (this.redrawTimer !== null) {
            clearTimeout(this.redrawTimer);
        }
        if (this.resizeObserver) {
            this.resizeObserver.disconnect();
        }
        this.graphStreams.clear();
        if (this.programs) {
            this.programs.clean();
        }
        if (this.exportModal) {
            this.exportModal.close();
        }
        const canvas = this.glCanvas[0];
        canvas.removeEventListener('webglcontextlost', this.handlers.lost);
        canvas.removeEventListener('webglcontextrestored', this.handlers.restored);
        this.glClean();
        this.gl = null;
    }

    // ---- Pure helpers: colours, the shaders' arithmetic ----

    static thresholdColor(color) {
        return Utils.parseColorString(color, 0.75);
    }

    // What the lines shader computes for one coordinate, in single precision: the parts are subtracted before
    // scaling so that nanoseconds survive.
    static shaderCoordinate(parts, offsetParts, scale) {
        const f = Math.fround;
        let sum = 0;
        for (let i = 0; i < 3; ++i) {
            sum = f(sum + f(f(f(parts[i]) - f(offsetParts[i])) * f(scale)));
        }
        return f(sum - 1);
    }

    static hslToRgb(h, s, l) {
        const c = (1 - Math.abs(2 * l - 1)) * s;
        const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
        const m = l - c / 2;
        const table = [[c, x, 0], [x, c, 0], [0, c, x], [0, x, c], [x, 0, c], [c, 0, x]];
        const [r, g, b] = table[Math.floor(h / 60) % 6];
        return [r, g, b].map((v) => Math.round((v + m) * 255));
    }
};
GraphTimeSeries.SECONDS_PER = Object.freeze({ unit: 1000000000, minute: 60, hour: 3600, day: 86400, week: 604800,
                                              month: 2678400, year: 365.242199 * 86400 });
GraphTimeSeries.TIME_Q = Object.freeze([60000000, 3600000000, 86400000000, 604800000000, 2629743831225, 3.15569e13]);
GraphTimeSeries.COLOR = Object.freeze((() => {
    const colors = [];
    for (const s of [0.5, 0.75, 0.33, 1]) {
        for (const x of [0, 30, 60]) {
            for (const y of [0, 90, 180, 270]) {
                const rgb = GraphTimeSeries.hslToRgb(x + y, s, 0.5);
                colors.push(Object.freeze([...rgb.map((v) => v / 255), 1]));
            }
        }
    }
    return colors.reverse();
})());
GraphTimeSeries.PIXEL_WIDTH_CAP = 3276;
GraphTimeSeries.STATE = Object.freeze({ none: 1, zoomPanning: 2, overPanning: 3, selecting: 4, touching: 5,
                                        pendingLongTouch: 6, pinchZooming: 7, zoomHovering: 8, overHovering: 9 });
GraphTimeSeries.ZOOM_LEVEL = Object.freeze({ none: 0, millisecond: 1, second: 2, minute: 3, hour: 4, day: 5, week: 6,
                                             month: 7, year: 8 });
GraphTimeSeries.SPANS = Object.freeze({ Year: 365.242199 * 86400, Month: 31 * 86400, Week: 604800, Day: 86400,
                                        Hour: 3600, Minute: 60, Second: 1, Millisec: 0.001 });
GraphTimeSeries.TOUCH = Object.freeze({ button: 5, buttons: 5 });
GraphTimeSeries.WHEEL_IN = 3 / 23;
GraphTimeSeries.WHEEL_OUT = 3 / 20;
GraphTimeSeries.OVER_STENCIL_BIT = 0x01;
GraphTimeSeries.ZOOM_STENCIL_BIT = 0x02;
GraphTimeSeries.WEBGL_COLORS = Object.freeze((() => {
    const rows = { ticks: [0x50, 0x50, 0x50, 0x20], hoverCalibrationBackground: [0xee, 0xee, 0xee, 0xff],
                   crosshair: [0x55, 0x55, 0x55, 0x7f], border: [0x50, 0x50, 0x50, 0x25],
                   zoomSelectBoxField: [0x33, 0x66, 0x99, 0x40], zoomSelectBoxEdge: [0x51, 0x60, 0x70, 0x4d],
                   overSelectBoxField: [0xbb, 0xcc, 0xdd, 0x7f], overSelectBoxEdge: [0x51, 0x60, 0x70, 0xe6],
                   backgroundLegend: [0xee, 0xee, 0xee, 0xa6] };
    const out = {};
    for (const [name, bytes] of Object.entries(rows)) {
        out[name] = Object.freeze(bytes.map((b) => b / 255));
    }
    return out;
})());
GraphTimeSeries.HELP = Object.freeze([
    ['Mouse / Keyboard', [['Pan', 'Left-Click and Drag'], ['X-Axis Zoom', 'Mouse Wheel Scroll'],
                          ['Y-Axis Zoom', 'Shift + Mouse Wheel Scroll'], ['Autoscale-Y', 'Y'],
                          ['Box-Select Zoom', 'Shift + Left-Click and Drag or Right-Click and Drag'],
                          ['Reset Zoom', 'Double Left-Click or Middle-Click']]],
    ['Touch', [['Pan', 'Touch and Drag'], ['Zoom', 'Pinch'], ['Box-Select Zoom', 'Touch and Hold, then Drag'],
               ['Reset Zoom', 'Double Tap']]],
]);
GraphTimeSeries.debugVersion = 1;
GraphTimeSeries.software = null;
