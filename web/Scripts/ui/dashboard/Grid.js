// One dashboard's grid: the widgets placed on it, built from and written to the dashboard's grid document, with
// the active widget, the pending marks of a locked dashboard and the empty-dashboard screen.
'use strict';

class Grid {
    constructor(area, dash, panel) {
        this.area = area;
        this.dash = dash;
        this.panel = panel;
        this.dataWidgets = {};
        this.viewCount = 0;
        this.activeWidget = null;
        this.paused = true;
        this.hidden = false;
        this.terminated = false;
        this.mapWidgets = 0;
        this.list = jQuery('<ul class="dashboard-grid"></ul>');
        this.container = jQuery('<div class="gridster"></div>').append(this.list);
        this.emptyScreen = jQuery('<div class="empty-dashboard" style="display: none;"></div>').append(
            '<h3>Empty Dashboard</h3>', '<p>This Dashboard does not have any Data Widgets.</p>',
            jQuery('<button type="button" class="btn btn-vantor-teal empty-add-widget">Add Widget</button>')
                .on('click', () => area.openWidgetSelector()));
        this.panel.append(this.emptyScreen, this.container);
        // Bound before the grid's dragging, on its list: a press on a widget's header (the drag handle) goes no
        // further than the list.
        this.list.on('mousedown contextmenu', '.data-widget', (event) => {
            const index = Number(jQuery(event.currentTarget).attr('data-index'));
            this.activateWidget(index);
        });
        this.gridster = this._makeGridster();
        this.panel.on('mousedown', (event) => {
            if (!this.resizing && jQuery(event.target).closest('.data-widget').length === 0) {
                this.deactivateWidget();
            }
        });
        this.resizing = false;
        Object.seal(this);
    }

    // 36 columns and 30 rows to a screen: cells of (width / 36 - 10) by (height / 30 - 10) pixels.
    _cellSize() {
        const width = this.panel.width() || 0;
        const height = jQuery('#dashboard_content').height() || 0;
        return [Math.max(width / Grid.COLUMNS - 10, 10), Math.max(height / Grid.ROWS - 10, 10)];
    }

    _makeGridster() {
        if (typeof jQuery.fn.gridster !== 'function') {
            return null;
        }
        return this.list.gridster({
            widget_base_dimensions: this._cellSize(),
            widget_margins: [5, 5],
            max_cols: Grid.COLUMNS,
            min_cols: Grid.COLUMNS,
            min_rows: Grid.MIN_ROWS,
            autogenerate_stylesheet: true,
            draggable: {
                handle: '.widget-header, .widget-header .widget-title',
                stop: () => this._changed(),
            },
            resize: {
                enabled: true,
                start: (event, ui, element) => {
                    this.resizing = true;
                    this._widgetOf(element).animateStart();
                },
                resize: (event, ui, element) => this._widgetOf(element).animateProgress(),
                stop: (event, ui, element) => {
                    this.resizing = false;
                    const widget = this._widgetOf(element);
                    widget.size_x = Number(element.attr('data-sizex'));
                    widget.size_y = Number(element.attr('data-sizey'));
                    widget.animateDone();
                    this._changed(widget);
                },
            },
        }).data('gridster');
    }

    // The grid library's destroy leaves its resize handles' listeners on the list, which the next grid of resize()
    // takes over: every old grid then resized widgets too, by its stale map of the cells, moving them onto others
    // behind the live grid's back (whose next drag then recursed without end).
    _destroyGridster(remove) {
        if (this.gridster.resize_api) {
            this.gridster.resize_api.destroy();
        }
        this.gridster.destroy(remove);
    }

    _widgetOf(element) {
        return this.dataWidgets[Number(jQuery(element).attr('data-index'))];
    }

    get indices() {
        return Object.keys(this.dataWidgets).map(Number).sort((a, b) => a - b);
    }

    // ---- Building widgets ----

    // The widget of a type key at the next index, placed and registered; null when it cannot be built.
    _build(key, placement, setOfStreams = null) {
        let widget;
        try {
            widget = quennix.createDataWidget(key, this, this.gridster, this.viewCount, placement, setOfStreams);
        } catch (error) {
            if (error && error.message === 'MAX_WEBGL_CONTEXTS') {
                Utils.createGritterError('Maximum Graphing Widgets',
                                         `Only ${Quennix.MAX_WEBGL_CONTEXTS} graphs are allowed on a single dashboard.`);
            } else {
                console.error(`Widget ${key} could not be built:`, error);
            }
            return null;
        }
        const index = this.viewCount;
        this.viewCount += 1;
        widget.index = index;
        widget.element.attr('data-index', index).attr('data-widget-type', key);
        this.dataWidgets[index] = widget;
        const place = placement || {};
        if (this.gridster) {
            this.gridster.add_widget(widget.element, widget.size_x, widget.size_y, place.col, place.row,
                                     null, [widget.minWidth, widget.minHeight]);
        } else {
            this.list.append(widget.element);
        }
        if (key === 'MapView') {
            this.mapWidgets += 1;
        }
        quennix.dataWidgetRepo.addItem(widget);
        this.emptyScreen.hide();
        return widget;
    }

