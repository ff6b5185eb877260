// The Data tab: named dashboards of data widgets, the one shown with its live grid and the others as their grid
// documents, the lock that keeps later changes of a dashboard from being saved until they are kept or
// reverted, the add-widget pop-up and the side bar with the channel tree and the active widget's settings.
//
// A dashboard is its grid document (gridJSON) until it is shown: _activate builds its Grid from the text, and
// showing another one writes the live grid back into the text before destroying it (_destroyGrid). Locking
// (lockClick) keeps the text of that moment in previousGridJSON, which toJSON saves while the lock holds;
// unlocking keeps the changes or, through revert, builds the grid again from previousGridJSON.
// Loads and tear-downs run one after another on `loading`; the controls stay disabled until a grid is drawn.
'use strict';

class DataWidgetArea {
    constructor() {
        this.dashMap = new Map();
        this.dashCounter = 0;
        this.activeId = null;
        this.channelTree = null;
        this.settings = null;
        this.sidebarWidth = DataWidgetArea.SIDEBAR_MIN;
        this.sidebarCollapsed = false;
        this.loading = Promise.resolve();
        this.treeChain = Promise.resolve();
        this.selector = null;
        this.resizeTimer = null;
        this.bound = false;
        Object.seal(this);
    }

    // The page's elements of the tab, bound once the document is there.
    _bind() {
        if (this.bound || typeof document === 'undefined') {
            return;
        }
        this.bound = true;
        jQuery('#addDashboardBtn, #addDashboardBtnAlt').on('click', () => this.createDash(null, true));
        jQuery('#dashLockBtn').on('click', () => this.lockClick());
        jQuery('#dashRevertBtn').on('click', () => this.revertClick());
        jQuery('#addWidgetBtn').on('click', (event) => {
            event.stopPropagation();
            this.openWidgetSelector();
        });
        const list = jQuery('#dashboard-list');
        // The dashboard shown is kept as any other change is.
        list.on('click', '.dash-name', (event) => {
            event.preventDefault();
            const id = jQuery(event.currentTarget).closest('.dash-item').attr('data-dash-id');
            this.activateDash(id).then(() => quennix.saveDashboardState()).catch((error) => console.error(error));
        });
        list.on('click', '.dash-rename', (event) => {
            event.stopPropagation();
            this.editName(jQuery(event.currentTarget).closest('.dash-item').attr('data-dash-id'));
        });
        list.on('click', '.dash-duplicate', (event) => {
            event.stopPropagation();
            this.duplicateDash(jQuery(event.currentTarget).closest('.dash-item').attr('data-dash-id'));
        });
        list.on('click', '.dash-delete', (event) => {
            event.stopPropagation();
            this.confirmRemoveDash(jQuery(event.currentTarget).closest('.dash-item').attr('data-dash-id'));
        });
        const slider = jQuery('#section_data .width-slider-bar');
        slider.on('mousedown', (event) => {
            event.preventDefault();
            const aside = jQuery('#section_data > aside.left-side');
            const left = aside.offset() ? aside.offset().left : 0;
            const move = (moved) => this.setSidebarWidth(moved.pageX - left);
            const up = () => {
                jQuery(document).off('mousemove', move).off('mouseup', up);
                quennix.saveDashboardState();
            };
            jQuery(document).on('mousemove', move).on('mouseup', up);
        });
        jQuery('#section_data .sidebar-collapse-btn').on('click', () => this.toggleSidebar());
        jQuery(window).on('resize', () => {
            clearTimeout(this.resizeTimer);
            this.resizeTimer = setTimeout(() => this.resizeActive(), DataWidgetArea.RESIZE_DELAY_MS);
        });
        jQuery('#data-link').on('shown.bs.tab', () => this.tabShown());
        jQuery('header ul.main-nav-tabs a[data-toggle="tab"]').not('#data-link').on('shown.bs.tab', () => this.tabHidden());
        jQuery(document).on('visibilitychange', () => {
            if (!jQuery('#section_data').hasClass('active')) {
                return;
            }
            if (document.hidden) {
                this.tabHidden();
            } else {
                this.tabShown();
            }
        });
    }

    get activeDash() {
        return this.activeId === null ? null : this.dashMap.get(this.activeId) || null;
    }

    // ---- The saved document ----

