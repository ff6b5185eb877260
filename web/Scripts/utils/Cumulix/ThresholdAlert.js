// An alert raised when a channel's value crosses a threshold. The threshold is kept in the channel's stored
// units and shown in its display units.
'use strict';

class ThresholdAlert extends Alert {
    static get TITLE() {
        return 'Threshold Alert';
    }

    constructor(device, json = {}) {
        super(device, json);
        this.type = json.type || 'greater';
        this.deactivationPeriod = json.deactivationPeriod ?? 10;
        this.unit = null;
    }

    get kind() {
        return 'threshold';
    }

    static defaultMessages() {
        return ThresholdAlert.DEFAULT_MESSAGES;
    }

    // The channel's current display unit, for showing the threshold.
    init() {
        return super.init().then(() => {
            this.unit = ThresholdAlert.unitOf(this.channel);
            return this;
        });
    }

    static unitOf(channel) {
        const stream = channel && channel.streams ? channel.streams[Stream.TYPE_TIMESERIES] : null;
        return stream ? CloudNodeCalibration.fromUnitObj(stream.unit) : null;
    }

    get displayThreshold() {
        return this.unit ? this.unit.calibrateValue(Number(this.threshold)) : this.threshold;
    }

    get conditionText() {
        const shown = this.displayThreshold;
        const value = typeof shown === 'number' && Number.isFinite(shown) ? Number(shown.toPrecision(12)) : shown;
        return ` ${ThresholdAlert.TYPE_SYMBOLS[this.type] || this.type} ${value}`;
    }

    apply(changes) {
        super.apply(changes);
        if (Object.prototype.hasOwnProperty.call(changes, 'channelName')) {
            this.unit = ThresholdAlert.unitOf(this.channel);
        }
    }

    duplicate() {
        return { ...super.duplicate(), type: this.type, deactivationPeriod: this.deactivationPeriod };
    }
}
ThresholdAlert.TYPE_SYMBOLS = Object.freeze({ greater: '>', greaterEqual: '>=', less: '<', lessEqual: '<=' });
ThresholdAlert.DEFAULT_MESSAGES = Object.freeze({
    activation: Object.freeze({
        subject: '{device.name} Threshold Alert',
        message: ['Threshold exceeded on {sensor.label}-{sensor.channel.label} at {alert.triggered.datetime} ' +
                  '({alert.triggered.duration} ago)',
        'Threshold: {alert.threshold} {sensor.channel.units}',
        'Peak Value: {alert.peakValue} {sensor.channel.units}',
        '{alert.link}'].join('\n'),
    }),
    reminder: Object.freeze({
        subject: '{device.name} Alert Reminder',
        message: ['Threshold exceeded on {sensor.label}-{sensor.channel.label} at {alert.triggered.datetime} ' +
                  '({alert.triggered.duration} ago)',
        'Threshold: {alert.threshold} {sensor.channel.units}',
        'Peak: {alert.peakValue} {sensor.channel.units} @ {alert.peakValue.datetime} ({alert.peakValue.duration} ago)',
        '{alert.link}'].join('\n'),
    }),
    deactivation: Object.freeze({
        subject: '{device.name} Alert Deactivated',
        message: ['{sensor.label}-{sensor.channel.label} alert deactivated', '{alert.link}'].join('\n'),
    }),
});
Object.freeze(ThresholdAlert);
