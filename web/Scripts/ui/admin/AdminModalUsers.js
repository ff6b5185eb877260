// The admin window of one user of the cloud service (its flags, password and device access), or of a new one.
'use strict';

// Who may reach what: the rows of an access list with their permission, added and removed one at a time.
// `key` names the member of a row and of the body that says who or what ("serial" or "username").
class AccessList {
    constructor(page, path, key) {
        this.page = page;
        this.path = path;
        this.key = key;
        this.rows = jQuery('<tbody></tbody>');
        this.element = jQuery('<div class="admin-access"></div>').append(
            jQuery('<table class="qn-table"></table>').append(this.rows),
            CloudPage.field(key === 'serial' ? 'Device' : 'User', `access-${key}`),
            jQuery('<select class="form-control" name="access-permission"></select>').append(
                ...AccessList.PERMISSIONS.map((permission) => jQuery('<option></option>').val(permission).text(permission))),
            CloudPage.button('Add', 'addAccess', 'btn-default'));
        Object.freeze(this);
    }

    // Leaves the page's message as it is: a list read after a change must not hide what the change said.
    load() {
        const failed = (error) => {
            this.page.showMessage('danger', Cumulix.errorText(error));
            throw error;
        };
        return CloudPage.request(this.path).get().catch(failed).then((entries) => {
            this.rows.empty();
            for (const entry of Array.isArray(entries) ? entries : []) {
                this.rows.append(jQuery('<tr></tr>').append(jQuery('<td></td>').text(entry[this.key]),
                    jQuery('<td></td>').text(entry.permission || ''),
                    jQuery('<td></td>').append(CloudPage.button('Remove', 'removeAccess', 'btn-default btn-xs')
                        .attr('data-who', entry[this.key]))));
            }
        });
    }

    add() {
        const body = { [this.key]: this.page.value(`access-${this.key}`),
                       permission: this.page.value('access-permission') };
        return this.page.call(CloudPage.request(`${this.path}add/`).post(body), 'Access added.').then(() => this.load());
    }

    remove(who) {
        return this.page.call(CloudPage.request(`${this.path}remove/`).post({ [this.key]: who }), 'Access removed.')
            .then(() => this.load());
    }
}
AccessList.PERMISSIONS = Object.freeze(['owner', 'manage', 'view']);
Object.freeze(AccessList);

class EditUserWindow extends CloudPage {
    // `user`: {id, username, administrator, disabled, verified}, or null for a new user.
    constructor(user) {
        super(user ? user.username : 'Add User', ['Home', 'Admin', 'Users']);
        this.user = user;
        this.access = user ? new AccessList(this, `admin/user/${encodeURIComponent(user.id)}/deviceAccess/`, 'serial') : null;
        const flag = (name, label) => jQuery('<label class="cloud-flag"></label>').text(label).prepend(
            jQuery('<input type="checkbox">').attr('name', name).prop('checked', Boolean(user && user[name])));
        if (user) {
            this.element.append(
                ...EditUserWindow.FLAGS.map((name) => flag(name, name[0].toUpperCase() + name.slice(1))),
                CloudPage.field('New Password', 'password', 'password'), CloudPage.button('Set Password', 'setPassword'),
                jQuery('<h4>Device Access</h4>'), this.access.element);
            this.element.on('change', 'input[type="checkbox"]', (event) => {
                const input = jQuery(event.currentTarget);
                this.setFlag(input.attr('name'), input.prop('checked')).catch(() => {});
            });
        } else {
            this.element.append(CloudPage.field('Email', 'username', 'email'),
                                CloudPage.field('Password', 'password', 'password'),
                                flag('administrator', 'Administrator'), flag('verified', 'Verified'),
                                CloudPage.button('Add User', 'addUser'));
        }
        this.bindActions();
        Object.seal(this);
    }

    load() {
        return this.access ? this.access.load() : Promise.resolve();
    }

    _update(member, value) {
        return this.call(CloudPage.request('admin/user/').post({ username: this.user.username, [member]: value }),
                         'Saved.');
    }

    setFlag(name, value) {
        return EditUserWindow.FLAGS.includes(name) ? this._update(name, Boolean(value)) : Promise.resolve();
    }

    setPassword() {
        return this._update('password', this.value('password'));
    }

    addUser() {
        const checked = (name) => this.element.find(`[name="${name}"]`).prop('checked') === true;
        const body = { username: this.value('username'), password: this.value('password'),
                       administrator: checked('administrator'), verified: checked('verified') };
        return this.call(CloudPage.request('admin/users/').post(body), 'The user was added.');
    }

    addAccess() {
        return this.access.add();
    }

    removeAccess(event) {
        return this.access.remove(String(jQuery(event.currentTarget).attr('data-who')));
    }
}
EditUserWindow.FLAGS = Object.freeze(['administrator', 'disabled', 'verified']);
Object.freeze(EditUserWindow);