    fromJSON(document) {
        this._bind();
        for (const id of Array.from(this.dashMap.keys())) {
            this._forget(id);
        }
        this.dashCounter = 0;
        this.activeId = null;
        const dashes = document && Array.isArray(document.dashes) ? document.dashes : [];
        let active = null;
        for (const saved of dashes) {
            const dash = this.createDash(saved.name, false);
            const grid = JSON.stringify(saved.grid || DataWidgetArea.EMPTY_GRID);
            dash.gridJSON = grid;
            dash.previousGridJSON = grid;
            if (saved.id === document.activeId) {
                active = dash.id;
            }
        }
        if (this.dashMap.size === 0) {
            active = this.createDash(null, false).id;
        }
        return this.activateDash(active || this.dashMap.keys().next().value);
    }

    toJSON() {
        this._refreshActiveText();
        const dashes = [];
        for (const dash of this.dashMap.values()) {
            const text = dash.isLocked ? dash.previousGridJSON : dash.gridJSON;
            const grid = JSON.parse(text);
            if (grid && typeof grid === 'object') {
                grid.gridster = Grid.withoutOverlaps(grid.gridster);
            }
            dashes.push({ id: dash.id, name: dash.name, grid });
        }
        return { dashes: dashes, activeId: this.activeId };
    }

    _refreshActiveText() {
        const dash = this.activeDash;
        if (dash && dash.grid) {
            dash.gridJSON = JSON.stringify(dash.grid.toJSON());
        }
    }

    // ---- Dashboards ----

    createDash(name = null, show = false) {
        do {
            this.dashCounter += 1;
        } while (typeof document !== 'undefined' && document.getElementById(`dash${this.dashCounter}`));
        const id = `dash${this.dashCounter}`;
        const dash = {
            id: id,
            name: name === null ? `Dashboard ${this.dashCounter}` : name,
            panel: null,
            grid: null,
            gridJSON: JSON.stringify(DataWidgetArea.EMPTY_GRID),
            isLocked: false,
            previousGridJSON: JSON.stringify(DataWidgetArea.EMPTY_GRID),
            pendingChangesIndex: -1,
        };
        this.dashMap.set(id, dash);
        this._listDash(dash);
        this._showControls(true);
        if (show) {
            this.activateDash(id);
            quennix.saveDashboardState();
        }
        return dash;
    }

    duplicateDash(id) {
        const source = this.dashMap.get(id);
        if (!source) {
            return null;
        }
        if (source === this.activeDash) {
            this._refreshActiveText();
        }
        const copy = this.createDash(`${source.name}-copy`, false);
        copy.gridJSON = source.gridJSON;
        copy.previousGridJSON = source.gridJSON;
        this.activateDash(copy.id);
        quennix.saveDashboardState();
        return copy;
    }

    renameDash(id, text) {
        const dash = this.dashMap.get(id);
        if (!dash) {
            return;
        }
        dash.name = String(text).replace(/[\r\n]+/g, ' ').trim();
        this._updateListItem(dash);
        quennix.saveDashboardState();
    }

    // An input in place of the name; Enter or Escape (or leaving it) ends the edit.
    editName(id) {
        const dash = this.dashMap.get(id);
        const item = this._listItem(id);
        if (!dash || item.find('input.dash-name-input').length > 0) {
            return;
        }
        const name = item.find('.dash-name');
        const input = jQuery('<input type="text" class="dash-name-input form-control input-sm">').val(dash.name);
        name.hide().after(input);
        input.trigger('focus').trigger('select');
        let done = false;
        const finish = () => {
            if (done) {
                return;
            }
            done = true;
            input.remove();
            name.show();
            this.renameDash(id, input.val());
        };
        input.on('keydown', (event) => {
            event.stopPropagation();
            if (event.key === 'Enter' || event.key === 'Escape') {
                finish();
            }
        });
        input.on('click', (event) => event.stopPropagation());
        input.on('blur', finish);
    }

    confirmRemoveDash(id) {
        const dash = this.dashMap.get(id);
        if (!dash) {
            return Promise.resolve(false);
        }
        const text = jQuery('<span></span>').append('Do you wish to delete ', jQuery('<b></b>').text(dash.name), '?');
        return DataWidgetArea.dialog('Delete Dashboard', text, ['Delete', 'Cancel']).then((choice) => {
            if (choice === 'Delete') {
                this.removeDash(id);
                return true;
            }
            return false;
        });
    }

    removeDash(id) {
        const dash = this.dashMap.get(id);
        if (!dash) {
            return Promise.resolve();
        }
        const shown = this.activeId === id;
        this._forget(id);
        let chain = Promise.resolve();
        if (shown) {
            this.activeId = null;
            const next = this.dashMap.keys().next();
            if (next.done) {
                this._showControls(false);
            } else {
                chain = this.activateDash(next.value);
            }
        }
        quennix.saveDashboardState();
        return chain;
    }

