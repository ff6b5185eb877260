// The page's application object, the one global `quennix`: it boots the page behind the splash screen in eight
// stages, owns the calls of the top-level routes and the parsers of their replies, saves the page's state back to
// the backend (debounced, and at shut-down before releasing the closing window), builds the options menu, applies
// themes, checks for a newer version and rations Web Worker and WebGL slots among the widgets.
'use strict';

class Quennix {
    constructor() {
        this.version = Object.freeze(new Version('16.1.0'));
        this.bootstrapSucess = false;
        this.cumulix = new Cumulix();
        this.homeTab = cloudConfig.isCloud ? new HomeTabCloud(jQuery('#section_home'), this.cumulix) : new HomeTab();
        this.deviceMenu = new DeviceMenu('device_menu');
        this.dataWidgetArea = new DataWidgetArea();
        this.configArea = new ConfigArea('#config_content');
        this.rawBytePopups = {};
        this.quickviewPopouts = {};
        this.extMeasurementsPopouts = {};
        this.devModeKeyIndex = 0;
        this.deviceHierarchy = {};
        this.dataWidgetRepo = new ArrayIndexTracker();
        this.settings = null;
        this.widgetTypes = Quennix.WIDGET_TYPES;
        this.widgetSelectorPositions = Quennix.WIDGET_SELECTOR_POSITIONS;
        this.widgetConfigTypes = Quennix.WIDGET_CONFIG_TYPES;
        this.workerSemaphore = Quennix.MAX_WORKERS;
        this.workerRequests = [];
        this.webglSemaphore = Quennix.MAX_WEBGL_CONTEXTS;
        this.saveDashboardTimeout = null;
        this.saveDeviceHierarchyTimeout = null;
        this.saveFrontendSettingsTimeout = null;
        this.launchTime = NerimTimestamp.now();
        this.DEBUG_MODE = false;
        this.keyHandler = null;
        this.keyListenerDevMode = null;
        this.startup = null; // the start-up chain, from the window's load event on
        this.closing = false; // the close's own saves have begun: leaving stores nothing more
        Object.seal(this);

        jQuery(document).ready(() => this.api_documentReady().catch((error) => console.error(error)));
        jQuery(window).on('load', () => this.windowLoad());
        jQuery(document).on('click', 'header ul.main-nav-tabs > li > a', () => this.saveFrontendSettings());
        this.addKeyBindings();
        moment.locale(navigator.language);
    }

    static get MAX_WEBGL_CONTEXTS() {
        return 16;
    }

    static get MAX_WORKERS() {
        return 16;
    }

    // Whether the browser offers each drawing context, tested once on a scratch canvas.
    static get SUPPORTS() {
        if (Quennix._supports === undefined) {
            const test = (contextClass, name) => {
                try {
                    return typeof window[contextClass] === 'function' &&
                           document.createElement('canvas').getContext(name) instanceof window[contextClass];
                } catch (error) {
                    return false;
                }
            };
            Quennix._supports = Object.freeze({
                CANVAS_2D: test('CanvasRenderingContext2D', '2d'),
                WEBGL1: test('WebGLRenderingContext', 'webgl'),
                WEBGL2: test('WebGL2RenderingContext', 'webgl2'),
            });
        }
        return Quennix._supports;
    }

    get baseUrl() {
        return `${cloudConfig.quennix_server}/Quennix`;
    }

    _request(route) {
        return new ApiRequest(this.baseUrl, route);
    }

    static _encode(write) {
        const xdr = new XdrEncode();
        write(xdr);
        return xdr.payload;
    }

    // ---- Top-level routes ----

    api_documentReady() {
        return this._request('documentReady').post();
    }

    api_windowLoad() {
        return this._request('windowLoad').post().then((xdr) => JSON.parse(xdr.readString()));
    }

    api_activity() {
        return this._request('activity').get().then((xdr) => Quennix.parseActivity(xdr));
    }

    api_fetchDeviceHierarchyState() {
        return this._request('deviceHierarchyState').get().then((xdr) => JSON.parse(xdr.readString()));
    }

    api_setDeviceHierarchyState() {
        const text = JSON.stringify(this.deviceHierarchy);
        return this._request('deviceHierarchyState').post(Quennix._encode((xdr) => xdr.writeString(text)));
    }

    api_fetchDashboardState() {
        return this._request('dashboardState').get().then((xdr) => {
            const text = xdr.readString();
            try {
                return JSON.parse(text);
            } catch (error) {
                console.error(error);
                return { activeId: 0, dashes: [] };
            }
        });
    }

    api_setDashboardState() {
        const text = JSON.stringify(this.dataWidgetArea);
        return this._request('dashboardState').post(Quennix._encode((xdr) => xdr.writeString(text)));
    }

    api_fetchFrontendSettings() {
        return this._request('frontendSettings').get().then((xdr) => JSON.parse(xdr.readString()));
    }

    api_setFrontendSettings() {
        const settings = this.settings;
        const active = jQuery('header ul.main-nav-tabs > li.active > a').attr('id');
        if (active) {
            settings.lastActiveTab = active;
        }
        const text = JSON.stringify({
            theme: settings.theme,
            lastActiveTab: settings.lastActiveTab,
            developerModeActive: Boolean(settings.developerModeActive),
            reconnectCumulix: Boolean(settings.reconnectCumulix),
            loggedInUser: settings.loggedInUser ?? null,
            ...(typeof settings.mapServiceScript === 'string' ? { mapServiceScript: settings.mapServiceScript } : {}),
            ...(typeof settings.calReportService === 'string' ? { calReportService: settings.calReportService } : {}),
            ...(typeof settings.rtkPortalUrl === 'string' ? { rtkPortalUrl: settings.rtkPortalUrl } : {}),
        });
        return this._request('frontendSettings').post(Quennix._encode((xdr) => xdr.writeString(text)));
    }

