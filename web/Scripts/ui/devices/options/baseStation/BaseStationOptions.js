// The configuration area's view of a base station: its header (model, serial, firmware, connection, radio channel)
// and its options menu. The fixed tiles come first; the ones a model may lack are added once its features and
// connection are known. Tiles whose screens come with later pages are listed and open nothing yet.
'use strict';

// The beacon tile: "On" and "Off", and the beacon's state where the base station can tell it.
class BaseStationBeaconButton {
    constructor(tile, baseStation, withStatus) {
        this.tile = tile;
        this.baseStation = baseStation;
        this.withStatus = withStatus;
        this.status = jQuery('<span class="beacon-status"></span>');
        const button = (text, enable) => jQuery('<button type="button" class="btn btn-default btn-xs beacon-button">' +
                                                '</button>').text(text).attr('beacon', enable ? 'on' : 'off')
            .on('click', () => this.set(enable));
        tile.controls.append(button('On', true), button('Off', false), withStatus ? this.status : null);
        tile.showControls(true);
    }

    load() {
        if (!this.withStatus) {
            return Promise.resolve();
        }
        return this.baseStation.api_beaconStatus().then((status) => this.show(status.enabled),
                                                        () => this.status.text('Unknown'));
    }

    show(enabled) {
        this.status.text(enabled ? 'Enabled' : 'Disabled');
    }

    set(enable) {
        const base = this.baseStation;
        const request = enable ? base.api_enableBeacon() : base.api_disableBeacon();
        return request.then((enabled) => {
            this.show(enabled);
            Utils.createGritterSuccess(enabled ? 'Beacon Enabled' : 'Beacon Disabled');
        }, (error) => BaseStationOptions.showFailure(error));
    }

    clean() {
        this.tile.controls.empty();
    }
}
Object.freeze(BaseStationBeaconButton);

class BaseStationOptions {
    constructor(header, menu, baseStation) {
        this.header = header;
        this.menu = menu;
        this.baseStation = baseStation;
        this.info = null;
        this.frequency = null;
        this.features = null;
        this.connection = null;
        this.connected = true;
        this.loaded = false; // information and features have been read once
        this.modelNotSupported = false;
        this.closed = false;
        this.recordButton = null;
        this.protocolButton = null;
        this.beaconButton = null;
        this.discoveryBadge = jQuery('<span class="badge discovery-count"></span>');
        Object.seal(this);

        const base = baseStation;
        const open = (type, lookup, ...args) => menu.buildButton(type,
                                                                 (tile) => this.openScreen(tile, lookup, ...args));
        open('start_wireless', () => WirelessSamplingConfig, base);
        open('base_config', () => BaseStationConfig, base);
        open('base_add_node', () => OtherNodes, base).element.append(this.discoveryBadge);
        this.showDiscoveryCount(base.nodeDiscoveryCount);
        base.subscribeNodeDiscovery('config_menu', (count) => this.showDiscoveryCount(count));
        menu.buildButton('base_node_idle', (tile) => this.openScreen(tile, () => SetNodesToIdle,
            Object.values(quennix.deviceMenu.getSensorsForBaseStation(base)), base));
        open('base_freq_change', () => BaseStationFrequencyConfig, base, () => this.refreshHeaderInfo());
        menu.buildButton('base_cycle_power', (tile) => this.cyclePower(tile));
        open('base_read_write', () => ReadWriteEEPROM, base, () => this.refreshHeaderInfo());
        open('base_man_add_node', () => ManualAddNode, base);
        open('wireless_upgrade', () => BaseFirmwareUpgrade, new Set([base]), () => this.refreshHeaderInfo());
        menu.buildButton('byte_monitoring', () => DeviceMenu.openWindow('ByteMonitoring', base));
        this.recordButton = new RecordBinaryButton(menu.buildButton('record_binary', null, false, 'advanced'));
        menu.finish();
        quennix.deviceMenu.clearUnattached(base);
    }

    openScreen(tile, lookup, ...args) {
        const ScreenClass = ConfigArea.pageClass(lookup);
        return ScreenClass ? quennix.configArea.optionClick(tile, ScreenClass, ...args) : null;
    }

    showDiscoveryCount(count) {
        this.discoveryBadge.text(count).toggle(count > 0);
    }

