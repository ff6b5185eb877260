// The dialog for the customer's and the card's details. Card data never reaches this page's code: a hosted
// payment form turns it into a one-time token, and only the token is sent. The form's script is not part of
// this program; whatever brings it registers an adapter here, and without one the dialog says so and sends
// nothing.
'use strict';

class BillingDetailsScreen extends CloudPage {
    // `signUp`: a new customer (name, e-mail and company go with the token), else new card details only.
    constructor(signUp) {
        super(signUp ? 'Billing Sign Up' : 'Update Billing Details', ['Home', 'Billing']);
        this.signUp = Boolean(signUp);
        this.cardArea = jQuery('<div class="payment-form"></div>');
        this.dialog = jQuery('<div class="modal fade billing-details-modal" tabindex="-1" role="dialog">' +
                             '<div class="modal-dialog" role="document"><div class="modal-content">' +
                             '<div class="modal-body"></div><div class="modal-footer"></div></div></div></div>');
        if (this.signUp) {
            this.element.append(CloudPage.field('First Name', 'firstName'), CloudPage.field('Last Name', 'lastName'),
                                CloudPage.field('Email', 'email', 'email'), CloudPage.field('Company', 'company'));
        }
        this.element.append(this.cardArea);
        this.submitButton = CloudPage.button('Submit', 'submit');
        this.dialog.find('.modal-body').append(this.element);
        this.dialog.find('.modal-footer').append(
            jQuery('<button type="button" class="btn btn-default" data-dismiss="modal">Cancel</button>'), this.submitButton);
        // The footer is outside the page's element, so its button is bound by itself.
        this.submitButton.on('click', () => this.submit().catch(() => {}));
        this.dialog.on('hidden.bs.modal', () => this.dialog.remove());
        Object.seal(this);
    }

    // An adapter: { mount(element) → Promise, createToken() → Promise of the one-time token text }.
    static registerPaymentForm(adapter) {
        BillingDetailsScreen._adapter = adapter;
    }

    static get paymentForm() {
        return BillingDetailsScreen._adapter || null;
    }

    show() {
        jQuery('body').append(this.dialog);
        this.dialog.modal({ backdrop: 'static', show: true });
        const form = BillingDetailsScreen.paymentForm;
        if (form === null) {
            this.showMessage('info', 'The payment form is not available in this program, so billing details ' +
                                     'cannot be entered here.');
            this.submitButton.prop('disabled', true);
            return Promise.resolve(this);
        }
        return this.call(Promise.resolve(form.mount(this.cardArea[0]))).then(() => this);
    }

    submit() {
        const form = BillingDetailsScreen.paymentForm;
        if (form === null) {
            return Promise.resolve();
        }
        const send = (token) => {
            if (!this.signUp) {
                return CloudPage.request('/account/billing/verifyBillingUpdate/').post({ token });
            }
            return CloudPage.request('/account/billing/verifySignup/').post({
                token, firstName: this.value('firstName'), lastName: this.value('lastName'),
                email: this.value('email'), company: this.value('company') });
        };
        this.submitButton.prop('disabled', true);
        return this.call(Promise.resolve(form.createToken()).then((token) => send(String(token))),
                         'Your billing details were saved.')
            .finally(() => this.submitButton.prop('disabled', false));
    }
}
BillingDetailsScreen._adapter = null;
