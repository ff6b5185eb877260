// The thermometer: a linear gauge with a red bar and a bulb at its start.
'use strict';

var Thermometer = class Thermometer extends LinearGaugeSC {
    constructor(index, grid, gridster, placement) {
        super(index, grid, gridster, placement, quennix.widgetTypes.Thermometer);
    }

    defaultSize() {
        return { width: 6, height: 12, minWidth: 6, minHeight: 6 };
    }

    gaugeOptions() {
        return { ...super.gaugeOptions(), colorBarProgress: '#EE3124', barWidth: 10, barBeginCircle: 17 };
    }
};
