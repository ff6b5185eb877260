// The side bar of the Devices tab: every repository, its base stations with the nodes they hear, and its inertial,
// displacement and RTK devices, three levels deep. It polls the backend's activity route 2 s after each reply has
// been handled, and at once when the backend pushes that a device's link came or went, and applies what the reply
// reports; a click on a row opens the device in the configuration area.
'use strict';

class DeviceMenu {
    constructor(menuId) {
        this.element = jQuery(`#${menuId}`);
        this.deviceMap = {};
        this.updateTimeout = null;
        this.addDeviceScreen = null;
        this.pollGeneration = 0; // a poll of an older generation does not schedule the next one
        this.polling = false; // a poll's reply is on its way or being handled
        this.pollAgain = false; // asked for while one was: the next one follows at once
        // A device's connection may be reported by a poll before the one that lists the device.
        this.earlyConnections = new Map(); // "display device/device" -> connected
        this.earlyBaseStationEvents = new Map(); // base station -> its last connection event
        Object.seal(this);
        jQuery(document).on('click', '#addDeviceBtn, #addDeviceEmpty', () => this.showAddDevice());
        this.checkEmpty();
    }

    showAddDevice() {
        this.addDeviceScreen = cloudConfig.isCloud && typeof AddDeviceCloudScreen === 'function'
            ? new AddDeviceCloudScreen(jQuery('#quennix')) : new AddDeviceScreen(jQuery('#quennix'));
        return this.addDeviceScreen.show();
    }

    // ---- Rows ----

    static _row(key, icon, text, level) {
        const row = jQuery('<li class="treeview device-menu-item"></li>').attr('key', key).addClass(`level-${level}`);
        const link = jQuery('<a href="#"></a>');
        link.append(jQuery('<i class="menu-icon"></i>').addClass(icon), ' ',
                    jQuery('<span class="menu-label"></span>').text(text));
        if (level > 1) {
            link.append(' <span class="label zynt-plus-badge" style="display: none;">ZYNT+</span>',
                        '<i class="glyphicon glyphicon-signal activity-icon" style="display: none;"></i>',
                        '<i class="glyphicon glyphicon-record recording-icon" style="display: none;"></i>',
                        '<i class="glyphicon glyphicon-globe rtk-icon" style="display: none;"></i>',
                        '<i class="glyphicon glyphicon-flash battery-icon" style="display: none;"></i>',
                        ' <span class="badge unattached-badge" style="display: none;"></span>');
        }
        link.append('<i class="glyphicon glyphicon-chevron-left pull-right expand-arrow" style="display: none;"></i>');
        row.append(link, '<ul class="treeview-menu"></ul>');
        return row;
    }

    static _children(row) {
        return row.children('ul.treeview-menu');
    }

    // The expand arrow shows only while a row has children.
    static _updateArrow(row) {
        if (row) {
            row.find('> a > .expand-arrow').toggle(DeviceMenu._children(row).children().length > 0);
        }
    }

    _bindClick(row, handler) {
        row.children('a').on('click', (event) => {
            event.preventDefault();
            event.stopPropagation();
            handler();
        });
    }

    addDevice(device, cloud = false) {
        if (this.deviceMap[device.name]) {
            return;
        }
        const row = DeviceMenu._row(device.name, 'glyphicon glyphicon-blackboard', device.prettyName, 1);
        row.addClass('active');
        this.deviceMap[device.name] = { device: device, element: row, baseStations: {}, sensors: {}, cloud: cloud };
        this.element.append(row.hide());
        row.slideDown(200);
        this._bindClick(row, () => this.itemClickHandler(device, 'device', device.name));
        this.checkEmpty();
    }

    addBaseStation(baseStation) {
        const entry = this.deviceMap[baseStation.displayDevice.name];
        if (!entry || entry.baseStations[baseStation.name]) {
            return;
        }
        const row = DeviceMenu._row(entry.device.name + baseStation.name, 'glyphicon glyphicon-hdd',
                                    baseStation.prettyName, 2).addClass('disconnected');
        entry.baseStations[baseStation.name] = { baseStation: baseStation, element: row, sensors: {} };
        DeviceMenu._children(entry.element).append(row);
        DeviceMenu._updateArrow(entry.element);
        this._bindClick(row, () => this.itemClickHandler(baseStation, 'baseStation', entry.device.name));
        this._attachContextMenu(row, this._baseStationEntries(baseStation));
        this.updateBaseStationCommProtocol(baseStation);
        this.checkEmpty();
    }

