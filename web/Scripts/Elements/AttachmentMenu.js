// The attachments of a cloud device's notes: a row per file with its name, a download button and, unless the
// user may only view the device, a delete button that asks first.
'use strict';

class AttachmentMenu {
    constructor(parent, device, readOnly = false) {
        this.parent = jQuery(parent);
        this.device = device;
        this.readOnly = readOnly;
        this.list = jQuery('<ul class="qn-menu attachment-menu"></ul>');
        this.empty = jQuery('<p class="attachment-empty">No Attachments.</p>');
        this.confirm = null;
        this.parent.append(this.list, this.empty);
    }

    show(attachments) {
        this.list.empty();
        for (const attachment of attachments) {
            this.list.append(this._row(attachment));
        }
        this._refreshEmpty();
    }

    _refreshEmpty() {
        this.empty.toggle(this.list.children().length === 0);
    }

    _row(attachment) {
        const row = jQuery('<li class="attachment-item"></li>').attr('attachment', attachment.id)
            .append(jQuery('<span class="attachment-name"></span>').text(attachment.name).attr('title', attachment.name));
        const download = jQuery('<button type="button" class="btn btn-link attachment-download" title="Download">' +
                                '<i class="glyphicon glyphicon-download-alt"></i></button>');
        download.on('click', () => this.download(attachment));
        row.append(download);
        if (!this.readOnly) {
            const remove = jQuery('<button type="button" class="btn btn-link attachment-delete" title="Delete">' +
                                  '<i class="glyphicon glyphicon-trash"></i></button>');
            remove.on('click', (event) => {
                event.stopPropagation();
                Utils.clean(this.confirm);
                this.confirm = new ConfirmMenu(remove, `attachment-confirm-${attachment.id}`, () => this.remove(attachment,
                                                                                                                row));
            });
            row.append(remove);
        }
        return row;
    }

    // The name is a hint: a browser names a download from another origin by the storage's answer.
    download(attachment) {
        return attachment.downloadUrl().then((address) => {
            const link = jQuery('<a class="attachment-download-link" hidden></a>').attr('href', address)
                .attr('download', attachment.name);
            jQuery('body').append(link);
            link[0].click();
            link.remove();
        }, () => Utils.createGritterError('Communication Error', 'Unable to download attachment.'));
    }

    remove(attachment, row) {
        return attachment.remove().then(() => {
            row.remove();
            this._refreshEmpty();
        }, (error) => Utils.createGritterError('Communication Error', Utils.escapeHtml(Cumulix.errorText(error))));
    }

    clean() {
        Utils.clean(this.confirm);
        this.list.remove();
        this.empty.remove();
    }
}
Object.freeze(AttachmentMenu);
