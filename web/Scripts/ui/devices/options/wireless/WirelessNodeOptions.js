// The configuration area's view of a wireless node: its header (picture, address, model, serial number,
// firmware, frequency, last communication) and its menu. The feature tiles are added once the node's features
// are read, and kept across refreshes; screens of later pages open once their classes are loaded.
//
// `initialize` runs on selection, on a refresh from the header (cache reset), after a set to idle and when the
// device's connection returns; `initComplete` ends every run and re-enables the menu, unless the radio protocols
// of node and base station differ, which leaves only the protocol switch usable.
'use strict';

class WirelessNodeOptions {
    constructor(header, menu, sensor, baseStation) {
        this.header = header;
        this.menu = menu;
        this.sensor = sensor;
        this.baseStation = baseStation;
        this.label = null;
        this.description = null;
        this.vexaInfo = null;
        this.nodeProtocol = sensor.commProtocol;
        this.commProtocolMismatch = false;
        this.imageUrl = WirelessNodeOptions.BLANK_IMAGE;
        this.closed = false;
        this.buttonMap = { custom: {} };
        this.protocolButton = null;
        this.setToIdleButton = null;
        this.refreshNodeInfoHandler = () => this.initialize(true);
        this.refreshHeaderOnChange = () => this.refreshHeaderInfo();
        Object.seal(this);

        menu.clear();
        const base = baseStation;
        const open = (type, lookup, ...args) => {
            this.buttonMap[type] = menu.buildButton(type, (tile) => this.openScreen(tile, lookup, ...args));
            return this.buttonMap[type];
        };
        open('wireless_start_sampling', () => WirelessSamplingConfig, base, sensor.name);
        open('wireless_config', () => Wireless.Node, sensor, base);
        const idleTile = menu.buildButton('wireless_set_idle', null);
        this.buttonMap.wireless_set_idle = idleTile;
        this.setToIdleButton = new SetToIdleButton(idleTile, this);
        this.setToIdleButton.setSensor(sensor, base);
        this.setToIdleButton.setSuccessCallback(() => this.initialize(false));
        open('wireless_save_state', () => WirelessNodeSaveState, new Set([sensor]), base);
        open('wireless_load_state', () => WirelessNodeLoadState, new Set([sensor]), base);
        this.buttonMap.wireless_cycle_power = menu.buildButton('wireless_cycle_power',
                                                               (tile) => this.nodeCommand(tile, 'cyclePower'));
        open('wireless_range', () => WirelessRangeTest, sensor, base.name);
        this.buttonMap.wireless_sleep = menu.buildButton('wireless_sleep', (tile) => this.nodeCommand(tile, 'sleep'));
        open('wireless_upgrade', () => NodeFirmwareUpgrade, new Set([sensor]), base, this.refreshHeaderOnChange);
        open('wireless_read_write', () => ReadWriteEEPROM, sensor, this.refreshHeaderOnChange, base);
        menu.finish();
    }

    openScreen(tile, lookup, ...args) {
        const ScreenClass = ConfigArea.pageClass(lookup);
        return ScreenClass ? quennix.configArea.optionClick(tile, ScreenClass, ...args) : null;
    }

    // Cycle power and sleep: one request to the node through its base station.
    nodeCommand(tile, command) {
        const texts = WirelessNodeOptions.COMMANDS[command];
        tile.startLoadingAnim();
        const request = command === 'sleep' ? this.sensor.api_sleep(this.baseStation)
            : this.sensor.api_cyclePower(this.baseStation);
        return request.then((answer) => {
            if (answer === false) {
                Utils.createGritterError(texts.failTitle, texts.failText);
            } else {
                Utils.createGritterSuccess(texts.title, texts.text);
            }
        }, (error) => this.apiFail(error, texts.failTitle, texts.failText)).then(() => tile.stopLoadingAnim());
    }

    get prettyName() {
        return `Node ${this.sensor.nameSerial()}`;
    }

    initialize(resetCache = false) {
        const header = this.header;
        const sensor = this.sensor;
        const baseName = this.baseStation.name;
        header.hideRetryBtn();
        header.disableRefreshOption();
        header.showSpinner();
        header.setConnected(true);
        this.populateHeader(false);
        return sensor.api_getSensorInfo()
            .then(() => {
                this.label = sensor.label;
                this.description = sensor.description;
                header.setTitle(this._displayName());
                header.setDevice(this.baseStation);
                return sensor.api_getCommunicationProtocol(baseName).catch((error) => this._protocolFailed(error));
            })
            .then((protocol) => {
                this.nodeProtocol = protocol;
                quennix.deviceMenu.updateSensorCommProtocol(sensor, this.baseStation.displayDevice);
                return this.checkCommunicationMismatch();
            })
            .then(() => sensor.api_vexaInfo(this.baseStation, resetCache === true))
            .then((info) => {
                this._setInfo(info);
                sensor.api_refreshCalCoefficients(baseName);
                return sensor.api_features(baseName);
            })
            .then((features) => {
                this.addFeatureButtons(features);
                header.enableRefreshOption(this.refreshNodeInfoHandler);
            })
            .catch((error) => this._loadFailed(error, resetCache === true))
            .then(() => {
                header.hideSpinner();
                this.initComplete();
            });
    }

