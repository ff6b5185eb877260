// The Add Alert dialog of the alerts screen: a new threshold or inactivity alert on the device's first sensor,
// edited in the settings editor's new-alert form and handed to the screen, which posts it.
'use strict';

class AddAlertCloud {
    constructor(device, AlertClass, onAdd) {
        this.device = device;
        this.onAdd = onAdd;
        const threshold = AlertClass === ThresholdAlert;
        const sensor = Object.keys(device.sensors)[0] || null;
        this.kind = threshold ? 'threshold' : 'inactive';
        this.alert = new AlertClass(device, { sensor, threshold: threshold ? 10 : 15 });
        this.dialog = jQuery(`<div class="modal fade add-alert-cloud" tabindex="-1" role="dialog">
            <div class="modal-dialog"><div class="modal-content">
            <div class="modal-header"><button type="button" class="close" data-dismiss="modal">&times;</button>
            <h4 class="modal-title">Add Alert</h4></div>
            <div class="modal-body"></div>
            <div class="modal-footer"><button type="button" class="btn btn-primary add-alert-confirm">Add Alert</button>
            </div></div></div></div>`);
        const Settings = threshold ? AlertThresholdSettings : AlertInactivitySettings;
        this.settings = new Settings(this.dialog.find('.modal-body'), device, this.alert, null, () => {}, () => {}, true);
        this.dialog.find('.add-alert-confirm').on('click', () => this.add());
        this.dialog.on('hidden.bs.modal', () => {
            Utils.clean(this.settings);
            this.dialog.remove();
        });
    }

    show() {
        return this.alert.init().then(() => {
            this.settings.initialize();
            jQuery('body').append(this.dialog);
            this.dialog.modal({ backdrop: 'static' });
            return this;
        });
    }

    // The record as the dialog's inputs leave it.
    record() {
        const alert = this.alert;
        const editor = this.settings;
        const record = {
            sensor: editor.sensorSelect ? String(editor.sensorSelect.val()) : alert.sensorName,
            channel: editor.channelSelect ? String(editor.channelSelect.val()) : alert.channelName,
            messages: Alert.copyMessages(alert.messages),
            threshold: alert.threshold,
        };
        if (editor.input && editor.input.isInputValid()) {
            record.threshold = editor.storedValue();
        }
        if (alert instanceof ThresholdAlert) {
            record.type = String(editor.grid.find('.alert-type').val() || alert.type);
        }
        return record;
    }

    add() {
        this.onAdd(this.record(), this.kind);
        this.dialog.modal('hide');
    }
}
Object.freeze(AddAlertCloud);
