// The configuration area's view of a device that speaks the inertial protocol: its header and its options
// menu. Tiles whose screens come with later pages are listed and open nothing yet.
'use strict';

class GyxDeviceOptions {
    constructor(header, menu, sensor, tiles) {
        this.header = header;
        this.menu = menu;
        this.sensor = sensor;
        this.recordButton = null;
        this.ntripButton = null;
        // Why the device's data is not stored, while any of it is not: not to be found out from an empty graph.
        this.notStored = jQuery('<div class="alert alert-warning not-stored-notice" role="alert"></div>').hide();
        header.element.find('.config-header-body').append(this.notStored);
        header.hideEdit();
        header.setDevice(sensor);
        header.populate(sensor.prettyName, [String(sensor.nameModelNumber()), sensor.nodeType],
                        { Serial: sensor.nameSerial(), Name: sensor.name });
        for (const type of tiles) {
            const tile = menu.buildButton(type, GyxDeviceOptions.actions[type] ? () => GyxDeviceOptions.actions[type](sensor)
                : () => GyxDeviceOptions.openScreen(tile, GyxDeviceOptions.SCREENS[type], sensor));
            if (type === 'record_binary') {
                this.recordButton = new RecordBinaryButton(tile);
            } else if (type === 'inertial_ntrip_client' && typeof sensor.api_ntripClientState === 'function') {
                this.ntripButton = new NtripClientButton(tile, sensor);
                menu.subscribeToClose('ntrip', this.ntripButton);
            }
        }
        menu.finish();
    }

    initialize() {
        this.header.hideRetryBtn();
        this.header.setConnected(this.sensor.connected);
        if (!this.sensor.connected) {
            this.menu.disableBtnsForLoad();
        }
        if (typeof this.sensor.api_getNotStoredReasons === 'function') {
            this.header.setUpdateLoop(() => this.sensor.api_getNotStoredReasons()
                .then((reasons) => this.showNotStored(reasons)));
        }
        return this.recordButton ? this.recordButton.setSensor(this.sensor) : Promise.resolve();
    }

    showNotStored(reasons) {
        this.notStored.empty().append(reasons.map((reason) => jQuery('<div></div>').text(reason)));
        this.notStored.toggle(reasons.length > 0);
    }

    // A screen of the configuration area, built by `tile`'s click; nothing while its page is not there yet.
    static openScreen(tile, lookup, sensor) {
        const ScreenClass = ConfigArea.pageClass(lookup);
        return ScreenClass ? quennix.configArea.optionClick(tile, ScreenClass, sensor) : null;
    }

    beforeClose() {
        return Promise.resolve();
    }

    clean() {
        Utils.clean([this.ntripButton]);
    }

    // A screen that cannot read the device does not open; the user learns why.
    static refuseScreen(title) {
        return (error) => {
            Utils.createGritterError(title, Utils.escapeHtml(error && error.message ? error.message : String(error)));
            throw error;
        };
    }
}
// Tiles that act at once.
GyxDeviceOptions.actions = Object.freeze({
    inertial_idle: (sensor) => sensor.api_idle().then(
        () => Utils.createGritterSuccess('Node Set to Idle', Utils.escapeHtml(`${sensor.prettyName} was successfully set to idle.`)),
        () => Utils.createGritterError('Set to Idle Failed')),
    inertial_resume: (sensor) => sensor.api_resume().then(() => Utils.createGritterSuccess('Node Resumed'),
                                                          () => Utils.createGritterError('Resume Failed')),
    byte_monitoring: (sensor) => DeviceMenu.openWindow('ByteMonitoring', sensor),
    'inertial-status-quickview': (sensor) => DeviceMenu.openWindow('StatusQuickview', sensor),
    'inertial-ext-measurements': (sensor) => DeviceMenu.openWindow('ExtMeasurements', sensor),
});
// Tiles to the option screens of later pages, by class name.
GyxDeviceOptions.SCREENS = Object.freeze({
    inertial_start: () => InertialSampling,
    inertial_config: () => InertialConfig,
    inertial_upgrade: () => InertialFirmwareUpgrade,
    gyx_packet_builder: () => InertialPacketBuilder,
    inertial_import_export: () => InertialConfigImportExport,
    inertial_mag_cal: () => InertialMagCal,
    inertial_init_ef: () => InertialEFConfig,
});
Object.freeze(GyxDeviceOptions);

class InertialOptions extends GyxDeviceOptions {
    constructor(header, menu, sensor) {
        super(header, menu, sensor, InertialOptions.TILES);
    }
}
InertialOptions.TILES = Object.freeze([
    'inertial_start', 'inertial_idle', 'inertial_resume', 'record_binary', 'inertial-status-quickview',
    'inertial_cycle_power', 'inertial_config', 'inertial_import_export', 'inertial_uart_baud',
    'inertial_configure_sensor_ranges', 'gyx_setDeviceTime', 'inertial_init_ef', 'inertial_mag_cal',
    'inertial_enable_rtk', 'byte_monitoring', 'inertial-ext-measurements', 'inertial_ntrip_client',
    'gyx_packet_builder', 'inertial_upgrade', 'inertial_cal',
]);
Object.freeze(InertialOptions);