    fromJSON(document) {
        const placements = (document && document.gridster) || [];
        const widgets = (document && document.widgets) || {};
        const built = [];
        for (const placement of placements) {
            const entry = widgets[placement.index];
            // A map view holds no streams of its own: it belongs to the graph that made it.
            if (!entry || entry.type === 'MapView') {
                continue;
            }
            const widget = this._build(entry.type, placement);
            if (widget) {
                built.push([widget, entry.data]);
            }
        }
        this._showEmptyScreen();
        let chain = Promise.resolve();
        for (const [widget, data] of built) {
            chain = chain.then(() => widget.restoreJSON(data)).catch((error) => console.error(error));
        }
        return chain;
    }

    toJSON() {
        const document = { gridster: [], widgets: {} };
        for (const index of this.indices) {
            const widget = this.dataWidgets[index];
            const element = widget.element;
            document.gridster.push({
                index: index,
                col: Number(element.attr('data-col')) || widget.col || 1,
                row: Number(element.attr('data-row')) || widget.row || 1,
                size_x: Number(element.attr('data-sizex')) || widget.size_x,
                size_y: Number(element.attr('data-sizey')) || widget.size_y,
            });
            document.widgets[index] = { type: widget.type ? widget.type.key : element.attr('data-widget-type'),
                                        data: widget.toJSON() };
        }
        document.gridster = Grid.withoutOverlaps(document.gridster);
        return document;
    }

    // The placements with every widget that covers one higher up (or further left in the same row) moved down
    // to the first row where it fits in its columns, past the widgets that stay: no saved layout overlaps.
    static withoutOverlaps(placements) {
        if (!Array.isArray(placements)) {
            return placements;
        }
        const overlap = (a, b) => a.col < b.col + b.size_x && b.col < a.col + a.size_x &&
                                  a.row < b.row + b.size_y && b.row < a.row + a.size_y;
        const order = placements.map((placement, at) => at)
            .sort((a, b) => placements[a].row - placements[b].row || placements[a].col - placements[b].col || a - b);
        const kept = [];
        const moving = [];
        for (const at of order) {
            if (kept.some((other) => overlap(placements[at], other))) {
                moving.push(at);
            } else {
                kept.push(placements[at]);
            }
        }
        const placed = placements.slice();
        for (const at of moving) {
            let placement = placements[at];
            const under = () => kept.filter((other) => overlap(placement, other));
            for (let hit = under(); hit.length > 0; hit = under()) {
                placement = { ...placement, row: Math.min(...hit.map((other) => other.row + other.size_y)) };
            }
            kept.push(placement);
            placed[at] = placement;
        }
        return placed;
    }

    // A map view of a graph's streams over its time box: {streamSet, start, end}.
    addMapWidget(setOfStreams) {
        return this.addWidgetByKey('MapView', setOfStreams);
    }

    addWidgetByKey(key, setOfStreams = null) {
        const widget = this._build(key, null, setOfStreams);
        if (!widget) {
            return null;
        }
        widget.element[0].scrollIntoView && widget.element[0].scrollIntoView({ block: 'nearest' });
        widget.unpause();
        this.activateWidget(widget.index);
        if (this.dash.isLocked) {
            this.markPending(widget);
        }
        this._changed(widget);
        return widget;
    }

    duplicateWidget(index) {
        const source = this.dataWidgets[index];
        if (!source) {
            return null;
        }
        const key = source.type.key;
        const widget = this._build(key, { size_x: source.size_x, size_y: source.size_y });
        if (!widget) {
            return null;
        }
        return widget.restoreJSON(JSON.parse(JSON.stringify(source.toJSON()))).then(() => {
            widget.unpause();
            if (this.dash.isLocked) {
                this.markPending(widget);
            }
            this._changed(widget, key !== 'Notes');
            return widget;
        });
    }

    removeWidget(index) {
        const widget = this.dataWidgets[index];
        if (!widget) {
            return;
        }
        if (this.activeWidget === index) {
            this.deactivateWidget();
        }
        // The grid library reads the placement it keeps on the element, so the element goes there first.
        if (this.gridster) {
            this.gridster.remove_widget(widget.element, true);
        }
        this._release(widget);
        this._showEmptyScreen();
        this._changed(null, widget.type.key !== 'Notes');
    }

