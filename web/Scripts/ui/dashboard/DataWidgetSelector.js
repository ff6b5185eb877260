// The add-widget pop-up's content: the widget types in the page's selector layout, as icons with titles.
// Holding Ctrl while choosing keeps the pop-up open.
'use strict';

class DataWidgetSelector {
    constructor(onChoose) {
        this.element = jQuery('<div class="data-widget-selector"></div>');
        const types = quennix.widgetTypes;
        for (const row of quennix.widgetSelectorPositions) {
            const line = jQuery('<div class="widget-selector-row"></div>');
            for (const key of row) {
                const type = types[key];
                if (!type) {
                    continue;
                }
                const item = jQuery('<div class="widget-selector-item"></div>').attr('data-widget-type', key)
                    .append(jQuery('<div class="widget-selector-icon"></div>').addClass(`widget-icon-${key}`),
                            jQuery('<div class="widget-selector-title"></div>').text(type.title));
                if (type.enabled) {
                    item.on('click', (event) => onChoose(key, event.ctrlKey));
                } else {
                    item.addClass('disabled');
                }
                line.append(item);
            }
            this.element.append(line);
        }
        this.element.append(jQuery('<div class="widget-selector-footer"></div>')
            .append('Hold ', jQuery('<kbd>Ctrl</kbd>'), ' To Add Multiple Widgets'));
        Object.seal(this);
    }

    clean() {
        this.element.find('.widget-selector-item').off();
    }
}
Object.freeze(DataWidgetSelector);
