// The configuration area's view of a device that speaks the inertial protocol: its header kept current and its
// options menu, whose buttons follow what the device's features allow. A screen whose page has not loaded yet
// opens nothing.
'use strict';

class GyxDeviceOptions {
    constructor(header, menu, sensor) {
        this.header = header;
        this.menu = menu;
        this.sensor = sensor;
        this.label = sensor.label;
        this.description = sensor.description;
        this.vexaInfo = null;
        this.connectionInfo = null;
        this.communicationMode = null;
        this.features = null;
        this.closed = false;
        this.recordButton = null;
        this.ntripButton = null;
        // Why the device's data is not stored, while any of it is not: not to be found out from an empty graph.
        this.notStored = jQuery('<div class="alert alert-warning not-stored-notice" role="alert"></div>').hide();
        header.element.find('.config-header-body').append(this.notStored);
        header.title.showEdit(true);
        header.setDevice(sensor);
        this.populateHeader();
        menu.clear();
        for (const type of this.constructor.TILES) {
            this.buildTile(type);
        }
        menu.finish();
    }

    buildTile(type) {
        const sensor = this.sensor;
        const action = GyxDeviceOptions.actions[type];
        const screen = GyxDeviceOptions.SCREENS[type];
        let handler = null;
        if (action) {
            handler = (tile) => action(sensor, tile, this);
        } else if (screen) {
            handler = (tile) => GyxDeviceOptions.openScreen(tile, screen, sensor, ...this.screenArguments(type));
        }
        const tile = this.menu.buildButton(type, handler);
        if (type === 'record_binary') {
            this.recordButton = new RecordBinaryButton(tile, sensor);
        } else if (type === 'inertial_ntrip_client' && typeof sensor.api_ntripClientState === 'function') {
            this.ntripButton = new NtripClientButton(tile, sensor);
            this.menu.subscribeToClose('ntrip', this.ntripButton);
        } else if (type === 'inertial_cal') {
            // Enabled once the report service and the device's report are known.
            tile.disable();
        }
        return tile;
    }

    // The upgrade screen refreshes the header when the firmware changed.
    screenArguments(type) {
        return type === 'inertial_upgrade' ? [() => this.refreshHeader()] : [];
    }

    // ---- the header ----

    // Major.minor.patch; the inertial screen writes the patch with two digits at least.
    static firmwareText(info, padPatch) {
        const patch = padPatch ? String(info.patch).padStart(2, '0') : String(info.patch);
        return `${info.major}.${info.minor}.${patch}`;
    }

    // The picture of an RTK or displacement device: the model number's first four characters, first hyphen gone.
    static pictureKey(modelNumber) {
        return Number(String(modelNumber).slice(0, 4).replace('-', ''));
    }

    pictureKey(info) {
        return GyxDeviceOptions.pictureKey(info.modelNumber);
    }

    headerDetails() {
        const info = this.vexaInfo;
        const connected = this.connectionInfo && this.connectionInfo.isConnected;
        if (!info) {
            return { Model: '-', Serial: '-', Firmware: '-', Options: '-',
                     Connection: connected ? this.connectionInfo.connectionInfo : '-' };
        }
        return {
            Model: [info.modelName, info.modelNumber],
            Serial: info.serialNumber,
            Firmware: GyxDeviceOptions.firmwareText(info, this.constructor.PAD_PATCH === true),
            Options: info.deviceOptions,
            Connection: connected ? this.connectionInfo.connectionInfo : '-',
        };
    }

    populateHeader(withPicture = false) {
        const picture = withPicture && this.vexaInfo ? this.pictureKey(this.vexaInfo) : null;
        this.header.populate(this.sensor.prettyName, [picture, 'node'], this.headerDetails());
    }

    // Also why the device's data is not stored, where the device can tell.
    headerUpdate() {
        return this.sensor.api_lastCommunication().then((last) => {
            this.header.updateLastCommTime(last.time && last.time.valid ? last.time.date : null);
            this.header.updateLastKnownState(last.state);
            if (typeof this.sensor.api_getNotStoredReasons === 'function') {
                return this.sensor.api_getNotStoredReasons().then((reasons) => this.showNotStored(reasons));
            }
            return undefined;
        });
    }