    _forget(id) {
        const dash = this.dashMap.get(id);
        if (dash.grid) {
            this._destroyGrid(dash);
        }
        this._listItem(id).remove();
        this.dashMap.delete(id);
    }

    _destroyGrid(dash) {
        this.widgetDeactivated();
        dash.grid.destroy();
        dash.grid = null;
        dash.panel = null;
    }

    // Shows a dashboard, saving the shown one's grid into its text and destroying its widgets first.
    activateDash(id) {
        const dash = this.dashMap.get(id);
        if (!dash || this.activeId === id) {
            return this.loading;
        }
        this.loading = this.loading.then(() => this._activate(dash), () => this._activate(dash));
        return this.loading;
    }

    _activate(dash) {
        if (!this.dashMap.has(dash.id) || this.activeId === dash.id) {
            return undefined;
        }
        this._enableControls(false);
        const previous = this.activeDash;
        if (previous && previous.grid) {
            previous.gridJSON = JSON.stringify(previous.grid.toJSON());
            previous.pendingChangesIndex = previous.grid.findFirstPendingWidget();
            this._destroyGrid(previous);
        }
        this.activeId = dash.id;
        return this._render(dash, dash.gridJSON, 'Loading Dashboard');
    }

    _render(dash, text, spinnerText, delay = 0) {
        dash.panel = jQuery('<div class="dashboard-panel"></div>').attr('id', dash.id).appendTo('#dashboard_content');
        dash.grid = new Grid(this, dash, dash.panel);
        const spinner = new Spinner('dashboard').appendTo(dash.panel);
        spinner.setText(spinnerText);
        spinner.enable(0);
        const grid = dash.grid;
        return Utils.delayedPromise(delay).then(() => grid.fromJSON(JSON.parse(text))).then(() => {
            if (grid.terminated) {
                return;
            }
            grid.markPendingFrom(dash.pendingChangesIndex);
            spinner.container.remove();
            if (jQuery('#section_data').hasClass('active') && !document.hidden) {
                grid.unpauseAll();
            }
            this._updateSelectorLabel();
            this._updateLock(dash);
            this._enableControls(true);
        });
    }

    // ---- Lock ----

    lockClick() {
        const dash = this.activeDash;
        if (!dash) {
            return Promise.resolve();
        }
        this._refreshActiveText();
        if (!dash.isLocked) {
            dash.previousGridJSON = dash.gridJSON;
            dash.isLocked = true;
            dash.pendingChangesIndex = -1;
            this._updateLock(dash);
            return Promise.resolve();
        }
        if (dash.gridJSON === dash.previousGridJSON) {
            return this._unlock(dash);
        }
        const text = jQuery('<span></span>').append('Do you wish to save or revert changes made to ',
                                                    jQuery('<b></b>').text(dash.name), '?');
        return DataWidgetArea.dialog('Unlock Dashboard', text, ['Save', 'Revert', 'Cancel']).then((choice) => {
            if (choice === 'Save') {
                if (dash.grid) {
                    dash.grid.clearPending();
                }
                return this._unlock(dash);
            }
            if (choice === 'Revert') {
                return this.revert(dash).then(() => this._unlock(dash));
            }
            return undefined;
        });
    }

    _unlock(dash) {
        dash.isLocked = false;
        dash.pendingChangesIndex = -1;
        this._updateLock(dash);
        quennix.saveDashboardState();
        return Promise.resolve();
    }

    revertClick() {
        const dash = this.activeDash;
        if (!dash) {
            return Promise.resolve();
        }
        const text = jQuery('<span></span>').append('All changes to ', jQuery('<b></b>').text(dash.name),
                                                    ' will be reverted. Do you wish to continue?');
        return DataWidgetArea.dialog('Revert Pending Changes?', text, ['Revert', 'Cancel']).then((choice) => {
            if (choice === 'Revert') {
                return this.revert(dash);
            }
            return undefined;
        });
    }

    revert(dash) {
        dash.pendingChangesIndex = -1;
        if (!dash.grid) {
            dash.gridJSON = dash.previousGridJSON;
            return Promise.resolve();
        }
        this._enableControls(false);
        this._destroyGrid(dash);
        dash.gridJSON = dash.previousGridJSON;
        jQuery('#dashRevertBtn').hide();
        this.loading = this._render(dash, dash.previousGridJSON, 'Reverting Dashboard Changes',
                                    DataWidgetArea.REVERT_DELAY_MS);
        return this.loading;
    }

