// The "Are you sure?" bubble beside a delete button: its Delete button runs the callback, any other click
// closes it.
'use strict';

class ConfirmMenu {
    constructor(element, id, onDelete, useHelper = true) {
        this.element = jQuery(element);
        this.id = id;
        this.onDelete = onDelete;
        this.popup = jQuery('<div class="confirm-popup-grid"></div>').attr('id', id);
        this.popup.append('<p>Are you sure?</p>');
        this.popup.append(
            jQuery('<button type="button" class="btn btn-danger"><i class="icon icon-trash"></i> Delete</button>'));
        this.helper = jQuery('<div class="confirm-popup-helper"></div>');
        jQuery('body').append(this.popup, this.helper);

        this._onDeleteClick = (event) => this.delete(event);
        this._onDocumentClick = () => this.clean();
        this.deleteButtons = jQuery('.confirm-popup-grid > button').on('click', this._onDeleteClick);
        // Bound after this turn, so that the click that opened the bubble does not close it again.
        this._bindTimer = setTimeout(() => jQuery(document).on('click', this._onDocumentClick), 0);
        this.popup.on('click', (event) => event.stopPropagation());

        // The bubble sits 15 px right of the element; the pointer fills the gap between them.
        const tetherOptions = (target, offset) => ({
            element: target[0],
            target: this.element[0],
            attachment: 'middle left',
            targetAttachment: 'middle right',
            offset: offset,
            constraints: [{ to: document.querySelector('body > .wrapper') || 'window', pin: true }],
        });
        this.popupTether = new Tether(tetherOptions(this.popup, '0 -15px'));
        this.helperTether = new Tether(tetherOptions(this.helper, '0 -5px'));
        if (useHelper) {
            this.helperTether.position();
        } else {
            this.helper.hide();
        }
        this.popupTether.position();
    }

    delete(event) {
        if (event) {
            event.stopPropagation();
        }
        if (this.onDelete) {
            this.onDelete();
        }
        this.clean();
    }

    clean() {
        clearTimeout(this._bindTimer);
        if (this.popupTether) {
            this.popupTether.destroy();
            this.helperTether.destroy();
            this.popupTether = null;
            this.helperTether = null;
        }
        this.deleteButtons.off('click', this._onDeleteClick);
        jQuery(document).off('click', this._onDocumentClick);
        this.popup.remove();
        this.helper.remove();
    }

    destroy() {
        console.warn(`Using ${this.constructor.name}#destroy to clean. Use Utils#clean.`);
        this.clean();
    }
}