    // The upgrade screen's firmware-change callback, and a connection's change under a screen: page errors are left
    // to the screens that show them. The connection shows as soon as it is read, whatever the device answers then.
    refreshHeader() {
        return this.sensor.api_getConnection()
            .then((connection) => {
                this.connectionInfo = connection;
                this.populateHeader(true);
                return this.headerUpdate();
            })
            .then(() => this.sensor.api_vexaInfo())
            .then((info) => {
                this.vexaInfo = info;
                this.populateHeader(true);
            })
            .catch((error) => {
                if (!(error instanceof QuennixError)) {
                    throw error;
                }
            });
    }

    readConnection() {
        return this.sensor.api_getConnection().then((connection) => {
            this.connectionInfo = connection;
            this.header.setConnected(connection.isConnected);
            this.header.enableConnectionControls(true);
            return connection;
        });
    }

    readSensorInfo() {
        return this.sensor.api_getSensorInfo().then((info) => {
            this.label = info.label;
            this.description = info.description;
            this.sensor.label = info.label;
            this.sensor.description = info.description;
            this.header.setTitle(this.sensor.prettyName);
            this.populateHeader();
        });
    }

    // The menu's calibration-report link follows the device info.
    readVexaInfo(catchFailure) {
        const read = this.sensor.api_vexaInfo().then((info) => {
            this.vexaInfo = info;
            this.menu.updateVexaInfo(info);
            this.populateHeader(true);
        });
        return catchFailure ? read.catch(() => {
            Utils.createGritterError('Device Info Failed', 'Unable to parse device info.');
            this.populateHeader(true);
        }) : read;
    }

    // The record button works from the start, while the rest loads.
    beginInitialize() {
        this.header.hideRetryBtn();
        this.header.showSpinner();
        this.populateHeader();
        this.header.setDevice(this.sensor);
        if (this.recordButton) {
            this.recordButton.setSensor(this.sensor).catch(() => undefined);
        }
    }

    finishInitialize(enable) {
        this.header.hideSpinner();
        if (this.closed) {
            return Promise.resolve();
        }
        this.header.setDevice(this.sensor);
        if (enable) {
            enable();
        }
        this.header.setUpdateLoop(() => this.headerUpdate());
        return Promise.resolve();
    }

    // Only the upgrade button works for a device without valid firmware.
    enableOnlyUpgrade() {
        for (const [type, tile] of Object.entries(this.menu.buttonMap)) {
            tile.disabledForLoad = false;
            if (type === 'inertial_upgrade') {
                tile.enable();
            } else {
                tile.disable();
            }
        }
    }

    enableAll() {
        for (const [type, tile] of Object.entries(this.menu.buttonMap)) {
            tile.disabledForLoad = false;
            if (type !== 'inertial_cal' || this.menu.calReportLink) {
                tile.enable();
            }
        }
    }

    showNotStored(reasons) {
        this.notStored.empty().append(reasons.map((reason) => jQuery('<div></div>').text(reason)));
        this.notStored.toggle(reasons.length > 0);
    }

    // ---- what the menu's buttons need from the features ----

    removeUnless(type, keep) {
        if (!keep) {
            this.menu.removeButton(type, type === 'inertial_ntrip_client' ? 'ntrip' : null);
            if (type === 'inertial_ntrip_client') {
                this.ntripButton = null;
            }
        }
    }

    // ---- the configuration area's calls ----

    labelChange(label) {
        this.label = label;
        return this.sensor.setLabel(label);
    }

    titleChanged(text) {
        return this.labelChange(text);
    }

    connectionChanged() {}

    beforeClose() {
        return Promise.resolve();
    }

    loadFail() {
        if (!this.closed) {
            this.header.loadFail(() => this.initialize());
        }
    }

