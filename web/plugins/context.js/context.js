// Context menus drawn as Bootstrap drop-down menus: context.init (settings), context.attach (selector, menu),
// context.destroy (selector). A menu is a list of {header}, {divider: true} and {text, href, action, subMenu}.
(function (window) {
    'use strict';
    const $ = window.jQuery;
    let options = { fadeSpeed: 100, above: 'auto', preventDoubleContext: true, compress: false };
    let nextId = 0;
    const attached = new Map(); // selector -> { menu, show }

    function buildMenu(items, id, isSubMenu) {
        const menu = $('<ul class="dropdown-menu dropdown-context"></ul>');
        if (isSubMenu) {
            menu.addClass('dropdown-context-sub');
        } else {
            menu.attr('id', 'dropdown-' + id);
        }
        for (const item of items) {
            if (item.divider) {
                menu.append('<li class="divider"></li>');
            } else if (item.header) {
                menu.append($('<li class="nav-header"></li>').text(item.header));
            } else {
                const link = $('<a></a>').attr('href', item.href || '#').text(item.text);
                if (item.target) {
                    link.attr('target', item.target);
                }
                const entry = $('<li></li>').append(link);
                if (typeof item.action === 'function') {
                    link.on('click', (event) => {
                        event.preventDefault();
                        item.action(event);
                        $('.dropdown-context').hide();
                    });
                }
                if (item.subMenu) {
                    entry.addClass('dropdown-submenu').append(buildMenu(item.subMenu, id, true));
                }
                menu.append(entry);
            }
        }
        return menu;
    }

    const context = {
        init(settings) {
            options = Object.assign(options, settings);
            $(document).on('click.contextjs', () => $('.dropdown-context').fadeOut(options.fadeSpeed));
        },
        settings(settings) {
            options = Object.assign(options, settings);
        },
        // One menu per selector: attaching again replaces the earlier menu. The menus are kept here, not on the
        // element: a screen that redraws its element would otherwise leave each earlier menu hidden in the page.
        attach(selector, items) {
            context.destroy(selector);
            const id = nextId++;
            const menu = buildMenu(items, id, false).appendTo('body');
            const show = function (event) {
                event.preventDefault();
                event.stopPropagation();
                $('.dropdown-context:not(.dropdown-context-sub)').hide();
                const above = options.above === true ||
                              (options.above === 'auto' && event.pageY + menu.height() > $(window).height());
                menu.css({ top: above ? event.pageY - menu.height() - 10 : event.pageY - 13, left: event.pageX - 13 })
                    .toggleClass('dropdown-context-up', above)
                    .fadeIn(options.fadeSpeed);
            };
            $(document).on('contextmenu.contextjs', selector, show);
            attached.set(selector, { menu, show });
        },
        destroy(selector) {
            const entry = attached.get(selector);
            if (entry) {
                $(document).off('contextmenu.contextjs', selector, entry.show);
                entry.menu.remove();
                attached.delete(selector);
            }
        },
    };
    window.context = context;
})(window);
