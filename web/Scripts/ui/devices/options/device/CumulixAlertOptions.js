// The Alerts screen of a cloud device: the alert list with its add buttons, the picked alert's settings and
// contacts, and its messages.
'use strict';

class CumulixAlertOptions extends CumulixOptionScreen {
    constructor(parent, device) {
        super(parent, device, 'Alerts', 'Setup text and email alerts for your data.');
        this.alerts = { threshold: [], inactivity: [] };
        this.menu = null;
        this.settings = null;
        this.settingsArea = null;
        this.actions = null;
        this.messages = null;
    }

    beforeShow() {
        const cumulix = quennix.cumulix;
        return this.loadSensors()
            .then(() => Promise.all([cumulix.getThresholdAlerts(this.device), cumulix.getInactivityAlerts(this.device)]))
            .then(([threshold, inactivity]) => {
                this.alerts = { threshold, inactivity };
            }).catch(CumulixOptionScreen.loadFailed(CumulixOptionScreen.DATA_LOAD_FAILED));
    }

    showUI() {
        const body = this.createSavingGrid();
        const list = jQuery('<div class="alert-column alert-list-column"></div>');
        const middle = jQuery('<div class="alert-column alert-settings-column"></div>');
        const right = jQuery('<div class="alert-column alert-messages-column"></div>');
        body.append(jQuery('<div class="cloud-alerts"></div>').append(list, middle, right));
        const noSensors = Object.keys(this.device.sensors).length === 0;
        const addThreshold = jQuery('<button type="button" class="btn btn-default add-threshold-alert">' +
                                    'Add Threshold Alert</button>').prop('disabled', noSensors);
        const addInactivity = jQuery('<button type="button" class="btn btn-default add-inactivity-alert">' +
                                     'Add Inactivity Alert</button>').prop('disabled', noSensors);
        addThreshold.on('click', () => new AddAlertCloud(this.device, ThresholdAlert, (record, kind) => this.post(record, kind))
            .show());
        addInactivity.on('click', () => new AddAlertCloud(this.device, InactivityAlert, (record, kind) => this.post(record, kind))
            .show());
        list.append(jQuery('<div class="alert-add-buttons"></div>').append(addThreshold, addInactivity));
        this.menu = new AlertMenu(list, this.device, this.alerts, this.saveStatus, (alert) => this.pick(alert),
                                  (alert) => this.deleted(alert));
        this.settingsArea = jQuery('<div class="alert-settings"></div>');
        middle.append(this.settingsArea);
        this.actions = new AlertActionsMenu(jQuery('<div class="alert-actions-menu"></div>').appendTo(middle),
                                            this.device, this.saveStatus);
        this.messages = new AlertMessages(right, this.device, this.saveStatus);
    }

    pick(alert) {
        Utils.clean(this.settings);
        const Settings = alert instanceof ThresholdAlert ? AlertThresholdSettings : AlertInactivitySettings;
        this.settings = new Settings(this.settingsArea, this.device, alert, this.saveStatus,
                                     (changed) => this.menu.refreshAlertLabel(changed),
                                     (original) => this.post(original.duplicate(), original.kind));
        this.settings.initialize();
        this.actions.setAlert(alert);
        this.messages.setAlert(alert);
    }

    deleted(alert) {
        if (this.settings && this.settings.alert === alert) {
            Utils.clean(this.settings);
            this.settings = null;
            this.actions.unsetAlert();
            this.messages.unsetAlert();
        }
    }

    // "threshold" goes to the threshold alerts, every other kind to the inactivity alerts; the new alert is read
    // back and listed.
    post(record, kind) {
        const threshold = kind === 'threshold';
        const url = Alert.kindUrl(this.device, threshold ? 'threshold' : 'inactivity');
        return this.saveStatus.run(() => new ApiRequestJSON(url, '').post(record)).then((reply) => {
            const cumulix = quennix.cumulix;
            return threshold ? cumulix.getThresholdAlert(this.device, reply.id)
                : cumulix.getInactivityAlert(this.device, reply.id);
        }).then((alert) => {
            if (this.menu) {
                this.menu.addAlert(alert);
            }
        }).catch(() => {});
    }

    clean() {
        Utils.clean([this.menu, this.settings, this.actions, this.messages]);
        super.clean();
    }
}
Object.freeze(CumulixAlertOptions);
