// The Usage Alerts screen of a cloud device: e-mails to the owner when its transactions ("api") or its uploaded
// data points ("mdp") in a billing cycle pass a threshold.
'use strict';

class CumulixUsageAlertOptions extends CumulixOptionScreen {
    constructor(parent, device) {
        super(parent, device, 'Usage Alerts', "Setup alerts based on your device's usage.");
        this.alerts = null;
        this.controls = [];
    }

    beforeShow() {
        return this.deviceRequest('alerts/usage/').get().then((reply) => {
            this.alerts = (reply && reply.alerts) || {};
        }).catch(CumulixOptionScreen.loadFailed('Failed to load the Usage Alerts data.'));
    }

    showUI() {
        const body = this.createSavingGrid();
        const section = jQuery('<div class="cloudConfigSection cloud-usage-alerts"></div>');
        section.append(jQuery('<h4></h4>').text('Usage Alerts are configured to send the device owner an email ' +
                                                'when transaction or MDP usage has reached a specific threshold.'));
        body.append(section);
        for (const [kind, before, after] of CumulixUsageAlertOptions.LINES) {
            const alert = this.alerts[kind] || {};
            const line = jQuery('<div class="usage-alert-line"></div>').attr('kind', kind);
            section.append(line);
            line.append(jQuery('<span></span>').text(before));
            const box = new QnCheckbox(line, {
                checked: alert.threshold !== null && alert.threshold !== undefined && !alert.disabled,
                onChange: (checked) => this.saveStatus.run(() => this.post(kind, { disabled: !checked }))
                    .catch(() => {}),
            });
            // A count of up to 32 bits: a larger one is refused at the field rather than posted. The message
            // answers what is typed; an empty field as loaded says nothing.
            const message = jQuery('<span class="text-danger usage-alert-error"></span>');
            const number = new QnNumberInput(line, {
                min: 0,
                integer: 'uint32',
                onChange: () => {
                    message.text(number.isInputValid() ? '' : number.errorMessage);
                    if (number.isInputValid()) {
                        this.debounce.schedule(kind, () => this.saveStatus.run(() => (number.isInputValid()
                            ? this.post(kind, { threshold: parseInt(number.val(), 10) }) : undefined))
                            .catch(() => {}));
                    }
                },
            });
            number.val(alert.threshold ?? '');
            line.append(jQuery('<span></span>').text(after), message);
            this.controls.push(box, number);
        }
    }

    post(kind, change) {
        return this.deviceRequest('alerts/usage/').post({ [kind]: change }).then(() => {
            this.alerts[kind] = { ...(this.alerts[kind] || {}), ...change };
        });
    }

    clean() {
        Utils.clean(this.controls);
        super.clean();
    }
}
CumulixUsageAlertOptions.LINES = Object.freeze([
    ['api', 'Send alert when I exceed', 'Transactions.'],
    ['mdp', 'Send alert when I upload more than', 'MDP in a single billing cycle.'],
]);
Object.freeze(CumulixUsageAlertOptions);
