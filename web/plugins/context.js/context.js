// Context menus drawn as Bootstrap drop-down menus: context.init (settings), context.attach (selector, menu),
// context.destroy (selector). A menu is a list of {header}, {divider: true} and {text, href, action, subMenu}.
(function (window) {
    'use strict';
    const $ = window.jQuery;
    let options = { fadeSpeed: 100, above: 'auto', preventDoubleContext: true, compress: false };
    let nextId = 0;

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
        attach(selector, items) {
            const id = nextId++;
            const menu = buildMenu(items, id, false).appendTo('body');
            $(document).on('contextmenu.contextjs', selector, function (event) {
                event.preventDefault();
                event.stopPropagation();
                $('.dropdown-context:not(.dropdown-context-sub)').hide();
                const above = options.above === true ||
                              (options.above === 'auto' && event.pageY + menu.height() > $(window).height());
                menu.css({ top: above ? event.pageY - menu.height() - 10 : event.pageY - 13, left: event.pageX - 13 })
                    .toggleClass('dropdown-context-up', above)
                    .fadeIn(options.fadeSpeed);
            });
            $(selector).data('contextjs-menu', menu);
        },
        destroy(selector) {
            $(document).off('contextmenu.contextjs', selector);
            const menu = $(selector).data('contextjs-menu');
            if (menu) {
                menu.remove();
            }
        },
    };
    window.context = context;
})(window);
