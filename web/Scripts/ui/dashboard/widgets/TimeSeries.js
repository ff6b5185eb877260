// The time-series graph: an overview of all stored data of its streams and a zoom view of the part the user
// picked, drawn with WebGL, following new data through per-edge locks.
'use strict';

// A window property rather than a lexical class, so that the widget factory finds whatever the page installs
// under the name.
var GraphTimeSeries = class GraphTimeSeries extends DataWidget {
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
        this.freeColors = Array.from({ length: 48 }, (v, i) => i);
        this.graphStreams = new TimeSeriesWidgetStreams(this);
        this.frameId = null;
        this.frameBuffered = false;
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
        const color = this.freeColors.pop();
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

    releaseColor(index) {
        if (index !== undefined && index !== null && !this.freeColors.includes(index)) {
            this.freeColors.push(index);
        }
    }

    pixelWidth() {
        return Math.min(this.glCanvas[0].width || 1, GraphTimeSeries.PIXEL_WIDTH_CAP);
    }

    // ---- Header tasks ----

    addTasks() {
        const help = jQuery('<div class="widget-task-dropdown graph-help" style="display: none;"></div>');
        for (const [title, rows] of GraphTimeSeries.HELP) {
            const table = jQuery('<table class="table table-condensed"></table>')
                .append(jQuery('<tr></tr>').append(jQuery('<th colspan="2"></th>').text(title)));
            for (const [action, how] of rows) {
                table.append(jQuery('<tr></tr>').append(jQuery('<td></td>').text(action), jQuery('<td></td>').text(how)));
            }
            help.append(table);
        }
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

    frameRequest() {
        if (this.paused || typeof requestAnimationFrame === 'undefined') {
            return;
        }
        if (this.frameId !== null) {
            this.frameBuffered = true;
            return;
        }
        this.frameId = requestAnimationFrame(() => {
            try {
                this.drawScene();
            } finally {
                this.frameId = null;
                if (this.statsRequested) {
                    this.openStats();
                }
                if (this.frameBuffered) {
                    this.frameBuffered = false;
                    this.frameRequest();
                }
            }
        });
    }

    cancelFrame() {
        if (this.frameId !== null) {
            cancelAnimationFrame(this.frameId);
            this.frameId = null;
        }
        this.frameBuffered = false;
    }

    resizeAndRedraw() {
        this.resize();
        this.frameRequest();
        return Promise.resolve();
    }

    resize() {
        const element = this.container[0];
        const width = Math.max(0, Math.floor(element.clientWidth));
        const height = Math.max(0, Math.floor(element.clientHeight));
        const ratio = (typeof window !== 'undefined' && window.devicePixelRatio) || 1;
        const gl = this.glCanvas[0];
        if (gl.width !== width || gl.height !== height) {
            gl.width = width;
            gl.height = height;
        }
        const text = this.textCanvas[0];
        text.width = Math.round(width * ratio);
        text.height = Math.round(height * ratio);
        text.style.width = `${width}px`;
        text.style.height = `${height}px`;
        this.text.scale(ratio);
        if (this.gl && !this.gl.isContextLost()) {
            this.gl.viewport(0, 0, width, height);
        }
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

    get width() {
        return this.glCanvas[0].width;
    }

    get height() {
        return this.glCanvas[0].height;
    }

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

    // ---- Input ----

    makeHandlers() {
        const position = (event) => {
            const box = this.glCanvas[0].getBoundingClientRect();
            return { x: event.clientX - box.left, y: event.clientY - box.top };
        };
        return {
            move: (event) => this.onMove(position(event), event),
            down: (event) => this.onDown(position(event), event),
            up: (event) => this.onUp(position(event), event),
            wheel: (event) => this.onWheel(position(event), event),
            dblclick: (event) => {
                if (event.button === 0 && this.viewAt(position(event).x, position(event).y) === 'zoom') {
                    this.resetZoom();
                }
            },
            keyup: (event) => {
                if ((event.key === 'y' || event.key === 'Y') && this.hoverView !== null) {
                    this.autoY();
                }
            },
            // A long press arrives as the context menu event.
            contextmenu: (event) => {
                event.preventDefault();
                if (this.state === GraphTimeSeries.STATE.pendingLongTouch && this.press && this.press.view === 'zoom') {
                    this.state = GraphTimeSeries.STATE.selecting;
                    this.selectMask = 0;
                    this.frameRequest();
                }
            },
            touchstart: (event) => this.onTouchStart(event),
            touchmove: (event) => this.onTouchMove(event),
            touchend: (event) => this.onTouchEnd(event),
            touchcancel: () => this.endTouch(),
            leave: () => {
                if (this.state === GraphTimeSeries.STATE.zoomHovering || this.state === GraphTimeSeries.STATE.overHovering) {
                    this.state = GraphTimeSeries.STATE.none;
                    this.hoverView = null;
                    this.frameRequest();
                }
            },
            lost: (event) => {
                console.log('GraphTimeSeries::webglcontextlostHandler called');
                event.preventDefault();
                this.pause();
                quennix.releaseWebGLContext();
                this.contextLost = true;
            },
            restored: () => {
                console.log('GraphTimeSeries::webglcontextrestoredHandler called');
                quennix.requestWebGLContext();
                this.contextLost = false;
                this.gl = null;
                this.setUpWebGl();
                this.unpause();
            },
        };
    }

    attachListeners() {
        if (this.listening || this.paused) {
            return;
        }
        this.listening = true;
        const canvas = this.glCanvas[0];
        const h = this.handlers;
        canvas.addEventListener('mousedown', h.down);
        canvas.addEventListener('wheel', h.wheel, { passive: false });
        canvas.addEventListener('dblclick', h.dblclick);
        canvas.addEventListener('keyup', h.keyup);
        canvas.addEventListener('contextmenu', h.contextmenu);
        canvas.addEventListener('mouseleave', h.leave);
        for (const name of ['touchstart', 'touchmove', 'touchend', 'touchcancel']) {
            canvas.addEventListener(name, h[name], { passive: false });
        }
        window.addEventListener('mousemove', h.move);
        window.addEventListener('mouseup', h.up);
    }

    detachListeners() {
        if (!this.listening) {
            return;
        }
        this.listening = false;
        const canvas = this.glCanvas[0];
        const h = this.handlers;
        canvas.removeEventListener('mousedown', h.down);
        canvas.removeEventListener('wheel', h.wheel);
        canvas.removeEventListener('dblclick', h.dblclick);
        canvas.removeEventListener('keyup', h.keyup);
        canvas.removeEventListener('contextmenu', h.contextmenu);
        canvas.removeEventListener('mouseleave', h.leave);
        for (const name of ['touchstart', 'touchmove', 'touchend', 'touchcancel']) {
            canvas.removeEventListener(name, h[name]);
        }
        clearTimeout(this.touchTimer);
        window.removeEventListener('mousemove', h.move);
        window.removeEventListener('mouseup', h.up);
    }

    onMove(p, event) {
        const S = GraphTimeSeries.STATE;
        this.pointer = p;
        const view = this.viewAt(p.x, p.y);
        if (this.state === S.none || this.state === S.zoomHovering || this.state === S.overHovering) {
            const onCanvas = p.x >= 0 && p.y >= 0 && p.x <= this.width && p.y <= this.height;
            this.hoverView = onCanvas ? view : null;
            this.state = this.hoverView === 'zoom' ? S.zoomHovering : this.hoverView === 'over' ? S.overHovering : S.none;
            this.glCanvas[0].style.cursor = view === 'zoom' ? 'crosshair' : 'default';
            if (onCanvas) {
                this.frameRequest();
            }
            return;
        }
        if (!this.initiator || event.buttons !== this.initiator.buttons) {
            return;
        }
        this.dragTo(p);
        this.frameRequest();
    }

    // Continues a pan or selection with the pointer (or finger) at p.
    dragTo(p) {
        const S = GraphTimeSeries.STATE;
        if (this.state === S.zoomPanning) {
            const t = this.timeAtUnclamped('zoom', p.x);
            this.panX(this.press.time - t);
            this.panY(this.press.value - this.valueAt('zoom', p.y));
            this.graphStreams.setVisibleRange(false);
            this.redrawTimeout(400);
        } else if (this.state === S.overPanning) {
            const t = this.timeAt('over', p.x);
            const v = this.valueAt('over', p.y);
            this.panX(t - this.press.time);
            this.panY(v - this.press.value);
            this.press = { time: t, value: v };
            this.redrawTimeout(200);
        } else if (this.state === S.selecting) {
            this.selectMask = this.selectionMask(p);
        }
    }

    timeAtUnclamped(view, x) {
        const r = this.rect(view);
        const scale = this.zoom.scaleX;
        return this.rangeOf(view).start + BigInt(Math.round((2 * (x - r.left)) / (scale * (r.right - r.left))));
    }

    selectionMask(p) {
        const dX = Math.abs(p.x - this.press.x);
        const dY = Math.abs(p.y - this.press.y);
        const d = 0.95 * Math.hypot(dX, dY);
        const fixed = this.config.yRange;
        if (d < 2) {
            return 0;
        }
        if (d > dX && d > dY) {
            return fixed ? 1 : 3;
        }
        if (dX > dY) {
            return 1;
        }
        return fixed ? 0 : 2;
    }

    onDown(p, event) {
        const S = GraphTimeSeries.STATE;
        const view = this.viewAt(p.x, p.y);
        if (this.zoom.start === null) {
            return;
        }
        this.glCanvas[0].focus();
        const initiator = { button: event.button, buttons: event.buttons };
        if (event.button === 0 && view === 'zoom') {
            this.state = event.shiftKey ? S.selecting : S.zoomPanning;
        } else if (event.button === 0 && !event.shiftKey && view === 'over') {
            this.state = S.overPanning;
        } else if (event.button === 2 && view === 'zoom') {
            this.state = S.selecting;
        } else if (event.button === 1 && view === 'zoom') {
            event.preventDefault();
            this.resetZoom();
            return;
        } else {
            return;
        }
        event.preventDefault();
        this.initiator = initiator;
        this.selectMask = 0;
        this.press = { x: p.x, y: p.y, time: this.timeAt(view, p.x), value: this.valueAt(view, p.y), view };
    }

    onUp(p, event) {
        const S = GraphTimeSeries.STATE;
        if (!this.initiator || event.button !== this.initiator.button) {
            return;
        }
        if (this.state === S.selecting) {
            this.finishSelection(p);
            this.redrawTimeout(100);
        } else if (this.state === S.zoomPanning) {
            this.redrawTimeout(400);
        } else if (this.state === S.overPanning) {
            this.redrawTimeout(100);
        }
        this.initiator = null;
        this.selectMask = 0;
        this.state = S.none;
        this.onMove(p, event);
        quennix.saveDashboardState();
    }

    finishSelection(p) {
        const mask = this.selectionMask(p);
        const r = this.rect('zoom');
        if (mask & 1) {
            const t = this.timeAt('zoom', p.x);
            const [a, b] = this.press.time <= t ? [this.press.time, t] : [t, this.press.time];
            const [left, right] = [Math.min(p.x, this.press.x), Math.max(p.x, this.press.x)];
            this.zoom.start = a;
            this.zoom.end = b;
            if (left > r.left + 2) {
                this.zoom.lock.start = false;
            }
            if (right < r.right - 2) {
                this.zoom.lock.end = false;
            }
        }
        if (mask & 2) {
            const v = this.valueAt('zoom', p.y);
            const [a, b] = [Math.min(v, this.press.value), Math.max(v, this.press.value)];
            const [top, bottom] = [Math.min(p.y, this.press.y), Math.max(p.y, this.press.y)];
            this.zoom.min = a;
            this.zoom.max = b;
            if (bottom < r.bottom - 2) {
                this.zoom.lock.min = false;
            }
            if (top > r.top + 2) {
                this.zoom.lock.max = false;
            }
        }
        this.graphStreams.setVisibleRange(true);
    }

    // ---- Touch ----

    touchPoints(list) {
        const box = this.glCanvas[0].getBoundingClientRect();
        return Array.from(list, (touch) => ({ x: touch.clientX - box.left, y: touch.clientY - box.top }));
    }

    // Not cancelled, so that a long press still brings the context menu event that starts a selection.
    onTouchStart(event) {
        const S = GraphTimeSeries.STATE;
        if (this.grid && typeof this.grid.activateWidget === 'function') {
            this.grid.activateWidget(this.index);
        }
        if (this.zoom.start === null) {
            return;
        }
        const points = this.touchPoints(event.touches);
        const idle = this.state === S.none || this.state === S.zoomHovering || this.state === S.overHovering;
        clearTimeout(this.touchTimer);
        if (points.length === 1 && idle) {
            const p = points[0];
            const last = this.lastTouch;
            if (last && event.timeStamp - last.time < 300 && Math.hypot(p.x - last.x, p.y - last.y) < 25) {
                this.lastTouch = null;
                if (this.viewAt(p.x, p.y) === 'zoom') {
                    this.resetZoom();
                }
                return;
            }
            const view = this.viewAt(p.x, p.y);
            this.lastTouch = { x: p.x, y: p.y, time: event.timeStamp };
            this.state = S.touching;
            this.initiator = GraphTimeSeries.TOUCH;
            this.selectMask = 0;
            this.pointer = p;
            this.press = { x: p.x, y: p.y, time: view ? this.timeAt(view, p.x) : null,
                           value: view ? this.valueAt(view, p.y) : null, view };
            this.touchTimer = setTimeout(() => {
                if (this.state === S.touching) {
                    this.state = S.pendingLongTouch;
                }
            }, 300);
            return;
        }
        const fromOne = idle || this.state === S.touching || this.state === S.pendingLongTouch || this.state === S.zoomPanning;
        if (points.length === 2 && fromOne && points.every((p) => this.viewAt(p.x, p.y) === 'zoom')) {
            const mid = { x: (points[0].x + points[1].x) / 2, y: (points[0].y + points[1].y) / 2 };
            this.state = S.pinchZooming;
            this.initiator = GraphTimeSeries.TOUCH;
            this.pinch = points;
            this.press = { x: mid.x, y: mid.y, time: this.timeAt('zoom', mid.x), value: this.valueAt('zoom', mid.y),
                           view: 'zoom' };
            return;
        }
        this.endTouch();
    }

    onTouchMove(event) {
        const S = GraphTimeSeries.STATE;
        event.preventDefault();
        const points = this.touchPoints(event.touches);
        if (points.length === 0 || this.initiator !== GraphTimeSeries.TOUCH) {
            return;
        }
        const p = points[0];
        this.pointer = p;
        if (this.state === S.pendingLongTouch) {
            return;
        }
        if (this.state === S.touching) {
            if (Math.hypot(p.x - this.press.x, p.y - this.press.y) <= 5) {
                return;
            }
            clearTimeout(this.touchTimer);
            if (this.press.view === 'zoom') {
                this.state = S.zoomPanning;
            } else if (this.press.view === 'over' && this.onSelectionBox(this.press.x)) {
                this.state = S.overPanning;
            } else {
                this.endTouch();
                return;
            }
        }
        if (this.state === S.pinchZooming) {
            if (points.length < 2) {
                return;
            }
            this.pinchTo(points[0], points[1]);
        } else {
            this.dragTo(p);
        }
        this.frameRequest();
    }

    onTouchEnd(event) {
        const S = GraphTimeSeries.STATE;
        event.preventDefault();
        clearTimeout(this.touchTimer);
        if (this.initiator !== GraphTimeSeries.TOUCH) {
            return;
        }
        const [p] = this.touchPoints(event.changedTouches);
        if (this.state === S.selecting && p) {
            this.finishSelection(p);
            this.redrawTimeout(100);
        } else if (this.state === S.zoomPanning || this.state === S.pinchZooming) {
            this.redrawTimeout(400);
        } else if (this.state === S.overPanning) {
            this.redrawTimeout(100);
        }
        this.endTouch();
        quennix.saveDashboardState();
    }

    endTouch() {
        clearTimeout(this.touchTimer);
        this.state = GraphTimeSeries.STATE.none;
        this.initiator = null;
        this.selectMask = 0;
        this.pinch = null;
        this.frameRequest();
    }

    // Whether x lies on the overview's box of the zoom range.
    onSelectionBox(x) {
        return this.zoom.start !== null && x >= this.xOfTime('over', this.zoom.start) - 2 &&
            x <= this.xOfTime('over', this.zoom.end) + 2;
    }

    // Zooms by the change of the fingers' separation (both axes when it is wider diagonally than in either,
    // else the axis it mainly lies in), then pans so that the data under the fingers' midpoint stay there.
    pinchTo(a, b) {
        const [a0, b0] = this.pinch;
        const r = this.rect('zoom');
        const [sx0, sy0] = [Math.abs(a0.x - b0.x), Math.abs(a0.y - b0.y)];
        const [sx, sy] = [Math.abs(a.x - b.x), Math.abs(a.y - b.y)];
        const d = 0.95 * Math.hypot(sx, sy);
        const both = d > sx && d > sy;
        if (both || sx > sy) {
            const pivot = this.timeAtUnclamped('zoom', (a0.x + b0.x + a.x + b.x) / 4);
            this.zoomX(pivot, (5 * 2 * (sx - sx0)) / (this.zoom.scaleX * (r.right - r.left)));
            this.zoom.scaleX = 2 / (Number(this.zoom.end - this.zoom.start) || 1);
        }
        if (both || sx <= sy) {
            const pivot = this.valueAt('zoom', (a0.y + b0.y + a.y + b.y) / 4);
            this.zoomY(pivot, (5 * 2 * (sy - sy0)) / (this.zoom.scaleY * (r.bottom - r.top)));
            const range = this.rangeOf('zoom');
            this.zoom.scaleY = 2 / ((range.max - range.min) || 1);
        }
        this.pinch = [a, b];
        this.panX(this.press.time - this.timeAtUnclamped('zoom', (a.x + b.x) / 2));
        this.panY(this.press.value - this.valueAt('zoom', (a.y + b.y) / 2));
        this.graphStreams.setVisibleRange(false);
        this.redrawTimeout(400);
    }

    onWheel(p, event) {
        const view = this.viewAt(p.x, p.y);
        if (view !== 'zoom' || this.zoom.start === null) {
            return;
        }
        event.preventDefault();
        const up = event.deltaY < 0;
        if (event.shiftKey) {
            const span = this.zoom.max - this.zoom.min;
            this.zoomY(this.valueAt('zoom', p.y), up ? span * GraphTimeSeries.WHEEL_IN : -span * GraphTimeSeries.WHEEL_OUT);
        } else {
            const span = Number(this.zoom.end - this.zoom.start);
            const pivot = this.zoom.lock.end ? this.over.end : this.zoom.lock.start ? this.over.start : this.timeAt('zoom', p.x);
            this.zoomX(pivot, up ? span * GraphTimeSeries.WHEEL_IN : -span * GraphTimeSeries.WHEEL_OUT);
        }
        this.graphStreams.setVisibleRange(false);
        this.frameRequest();
        this.redrawTimeout(300);
        quennix.saveDashboardState();
    }

    // ---- Frame ----

    skin() {
        const theme = this.config.background === 'dark' ? 'skin-vantor-dark'
            : this.config.background === 'light' ? 'skin-vantor' : jQuery('body').hasClass('skin-vantor-dark')
                ? 'skin-vantor-dark' : 'skin-vantor';
        return Quennix.skin.getProfile(theme);
    }

    drawScene() {
        const gl = this.gl;
        if (!gl) {
            return;
        }
        if (gl.isContextLost()) {
            console.warn('GraphTimeSeries aborting drawScene, context is lost');
            return;
        }
        const skin = this.skin();
        gl.clearColor(...skin.widget);
        gl.clear(gl.COLOR_BUFFER_BIT | gl.STENCIL_BUFFER_BIT);
        this.text.clear();
        if (this.width === 0 || this.height === 0) {
            console.warn('GraphTimeSeries aborting drawScene, stream count||width||height === 0');
            return;
        }
        if (this.graphStreams.count === 0) {
            this.text.drawString({ string: 'No channels selected', maxHeight: 24, maxWidth: this.width * 0.8,
                                   offset: { x: this.width / 2, y: this.height / 2 },
                                   justify: { x: 'center', y: 'middle' }, color: '#DDD' });
            return;
        }
        this.updateRanges();
        if (this.over.start === null || this.zoom.start === null) {
            return;
        }
        this.graphStreams.setVisibleRange(false);
        this.updateHover();
        if (this.config.showOverview) {
            this.drawView('over', skin);
        }
        this.drawView('zoom', skin);
        if (this.config.showLegend) {
            this.drawLegend(skin);
        }
        this.updateZoomButtons();
        if (this.statsRequested) {
            this.captureStats();
        }
    }

    updateRanges() {
        const over = this.over;
        over.start = this.graphStreams.startTime();
        over.end = this.graphStreams.endTime();
        let min = this.graphStreams.minValue();
        let max = this.graphStreams.maxValue();
        if (!Number.isFinite(min) || !Number.isFinite(max)) {
            min = -1;
            max = 1;
        }
        const widen = max - min === 0 ? 0.5 : (max - min) * 0.1;
        over.min = min - widen;
        over.max = max + widen;
        if (over.start === null || over.end === null) {
            return;
        }
        const zoom = this.zoom;
        const lock = zoom.lock;
        if (zoom.start === null || zoom.end === null) {
            zoom.start = over.start;
            zoom.end = over.end;
        }
        if (lock.start && lock.end) {
            zoom.start = over.start;
            zoom.end = over.end;
        } else if (lock.end) {
            const length = zoom.end - zoom.start;
            zoom.end = over.end;
            zoom.start = zoom.end - length;
            if (zoom.start <= over.start) {
                zoom.start = over.start;
                lock.start = true;
            }
        } else if (lock.start) {
            const length = zoom.end - zoom.start;
            zoom.start = over.start;
            zoom.end = zoom.start + length;
            if (zoom.end >= over.end) {
                zoom.end = over.end;
                lock.end = true;
            }
        }
        if (this.queuedOffset !== null && zoom.end - this.queuedOffset >= over.start) {
            const offset = this.queuedOffset;
            this.queuedOffset = null;
            if (!this.zoomedIn) {
                zoom.end = over.end;
                zoom.start = zoom.end - offset;
                lock.end = true;
                lock.start = false;
                this.redrawTimeout(100);
            }
        }
        if (zoom.min === null || zoom.max === null) {
            zoom.min = over.min;
            zoom.max = over.max;
        }
        if (lock.min && lock.max) {
            zoom.min = over.min;
            zoom.max = over.max;
        } else if (lock.min) {
            const span = zoom.max - zoom.min;
            zoom.min = over.min;
            zoom.max = Math.min(over.min + span, over.max);
            lock.max = zoom.max >= over.max;
        } else if (lock.max) {
            const span = zoom.max - zoom.min;
            zoom.max = over.max;
            zoom.min = Math.max(over.max - span, over.min);
            lock.min = zoom.min <= over.min;
        }
        const timeSpan = Number(over.end - over.start) || 1;
        over.scaleX = 2 / timeSpan;
        over.scaleY = 2 / (over.max - over.min);
        zoom.scaleX = 2 / (Number(zoom.end - zoom.start) || 1);
        const range = this.rangeOf('zoom');
        zoom.scaleY = 2 / ((range.max - range.min) || 1);
    }

    updateHover() {
        if (this.state === GraphTimeSeries.STATE.zoomHovering && this.pointer) {
            const r = this.rect('zoom');
            const window = (2 * 100) / (this.zoom.scaleX * (r.right - r.left));
            this.hoverTime = this.timeAt('zoom', this.pointer.x);
            this.graphStreams.setHover(this.hoverTime, window);
        } else if (this.zoom.lock.end) {
            this.hoverTime = null;
            this.graphStreams.setHover(this.over.end, Number.MAX_SAFE_INTEGER);
        } else {
            this.hoverTime = null;
            this.graphStreams.resetHover();
        }
    }

    // A quad in canvas coordinates (top-left origin) as chrome triangles.
    static quad(out, left, top, right, bottom, H, color) {
        const [x0, x1, y0, y1] = [left, right, H - bottom, H - top];
        for (const [x, y] of [[x0, y0], [x1, y0], [x1, y1], [x0, y0], [x1, y1], [x0, y1]]) {
            out.push(x, y, ...color);
        }
    }

    static line(out, x0, y0, x1, y1, H, color) {
        out.push(x0, H - y0, ...color, x1, H - y1, ...color);
    }

    drawView(name, skin) {
        const gl = this.gl;
        const W = this.width;
        const H = this.height;
        const r = this.rect(name);
        if (r.right - r.left <= 0 || r.bottom - r.top <= 0) {
            return;
        }
        const bit = name === 'over' ? GraphTimeSeries.OVER_STENCIL_BIT : GraphTimeSeries.ZOOM_STENCIL_BIT;
        const colors = GraphTimeSeries.WEBGL_COLORS;
        const frame = [];
        // the border as four strips around the view, not a quad under it: a software renderer pays for every pixel
        GraphTimeSeries.quad(frame, r.left - 2, r.top - 2, r.right + 2, r.top, H, colors.border);
        GraphTimeSeries.quad(frame, r.left - 2, r.bottom, r.right + 2, r.bottom + 2, H, colors.border);
        GraphTimeSeries.quad(frame, r.left - 2, r.top, r.left, r.bottom, H, colors.border);
        GraphTimeSeries.quad(frame, r.right, r.top, r.right + 2, r.bottom, H, colors.border);
        GraphTimeSeries.quad(frame, r.left, r.top, r.right, r.bottom, H, skin.graph);
        gl.enable(gl.STENCIL_TEST);
        gl.stencilMask(0xff);
        gl.stencilFunc(gl.ALWAYS, bit, 0xff);
        gl.stencilOp(gl.KEEP, gl.KEEP, gl.REPLACE);
        this.programs.drawChrome(gl.TRIANGLES, frame, W, H);
        gl.stencilFunc(gl.EQUAL, bit, 0xff);
        gl.stencilOp(gl.KEEP, gl.KEEP, gl.KEEP);
        const range = this.rangeOf(name);
        const scaleX = name === 'zoom' ? this.zoom.scaleX : this.over.scaleX;
        const scaleY = name === 'zoom' ? this.zoom.scaleY : this.over.scaleY;
        const projection = WidgetsWebGl.viewProjection(r, W, H);
        const programs = this.programs;
        programs.useLines(scaleX, scaleY, range.start, range.min, projection);
        if (name === 'zoom') {
            for (const threshold of this.config.thresholds || []) {
                if (!threshold || [threshold.color, threshold.min, threshold.max].some((v) => v === undefined ||
                    v === null || Number.isNaN(v))) {
                    continue;
                }
                programs.drawBand(range.start, range.end, Number(threshold.min), Number(threshold.max),
                                  GraphTimeSeries.thresholdColor(threshold.color));
            }
        }
        for (const object of this.graphStreams.getStreams()) {
            this.drawStream(object, name, r);
        }
        const overlay = [];
        this.drawOverlay(name, r, overlay, skin);
        gl.disable(gl.STENCIL_TEST);
        const lines = overlay.filter((item) => item.lines).flatMap((item) => item.vertices);
        const triangles = overlay.filter((item) => !item.lines).flatMap((item) => item.vertices);
        programs.drawChrome(gl.TRIANGLES, triangles, W, H);
        programs.drawChrome(gl.LINES, lines, W, H);
    }

    drawStream(object, name, r) {
        const gl = this.gl;
        const view = name === 'over' ? object.overview : object.zoom;
        if (!view.glBuffer || !view.hasData) {
            return;
        }
        const programs = this.programs;
        const variant1 = object.variant === 1;
        let first = 0;
        let last = view.count;
        if (name === 'zoom') {
            if (object.zoomStart === null || object.zoomEnd === null) {
                return;
            }
            first = Math.max(0, object.zoomStart - 1);
            last = Math.min(view.count, object.zoomEnd + 1);
        }
        programs.setColor(object.color);
        programs.setPoint(0);
        const columns = Math.min(GraphTimeSeries.PIXEL_WIDTH_CAP, Math.max(1, Math.round(r.right - r.left)));
        const end = variant1 ? last + 1 : last;
        if (last > first && end - first > 2 * columns) {
            const range = this.rangeOf(name);
            const count = object.reduceToColumns(name, view, first, end, Number(range.end - range.start), columns);
            programs.bindRecords(object.columnGlBuffers[name], false);
            if (variant1) {
                gl.drawArrays(gl.LINES, 0, 2 * count);
            } else {
                gl.drawArrays(gl.LINE_STRIP, 0, count);
            }
            programs.unbindRecords();
        } else if (last > first) {
            programs.bindRecords(view.glBuffer, false);
            if (variant1) {
                gl.drawArrays(gl.LINES, 2 * first, 2 * (last - first));
            } else {
                gl.drawArrays(gl.LINE_STRIP, first, last - first);
            }
            programs.unbindRecords();
        }
        const pointsFirst = name === 'zoom' ? object.zoomStart : 0;
        const pointsLast = name === 'zoom' ? object.zoomEnd : object.pointCount(view) - 1;
        const shown = pointsLast - pointsFirst + 1;
        const perPoint = (r.right - r.left) / Math.max(1, shown);
        if (perPoint > TimeSeriesWidgetStream.POINT_SIZE_SETS[name].perPointMin || shown === 1) {
            programs.setPoint(TimeSeriesWidgetStream.pointSize(name, perPoint));
            programs.bindRecords(view.glBuffer, true);
            gl.drawArrays(gl.POINTS, pointsFirst, shown);
            programs.unbindRecords();
        }
        if (name === 'zoom' && object.zoomHover !== null && object.hoverValid && this.hoverTime !== null) {
            programs.bindRecords(view.glBuffer, true);
            programs.setPoint(8);
            gl.drawArrays(gl.POINTS, object.zoomHover, 1);
            programs.setColor([1, 1, 1, 1]);
            programs.setPoint(4);
            gl.drawArrays(gl.POINTS, object.zoomHover, 1);
            programs.unbindRecords();
        }
        programs.setPoint(0);
    }

    drawOverlay(name, r, overlay, skin) {
        const H = this.height;
        const colors = GraphTimeSeries.WEBGL_COLORS;
        const range = this.rangeOf(name);
        const labelColor = skin.text.labelHex;
        const width = r.right - r.left;
        const count = Math.max(2, Math.ceil(width / 200));
        const push = (vertices, lines = true) => overlay.push({ vertices, lines });
        if (name === 'over') {
            const lock = this.zoom.lock;
            if (!(lock.start && lock.end && lock.min && lock.max) || this.config.yRange) {
                const zr = this.rangeOf('zoom');
                const start = zr.start > range.start ? zr.start : range.start;
                const end = zr.end < range.end ? zr.end : range.end;
                // drawn now, inside the overview's stencil: the box into the stencil, the rest shaded
                this.programs.drawOverviewSelection({ start, end, min: zr.min, max: zr.max }, range, colors);
            }
            const ticks = GraphTimeSeries.fixedTicks(Number(range.start), Number(range.end), count);
            this.drawTimeTicks(name, r, ticks, GraphTimeSeries.timeFormat(Number(range.end - range.start), count),
                               count, push, labelColor);
            const label = (v) => {
                const plain = String(v);
                const exp = v.toExponential(3);
                return exp.length < plain.length ? exp : plain;
            };
            for (const [v, y] of [[range.min, r.bottom], [range.max, r.top]]) {
                this.text.drawString({ string: label(v), maxHeight: 11, maxWidth: 60, offset: { x: r.left - 5, y },
                                       justify: { x: 'right', y: 'middle' }, color: labelColor });
            }
            return;
        }
        if (this.state === GraphTimeSeries.STATE.selecting && this.selectMask && this.pointer) {
            const x0 = this.selectMask & 1 ? Math.min(this.press.x, this.pointer.x) : r.left;
            const x1 = this.selectMask & 1 ? Math.max(this.press.x, this.pointer.x) : r.right;
            const y0 = this.selectMask & 2 ? Math.min(this.press.y, this.pointer.y) : r.top;
            const y1 = this.selectMask & 2 ? Math.max(this.press.y, this.pointer.y) : r.bottom;
            const box = [];
            GraphTimeSeries.quad(box, x0, y0, x1, y1, H, colors.zoomSelectBoxField);
            push(box, false);
            const edges = [];
            GraphTimeSeries.line(edges, x0, y0, x1, y0, H, colors.zoomSelectBoxEdge);
            GraphTimeSeries.line(edges, x1, y0, x1, y1, H, colors.zoomSelectBoxEdge);
            GraphTimeSeries.line(edges, x1, y1, x0, y1, H, colors.zoomSelectBoxEdge);
            GraphTimeSeries.line(edges, x0, y1, x0, y0, H, colors.zoomSelectBoxEdge);
            push(edges);
        }
        const zoom = this.zoom;
        const key = `${range.start}-${range.end}-${count}-${zoom.lock.end}`;
        if (!zoom.timeTicks || zoom.timeTicks.key !== key) {
            const ticks = GraphTimeSeries.timeTicks(Number(range.start), Number(range.end), width, zoom.lock.end);
            zoom.timeTicks = { key, ...ticks };
        }
        this.drawTimeTicks(name, r, zoom.timeTicks.values, zoom.timeTicks.format, count, push, labelColor);
        if (this.hoverTime !== null && this.hoverTime !== undefined) {
            const x = this.xOfTime('zoom', this.hoverTime);
            const cross = [];
            GraphTimeSeries.line(cross, x, r.top, x, r.bottom, H, colors.crosshair);
            push(cross);
            const stamp = new NerimTimestamp([Number(this.hoverTime >> 32n), Number(this.hoverTime & 0xffffffffn)]);
            const lines = [stamp.strftime('%Y/%m/%d'), `${stamp.strftime('%H:%M:%S.')}${stamp.nanoRemainderStr}`];
            const size = this.text.calculateTextSize({ textData: lines, maxHeight: 11 });
            this.text.drawRect({ x: x - size.maxLength / 2 - 3, y: r.bottom, width: size.maxLength + 6, height: 28,
                                 color: skin.graphHoverCal });
            lines.forEach((line, i) => this.text.drawString({ string: line, maxHeight: 11,
                                                              offset: { x, y: r.bottom + 1 + 12 * i },
                                                              justify: { x: 'center', y: 'top' }, color: labelColor }));
        }
        const vCount = Math.max(2, Math.ceil((r.bottom - r.top) / 120));
        const vKey = `${range.min}-${range.max}-${vCount}`;
        if (!zoom.valueTicks || zoom.valueTicks.key !== vKey) {
            const values = GraphTimeSeries.ticks({ rangeMin: range.min, rangeMax: range.max, targetCount: vCount })
                .map((v) => Number(v.toExponential(10)));
            zoom.valueTicks = { key: vKey, values, labels: GraphTimeSeries.valueLabels(values) };
        }
        const tickLines = [];
        zoom.valueTicks.values.forEach((v, i) => {
            const y = this.yOfValue('zoom', v);
            if (y < r.top - 0.5 || y > r.bottom + 0.5) {
                return;
            }
            GraphTimeSeries.line(tickLines, r.left, y, r.right, y, H, colors.ticks);
            this.text.drawString({ string: zoom.valueTicks.labels[i], maxHeight: 11, maxWidth: 60,
                                   offset: { x: 65, y }, justify: { x: 'right', y: 'middle' }, color: labelColor });
        });
        push(tickLines);
    }

    drawTimeTicks(name, r, ticks, format, count, push, labelColor) {
        const H = this.height;
        const lines = [];
        const maxWidth = (r.right - r.left) / count - 10;
        for (const tick of ticks) {
            const t = BigInt(Math.round(tick));
            const x = this.xOfTime(name, t);
            if (x < r.left - 0.5 || x > r.right + 0.5) {
                continue;
            }
            GraphTimeSeries.line(lines, x, r.top, x, r.bottom, H, GraphTimeSeries.WEBGL_COLORS.ticks);
            const stamp = new NerimTimestamp([Number(t >> 32n), Number(t & 0xffffffffn)]);
            const text = format.endsWith('.%L') ? `${stamp.strftime(format.slice(0, -3))}.${stamp.milliRemainderStr}`
                : stamp.strftime(format);
            this.text.drawString({ string: text, maxHeight: 11, maxWidth, offset: { x, y: r.bottom + 5 },
                                   justify: { x: 'center', y: 'top' }, color: labelColor });
        }
        push(lines);
    }

    drawLegend(skin) {
        const r = this.rect('zoom');
        const rows = this.graphStreams.getStreams();
        const labels = rows.map((object) => this.legendText(object));
        let width = this.graphStreams.legendWidth;
        for (const label of labels) {
            const size = this.text.calculateTextSize({ textData: [label.text], maxHeight: 11 });
            width = Math.max(width, 19 + size.maxLength + 4);
        }
        this.graphStreams.legendWidth = width;
        const bg = skin.legendBgColor;
        this.text.drawRect({ x: r.left, y: r.top, width, height: rows.length * 19,
                             color: `rgba(${bg.slice(0, 3).map((c) => Math.round(c * 255)).join(',')},${bg[3]})` });
        rows.forEach((object, i) => {
            const c = object.color;
            this.text.drawRect({ x: r.left + 4, y: r.top + 3 + i * 19, width: 12, height: 12,
                                 color: `rgba(${c.slice(0, 3).map((v) => Math.round(v * 255)).join(',')},1)` });
            const color = labels[i].valid === 1 ? skin.legendTextValidColor
                : labels[i].valid === 0 ? skin.legendTextInvalidColor : skin.legendTextColor;
            this.text.drawString({ string: labels[i].text, maxHeight: 11, offset: { x: r.left + 19, y: r.top + 13 + i * 19 },
                                   justify: { x: 'left', y: 'alphabetic' }, color });
        });
    }

    legendText(object) {
        const channel = object.stream.channel;
        const sensorName = channel.sensor.prettyName || channel.sensor.name;
        const channelName = channel.prettyName || channel.name;
        let value = '';
        let valid = 2;
        if (object.zoomHover !== null && object.hoverValid && object.zoom.hasData) {
            const record = object.zoomHover;
            const number = object.valueAt(object.zoom, record);
            const views = object.viewsOf(object.zoom);
            valid = object.variant === 1 ? views[record * 16 + 6] : views.words[record * 7 + 5];
            const status = GraphTimeSeries.statusText(channel, number);
            value = status !== null ? status : GraphTimeSeries.formatValue(number, object.partitionFormat);
            const stream = object.stream;
            if (status === null && typeof stream.getUnit === 'function') {
                const t = object.timestampAt(object.zoom, record);
                const unit = stream.getUnit(new NerimTimestamp([Number(t >> 32n), Number(t & 0xffffffffn)]));
                const symbol = unit ? Unit.calCoef_Unit2symbol(unit.preferred) : '';
                if (symbol) {
                    value += ` ${symbol}`;
                }
            }
        }
        return { text: `${sensorName} - ${channelName} : ${value}`, valid };
    }

    // A status channel's text for the value (enumerations only: the legend has one line a stream), else null.
    static statusText(channel, value) {
        const sensor = channel.sensor;
        const model = typeof sensor.nameModelNumber === 'function' ? sensor.nameModelNumber() || null : null;
        const text = Channel.statusValueLookup(model, channel.name, value, false);
        return typeof text === 'string' ? text : null;
    }

    static formatValue(value, format) {
        if (format === 2 || format === 4) {
            const plain = String(value);
            const exp = value.toExponential();
            return exp.length < plain.length ? exp : plain;
        }
        if (Number.isInteger(value)) {
            return String(value);
        }
        const precise = value.toPrecision(6);
        return precise.length < 12 ? precise : value.toExponential(5);
    }

    updateZoomButtons() {
        const span = this.over.end !== null ? Number(this.over.end - this.over.start) / 1e9 : 0;
        const levels = Object.entries(GraphTimeSeries.SPANS);
        this.maxZoomLevel = levels.filter(([, seconds]) => seconds <= span || seconds === 0.001).length;
        // every frame calls this: the page is touched only when something changed
        const shown = `${this.maxZoomLevel} ${this.zoom.lock.end}`;
        if (shown === this.zoomButtonsShown) {
            return;
        }
        this.zoomButtonsShown = shown;
        for (const [name, seconds] of levels) {
            this.element.find(`[data-option="${name.toLowerCase()}"]`).prop('disabled', seconds > span && seconds !== 0.001);
        }
        this.snapTask.element.toggleClass('disabled', this.zoom.lock.end);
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
        if (this.gl && !quennix.DEBUG_MODE) {
            const lose = this.gl.getExtension('WEBGL_lose_context');
            if (this.gl.isContextLost()) {
                console.warn('Tried to use lose_context extension, but context already lost');
            } else if (lose) {
                lose.loseContext();
            }
        }
        this.gl = null;
    }

    // ---- Pure helpers: ticks, labels, colours, the shaders' arithmetic ----
    // ---- Pure helpers: ticks, labels, colours, the shaders' arithmetic ----

    static fixedTicks(min, max, count) {
        const step = (max - min) / (count - 1);
        const out = [];
        for (let i = 0; i <= count - 2; ++i) {
            out.push(min + step * i);
        }
        out.push(max);
        return out;
    }

    // Labelled ticks scored on simplicity, density and coverage, with labels inside the range; the search is
    // cut off after 100 ms with the best found so far.
    static ticks({ rangeMin, rangeMax, targetCount, Q = [1, 5, 2, 2.5, 4, 3] }) {
        if (rangeMin === undefined || rangeMin === null || rangeMax === undefined || rangeMax === null ||
            Number.isNaN(rangeMin) || Number.isNaN(rangeMax)) {
            return [];
        }
        const eps = 100 * Number.EPSILON;
        const range = rangeMax - rangeMin;
        if (range < eps) {
            return GraphTimeSeries.fixedTicks(rangeMin, rangeMax, targetCount);
        }
        const best = { min: rangeMin, max: rangeMax, step: null, score: -2 };
        const deadline = Date.now() + 100;
        const overflow = (check) => {
            if (Date.now() <= deadline) {
                return false;
            }
            console.error(`ticks calculation overflow - ${check}`);
            console.info(`range min: ${rangeMin} max: ${rangeMax}`);
            return true;
        };
        const n = Q.length;
        const score = (s, d, c) => 0.25 * s + 0.5 * d + 0.2 * c;
        search: for (let skip = 1; ; ++skip) {
            for (let i = 0; i < n; ++i) {
                const q = Q[i];
                const simplicityMax = 1 - (i - 1) / (n - 1) - skip + 1;
                if (score(simplicityMax, 1, 1) < best.score) {
                    break search;
                }
                for (let count = 2; ; ++count) {
                    const densityMax = count >= targetCount ? 2 - (count - 1) / (targetCount - 1) : 1;
                    if (score(simplicityMax, densityMax, 1) < best.score) {
                        break;
                    }
                    if (overflow(1)) {
                        break search;
                    }
                    const delta = range / (count + 1) / skip / q;
                    for (let z = Math.ceil(Math.log10(delta)); ; ++z) {
                        const step = skip * q * Math.pow(10, z);
                        const span = step * (count - 1);
                        const half = (span - range) / 2;
                        const coverageMax = span > range ? 1 - 0.5 * 2 * half * half / Math.pow(0.1 * range, 2) : 1;
                        if (score(simplicityMax, densityMax, coverageMax) < best.score) {
                            break;
                        }
                        if (overflow(2)) {
                            break search;
                        }
                        const minStart = Math.floor(rangeMax / step) * skip - (count - 1) * skip;
                        const maxStart = Math.ceil(rangeMin / step) * skip;
                        if (minStart > maxStart) {
                            if (overflow(3)) {
                                break search;
                            }
                            continue;
                        }
                        for (let start = minStart; start <= maxStart; ++start) {
                            const labelMin = (start * step) / skip;
                            const labelMax = labelMin + step * (count - 1);
                            if (labelMin < rangeMin - eps * Math.abs(rangeMin) || labelMax > rangeMax + eps * Math.abs(rangeMax)) {
                                if (overflow(4)) {
                                    break search;
                                }
                                continue;
                            }
                            const multiple = Math.abs(labelMin / step - Math.round(labelMin / step)) < eps;
                            const zeroIn = labelMin <= 0 && labelMax >= 0 && multiple ? 1 : 0;
                            const simplicity = 1 - (i - 1) / (n - 1) - skip + zeroIn;
                            const coverage = 1 - 0.5 * (Math.pow(rangeMax - labelMax, 2) + Math.pow(rangeMin - labelMin, 2)) /
                                Math.pow(0.1 * range, 2);
                            const r = (count - 1) / (labelMax - labelMin);
                            const rt = (targetCount - 1) / (Math.max(labelMax, rangeMax) - Math.min(rangeMin, labelMin));
                            const density = 2 - Math.max(r / rt, rt / r);
                            const total = score(simplicity, density, coverage);
                            if (total > best.score) {
                                Object.assign(best, { min: labelMin, max: labelMax, step, score: total });
                            }
                            if (overflow(5)) {
                                break search;
                            }
                        }
                    }
                }
            }
        }
        if (best.step === null) {
            return GraphTimeSeries.fixedTicks(rangeMin, rangeMax, targetCount);
        }
        const count = Math.round((best.max - best.min) / best.step);
        const out = [];
        for (let i = 0; i < count; ++i) {
            out.push(best.min + best.step * i);
        }
        out.push(best.max);
        return out;
    }

    // The zoom view's time ticks and their strftime format for a view of the given pixel width.
    static timeTicks(start, end, width, endLocked) {
        const count = Math.max(2, Math.ceil(width / 200));
        const values = endLocked ? GraphTimeSeries.fixedTicks(start, end, count)
            : GraphTimeSeries.ticks({ rangeMin: start, rangeMax: end, targetCount: count, Q: GraphTimeSeries.TIME_Q });
        return { values, format: GraphTimeSeries.timeFormat(end - start, count, true) };
    }

    static timeFormat(spanNs, count, withMilliseconds = false) {
        const seconds = spanNs / GraphTimeSeries.SECONDS_PER.unit;
        const per = GraphTimeSeries.SECONDS_PER;
        if (seconds >= per.year || seconds >= per.month) {
            return '%Y/%m/%d';
        }
        if (seconds >= per.day) {
            return '%m/%d %H:%M';
        }
        return withMilliseconds && seconds < count + 1 ? '%H:%M:%S.%L' : '%H:%M:%S';
    }

    // Value labels: every tick exponential with 3 decimals once any tick's plain text is much longer than its
    // shortest exponential form (0.00001 against 1e-5), else plain.
    static valueLabels(ticks) {
        const rounded = ticks.map((tick) => Number(tick.toExponential(10)));
        const exponential = rounded.some((tick) => String(tick).length - tick.toExponential().length > 2);
        return rounded.map((tick) => (exponential ? tick.toExponential(3) : String(tick)));
    }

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
// The WebGL setup of the widget base, where the graph does not define its own.
for (const [key, method] of Object.entries(DataWidget.WebGl)) {
    if (!Object.prototype.hasOwnProperty.call(GraphTimeSeries.prototype, key)) {
        GraphTimeSeries.prototype[key] = method;
    }
}
WebGl.mixInto(GraphTimeSeries);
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
