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
// addHoverLeft ... addHoverBottom show on mouse enter; addClickLeft ... addClickBottom show and hide by click.
for (const position of ['Left', 'Top', 'Right', 'Bottom']) {
    for (const [kind, onClick] of [['Hover', false], ['Click', true]]) {
        Popover[`add${kind}${position}`] = (element, content, isError, size) =>
            Popover._add(element, content, isError, size, position.toLowerCase(), onClick);
    }
}
Object.freeze(Popover);
Object.freeze(Popover.prototype);
