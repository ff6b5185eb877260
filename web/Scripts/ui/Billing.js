// The cloud billing page: the billing details, the history of invoices, the analysis-notebook subscription and
// the devices with their plans. Every change the account pays for asks for the password again.
'use strict';

class Billing extends CloudPage {
    constructor() {
        super('Billing', ['Home']);
        this.plans = [];
        this.devices = [];
        this.summary = jQuery('<div class="billing-summary"></div>');
        this.history = jQuery('<tbody></tbody>');
        this.deviceRows = jQuery('<tbody></tbody>');
        this.newPlan = jQuery('<select class="form-control" name="newPlan"></select>');
        const section = (title, ...parts) => jQuery('<div class="cloud-section"></div>')
            .append(jQuery('<h4></h4>').text(title), ...parts);
        this.element.append(
            section('Billing Details', this.summary, CloudPage.button('Sign Up', 'signUp'),
                    CloudPage.button('Update Billing Details', 'updateDetails', 'btn-default')),
            section('Billing History', jQuery('<table class="qn-table billing-history"></table>').append(
                jQuery('<thead><tr><th>Date</th><th>Amount</th><th>Invoice</th></tr></thead>'), this.history)),
            section('Analysis Notebooks', CloudPage.field('Password', 'calvexPassword', 'password'),
                    CloudPage.button('Subscribe', 'calvexSignup'),
                    CloudPage.button('Unsubscribe', 'calvexRemove', 'btn-default')),
            section('Devices', CloudPage.field('Password', 'planPassword', 'password'),
                    jQuery('<table class="qn-table billing-devices"></table>').append(
                        jQuery('<thead><tr><th>Device</th><th>Plan</th><th></th></tr></thead>'), this.deviceRows),
                    jQuery('<div class="billing-add-device"></div>').append(this.newPlan,
                                                                             CloudPage.button('Add Device', 'addDevice'))));
        this.bindActions();
        Object.seal(this);
    }

    load() {
        const get = (path) => CloudPage.request(path).get();
        return this.call(Promise.all([get('account/billing/paymentPlans/'), get('account/billing/formInfo/'),
                                      get('account/billing/history/'), get('devices/')]))
            .then(([plans, formInfo, history, devices]) => {
                this.plans = Array.isArray(plans) ? plans : [];
                this.devices = Array.isArray(devices) ? devices : [];
                this.showSummary(formInfo || {});
                this.showHistory(Array.isArray(history) ? history : []);
                this.showDevices();
            });
    }

    showSummary(formInfo) {
        const cumulix = quennix.cumulix;
        cumulix.public_billing_key = formInfo.publicKey ?? null;
        const lines = [['Name', formInfo.name], ['Company', formInfo.company], ['Email', formInfo.email],
                       ['Card', formInfo.card]].filter(([, value]) => value);
        this.summary.empty();
        for (const [label, value] of lines) {
            this.summary.append(jQuery('<div></div>').text(`${label}: ${value}`));
        }
        if (lines.length === 0) {
            this.summary.text('No billing details yet.');
        }
    }

    showHistory(entries) {
        this.history.empty();
        for (const entry of entries) {
            const invoice = jQuery('<a target="_blank" rel="noopener"></a>').text(entry.invoice)
                .attr('href', `${cloudConfig.auth_server}/account/billing/invoice/${encodeURIComponent(entry.invoice)}/`);
            this.history.append(jQuery('<tr></tr>').append(jQuery('<td></td>').text(entry.date ?? ''),
                                                           jQuery('<td></td>').text(entry.amount ?? ''),
                                                           jQuery('<td></td>').append(invoice)));
        }
    }

    _planSelect(name, selected) {
        const select = jQuery('<select class="form-control"></select>').attr('name', name);
        for (const plan of this.plans) {
            select.append(jQuery('<option></option>').val(plan.id).text(plan.name));
        }
        return select.val(selected ?? (this.plans[0] && this.plans[0].id));
    }

    showDevices() {
        this.deviceRows.empty();
        for (const device of this.devices) {
            const change = CloudPage.button('Change Plan', 'changePlan', 'btn-default').attr('data-serial', device.serial);
            this.deviceRows.append(jQuery('<tr></tr>').append(
                jQuery('<td></td>').text(device.label || device.serial),
                jQuery('<td></td>').append(this._planSelect(`plan-${device.serial}`, device.paymentPlanID)),
                jQuery('<td></td>').append(change)));
        }
        const newPlan = this._planSelect('newPlan');
        this.newPlan.replaceWith(newPlan);
        this.newPlan = newPlan;
    }

    signUp() {
        return new BillingDetailsScreen(true).show();
    }

    updateDetails() {
        return new BillingDetailsScreen(false).show();
    }

    _calvex(path, subscribed, text) {
        return this.call(CloudPage.request(path).post({ password: this.value('calvexPassword') }), text)
            .then(() => { quennix.cumulix.calvex = subscribed; });
    }

    calvexSignup() {
        return this._calvex('/account/billing/calvex/signup/', true, 'Subscribed to the analysis notebooks.');
    }

    calvexRemove() {
        return this._calvex('/account/billing/calvex/remove/', false, 'Unsubscribed from the analysis notebooks.');
    }

    changePlan(event) {
        const serial = String(jQuery(event.currentTarget).attr('data-serial'));
        const body = { password: this.value('planPassword'), serial, planID: Number(this.value(`plan-${serial}`)) };
        return this.call(CloudPage.request('devices/changePlan/').post(body), 'The plan was changed.');
    }

    addDevice() {
        const body = { password: this.value('planPassword'), planID: Number(this.value('newPlan')) };
        return this.call(CloudPage.request('devices/add/').post(body), 'The device was added.');
    }
}
Object.freeze(Billing);
