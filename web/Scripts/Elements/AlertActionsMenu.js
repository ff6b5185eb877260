// The contacts of a cloud alert: e-mail addresses and phone numbers for text messages. A new one is typed into a
// row of its own and posted once it is valid and the field is left (or Enter is pressed).
'use strict';

class AlertActionsMenu {
    constructor(element, device, saveStatus) {
        this.element = jQuery(element);
        this.device = device;
        this.saveStatus = saveStatus;
        this.alert = null;
        this.confirm = null;
        this.header = jQuery('<div class="alert-actions-header"><span>Contacts:</span></div>');
        this.addEmail = jQuery('<button type="button" class="btn btn-default btn-xs add-email">Add Email</button>');
        this.addSms = jQuery('<button type="button" class="btn btn-default btn-xs add-sms">Add SMS</button>');
        this.header.append(this.addEmail, this.addSms);
        this.list = jQuery('<ul class="alert-actions"></ul>');
        this.empty = jQuery('<p class="alert-actions-empty">No Contacts Entered.</p>');
        this.element.append(this.header, this.list, this.empty).hide();
        this.addEmail.on('click', () => this.newContact('email'));
        this.addSms.on('click', () => this.newContact('sms'));
    }

    static text(action) {
        if (action.type !== 'sms') {
            return action.destination;
        }
        return `+${action.smsCountryCode} ${Cumulix.formatSMS(`+${action.smsCountryCode}${action.destination}`)
            .replace(/^\+\d+\s*/, '')}`;
    }

    setAlert(alert) {
        this.alert = alert;
        this.list.empty();
        for (const action of alert.actions.values()) {
            this.list.append(this._row(action));
        }
        this._buttons(true);
        this._refreshEmpty();
        this.element.show();
    }

    unsetAlert() {
        this.alert = null;
        this.list.empty();
        this.element.hide();
    }

    _buttons(enabled) {
        this.addEmail.prop('disabled', !enabled);
        this.addSms.prop('disabled', !enabled);
    }

    _refreshEmpty() {
        this.empty.toggle(this.list.children('.alert-action').length === 0 && this.list.children().length === 0);
    }

    _row(action) {
        const remove = jQuery('<button type="button" class="btn btn-link alert-action-delete" title="Delete">' +
                              '<i class="glyphicon glyphicon-trash"></i></button>');
        const row = jQuery('<li class="alert-action"></li>').attr('destination', action.destination).attr('kind', action.type)
            .append(jQuery('<input type="text" class="form-control alert-action-text" readonly>')
                .val(AlertActionsMenu.text(action)), remove);
        const alert = this.alert;
        remove.on('click', (event) => {
            event.stopPropagation();
            Utils.clean(this.confirm);
            this.confirm = new ConfirmMenu(remove, 'alert-action-confirm', () => this.saveStatus.run(
                () => alert.deleteAction(action).then(() => {
                    row.remove();
                    this._refreshEmpty();
                })).catch(() => {}));
        });
        return row;
    }

    // The typed text as the action to post, or null while it is not a valid address or number.
    static parse(type, text) {
        const value = String(text).trim();
        if (type === 'email') {
            return value !== '' && Cumulix.validateEmail(value) ? { type: 'email', destination: value } : null;
        }
        if (!Cumulix.validateSMS(value)) {
            return null;
        }
        const number = Cumulix.parseSMS(value);
        return { type: 'sms', destination: String(number.nationalNumber),
                 smsCountryCode: String(number.countryCallingCode) };
    }

    newContact(type) {
        this._buttons(false);
        const input = jQuery('<input type="text" class="form-control alert-action-new">').attr('kind', type);
        const cancel = jQuery('<button type="button" class="btn btn-link alert-action-cancel" title="Cancel">' +
                              '<i class="glyphicon glyphicon-remove"></i></button>');
        const row = jQuery('<li class="alert-action-entry"></li>').append(input, cancel);
        this.list.append(row);
        this.empty.hide();
        if (type === 'sms') {
            input.val('+1 ');
        }
        const done = () => {
            row.remove();
            this._buttons(true);
            this._refreshEmpty();
        };
        let posting = false;
        const submit = () => {
            const action = AlertActionsMenu.parse(type, input.val());
            if (!action || posting || !this.alert) {
                return;
            }
            posting = true;
            const alert = this.alert;
            this.saveStatus.run(() => alert.addAction(action)).then(() => {
                done();
                if (this.alert === alert) {
                    this.list.append(this._row(action));
                    this._refreshEmpty();
                }
            }, () => {
                posting = false;
            });
        };
        input.on('input', () => {
            if (type === 'sms') {
                input.val(Cumulix.formatSMS(input.val()));
            }
            input.toggleClass('error', AlertActionsMenu.parse(type, input.val()) === null);
        });
        input.on('keydown', (event) => {
            if (event.keyCode === 13) {
                event.preventDefault();
                submit();
            }
        });
        input.on('blur', submit);
        cancel.on('mousedown', (event) => event.preventDefault()).on('click', done);
        input.trigger('focus');
    }

    clean() {
        Utils.clean(this.confirm);
        this.element.empty();
    }
}
Object.freeze(AlertActionsMenu);