    // A device-communication failure has its own notice; any other error shows its own message.
    static showFailure(error, title = 'Communication Failure',
                       text = 'Failed to load device information for this Base Station') {
        if (error instanceof QuennixError) {
            if (error.apiErrorCode === QuennixError.API_ERROR_CODES.VexaCommunication) {
                Utils.createGritterError(title, Utils.escapeHtml(text));
            } else {
                error.showError();
            }
            return;
        }
        Utils.createGritterError('Error', Utils.escapeHtml(error && error.message ? error.message : String(error)));
    }

    cyclePower(tile) {
        tile.startLoadingAnim();
        return this.baseStation.api_cyclePower().then(
            () => Utils.createGritterSuccess('Cycle Power', Utils.escapeHtml(
                `${this.baseStation.prettyName} was successfully power cycled.`)),
            (error) => BaseStationOptions.showFailure(error, 'Cycle Power Failed',
                                                      'Failed to cycle the power of the Base Station.'))
            .then(() => tile.stopLoadingAnim());
    }

    populateHeader() {
        const info = this.info;
        const dash = (value) => (value === null || value === undefined ? '-' : value);
        const labels = VEXA_LABELS.WirelessTypes.Frequency;
        const connection = this.connection;
        this.header.populate(this.baseStation.prettyName,
                             [info ? String(info.modelNumber) : '', 'baseStation'], {
                                 Model: info ? BaseStation.modelName(info.modelNumber) : '-',
                                 Serial: dash(info && info.serialNumber),
                                 Firmware: info ? `${info.firmware.major}.${info.firmware.minor}` : '-',
                                 Connection: connection && connection.isConnected ? connection.connectionInfo : '-',
                                 Frequency: this.frequency === null ? '-' : dash(labels[this.frequency]),
                             });
    }

    _readConnection() {
        return this.baseStation.api_getConnection().then((connection) => {
            this.connection = connection;
            this.header.setConnected(connection.isConnected);
            if (this.baseStation.displayDevice.local) {
                this.header.enableConnectionControls(true);
            }
        });
    }

    _readInfo(resetCache) {
        return this.baseStation.api_vexaInfo(resetCache)
            .then((info) => {
                this.info = info;
                return this.baseStation.api_getFrequency();
            })
            .then((frequency) => {
                this.frequency = frequency;
                this.populateHeader();
            });
    }

    initialize(resetCache = false) {
        const header = this.header;
        const base = this.baseStation;
        header.hideRetryBtn();
        header.disableRefreshOption();
        header.showSpinner();
        this.populateHeader();
        header.setDevice(base);
        this.menu.disableBtnsForLoad();
        return this._readConnection()
            .then(() => this._readInfo(resetCache === true))
            .then(() => base.api_features())
            .then((features) => {
                this.features = features;
                this.loaded = true;
                this.modelNotSupported = false;
                this.addCustomOptions();
                header.enableRefreshOption(() => this.initialize(true));
            })
            .catch((error) => {
                if (this.closed) {
                    return;
                }
                if (!this.loaded) {
                    this.modelNotSupported = error instanceof QuennixError &&
                        error.apiErrorCode === QuennixError.API_ERROR_CODES.VexaNotSupported;
                    header.loadFail(() => this.initialize(true));
                    BaseStationOptions.showFailure(error);
                    return;
                }
                if (resetCache === true) {
                    BaseStationOptions.showFailure(error);
                }
                this.addCustomOptions();
                header.enableRefreshOption(() => this.initialize(true));
            })
            .then(() => {
                header.hideSpinner();
                if (this.closed) {
                    return;
                }
                header.setDevice(base);
                if (this.modelNotSupported) {
                    this.menu.enableBtnsModelNotSupported();
                } else {
                    this.menu.reenableBtnsAfterLoad();
                }
                header.setUpdateLoop(() => this.updateHeaderInfo());
                return this.recordButton.setSensor(base);
            });
    }

    updateHeaderInfo() {
        return this.baseStation.api_lastCommunication().then((last) => {
            if (!this.closed) {
                this.header.updateLastCommTime(last.time.msw === null ? null : last.time.date);
            }
        });
    }