    // The notices of stored documents that could not be read at this start and were replaced by their defaults.
    api_fetchSetAsideDocuments() {
        return this._request('setAsideDocuments').get().then((xdr) => Quennix._readList(xdr, () => xdr.readString()));
    }

    api_fetchDataRepos() {
        return this._request('dataRepos').get().then((xdr) => Quennix.parseDataRepos(xdr));
    }

    api_getDataRepo() {
        return this._request('dataRepo').get().then((xdr) => xdr.readUint());
    }

    api_switchDataRepo(id) {
        return this._request('dataRepo').post(Quennix._encode((xdr) => xdr.writeUint(id)))
            .then((xdr) => xdr.readUint());
    }

    api_deleteDataRepo(id) {
        return this._request('dataRepo').delete(Quennix._encode((xdr) => xdr.writeUint(id)))
            .then((xdr) => xdr.readUint());
    }

    api_createDataRepo(name, path) {
        return this._request('dataRepo').put(Quennix._encode((xdr) => {
            xdr.writeString(name);
            xdr.writeString(path);
        })).then((xdr) => xdr.readUint());
    }

    api_updateDataRepo(id, path) {
        return this._request('dataRepo/path').put(Quennix._encode((xdr) => {
            xdr.writeUint(id);
            xdr.writeString(path);
        })).then((xdr) => xdr.readUint());
    }

    api_importDataRepo(name, path) {
        return this._request('dataRepo/import').put(Quennix._encode((xdr) => {
            xdr.writeString(name);
            xdr.writeString(path);
        })).then((xdr) => xdr.readUint());
    }

    static _parseDialogReply(xdr, member) {
        const canceled = xdr.readBool();
        return { canceled: canceled, [member]: canceled ? null : xdr.readString() };
    }

    api_fileSaveDialog(title, okLabel, fileName, defaultExtension, fileTypes, fileTypeIndex) {
        return this._request('fileSaveDialog').put(Quennix._encode((xdr) => {
            xdr.writeString(title);
            xdr.writeString(okLabel);
            xdr.writeString(fileName);
            xdr.writeString(defaultExtension);
            xdr.writeUint(fileTypes.length);
            for (const type of fileTypes) {
                xdr.writeString(type.filterLabel);
                xdr.writeString(type.filterExtension);
            }
            xdr.writeUint(fileTypeIndex);
        })).then((xdr) => Quennix._parseDialogReply(xdr, 'filePath'));
    }

    // Writes a notes widget's page to a path the save dialog returned.
    api_exportNotes(filePath, notesContent) {
        return this._request('exportNotes').post(Quennix._encode((xdr) => {
            xdr.writeString(filePath);
            xdr.writeString(notesContent);
        }));
    }

    api_folderPickerDialog(title, okLabel) {
        return this._request('folderPickerDialog').put(Quennix._encode((xdr) => {
            xdr.writeString(title);
            xdr.writeString(okLabel);
        })).then((xdr) => Quennix._parseDialogReply(xdr, 'folderPath'));
    }

    api_saveNodeState(nodeAddress, xml) {
        return this._request('saveNodeState').post(Quennix._encode((xdr) => {
            xdr.writeUint(nodeAddress);
            xdr.writeString(xml);
        }));
    }

    api_frontendContinue() {
        return this._request('frontendContinue').post();
    }

    api_externalUrl(url) {
        return this._request('externalUrl').post(Quennix._encode((xdr) => xdr.writeString(url)));
    }

    api_getKivos() {
        return this._request('kivos').get().then((xdr) => Quennix.parseKivos(xdr));
    }

    api_getSerialPorts() {
        return this._request('serialPorts').get().then((xdr) => Quennix._readList(xdr, () => ({
            port: xdr.readString(),
            connectionType: xdr.readUint(),
            description: xdr.readString(),
            serial: xdr.readString(),
            baudRate: xdr.readUint(),
        })));
    }

    // ---- Reply parsers ----

    static _readList(xdr, readOne) {
        const count = xdr.readUint();
        const items = [];
        for (let i = 0; i < count; ++i) {
            items.push(readOne());
        }
        return items;
    }

    static parseDataRepos(xdr) {
        const repositories = new Map();
        const count = xdr.readUint();
        for (let i = 0; i < count; ++i) {
            const id = xdr.readUint();
            repositories.set(id, {
                id: id,
                name: xdr.readString(),
                path: xdr.readString(),
                creation: new Date(xdr.readUint() * 1000),
                used: new Date(xdr.readUint() * 1000),
                toDelete: xdr.readBool(),
                missing: xdr.readBool(),
            });
        }
        return repositories;
    }

    static parseKivos(xdr) {
        return new Set(Quennix._readList(xdr, () => ({
            name: xdr.readString(),
            ipAddress: xdr.readString(),
            port: xdr.readUint(),
        })));
    }

