// A Bootstrap alert inside a form: success, info, warning or danger. A message of the same kind only changes the
// text; another kind replaces the alert.
'use strict';

class InlineAlert {
    constructor(parent) {
        this.parentElement = jQuery(parent);
        this.alertElement = null;
        this.alertContent = null;
        this.type = null;
        Object.seal(this);
    }

    _set(type, content, show) {
        if (this.type !== type || this.alertElement === null) {
            this._remove();
            this.type = type;
            this.alertContent = jQuery('<span class="alert-content"></span>');
            this.alertElement = jQuery(`<div class="inline-alert alert alert-${type}"></div>`).hide();
            this.alertElement.append(this.alertContent);
            this.parentElement.append(this.alertElement);
        }
        this.alertContent.html(content);
        if (show !== false) {
            this.alertElement.slideDown(100);
        }
        return this;
    }

    Success(content, show = true) {
        return this._set('success', content, show);
    }

    Info(content, show = true) {
        return this._set('info', content, show);
    }

    Warning(content, show = true) {
        return this._set('warning', content, show);
    }

    Error(content, show = true) {
        return this._set('danger', content, show);
    }

    show(time = 0) {
        if (this.alertElement) {
            this.alertElement.slideDown(time);
        }
    }

    hide(time = 0) {
        if (this.alertElement) {
            this.alertElement.slideUp(time);
        }
    }

    getAlertContent() {
        return this.alertContent;
    }

    setPopover(text, isError) {
        if (this.alertElement) {
            Popover.addHoverTop(this.alertElement, text, isError, 'md-large');
        }
    }

    clearPopover() {
        if (this.alertElement) {
            Popover.clear(this.alertElement);
        }
    }

    _remove() {
        if (this.alertElement) {
            this.clearPopover();
            this.alertElement.remove();
        }
        this.alertElement = null;
        this.alertContent = null;
        this.type = null;
    }

    clean() {
        this._remove();
    }
}
Object.freeze(InlineAlert);