    addSensor(sensor, baseStation, deviceId, newNode = true) {
        if (sensor.nodeType === 'wireless') {
            this._addWirelessNode(sensor, baseStation, deviceId, newNode);
            return;
        }
        if (!['inertial', 'displacement', 'rtk'].includes(sensor.nodeType)) {
            throw new Error(`unexpected node type: ${sensor.nodeType}`);
        }
        const entry = this.deviceMap[deviceId];
        if (!entry || entry.sensors[sensor.name]) {
            return;
        }
        const icon = sensor.nodeType === 'rtk' ? 'glyphicon glyphicon-globe' : 'glyphicon glyphicon-screenshot';
        const row = DeviceMenu._row(deviceId + sensor.name, icon, sensor.prettyName, 2)
            .addClass('disconnected').attr('node-type', sensor.nodeType);
        entry.sensors[sensor.name] = { sensor: sensor, element: row };
        const early = this.earlyConnections.get(`${deviceId}/${sensor.name}`);
        this.earlyConnections.delete(`${deviceId}/${sensor.name}`);
        if (early === true) {
            row.removeClass('disconnected');
            sensor.connected = true;
        }
        DeviceMenu._children(entry.element).append(row);
        DeviceMenu._updateArrow(entry.element);
        const kind = { inertial: 'inertialNode', displacement: 'displacementNode', rtk: 'rtkDevice' }[sensor.nodeType];
        this._bindClick(row, () => this.itemClickHandler(sensor, kind, deviceId));
        this._attachContextMenu(row, this._sensorEntries(sensor));
        sensor.subscribeToLabel((changed) => row.find('> a > .menu-label').text(changed.prettyName));
        this.checkEmpty();
    }

    // Nodes are listed under their base station in the order of their addresses.
    _addWirelessNode(sensor, baseStation, deviceId, newNode) {
        if (!baseStation) {
            return;
        }
        const entry = this.deviceMap[baseStation.displayDevice.name];
        const base = entry && entry.baseStations[baseStation.name];
        if (!base || base.sensors[sensor.name]) {
            return;
        }
        const row = DeviceMenu._row(deviceId + baseStation.name + sensor.name, 'glyphicon glyphicon-record',
                                    `Node ${sensor.prettyName}`, 3);
        base.sensors[sensor.name] = { sensor: sensor, element: row };
        const address = Number(sensor.name);
        const list = DeviceMenu._children(base.element);
        const after = list.children().filter((index, item) => Number(jQuery(item).attr('node-name')) > address).first();
        row.attr('node-name', sensor.name);
        if (after.length > 0) {
            after.before(row);
        } else {
            list.append(row);
        }
        DeviceMenu._updateArrow(base.element);
        if (newNode) {
            row.addClass('newly-heard');
        }
        this._bindClick(row, () => this.itemClickHandler(sensor, 'wirelessNode', deviceId, baseStation));
        this._attachContextMenu(row, [{
            text: `Hide Node ${sensor.name}`,
            action: () => {
                sensor.clearCache();
                sensor.device.hideSensor(sensor);
            },
        }]);
        this.updateSensorCommProtocol(sensor, baseStation.displayDevice, false);
    }

    _sensorRow(name, device) {
        const entry = this.deviceMap[device.name];
        return entry && entry.sensors[name] ? entry.sensors[name].element : null;
    }

    _baseStationRow(name, device) {
        const entry = this.deviceMap[device.name];
        return entry && entry.baseStations[name] ? entry.baseStations[name].element : null;
    }

    // Node name to node, for the nodes listed under the base station.
    getSensorsForBaseStation(baseStation) {
        const entry = this.deviceMap[baseStation.displayDevice.name];
        const base = entry && entry.baseStations[baseStation.name];
        const sensors = {};
        for (const [name, node] of Object.entries(base ? base.sensors : {})) {
            sensors[name] = node.sensor;
        }
        return sensors;
    }

    removeWirelessNode(sensor, baseStation) {
        const entry = this.deviceMap[baseStation.displayDevice.name];
        const base = entry && entry.baseStations[baseStation.name];
        if (!base || !base.sensors[sensor.name]) {
            return;
        }
        this._removeRow(base.sensors[sensor.name].element);
        delete base.sensors[sensor.name];
        DeviceMenu._updateArrow(base.element);
    }

    // A complete removal asks the backend first: a refused one (a firmware upgrade runs) leaves the row. The
    // device's pop-out windows go with it, as they would have nothing left to show.
    removeBaseStation(baseStation, completeRemoval = false) {
        if (!completeRemoval) {
            this._removeBaseStationRow(baseStation);
            return Promise.resolve();
        }
        return quennix.deviceHierarchy.local.api_removeBaseStation(baseStation.name).then(() => {
            this._removeBaseStationRow(baseStation);
            delete baseStation.device.baseStations[baseStation.name];
            DeviceMenu._closeWindowsOf(baseStation);
        });
    }

    static _closeWindowsOf(device) {
        device.rawByteSubscribers.deviceGone();
        quennix.closePopoutsOf(device.name);
    }

