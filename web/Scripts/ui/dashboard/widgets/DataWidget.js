// The base of every data widget on a dashboard grid: its placement, header with title and tasks, body, settings,
// streams and its slot in the page's widget registry, under whose index it watches its streams live.
'use strict';

// A button in a widget's header: an icon, an optional hover text (the element's title) and a click action.
class WidgetTask {
    constructor(widget, icon, hoverText, onClick, id = null) {
        this.widget = widget;
        this.element = jQuery('<span class="widget-task"></span>').append(jQuery('<i class="icon"></i>').addClass(icon));
        if (hoverText) {
            this.element.attr('title', hoverText);
        }
        if (id) {
            this.element.attr('data-task', id);
        }
        this.element.on('click', (event) => {
            event.stopPropagation();
            onClick(event);
        });
        Object.seal(this);
    }

    // A task whose click opens a menu headed by the title, one row of buttons per section.
    static createTaskDropdown(widget, title, icon, id, sections) {
        const menu = jQuery('<div class="widget-task-dropdown" style="display: none;"></div>')
            .append(jQuery('<div class="widget-task-dropdown-title"></div>').text(title));
        for (const section of sections) {
            const row = jQuery('<div class="btn-group btn-group-xs"></div>');
            for (const option of section) {
                const button = jQuery('<button type="button" class="btn btn-default"></button>').text(option.name)
                    .attr('data-option', option.id);
                button.on('click', (event) => {
                    event.stopPropagation();
                    menu.hide();
                    option.function(event);
                });
                row.append(button);
            }
            menu.append(row);
        }
        menu.on('mousemove', (event) => event.stopPropagation());
        const task = new WidgetTask(widget, icon, null, () => menu.toggle(), id);
        task.element.addClass('dropdown-task').append(menu);
        return task;
    }
}
Object.freeze(WidgetTask);

class DataWidget {
    // placement: {col, row, size_x, size_y} when restored, null for a new widget
    constructor(index, grid, gridster, placement, type) {
        this.index = index;
        this.grid = grid;
        this.gridster = gridster;
        this.type = type;
        this.repoIndex = null;
        const defaults = this.defaultSize();
        this.minWidth = defaults.minWidth;
        this.minHeight = defaults.minHeight;
        this.size_x = placement ? placement.size_x : defaults.width;
        this.size_y = placement ? placement.size_y : defaults.height;
        this.col = placement ? placement.col : null;
        this.row = placement ? placement.row : null;
        this.pendingSave = false;
        this.paused = true;
        this.streams = [];
        this.config = { title: type ? type.title : '' };
        this.tasks = [];
        this.element = jQuery('<li class="data-widget"></li>').attr('data-widget-type', type ? type.key : '');
        this.header = jQuery('<div class="widget-header"></div>');
        this.titleElement = jQuery('<span class="widget-title"></span>').text(this.config.title);
        this.taskArea = jQuery('<span class="widget-tasks"></span>');
        this.header.append(this.titleElement, this.taskArea);
        this.body = jQuery('<div class="widget-body"></div>');
        this.element.append(this.header, this.body);
        this.addTask(new WidgetTask(this, 'icon-file', 'Duplicate', () => this.grid.duplicateWidget(this.index),
                                    'duplicate'));
        this.addTask(new WidgetTask(this, 'icon-cross', 'Close', () => this.grid.removeWidget(this.index), 'close'));
        this.header.on('dblclick', () => this.grid.maximizeWidget(this.index));
    }

    defaultSize() {
        return { width: 8, height: 6, minWidth: 2, minHeight: 2 };
    }

    addTask(task) {
        this.tasks.push(task);
        this.taskArea.prepend(task.element);
    }

    // ---- What every widget provides ----

    // A count its settings field refuses (a whole number within the field's limits) is not taken: a saved dashboard
    // may hold one from before the field refused it, and a scale cannot be drawn with it.
    configure(config) {
        const taken = { ...config };
        for (const id of this.refusedCounts(config)) {
            delete taken[id];
        }
        this.config = { ...this.config, ...taken };
        if (config.title !== undefined) {
            this.titleElement.text(config.title);
        }
        return { valid: true, errors: {} };
    }