    // A change on a grid: a locked dashboard offers to revert it.
    gridChanged(grid) {
        const dash = grid.dash;
        if (dash.isLocked && dash === this.activeDash) {
            jQuery('#dashRevertBtn').show();
        }
    }

    // ---- Widgets and side bar ----

    openWidgetSelector() {
        const dash = this.activeDash;
        if (!dash || !dash.grid) {
            return;
        }
        if (this.selector) {
            this.selector.close();
        }
        this.selector = new MenuPopup(jQuery('#addWidgetBtn'), new DataWidgetSelector((key, keepOpen) => {
            const grid = this.activeDash && this.activeDash.grid;
            if (grid) {
                grid.addWidgetByKey(key);
            }
            if (!keepOpen && this.selector) {
                this.selector.close();
            }
        }));
        this.selector.onClose = () => {
            this.selector = null;
        };
    }

    widgetActivated(widget) {
        jQuery('#widget_controls_empty').hide();
        jQuery('#widget_controls_wrapper').show();
        this.buildChannelTree(widget);
        Utils.clean(this.settings);
        this.settings = new WidgetSettings(jQuery('#settings-selector'), widget);
    }

    widgetDeactivated() {
        this.clearChannelTree();
        if (this.settings) {
            Utils.clean(this.settings);
            this.settings = null;
        }
        jQuery('#widget_controls_wrapper').hide();
        jQuery('#widget_controls_empty').show();
    }

    buildChannelTree(widget) {
        this.clearChannelTree();
        const tree = new ChannelTree(jQuery('#channel-selector'));
        this.channelTree = tree;
        const selected = widget.getChannels().map((channel) => channel.globalId);
        tree.buildTree(widget.type ? widget.type.streamTypes : [],
                       (channel) => {
                           this.treeChain = this.treeChain.then(() => widget.addChannel(channel))
                               .catch((error) => console.error(error));
                       },
                       (channel) => {
                           this.treeChain = this.treeChain.then(() => widget.removeChannel(channel))
                               .catch((error) => console.error(error));
                       },
                       widget.maxChannels, selected, widget.getAvailableChannels());
    }

    reloadChannelTree() {
        if (this.channelTree) {
            this.channelTree.reload(false);
        }
    }

    clearChannelTree() {
        if (this.channelTree) {
            this.channelTree.clean();
            this.channelTree = null;
        }
    }

    // Between 250 and 550 pixels; a pointer near the narrow end snaps to it.
    setSidebarWidth(width) {
        let clamped = width;
        if (width <= DataWidgetArea.SIDEBAR_MIN + 5) {
            clamped = DataWidgetArea.SIDEBAR_MIN;
        } else if (width >= DataWidgetArea.SIDEBAR_MAX) {
            clamped = DataWidgetArea.SIDEBAR_MAX;
        }
        this.sidebarWidth = clamped;
        jQuery('#section_data > aside.left-side').css('width', `${clamped}px`);
        jQuery('#dashboard_content').css('margin-left', `${clamped}px`);
        return clamped;
    }

    toggleSidebar() {
        this.sidebarCollapsed = !this.sidebarCollapsed;
        const aside = jQuery('#section_data > aside.left-side');
        if (this.sidebarCollapsed) {
            const dash = this.activeDash;
            if (dash && dash.grid) {
                dash.grid.deactivateWidget();
            }
            aside.css('margin-left', `-${this.sidebarWidth}px`);
            jQuery('#dashboard_content').css('margin-left', '0');
        } else {
            aside.css('margin-left', '0');
            this.setSidebarWidth(this.sidebarWidth);
            this.resizeActive();
        }
    }

    resizeActive() {
        const dash = this.activeDash;
        if (dash && dash.grid) {
            dash.grid.resize();
        }
    }

    tabShown() {
        const dash = this.activeDash;
        if (dash && dash.grid) {
            dash.grid.hidden = false;
            dash.grid.resize();
            dash.grid.unpauseAll();
        }
    }

    tabHidden() {
        const dash = this.activeDash;
        if (dash && dash.grid) {
            dash.grid.hidden = true;
            dash.grid.pauseAll();
        }
    }

