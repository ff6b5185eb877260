// The Device Notes screen of a cloud device: rich-text notes edited in place (a double click opens the editor, a
// click elsewhere in the area closes it) and the attachments. Others who share the device write these notes too,
// so the notes pass an allow-list sanitiser before they are shown or handed to the editor: script in a note would
// run with the page's reach into the local API.
'use strict';

class CumulixDeviceNotes extends CumulixOptionScreen {
    constructor(parent, device) {
        super(parent, device, 'Device Notes', 'Document information and view/upload attachments about this device.');
        this.notes = '';
        this.attachments = [];
        this.content = null;
        this.editing = false;
        this.menu = null;
        this.area = null;
        this._onAreaClick = (event) => this.areaClicked(event);
    }

    static sanitize(html) {
        return DOMPurify.sanitize(String(html || ''), { USE_PROFILES: { html: true } });
    }

    beforeShow() {
        return Promise.all([this.deviceRequest('notes/').get(), Attachment.list(this.device)])
            .then(([reply, attachments]) => {
                this.notes = CumulixDeviceNotes.sanitize(reply && reply.notes);
                this.attachments = attachments;
            }).catch(CumulixOptionScreen.loadFailed('Failed to load the Device Notes.'));
    }

    showUI() {
        const body = this.createSavingGrid();
        const notes = jQuery('<div class="cloudConfigSection cloud-notes"></div>');
        this.content = jQuery('<div class="cloud-notes-content"></div>');
        notes.append(this.content);
        this.showNotes();
        if (!this.readOnly) {
            this.content.on('dblclick', () => this.openEditor());
            this.area = jQuery('#config_content');
            this.area.on('click', this._onAreaClick);
        }
        const files = jQuery('<div class="cloudConfigSection cloud-attachments"><h4>Attachments</h4></div>');
        if (!this.readOnly) {
            files.append(jQuery('<button type="button" class="btn btn-default add-attachment">Add file</button>')
                .on('click', () => new AddAttachmentModal(this.device, () => this.refreshAttachments()).show()));
        }
        this.menu = new AttachmentMenu(files, this.device, this.readOnly);
        this.menu.show(this.attachments);
        body.append(notes, files);
    }

    showNotes() {
        if (this.notes.trim() === '') {
            this.content.empty().append(jQuery('<p class="cloud-notes-empty"></p>').text(this.readOnly ? ''
                : 'Double Click to Edit Notes'));
        } else {
            this.content.html(this.notes);
        }
    }

    refreshAttachments() {
        return Attachment.list(this.device).then((attachments) => {
            this.attachments = attachments;
            this.menu.show(attachments);
        }).catch(() => Utils.createGritterError('Communication Error', 'Failed to load the Device Notes.'));
    }

    openEditor() {
        if (this.editing || this.readOnly) {
            return;
        }
        this.editing = true;
        const width = this.body.width() || 0;
        this.content.html(this.notes);
        this.content.summernote({
            focus: true,
            dialogsInBody: true,
            height: Math.max((this.body.height() || 0) - (width < 635 ? 100 : 60), 100),
            toolbar: Notes.TOOLBAR,
            callbacks: {
                onChange: (contents) => {
                    this.notes = CumulixDeviceNotes.sanitize(contents);
                    this.debounce.schedule('notes', () => this.saveStatus.run(() => this.save()).catch(() => {}));
                },
            },
        });
    }

    save() {
        return this.deviceRequest('notes/').post({ notes: this.notes });
    }

    // A click outside the notes ends the edit, unless text is selected in the editor (its pop-ups need clicks).
    areaClicked(event) {
        if (!this.editing || jQuery(event.target).closest('.cloud-notes, .note-popover, .modal').length > 0) {
            return;
        }
        const selection = window.getSelection ? window.getSelection() : null;
        if (selection && !selection.isCollapsed) {
            return;
        }
        this.closeEditor();
    }

    closeEditor() {
        if (!this.editing) {
            return;
        }
        this.editing = false;
        this.content.summernote('destroy');
        this.showNotes();
    }

    clean() {
        if (this.editing) {
            this.editing = false;
            this.content.summernote('destroy');
        }
        if (this.area) {
            this.area.off('click', this._onAreaClick);
        }
        Utils.clean(this.menu);
        super.clean();
    }
}
Object.freeze(CumulixDeviceNotes);
