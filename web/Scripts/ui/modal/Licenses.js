// The licences dialog of the options menu: the open-source licences of the libraries the program uses, read
// from the licence document delivered beside the program, one entry per library.
'use strict';

class LicenseScreen {
    constructor(parent) {
        this.content = LicenseScreen._markup();
        this.dialogOpen = false;
        this.instance = null;
        this.baseUrl = cloudConfig.isCloud ? cloudConfig.api_server : `${cloudConfig.quennix_server}/Quennix`;
        Object.seal(this);
    }

    static _markup() {
        return jQuery(
            '<div class="modal fade licenses-dialog" tabindex="-1" role="dialog">' +
            '<div class="modal-dialog modal-lg" role="document"><div class="modal-content">' +
            '<div class="modal-header">' +
            '<button type="button" class="close" data-dismiss="modal">&times;</button>' +
            '<h4 class="modal-title">Licenses</h4></div>' +
            '<div class="modal-body licenses-modal"><div class="row">' +
            '<div class="col-xs-4"><div id="license-list" class="list-group" role="tablist"></div></div>' +
            '<div class="col-xs-8"><div id="license-content" class="tab-content"></div></div>' +
            '</div></div></div></div></div>');
    }

    show() {
        jQuery('body').append(this.content);
        this.dialogOpen = true;
        this.content.on('hidden.bs.modal', () => {
            this.dialogOpen = false;
            this.content.remove();
        });
        this.content.modal({ backdrop: 'static', show: true });
        return this.loadLicenses().then(() => this.addEventHandlers());
    }

    // A failed request leaves the dialog open and empty.
    loadLicenses() {
        const route = cloudConfig.isCloud ? 'licenses/' : 'licenses';
        return new ApiRequest(this.baseUrl, route).get()
            .then((xdr) => this.parseLicenses(JSON.parse(xdr.readString())))
            .catch((error) => console.error(error));
    }

    // Titles and texts go in as text: licence texts hold addresses such as "<name@host>", which markup
    // would swallow.
    parseLicenses(document) {
        const list = this.content.find('#license-list');
        const panes = this.content.find('#license-content');
        for (const record of document.licenses || []) {
            list.append(jQuery('<a class="list-group-item list-group-item-action" role="tab"></a>')
                .attr('id', record.id).attr('href', `#list-${record.id}`).text(record.title));
            const pane = jQuery('<div class="tab-pane"></div>').attr('id', `list-${record.id}`);
            pane.append(jQuery('<h4></h4>').text(record.title),
                        jQuery('<pre class="licenseContent"></pre>').text(record.content));
            panes.append(pane);
        }
    }

    addEventHandlers() {
        const list = this.content.find('#license-list');
        list.on('click', 'a', (event) => {
            event.preventDefault();
            const entry = jQuery(event.currentTarget);
            list.find('a').removeClass('active');
            entry.addClass('active');
            const panes = this.content.find('#license-content > .tab-pane');
            panes.removeClass('active');
            panes.filter((index, pane) => pane.id === `list-${entry.attr('id')}`).addClass('active');
        });
    }
}
Object.freeze(LicenseScreen);
