// Tooltips and popovers on page elements, shown on hover or on click, in the light or the error skin.
'use strict';

class Popover {
    static _add(element, content, isError, size, position, onClick) {
        const target = jQuery(element);
        target.addClass('qn-popover-target');
        const created = Tipped.create(target[0], content, {
            position: position,
            showOn: onClick ? 'click' : 'mouseenter',
            hideOn: onClick ? 'click' : 'mouseleave',
            size: size || 'medium',
            skin: isError === true ? 'error' : 'light',
            hideOnClickOutside: true,
            hideOthers: true,
            fadeOut: 0,
            onShow: () => target.addClass('qn-popover-target'),
        });
        return { created: created, clean: () => Popover.clear(target) };
    }

    static addHoverLeft(element, content, isError, size) {
        return Popover._add(element, content, isError, size, 'left', false);
    }

    static addHoverTop(element, content, isError, size) {
        return Popover._add(element, content, isError, size, 'top', false);
    }

    static addHoverRight(element, content, isError, size) {
        return Popover._add(element, content, isError, size, 'right', false);
    }

    static addHoverBottom(element, content, isError, size) {
        return Popover._add(element, content, isError, size, 'bottom', false);
    }

    static addClickLeft(element, content, isError, size) {
        return Popover._add(element, content, isError, size, 'left', true);
    }

    static addClickTop(element, content, isError, size) {
        return Popover._add(element, content, isError, size, 'top', true);
    }

    static addClickRight(element, content, isError, size) {
        return Popover._add(element, content, isError, size, 'right', true);
    }

    static addClickBottom(element, content, isError, size) {
        return Popover._add(element, content, isError, size, 'bottom', true);
    }

    static clear(element) {
        const target = jQuery(element);
        if (target.hasClass('qn-popover-target')) {
            target.removeClass('qn-popover-target');
            Tipped.remove(target[0]);
        }
    }

    static hideAll() {
        Tipped.hideAll();
    }
}
Object.freeze(Popover);
Object.freeze(Popover.prototype);
