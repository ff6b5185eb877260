// The configuration area's view of a displacement sensor: idle, resume and the clock seed, and the connection
// time-out once the connection is known to be one the user added.
'use strict';

class DisplacementOptions extends GyxDeviceOptions {
    initialize() {
        this.beginInitialize();
        return this.readConnection()
            .then(() => this.readSensorInfo())
            .then(() => this.readVexaInfo(false))
            .then(() => this.addCustomOptions())
            .catch((error) => this.apiFail(error))
            .then(() => this.finishInitialize(() => {
                if (this.connectionInfo && this.connectionInfo.isConnected) {
                    this.enableAll();
                }
            }));
    }

    addCustomOptions() {
        if (this.connectionInfo && !this.connectionInfo.connectionManaged && !this.menu.getButton('kivo_timeout')) {
            this.buildTile('kivo_timeout');
        }
    }
}
DisplacementOptions.TILES = Object.freeze(['inertial_idle', 'inertial_resume', 'gyx_setDeviceTime']);
Object.freeze(DisplacementOptions);
