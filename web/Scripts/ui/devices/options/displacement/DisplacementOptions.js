// The configuration area's view of a displacement sensor.
'use strict';

class DisplacementOptions extends GyxDeviceOptions {
    constructor(header, menu, sensor) {
        super(header, menu, sensor, DisplacementOptions.TILES);
    }
}
DisplacementOptions.TILES = Object.freeze(['record_binary', 'byte_monitoring']);
Object.freeze(DisplacementOptions);
