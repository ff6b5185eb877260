// The home tab of the page when it is served by the cloud service itself (`cloudConfig.isCloud`): a side bar
// with the account, billing and administration pages and links to the service's other pages. Each page talks
// to the service's web API directly; this program never shows them.
'use strict';

// One page of the cloud home tab: a title bar with breadcrumbs, a message line, and the service's calls.
class CloudPage {
    constructor(title, crumbs = []) {
        this.element = jQuery('<div class="cloud-page"></div>');
        const bar = jQuery('<div class="cloud-title-bar"></div>');
        const trail = jQuery('<ol class="breadcrumb"></ol>');
        for (const crumb of [...crumbs, title]) {
            trail.append(jQuery('<li></li>').text(crumb));
        }
        bar.append(jQuery('<h3></h3>').text(title), trail);
        this.message = jQuery('<div class="alert cloud-message" role="alert" style="display: none;"></div>');
        this.element.append(bar, this.message);
    }

    // Paths as the service names them; a leading "/" is part of none of them below the base.
    static request(path, server = cloudConfig.auth_server) {
        return new ApiRequestJSON(server, String(path).replace(/^\/+/, ''));
    }

    // Runs a call and says how it went: the service's own message when it refuses.
    call(promise, successText = null) {
        this.message.hide();
        return promise.then((reply) => {
            if (successText !== null) {
                this.showMessage('success', successText);
            }
            return reply;
        }, (error) => {
            this.showMessage('danger', Cumulix.errorText(error));
            throw error;
        });
    }

    showMessage(kind, text) {
        this.message.removeClass('alert-success alert-danger alert-info').addClass(`alert-${kind}`).text(text).show();
    }

    // A labelled input, found later by its name.
    static field(label, name, type = 'text') {
        return jQuery('<label class="cloud-field"></label>').text(label)
            .append(jQuery('<input class="form-control">').attr({ name, type }));
    }

    static button(label, action, classes = 'btn-vantor-teal') {
        return jQuery('<button type="button" class="btn"></button>').addClass(classes).attr('data-action', action)
            .text(label);
    }

    value(name) {
        return String(this.element.find(`[name="${name}"]`).val() ?? '');
    }

    // Shows the page in a dialog of its own, removed once closed.
    showModal() {
        const dialog = jQuery('<div class="modal fade cloud-modal" tabindex="-1" role="dialog">' +
                              '<div class="modal-dialog" role="document"><div class="modal-content">' +
                              '<div class="modal-header"><button type="button" class="close" data-dismiss="modal">' +
                              '&times;</button></div><div class="modal-body"></div></div></div></div>');
        dialog.find('.modal-body').append(this.element);
        dialog.on('hidden.bs.modal', () => dialog.remove());
        jQuery('body').append(dialog);
        dialog.modal({ backdrop: 'static', show: true });
        return this;
    }

    // The button of an action calls the method of that name; failures are shown already.
    bindActions() {
        this.element.on('click', '[data-action]', (event) => {
            const action = jQuery(event.currentTarget).attr('data-action');
            if (typeof this[action] === 'function') {
                Promise.resolve(this[action](event)).catch(() => {});
            }
        });
    }
}
Object.freeze(CloudPage);

class HomeTabCloud {
    constructor(container = jQuery('#section_home'), cumulix = quennix.cumulix) {
        this.container = container;
        this.cumulix = cumulix;
        this.sidebar = jQuery('<ul class="cloud-sidebar nav nav-pills nav-stacked"></ul>');
        this.content = jQuery('<div class="cloud-content"></div>');
        this.current = null;
        Object.seal(this);
        this.container.empty().append(jQuery('<div class="cloud-home"></div>').append(this.sidebar, this.content));
        this.buildSidebar();
    }

    // What the side bar offers; the admin page only to administrators and support.
    get entries() {
        const auth = cloudConfig.auth_server;
        const entries = [
            { key: 'account', label: 'Account', open: () => new Account() },
            { key: 'billing', label: 'Billing', open: () => new Billing() },
            { key: 'csv', label: 'CSV Uploader',
              open: () => HomeTabCloud.framePage('CSV Uploader', `${auth}/csv/uploader/embed/`) },
            { key: 'calvex', label: 'Analysis Notebooks', href: cloudConfig.calvex },
            { key: 'docs', label: 'API Documentation', href: `${auth}/api/docs/` },
            { key: 'classic', label: 'Classic Interface', href: `${auth}/devices/overview/` },
        ];
        if (this.cumulix.admin || this.cumulix.support) {
            entries.push({ key: 'admin', label: 'Admin', open: () => new AdminMenu() });
        }
        return entries.filter((entry) => entry.open || entry.href);
    }

    buildSidebar() {
        for (const entry of this.entries) {
            const link = jQuery('<a href="#"></a>').text(entry.label).attr('data-page', entry.key);
            if (entry.href) {
                link.attr({ href: entry.href, target: '_blank', rel: 'noopener' });
            } else {
                link.on('click', (event) => {
                    event.preventDefault();
                    this.show(entry.key);
                });
            }
            this.sidebar.append(jQuery('<li></li>').append(link));
        }
    }

    // Shows the page of the side bar's entry and gives it back.
    show(key) {
        const entry = this.entries.find((candidate) => candidate.key === key && candidate.open);
        if (!entry) {
            throw new Error(`no cloud page "${key}"`);
        }
        this.sidebar.find('li').removeClass('active');
        this.sidebar.find(`[data-page="${key}"]`).parent().addClass('active');
        this.current = entry.open();
        this.content.empty().append(this.current.element);
        if (typeof this.current.load === 'function') {
            this.current.load().catch(() => {});
        }
        return this.current;
    }

    // The local home tab's hooks: nothing to refresh or release here.
    onShow() {}

    onHide() {}

    clean() {}

    static framePage(title, url) {
        const page = new CloudPage(title);
        page.element.append(jQuery('<iframe class="cloud-frame"></iframe>').attr('src', url));
        return page;
    }
}
Object.freeze(HomeTabCloud);