    // A failure while the screen loads: page errors shown, anything else raised again.
    apiFail(error) {
        if (this.closed) {
            return;
        }
        if (!(error instanceof QuennixError)) {
            throw error;
        }
        if (error.errorCode === QN.ApiErrorCode.VexaCommunication) {
            Utils.createGritterError('Communication Failure',
                                     Utils.escapeHtml(`Failed to load device information for ${this.sensor.prettyName}`));
            this.communicationFailure();
        } else {
            error.showError();
        }
    }

    communicationFailure() {}

    addCustomOptions() {}

    clean() {
        this.closed = true;
        Utils.clean([this.ntripButton]);
    }

    // A screen of the configuration area, built by `tile`'s click; nothing while its page is not there yet.
    static openScreen(tile, lookup, ...screenArguments) {
        const ScreenClass = ConfigArea.pageClass(lookup);
        return ScreenClass ? quennix.configArea.optionClick(tile, ScreenClass, ...screenArguments) : null;
    }

    // A screen that cannot read the device does not open; the user learns why.
    static refuseScreen(title) {
        return (error) => {
            Utils.createGritterError(title, Utils.escapeHtml(error && error.message ? error.message : String(error)));
            throw error;
        };
    }
}
// Buttons that act at once, given the sensor (GyxMenuActions).
GyxDeviceOptions.actions = Object.freeze({
    inertial_idle: (sensor) => GyxMenuActions.idle(sensor),
    inertial_resume: (sensor) => GyxMenuActions.resume(sensor),
    gyx_setDeviceTime: (sensor) => GyxMenuActions.seedTimestamp(sensor),
    inertial_cycle_power: (sensor) => GyxMenuActions.reboot(sensor),
    // The header shows the connection at its new rate.
    inertial_uart_baud: (sensor, tile, view) => GyxMenuActions.uartBaudRate(sensor)
        .then((rate) => (rate ? view.refreshHeader() : undefined)),
    inertial_configure_sensor_ranges: (sensor) => GyxMenuActions.sensorRanges(sensor),
    inertial_enable_rtk: (sensor) => GyxMenuActions.toggleRtkHandshaking(sensor),
    rtk_modem_reset: (sensor) => GyxMenuActions.modemReset(sensor),
    cumulix_ntrip: () => GyxMenuActions.thirdPartyNtrip(),
    inertial_cal: () => GyxMenuActions.openCalReport(),
    byte_monitoring: (sensor) => DeviceMenu.openWindow('ByteMonitoring', sensor),
    'inertial-status-quickview': (sensor) => DeviceMenu.openWindow('StatusQuickview', sensor),
    'inertial-ext-measurements': (sensor) => DeviceMenu.openWindow('ExtMeasurements', sensor),
});
// Buttons to the option screens of other pages, by class name.
GyxDeviceOptions.SCREENS = Object.freeze({
    inertial_start: () => InertialSampling,
    inertial_config: () => InertialConfig,
    inertial_upgrade: () => InertialFirmwareUpgrade,
    gyx_packet_builder: () => InertialPacketBuilder,
    inertial_import_export: () => InertialConfigImportExport,
    inertial_mag_cal: () => InertialMagCal,
    inertial_init_ef: () => InertialEFConfig,
    kivo_timeout: () => KIVOTimeoutConfig,
});
Object.freeze(GyxDeviceOptions);

// The actions of the menu's buttons that work on the device directly, each with its own notifications.
class GyxMenuActions {
    static _fail(title, text) {
        return () => Utils.createGritterError(title, text);
    }

    static idle(sensor) {
        return sensor.api_idle().then(
            () => Utils.createGritterSuccess('Node Set to Idle',
                                             Utils.escapeHtml(`${sensor.prettyName} was successfully set to idle.`)),
            GyxMenuActions._fail('Set to Idle Failed'));
    }

    // A displacement sensor's clock is set first.
    static resume(sensor) {
        const seeded = typeof sensor.api_setDeviceTime === 'function' ? sensor.api_setDeviceTime() : Promise.resolve();
        return seeded.then(() => sensor.api_resume()).then(() => Utils.createGritterSuccess('Node Resumed'),
                                                             GyxMenuActions._fail('Resume Failed'));
    }