    updateTheme(theme) {
        const dash = this.activeDash;
        if (!dash || !dash.grid) {
            return Promise.resolve(theme);
        }
        const widgets = Object.values(dash.grid.dataWidgets);
        if (widgets.length === 0) {
            return Promise.resolve(theme);
        }
        for (const widget of widgets) {
            widget.updateTheme(theme);
        }
        quennix.saveDashboardState();
        let chain = Promise.resolve();
        for (const widget of widgets) {
            chain = chain.then(() => widget.resizeAndRedraw());
        }
        return chain.then(() => {
            quennix.saveDashboardState();
            return theme;
        });
    }

    // ---- Elements ----

    _listItem(id) {
        return jQuery('#dashboard-list > li.dash-item').filter((i, item) => item.getAttribute('data-dash-id') === id);
    }

    _listDash(dash) {
        const item = jQuery('<li class="dash-item"></li>').attr('data-dash-id', dash.id).append(
            jQuery('<a class="dash-name" href="#"></a>'),
            jQuery('<span class="dash-actions"></span>').append(
                '<i class="icon icon-pencil dash-rename" title="Rename"></i>',
                '<i class="icon icon-file dash-duplicate" title="Duplicate"></i>',
                '<i class="icon icon-trash dash-delete" title="Delete"></i>'));
        jQuery('#dashboard-list').append(item);
        this._updateListItem(dash);
    }

    _updateListItem(dash) {
        this._listItem(dash.id).find('.dash-name').text(dash.name);
        if (dash === this.activeDash) {
            this._updateSelectorLabel();
        }
    }

    _updateSelectorLabel() {
        const dash = this.activeDash;
        jQuery('#dashboardDropdownBtn .selector-label').text(dash ? dash.name : '');
        jQuery('#dashboard-list > li.dash-item').removeClass('active');
        if (dash) {
            this._listItem(dash.id).addClass('active');
        }
    }

    _updateLock(dash) {
        const button = jQuery('#dashLockBtn');
        button.attr('title', dash.isLocked ? 'Dashboard changes WILL NOT be saved.' : 'Dashboard changes WILL be saved.');
        button.find('i').toggleClass('icon-lock', dash.isLocked).toggleClass('icon-unlocked', !dash.isLocked);
        button.toggleClass('locked', dash.isLocked);
        jQuery('#dashRevertBtn').toggle(dash.isLocked && dash.pendingChangesIndex !== -1);
    }

    _showControls(any) {
        jQuery('#dashboard_content').show();
        jQuery('#dashboard-selector, #addWidgetBtn, #dashboard-lock-buttons').toggle(any);
        jQuery('#addDashboardBtnAlt').toggle(!any);
        if (!any) {
            jQuery('#dashboardDropdownBtn .selector-label').text('');
        }
    }

    _enableControls(enabled) {
        jQuery('#dashboardDropdownBtn, #addWidgetBtn').prop('disabled', !enabled);
    }

    // A modal with the buttons given; resolves with the label of the one chosen (closing it is "Cancel").
    static dialog(title, content, buttons) {
        return new Promise((resolve) => {
            const modal = jQuery('<div class="modal fade dashboard-dialog" tabindex="-1" role="dialog">' +
                '<div class="modal-dialog" role="document"><div class="modal-content">' +
                '<div class="modal-header"><h4 class="modal-title"></h4></div><div class="modal-body"></div>' +
                '<div class="modal-footer"></div></div></div></div>');
            modal.find('.modal-title').text(title);
            modal.find('.modal-body').append(content);
            let choice = 'Cancel';
            for (const label of buttons) {
                const kind = label === 'Cancel' ? 'btn-default' : label === 'Save' ? 'btn-vantor-teal' : 'btn-danger';
                modal.find('.modal-footer').append(jQuery('<button type="button" class="btn"></button>').addClass(kind)
                    .text(label).on('click', () => {
                        choice = label;
                        modal.modal('hide');
                    }));
            }
            modal.on('hidden.bs.modal', () => {
                modal.remove();
                resolve(choice);
            });
            jQuery('body').append(modal);
            modal.modal({ backdrop: 'static', show: true });
        });
    }

    clean() {
        clearTimeout(this.resizeTimer);
        for (const dash of this.dashMap.values()) {
            if (dash.grid) {
                dash.grid.destroy();
                dash.grid = null;
            }
        }
        this.clearChannelTree();
    }
}
DataWidgetArea.EMPTY_GRID = Object.freeze({ gridster: [], widgets: {} });
DataWidgetArea.SIDEBAR_MIN = 250;
DataWidgetArea.SIDEBAR_MAX = 550;
DataWidgetArea.RESIZE_DELAY_MS = 50;
DataWidgetArea.REVERT_DELAY_MS = 1000;
Object.freeze(DataWidgetArea);
