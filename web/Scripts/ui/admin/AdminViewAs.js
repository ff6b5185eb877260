// The admin page's "view as": the service's pages then show another user's devices, until viewed as self.
'use strict';

class AdminViewAs extends CloudPage {
    constructor() {
        super('View As', ['Home', 'Admin']);
        this.users = [];
        this.list = jQuery('<ul class="list-group admin-view-as"></ul>');
        this.element.append(CloudPage.button('View as Self', 'viewAsSelf', 'btn-default'), this.list);
        this.bindActions();
        Object.seal(this);
    }

    load() {
        return this.call(CloudPage.request('admin/users/').get()).then((users) => {
            this.users = Array.isArray(users) ? users : [];
            this.list.empty();
            for (const user of this.users) {
                this.list.append(jQuery('<li class="list-group-item"></li>').text(user.username)
                    .append(CloudPage.button('View As', 'viewAs', 'btn-default btn-xs').attr('data-id', user.id)));
            }
        });
    }

    viewAs(event) {
        return this.setViewAs(String(jQuery(event.currentTarget).attr('data-id')));
    }

    viewAsSelf() {
        return this.setViewAs(null);
    }

    setViewAs(id) {
        quennix.cumulix.viewAs = id;
        const user = this.users.find((entry) => String(entry.id) === id);
        this.showMessage('info', id === null ? 'Viewing as yourself.' : `Viewing as ${user ? user.username : id}.`);
        return Promise.resolve();
    }
}
Object.freeze(AdminViewAs);
