// The list of a device's nodes beside a configuration screen: one row per sensor, the clicked one active.
'use strict';

class SensorMenu {
    constructor(parent, device, clickHandler) {
        this.parent = jQuery(parent);
        this.device = device;
        this.clickHandler = clickHandler;
        this.header = jQuery('<div class="qn-menu-header">Nodes:</div>');
        this.list = jQuery('<ul class="qn-menu sidebar-menu"></ul>');
        this.parent.append(this.header, this.list);
        Object.seal(this);
    }

    static _displayName(sensor) {
        return sensor.prettyName || sensor.label || sensor.name;
    }

    initialize() {
        this.list.empty();
        for (const key of Object.keys(this.device.sensors)) {
            const sensor = this.device.sensors[key];
            const name = jQuery('<span class="sensor-name"></span>').text(SensorMenu._displayName(sensor));
            const entry = jQuery('<li></li>').attr('key', sensor.name).attr('title', sensor.name).append(name);
            entry.on('click', () => {
                this.list.find('.sensor-name').removeClass('active');
                name.addClass('active');
                this.clickHandler(sensor);
            });
            this.list.append(entry);
        }
    }

    refreshSensorLabel(sensor) {
        this.list.find('li').filter((index, entry) => jQuery(entry).attr('key') === sensor.name)
            .find('.sensor-name').text(SensorMenu._displayName(sensor));
    }

    clean() {
        this.list.find('li').off('click');
        this.header.remove();
        this.list.remove();
    }
}
Object.freeze(SensorMenu);
