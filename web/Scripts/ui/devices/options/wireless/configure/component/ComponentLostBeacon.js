// "Lost Beacon Timeout": in a synchronized network, how long the node samples on without the base station's
// beacon before it stops and saves power until the beacon returns; 0 is off.
'use strict';

class NodeConfigLostBeacon extends NodeNumberSetting {
    constructor(parent) {
        const limits = parent.features.lostBeaconTimeout;
        super(parent, 'lostBeaconTimeout', 'Lost Beacon Timeout', 'node-config-lost-beacon', 'LOST_BEACON_TIMEOUT', {
            sortOrder: 10, unit: 'minute(s)', min: limits.min, max: limits.max, offValue: 0,
            help: 'In a synchronized network the Node re-synchronizes its clock to the BaseStation\'s beacon. When ' +
                  'enabled, the Node stops sampling and transmitting after the beacon has been lost for the ' +
                  'configured time, and saves power until the beacon returns. Within 2 minutes of the beacon ' +
                  'returning, the node will automatically begin sampling and transmitting data again.',
        });
    }

    static applicable(features) {
        return Boolean(features.supports.lostBeaconTimeout);
    }
}
Object.freeze(NodeConfigLostBeacon);
