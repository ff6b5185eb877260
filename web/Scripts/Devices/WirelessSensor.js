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

    // Moves the node to another radio channel through the named base station, which visits the node's channel
    // for it; the showing device's map follows.
    api_setFrequency(newFrequency, baseStationName, device = this.device) {
        const payload = Sensor.payload((xdr) => {
            xdr.writeUint(device.sensorFrequencyMap.getFrequency(this));
            xdr.writeUint(newFrequency);
        });
        return this._request('frequency').addUrlParameter('baseStation', baseStationName).post(payload).then((xdr) => {
            const frequency = xdr.readUint();
            device.sensorFrequencyMap.update(frequency, this);
            return frequency;
        });
    }
}
WirelessSensor.MAX_EEPROM_LOCATION = 0xffff;
Object.freeze(WirelessSensor);