    // Takes a widget out of the grid and the registry; later widgets of the registry move down one place.
    _release(widget) {
        widget.pause();
        widget.clean();
        delete this.dataWidgets[widget.index];
        if (widget.repoIndex !== null && quennix.dataWidgetRepo[widget.repoIndex] === widget) {
            quennix.dataWidgetRepo.delItem(widget.repoIndex);
        }
        const key = widget.type && widget.type.key;
        if (Grid.WEBGL_TYPES.includes(key)) {
            quennix.releaseWebGLContext();
        }
        if (key === 'MapView') {
            this.mapWidgets -= 1;
        }
    }

    maximizeWidget(index) {
        const widget = this.dataWidgets[index];
        if (!widget || !this.gridster) {
            return;
        }
        this.gridster.resize_widget(widget.element, Grid.COLUMNS, Grid.ROWS);
        this.gridster.move_widget(widget.element, 1, 1);
        this._changed(widget);
    }

    _showEmptyScreen() {
        this.emptyScreen.toggle(this.indices.length === 0);
    }

    // A change of the layout, a widget's settings or channels: saved, and marked on a locked dashboard.
    _changed(widget = null, counts = true) {
        if (counts) {
            this.area.gridChanged(this, widget);
        }
        quennix.saveDashboardState();
    }

    markChanged(widget) {
        this.area.gridChanged(this, widget);
    }

    markPending(widget) {
        widget.pendingSave = true;
        widget.element.addClass('pending-save');
    }

    clearPending() {
        for (const widget of Object.values(this.dataWidgets)) {
            widget.pendingSave = false;
            widget.element.removeClass('pending-save');
        }
    }

    // The position, among the current indices in ascending order, of the lowest pending widget; -1 for none.
    findFirstPendingWidget() {
        const indices = this.indices;
        return indices.findIndex((index) => this.dataWidgets[index].pendingSave);
    }

    markPendingFrom(position) {
        if (position < 0) {
            return;
        }
        this.indices.slice(position).forEach((index) => this.markPending(this.dataWidgets[index]));
    }

    // ---- Active widget ----

    activateWidget(index) {
        const widget = this.dataWidgets[index];
        if (!widget || this.area.sidebarCollapsed || this.activeWidget === index) {
            return;
        }
        this.deactivateWidget();
        this.activeWidget = index;
        widget.element.addClass('active-widget');
        widget.onActivate();
        this.area.widgetActivated(widget);
    }

    deactivateWidget() {
        if (this.activeWidget === null) {
            return;
        }
        const widget = this.dataWidgets[this.activeWidget];
        this.activeWidget = null;
        if (widget) {
            widget.element.removeClass('active-widget');
            widget.onDeactivated();
        }
        this.area.widgetDeactivated();
    }

    // ---- Life ----

    pauseAll() {
        this.paused = true;
        for (const widget of Object.values(this.dataWidgets)) {
            widget.pause();
        }
    }

    unpauseAll() {
        this.paused = false;
        for (const widget of Object.values(this.dataWidgets)) {
            widget.unpause();
        }
    }

    // Rebuilds the grid library at the new cell size, keeping each widget's placement.
    resize() {
        if (!this.gridster || this.panel.width() < 1) {
            return;
        }
        const document = this.toJSON();
        const wasPaused = this.paused;
        this.pauseAll();
        const scroll = this.panel.scrollTop();
        for (const widget of Object.values(this.dataWidgets)) {
            // The new grid gives each widget a resize handle of its own.
            widget.element.detach().children('.gs-resize-handle').remove();
        }
        this._destroyGridster(false);
        this.gridster = this._makeGridster();
        for (const placement of document.gridster) {
            const widget = this.dataWidgets[placement.index];
            this.gridster.add_widget(widget.element, placement.size_x, placement.size_y, placement.col, placement.row,
                                     null, [widget.minWidth, widget.minHeight]);
            widget.resizeAndRedraw();
        }
        if (!wasPaused) {
            this.unpauseAll();
        }
        this.panel.scrollTop(scroll);
    }

    destroy() {
        this.deactivateWidget();
        for (const index of this.indices.reverse()) {
            this._release(this.dataWidgets[index]);
        }
        if (this.gridster) {
            this._destroyGridster(true);
            this.gridster = null;
        }
        this.terminated = true;
        this.panel.remove();
    }
}
Grid.COLUMNS = 36;
Grid.ROWS = 30;
Grid.MIN_ROWS = 150;
Grid.WEBGL_TYPES = Object.freeze(['NerimGraph', 'FFTGauge', 'MapView']);
Object.freeze(Grid);