    // The fifteen lists of the activity reply, each a set of records, in the reply's order.
    static parseActivity(xdr) {
        const s = () => xdr.readString();
        const u = () => xdr.readUint();
        const b = () => xdr.readBool();
        const read = (fields) => new Set(Quennix._readList(xdr, () => {
            const record = {};
            for (const [name, reader] of fields) {
                record[name] = reader();
            }
            return record;
        }));
        const describedDevice = [['name', s], ['type', s], ['label', s], ['description', s]];
        const activity = {};
        activity.newBaseStations = read([...describedDevice, ['parentDeviceId', s]]);
        for (const baseStation of activity.newBaseStations) {
            baseStation.frequency = typeof FrequencyMap !== 'undefined' ? FrequencyMap.FREQUENCY_UNKNOWN : 0;
        }
        activity.newWirelessSensors = read([...describedDevice, ['parentDeviceId', s]]);
        activity.newInertialSensors = read(describedDevice);
        activity.newDisplacementSensors = read(describedDevice);
        activity.newRTKDevices = read(describedDevice);
        activity.newChannels = read([['sensorName', s], ['name', s], ['label', s], ['description', s]]);
        activity.newStreams = read([['sensorName', s], ['channelName', s], ['type', s]]);
        activity.nodeDiscoveries = read([['sensorName', s], ['baseStationName', s], ['frequency', u],
                                         ['commProtocol', u], ['parentDeviceId', s]]);
        activity.activeSensors = read([['name', s], ['baseStationName', s], ['frequency', u], ['parentDeviceId', s]]);
        activity.activeChannels = read([['sensorName', s], ['channelName', s]]);
        activity.connectionEvents = read([['type', u], ['name', s], ['parentDeviceId', s], ['connected', b],
                                          ['frequency', u]]);
        activity.firstDataEvents = read([['sensorName', s], ['channelName', s], ['streamType', s]]);
        activity.lowBatterySensors = read([['sensorName', s], ['baseStationName', s], ['batteryFlag', u],
                                           ['parentDeviceId', s]]);
        activity.recordingBinarySensors = read([['deviceName', s], ['recording', b], ['paused', b],
                                                ['filename', () => Utils.filenameFromPath(s())], ['fileSize', u],
                                                ['writeRate', u], ['parentDeviceId', s]]);
        activity.streamingRTKCorrectionsSensors = read([['deviceName', s], ['parentDeviceId', s], ['enabled', b],
                                                        ['connected', b], ['paused', b],
                                                        ['lastDataReceived', () => xdr.readFloat()], ['status', s]]);
        return activity;
    }

    // A route this build of the backend does not have: the route lookup's "could not be found" answer.
    static isMissingRoute(error) {
        return error instanceof QuennixError && (error.apiErrorCode === QuennixError.API_ERROR_CODES.VexaBadDataType ||
                                                 String(error.apiErrorCode).startsWith('404')) &&
               / could not be found$/.test(String(error.message));
    }

    // ---- Start-up ----

    windowLoad() {
        jQuery.extend(jQuery.gritter.options, { fade_in_speed: 300, fade_out_speed: 300, time: 4000 });
        jQuery('[data-toggle="tooltip"]').tooltip();
        jQuery(document).on('click', '[data-toggle="file-close"]', (event) => {
            jQuery(event.currentTarget).closest('li').hide();
        });
        const local = new Device('local', true);
        this.deviceHierarchy.local = local;
        this.deviceMenu.addDevice(local);
        this.startup = this.api_windowLoad().then((constants) => {
            window.VEXA = constants.VEXA;
            window.VEXA_LABELS = constants.VEXA_LABELS;
            window.QN = constants.QN;
            const library = VEXA.LibVersion;
            console.log(`Quennix ${this.version} - using VEXA v${library.major}.${library.minor}.${library.patch}`);
            jQuery('#splash-screen #qnTitleVersion').text(`v${this.version}`);
            return this.runBootstrapRoutine();
        }).catch((error) => this.startupFailed(error));
        return this.startup;
    }

    // The stages behind the splash screen, run in order; a failing stage stops the start-up.
    get bootstrapStages() {
        return [
            ['Initializing...', () => this.initBackend()],
            ['Loading settings...', () => this.api_fetchFrontendSettings().then((settings) => {
                this.settings = settings;
            })],
            ['Reconnecting to Cumulix...', () => this.reconnectCumulix()],
            ['Scanning for attached devices...', () => this.deviceHierarchy.local.initFromBackend()
                .then(() => this.deviceHierarchy.local.resetInertialDataModes())],
            ['Loading devices...', () => this.api_fetchDeviceHierarchyState()
                .then((state) => this.processDeviceHierarchyState(state))],
            ['Loading dashboards...', () => this.loadDashboards()],
            ['Updating sensors...', () => this.deviceMenu.updateSensors()],
            ['Starting...', () => this.finishBootstrap()],
        ];
    }

    runBootstrapRoutine() {
        const stages = this.bootstrapStages;
        let chain = Promise.resolve();
        stages.forEach(([text, work], index) => {
            chain = chain.then(() => {
                this.setSplashScreenDetail(`Stage ${index + 1} of ${stages.length}: ${text}`);
                return work();
            });
        });
        return chain.then(() => this.afterBootstrap());
    }

    // The splash screen stays with the stage that failed, and says why.
    startupFailed(error) {
        console.error('Quennix failed to start:', error);
        const text = error instanceof QuennixError ? `${error.title}: ${error.message}` : String(error.message || error);
        let line = jQuery('#splash-screen #splashScreenError');
        if (line.length === 0) {
            line = jQuery('<div id="splashScreenError" class="selectableText"></div>');
            jQuery('#splash-screen #splashScreenDetail').after(line);
        }
        line.text(text);
    }