    static seedTimestamp(sensor) {
        return sensor.api_setDeviceTime().then(
            () => Utils.createGritterSuccess('Time Seeded', 'The device has been seeded with the current system time.'),
            GyxMenuActions._fail('Time Seed Failed', "Failed to seed the device's time."));
    }

    // A dialog of the main page's own modal style; resolves with the dialog once its first button is clicked,
    // rejects when cancelled.
    static dialog(title, body, okText) {
        return new Promise((resolve, reject) => {
            const dialog = jQuery(`<div class="modal fade gyx-action-dialog" tabindex="-1" role="dialog">
                <div class="modal-dialog"><div class="modal-content">
                <div class="modal-header"><h4 class="modal-title"></h4></div>
                <div class="modal-body"></div>
                <div class="modal-footer"><button type="button" class="btn btn-default dialog-cancel">Cancel</button>
                <button type="button" class="btn btn-primary dialog-ok"></button></div></div></div></div>`);
            dialog.find('.modal-title').text(title);
            dialog.find('.modal-body').append(body);
            const close = () => dialog.on('hidden.bs.modal', () => dialog.remove()).modal('hide');
            dialog.find('.dialog-ok').text(okText).on('click', () => {
                close();
                resolve(dialog);
            });
            dialog.find('.dialog-cancel').on('click', () => {
                close();
                reject(null);
            });
            jQuery('body').append(dialog);
            dialog.modal({ backdrop: 'static', keyboard: false });
        });
    }

    static reboot(sensor) {
        const save = jQuery('<label class="reboot-save-startup"><input type="checkbox"> Save current settings as ' +
                            'startup settings</label>');
        return GyxMenuActions.dialog('Reboot Device', save, 'Reboot').then(() => {
            const saving = save.find('input').prop('checked') ? sensor.api_saveSettingsAsStartup() : Promise.resolve();
            return saving.then(() => sensor.api_reset()).then(
                () => Utils.createGritterSuccess('Device Reboot', 'The device is being rebooted.'),
                GyxMenuActions._fail('Reboot Failed', 'Failed to reboot the device.'));
        }, () => undefined);
    }

    static uartBaudRate(sensor) {
        const select = jQuery('<select class="form-control uart-baud-select"></select>');
        for (const rate of GyxMenuActions.BAUD_RATES) {
            select.append(jQuery('<option></option>').val(rate).text(rate));
        }
        const failed = GyxMenuActions._fail('Failed to Update Baud Rate', 'The device baud rate could not be updated.');
        return sensor.api_getUARTBaudRate().then((current) => {
            select.val(String(current));
            return GyxMenuActions.dialog('Update Baud Rate', select, 'Apply').then(() => {
                const rate = Number(select.val());
                return sensor.api_setUARTBaudRate(rate).then(() => {
                    Utils.createGritterSuccess('Baud Rate Updated', `The device baud rate was successfully set to ${rate}`);
                    return rate;
                }, failed);
            }, () => undefined);
        }, failed);
    }

    // The configuration screen's labelled sensor-range widget in a dialog of its own.
    static sensorRanges(sensor) {
        const features = sensor.features ? Promise.resolve(sensor.features) : sensor.api_features();
        return features.then((known) => InertialSensorRangeConfig.openModal(sensor, known),
                             GyxMenuActions._fail('Failed to Update Sensor Ranges',
                                                  'The device sensor ranges could not be updated.'));
    }

    static toggleRtkHandshaking(sensor) {
        const key = VEXA.GyxTypes.Command.GNSS_RTK_CONFIG;
        let enable = true;
        return sensor.api_getConfig([key]).then((map) => {
            enable = !map.get(key);
            const changes = new Map([[key, enable]]);
            return sensor.api_setConfig(InertialConfigManager.generateConfigXdr(changes));
        }).then(() => Utils.createGritterSuccess(
            `${enable ? 'Enable' : 'Disable'} RTK Communications Success`,
            `RTCM Handshaking for RTK Corrections has been ${enable ? 'enabled' : 'disabled'}.`),
        () => Utils.createGritterError(`${enable ? 'Enable' : 'Disable'} RTK Communications Failed`,
                                       `Failed to ${enable ? 'enable' : 'disable'} RTCM Handshaking for RTK Corrections.`));
    }

