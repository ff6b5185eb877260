// The options menu of the configuration area: tiles grouped under Control, Setup, Nodes, Advanced (and Data and
// Access for cloud devices), each running an operation at once or opening an option screen; and the base classes
// of the option screens.
'use strict';

// A tile: title, icon, group, handler, and whether it stays usable for a device of unknown model.
class ConfigMenuIcon {
    constructor(type, tileInfo, handler, disabled = false) {
        this.type = type;
        this.title = tileInfo.title;
        this.group = tileInfo.group;
        this.safeForUnknownModel = Boolean(tileInfo.safe);
        this.keepEnabledOnDisconnect = false;
        this.tooltip = tileInfo.tooltip || null;
        this.handler = handler;
        this.loading = false;
        this.disabledForLoad = false;
        this.element = jQuery('<div class="config-menu-icon" role="button" tabindex="0"></div>').attr('tile-type', type);
        this.iconElement = jQuery('<i class="tile-icon"></i>').addClass(tileInfo.icon || 'glyphicon glyphicon-cog');
        this.controls = jQuery('<div class="tile-controls"></div>').hide();
        this.element.append(this.iconElement, this.controls, jQuery('<div class="tile-title"></div>').text(this.title));
        if (this.tooltip) {
            this.element.attr('title', this.tooltip);
        }
        this.element.on('click', (event) => {
            if (!this.disabled && !this.loading && jQuery(event.target).closest('.tile-controls').length === 0 &&
                typeof this.handler === 'function') {
                this.handler(this);
            }
        });
        if (disabled) {
            this.disable();
        }
        this.recordButton = null; // the record-binary controls of a record tile
    }

    get disabled() {
        return this.element.hasClass('disabled');
    }

    disable() {
        this.element.addClass('disabled').attr('aria-disabled', 'true');
    }

    enable() {
        this.element.removeClass('disabled').removeAttr('aria-disabled');
    }

    reenableAfterLoad() {
        if (this.disabledForLoad) {
            this.disabledForLoad = false;
            this.enable();
        }
    }

    startLoadingAnim() {
        this.loading = true;
        this.element.addClass('loading');
    }

    stopLoadingAnim() {
        this.loading = false;
        this.element.removeClass('loading');
    }

    showControls(show) {
        this.controls.toggle(show);
        this.iconElement.toggle(!show);
    }

    clean() {
        this.element.remove();
    }
}
Object.freeze(ConfigMenuIcon);

class ConfigMenu {
    constructor(parentConfig, deviceCrumb) {
        this.element = jQuery('#config_content section.config-menu');
        this.parentConfig = parentConfig;
        this.count = 0;
        this.buttonMap = {};
        this.buttonGroups = {};
        this.row = jQuery('<div class="config-menu-groups"></div>');
        this.subscribed = {};
        this.warning = jQuery('<div class="alert alert-warning config-menu-warning"></div>').hide();
        this.titleBar = null;
        this.calReportLink = null;
        this.breadcrumbs = [new BreadCrumb('Devices', () => quennix.configArea.clearActiveSensor()), deviceCrumb];
        Object.seal(this);
        this.element.empty();
    }

    static tileInfo(type) {
        const tileInfo = ConfigMenu.TILES[type];
        if (!tileInfo) {
            throw new Error(`unexpected ConfigMenu button type: ${type}`);
        }
        return tileInfo;
    }

    _group(name) {
        if (!this.buttonGroups[name]) {
            const group = jQuery('<div class="config-menu-group"></div>').attr('group', name)
                .append(jQuery('<h4 class="config-menu-group-title"></h4>').text(ConfigMenu.GROUPS[name] || name),
                        '<div class="config-menu-tiles"></div>');
            this.buttonGroups[name] = group;
            // Groups keep their fixed order, whichever tile comes first.
            const order = Object.keys(ConfigMenu.GROUPS);
            const after = this.row.children().filter((index, item) =>
                order.indexOf(jQuery(item).attr('group')) > order.indexOf(name)).first();
            if (after.length > 0) {
                after.before(group);
            } else {
                this.row.append(group);
            }
        }
        return this.buttonGroups[name];
    }

