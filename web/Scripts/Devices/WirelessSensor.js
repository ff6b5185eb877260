// A wireless node as the page knows it: a sensor heard through base stations on a radio frequency, with the
// communication protocol it speaks. Its settings pages come with the wireless-node pages.
'use strict';

class WirelessSensor extends Sensor {
    constructor(name, device, type, label, description, commProtocol = 0) {
        super(name, device, type, label, description);
        this.nodeType = 'wireless';
        this.commProtocol = commProtocol;
    }

    // Settings read from the node are kept until asked again.
    clearCache() {
        this.extra = {};
    }
}
Object.freeze(WirelessSensor);
