// "Filter Settling Time": a longer settling time may lower the node's sample rate in the same request.
'use strict';

class ComponentFilterSettlingTime extends RateLimitedSelectPart {
    static tableInfo() {
        return { key: 'FilterSettlingTimes', clazz: ComponentChannelTable, title: 'Filter Settling Time',
                 headerRow: ['Channel(s)', 'Value'], subWidget: ComponentFilterSettlingTime,
                 channelGroupSettings: ['filterSettlingTime'], sortOrder: 1010 };
    }

    build() {
        this.makeRateLimit((html) => this.setWarning(html));
        return super.build();
    }

    choices() {
        const times = VEXA.WirelessTypes.SettlingTime;
        return ComponentFilterSettlingTime.CHOICES.map(([name, label]) => [times[name], label]);
    }

    askMaxRate(value) {
        const limit = this.rateLimit;
        return this.screen.sensor.api_maxSampleRateForSettlingTime(
            this.screen.baseStation.name, value, limit.samplingMode, limit.dataCollectionMethod, limit.dataMode);
    }

    // The rate the whole request writes is the one this row's note names.
    onConfigChanged(changes) {
        const rateKey = QN.WirelessNodeConfigKey.sampleRate;
        if (changes.has(rateKey) && this.rateLimit.newSampleRate !== null) {
            this.rateLimit.newSampleRate = changes.get(rateKey);
            this.setWarning(SampleRateLimit.note(this.rateLimit.newSampleRate));
        }
        return false;
    }
}
ComponentFilterSettlingTime.SETTING = 'filterSettlingTime';
ComponentFilterSettlingTime.ISSUE = 'FILTER_SETTLING_TIME';
ComponentFilterSettlingTime.WIDTH = '300px';
ComponentFilterSettlingTime.CHOICES = Object.freeze([
    ['4ms', '4 milliseconds (fastest settling)'], ['8ms', '8 milliseconds'], ['16ms', '16 milliseconds'],
    ['32ms', '32 milliseconds'], ['40ms', '40 milliseconds'], ['48ms', '48 milliseconds'],
    ['60ms', '60 milliseconds'], ['101ms_90db', '101 milliseconds (90db [60Hz Rejection])'],
    ['120ms_80db', '120 milliseconds (80db [50Hz Rejection])'],
    ['120ms_65db', '120 milliseconds (65db [50+60Hz Rejection])'],
    ['160ms_69db', '160 milliseconds (69db [50+60Hz Rejection])'], ['200ms', '200 milliseconds (highest resolution)']]);
Wireless.Configure.Component.FilterSettlingTime = ComponentFilterSettlingTime;
Object.freeze(ComponentFilterSettlingTime);