    refusedCounts(config) {
        const counts = Object.values(this.configFormat || {}).flatMap((group) => group.elements || [])
            .filter((definition) => definition.integer === true && Object.hasOwn(config, definition.id));
        return counts.filter(({ id, min, max }) => !(Number.isInteger(config[id]) && config[id] >= (min ?? -Infinity) &&
                                                     config[id] <= (max ?? Infinity))).map(({ id }) => id);
    }

    // The side bar's settings panel while it shows this widget's settings, else null.
    settingsPanel() {
        const settings = this.grid && this.grid.area ? this.grid.area.settings : null;
        return settings && settings.widget === this ? settings : null;
    }

    toJSON() {
        return { config: this.config, streams: this.streams.map((stream) => DataWidget.streamKey(stream)) };
    }

    restoreJSON(data) {
        if (data && data.config) {
            this.configure(data.config);
        }
        for (const key of (data && data.streams) || []) {
            const stream = DataWidget.findStream(key);
            if (stream) {
                this.addStream(stream);
            }
        }
        return Promise.resolve();
    }

    // The stream a push comes from. A push of another stream of a shown stream's channel makes the widget
    // follow its channel to that stream; subclasses draw the points.
    jsonHandler(globalId) {
        const own = this.streams.find((stream) => stream.globalId === globalId);
        if (own) {
            return own;
        }
        for (let i = 0; i < this.streams.length; ++i) {
            const other = Object.values(this.streams[i].channel.streams).find((s) => s.globalId === globalId);
            if (other) {
                this.streams[i] = other;
                return other;
            }
        }
        return null;
    }

    get maxStreams() {
        return 1;
    }

    get maxChannels() {
        return this.maxStreams;
    }

    addStream(stream) {
        if (this.streams.includes(stream) || this.streams.length >= this.maxStreams) {
            return false;
        }
        this.streams.push(stream);
        if (!this.paused && this.repoIndex !== null) {
            stream.api_startStreaming(this.repoIndex).catch((error) => console.error(error));
        }
        return true;
    }

    removeStream(stream) {
        const at = this.streams.indexOf(stream);
        if (at === -1) {
            return false;
        }
        this.streams.splice(at, 1);
        if (this.repoIndex !== null) {
            stream.api_stopStreaming(this.repoIndex).catch((error) => console.error(error));
        }
        return true;
    }

    // The channel's first stream of a type the widget takes, in the type's order.
    addChannel(channel) {
        const types = (this.type && this.type.streamTypes) || [];
        const type = types.find((name) => channel.streams[name]);
        const added = type ? this.addStream(channel.streams[type]) : false;
        quennix.saveDashboardState();
        this.grid.markChanged(this);
        return added;
    }

    removeChannel(channel) {
        for (const stream of Object.values(channel.streams)) {
            this.removeStream(stream);
        }
        quennix.saveDashboardState();
        this.grid.markChanged(this);
    }

    removeAllCloudChannels() {
        for (const stream of this.streams.slice()) {
            if (!stream.local) {
                this.removeStream(stream);
            }
        }
        quennix.saveDashboardState();
    }

    getAvailableChannels() {
        return null;
    }

    pause() {
        if (this.paused) {
            return;
        }
        this.paused = true;
        for (const stream of this.streams) {
            stream.api_stopStreaming(this.repoIndex).catch((error) => console.error(error));
        }
    }

    unpause() {
        if (!this.paused) {
            return;
        }
        this.paused = false;
        if (this.repoIndex === null) {
            return;
        }
        for (const stream of this.streams) {
            stream.api_startStreaming(this.repoIndex).catch((error) => console.error(error));
        }
    }

    checkStreamsForHidden() {
        for (const stream of this.streams.slice()) {
            if (stream.channel.hidden || stream.channel.sensor.hidden) {
                this.removeStream(stream);
            }
        }
    }

    updateTheme() {}

    resizeAndRedraw() {
        return Promise.resolve();
    }