    _removeBaseStationRow(baseStation) {
        const entry = this.deviceMap[baseStation.displayDevice.name];
        if (entry && entry.baseStations[baseStation.name]) {
            this._removeRow(entry.baseStations[baseStation.name].element);
            delete entry.baseStations[baseStation.name];
            DeviceMenu._updateArrow(entry.element);
        }
        this.checkEmpty();
    }

    removeSensor(sensor) {
        const local = quennix.deviceHierarchy.local;
        const request = sensor.nodeType === 'inertial' ? local.api_removeInertialSensor(sensor.name)
            : sensor.nodeType === 'displacement' ? local.api_removeDisplacementSensor(sensor.name)
                : local.api_removeRTKDevice(sensor.name);
        return request.then(() => {
            const entry = this.deviceMap[sensor.displayDevice.name];
            if (entry && entry.sensors[sensor.name]) {
                this._removeRow(entry.sensors[sensor.name].element);
                delete entry.sensors[sensor.name];
                DeviceMenu._updateArrow(entry.element);
            }
            delete sensor.device.sensors[sensor.name];
            DeviceMenu._closeWindowsOf(sensor);
            this.checkEmpty();
        });
    }

    removeDevice(device) {
        const entry = this.deviceMap[device.name];
        if (!entry) {
            return;
        }
        for (const base of Object.values(entry.baseStations)) {
            this.removeBaseStation(base.baseStation, !device.local && !entry.device.local);
        }
        this._removeRow(entry.element);
        delete this.deviceMap[device.name];
        this.checkEmpty();
    }

    clearBaseStation(baseStation) {
        const entry = this.deviceMap[baseStation.displayDevice.name];
        const base = entry && entry.baseStations[baseStation.name];
        if (base) {
            for (const node of Object.values(base.sensors)) {
                this._removeRow(node.element);
            }
            base.sensors = {};
            DeviceMenu._updateArrow(base.element);
        }
    }

    _removeRow(row) {
        row.find('li').addBack().each((index, item) => context.destroy(DeviceMenu._menuSelector(jQuery(item))));
        row.remove();
    }

    // Context menus hang on a row's own link, found by the row's key.
    static _menuSelector(row) {
        return `[key="${String(row.attr('key')).replace(/["\\]/g, '\\$&')}"] > a`;
    }

    // The empty state: only this computer's repository, without a base station or sensor (in the cloud build: no
    // device at all).
    checkEmpty() {
        const entries = Object.values(this.deviceMap);
        let empty;
        if (cloudConfig.isCloud) {
            empty = entries.length === 0;
        } else {
            empty = entries.every((entry) => entry.device.local && Object.keys(entry.baseStations).length === 0 &&
                                             Object.keys(entry.sensors).length === 0);
        }
        jQuery('#section_devices').toggleClass('no-devices-state', empty);
        jQuery('#section_devices div.no-devices').toggle(empty);
        this.element.toggleClass('no-devices', empty);
    }

    disconnectBaseStation(name, device) {
        const row = this._baseStationRow(name, device);
        if (row) {
            row.addClass('disconnected');
        }
    }

    reconnectBaseStation(name, device) {
        const row = this._baseStationRow(name, device);
        if (row) {
            row.removeClass('disconnected');
            const entry = this.deviceMap[device.name].baseStations[name];
            this.updateBaseStationCommProtocol(entry.baseStation);
        }
    }

    disconnectSensor(name, device) {
        const row = this._sensorRow(name, device);
        if (row) {
            row.addClass('disconnected');
        }
        const entry = this.deviceMap[device.name];
        if (entry && entry.sensors[name]) {
            entry.sensors[name].sensor.connected = false;
        } else {
            this.earlyConnections.set(`${device.name}/${name}`, false);
        }
    }

    reconnectSensor(name, device) {
        const row = this._sensorRow(name, device);
        if (row) {
            row.removeClass('disconnected');
        }
        const entry = this.deviceMap[device.name];
        if (entry && entry.sensors[name]) {
            entry.sensors[name].sensor.connected = true;
        } else {
            this.earlyConnections.set(`${device.name}/${name}`, true);
        }
    }

    setNodeNewlyHeard(baseStation, node, device) {
        const entry = this.deviceMap[device.name];
        const base = entry && entry.baseStations[baseStation.name];
        if (base && base.sensors[node.name]) {
            base.sensors[node.name].element.addClass('newly-heard');
        }
    }

    static _isZyntPlus(protocol) {
        return typeof VEXA !== 'undefined' && protocol === VEXA.WirelessTypes.CommProtocol.zyntPlus;
    }

    updateSensorCommProtocol(sensor, device, updateCache = true) {
        if (updateCache) {
            sensor.clearCache();
        }
        const entry = this.deviceMap[device.name];
        for (const base of Object.values(entry ? entry.baseStations : {})) {
            if (base.sensors[sensor.name]) {
                base.sensors[sensor.name].element.find('> a > .zynt-plus-badge')
                    .toggle(DeviceMenu._isZyntPlus(sensor.commProtocol));
            }
        }
    }