    initBackend() {
        const local = this.deviceHierarchy.local;
        const follow = (xdr) => {
            const status = xdr.readUint();
            const text = xdr.readString();
            switch (status) {
            case QN.StatefulStatus.success:
                return undefined;
            case QN.StatefulStatus.initializing:
            case QN.StatefulStatus.notComplete:
                this.setSplashScreenDetail(`Stage 1 of 8: ${text}...`);
                return Utils.delayedPromise(Quennix.INIT_POLL_MS).then(() => local.api_initState()).then(follow);
            default:
                throw new Error(`unexpected value for init state: ${status}`);
            }
        };
        return local.api_initStart().then(follow, (error) => {
            // The page was loaded again while (or after) the backend initialised: nothing more to start, but the
            // later stages need the initialisation finished, so its state is followed as after a start.
            if (error instanceof QuennixError &&
                error.apiErrorCode === QuennixError.API_ERROR_CODES.AlreadyInProgress) {
                return local.api_initState().then(follow);
            }
            throw error;
        });
    }

    // Stage 3: a user who was signed in to the cloud service gets the cloud devices again; failures are ignored.
    reconnectCumulix() {
        if (!this.settings || !this.settings.reconnectCumulix) {
            return Promise.resolve();
        }
        this.cumulix.loggedInUser = this.settings.loggedInUser;
        return this.cumulix.getDevices().catch((error) => this.logIfDeveloperMode(`Cumulix reconnect: ${error}`));
    }

    loadDashboards() {
        return this.api_fetchDashboardState().then((dashboards) => this.cumulix.dashboardInit(dashboards)
            .catch((error) => this.logIfDeveloperMode(`Cumulix dashboards: ${error}`))
            .then(() => this.dataWidgetArea.fromJSON(dashboards)));
    }

    finishBootstrap() {
        this.initOptionsDialog();
        this.applyFrontendSettings();
        // The home tab fills its table when shown; at start-up it may be showing already.
        if (jQuery('#home-link').parent().hasClass('active')) {
            this.homeTab.onShow();
        }
        this.hideSplashScreen();
        this.deviceMenu.clearNewMarks();
        this.bootstrapSucess = true;
        this.showSetAsideDocuments();
    }

    // One notice for every document the backend set aside at this start; it stays until it is closed.
    showSetAsideDocuments() {
        return this.api_fetchSetAsideDocuments().then((notices) => {
            if (notices.length > 0) {
                jQuery.gritter.add({ title: 'Stored settings replaced', sticky: true, class_name: 'warning',
                                     text: notices.map((notice) => Utils.escapeHtml(notice)).join('<br>') });
            }
        }).catch((error) => this.logIfDeveloperMode(`Set-aside documents: ${error.message}`));
    }

    // Background work once the page is up; none of it holds the page back.
    afterBootstrap() {
        this.enumerateDevices();
        this.checkLatestVersion();
        this.api_getKivos().catch((error) => this.logIfDeveloperMode(`Network base stations: ${error.message}`));
        context.init({ preventDoubleContext: false });
    }

    processDeviceHierarchyState(state) {
        for (const deviceName of Object.keys(state || {})) {
            const device = this.deviceHierarchy[deviceName];
            const stored = state[deviceName];
            if (!device || !stored || !stored.sensorFrequencyMap) {
                continue;
            }
            const local = this.deviceHierarchy.local;
            for (const frequency of Object.keys(stored.sensorFrequencyMap)) {
                for (const sensorName of stored.sensorFrequencyMap[frequency] || []) {
                    const sensor = local.sensors[sensorName];
                    if (sensor) {
                        device.sensorFrequencyMap.update(Number(frequency), sensor);
                    }
                }
            }
        }
        for (const device of Object.values(this.deviceHierarchy)) {
            for (const sensor of Object.values(device.sensors)) {
                if (sensor.nodeType === 'wireless') {
                    this.deviceMenu.addSensor(sensor, null, device.name);
                }
            }
        }
    }

    addNodes(baseStation, json, data) {
        const stored = json.baseStations && json.baseStations[baseStation.name];
        if (!stored) {
            return;
        }
        const local = this.deviceHierarchy.local;
        for (const name of stored.nodes || []) {
            const sensor = local.sensors[name];
            if (sensor) {
                baseStation.device.sensorFrequencyMap.update(data.frequency, sensor);
            }
        }
    }

    enumerateDevices() {
        const local = this.deviceHierarchy.local;
        return local.enumerateDevices()
            .then(() => local.enumerateNonManagedFromBackend())
            .catch((error) => this.logIfDeveloperMode(`Device enumeration: ${error.message}`));
    }

    setSplashScreenDetail(text) {
        jQuery('#splash-screen #splashScreenDetail').text(text);
    }

    hideSplashScreen() {
        // The start-up benchmark reads this mark: the page is usable from here on.
        performance.mark('quennix-splash-fade');
        jQuery('#splash-screen').fadeOut(500, function () {
            jQuery(this).remove();
            // The start-up benchmark reads this mark.
            performance.mark('quennix-splash-removed');
        });
    }

    hideConfigArea() {
        this.configArea.hide();
    }

    getWidget(key) {
        return this.dataWidgetRepo[key];
    }

    // ---- Settings and state saving ----

