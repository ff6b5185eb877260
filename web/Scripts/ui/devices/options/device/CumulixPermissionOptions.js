// The Permissions screen of a cloud device: the users who may see it (and manage it), adding and inviting users
// (owner only), and public access with the code that embeds its public view in a web page.
'use strict';

class CumulixPermissionOptions extends CumulixOptionScreen {
    constructor(parent, device) {
        super(parent, device, 'Permissions', 'Share and revoke access to your devices and data.');
        this.allUsers = [];
        this.permissions = {};
        this.table = null;
        this.publicBox = null;
        this.controls = [];
    }

    get isOwner() {
        return this.device.permission === 'owner';
    }

    // User names go into the query, so they are encoded: a name may hold "&" or "=".
    userRequest(path, username, extra = {}) {
        const request = this.manageRequest(path).addUrlParameter('username', encodeURIComponent(username));
        for (const [name, value] of Object.entries(extra)) {
            request.addUrlParameter(name, value);
        }
        return request;
    }

    beforeShow() {
        return this.manageRequest('userAccess/').get().then((reply) => {
            this.allUsers = (reply && reply.allUsers) || [];
            this.permissions = { ...((reply && reply.devicePermissions) || {}) };
        }).catch(CumulixOptionScreen.loadFailed('Failed to load the Permissions Info.'));
    }

    showUI() {
        const body = this.createSavingGrid();
        const users = jQuery('<div class="cloudConfigSection cloud-user-access"><h4>User Access</h4></div>');
        this.table = jQuery('<table class="table table-condensed user-access-table"><thead><tr></tr></thead>' +
                            '<tbody></tbody></table>');
        const head = this.table.find('thead tr');
        head.append(jQuery('<th>Users</th>').css('width', this.isOwner ? '50%' : '75%'),
                    jQuery('<th>Manage</th>').css('width', '25%'));
        if (this.isOwner) {
            head.append(jQuery('<th></th>').css('width', '25%'));
        }
        users.append(jQuery('<div class="user-access-scroll"></div>').append(this.table),
                     jQuery('<p class="user-access-empty">No User Permissions Granted</p>'));
        body.append(users);
        for (const [name, permission] of Object.entries(this.permissions)) {
            this.addRow(name, permission);
        }
        this.refreshEmpty();
        if (this.isOwner) {
            users.append(this.addPanel());
        }
        body.append(this.publicPanel());
    }

    addPanel() {
        const panel = jQuery('<div class="user-access-add"></div>');
        const select = jQuery('<select class="form-control user-access-select"></select>').css('width', '240px');
        for (const name of this.allUsers) {
            select.append(jQuery('<option></option>').val(name).text(name));
        }
        const add = jQuery('<button type="button" class="btn btn-default add-user">Add User</button>');
        const invite = jQuery('<input type="text" class="form-control invite-user-name">');
        const inviteButton = jQuery('<button type="button" class="btn btn-default invite-user">Invite User</button>');
        add.on('click', () => this.addUser(String(select.val() || ''), 'Unable To Add User'));
        inviteButton.on('click', () => this.addUser(String(invite.val()).trim(), 'Unable To Invite User')
            .then((added) => {
                if (added) {
                    invite.val('');
                }
            }));
        panel.append(jQuery('<div class="user-access-add-row"></div>').append(select, add),
                     jQuery('<div class="user-access-add-row"></div>').append(invite, inviteButton));
        return panel;
    }

    refreshEmpty() {
        this.element.find('.user-access-empty').toggle(Object.keys(this.permissions).length === 0);
    }