    updateBaseStationCommProtocol(baseStation) {
        const row = this._baseStationRow(baseStation.name, baseStation.displayDevice);
        if (row) {
            row.find('> a > .zynt-plus-badge').toggle(DeviceMenu._isZyntPlus(baseStation.commProtocol));
        }
    }

    updateUnattached(baseStation) {
        const row = this._baseStationRow(baseStation.name, baseStation.displayDevice);
        if (row) {
            const count = baseStation.nodeDiscoveryCount;
            row.find('> a > .unattached-badge').text(count).toggle(count > 0);
        }
    }

    clearUnattached(baseStation) {
        baseStation.clearNodeDiscoveryCount();
        this.updateUnattached(baseStation);
    }

    refreshDeviceLabel(device) {
        const entry = this.deviceMap[device.name];
        if (entry) {
            entry.element.find('> a > .menu-label').text(device.prettyName);
        }
    }

    scrollIntoView(row) {
        if (row && row.length > 0 && row[0].scrollIntoView) {
            row[0].scrollIntoView({ block: 'nearest' });
        }
    }

    clearActiveMenuItem() {
        this.element.find('li.active-item').removeClass('active-item');
    }

    // ---- Clicks and context menus ----

    itemClickHandler(item, type, parentDeviceId, baseStation = null) {
        const row = this._rowOf(item, type, parentDeviceId, baseStation);
        this.clearActiveMenuItem();
        if (row) {
            row.addClass('active-item').removeClass('newly-heard');
        }
        const crumb = new BreadCrumb(item.prettyName, () => this.itemClickHandler(item, type, parentDeviceId,
                                                                                   baseStation));
        let launch;
        switch (type) {
        case 'device':
            launch = quennix.configArea.launch('device', item.name, crumb);
            break;
        case 'baseStation':
            launch = quennix.configArea.launch('baseStation', item.name, crumb, { deviceName: parentDeviceId });
            break;
        case 'wirelessNode':
            launch = quennix.configArea.launch('wirelessNode', parentDeviceId + item.name, crumb, {
                sensorName: item.name, baseStationName: baseStation ? baseStation.name : null,
                deviceName: parentDeviceId,
            });
            break;
        default:
            launch = quennix.configArea.launch(type, parentDeviceId + item.name, crumb,
                                               { sensorName: item.name, deviceName: parentDeviceId });
        }
        return Promise.resolve(launch).catch(() => {}); // the user chose to stay on the current screen
    }

    _rowOf(item, type, deviceId, baseStation) {
        const entry = this.deviceMap[deviceId];
        if (!entry) {
            return null;
        }
        if (type === 'device') {
            return entry.element;
        }
        if (type === 'baseStation') {
            return entry.baseStations[item.name] ? entry.baseStations[item.name].element : null;
        }
        if (type === 'wirelessNode') {
            const base = baseStation && entry.baseStations[baseStation.name];
            return base && base.sensors[item.name] ? base.sensors[item.name].element : null;
        }
        return entry.sensors[item.name] ? entry.sensors[item.name].element : null;
    }

    _attachContextMenu(row, entries) {
        if (entries.length > 0) {
            context.attach(DeviceMenu._menuSelector(row), entries);
        }
    }

    // The record-binary entries act on the device's record tile when its options screen is open.
    _commonEntries(device) {
        const tile = () => {
            const menu = quennix.configArea.menu;
            const button = menu && quennix.configArea.configDeviceName === device.displayDevice.name + device.name
                ? menu.getButton('record_binary') : null;
            return button && button.recordButton ? button.recordButton : null;
        };
        return [
            {
                text: 'Record Binary',
                subMenu: [
                    { text: 'Start', action: () => (tile() ? tile().start() : RecordBinaryButton.startRecordingClick(device)) },
                    { text: 'Resume/Pause', action: () => RecordBinaryButton.toggleRecording(device).then(() => tile() && tile().refresh()) },
                    { text: 'Stop', action: () => RecordBinaryButton.closeFile(device).then(() => tile() && tile().refresh()) },
                ],
            },
            { text: 'Byte Monitor', action: () => DeviceMenu.openWindow('ByteMonitoring', device) },
        ];
    }

