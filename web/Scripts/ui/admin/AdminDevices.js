// The admin page's list of every device of the service; a device opens in its own window, as does a new one.
'use strict';

class AdminDevices extends CloudPage {
    constructor() {
        super('Devices', ['Home', 'Admin']);
        this.devices = [];
        this.rows = jQuery('<tbody></tbody>');
        this.editor = null; // the window opened last
        this.element.append(CloudPage.button('Add Device', 'addDevice'),
                            jQuery('<table class="qn-table admin-devices"></table>').append(
                                jQuery('<thead><tr><th>Device</th><th>Label</th><th></th></tr></thead>'), this.rows));
        this.bindActions();
        Object.seal(this);
    }

    load() {
        return this.call(CloudPage.request('admin/devices/').get()).then((devices) => {
            this.devices = Array.isArray(devices) ? devices : [];
            this.rows.empty();
            this.devices.forEach((device, index) => {
                this.rows.append(jQuery('<tr></tr>').append(jQuery('<td></td>').text(device.serial),
                    jQuery('<td></td>').text(device.label || ''),
                    jQuery('<td></td>').append(CloudPage.button('Edit', 'editDevice', 'btn-default btn-xs')
                        .attr('data-index', index))));
            });
        });
    }

    editDevice(event) {
        const device = this.devices[Number(jQuery(event.currentTarget).attr('data-index'))];
        this.editor = new EditDeviceWindow(device).showModal();
        return this.editor.load();
    }

    addDevice() {
        this.editor = new EditDeviceWindow(null).showModal();
        return Promise.resolve();
    }
}
Object.freeze(AdminDevices);
