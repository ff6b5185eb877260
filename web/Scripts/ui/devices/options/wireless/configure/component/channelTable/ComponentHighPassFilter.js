// "High Pass Filter": removes the steady part of the signal; not used by channels the output mode disables.
'use strict';

class ComponentHighPassFilter extends ChannelTableSelectPart {
    static tableInfo() {
        return { key: 'HighPassFilters', clazz: ComponentChannelTable, title: 'High Pass Filter',
                 headerRow: ['Channel(s)', 'Setting'], subWidget: ComponentHighPassFilter,
                 channelGroupSettings: ['highPassFilter'], sortOrder: 4 };
    }

    choices() {
        return ChannelTableSelectPart.labelled(this.features.highPassFilters,
                                               VEXA_LABELS.WirelessTypes.HighPassFilter);
    }

    showErrors() {
        this.tabContent.toggleClass('has-error', this.errorCount > 0);
    }
}
ComponentHighPassFilter.SETTING = 'highPassFilter';
ComponentHighPassFilter.ISSUE = 'HIGH_PASS_FILTER';
ComponentHighPassFilter.WIDTH = '150px';
ComponentHighPassFilter.FOLLOWS_OUTPUT_MODE = true;
Wireless.Configure.Component.HighPassFilter = ComponentHighPassFilter;
Object.freeze(ComponentHighPassFilter);
