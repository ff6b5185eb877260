// The dialog that uploads a file as an attachment of a cloud device's notes: the service hands out an upload
// handle (storage address and form fields), the file goes there with a progress bar, and a cancel withdraws the
// handle. It cannot be closed while an upload runs.
'use strict';

class AddAttachmentModal {
    constructor(device, onUploadComplete = () => {}) {
        this.device = device;
        this.onUploadComplete = onUploadComplete;
        this.handle = null;
        this.request = null;
        this.inProgress = false;
        this.dialog = AddAttachmentModal._markup();
        this.fileInput = this.dialog.find('.attachment-file');
        this.uploadButton = this.dialog.find('.attachment-upload');
        this.cancelButton = this.dialog.find('.attachment-cancel');
        this.closeButtons = this.dialog.find('[data-dismiss="modal"]');
        this.sizeText = this.dialog.find('.attachment-size');
        this.progressWrap = this.dialog.find('.attachment-progress');
        this.progressBar = null;
        Object.seal(this);
        this._resetProgress();
        this.fileInput.on('change', () => this.fileChosen());
        this.uploadButton.on('click', () => this.upload());
        this.cancelButton.on('click', () => this.cancel());
        this.dialog.on('hide.bs.modal', (event) => {
            if (this.inProgress) {
                event.preventDefault();
            }
        });
        this.dialog.on('hidden.bs.modal', () => this.dialog.remove());
    }

    static _markup() {
        return jQuery(
            '<div class="modal fade add-attachment-modal" tabindex="-1" role="dialog">' +
            '<div class="modal-dialog" role="document"><div class="modal-content">' +
            '<div class="modal-header">' +
            '<button type="button" class="close" data-dismiss="modal">&times;</button>' +
            '<h4 class="modal-title">Add Attachment</h4></div>' +
            '<div class="modal-body">' +
            '<div class="attachment-progress"></div>' +
            '<input type="file" class="attachment-file">' +
            '<span class="attachment-size"></span></div>' +
            '<div class="modal-footer">' +
            '<button type="button" class="btn btn-default attachment-cancel" style="display: none;">Cancel</button>' +
            '<button type="button" class="btn btn-vantor-teal attachment-upload" style="display: none;">Upload' +
            '</button></div></div></div></div>');
    }

    show() {
        jQuery('body').append(this.dialog);
        this.dialog.modal({ backdrop: 'static', show: true });
        return this;
    }

    get file() {
        const files = this.fileInput[0].files;
        return files && files.length > 0 ? files[0] : null;
    }

    _resetProgress() {
        this.progressBar = jQuery('<div class="progress"><div class="progress-bar" role="progressbar" ' +
                                  'style="width: 0%;"></div></div>');
        this.progressWrap.empty().append(this.progressBar);
    }

    _setProgress(percent) {
        this.progressBar.find('.progress-bar').css('width', `${percent}%`).attr('aria-valuenow', percent);
    }

    _setBusy(busy) {
        this.inProgress = busy;
        this.fileInput.prop('disabled', busy);
        this.closeButtons.prop('disabled', busy);
        this.uploadButton.toggle(!busy);
        this.cancelButton.toggle(busy);
    }

    fileChosen() {
        const file = this.file;
        this.uploadButton.toggle(file !== null);
        this.sizeText.text(file ? AddAttachmentModal.readableSize(file.size) : '');
    }

    _attachmentsRequest(path) {
        return new ApiRequestJSON(this.device.baseUrl(true), path);
    }

    upload() {
        const file = this.file;
        if (!file || this.inProgress) {
            return Promise.resolve();
        }
        this._setBusy(true);
        return this._attachmentsRequest('notes/attachments/').post({ name: file.name, size: file.size })
            .then((reply) => {
                const handle = typeof reply === 'string' ? JSON.parse(reply) : reply;
                if (!handle || typeof handle.url !== 'string') {
                    throw new Error('the upload handle names no address');
                }
                this.handle = handle;
                this._send(file, handle);
            })
            .catch((error) => {
                this._setBusy(false);
                Utils.createGritterError('Upload Error', Utils.escapeHtml(
                    `An error occured initializing your attachment: ${Cumulix.errorText(error)}`));
            });
    }

    // The storage address takes a plain form post: the handle's fields, then the file. The file goes in as its
    // bytes, read first: a file picked from the disk would reach the program's request hook as a reference to
    // the file only, and the storage would get it empty.
    _send(file, handle) {
        return file.arrayBuffer().then((bytes) => {
            if (this.handle === handle) {
                this._post(new File([bytes], file.name, { type: file.type }), handle);
            }
        }, (error) => this.failed(`the file could not be read (${error.message || error})`));
    }

    _post(file, handle) {
        const form = new FormData();
        for (const [name, value] of Object.entries(handle.fields || {})) {
            form.append(name, value);
        }
        form.append('file', file);
        const request = new XMLHttpRequest();
        this.request = request;
        request.upload.addEventListener('progress', (event) => {
            if (event.lengthComputable && event.total > 0) {
                this._setProgress(Math.round(event.loaded * 100 / event.total));
            }
        });
        request.addEventListener('load', () => {
            if (request.status >= 200 && request.status < 300) {
                this.completed();
            } else {
                this.failed(`${request.status} ${request.statusText}`.trim());
            }
        });
        request.addEventListener('error', () => this.failed('the upload did not reach the storage service'));
        request.open('POST', handle.url, true);
        request.withCredentials = true;
        request.send(form);
    }

    completed() {
        this.request = null;
        this.handle = null;
        this.inProgress = false;
        this._resetProgress();
        this.fileInput.val('').prop('disabled', false);
        this.closeButtons.prop('disabled', false);
        this.uploadButton.hide();
        this.cancelButton.hide();
        this.sizeText.text('');
        Utils.createGritterSuccess('Upload Complete', 'Attachment Uploaded Successfully');
        this.onUploadComplete();
    }

    failed(cause) {
        this.request = null;
        this._setBusy(false);
        Utils.createGritterError('Upload Error',
                                 Utils.escapeHtml(`An error occured uploading your attachment: ${cause}`));
    }

    cancel() {
        if (!this.inProgress || this.handle === null) {
            return Promise.resolve();
        }
        const handle = this.handle;
        const request = this.request;
        this.request = null;
        this.handle = null;
        if (request) {
            request.abort();
        }
        this._setBusy(false);
        this._resetProgress();
        return this._attachmentsRequest(`notes/attachments/${handle.id}`).delete()
            .then(() => 'Upload Successfully Canceled.',
                  () => 'Upload Canceled, but the file may still be listed as an attachment.')
            .then((text) => Utils.createGritterInfo('Upload Canceled', text));
    }

    static readableSize(bytes) {
        const units = ['B', 'KB', 'MB', 'GB', 'TB'];
        let value = Number(bytes);
        let unit = 0;
        while (value >= 1024 && unit < units.length - 1) {
            value /= 1024;
            unit += 1;
        }
        return `${unit === 0 ? value : value.toFixed(1)} ${units[unit]}`;
    }
}
Object.freeze(AddAttachmentModal);
