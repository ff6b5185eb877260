// "Sensor Output Mode": acceleration or tilt on the accelerometer nodes that offer both. The mode decides which
// channels are usable: the node samples only those, and the per-channel rows disable themselves for the others.
'use strict';

class NodeConfigSensorOutputMode extends NodeSelectSetting {
    constructor(parent, model) {
        super(parent, 'sensorOutputMode', 'Sensor Output Mode', 'node-config-sensor-output-mode',
              'SENSOR_OUTPUT_MODE', {
                  sortOrder: 1, width: '12em',
                  help: 'Acceleration mode is the default, for motion, vibration and impact. In tilt mode the three ' +
                        'acceleration axes are converted into pitch and roll angles. The mode may affect the ' +
                        'availability of other features.',
              });
        this.model = model;
        this.availableModes = parent.features.sensorOutputModes;
        this.info = jQuery('<div class="alert alert-info sensor-output-info"></div>').hide();
        this.controls.after(this.info);
    }

    static applicable(features) {
        return Boolean(features.supports.sensorOutputMode);
    }

    choices() {
        const labels = VEXA_LABELS.WirelessTypes.SensorOutputMode || {};
        return [...this.parent.features.sensorOutputModes].map((mode) => [mode, labels[mode] || String(mode)]);
    }

    static getDisabledChannelTypes(outputMode, model) {
        const disabled = new Set();
        if (typeof outputMode !== 'number' || typeof model !== 'number') {
            return disabled;
        }
        const models = VEXA.WirelessModels.NodeModel;
        const affected = NodeConfigSensorOutputMode.DUAL_MODE_MODELS.map((name) => models[name]);
        if (!affected.includes(model)) {
            return disabled;
        }
        const modes = VEXA.WirelessTypes.SensorOutputMode;
        const types = VEXA.WirelessTypes.ChannelType;
        if (outputMode === modes.accel) {
            disabled.add(types.tilt);
        } else if (outputMode === modes.tilt) {
            disabled.add(types.acceleration);
        }
        return disabled;
    }

    static getDisabledChannelIds(outputMode, model, channels) {
        const types = NodeConfigSensorOutputMode.getDisabledChannelTypes(outputMode, model);
        const ids = new Set();
        for (const channel of channels) {
            if (typeof channel.index === 'number' && types.has(channel.type)) {
                ids.add(channel.index);
            }
        }
        return ids;
    }

    _usableChannels() {
        const channels = this.parent.features.channels;
        const disabled = NodeConfigSensorOutputMode.getDisabledChannelIds(this.value, this.model, channels);
        return [...channels].filter((channel) => !disabled.has(channel.index));
    }

    userChanged(mode) {
        if (mode === this.value) {
            return Promise.resolve();
        }
        this.issueError = null;
        this.value = mode;
        this.validate();
        const names = this._usableChannels().map((channel) => `  ${channel.description}`);
        this.info.text(`Available channels:${names.join(',')}`).show();
        this._markChanged();
        return this.parent.verifyConfig();
    }

    // The node samples only the channels the mode leaves usable.
    addConfig(changes) {
        super.addConfig(changes);
        const mask = this._usableChannels().reduce((bits, channel) => bits | (1 << (channel.index - 1)), 0);
        changes.set(QN.WirelessNodeConfigKey.activeChannels, mask >>> 0);
    }
}
NodeConfigSensorOutputMode.DUAL_MODE_MODELS = Object.freeze([
    'pelto_200_8g', 'pelto_200_40g', 'pelto_200_40g_s', 'pelto_200_8g_oem', 'pelto_200_40g_oem',
    'pelto_200_8g_oem_mmcx', 'pelto_200_40g_oem_mmcx', 'pelto_200_8g_oem_u_fl', 'pelto_200_40g_oem_u_fl',
    'pelto_200_p',
]);
Object.freeze(NodeConfigSensorOutputMode);
