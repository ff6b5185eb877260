// A displacement sensor as the page knows it; its readings and routes come with the displacement pages.
'use strict';

class DisplacementSensor extends GyxDevice {
    constructor(name, device, type, label, description) {
        super(name, device, type, label, description);
        this.nodeType = 'displacement';
    }
}
Object.freeze(DisplacementSensor);