    static modemReset(sensor) {
        Utils.createGritterInfo('Modem Reset', 'Attempting to reset the modem. This could take up to 15 seconds.');
        return sensor.api_rtkResetModem().then(() => {
            Utils.createGritterSuccess('Modem Reset', 'Successfully reset the modem.');
            Utils.createGritterInfo('Device Restart', 'Restarting the device.');
        }, GyxMenuActions._fail('Modem Reset Failed', 'Failed to reset the modem.'));
    }

    static thirdPartyNtrip() {
        const body = jQuery('<p class="third-party-ntrip"></p>').text(
            'Corrections from an NTRIP caster of your choice can be streamed to this device through the cloud ' +
            "service's RTK portal. Open the portal to set up the caster and its mountpoint.");
        const portal = quennix.settings && quennix.settings.rtkPortalUrl;
        return GyxMenuActions.dialog('3rd Party NTRIP Data', body, 'Open Portal').then(() => {
            if (GyxMenuActions.safeLink(portal)) {
                window.open(portal, '_blank', 'noopener');
            }
        }, () => undefined);
    }

    static openCalReport() {
        const menu = quennix.configArea && quennix.configArea.menu;
        if (menu && menu.calReportLink) {
            window.open(menu.calReportLink, '_blank', 'noopener');
        }
    }

    // Only https addresses are followed.
    static safeLink(address) {
        try {
            return typeof address === 'string' && address !== '' && new URL(address).protocol === 'https:';
        } catch (error) {
            return false;
        }
    }
}
GyxMenuActions.BAUD_RATES = Object.freeze([9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600]);
Object.freeze(GyxMenuActions);

class InertialOptions extends GyxDeviceOptions {
    constructor(header, menu, sensor) {
        super(header, menu, sensor);
        this.streamOverloadGritter = null;
    }

    pictureKey(info) {
        return GyxDevice.customBaseModelLookup(info.modelNumber);
    }

    initialize() {
        this.beginInitialize();
        return this.readConnection()
            .then(() => this.readSensorInfo())
            .then(() => this.readVexaInfo(true))
            .then(() => this.sensor.api_getCommunicationMode())
            .then((mode) => {
                this.communicationMode = mode;
                return this.applyMode(mode);
            })
            .catch((error) => this.apiFail(error))
            .then(() => this.finishInitialize(() => this.enableForMode()));
    }

    applyMode(mode) {
        if (mode.inBootloader) {
            Utils.createGritterInfo('Firmware Needed', 'Device is in bootloader mode, please go to Upgrade Firmware ' +
                                    'to apply valid firmware.');
            return undefined;
        }
        if (mode.receiverRecoveryNeeded) {
            Utils.createGritterInfo('Firmware Needed', 'Device receiver firmware needs to be recovered, please go to ' +
                                    'Upgrade Firmware to apply valid firmware.');
            return undefined;
        }
        return this.sensor.api_features().then((features) => {
            this.features = features;
            this.sensor.features = features;
            this.applyFeatures(features);
        });
    }

    enableForMode() {
        const mode = this.communicationMode;
        if (!this.connectionInfo || !this.connectionInfo.isConnected || !mode) {
            return;
        }
        const developer = Boolean(quennix.settings && quennix.settings.developerModeActive);
        if (mode.inBootloader || (mode.receiverRecoveryNeeded && !developer)) {
            this.enableOnlyUpgrade();
        } else {
            this.enableAll();
        }
    }