    // A pop-out window of the device: the open one comes to the front, else a new one opens. The quick view and
    // external measurements windows take the device's features, read first when the page has none yet.
    static openWindow(kind, device) {
        const entry = DeviceMenu.WINDOWS[kind];
        const Manager = entry ? ConfigArea.pageClass(entry.manager) : null;
        if (!Manager) {
            return Promise.resolve(null);
        }
        const registry = quennix[entry.registry];
        const existing = registry[device.name];
        const open = kind === 'ByteMonitoring' ? existing && device.rawByteSubscribers.size > 0 : existing;
        if (open) {
            existing.focus();
            return Promise.resolve(existing);
        }
        const theme = (quennix.settings && quennix.settings.theme) || 'skin-vantor';
        const features = entry.features
            ? Promise.resolve(device.features || device.api_features().then((read) => {
                device.features = read;
                return read;
            }))
            : Promise.resolve(undefined);
        return features.then((read) => {
            const controller = entry.features ? new Manager(device, read, theme) : new Manager(device, theme);
            registry[device.name] = controller;
            return controller;
        }).catch((error) => {
            console.error(error);
            Utils.createGritterError(entry.failTitle, Utils.escapeHtml(`${entry.failText}${device.prettyName}`));
            return null;
        });
    }

    _baseStationEntries(baseStation) {
        const entries = [{
            text: 'Hide all Nodes',
            action: () => {
                for (const node of Array.from(baseStation.sensors)) {
                    node.clearCache();
                    node.device.hideSensor(node);
                }
            },
        }];
        if (baseStation.displayDevice.local) {
            entries.push({ text: `Hide ${baseStation.prettyName}`, action: () => this.removeBaseStation(baseStation, true)
                .catch((error) => DeviceMenu._show(error)) });
        }
        return entries.concat(this._commonEntries(baseStation));
    }

    _sensorEntries(sensor) {
        const entries = [];
        if (sensor.displayDevice.local) {
            entries.push({ text: `Hide ${sensor.prettyName}`, action: () => this.removeSensor(sensor)
                .catch((error) => DeviceMenu._show(error)) });
        }
        if (sensor.nodeType === 'inertial') {
            entries.push({ text: 'Set to Idle', action: () => sensor.api_idle().catch((e) => DeviceMenu._show(e)) });
            entries.push({ text: 'Resume', action: () => sensor.api_resume().catch((e) => DeviceMenu._show(e)) });
            const features = sensor.features;
            if (features && features.supportedCategories && features.supportedCategories.estimationFilter) {
                entries.push({ text: 'Reset Filter', action: () => DeviceMenu.resetFilter(sensor) });
            }
            // Until the features are read the entry is offered; opening reads them.
            const Quickview = ConfigArea.pageClass(() => InertialQuickviewPopout);
            if (Quickview && (!features || Quickview.applicable(features))) {
                entries.push({ text: 'Status Quickview', action: () => DeviceMenu.openWindow('StatusQuickview', sensor) });
            }
        }
        if (sensor.nodeType === 'inertial' || sensor.nodeType === 'rtk') {
            const features = sensor.features;
            const Window = ConfigArea.pageClass(() => InertialExtMeasurementsPopout);
            if (Window && (!features || Window.applicable(features))) {
                entries.push({ text: 'External Measurements',
                               action: () => DeviceMenu.openWindow('ExtMeasurements', sensor) });
            }
        }
        return entries.concat(this._commonEntries(sensor));
    }

    static _show(error) {
        if (error instanceof QuennixError) {
            error.showError();
        } else {
            console.error(error);
        }
    }

    static resetFilter(sensor) {
        return sensor.api_resetFilter().then(
            () => Utils.createGritterSuccess('Estimation Filter Reset',
                                             Utils.escapeHtml(`Estimation Filter for ${sensor.prettyName} has been reset.`)),
            () => Utils.createGritterError('Node Estimation Filter Reset Failed',
                                           Utils.escapeHtml(`Failed to reset Estimation Filter for ${sensor.prettyName}.`)));
    }

    // ---- The activity poll ----

    // One poll; whatever happens, the next one follows 2 s after this one has been handled.
    updateSensors() {
        this.stopUpdateSensors();
        const generation = this.pollGeneration;
        this.polling = true;
        return quennix.api_activity()
            .then((activity) => this.activityResponseHandler(activity))
            .catch((error) => console.error(error))
            .then(() => {
                if (generation !== this.pollGeneration) {
                    return;
                }
                this.polling = false;
                if (this.pollAgain) {
                    this.pollAgain = false;
                    this.updateSensors();
                } else {
                    this.updateTimeout = setTimeout(() => this.updateSensors(), DeviceMenu.POLL_INTERVAL_MS);
                }
            });
    }

    stopUpdateSensors() {
        clearTimeout(this.updateTimeout);
        this.updateTimeout = null;
        this.pollGeneration += 1;
        this.polling = false;
        this.pollAgain = false;
    }

    // The backend has news that should not wait for the next poll (a device's link came or went). Replies are
    // applied in order: one asked for meanwhile follows the poll on its way. While the polls are stopped (the
    // page starting, a repository being switched) the first poll brings it.
    pollNow() {
        if (this.polling) {
            this.pollAgain = true;
        } else if (this.updateTimeout !== null) {
            this.updateSensors();
        }
    }