    refreshHeaderInfo() {
        return this._readConnection()
            .then(() => this.updateHeaderInfo())
            .then(() => this._readInfo(false))
            .catch((error) => {
                if (!(error instanceof QuennixError)) {
                    throw error;
                }
            });
    }

    static isAggregator(modelNumber) {
        const models = VEXA.WirelessModels.BaseModel;
        return [models.kivo_1000, models.kivo_1500, models.kivo_2000].includes(modelNumber);
    }

    // The tiles a model or a connection may lack, each built once.
    addCustomOptions() {
        const menu = this.menu;
        const base = this.baseStation;
        const features = this.features;
        const build = (type, handler) => (menu.getButton(type) ? null : menu.buildButton(type, handler));
        if (features) {
            if (features.supportsRfSweepMode || features.supportsCustomRfSweepMode) {
                build('base_rf_sweep', (tile) => this.openScreen(tile, () => BaseStationRfSweep, base, features));
            }
            if (features.commProtocols.length >= 2) {
                const tile = build('base_communication_protocol', null);
                if (tile) {
                    this.protocolButton = new CommunicationProtocolBaseStation(tile, base);
                    this.protocolButton.load();
                }
            }
            const beacon = features.supportsBeaconStatus ? 'base_beacon_toggle_with_status' : 'base_beacon_toggle';
            const beaconTile = build(beacon, null);
            if (beaconTile) {
                this.beaconButton = new BaseStationBeaconButton(beaconTile, base, features.supportsBeaconStatus);
                this.beaconButton.load();
            }
        }
        const connection = this.connection;
        if (this.info && BaseStationOptions.isAggregator(this.info.modelNumber) && connection) {
            if ([BaseStationOptions.TCP_IP, BaseStationOptions.SECURE_WEB_SOCKET].includes(connection.type)) {
                build('kivo_control_panel', () => this.openControlPanel());
            }
            if (!connection.connectionManaged) {
                build('kivo_timeout', (tile) => this.openScreen(tile, () => KIVOTimeoutConfig, base));
            }
        }
        if (quennix.settings && quennix.settings.developerModeActive === true) {
            build('advanced_options', (tile) => this.openScreen(tile, () => AdvancedBaseOptions, base));
        }
    }

    // The aggregator's own page: at its IP address, or at the name of the device that reaches it securely.
    controlPanelUrl() {
        const connection = this.connection;
        const secure = connection.type === BaseStationOptions.SECURE_WEB_SOCKET;
        return BaseStationOptions.controlPanelUrl(secure ? this.baseStation.displayDevice.name : connection.ipAddress,
                                                  secure);
    }

    // Only an address literal or a host name is opened.
    static controlPanelUrl(host, secure) {
        const literal = /^(25[0-5]|2[0-4]\d|1?\d?\d)(\.(25[0-5]|2[0-4]\d|1?\d?\d)){3}$/;
        const label = '[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?';
        const hostName = new RegExp(`^(?=.{1,253}$)${label}(\\.${label})*$`);
        if (typeof host !== 'string' || !(literal.test(host) || hostName.test(host))) {
            return null;
        }
        return `${secure ? 'https' : 'http'}://${host}`;
    }

    static openControlPanel(url) {
        if (url === null) {
            Utils.createGritterError('KIVO Control Panel', 'The control panel has no address that can be opened.');
            return Promise.resolve();
        }
        return quennix.api_externalUrl(url).catch((error) => BaseStationOptions.showFailure(error));
    }

    openControlPanel() {
        return BaseStationOptions.openControlPanel(this.controlPanelUrl());
    }

    connectionChanged(connected) {
        if (connected && !this.connected) {
            this.initialize(false);
        }
        this.connected = connected;
    }

    beforeClose() {
        return Promise.resolve();
    }

    clean() {
        this.baseStation.unsubscribeNodeDiscovery('config_menu');
        // The area cleans the menu and the header.
        Utils.clean([this.protocolButton, this.beaconButton]);
        this.protocolButton = null;
        this.beaconButton = null;
        this.recordButton = null;
        this.closed = true;
    }
}
BaseStationOptions.TCP_IP = 3;
BaseStationOptions.SECURE_WEB_SOCKET = 5;
Object.freeze(BaseStationOptions);
