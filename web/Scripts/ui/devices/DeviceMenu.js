// The device menu of the Devices tab and the page's activity poll: the backend's activity route is read 2 s after
// each reply has been handled. This file holds the poll and the menu's register of devices; the rows, context
// menus and the handling of each kind of activity come with the device pages.
'use strict';

class DeviceMenu {
    constructor(menuId) {
        this.element = jQuery(`#${menuId}`);
        this.deviceMap = {};
        this.updateTimeout = null;
        this.addDeviceScreen = null;
        this.pollGeneration = 0; // a poll of an older generation does not schedule the next one
        Object.seal(this);
    }

    addDevice(device, cloud = false) {
        if (!this.deviceMap[device.name]) {
            this.deviceMap[device.name] = { device: device, element: null, baseStations: {}, sensors: {}, cloud: cloud };
        }
    }

    addSensor(sensor, baseStation, deviceId, newNode = true) {
        const entry = this.deviceMap[deviceId];
        if (entry && !entry.sensors[sensor.name]) {
            entry.sensors[sensor.name] = { sensor: sensor, element: null, newNode: newNode };
        }
    }

    removeDevice(device) {
        delete this.deviceMap[device.name];
    }

    clearNewMarks() {
        for (const entry of Object.values(this.deviceMap)) {
            for (const sensor of Object.values(entry.sensors)) {
                sensor.newNode = false;
            }
        }
    }

    // One poll; whatever happens, the next one follows 2 s after this one has been handled.
    updateSensors() {
        this.stopUpdateSensors();
        const generation = this.pollGeneration;
        return quennix.api_activity()
            .then((activity) => this.activityResponseHandler(activity))
            .catch((error) => console.error(error))
            .then(() => {
                if (generation === this.pollGeneration) {
                    this.updateTimeout = setTimeout(() => this.updateSensors(), DeviceMenu.POLL_INTERVAL_MS);
                }
            });
    }

    stopUpdateSensors() {
        clearTimeout(this.updateTimeout);
        this.updateTimeout = null;
        this.pollGeneration += 1;
    }

    activityResponseHandler(activity) {
        return activity;
    }

    clean() {
        this.stopUpdateSensors();
        this.deviceMap = {};
    }
}
DeviceMenu.POLL_INTERVAL_MS = 2000;
Object.freeze(DeviceMenu);
