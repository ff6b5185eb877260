// The cloud service's admin page, for administrator and support accounts: view the service as another user,
// and the lists of every user and every device.
'use strict';

// The sections of the admin page, by key.
class AdminOptions {
    static get SECTIONS() {
        return [
            { key: 'viewAs', label: 'View As', open: () => new AdminViewAs() },
            { key: 'users', label: 'Users', open: () => new AdminUsers() },
            { key: 'devices', label: 'Devices', open: () => new AdminDevices() },
        ];
    }
}
Object.freeze(AdminOptions);

class AdminMenu extends CloudPage {
    constructor() {
        super('Admin', ['Home']);
        this.menu = jQuery('<ul class="nav nav-tabs admin-menu"></ul>');
        this.section = jQuery('<div class="admin-section"></div>');
        this.current = null;
        for (const entry of AdminOptions.SECTIONS) {
            const link = jQuery('<a href="#"></a>').text(entry.label).attr('data-section', entry.key)
                .on('click', (event) => {
                    event.preventDefault();
                    this.show(entry.key);
                });
            this.menu.append(jQuery('<li></li>').append(link));
        }
        this.element.append(this.menu, this.section);
        Object.seal(this);
    }

    load() {
        return Promise.resolve();
    }

    // Shows a section and gives it back once it has loaded.
    show(key) {
        const entry = AdminOptions.SECTIONS.find((candidate) => candidate.key === key);
        this.menu.find('li').removeClass('active');
        this.menu.find(`[data-section="${key}"]`).parent().addClass('active');
        this.current = entry.open();
        this.section.empty().append(this.current.element);
        return this.current.load().catch(() => {}).then(() => this.current);
    }
}
Object.freeze(AdminMenu);
