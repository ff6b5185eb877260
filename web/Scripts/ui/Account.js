// The cloud account page: change of e-mail address and of password, and two-factor sign-in on and off.
'use strict';

class Account extends CloudPage {
    constructor() {
        super('Account', ['Home']);
        const section = (title, ...parts) => jQuery('<div class="cloud-section"></div>')
            .append(jQuery('<h4></h4>').text(title), ...parts);
        this.enrolment = jQuery('<img class="two-factor-enrolment" alt="Two-factor enrolment" style="display: none;">');
        this.element.append(
            section('Change Email', CloudPage.field('New Email', 'newEmail', 'email'),
                    CloudPage.field('Confirm Email', 'confirmEmail', 'email'),
                    CloudPage.field('Password', 'emailPassword', 'password'),
                    CloudPage.button('Change Email', 'changeEmail')),
            section('Change Password', CloudPage.field('Current Password', 'currentPassword', 'password'),
                    CloudPage.field('New Password', 'newPassword1', 'password'),
                    CloudPage.field('Confirm New Password', 'newPassword2', 'password'),
                    CloudPage.button('Change Password', 'changePassword')),
            section('Two-Factor Authentication', CloudPage.button('Enable', 'enableTwoFactor'), this.enrolment,
                    CloudPage.field('PIN', 'pin'), CloudPage.button('Disable', 'disableTwoFactor', 'btn-default')));
        this.bindActions();
        Object.seal(this);
    }

    changeEmail() {
        const body = { newEmail: this.value('newEmail'), confirmEmail: this.value('confirmEmail'),
                       password: this.value('emailPassword') };
        if (!Cumulix.validateEmail(body.newEmail)) {
            this.showMessage('danger', 'Enter a valid email address.');
            return Promise.resolve();
        }
        return this.call(CloudPage.request('account/changeEmail/').post(body), 'Your email address was changed.');
    }

    changePassword() {
        const body = { currentPassword: this.value('currentPassword'), newPassword1: this.value('newPassword1'),
                       newPassword2: this.value('newPassword2') };
        return this.call(CloudPage.request('account/changePassword/').post(body), 'Your password was changed.');
    }

    // The service answers with the image to enrol an authenticator with; only an image address is shown.
    enableTwoFactor() {
        return this.call(CloudPage.request('account/2fa/enable/').post(), 'Two-factor authentication is on.')
            .then((reply) => {
                const image = reply && typeof reply.image === 'string' ? reply.image : '';
                if (/^data:image\//.test(image)) {
                    this.enrolment.attr('src', image).show();
                }
                quennix.cumulix.two_factor = true;
            });
    }

    disableTwoFactor() {
        return this.call(CloudPage.request('account/2fa/disable/').post({ pin: this.value('pin') }),
                         'Two-factor authentication is off.')
            .then(() => {
                this.enrolment.hide().removeAttr('src');
                quennix.cumulix.two_factor = false;
            });
    }
}
Object.freeze(Account);
