// The configuration area's view of an RTK correction device: the common header and menu, and three status lights
// beside the title (device, modem, signal quality) kept current with the header.
'use strict';

class RTKOptions extends GyxDeviceOptions {
    constructor(header, menu, sensor) {
        super(header, menu, sensor);
        this.deviceStatusIcon = null;
        this.modemStatusIcon = null;
        this.signalQualityIcon = null;
    }

    initialize() {
        this.connectionChanged();
        this.beginInitialize();
        return this.readConnection()
            .then(() => this.readSensorInfo())
            .then(() => this.readVexaInfo(false))
            .then(() => this.sensor.api_getCommunicationMode())
            .then((mode) => {
                this.communicationMode = mode;
                if (mode.inBootloader) {
                    Utils.createGritterInfo('Firmware Needed', 'Device is in bootloader mode, please go to Upgrade ' +
                                            'Firmware to apply valid firmware.');
                    return undefined;
                }
                this.addCustomOptions();
                return this.sensor.api_features().then((features) => {
                    this.features = features;
                    this.sensor.features = features;
                    this.applyFeatures(features);
                });
            })
            .catch((error) => this.apiFail(error))
            .then(() => this.finishInitialize(() => this.enableForMode()));
    }

    applyFeatures(features) {
        const Window = ConfigArea.pageClass(() => InertialExtMeasurementsPopout);
        this.removeUnless('inertial-ext-measurements', Boolean(Window && Window.applicable(features)));
        this.removeUnless('inertial_upgrade', features.supportsFirmwareUpgrade);
        this.removeUnless('rtk_modem_reset', features.supportsModemReset);
    }

    enableForMode() {
        const mode = this.communicationMode;
        if (!this.connectionInfo || !this.connectionInfo.isConnected || !mode) {
            return;
        }
        if (mode.inBootloader) {
            this.enableOnlyUpgrade();
        } else {
            this.enableAll();
        }
    }

    headerUpdate() {
        return super.headerUpdate().then(() => {
            if (this.communicationMode && this.communicationMode.inBootloader) {
                return undefined;
            }
            return this.sensor.api_rtkStatusFlags().then((status) => this.statusFlagsHandler(status));
        });
    }

    // ---- the status lights ----

    addCustomOptions() {
        if (this.deviceStatusIcon) {
            return;
        }
        const light = (cls) => {
            const icon = jQuery('<i class="fa fa-circle rtk-status-light text-gray"></i>').addClass(cls);
            const link = jQuery('<a href="#" class="rtk-status-link" data-toggle="tooltip"></a>').append(icon)
                .on('click', (event) => event.preventDefault());
            this.header.title.element.append(' ', link);
            return { link, icon, text: null, colour: 'text-gray', def: RTKOptions.DEFAULT_TEXT[cls] };
        };
        this.deviceStatusIcon = light('rtk-device-status');
        this.modemStatusIcon = light('rtk-modem-status');
        this.signalQualityIcon = light('rtk-signal-quality');
        for (const entry of this.lights()) {
            RTKOptions.setLight(entry, 'text-gray', entry.def);
        }
    }

    lights() {
        return [this.deviceStatusIcon, this.modemStatusIcon, this.signalQualityIcon].filter(Boolean);
    }

    // Tooltip and colour change only when they differ from what is shown.
    static setLight(entry, colour, text) {
        if (entry.text !== text) {
            entry.text = text;
            entry.link.attr('title', text).attr('data-original-title', text);
        }
        if (entry.colour !== colour) {
            entry.icon.removeClass(entry.colour).addClass(colour);
            entry.colour = colour;
        }
    }

