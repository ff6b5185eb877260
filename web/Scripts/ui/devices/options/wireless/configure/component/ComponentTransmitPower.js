// "Transmit Power": the powers of the node's current radio protocol.
'use strict';

class NodeConfigTransmitPower extends NodeSelectSetting {
    constructor(parent) {
        super(parent, 'transmitPower', 'Transmit Power', 'node-config-transmit-power', 'TRANSMIT_POWER', {
            sortOrder: 40, width: '12em',
            help: 'A lower transmit power saves battery but shortens the range.',
        });
    }

    choices() {
        const features = this.parent.features;
        const zynt = this.parent.parent.commProtocol === VEXA.WirelessTypes.CommProtocol.zynt;
        const powers = zynt ? features.transmitPowers_zynt : features.transmitPowers_zyntPlus;
        const labels = VEXA_LABELS.WirelessTypes.TransmitPower || {};
        return [...powers].map((power) => [power, labels[power] || `${power} dBm`]);
    }
}
Object.freeze(NodeConfigTransmitPower);
