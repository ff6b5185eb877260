// What the page's inertial, RTK and displacement devices share: a connection of their own, whose received bytes
// can be recorded, and the connection state and last known device state that the headers show.
'use strict';

class GyxDevice extends Sensor {
    constructor(name, device, type, label, description) {
        super(name, device, type, label, description);
        this.lastKnownState = null;
        this.features = null;
    }

    // The model part of the name ("inertial-6284.00001" gives "6284"), used for the device picture.
    get modelNumber() {
        const match = /^[a-z]+-([0-9]+)[.-]/.exec(this.name);
        return match ? match[1] : '';
    }

    get serial() {
        return this.name.replace(/^[a-z]+-/, '');
    }

    // The device's connection: DELETE gives it up (the port is freed), POST takes it again.
    api_inactivateConnection() {
        return this._request('connection').delete();
    }

    api_reactivateConnection() {
        return this._request('connection').post();
    }
}
RawByteRecording.addTo(GyxDevice);
Object.freeze(GyxDevice);
