// Grey overlays over part of the page: "disabled" (no-drop cursor) or "loading" (wait cursor).
'use strict';

class UiBlocker {
    static _block(element, zIndex, message, cursor) {
        if (element.data('blockUI.isBlocked')) {
            return;
        }
        element.block({
            message: message,
            baseZ: zIndex,
            overlayCSS: { backgroundColor: '#fff', opacity: 0.5, cursor: cursor },
            css: { cursor: cursor },
        });
    }

    static blockAsDisabled(element, zIndex = 999, message = null) {
        UiBlocker._block(element, zIndex, message, 'no-drop');
    }

    static blockAsLoading(element, zIndex = 999, message = null) {
        UiBlocker._block(element, zIndex, message, 'wait');
    }

    static unblock(element) {
        element.unblock();
    }
}
Object.freeze(UiBlocker);
Object.freeze(UiBlocker.prototype);
