// The add-device dialog of the cloud deployment (cloudConfig.isCloud; never in this program, which adds devices
// through AddDeviceScreen): an API device after choosing one of the account's billing plans, or a cloud base
// station by its cloud id and password. Both are registered with the cloud service, then its list is read again.
'use strict';

class AddDeviceCloudScreen {
    constructor(parent) {
        this.parent = jQuery(parent);
        this.element = null;
        this.plans = [];
        this.dialogOpen = false;
    }

    show() {
        const dialog = jQuery(`<div class="modal fade add-device-modal add-device-cloud" tabindex="-1" role="dialog">
            <div class="modal-dialog"><div class="modal-content">
            <div class="modal-header"><h4 class="modal-title">Add a Device</h4></div>
            <div class="modal-body">
            <h5>API Device</h5><ul class="cloud-plan-list"><li>Loading plans...</li></ul>
            <button type="button" class="btn btn-primary add-api-device" disabled>Add API Device</button>
            <hr><h5>Base Station</h5>
            <form class="cloud-register-form" autocomplete="off">
            <div class="form-group"><label>Cloud ID</label>
            <input type="text" class="form-control cloud-id" maxlength="${AddDeviceCloudScreen.ID_LENGTH}" spellcheck="false"></div>
            <div class="form-group"><label>Password</label><input type="password" class="form-control cloud-password"></div>
            <button type="submit" class="btn btn-primary register-base">Register Base Station</button></form>
            <div class="cloud-add-message"></div></div>
            <div class="modal-footer"><button type="button" class="btn btn-default" data-dismiss="modal">Done</button>
            </div></div></div></div>`);
        this.element = dialog;
        this.parent.append(dialog);
        dialog.find('.add-api-device').on('click', () => this.addApiDevice());
        dialog.find('.cloud-register-form').on('submit', (event) => {
            event.preventDefault();
            this.registerBaseStation();
        });
        dialog.on('hidden.bs.modal', () => this.clean());
        this.dialogOpen = true;
        dialog.modal({ backdrop: 'static' });
        this.loadPlans();
        return dialog;
    }

    static _post(path, body) {
        return Cumulix.fetch(`${cloudConfig.auth_server}/${path}`, {
            method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
        }).then((response) => quennix.cumulix.getResponseJson(response));
    }

    loadPlans() {
        const list = this.element.find('.cloud-plan-list');
        return Cumulix.fetch(`${cloudConfig.auth_server}/account/billing/paymentPlans/`, { method: 'GET' })
            .then((response) => quennix.cumulix.getResponseJson(response))
            .then((plans) => {
                if (!this.element) {
                    return;
                }
                this.plans = Array.isArray(plans) ? plans : [];
                list.empty();
                for (const plan of this.plans) {
                    const input = jQuery('<input type="radio" name="cloudPlan">').val(plan.id);
                    list.append(jQuery('<li></li>').append(jQuery('<label></label>')
                        .append(input, ' ', document.createTextNode(plan.name || `Plan ${plan.id}`))));
                }
                list.find('input').on('change', () => this.element.find('.add-api-device').prop('disabled', false));
                if (this.plans.length === 0) {
                    list.append('<li>No billing plans are available to this account.</li>');
                }
            }, (error) => {
                list.empty().append('<li>The billing plans could not be read.</li>');
                this.message('error', error.message);
            });
    }

    addApiDevice() {
        const plan = this.element.find('input[name="cloudPlan"]:checked').val();
        if (plan === undefined) {
            return Promise.resolve();
        }
        return this._register({ type: 'api', paymentPlanID: Number(plan) }, 'The API device was added.');
    }

    registerBaseStation() {
        const id = String(this.element.find('.cloud-id').val()).trim();
        const password = String(this.element.find('.cloud-password').val());
        if (id.length === 0 || id.length > AddDeviceCloudScreen.ID_LENGTH) {
            this.message('error', `The cloud ID is 1 to ${AddDeviceCloudScreen.ID_LENGTH} characters.`);
            return Promise.resolve();
        }
        return this._register({ type: 'kivo', serial: id, password }, `Base station ${id} was registered.`);
    }

    _register(body, success) {
        return AddDeviceCloudScreen._post('devices/register/', body)
            .then(() => {
                this.message('success', success);
                return quennix.cumulix.getDevices().then(() => quennix.dataWidgetArea.reloadChannelTree());
            })
            .catch((error) => this.message('error', error.message));
    }

    message(kind, text) {
        if (this.element) {
            this.element.find('.cloud-add-message').removeClass('error success').addClass(kind).text(text);
        }
    }

    clean() {
        this.dialogOpen = false;
        if (this.element) {
            this.element.remove();
            this.element = null;
        }
    }
}
AddDeviceCloudScreen.ID_LENGTH = 16;
Object.freeze(AddDeviceCloudScreen);