    // Without the protocol the header still shows what the cache knows; the load fails with the same error.
    _protocolFailed(error) {
        return this.checkCommunicationMismatch()
            .then(() => this.sensor.api_vexaInfo(this.baseStation, false))
            .then((info) => this._setInfo(info), () => {})
            .then(() => {
                throw error;
            });
    }

    _displayName() {
        return this.label ? this.label : this.prettyName;
    }

    _setInfo(info) {
        this.vexaInfo = info;
        this.imageUrl = WirelessNodeOptions.imageUrlFor(info.modelNumber);
        this.populateHeader(true);
    }

    // Only an https picture server, and a model number of digits only, make the picture's address.
    static imageUrlFor(modelNumber) {
        const server = typeof cloudConfig === 'undefined' ? null : cloudConfig.quennix_server;
        if (typeof server !== 'string' || !/^https:\/\/[^/?#\s]+(\/[^?#\s]*)?$/.test(server) ||
            !/^\d+$/.test(String(modelNumber))) {
            return WirelessNodeOptions.BLANK_IMAGE;
        }
        return `${server.replace(/\/+$/, '')}/configurations/${modelNumber}/node.png`;
    }

    _loadFailed(error, refresh) {
        if (this.vexaInfo === null) {
            this.apiFail(error);
            this.populateHeader(false);
            this.header.loadFail(this.refreshNodeInfoHandler);
        } else {
            if (refresh) {
                this.apiFail(error);
            }
            this.header.enableRefreshOption(this.refreshNodeInfoHandler);
        }
        // The node plainly speaks the newer protocol: it can be switched even when nothing else loaded.
        if (this.nodeProtocol === VEXA.WirelessTypes.CommProtocol.zyntPlus && !this.menu.getButton(
            'wireless_communication_protocol')) {
            this._addProtocolButton();
        }
    }

    initComplete() {
        if (this.closed) {
            return;
        }
        this.header.setDevice(this.baseStation);
        this.menu.reenableBtnsAfterMismatch();
        if (this.commProtocolMismatch) {
            this.menu.disableBtnsForMismatch();
        }
        this.header.setUpdateLoop(() => this.updateHeaderInfo());
    }

    updateHeaderInfo() {
        return this.sensor.api_lastCommunication().then(({ time, state }) => {
            if (!this.closed) {
                this.header.updateLastCommTime(time && time.valid ? time.date : null);
                this.header.updateLastKnownState(state);
            }
        });
    }

    populateHeader(loadImage) {
        const info = this.vexaInfo;
        const table = { 'Node Address': '-', Model: '-', Features: null, Serial: '-', Firmware: '-', Frequency: '-' };
        if (info) {
            table['Node Address'] = this.sensor.nameSerial();
            table.Model = WirelessSensor.modelName(info.modelNumber);
            table.Features = WirelessSensor.modelFeatures(info.modelNumber);
            table.Serial = info.serialNumber;
            table.Firmware = `${info.firmware.major}.${info.firmware.minor}`;
            const labels = VEXA_LABELS.WirelessTypes.Frequency || {};
            const frequency = this.baseStation.frequency;
            table.Frequency = labels[frequency] === undefined ? '-' : labels[frequency];
        }
        if (table.Features === null || table.Features === undefined) {
            delete table.Features;
        }
        this.header.populate(this._displayName(), [info && loadImage ? String(info.modelNumber) : null, 'node'], table);
        if (info && loadImage) {
            const image = this.header.image.element;
            image.off('error').one('error', () => image.attr('src', WirelessNodeOptions.BLANK_IMAGE));
            image.attr('src', this.imageUrl);
        }
    }

    refreshHeaderInfo() {
        const sensor = this.sensor;
        return sensor.api_getSensorInfo()
            .then(() => {
                this.label = sensor.label;
                this.description = sensor.description;
                this.header.setTitle(this._displayName());
                this.header.setDevice(this.baseStation);
                return sensor.api_vexaInfo(this.baseStation, false);
            })
            .then((info) => this._setInfo(info))
            .catch((error) => {
                if (!(error instanceof QuennixError)) {
                    throw error;
                }
            });
    }

    // Given both protocols (after a switch) they are compared at once; else the base station is asked, and its
    // cached protocol stands in when it does not answer.
    checkCommunicationMismatch(baseProtocol = null, nodeProtocol = null) {
        const compare = (base, node) => {
            if (base !== node) {
                this.menu.showWarning(WirelessNodeOptions.MISMATCH_WARNING);
                this.commProtocolMismatch = true;
            }
        };
        if (baseProtocol !== null && nodeProtocol !== null) {
            compare(baseProtocol, nodeProtocol);
            if (this.commProtocolMismatch) {
                this.menu.disableBtnsForMismatch();
            }
            return Promise.resolve();
        }
        return this.baseStation.api_getCommunicationProtocol().then(({ protocol }) => compare(protocol,
                                                                                              this.nodeProtocol),
                                                                     () => compare(this.baseStation.commProtocol,
                                                                                   this.nodeProtocol));
    }

    communicationProtocolChange(baseProtocol, nodeProtocol) {
        this.menu.hideWarning();
        this.commProtocolMismatch = false;
        this.menu.reenableBtnsAfterMismatch();
        this.nodeProtocol = nodeProtocol;
        return this.checkCommunicationMismatch(baseProtocol, nodeProtocol);
    }

    _addProtocolButton() {
        const tile = this.menu.buildButton('wireless_communication_protocol', null);
        this.buttonMap.custom.wireless_communication_protocol = tile;
        this.protocolButton = new CommunicationProtocolWirelessSensor(tile, this.sensor, this.baseStation,
            (protocol) => this.communicationProtocolChange(this.baseStation.commProtocol, protocol));
        return this.baseStation.api_features().then((features) => {
            if (features.commProtocols.length < 2 && !this.closed) {
                this.menu.removeButton('wireless_communication_protocol');
                delete this.buttonMap.custom.wireless_communication_protocol;
                this.protocolButton = null;
            }
        }, () => {});
    }

    // Each feature's tile once; they stay across refreshes.
    addFeatureButtons(features) {
        const custom = this.buttonMap.custom;
        const supports = features.supports;
        const add = (type, handler) => {
            if (!custom[type]) {
                custom[type] = this.menu.buildButton(type, handler);
            }
            return custom[type];
        };
        const sensor = this.sensor;
        const base = this.baseStation;
        if (supports.histogramConfig) {
            add('wireless_clear_histogram', (tile) => this.clearHistogram(tile));
        }
        if (supports.autoCal_nimbo || supports.autoCal_nimbo201) {
            const type = supports.autoCal_nimbo201 ? QN.WirelessAutoCalType.nimbo201 : QN.WirelessAutoCalType.nimbo;
            add('wireless_autocal', (tile) => this.openScreen(tile, () => NimboAutoCalibration, this, sensor, base, type,
                                                               features));
        }
        if (supports.loggedData) {
            add('wireless_download', (tile) => this.openScreen(tile, () => DatalogDownload, new Set([sensor]), base));
        }
        if (!custom.wireless_communication_protocol &&
            [...features.commProtocols].includes(VEXA.WirelessTypes.CommProtocol.zyntPlus)) {
            return base.api_features().then((baseFeatures) => {
                if (baseFeatures.commProtocols.length >= 2 && !custom.wireless_communication_protocol &&
                    !this.closed) {
                    this._addProtocolButton();
                }
            }, () => {}).then(() => this._addDeveloperButton());
        }
        this._addDeveloperButton();
        return undefined;
    }

    _addDeveloperButton() {
        const custom = this.buttonMap.custom;
        if (quennix.settings && quennix.settings.developerModeActive === true && !custom.advanced_options) {
            custom.advanced_options = this.menu.buildButton('advanced_options', (tile) => this.openScreen(
                tile, () => AdvancedNodeOptions, this.sensor, this.baseStation));
        }
    }

    clearHistogram(tile) {
        tile.startLoadingAnim();
        return this.sensor.api_clearHistogram(this.baseStation).then(
            () => Utils.createGritterSuccess('Clear Histogram', 'The histogram was cleared.'),
            (error) => this.apiFail(error, 'Clear Histogram Failed', 'Failed to clear the histogram.'))
            .then(() => tile.stopLoadingAnim());
    }

    apiFail(error, title = 'Communication Failure', text = null) {
        if (this.closed) {
            return;
        }
        if (!(error instanceof QuennixError)) {
            throw error;
        }
        if (error.apiErrorCode === QuennixError.API_ERROR_CODES.VexaNodeCommunication) {
            Utils.createGritterError(title, Utils.escapeHtml(
                text || `Failed to load device information for ${this._displayName()}`));
        } else {
            error.showError();
        }
    }

    connectionChanged() {}

    labelChange(newLabel) {
        return this.sensor.setLabel(newLabel);
    }

    beforeClose() {
        this.closed = true;
        return Promise.resolve();
    }

    clean() {
        this.closed = true;
        Utils.clean([this.protocolButton, this.setToIdleButton]);
        this.protocolButton = null;
        this.menu.clean();
    }

    onClose() {
        console.warn(`Using ${this.constructor.name}#onClose to clean. Use Utils#clean.`);
        this.clean();
    }
}
WirelessNodeOptions.BLANK_IMAGE = '/img/blank_node.png';
WirelessNodeOptions.MISMATCH_WARNING = 'The BaseStation and Node are using different communication protocols.<br>' +
    'Change the BaseStation\'s or Node\'s protocol to re-establish communication.';
WirelessNodeOptions.COMMANDS = Object.freeze({
    cyclePower: { title: 'Cycle Power', text: 'The Node was successfully power cycled.',
                  failTitle: 'Cycle Power Failed', failText: 'Failed to cycle the power of the Node.' },
    sleep: { title: 'Sleep', text: 'The Node was successfully put to sleep.',
             failTitle: 'Sleep Failed', failText: 'Failed to put the Node to sleep.' },
});
Object.freeze(WirelessNodeOptions);
