// A base station as the page knows it: the repository device that holds it, the device that shows it (the
// gateway that reaches it, or this computer), its description and communication protocol, and the nodes heard
// on other frequencies. Its own routes come with the base-station pages.
'use strict';

class BaseStation {
    constructor(name, device, displayDevice, type, label, description, commProtocol = 0) {
        this.name = name;
        this.device = device;
        this.displayDevice = displayDevice;
        this.type = type || '';
        this.label = label || '';
        this.description = description || '';
        this.commProtocol = commProtocol;
        this.nodes = new Set();
        this.discoveries = new Map(); // node heard on another frequency to that frequency
        this.configCooldownUntil = 0; // a configuration was just written: the protocol is settling
        this.extra = {};
        Object.seal(this);
    }

    get prettyName() {
        return this.label || this.name;
    }

    get nodeType() {
        return 'baseStation';
    }

    get urlBase() {
        return `${this.device.baseUrl()}/basestations/${this.name}`;
    }

    // The radio frequency that the showing device's map holds for it (unknown when it holds none).
    get frequency() {
        const found = this.displayDevice.baseStationFrequencyMap._find(this);
        return found === undefined ? FrequencyMap.FREQUENCY_UNKNOWN : found;
    }

    get inConfigCooldown() {
        return Date.now() < this.configCooldownUntil;
    }

    nodeAdded(sensor) {
        this.nodes.add(sensor);
        this.discoveries.delete(sensor);
        quennix.deviceMenu.updateUnattached(this);
    }

    recordDiscovery(sensor, frequency) {
        this.discoveries.set(sensor, frequency);
        quennix.deviceMenu.updateUnattached(this);
    }
}
RawByteRecording.addTo(BaseStation);
Object.freeze(BaseStation);