    buildButton(type, handler = null, disabled = false, overrideGroup = null) {
        const tileInfo = ConfigMenu.tileInfo(type);
        const tile = new ConfigMenuIcon(type, { ...tileInfo, group: overrideGroup || tileInfo.group }, handler, disabled);
        this._group(tile.group).children('.config-menu-tiles').append(tile.element);
        this.buttonMap[type] = tile;
        this.count += 1;
        return tile;
    }

    finish() {
        this.element.append(this.warning, this.row);
        this.titleBar = new OptionsTitleBar(this.element, 'Options', 'Settings and operations for your device.',
                                            this.breadcrumbs);
    }

    getButton(type) {
        return this.buttonMap[type] || null;
    }

    removeButton(type, id = null) {
        const tile = this.buttonMap[type];
        if (tile) {
            tile.clean();
            delete this.buttonMap[type];
        }
        if (id !== null) {
            delete this.subscribed[id];
        }
    }

    subscribeToClose(id, tile) {
        this.subscribed[id] = tile;
    }

    _tiles() {
        return Object.values(this.buttonMap);
    }

    disableBtnsForLoad() {
        for (const tile of this._tiles()) {
            if (!tile.loading && !tile.keepEnabledOnDisconnect && !tile.disabled) {
                tile.disabledForLoad = true;
                tile.disable();
            }
        }
    }

    reenableBtnsAfterLoad() {
        for (const tile of this._tiles()) {
            tile.reenableAfterLoad();
        }
    }

    disableBtnsForMismatch() {
        for (const tile of this._tiles()) {
            if (!/communication_protocol$/.test(tile.type)) {
                tile.disable();
            }
        }
    }

    reenableBtnsAfterMismatch() {
        for (const tile of this._tiles()) {
            tile.enable();
        }
    }

    enableBtnsModelNotSupported() {
        for (const tile of this._tiles()) {
            if (tile.safeForUnknownModel) {
                tile.enable();
            }
        }
    }

    // The calibration-report button links to the report service (a setting, https only) with the device's report
    // name; without the service or the name the button stays disabled. It works while disconnected.
    updateVexaInfo(info) {
        const tile = this.getButton('inertial_cal');
        this.calReportLink = ConfigMenu.calReportLink(quennix.settings && quennix.settings.calReportService,
                                                      info && info.calReportUrl);
        if (!tile) {
            return;
        }
        tile.keepEnabledOnDisconnect = this.calReportLink !== null;
        tile.disabledForLoad = false;
        if (this.calReportLink) {
            tile.enable();
            tile.element.attr('title', this.calReportLink);
        } else {
            tile.disable();
            tile.element.removeAttr('title');
        }
    }

    static calReportLink(service, reportName) {
        if (typeof service !== 'string' || !reportName) {
            return null;
        }
        try {
            if (new URL(service).protocol !== 'https:') {
                return null;
            }
        } catch (error) {
            return null;
        }
        return service + encodeURIComponent(reportName);
    }

    showWarning(html) {
        this.warning.html(html).slideDown(200);
    }

    hideWarning() {
        this.warning.slideUp(200);
    }

    hide() {
        this.element.hide();
    }

    clear() {
        for (const tile of this._tiles()) {
            tile.clean();
        }
        this.buttonMap = {};
        this.buttonGroups = {};
        this.row.empty();
    }

    clean() {
        for (const tile of Object.values(this.subscribed)) {
            if (tile && typeof tile.menuClosed === 'function') {
                tile.menuClosed();
            }
        }
        this.subscribed = {};
        this.clear();
        if (this.titleBar) {
            this.titleBar.clean();
        }
        this.element.empty();
    }
}
ConfigMenu.GROUPS = Object.freeze({
    control: 'Control', setup: 'Setup', nodes: 'Nodes', advanced: 'Advanced', cloud_data: 'Data',
    cloud_access: 'Access',
});
ConfigMenu.GROUP_NAMES = Object.freeze({ ...ConfigMenu.GROUPS, cloud_admin: 'Admin' });