    // The link to a device ended by itself: a notice that stays until closed names it, and its state follows.
    // kind: 1 base station, 2 inertial, displacement or RTK device, as in the connection events.
    linkLost(kind, name, parentDeviceId) {
        const local = quennix.deviceHierarchy && quennix.deviceHierarchy.local;
        const device = local && (kind === 1 ? local.baseStations[name] : local.sensors[name]);
        if (!device || !quennix.deviceHierarchy[parentDeviceId]) {
            return;
        }
        Utils.createGritterWarning('Device Disconnected',
                                   Utils.escapeHtml(`Connection to ${device.prettyName} has been lost.`));
        this.pollNow();
    }

    // An inertial device's NTRIP session, told wherever the user is, in a notice that stays until closed: kind
    // "ended" (a failure ended it), "silent" (the caster sends nothing; the session goes on) or "resumed".
    ntripNotice(kind, name, text) {
        const local = quennix.deviceHierarchy && quennix.deviceHierarchy.local;
        const sensor = local && local.sensors[name];
        const device = Utils.escapeHtml(sensor ? sensor.prettyName : name);
        const said = Utils.escapeHtml(text);
        if (kind === 'ended') {
            Utils.createGritterError('NTRIP Connection Error', `The NTRIP session of ${device} ended: ${said}`);
        } else if (kind === 'silent') {
            Utils.createGritterWarning('No NTRIP Correction Data',
                                       `${device}: ${said}. The session goes on and forwards what comes.`);
        } else if (kind === 'resumed') {
            Utils.createGritterInfo('NTRIP Correction Data Resumed', `${device}: ${said}.`);
        }
    }

    // A base station's name as the page shows it; a base station the page does not list yet goes by its name.
    static _baseStationLabel(name) {
        const local = quennix.deviceHierarchy && quennix.deviceHierarchy.local;
        const base = local && local.baseStations[name];
        return base ? base.prettyName : `Base Station ${name}`;
    }

    // "a", "a and b", "a, b and c".
    static _listed(items) {
        return items.length < 2 ? items.join('') : `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`;
    }

    // A base station's link came back and its nodes' data between their last stored point and their first new one
    // were not stored: `restarted` when the program was not running meanwhile, else the link was lost. Each loss
    // {node, seconds, from, to}, times in milliseconds since 1970.
    dataNotStored(name, parentDeviceId, restarted, losses) {
        // To a tenth of a second: the losses of a quick restart are short.
        const time = (ms) => `${new Date(ms).toLocaleTimeString([], { hour12: false })}.${Math.floor(ms % 1000 / 100)}`;
        const parts = losses.map((loss) => `node ${loss.node}: ${loss.seconds.toFixed(1)} s between ${time(loss.from)} ` +
                                            `and ${time(loss.to)}`);
        const why = restarted ? 'the program was not running' : 'the link to the base station was lost';
        Utils.createGritterWarning('Data Not Stored', Utils.escapeHtml(
            `Data of ${DeviceMenu._baseStationLabel(name)} were not stored, as ${why}: ${parts.join('; ')}.`));
    }

    // Nodes that sent data until a base station's link was lost sent none in the `seconds` since it came back.
    networkNotSampling(name, parentDeviceId, nodes, seconds) {
        const base = DeviceMenu._baseStationLabel(name);
        const which = `${nodes.length === 1 ? 'Node' : 'Nodes'} ${DeviceMenu._listed(nodes)}`;
        Utils.createGritterWarning('Network Not Sampling', Utils.escapeHtml(
            `${which} sent data until the link to ${base} was lost, and nothing in the ${seconds} s since it came ` +
            'back: the network no longer samples (a base station or node that restarts ends it). Start the network ' +
            'again to sample.'));
    }

    // Applies one activity reply. Entries whose parent device the page does not know are left alone; an error is
    // logged and the rest of the reply is dropped (the poll goes on).
    activityResponseHandler(activity) {
        try {
            this._applyActivity(activity);
        } catch (error) {
            console.error(error);
        }
    }

