// An RTK correction device as the page knows it; its status and modem routes come with the RTK pages.
'use strict';

class RTKDevice extends GyxDevice {
    constructor(name, device, type, label, description) {
        super(name, device, type, label, description);
        this.nodeType = 'rtk';
    }
}
Object.freeze(RTKDevice);
