// "Gauge Resistance": the resistance of the strain gauge, in ohms.
'use strict';

class NodeConfigGaugeResistance extends NodeNumberSetting {
    constructor(parent) {
        super(parent, 'gaugeResistance', 'Gauge Resistance', 'node-config-gauge-resistance', 'GAUGE_RESISTANCE', {
            sortOrder: 6, unit: 'ohm(s)', min: 0, max: 65535,
        });
        this.value = 0;
    }

    static applicable(features) {
        return Boolean(features.supports.gaugeResistance);
    }
}
Object.freeze(NodeConfigGaugeResistance);