    animateStart() {}

    animateProgress() {}

    animateDone() {
        return this.resizeAndRedraw();
    }

    onActivate() {}

    onDeactivated() {}

    getStreams() {
        return this.streams.slice();
    }

    getChannels() {
        return Array.from(new Set(this.streams.map((stream) => stream.channel)));
    }

    clean() {
        this.pause();
        for (const task of this.tasks) {
            task.element.off();
        }
        this.element.remove();
    }

    // ---- Registry and title ----

    setRepoIndex(index) {
        if (!Number.isInteger(index)) {
            throw new Error('repoIndex is a required parameter and must be an integer Number');
        }
        this.repoIndex = index;
        return Promise.resolve();
    }

    // An earlier widget left the registry: a streaming widget stops under its old index and starts again under
    // the new one, so that its streams push to it where it now is.
    updateRepoIndex(index) {
        const streaming = !this.paused;
        if (streaming) {
            this.pause();
        }
        this.repoIndex = index;
        if (streaming) {
            this.unpause();
        }
        return Promise.resolve();
    }

    setTitle(title) {
        this.config.title = title;
        this.titleElement.text(title);
        quennix.saveDashboardState();
    }

    // ---- Streams by key ----

    static streamKey(stream) {
        const channel = stream.channel;
        return { device: channel.sensor.device.name, sensor: channel.sensor.name, channel: channel.name,
                 type: stream.type };
    }

    static findStream(key) {
        const device = quennix.deviceHierarchy[key.device];
        const sensor = device && device.sensors[key.sensor];
        const channel = sensor && sensor.channels[key.channel];
        return (channel && channel.streams[key.type]) || null;
    }
}

// What the WebGL widgets mix in: the context's version and options and its initialisation.
DataWidget.WebGl = Object.freeze({
    supportsWebGl() {
        throw new Error('DataWidget.WebGl#supportsWebGl is not implemented');
    },
    getWebGlProgramTypes() {
        throw new Error('DataWidget.WebGl#getWebGlProgramTypes is not implemented');
    },
    getGlCanvas() {
        throw new Error('DataWidget.WebGl#getGlCanvas is not implemented');
    },
    browserSupportsWebGl(version) {
        if (version === 2) {
            return Quennix.SUPPORTS.WEBGL2;
        }
        return version === 1;
    },
    getWebGlNum() {
        if (this.webGlNum) {
            return this.webGlNum;
        }
        for (const version of [2, 1]) {
            if (this.browserSupportsWebGl(version) && this.supportsWebGl(version)) {
                return version;
            }
        }
        return null;
    },
    getWebGlNumString() {
        const version = this.getWebGlNum();
        return version === 1 ? '' : String(version);
    },
    // The graph and FFT views draw with the stencil.
    getWebGlContextOptions() {
        return { alpha: true, depth: false, stencil: true, antialias: true, premultipliedAlpha: false,
                 preserveDrawingBuffer: false, preferLowPowerToHighPerformance: false,
                 failIfMajorPerformanceCaveat: false };
    },
    initWebGL() {
        const version = this.getWebGlNum();
        this.webGlNum = version;
        const context = this.getGlCanvas().getContext(`webgl${this.getWebGlNumString()}`, this.getWebGlContextOptions());
        this.webGlPrograms = {};
        this.webGlExtensions = { vao: null };
        // the object layer checks the context and, in debug mode, wraps it (this.gl)
        if (!context || !this.initWebGlImpl(context, version, quennix.DEBUG_MODE === true)) {
            return false;
        }
        const gl = this.gl;
        gl.clearColor(1, 1, 1, 1);
        gl.enable(gl.BLEND);
        gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
        for (const [key, ProgramClass] of Object.entries(this.getWebGlProgramTypes(version))) {
            this.webGlPrograms[key] = new ProgramClass(this);
        }
        if (typeof this.onWebGlInitializationFinished === 'function') {
            this.onWebGlInitializationFinished();
        }
        this.resizeAndRedraw();
        return true;
    },
});
Object.freeze(DataWidget);
