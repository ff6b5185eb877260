// The configuration area's view of an RTK correction device.
'use strict';

class RTKOptions extends GyxDeviceOptions {
    constructor(header, menu, sensor) {
        super(header, menu, sensor, RTKOptions.TILES);
    }
}
RTKOptions.TILES = Object.freeze(['record_binary', 'cumulix_ntrip', 'byte_monitoring', 'rtk_modem_reset']);
Object.freeze(RTKOptions);