    _applyActivity(activity) {
        const hierarchy = quennix.deviceHierarchy;
        const local = hierarchy.local;
        const area = quennix.dataWidgetArea;
        const tree = area && area.channelTree ? area.channelTree : null;
        let reloadTree = false;

        for (const info of activity.newBaseStations) {
            const display = hierarchy[info.parentDeviceId];
            if (!display) {
                continue;
            }
            let baseStation = local.baseStations[info.name];
            if (!baseStation) {
                baseStation = new BaseStation(info.name, local, display, info.type, info.label, info.description);
                local.baseStations[info.name] = baseStation;
            }
            display.baseStationFrequencyMap.update(FrequencyMap.FREQUENCY_UNKNOWN, baseStation, true);
            this.addBaseStation(baseStation);
            const early = this.earlyBaseStationEvents.get(info.name);
            if (early) {
                this.earlyBaseStationEvents.delete(info.name);
                this._applyConnectionEvent(early);
            }
        }
        for (const info of activity.newWirelessSensors) {
            const sensor = local.addSensor({ ...info, commProtocol: 0 }, 'wireless') || local.sensors[info.name];
            const parent = hierarchy[info.parentDeviceId];
            if (parent) {
                sensor.displayDevice = parent;
                // A node the page has already placed on its frequency (added by hand) stays there.
                const placed = parent.sensorFrequencyMap._find(sensor);
                if (placed === undefined || placed <= FrequencyMap.FREQUENCY_UNKNOWN) {
                    parent.sensorFrequencyMap.update(FrequencyMap.FREQUENCY_UNKNOWN, sensor, true);
                }
            }
        }
        for (const [list, kind] of [[activity.newInertialSensors, 'inertial'],
                                    [activity.newDisplacementSensors, 'displacement'],
                                    [activity.newRTKDevices, 'rtk']]) {
            for (const info of list) {
                const sensor = local.addSensor(info, kind) || local.sensors[info.name];
                this.addSensor(sensor, null, 'local');
            }
        }
        for (const info of activity.newChannels) {
            local.addChannel(info);
        }
        for (const info of activity.newStreams) {
            local.addStream(info);
            reloadTree = true;
        }
        for (const info of activity.nodeDiscoveries) {
            const parent = hierarchy[info.parentDeviceId];
            if (!parent) {
                continue;
            }
            const sensor = local.processNodeDiscovery(info);
            parent.sensorFrequencyMap.update(info.frequency, sensor);
            for (const callback of Object.values(parent.sensorFrequencyUpdateCallbacks)) {
                callback(sensor, info.frequency);
            }
            this.updateSensorCommProtocol(sensor, parent, false);
            const baseStation = local.baseStations[info.baseStationName];
            if (baseStation) {
                this.setNodeNewlyHeard(baseStation, sensor, parent);
            }
        }
        this._applyActiveSensors(activity.activeSensors);
        this._applyRecording(activity.recordingBinarySensors);
        this._applyRtkCorrections(activity.streamingRTKCorrectionsSensors);
        if (tree) {
            for (const info of activity.activeChannels) {
                tree.addActiveSensor(local.name, info.sensorName);
                tree.addActiveChannel(local.name, info.sensorName, info.channelName);
            }
        }
        for (const event of activity.connectionEvents) {
            this._applyConnectionEvent(event);
        }
        for (const info of activity.firstDataEvents) {
            const sensor = local.sensors[info.sensorName];
            const channel = sensor && sensor.channels[info.channelName];
            const stream = channel && channel.streams[Device.STREAM_TYPES[info.streamType]];
            if (stream) {
                stream.hasData = true;
                reloadTree = true;
            }
        }
        this._applyBattery(activity.lowBatterySensors, tree);
        if (tree) {
            if (reloadTree) {
                tree.reload(false);
            }
            tree.refreshActiveNodes();
        }
    }

    _icons(selector) {
        return this.element.find(selector);
    }

    _applyActiveSensors(activeSensors) {
        this._icons('.activity-icon').hide();
        const hierarchy = quennix.deviceHierarchy;
        const local = hierarchy.local;
        for (const info of activeSensors) {
            const parent = hierarchy[info.parentDeviceId];
            const sensor = local.sensors[info.name];
            if (!parent || !sensor) {
                continue;
            }
            if (sensor.nodeType !== 'wireless') {
                const row = this._sensorRow(sensor.name, parent);
                if (row) {
                    row.find('> a > .activity-icon').attr('title', 'Receiving data').show();
                }
                continue;
            }
            parent.sensorFrequencyMap.update(info.frequency, sensor);
            const baseStation = local.baseStations[info.baseStationName];
            if (info.frequency === FrequencyMap.FREQUENCY_UNKNOWN || !baseStation) {
                continue;
            }
            const entry = this.deviceMap[parent.name];
            const base = entry && entry.baseStations[baseStation.name];
            if (base && base.sensors[sensor.name]) {
                base.sensors[sensor.name].element.find('> a > .activity-icon').attr('title', 'Receiving data').show();
            }
            if (baseStation.commProtocol !== sensor.commProtocol && !baseStation.configCoolDown) {
                sensor.commProtocol = baseStation.commProtocol;
                this.updateSensorCommProtocol(sensor, parent);
            }
        }
    }

    _deviceRow(name, parentDeviceId) {
        const parent = quennix.deviceHierarchy[parentDeviceId];
        return parent ? this._sensorRow(name, parent) || this._baseStationRow(name, parent) : null;
    }