    applyFrontendSettings() {
        const settings = this.settings;
        jQuery('#themeSelect').val(settings.theme).trigger('change.select2');
        this.changeTheme(settings.theme);
        jQuery('#developerModeToggle').toggles(Boolean(settings.developerModeActive));
        jQuery('#developerModeControl').toggle(Boolean(settings.developerModeActive));
        if (settings.lastActiveTab) {
            jQuery(document.getElementById(settings.lastActiveTab)).click();
        }
    }

    _debounce(timer, save) {
        clearTimeout(this[timer]);
        this[timer] = setTimeout(() => {
            this[timer] = null;
            save().catch((error) => console.error(error));
        }, Quennix.SAVE_DELAY_MS);
    }

    saveDashboardState() {
        this._debounce('saveDashboardTimeout', () => this.api_setDashboardState());
    }

    saveDeviceHierarchyState() {
        this._debounce('saveDeviceHierarchyTimeout', () => this.api_setDeviceHierarchyState());
    }

    saveFrontendSettings() {
        if (this.settings === null) {
            return; // nothing loaded yet, nothing to save
        }
        this._debounce('saveFrontendSettingsTimeout', () => this.api_setFrontendSettings());
    }

    cancelPendingSaves() {
        for (const timer of ['saveDashboardTimeout', 'saveDeviceHierarchyTimeout', 'saveFrontendSettingsTimeout']) {
            clearTimeout(this[timer]);
            this[timer] = null;
        }
    }

    get _saves() {
        return [() => this.api_setDashboardState(), () => this.api_setDeviceHierarchyState(),
                () => this.api_setFrontendSettings()];
    }

    // The backend's close runs "quennix.shutdown();": the page saves what it holds, then releases the window.
    // A save that fails is logged and the close goes on, so the program still ends.
    shutdown(softShutdown) {
        const soft = typeof softShutdown === 'boolean' ? softShutdown : false;
        this.cancelPendingSaves();
        this.closing = true;
        let chain = Promise.resolve();
        if (this.bootstrapSucess) {
            for (const save of this._saves) {
                chain = chain.then(save).catch((error) => console.error(error));
            }
        }
        if (!soft) {
            chain = chain.then(() => this.api_frontendContinue());
        }
        return chain.then(() => this.clean()).catch((error) => console.error(error));
    }

    // The page is left (reloaded, or its window closed): it stores what it holds first. The stores start at once,
    // as the page stops running when it asks to stay, and the program lets it go once it has answered them. After
    // the close's own saves (shutdown) there is nothing more to store; before start-up, nothing yet.
    leave(event) {
        if (!this.bootstrapSucess || this.closing) {
            return;
        }
        this.cancelPendingSaves();
        for (const save of this._saves) {
            // Nobody is left to tell of a refused store; the console log keeps it.
            save().catch((error) => console.warn(error));
        }
        event.preventDefault();
        event.returnValue = '';
    }

    reload() {
        const widgets = Array.from(this.dataWidgetRepo).filter((widget) => widget);
        return this.shutdown(true).then(() => {
            for (const widget of widgets) {
                if (typeof widget.pause === 'function') {
                    widget.pause();
                }
            }
            window.restartRenderer();
        });
    }

    // Releases what the object holds; the page is going away.
    clean() {
        this.cancelPendingSaves();
        this.deviceMenu.stopUpdateSensors();
        if (this.keyHandler) {
            this.keyHandler.clean();
        }
        Utils.clean([this.deviceMenu, this.configArea, this.dataWidgetArea, this.homeTab]);
        this.workerRequests = [];
    }

    // ---- Options menu, themes, version ----

    initOptionsDialog() {
        const menu = jQuery('#mainMenuDropdown');
        if (menu.find('#quennixVersionStr').length > 0) {
            return; // built once; a repository switch keeps it
        }
        const library = VEXA.LibVersion;
        const item = (content) => jQuery('<li class="main-menu-item"></li>').append(content);

        const versionText = jQuery('<span id="quennixVersionStr"></span>').text(`v${this.version}`);
        const supports = Quennix.SUPPORTS;
        const mark = (supported) => (supported ? '&#10004;' : '&#10008;');
        Popover.addHoverLeft(versionText, `Canvas2D: ${mark(supports.CANVAS_2D)}<br>` +
                                          `WebGL1: ${mark(supports.WEBGL1)}<br>WebGL2: ${mark(supports.WEBGL2)}`);
        menu.append(item(versionText));

        const vexaLink = jQuery('<a target="_blank"></a>').attr('href', Quennix.LINKS.vexa).text('VEXA');
        menu.append(item(jQuery('<span id="vexaVersionStr"></span>')
            .append('using ', vexaLink, ` v${library.major}.${library.minor}.${library.patch}`)));

        const status = jQuery('<div id="versionStatus"></div>').hide();
        status.append(jQuery('<span id="versionCurrent">up to date</span>').hide());
        const available = jQuery('<span id="versionAvailable"></span>').hide();
        available.append('<span>Update Available</span> ',
                         jQuery('<a id="quennix-link" target="_blank">Download</a>').attr('href', Quennix.LINKS.download),
                         ' ',
                         jQuery('<a id="release-notes-link" target="_blank">What\'s New?</a>')
                             .attr('href', Quennix.LINKS.releaseNotes));
        status.append(available);
        menu.append(item(status));

        const themeSelect = jQuery('<select id="themeSelect"></select>');
        menu.append(item(jQuery('<span class="theme-option"></span>').append('Theme: ', themeSelect)));
        new QnSelect(themeSelect, {
            data: [{ id: 'skin-vantor', text: 'Light' }, { id: 'skin-vantor-dark', text: 'Dark' }],
            width: '5em',
            showFilter: false,
            onChange: (theme) => {
                this.settings.theme = theme;
                this.changeTheme(theme);
                this.saveFrontendSettings();
            },
        });

        const toggle = jQuery('<div id="developerModeToggle" class="toggle-light"></div>');
        const developer = jQuery('<div id="developerModeControl"></div>').hide()
            .append('<span>Developer Mode</span>', toggle);
        menu.append(item(developer));
        toggle.toggles({ on: false, width: 60, height: 20 });
        toggle.on('toggle', (event, active) => {
            this.settings.developerModeActive = active;
            console.log(`Developer Mode ${active ? 'enabled' : 'disabled'}`);
            this.saveFrontendSettings();
        });

        menu.append(item(jQuery('<a id="viewDocsBtn" target="_blank">Documentation</a>')
            .attr('href', Quennix.LINKS.documentation)));
        menu.append(jQuery('<li id="licenseInfo" class="main-menu-item"></li>')
            .append(jQuery('<a id="licenseLink" href="#">Licenses</a>')));
        menu.on('click', '#licenseLink', (event) => {
            event.preventDefault();
            new LicenseScreen(jQuery('#quennix')).show();
        });
        jQuery(document).on('click', '#mainMenuDropdown.dropdown-menu, .qn-login', (event) => event.stopPropagation());
    }