    // What each light shows for a status-flags record: {device, modem, signal}: [colour, text] or null (hidden).
    static lightStates(status) {
        const types = VEXA.InertialTypes;
        const labels = VEXA_LABELS.InertialTypes;
        const grey = (which) => ['text-gray', RTKOptions.DEFAULT_TEXT[which]];
        const firstGeneration = status.version === 0;
        const states = { device: firstGeneration ? grey('rtk-device-status') : null, modem: grey('rtk-modem-status'),
                         signal: grey('rtk-signal-quality') };
        if (status.unavailable) {
            return states;
        }
        if (firstGeneration) {
            const codes = types.RtkControllerStatusCode_v1;
            const platform = types.RtkPlatformState_v1;
            const platformCodes = types.RtkPlatformStatusCode_v1;
            if (status.controllerStatusCode === codes.CONFIG_INVALID) {
                states.device = ['text-red', `Device Status: ${labels.RtkControllerStatusCode_v1[status.controllerStatusCode]}`];
            } else if (status.platformState === platform.PLATFORM_ERROR) {
                states.device = ['text-red', `Device Status: ${labels.RtkPlatformState_v1[status.platformState]}`];
            } else if (status.controllerStatusCode === codes.CONTROLLER_OK &&
                       status.platformStatusCode === platformCodes.PLATFORM_OK) {
                states.device = ['text-green', 'Device Status: OK'];
            }
            const modemColours = new Map([
                [platform.MODEM_OFF, 'text-red'], [platform.MODEM_POWERING_DOWN, 'text-red'],
                [platform.RESET_MODEM, 'text-red'], [platform.MODEM_POWERING_ON, 'text-yellow'],
                [platform.MODEM_CONFIGURE, 'text-yellow'], [platform.MODEM_READY, 'text-green']]);
            if (status.platformStatusCode === platformCodes.MODEM_ERROR) {
                states.modem = ['text-red', `Modem Status: ${labels.RtkPlatformStatusCode_v1[status.platformStatusCode]}`];
            } else if (modemColours.has(status.platformState)) {
                states.modem = [modemColours.get(status.platformState),
                                `Modem Status: ${labels.RtkPlatformState_v1[status.platformState]}`];
            }
        } else {
            const modem = types.RtkModemState;
            const colours = new Map([[modem.OFF, 'text-gray'], [modem.NO_NETWORK, 'text-yellow'],
                                     [modem.NETWORK_CONNECTED, 'text-green']]);
            if (colours.has(status.modemState)) {
                let text = `Modem Status: ${labels.RtkModemState[status.modemState]}`;
                if (status.modemState === modem.NETWORK_CONNECTED) {
                    text += ` (${labels.RtkConnectionType[status.connectionType]})`;
                }
                states.modem = [colours.get(status.modemState), text];
            }
        }
        const quality = labels.RtkSignalQuality || {};
        const label = quality[status.signalQuality];
        if (label !== undefined) {
            const colour = [[0, 'text-gray'], [1, 'text-red'], [4, 'text-yellow'], [7, 'text-green']]
                .find(([value]) => quality[value] === label);
            if (colour) {
                states.signal = [colour[1], `Signal Quality: ${label} (${status.signalQuality})`];
            }
        }
        return states;
    }

    statusFlagsHandler(status) {
        if (!this.deviceStatusIcon) {
            return;
        }
        const states = RTKOptions.lightStates(status);
        this.deviceStatusIcon.link.toggle(states.device !== null);
        for (const [entry, state] of [[this.deviceStatusIcon, states.device], [this.modemStatusIcon, states.modem],
                                      [this.signalQualityIcon, states.signal]]) {
            if (state) {
                RTKOptions.setLight(entry, ...state);
            }
        }
    }

    connectionChanged() {
        if (!this.deviceStatusIcon) {
            return;
        }
        this.deviceStatusIcon.link.hide();
        RTKOptions.setLight(this.modemStatusIcon, 'text-gray', this.modemStatusIcon.def);
        RTKOptions.setLight(this.signalQualityIcon, 'text-gray', this.signalQualityIcon.def);
    }
}
RTKOptions.DEFAULT_TEXT = Object.freeze({
    'rtk-device-status': 'Device Status: Unavailable', 'rtk-modem-status': 'Modem Status: Unavailable',
    'rtk-signal-quality': 'Signal Quality: Unavailable',
});
RTKOptions.TILES = Object.freeze(['cumulix_ntrip', 'byte_monitoring', 'inertial-ext-measurements', 'record_binary',
                                  'inertial_upgrade', 'rtk_modem_reset']);
Object.freeze(RTKOptions);