    _applyRecording(entries) {
        this._icons('.recording-icon').hide().removeClass('paused');
        for (const info of entries) {
            const row = this._deviceRow(info.deviceName, info.parentDeviceId);
            if (!row || !info.recording) {
                continue;
            }
            const icon = row.find('> a > .recording-icon');
            if (info.paused) {
                icon.addClass('paused').attr('title', `Recording Binary Paused (${info.filename})`);
            } else {
                icon.attr('title', `Recording: ${info.filename} (${Utils.prettyFileSize(info.fileSize)} at ` +
                                   `${Utils.prettyFileSize(info.writeRate)}/s)`);
            }
            icon.show();
        }
    }

    static rtkCorrectionState(info) {
        if (!info.connected) {
            return { color: 'grey', title: 'Not connected' };
        }
        if (info.paused) {
            return { color: 'orange', title: 'Corrections Paused' };
        }
        const seconds = Number(info.lastDataReceived);
        if (seconds > 5) {
            return { color: 'red', title: `Corrections timeout, last received ${seconds.toFixed(2)} seconds ago` };
        }
        if (seconds < 0) {
            return { color: 'red', title: 'Corrections not received yet' };
        }
        return { color: 'green', title: `Corrections ok, last received ${seconds.toFixed(2)} seconds ago` };
    }

    _applyRtkCorrections(entries) {
        this._icons('.rtk-icon').hide().removeClass('grey orange red green');
        for (const info of entries) {
            const row = this._deviceRow(info.deviceName, info.parentDeviceId);
            if (!row) {
                continue;
            }
            const state = DeviceMenu.rtkCorrectionState(info);
            row.find('> a > .rtk-icon').addClass(state.color).attr('title', state.title).show();
        }
    }

    _applyConnectionEvent(event) {
        const parent = quennix.deviceHierarchy[event.parentDeviceId];
        if (!parent) {
            return;
        }
        const local = quennix.deviceHierarchy.local;
        if (event.type === 1) {
            const baseStation = local.baseStations[event.name];
            if (!baseStation) {
                // It carries the channel, which the listing of the base station does not.
                this.earlyBaseStationEvents.set(event.name, event);
                return;
            }
            if (baseStation.displayDevice !== parent) {
                this.removeBaseStation(baseStation);
                baseStation.displayDevice.baseStationFrequencyMap.update(FrequencyMap.FREQUENCY_HIDDEN, baseStation);
                baseStation.displayDevice = parent;
                this.addBaseStation(baseStation);
            }
            if (event.connected) {
                local.connectBaseStation(baseStation, event.frequency);
            } else {
                local.disconnectBaseStation(baseStation, event.frequency);
            }
        } else if (event.type === 2) {
            if (event.connected) {
                local.connectSensor(event.name, event.parentDeviceId);
            } else {
                local.disconnectSensor(event.name, event.parentDeviceId);
            }
        } else {
            throw new Error(`unexpected connection event type: ${event.type}`);
        }
    }

    _applyBattery(entries, tree) {
        this._icons('.battery-icon').hide();
        const local = quennix.deviceHierarchy.local;
        for (const info of entries) {
            if (tree) {
                tree.addBatteryAlert(local.name, info.sensorName);
            }
            const parent = quennix.deviceHierarchy[info.parentDeviceId];
            const entry = parent && this.deviceMap[parent.name];
            const base = entry && entry.baseStations[info.baseStationName];
            const node = base && base.sensors[info.sensorName];
            if (node && local.sensors[info.sensorName]) {
                node.element.find('> a > .battery-icon').attr('title', 'Low battery').show();
            }
        }
    }

    clearNewMarks() {
        this.element.find('li.newly-heard').removeClass('newly-heard');
    }

    clean() {
        this.stopUpdateSensors();
        for (const entry of Object.values(this.deviceMap)) {
            this._removeRow(entry.element);
        }
        this.deviceMap = {};
        this.earlyConnections.clear();
        this.earlyBaseStationEvents.clear();
    }
}
DeviceMenu.POLL_INTERVAL_MS = 2000;
// The pop-out windows by kind, from the pages that bring them.
DeviceMenu.WINDOWS = Object.freeze({
    ByteMonitoring: Object.freeze({ manager: () => ByteMonitoringManager, registry: 'rawBytePopups', features: false,
                                    failTitle: 'Open Byte Monitor Failed', failText: 'Failed to open Byte Monitor for ' }),
    StatusQuickview: Object.freeze({ manager: () => InertialQuickviewManager, registry: 'quickviewPopouts',
                                     features: true, failTitle: 'Open Quickview Failed',
                                     failText: 'Failed to open Status Quickview for ' }),
    ExtMeasurements: Object.freeze({ manager: () => InertialExtMeasurementsManager, registry: 'extMeasurementsPopouts',
                                     features: true, failTitle: 'Open External Measurements Failed',
                                     failText: 'Failed to open External Measurements for ' }),
});
Object.freeze(DeviceMenu);
