// One row of a per-channel table of the node configuration screen: one channel group, the key of the table's
// setting with the group's mask. Subclasses build the controls (`init`) and answer the field protocol.
'use strict';

class ComponentChannelTablePart extends Wireless.Configure.Component.Part {
    constructor(channelMask, configKey, groupName, parentTable) {
        super(configKey);
        this.channelMask = channelMask;
        this.groupName = groupName;
        this.parent = parentTable;
        this.lastEnabledChannel = ComponentChannelTablePart.lastChannel(channelMask);
        this.warnings = 0;
        const { tabContentLabelSize = 3, tabContent = null, ui = {}, value = null } = this.init() || {};
        this.ui = ui;
        this.value = value;
        const width = Math.max(1, Math.min(11, tabContentLabelSize));
        this.tabContent = jQuery('<div class="row channel-table-row"></div>').attr('channel-mask', channelMask).append(
            jQuery('<div class="channel-table-group"></div>').addClass(`col-sm-${width}`).append(
                jQuery('<span class="hidden-xs"></span>').text(groupName),
                jQuery('<span class="visible-xs-inline"></span>').text(`Channel(s): ${groupName}`)),
            jQuery('<div class="channel-table-controls"></div>').addClass(`col-sm-${12 - width}`).append(tabContent));
    }

    // The number of the highest channel in the mask (bit n-1 is channel n), 0 for none.
    static lastChannel(mask) {
        let last = 0;
        for (let bit = 0; bit < 16; bit++) {
            if (mask & (1 << bit)) {
                last = bit + 1;
            }
        }
        return last;
    }

    init() {
        return {};
    }

    setup() {}

    get warningCount() {
        return this.warnings;
    }

    set warningCount(value) {
        this.warnings = value;
    }

    clearAllErrors() {
        this.errorCount = 0;
    }

    readConfig() {}

    addConfig(changes) {
        changes.set(this.configKey, this.value);
    }

    clean() {
        this.tabContent.remove();
    }
}
Wireless.Configure.Component.ChannelTablePart = ComponentChannelTablePart;
