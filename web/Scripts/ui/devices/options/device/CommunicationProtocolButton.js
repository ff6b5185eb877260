// The communication-protocol tile of base stations and wireless nodes: two buttons, "ZYNT" and "ZYNT+"; the
// active protocol's button is marked and disabled, the other one starts the change.
//
// The page base station offers api_getCommunicationProtocol() ({protocol, txPower}),
// api_setCommunicationProtocol(protocol, txPower) ({txPowerUpdated, previousTxPower, currentTxPower}); the page
// node offers api_testCommProtocol(baseStation, protocol) (resolves true when the node answered on it) and
// api_setCommunicationProtocol(baseStation, protocol).
'use strict';

class CommunicationProtocolButton {
    constructor(tile, onSuccess = null) {
        this.tile = tile;
        this.onSuccess = onSuccess;
        this.protocol = null;
        this.buttons = new Map();
        for (const [label, protocol] of [['ZYNT', VEXA.WirelessTypes.CommProtocol.zynt],
                                         ['ZYNT+', VEXA.WirelessTypes.CommProtocol.zyntPlus]]) {
            const button = jQuery('<button type="button" class="btn btn-default btn-xs protocol-button"></button>')
                .text(label).attr('protocol', protocol).on('click', () => this.change(protocol));
            this.buttons.set(protocol, button);
            tile.controls.append(button);
        }
        tile.element.attr('title', CommunicationProtocolButton.TOOLTIP);
        tile.showControls(true);
    }

    show(protocol) {
        this.protocol = protocol;
        for (const [value, button] of this.buttons) {
            button.toggleClass('active btn-primary', value === protocol).prop('disabled', value === protocol);
        }
    }

    static label(protocol) {
        return protocol === VEXA.WirelessTypes.CommProtocol.zyntPlus ? 'ZYNT+' : 'ZYNT';
    }

    static failed(text = 'Failed to set the communication protocol.') {
        Utils.createGritterError('Communication Error', Utils.escapeHtml(text));
    }

    clean() {
        this.tile.controls.empty();
    }
}
CommunicationProtocolButton.TOOLTIP = 'ZYNT reaches up to 2 km at up to 4 ksps; ZYNT+ reaches up to 400 m at up to ' +
                                      '16 ksps. Base stations and nodes must use the same protocol.';
Object.freeze(CommunicationProtocolButton);

class CommunicationProtocolBaseStation extends CommunicationProtocolButton {
    constructor(tile, baseStation, onSuccess = null) {
        super(tile, onSuccess);
        this.baseStation = baseStation;
    }

    // A read failure disables the tile.
    load() {
        return this.baseStation.api_getCommunicationProtocol().then(({ protocol }) => this.show(protocol),
                                                                    () => this.tile.disable());
    }

    change(protocol) {
        const base = this.baseStation;
        return base.api_setCommunicationProtocol(protocol).then((reply) => {
            CommunicationProtocolBaseStation.notifyTransmitPowerChanged(reply);
            base.commProtocol = protocol;
            this.show(protocol);
            quennix.deviceMenu.updateBaseStationCommProtocol(base);
            if (this.onSuccess) {
                this.onSuccess(protocol);
            }
        }, () => CommunicationProtocolButton.failed());
    }

    // A protocol change may have taken a transmit power that the new protocol does not allow.
    static notifyTransmitPowerChanged(protocolInfo) {
        if (protocolInfo && protocolInfo.txPowerUpdated) {
            Utils.createGritterInfo('Transmit Power Updated', Utils.escapeHtml(
                `The transmit power is now ${protocolInfo.currentTxPower}; the previous power ` +
                `${protocolInfo.previousTxPower} is not valid for ` +
                `${CommunicationProtocolButton.label(protocolInfo.protocol)}.`));
        }
    }
}
Object.freeze(CommunicationProtocolBaseStation);

class CommunicationProtocolWirelessSensor extends CommunicationProtocolButton {
    constructor(tile, sensor, baseStation, onSuccess = null) {
        super(tile, onSuccess);
        this.sensor = sensor;
        this.baseStation = baseStation;
        this.show(sensor.commProtocol);
    }

    // The base station goes to the node's current protocol first when it is on the other one, and back afterwards.
    change(protocol) {
        const sensor = this.sensor;
        const base = this.baseStation;
        const baseProtocol = base.commProtocol;
        const switchBase = baseProtocol !== sensor.commProtocol;
        let switched = null;
        const prepared = switchBase ? base.api_setCommunicationProtocol(sensor.commProtocol).then((reply) => {
            switched = reply;
        }) : Promise.resolve();
        const restoreBase = () => (switchBase ? base.api_setCommunicationProtocol(
            baseProtocol, switched && switched.txPowerUpdated ? switched.previousTxPower : null).then(() => {
            base.commProtocol = baseProtocol;
        }, () => quennix.deviceMenu.updateBaseStationCommProtocol(base)) : Promise.resolve());
        return prepared
            .then(() => sensor.api_testCommProtocol(base, protocol))
            .then((answered) => {
                if (!answered) {
                    CommunicationProtocolButton.failed(`The Node failed to communicate when tested in ` +
                                                       `${CommunicationProtocolButton.label(protocol)} mode.`);
                    return undefined;
                }
                return sensor.api_setCommunicationProtocol(base, protocol).then(() => {
                    sensor.commProtocol = protocol;
                    this.show(protocol);
                    if (this.onSuccess) {
                        this.onSuccess(protocol);
                    }
                    quennix.deviceMenu.updateSensorCommProtocol(sensor, base.displayDevice);
                });
            })
            .catch(() => CommunicationProtocolButton.failed())
            .then(() => restoreBase());
    }
}
Object.freeze(CommunicationProtocolWirelessSensor);