    changeTheme(theme) {
        jQuery('body').removeClass('skin-vantor skin-vantor-dark').addClass(theme);
        jQuery(window).trigger('resize');
        if (this.dataWidgetArea) {
            this.dataWidgetArea.updateTheme(theme);
        }
        // A native event, so that listeners added with addEventListener hear it as well as the element library's.
        window.dispatchEvent(new Event('threeJsThemeChange'));
        for (const collection of this.popoutCollections) {
            for (const popout of Object.values(collection)) {
                if (popout && typeof popout.changeTheme === 'function') {
                    popout.changeTheme(theme);
                }
            }
        }
    }

    get popoutCollections() {
        return [this.rawBytePopups, this.quickviewPopouts, this.extMeasurementsPopouts];
    }

    // The firmware upgrade screen with a run under way, if any: a run goes on only while its screen is shown.
    get runningUpgrade() {
        const screen = this.configArea.childConfig;
        return typeof FirmwareUpgradeScreen !== 'undefined' && screen instanceof FirmwareUpgradeScreen && screen.activeRow
            ? screen : null;
    }

    // Closes the pop-out windows of the device `name`.
    closePopoutsOf(name) {
        for (const collection of this.popoutCollections) {
            const popout = collection[name];
            if (popout && typeof popout.close === 'function') {
                popout.close();
            }
            if (collection[name] === popout) {
                delete collection[name];
            }
        }
    }

    // The cloud service's versions document; any failure leaves the menu as it is.
    checkLatestVersion() {
        return fetch(`${cloudConfig.auth_server}/versions/`, { method: 'GET', headers: { Accept: 'application/json' } })
            .then((response) => (response.ok ? response.json() : null))
            .then((document) => {
                if (document && document.Quennix) {
                    this.compareVersions(document.Quennix);
                }
            })
            .catch(() => {});
    }

    static isNewer(latest, current) {
        const [major, minor, patch] = [Number(latest.major), Number(latest.minor), Number(latest.patch)];
        return major > current.major || (major === current.major && minor > current.minor) ||
               (major === current.major && minor === current.minor && patch > current.patch);
    }

    compareVersions(latest) {
        if (Quennix.isNewer(latest, this.version)) {
            const text = `${latest.major}.${latest.minor}.${latest.patch}`;
            jQuery('.dropdown.navbar-menu.info a i').addClass('color-vantor-orange');
            jQuery('#quennix-link').text(`Download v${text}`);
            jQuery('#release-notes-link').text(`What's new in Quennix v${text}?`);
            jQuery('#versionStatus, #versionAvailable').show();
        } else {
            jQuery('#versionStatus, #versionCurrent').show();
        }
    }

    // ---- Keys, developer mode and debug logging ----

    addKeyBindings() {
        this.keyHandler = new KeyHandler();
        this.keyListenerDevMode = new KeyListener(this.keyHandler, Quennix.DEVELOPER_KEYS, true, () => {
            this.enableDeveloperMode();
            return true;
        });
        const keys = KeyHandler.KEYS;
        new KeyListener(this.keyHandler, [keys.CTRL, keys.SHIFT, keys.G], false, () => this.debugToggle());
        new KeyListener(this.keyHandler, [keys.TILDE, keys.TILDE, keys.TILDE], true, () => console.clear());
    }

    enableDeveloperMode() {
        if (this.settings === null) {
            return;
        }
        this.settings.developerModeActive = true;
        jQuery('#developerModeControl').show();
        jQuery('#developerModeToggle').toggles(true);
        this.devModeKeyIndex = 0;
        this.saveFrontendSettings();
        const messages = Quennix.DEVELOPER_MESSAGES;
        jQuery.gritter.add({
            title: 'Developer Mode Active',
            text: messages[Math.floor(Math.random() * messages.length)],
            class_name: 'success',
        });
    }

    debugEnable() {
        this.DEBUG_MODE = true;
        console.log('Enabling debug mode');
    }

    debugDisable() {
        this.DEBUG_MODE = false;
        console.log('Disabling debug mode');
    }