    addRow(name, permission) {
        const row = jQuery('<tr></tr>').attr('user', name).append(jQuery('<td class="user-name"></td>').text(name));
        const manageCell = jQuery('<td class="user-manage"></td>');
        row.append(manageCell);
        const manage = new QnCheckbox(manageCell, {
            checked: Boolean(permission && permission.manage),
            disabled: !this.isOwner,
            onChange: () => this.saveWithRetry(() => {
                const on = manage.isChecked();
                return this.userRequest('userAccess/manage/', name, { action: on ? 'add' : 'remove' }).post()
                    .then(() => {
                        this.permissions[name] = { ...(this.permissions[name] || {}), manage: on };
                    });
            }),
        });
        this.controls.push(manage);
        if (this.isOwner) {
            const trash = jQuery('<button type="button" class="btn btn-link remove-user" title="Remove">' +
                                 '<i class="glyphicon glyphicon-trash"></i></button>');
            trash.on('click', () => this.saveWithRetry(() => this.userRequest('userAccess/remove/', name).post()
                .then((reply) => {
                    if (reply && reply.result === 'success') {
                        delete this.permissions[name];
                        row.remove();
                        this.refreshEmpty();
                    }
                })));
            row.append(jQuery('<td></td>').append(trash));
        }
        this.table.find('tbody').append(row);
    }

    // An empty name or one already listed sends nothing. Resolves whether the user was added.
    addUser(name, failureTitle) {
        if (name === '' || Object.prototype.hasOwnProperty.call(this.permissions, name)) {
            return Promise.resolve(false);
        }
        this.saveStatus.showSavingState();
        return this.userRequest('userAccess/add/', name).post().then(() => {
            this.permissions[name] = { manage: false, view: true };
            this.addRow(name, this.permissions[name]);
            this.refreshEmpty();
            this.saveStatus.showSavedState();
            return true;
        }, (error) => {
            if (error instanceof NetworkError) {
                this.networkFailure(() => this.addUser(name, failureTitle));
            } else {
                Utils.createGritterError(failureTitle, Utils.escapeHtml(Cumulix.errorText(error)));
                this.saveStatus.showSaveFailedState();
            }
            return false;
        });
    }

    networkFailure(retry) {
        Utils.createGritterError('Network Error', 'Please check your network connection.');
        this.saveStatus.showErrorStateWithRetry(retry);
    }

    saveWithRetry(save) {
        return this.saveStatus.run(save).catch((error) => {
            if (error instanceof NetworkError) {
                Utils.createGritterError('Network Error', 'Please check your network connection.');
            }
        });
    }

    get publicUrl() {
        return `${cloudConfig.auth_server}/data/${this.device.name}/`;
    }

    publicPanel() {
        const panel = jQuery('<div class="cloudConfigSection cloud-public-access"><h4>Public Access</h4></div>');
        const link = jQuery('<a class="public-url" target="_blank" rel="noopener"></a>').text(this.publicUrl);
        const embed = jQuery('<textarea class="form-control public-embed" readonly></textarea>')
            .val(`<iframe width="850" height="400" src="${this.publicUrl}js-embed/"></iframe>`);
        const show = (on) => {
            if (on) {
                link.attr('href', this.publicUrl);
            } else {
                link.removeAttr('href');
            }
            embed.prop('disabled', !on).toggleClass('unselectable', !on);
        };
        this.publicBox = new QnCheckbox(panel, {
            label: 'Publicly Accessible',
            checked: Boolean(this.device.public),
            onChange: () => this.saveWithRetry(() => {
                const on = this.publicBox.isChecked();
                return this.manageRequest('public/').addUrlParameter('publicAccess', on ? 'enable' : 'disable').post()
                    .then(() => {
                        this.device.public = on;
                        show(on);
                    });
            }),
        });
        panel.append(jQuery('<div></div>').append(link), jQuery('<p></p>').text(CumulixPermissionOptions.EMBED_TEXT),
                     embed);
        show(Boolean(this.device.public));
        return panel;
    }

    clean() {
        Utils.clean([this.controls, this.publicBox]);
        super.clean();
    }
}
CumulixPermissionOptions.EMBED_TEXT =
    'Copy and paste this code into your website to embed a Cumulix Spindleview of this data:';
Object.freeze(CumulixPermissionOptions);
