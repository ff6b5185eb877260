// The radial gauge: 300 degrees from 35, or the full circle from 0.
'use strict';

var RadialGaugeSC = class RadialGaugeSC extends CanvasGaugeBase {
    constructor(index, grid, gridster, placement) {
        super(index, grid, gridster, placement, quennix.widgetTypes.RadialGauge);
        this.config.visualRange = 'traditionalGauge';
    }

    defaultSize() {
        return { width: 12, height: 12, minWidth: 6, minHeight: 6 };
    }

    get displayElements() {
        return [{ id: 'visualRange', label: 'Visual Range', type: 'Select',
                  values: [{ id: 'traditionalGauge', text: '300&deg;' },
                           { id: 'fullCircleGauge', text: '360&deg;' }] }];
    }

    static sweep(visualRange) {
        return visualRange === 'fullCircleGauge' ? { startAngle: 0, ticksAngle: 360 }
            : { startAngle: 35, ticksAngle: 290 };
    }

    gaugeOptions() {
        return { ...super.gaugeOptions(), ...RadialGaugeSC.sweep(this.config.visualRange), colorNeedle: '#EE3124',
                 colorNeedleEnd: '#EE3124', needleWidth: 3 };
    }

    makeGauge(options) {
        return new RadialGauge(options);
    }
};