    debugToggle() {
        if (this.DEBUG_MODE) {
            this.debugDisable();
        } else {
            this.debugEnable();
        }
    }

    static isInDebugMode() {
        return typeof quennix !== 'undefined' && quennix !== null && quennix.DEBUG_MODE === true;
    }

    logIfDeveloperMode(message) {
        if (this.settings && this.settings.developerModeActive === true) {
            console.log(message);
        }
    }

    // ---- Widgets and their slots ----

    createDataWidget(type, grid, gridster, index, gridJson, setOfStreams = null) {
        const make = Quennix.WIDGET_FACTORY[type];
        if (!make) {
            throw new Error(`invalid DataWidget Widget type: ${type}`);
        }
        return make(this, { index, grid, gridster, gridJson, setOfStreams });
    }

    // Calls back at once when a worker slot is free, else when one is released (first come, first served).
    requestWorker(callback) {
        if (this.workerSemaphore > 0) {
            this.workerSemaphore -= 1;
            callback();
        } else {
            this.workerRequests.push(callback);
        }
    }

    releaseWorker() {
        const next = this.workerRequests.shift();
        if (next) {
            next();
        } else {
            this.workerSemaphore = Math.min(this.workerSemaphore + 1, Quennix.MAX_WORKERS);
        }
    }

    requestWebGLContext() {
        if (this.webglSemaphore <= 0) {
            throw new Error('MAX_WEBGL_CONTEXTS');
        }
        this.webglSemaphore -= 1;
    }

    releaseWebGLContext() {
        this.webglSemaphore = Math.min(this.webglSemaphore + 1, Quennix.MAX_WEBGL_CONTEXTS);
    }
}

Quennix.INIT_POLL_MS = 100;
Quennix.SAVE_DELAY_MS = 5000;