// Tile type to title, group and icon; `safe`: usable for a device of unknown model.
ConfigMenu.TILES = (() => {
    const rows = [
        ['csv_download', 'CSV Download', 'control', 'download-alt'],
        ['data_options', 'Data Options', 'control', 'list-alt'],
        ['start_wireless', 'Sampling Network', 'control', 'play'],
        ['base_config', 'Configure', 'setup', 'cog'],
        ['base_add_node', 'Nodes on Other Frequencies', 'nodes', 'plus-sign'],
        ['base_man_add_node', 'Manually Add Node', 'nodes', 'plus'],
        ['base_save_state', 'Save State', 'advanced', 'save'],
        ['base_load_state', 'Load State', 'advanced', 'open'],
        ['base_beacon_toggle', 'Beacon', 'control', 'time'],
        ['base_beacon_toggle_with_status', 'Beacon', 'control', 'time'],
        ['base_node_idle', 'Set Nodes To Idle', 'control', 'pause'],
        ['base_cycle_power', 'Cycle Power', 'setup', 'off', true],
        ['base_freq_change', 'Change Frequency', 'setup', 'signal'],
        ['base_read_write', 'Read/Write EEPROM', 'advanced', 'hdd', true],
        ['base_rf_sweep', 'RF Traffic Analyzer', 'setup', 'stats'],
        ['base_communication_protocol', 'Communication Protocol', 'setup', 'transfer'],
        ['kivo_control_panel', 'KIVO Control Panel', 'setup', 'new-window'],
        ['kivo_timeout', 'Connection Timeout', 'setup', 'hourglass'],
        ['wireless_start_sampling', 'Sample', 'control', 'play'],
        ['wireless_set_idle', 'Set to Idle', 'control', 'pause'],
        ['wireless_config', 'Configure', 'setup', 'cog'],
        ['wireless_save_state', 'Export Configuration', 'advanced', 'save'],
        ['wireless_load_state', 'Import Configuration', 'advanced', 'open'],
        ['wireless_cycle_power', 'Cycle Power', 'setup', 'off'],
        ['wireless_download', 'Download Datalog Sessions', 'setup', 'download'],
        ['wireless_range', 'Range Test', 'setup', 'signal'],
        ['wireless_sleep', 'Sleep', 'control', 'bed'],
        ['wireless_upgrade', 'Upgrade Firmware', 'advanced', 'upload'],
        ['wireless_read_write', 'Read/Write EEPROM', 'advanced', 'hdd'],
        ['datalog_download', 'Datalog Download', 'control', 'download'],
        ['wireless_clear_histogram', 'Clear Histogram', 'setup', 'erase'],
        ['wireless_autocal', 'Auto Calibration', 'setup', 'scale'],
        ['advanced_options', 'Advanced Options', 'advanced', 'wrench'],
        ['wireless_communication_protocol', 'Communication Protocol', 'setup', 'transfer'],
        ['byte_monitoring', 'Monitor Bytes', 'advanced', 'console'],
        ['inertial-status-quickview', 'Status Quickview', 'control', 'dashboard'],
        ['inertial-ext-measurements', 'External Measurements', 'advanced', 'import'],
        ['record_binary', 'Record Binary', 'control', 'record'],
        ['inertial_start', 'Sampling', 'control', 'play'],
        ['inertial_config', 'Configure', 'setup', 'cog'],
        ['inertial_save_state', 'Save State', 'advanced', 'save'],
        ['inertial_idle', 'Set To Idle', 'control', 'pause'],
        ['inertial_resume', 'Resume', 'control', 'play-circle'],
        ['gyx_setDeviceTime', 'Seed Timestamp', 'setup', 'time'],
        ['inertial_load_state', 'Load State', 'advanced', 'open'],
        ['inertial_init_ef', 'Initialize/Reset Estimation Filter', 'setup', 'refresh'],
        ['inertial_uart_baud', 'UART Baud Rate', 'setup', 'transfer'],
        ['inertial_configure_sensor_ranges', 'Sensor Ranges', 'setup', 'resize-horizontal'],
        ['inertial_import_export', 'Save/Load Settings', 'setup', 'floppy-disk'],
        ['inertial_tare', 'Tare capture', 'setup', 'screenshot'],
        ['inertial_cycle_power', 'Reboot Device', 'control', 'off'],
        ['inertial_enable_rtk', 'Aux Port RTCM Handshaking', 'setup', 'globe'],
        ['inertial_upgrade', 'Upgrade Firmware', 'advanced', 'upload', true],
        ['inertial_mag_cal', 'Magnetic Calibration', 'setup', 'magnet'],
        ['inertial_ntrip_client', 'NTRIP Client', 'advanced', 'globe'],
        ['inertial_cal', 'Calibration Report', 'advanced', 'file', true],
        ['gyx_packet_builder', 'Packet Builder', 'advanced', 'wrench'],
        ['cumulix_ntrip', '3rd Party NTRIP Data', 'setup', 'cloud'],
        ['rtk_modem_reset', 'Modem Hard Reset', 'advanced', 'repeat'],
        ['cloud_labels', 'Labels', 'cloud_data', 'tags'],
        ['cloud_alerts', 'Alerts', 'cloud_data', 'bell'],
        ['cloud_units', 'Units', 'cloud_data', 'scale'],
        ['cloud_permissions', 'Permissions', 'cloud_access', 'lock'],
        ['cloud_api', 'OpenData API', 'cloud_access', 'link'],
        ['cloud_options', 'Data Options', 'cloud_data', 'list-alt'],
        ['cloud_upload_interval', 'Upload Interval', 'setup', 'cloud-upload'],
        ['cloud_usage_alerts', 'Usage Alerts', 'cloud_data', 'alert'],
        ['cloud_notes', 'Device Notes', 'cloud_data', 'pencil'],
    ];
    const tiles = {};
    for (const [type, title, group, icon, safe] of rows) {
        tiles[type] = Object.freeze({ title, group, icon: `glyphicon glyphicon-${icon}`, safe: Boolean(safe) });
    }
    return Object.freeze(tiles);
})();
Object.freeze(ConfigMenu);

