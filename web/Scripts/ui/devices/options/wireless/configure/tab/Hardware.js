// The "Hardware" tab: lets the hardware offset rows use the input range of their channels.
'use strict';

class ConfigureTabHardware extends Wireless.Configure.Tab.Base {
    getInputRange(offsetMask) {
        return this.widgets.get('ComponentChannelTableInputRanges').getInputRange(offsetMask);
    }

    notifyInputRangeChanged(inputRangeMask) {
        const offsets = this.widgets.get('ComponentChannelTableHardwareOffsets');
        if (offsets) {
            offsets.notifyInputRangeChanged(inputRangeMask);
        }
    }
}
Wireless.Configure.Tab.Hardware = ConfigureTabHardware;
Object.freeze(ConfigureTabHardware);