Quennix.regex = Object.freeze({
    integer: /^[-+]?[0-9]+$/,
    positiveInteger: /^[+]?[0-9]+$/,
    rational: /^[-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?$/,
});

// The menu's outside links, on the maker's web site.
Quennix.LINKS = Object.freeze({
    vexa: 'https://www.tessaly.com/software/vexa',
    download: 'https://www.tessaly.com/software/quennix/download',
    releaseNotes: 'https://www.tessaly.com/software/quennix/changelog',
    documentation: 'https://www.tessaly.com/software/quennix/quick-start',
});

// Up, up, down, down, left, right, left, right, B, A.
Quennix.DEVELOPER_KEYS = Object.freeze([38, 38, 40, 40, 37, 39, 37, 39, 66, 65]);
Quennix.DEVELOPER_MESSAGES = Object.freeze([
    'With great power comes great responsibility.',
    'Every switch is now within reach. Mind the sharp edges.',
    'The hidden knobs are out. Try not to turn them all at once.',
]);

Quennix.skin = Object.freeze({
    light: Object.freeze({
        graph: Object.freeze([1, 1, 1, 1]),
        graphHoverCal: '#dddddd',
        legendBgColor: Object.freeze([0xee / 0xff, 0xee / 0xff, 0xee / 0xff, 0xa6 / 0xff]),
        legendTextColor: '#000',
        legendTextValidColor: '#00b300',
        legendTextInvalidColor: '#ff0000',
        widget: Object.freeze([1, 1, 1, 1]),
        gauge: Object.freeze({ background: '#fff', majorTicks: '#555', minorTicks: '#555', text: '#555' }),
        textChart: Object.freeze({ textColor: '#333', lineColor: '#D3D3D3', headerFill: '#BBB', oddFill: '#FFF',
                                   evenFill: '#BBB' }),
        text: Object.freeze({ label: 'black', labelHex: '#000' }),
    }),
    dark: Object.freeze({
        graph: Object.freeze([0x19 / 0xff, 0x19 / 0xff, 0x19 / 0xff, 1]),
        graphHoverCal: '#222222',
        legendBgColor: Object.freeze([0x20 / 0xff, 0x20 / 0xff, 0x20 / 0xff, 0xa6 / 0xff]),
        legendTextColor: '#ddd',
        legendTextValidColor: '#00b300',
        legendTextInvalidColor: '#ff4d4d',
        widget: Object.freeze([45 / 255, 45 / 255, 45 / 255, 1]),
        gauge: Object.freeze({ background: '#333', majorTicks: '#fff', minorTicks: '#fff', text: '#fff' }),
        textChart: Object.freeze({ lineColor: '#000', headerFill: '#333', oddFill: '#444', evenFill: '#333' }),
        text: Object.freeze({ label: 'white', labelHex: '#fff' }),
    }),
    // "skin-vantor-dark" is dark; every other theme is drawn light.
    getProfile(theme) {
        return theme === 'skin-vantor-dark' ? Quennix.skin.dark : Quennix.skin.light;
    },
    getBackgroundColor(theme) {
        return Quennix.skin.getProfile(theme).graph;
    },
});

// Widget types by key, with their title, whether the browser can draw them, and their stream types.
Quennix.WIDGET_TYPES = (() => {
    const webgl = () => (Quennix.SUPPORTS.WEBGL2 || Quennix.SUPPORTS.WEBGL1) && Quennix.SUPPORTS.CANVAS_2D;
    const canvas = () => Quennix.SUPPORTS.CANVAS_2D;
    const always = () => true;
    const rows = [
        ['NerimGraph', 'Time Series', webgl, ['timeseries']],
        ['LinearGauge', 'Linear Gauge', canvas, ['timeseries']],
        ['NumericDisplay', 'Numeric Display', canvas, ['timeseries']],
        ['MatrixDisplay', 'Matrix Display', canvas, ['matrix']],
        ['TextChart', 'Text Chart', canvas, ['timeseries']],
        ['FFTGauge', 'FFT Gauge', webgl, ['timeseries']],
        ['RadialGauge', 'Radial Gauge', canvas, ['timeseries']],
        ['ThreeDimModelWidget', '3D Model', () => Quennix.SUPPORTS.WEBGL1, ['timeseries']],
        ['Histogram', 'Histogram', always, ['histogram']],
        ['PrincipalStrain', 'Principal Strain', always, ['timeseries']],
        ['Thermometer', 'Thermometer', canvas, ['timeseries']],
        ['StatusIndicator', 'Status Indicator', canvas, ['timeseries']],
        ['Notes', 'Notes', always, []],
        ['MapView', 'MapView', always, []],
    ];
    const types = {};
    for (const [key, title, enabled, streamTypes] of rows) {
        types[key] = Object.freeze({
            key: key,
            title: title,
            get enabled() {
                return enabled();
            },
            streamTypes: Object.freeze(streamTypes),
        });
    }
    return Object.freeze(types);
})();

Quennix.WIDGET_SELECTOR_POSITIONS = Object.freeze([
    Object.freeze(['NerimGraph', 'LinearGauge', 'RadialGauge', 'NumericDisplay']),
    Object.freeze(['FFTGauge', 'TextChart', 'StatusIndicator', 'Thermometer']),
    Object.freeze(['ThreeDimModelWidget', 'Histogram', 'PrincipalStrain', 'Notes']),
    Object.freeze(['MatrixDisplay']),
]);

// Settings input types of the widgets; old ids are those of dashboards stored by earlier versions. The classes
// are looked up when an input is made.
Quennix.WIDGET_CONFIG_TYPES = (() => {
    const rows = [
        ['Text', 'text', () => TextConfigInput, {}],
        ['Number', 'number', () => NumericConfigInput, {}],
        ['Select', 'select', () => ConfigSelect, {}],
        ['Color', 'color', () => ColorSelect, {}],
        ['Boolean', 'boolean', () => ConfigBoolean, {}],
        ['ColorRangeList', 'colorRange', () => ConfigColorRange, {}],
        ['ColorNumberList', 'colorNumber', () => ConfigColorNumberList, {}],
        ['ColorPick', null, () => ColorPicker, { alpha: true }],
        ['ColorPickOpaque', null, () => ColorPicker, { alpha: false }],
    ];
    const types = {};
    for (const [key, oldId, inputClass, options] of rows) {
        types[key] = Object.freeze({ key, oldId, inputClass, options: Object.freeze(options) });
    }
    const byOldId = new Map(rows.filter((row) => row[1] !== null).map((row) => [row[1], types[row[0]]]));
    types.getFromOldId = (oldId) => byOldId.get(oldId) || null;
    types.containsOldId = (oldId) => byOldId.has(oldId);
    return Object.freeze(types);
})();

// Widget key to its construction; the WebGL widgets take a WebGL slot first.
Quennix.WIDGET_FACTORY = (() => {
    const plain = (widgetClass) => (app, a) => new (widgetClass())(a.index, a.grid, a.gridster, a.gridJson);
    const webgl = (widgetClass) => (app, a) => {
        app.requestWebGLContext();
        return new (widgetClass())(a.index, a.grid, a.gridster, a.gridJson);
    };
    return Object.freeze({
        LinearGauge: plain(() => LinearGaugeSC),
        TextChart: plain(() => TextChart),
        NerimGraph: webgl(() => GraphTimeSeries),
        RadialGauge: plain(() => RadialGaugeSC),
        NumericDisplay: (app, a) => new NumericDisplay(a.index, a.grid, a.gridster, a.gridJson,
                                                       app.widgetTypes.NumericDisplay),
        MatrixDisplay: (app, a) => new NumericDisplay(a.index, a.grid, a.gridster, a.gridJson,
                                                      app.widgetTypes.MatrixDisplay),
        Histogram: plain(() => Histogram),
        PrincipalStrain: plain(() => PrincipalStrainWidget),
        ThreeDimModelWidget: plain(() => ThreeDimModelWidget),
        FFTGauge: webgl(() => FFTGauge),
        Thermometer: plain(() => Thermometer),
        StatusIndicator: plain(() => StatusIndicator),
        Notes: plain(() => Notes),
        // A map view comes only from a graph, with its streams; a saved one is not built again.
        MapView: (app, a) => {
            if (!a.setOfStreams) {
                throw new Error('a map view is made from a graph\'s streams');
            }
            app.requestWebGLContext();
            return new MapView(a.index, a.grid, a.gridster, a.gridJson, a.setOfStreams);
        },
    });
})();

Object.freeze(Quennix.prototype);

// Script start: the environment first, then the application object, once. Loaded without a document (the
// page-logic tests in node) the script only defines the class.
(function bootstrap() {
    if (typeof this.document === 'undefined') {
        return;
    }
    this.cloudConfig = new CumulixConfig();
    this.quennix = new Quennix();
    window.addEventListener('beforeunload', (event) => this.quennix.leave(event));
    LiveData.watch(document.getElementById('liveData'));
    if (this.zip) {
        this.zip.workerScriptsPath = '/Quennix/plugins/zip.js/';
    }
}).call(window);