// An option screen: the area's child while it is shown. The steps resolve by default; a `beforeShow` or
// `beforeClose` that rejects keeps the current screen.
class OptionScreen {
    constructor(parent, title, description) {
        this.parent = jQuery(parent);
        this.title = title;
        this.description = description;
        this.element = jQuery('<div class="option-screen"></div>');
        this.titleBar = null;
        this.outerGrid = null;
    }

    beforeShow() {
        return Promise.resolve();
    }

    beforeClose() {
        return Promise.resolve();
    }

    showUI() {}

    afterShow() {}

    showTitleBar(crumbs) {
        const all = crumbs.concat([new BreadCrumb(this.title)]);
        this.parent.append(this.element);
        this.titleBar = new OptionsTitleBar(this.element, this.title, this.description, all);
    }

    createOuterGrid() {
        this.outerGrid = jQuery('<div class="option-screen-body"></div>');
        this.element.append(this.outerGrid);
        return this.outerGrid;
    }

    clean() {
        if (this.titleBar) {
            this.titleBar.clean();
        }
        this.element.remove();
    }
}
Object.freeze(OptionScreen);

// An option screen with tabs: each section class adds a tab header and a pane on `initialize`.
class TabbedOptionScreen extends OptionScreen {
    constructor(parent, title, description, sectionClasses = []) {
        super(parent, title, description);
        this.sectionClasses = new Set(sectionClasses);
        this.sections = new Map();
        this.tabHeaders = null;
        this.tabPanes = null;
    }

    initialize() {
        const grid = this.createOuterGrid();
        this.tabHeaders = jQuery('<ul class="nav nav-tabs"></ul>');
        this.tabPanes = jQuery('<div class="tab-content"></div>');
        grid.append(this.tabHeaders, this.tabPanes);
        for (const SectionClass of this.sectionClasses) {
            if (typeof SectionClass.applicable === 'function' && !SectionClass.applicable(this.features || {})) {
                continue;
            }
            const pane = jQuery('<div class="tab-pane"></div>');
            const section = new SectionClass(pane, this);
            const name = section.title || SectionClass.name;
            pane.attr('id', `tab-${this.sections.size}`);
            this.tabHeaders.append(jQuery('<li></li>').append(jQuery('<a data-toggle="tab"></a>')
                .attr('href', `#${pane.attr('id')}`).text(name)));
            this.tabPanes.append(pane);
            this.sections.set(SectionClass, section);
        }
        this.tabHeaders.find('a').first().tab('show');
        this.tabPanes.children().first().addClass('active');
        this.tabHeaders.toggle(this.sections.size > 1);
    }
}
Object.freeze(TabbedOptionScreen);
