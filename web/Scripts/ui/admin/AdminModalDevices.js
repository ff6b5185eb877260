// The admin window of one device of the cloud service (its label, owner and user access), or of a new one.
'use strict';

class EditDeviceWindow extends CloudPage {
    // `device`: {serial, label, owner}, or null for a new device.
    constructor(device) {
        super(device ? device.label || device.serial : 'Add Device', ['Home', 'Admin', 'Devices']);
        this.device = device;
        this.labelTimer = null;
        this.access = device
            ? new AccessList(this, `admin/device/${encodeURIComponent(device.serial)}/userAccess/`, 'username') : null;
        if (device) {
            const label = CloudPage.field('Label', 'label');
            label.find('input').val(device.label || '').on('input', () => this.labelChanged());
            const owner = CloudPage.field('Owner', 'owner', 'email');
            owner.find('input').val(device.owner || '');
            this.element.append(label, owner, CloudPage.button('Set Owner', 'setOwner'),
                                CloudPage.button('Remove Owner', 'removeOwner', 'btn-default'),
                                jQuery('<h4>User Access</h4>'), this.access.element);
        } else {
            this.element.append(CloudPage.field('Serial', 'serial'), CloudPage.field('Label', 'label'),
                                CloudPage.field('Owner', 'owner', 'email'),
                                CloudPage.field('Login Password', 'loginPassword', 'password'),
                                CloudPage.field('Upload Password', 'uploadPassword', 'password'),
                                CloudPage.button('Add Device', 'addDevice'));
        }
        this.bindActions();
        Object.seal(this);
    }

    load() {
        return this.access ? this.access.load() : Promise.resolve();
    }

    _update(member, value) {
        return this.call(CloudPage.request('admin/device/').post({ serial: this.device.serial, [member]: value }),
                         'Saved.');
    }

    // The label is saved once typing has paused.
    labelChanged() {
        clearTimeout(this.labelTimer);
        this.labelTimer = setTimeout(() => {
            this.labelTimer = null;
            this._update('label', this.value('label')).catch(() => {});
        }, EditDeviceWindow.LABEL_DELAY_MS);
    }

    setOwner() {
        return this._update('owner', this.value('owner'));
    }

    removeOwner() {
        return this._update('owner', '');
    }

    addDevice() {
        const body = { serial: this.value('serial'), label: this.value('label'), owner: this.value('owner'),
                       loginPassword: this.value('loginPassword'), uploadPassword: this.value('uploadPassword') };
        return this.call(CloudPage.request('admin/devices/').post(body), 'The device was added.');
    }

    addAccess() {
        return this.access.add();
    }

    removeAccess(event) {
        return this.access.remove(String(jQuery(event.currentTarget).attr('data-who')));
    }
}
EditDeviceWindow.LABEL_DELAY_MS = 500;
Object.freeze(EditDeviceWindow);
