// The OpenData API screen of a cloud device: the keys with which programs read the device's data through the
// cloud API. A new key is shown once, in the dialog's field only; it is never logged and leaves the page when the
// dialog closes.
'use strict';

class CumulixAPIOptions extends CumulixOptionScreen {
    constructor(parent, device) {
        super(parent, device, 'OpenData API', 'Create and revoke API keys with which programs read this ' +
              "device's data through the Cumulix API.");
        this.keys = [];
        this.table = null;
        this.ownerBox = null;
        this.dialog = null;
    }

    beforeShow() {
        return this.manageRequest('openDataAPIKeys/').get().then((reply) => {
            this.keys = (reply && reply.keys) || [];
        }).catch(CumulixOptionScreen.loadFailed('Failed to load the OpenData API Info.'));
    }

    static pad(number) {
        return String(number).padStart(2, '0');
    }

    // A time in seconds as date and time; empty when there is none.
    static dateText(seconds) {
        if (seconds === null || seconds === undefined) {
            return '';
        }
        const d = new Date(Number(seconds) * 1000);
        const p = CumulixAPIOptions.pad;
        return `${d.getFullYear()}/${p(d.getMonth() + 1)}/${p(d.getDate())} ` +
               `${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
    }

    showUI() {
        const body = this.createSavingGrid();
        const section = jQuery('<div class="cloudConfigSection cloud-api-keys"></div>');
        body.append(section);
        section.append(jQuery('<p class="cloud-api-docs"></p>').append('The API is described in the ',
            jQuery('<a target="_blank" rel="noopener">Cumulix API documentation</a>')
                .attr('href', `${cloudConfig.auth_server}/api/docs/`), '.'));
        this.table = jQuery('<table class="table table-condensed api-key-table"><thead><tr></tr></thead>' +
                            '<tbody></tbody></table>');
        for (const [title, width] of CumulixAPIOptions.COLUMNS) {
            this.table.find('thead tr').append(jQuery('<th></th>').text(title).css('width', width));
        }
        section.append(this.table, jQuery('<p class="api-key-empty">This Device has no OpenData API Keys</p>'));
        for (const key of this.keys) {
            this.addRow(key);
        }
        this.refreshEmpty();
        const generate = jQuery('<button type="button" class="btn btn-primary generate-api-key">' +
                                'Generate OpenData API Key</button>').on('click', () => this.openDialog());
        section.append(generate);
        const info = this.device.cloudInfo || {};
        this.ownerBox = new QnCheckbox(section, {
            label: "Allow OpenData API access using device owner's credentials",
            checked: Boolean(info.openApiEnabledForOwner),
            disabled: this.device.permission !== 'owner',
            classes: 'owner-api-access',
            onChange: () => this.saveStatus.run(() => {
                const on = this.ownerBox.isChecked();
                return this.manageRequest('deviceAccess/').addUrlParameter('action', on ? 'add' : 'remove').post()
                    .then(() => {
                        this.device.cloudInfo = { ...(this.device.cloudInfo || {}), openApiEnabledForOwner: on };
                    });
            }).catch(() => {}),
        });
    }

    refreshEmpty() {
        const none = this.table.find('tbody tr').length === 0;
        this.element.find('.api-key-empty').toggle(none);
        this.table.toggle(!none);
    }

    addRow(key) {
        const readOnly = jQuery('<input type="checkbox" disabled>').prop('checked', Boolean(key.readonly));
        const trash = jQuery('<button type="button" class="btn btn-link delete-api-key" title="Delete">' +
                             '<i class="glyphicon glyphicon-trash"></i></button>');
        const row = jQuery('<tr></tr>').attr('key-id', key.id).append(
            jQuery('<td class="api-key-display"></td>').text(key.display || ''),
            jQuery('<td></td>').append(readOnly),
            jQuery('<td></td>').text(CumulixAPIOptions.dateText(key.creationTime)),
            jQuery('<td></td>').text(CumulixAPIOptions.dateText(key.lastLogin)),
            jQuery('<td></td>').text(key.lastIP || ''),
            jQuery('<td></td>').append(trash));
        trash.on('click', () => this.confirmDelete(key, row));
        this.table.find('tbody').append(row);
        this.refreshEmpty();
    }

    static modal(title, bodyContent, buttons) {
        const dialog = jQuery(`<div class="modal fade cloud-api-dialog" tabindex="-1" role="dialog">
            <div class="modal-dialog"><div class="modal-content">
            <div class="modal-header"><h4 class="modal-title"></h4></div>
            <div class="modal-body"></div><div class="modal-footer"></div></div></div></div>`);
        dialog.find('.modal-title').text(title);
        dialog.find('.modal-body').append(bodyContent);
        dialog.find('.modal-footer').append(buttons);
        dialog.on('hidden.bs.modal', () => dialog.remove());
        jQuery('body').append(dialog);
        dialog.modal({ backdrop: 'static' });
        return dialog;
    }

    openDialog() {
        const field = jQuery('<input type="text" class="form-control api-key-field" readonly>')
            .css('width', '507px').val('X'.repeat(64));
        const copy = jQuery('<button type="button" class="btn btn-default api-key-copy" title="Copy to clipboard">' +
                            '<i class="glyphicon glyphicon-copy"></i></button>');
        copy.on('click', () => navigator.clipboard && navigator.clipboard.writeText(String(field.val())));
        const message = jQuery('<div class="api-key-message"></div>');
        const readOnly = jQuery('<label class="api-key-readonly"><input type="checkbox"> Read-Only</label>');
        const generate = jQuery('<button type="button" class="btn btn-primary api-key-generate">Generate Key</button>');
        const close = jQuery('<button type="button" class="btn btn-default api-key-close">Close</button>');
        const body = jQuery('<div></div>').append(message, jQuery('<div class="input-group"></div>')
            .append(field, jQuery('<span class="input-group-btn"></span>').append(copy)), readOnly);
        const dialog = CumulixAPIOptions.modal('Generate OpenData API Key', body, [close, generate]);
        this.dialog = dialog;
        close.on('click', () => dialog.modal('hide'));
        dialog.on('hide.bs.modal', () => field.val(''));
        generate.on('click', () => {
            generate.prop('disabled', true);
            const readonly = readOnly.find('input').prop('checked');
            this.manageRequest('openDataAPIKeys/add/').post({ readonly }).then((reply) => {
                const key = { ...reply.key };
                field.val(key.raw);
                delete key.raw;
                message.empty().append(jQuery('<p></p>').text('Your new API key is below. This key cannot be recovered.'),
                                       jQuery('<p></p>').text('If you lose this key you should delete it and generate ' +
                                                              'a new one.'));
                this.keys.push(key);
                this.addRow(key);
            }, (error) => {
                field.val('');
                message.empty().append(jQuery('<p class="text-danger"></p>').text(CumulixAPIOptions.description(error)));
            }).then(() => generate.prop('disabled', false));
        });
    }

    static description(error) {
        const description = error && error.description;
        if (description && typeof description === 'object' && description.description) {
            return String(description.description);
        }
        return Cumulix.errorText(error);
    }

    confirmDelete(key, row) {
        const remove = jQuery('<button type="button" class="btn btn-danger api-key-delete">Delete Key</button>');
        const cancel = jQuery('<button type="button" class="btn btn-default">Cancel</button>');
        const dialog = CumulixAPIOptions.modal('Delete OpenData API Key', jQuery('<p></p>').text(
            'OpenData API Keys are not recoverable. Deleting this key will prevent users/applications that use this ' +
            'key from authenticating.'), [cancel, remove]);
        cancel.on('click', () => dialog.modal('hide'));
        remove.on('click', () => {
            dialog.modal('hide');
            this.saveStatus.run(() => this.manageRequest('openDataAPIKeys/remove/').addUrlParameter('keyId', encodeURIComponent(String(key.id)))
                .post().then((reply) => {
                    if (reply && reply.result === 'success') {
                        this.keys = this.keys.filter((each) => each !== key);
                        row.remove();
                        this.refreshEmpty();
                    }
                })).catch(() => {});
        });
    }

    clean() {
        if (this.dialog) {
            this.dialog.find('.api-key-field').val('');
            this.dialog.modal('hide');
        }
        Utils.clean(this.ownerBox);
        super.clean();
    }
}
CumulixAPIOptions.COLUMNS = Object.freeze([
    ['Key', '30%'], ['Read Only', '10%'], ['Created', '20%'], ['Last Authentication', '20%'], ['Last IP', '15%'],
    ['', '5%'],
]);
Object.freeze(CumulixAPIOptions);