    // Removal and initialisation of the buttons, from the features.
    applyFeatures(features) {
        const supports = (name) => GenericConfig.supports(features, VEXA.GyxTypes.Command[name]);
        const categories = [...(features.supportedCategories || [])];
        const applies = (lookup) => {
            const Page = ConfigArea.pageClass(lookup);
            return Boolean(Page && Page.applicable(features));
        };
        this.removeUnless('inertial_enable_rtk', supports('GNSS_RTK_CONFIG'));
        this.removeUnless('inertial-status-quickview', applies(() => InertialQuickviewPopout));
        this.removeUnless('inertial-ext-measurements', applies(() => InertialExtMeasurementsPopout));
        this.removeUnless('inertial_upgrade', features.supportsFirmwareUpgrade);
        this.removeUnless('inertial_configure_sensor_ranges', supports('SENSOR_RANGE'));
        this.removeUnless('inertial_init_ef', categories.some(
            (category) => category.inertialCategory === InertialOptions.EF_DATA_CLASS));
        this.removeUnless('inertial_uart_baud', supports('UART_BAUD_RATE') || supports('COMM_PORT_SPEED'));
        this.removeUnless('inertial_mag_cal', applies(() => InertialMagCal));
        this.removeUnless('inertial_ntrip_client', supports('GNSS_RTK_CONFIG'));
    }

    // Connected but the mode unreadable: the link is probably flooded.
    communicationFailure() {
        if (this.connectionInfo && this.connectionInfo.isConnected && !this.communicationMode) {
            this.showBandwidthMessage();
        }
    }

    showBandwidthMessage() {
        const text = jQuery('<div></div>').append(
            jQuery('<p></p>').text('Streaming large amounts of data can result in dropped command responses.'),
            jQuery('<p></p>').text('Try setting the device to idle to restore consistent communication.'),
            '<button type="button" class="btn btn-default btn-sm bandwidth-set-idle">Set To Idle</button>');
        this.streamOverloadGritter = jQuery.gritter.add({ title: 'Bandwidth Limits', text: text.prop('outerHTML'),
                                                          class_name: 'warning', time: InertialOptions.BANDWIDTH_MS });
        jQuery('body').off('click.bandwidth').on('click.bandwidth', '.bandwidth-set-idle', () => this.setToIdle());
        const tile = this.menu.getButton('inertial_idle');
        if (tile) {
            tile.disabledForLoad = false;
            tile.enable();
            tile.handler = () => this.setToIdle();
        }
    }

    // Up to four attempts, one after the other.
    setToIdle(attempt = 1) {
        return this.sensor.api_idle().then(() => {
            Utils.createGritterSuccess('Node Set to Idle', 'The Node was successfully set to idle.');
            this.removeBandwidthMessage();
            const tile = this.menu.getButton('inertial_idle');
            if (tile) {
                tile.handler = () => GyxDeviceOptions.actions.inertial_idle(this.sensor);
            }
            return this.initialize();
        }).catch(() => {
            if (attempt < InertialOptions.IDLE_ATTEMPTS) {
                return this.setToIdle(attempt + 1);
            }
            Utils.createGritterError('Set to Idle Failed', 'Failed to set the Node to idle.');
            return undefined;
        });
    }

    removeBandwidthMessage() {
        if (this.streamOverloadGritter !== null) {
            jQuery.gritter.remove(this.streamOverloadGritter);
            this.streamOverloadGritter = null;
        }
        jQuery('body').off('click.bandwidth');
    }

    clean() {
        super.clean();
        this.removeBandwidthMessage();
    }
}
InertialOptions.PAD_PATCH = true;
InertialOptions.BANDWIDTH_MS = 6000;
InertialOptions.IDLE_ATTEMPTS = 4;
InertialOptions.EF_DATA_CLASS = 0x82;
InertialOptions.TILES = Object.freeze([
    'inertial_start', 'inertial_config', 'inertial_enable_rtk', 'inertial_idle', 'inertial_resume',
    'inertial_cycle_power', 'inertial-status-quickview', 'inertial-ext-measurements', 'record_binary',
    'inertial_upgrade', 'inertial_configure_sensor_ranges', 'inertial_init_ef', 'inertial_uart_baud',
    'inertial_mag_cal', 'inertial_ntrip_client', 'inertial_import_export', 'inertial_cal', 'byte_monitoring',
    'gyx_packet_builder',
]);
Object.freeze(InertialOptions);
