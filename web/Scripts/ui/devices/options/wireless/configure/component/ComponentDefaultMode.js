// "Default Operation Mode": the mode the node enters at power-up. "Sample" stands for the default mode that
// matches the node's sampling mode.
'use strict';

class NodeConfigDefaultMode extends NodeSelectSetting {
    constructor(parent) {
        super(parent, 'defaultMode', 'Default Operation Mode', 'node-config-default-mode', 'DEFAULT_MODE', {
            sortOrder: 10, width: '150px',
            help: 'The mode the Node enters when it powers up. "Sample" starts the configured sampling; with ' +
                  '"Sample", the User Inactivity Timeout starts sampling instead of sleep.',
        });
        this.samplingMode = null;
    }

    choices() {
        const modes = VEXA.WirelessTypes.DefaultMode;
        return [[modes.idle, 'Idle'], [modes.sleep, 'Sleep'], [NodeConfigDefaultMode.SAMPLE, 'Sample']];
    }

    // The default mode that starts the node's sampling mode.
    static sampleMode(samplingMode) {
        const sampling = VEXA.WirelessTypes.SamplingMode;
        const modes = VEXA.WirelessTypes.DefaultMode;
        if ([sampling.sync, sampling.syncBurst, sampling.syncEvent].includes(samplingMode)) {
            return modes.sync;
        }
        if ([sampling.nonSync, sampling.nonSyncEvent].includes(samplingMode)) {
            return modes.ldc;
        }
        if (samplingMode === sampling.armedDatalog) {
            return modes.datalog;
        }
        throw new Error(`Unknown Sampling Mode: ${samplingMode}`);
    }

    selected() {
        const choice = super.selected();
        return choice === NodeConfigDefaultMode.SAMPLE ? NodeConfigDefaultMode.sampleMode(this.samplingMode) : choice;
    }

    showValue(value) {
        const modes = VEXA.WirelessTypes.DefaultMode;
        if ([modes.sync, modes.ldc, modes.datalog].includes(value)) {
            super.showValue(NodeConfigDefaultMode.SAMPLE);
        } else if (value === modes.idle || value === modes.sleep) {
            super.showValue(value);
        } else {
            throw new Error(`unexpected defaultMode value: ${value}`);
        }
    }

    addUrlParams(keys) {
        super.addUrlParams(keys);
        keys.push(QN.WirelessNodeConfigKey.samplingMode);
    }

    readConfig(configMap) {
        if (configMap.has(QN.WirelessNodeConfigKey.samplingMode)) {
            this.samplingMode = configMap.get(QN.WirelessNodeConfigKey.samplingMode);
        }
        super.readConfig(configMap);
    }
}
NodeConfigDefaultMode.SAMPLE = -1; // the choice "Sample", never written
Object.freeze(NodeConfigDefaultMode);
