// A pop-up under a button that holds one content element; a click outside it closes it.
'use strict';

class MenuPopup {
    constructor(anchor, content) {
        this.anchor = jQuery(anchor);
        this.content = content;
        this.onClose = null;
        this.element = jQuery('<div class="menu-popup"></div>').append(content.element);
        const offset = this.anchor.offset() || { top: 0, left: 0 };
        this.element.css({ position: 'absolute', top: offset.top + this.anchor.outerHeight() + 4, left: offset.left,
                           zIndex: 1050 });
        jQuery('body').append(this.element);
        this.element.on('mousedown click', (event) => event.stopPropagation());
        this._outside = () => this.close();
        // Bound after this turn, so that the click that opened the pop-up does not close it again.
        this._bindTimer = setTimeout(() => jQuery(document).on('click', this._outside), 0);
        Object.seal(this);
    }

    close() {
        clearTimeout(this._bindTimer);
        jQuery(document).off('click', this._outside);
        this.element.remove();
        if (typeof this.content.clean === 'function') {
            this.content.clean();
        }
        if (this.onClose) {
            const onClose = this.onClose;
            this.onClose = null;
            onClose();
        }
    }
}
Object.freeze(MenuPopup);
