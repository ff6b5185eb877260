// A stacked navigation list of page sections, each followed by the widgets it holds.
'use strict';

class Sidebar {
    constructor() {
        this.element = jQuery('<div class="bs-docs-sidebar"></div>');
        this.list = jQuery('<ul id="sidebar" class="nav nav-stacked"></ul>');
        this.element.append(this.list);
        Object.seal(this);
    }

    static _link(id, name) {
        return jQuery('<a></a>').attr('href', `#${id}`).attr('title', name).css('white-space', 'nowrap').text(name);
    }

    addItems(items) {
        for (const item of items) {
            const entry = jQuery('<li></li>').append(Sidebar._link(item.id, item.name));
            const widgets = (item.widgets || []).filter((widget) => widget.id !== null);
            if (widgets.length > 0) {
                const nested = jQuery('<ul class="nav nav-stacked"></ul>');
                for (const widget of widgets) {
                    nested.append(jQuery('<li></li>').append(Sidebar._link(widget.id, widget.name)));
                }
                entry.append(nested);
            }
            this.list.append(entry);
        }
    }

    clean() {
        this.element.remove();
    }
}
Object.freeze(Sidebar);
