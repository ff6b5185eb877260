// "Excitation Voltage": the voltage of the node's sensor power output; the input-range and calibration rows
// follow it through the change set.
'use strict';

class NodeConfigExcitationVoltage extends NodeSelectSetting {
    constructor(parent) {
        super(parent, 'excitationVoltage', 'Excitation Voltage', 'node-config-excitation-voltage',
              'EXCITATION_VOLTAGE', {
                  sortOrder: 3, width: '12em',
                  help: 'Sets the voltage of the "Sensor Power" output. The highest voltage gives the best ' +
                        'resolution; the lowest gives the longest battery life and less self-heating of 120 ohm ' +
                        'strain gauges.',
              });
        this.excitationVoltages = parent.features.excitationVoltages;
    }

    static applicable(features) {
        return Boolean(features.supports.excitationVoltageConfig);
    }

    choices() {
        const labels = VEXA_LABELS.WirelessTypes.Voltage || {};
        return [...this.parent.features.excitationVoltages].map((volts) => [volts, labels[volts] || `${volts} mV`]);
    }

    addConfig(changes) {
        changes.set(this.configKey, { configKey: this.configKey, excitationVoltage: this.value });
    }
}
Object.freeze(NodeConfigExcitationVoltage);
