// The linear gauge: needle and bar on the left of a horizontal or vertical scale.
'use strict';

var LinearGaugeSC = class LinearGaugeSC extends CanvasGaugeBase {
    constructor(index, grid, gridster, placement, type = quennix.widgetTypes.LinearGauge) {
        super(index, grid, gridster, placement, type);
    }

    gaugeOptions() {
        return { ...super.gaugeOptions(), needleType: 'line', needleWidth: 3, colorNeedle: '#EE3124',
                 colorNeedleEnd: '#EE3124', colorBarProgress: '#00A98F', colorBar: '#EEE', barWidth: 5,
                 ticksWidth: 35, ticksWidthMinor: 20, fontValueSize: 15, fontUnitsSize: 20, tickSide: 'left',
                 numberSide: 'left', needleSide: 'left', barBeginCircle: false };
    }

    makeGauge(options) {
        return new LinearGauge(options);
    }
};
