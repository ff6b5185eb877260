// The admin page's list of every user of the service; a user opens in its own window, as does a new one.
'use strict';

class AdminUsers extends CloudPage {
    constructor() {
        super('Users', ['Home', 'Admin']);
        this.users = [];
        this.rows = jQuery('<tbody></tbody>');
        this.editor = null; // the window opened last
        this.element.append(CloudPage.button('Add User', 'addUser'),
                            jQuery('<table class="qn-table admin-users"></table>').append(
                                jQuery('<thead><tr><th>User</th><th></th></tr></thead>'), this.rows));
        this.bindActions();
        Object.seal(this);
    }

    load() {
        return this.call(CloudPage.request('admin/users/').get()).then((users) => {
            this.users = Array.isArray(users) ? users : [];
            this.rows.empty();
            this.users.forEach((user, index) => {
                this.rows.append(jQuery('<tr></tr>').append(jQuery('<td></td>').text(user.username),
                    jQuery('<td></td>').append(CloudPage.button('Edit', 'editUser', 'btn-default btn-xs')
                        .attr('data-index', index))));
            });
        });
    }

    editUser(event) {
        const user = this.users[Number(jQuery(event.currentTarget).attr('data-index'))];
        this.editor = new EditUserWindow(user).showModal();
        return this.editor.load();
    }

    addUser() {
        this.editor = new EditUserWindow(null).showModal();
        return Promise.resolve();
    }
}
Object.freeze(AdminUsers);
