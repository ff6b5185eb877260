// "Anti-Aliasing Filter": the cutoff of the filter before the converter.
'use strict';

class ComponentAntiAliasingFilter extends ChannelTableSelectPart {
    static tableInfo() {
        return { key: 'AntiAliasingFilters', clazz: ComponentChannelTable, title: 'Anti-Aliasing Filter',
                 headerRow: ['Channel(s)', 'Filter Cutoff'], subWidget: ComponentAntiAliasingFilter,
                 channelGroupSettings: ['antiAliasingFilter'], sortOrder: 5 };
    }

    choices() {
        return ChannelTableSelectPart.labelled(this.features.antiAliasingFilters, VEXA_LABELS.WirelessTypes.Filter);
    }

    showErrors() {
        this.tabContent.toggleClass('has-error', this.errorCount > 0);
    }
}
ComponentAntiAliasingFilter.SETTING = 'antiAliasingFilter';
ComponentAntiAliasingFilter.ISSUE = 'ANTI_ALIASING_FILTER';
ComponentAntiAliasingFilter.WIDTH = '150px';
Wireless.Configure.Component.AntiAliasingFilter = ComponentAntiAliasingFilter;
Object.freeze(ComponentAntiAliasingFilter);
