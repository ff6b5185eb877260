// "Low Pass Filter": a filter that allows less than the node's sample rate lowers the rate in the same request.
'use strict';

class ComponentLowPassFilter extends RateLimitedSelectPart {
    static tableInfo(model) {
        const note = ChannelTableSettingPart.modelIn(model, ComponentLowPassFilter.OVERRIDE_NOTE_MODELS)
            ? 'The Sample Rate setting may override the Low Pass Filter setting. Please see the datasheet for details.'
            : null;
        const sinc = ChannelTableSettingPart.modelIn(model, ComponentLowPassFilter.SINC4_MODELS);
        return { key: 'LowPassFilters', clazz: ComponentChannelTableLowPassFilter, title: 'Low Pass Filter',
                 headerRow: ['Channel(s)', 'Filter Cutoff'], subWidget: ComponentLowPassFilter,
                 channelGroupSettings: ['lowPassFilter'], sortOrder: 3, noteMessage: note,
                 tooltipHtml: sinc ? ComponentLowPassFilter.SINC4_HELP : ComponentLowPassFilter.HELP };
    }

    build() {
        this.makeRateLimit((html) => (html ? this.parent.addSampleRateMessage(html)
            : this.parent.removeSampleRateMessage()));
        return super.build();
    }

    choices() {
        return ChannelTableSelectPart.labelled(this.features.lowPassFilters, VEXA_LABELS.WirelessTypes.Filter);
    }

    askMaxRate(value) {
        const limit = this.rateLimit;
        return this.screen.sensor.api_maxSampleRateForLowPassFilter(
            this.screen.baseStation.name, value, limit.samplingMode, limit.dataCollectionMethod, limit.dataMode,
            limit.activeChannels);
    }

    onConfigChanged(changes) {
        const rateKey = QN.WirelessNodeConfigKey.sampleRate;
        if (changes.has(rateKey)) {
            const rate = changes.get(rateKey);
            if (SampleRateLimit.isAbove(this.rateLimit.originalSampleRate, rate)) {
                this.parent.addSampleRateMessage(SampleRateLimit.note(rate));
            } else {
                this.parent.removeSampleRateMessage();
            }
        } else {
            this.rateLimit.clear();
        }
        return super.onConfigChanged(changes);
    }
}
ComponentLowPassFilter.SETTING = 'lowPassFilter';
ComponentLowPassFilter.ISSUE = 'LOW_PASS_FILTER';
ComponentLowPassFilter.WIDTH = '240px';
ComponentLowPassFilter.FOLLOWS_OUTPUT_MODE = true;
ComponentLowPassFilter.ASKS_ACTIVE_CHANNELS = true;
ComponentLowPassFilter.HELP = 'The filter passes the signal below its cutoff; the cutoff is its -3 dB corner. ' +
    'A cutoff of half the sample rate or less is recommended.';
ComponentLowPassFilter.SINC4_HELP = 'A SINC4 digital low-pass filter. Higher cutoffs settle faster and give a ' +
    'longer battery life; lower cutoffs give less noise. The slow settings are not available at the fastest ' +
    'sample rates.';
ComponentLowPassFilter.OVERRIDE_NOTE_MODELS = Object.freeze([
    'nimbo201', 'nimbo201_fullbridge', 'nimbo201_hbridge_1K', 'nimbo201_hbridge_348', 'nimbo201_qbridge_1K',
    'nimbo201_qbridge_348', 'nimbo210_fullbridge', 'nimbo210_qbridge_3K']);
ComponentLowPassFilter.SINC4_MODELS = Object.freeze([
    'joskar200', 'kestro200', 'kestro200_hbridge_1K', 'kestro200_hbridge_350', 'kestro200_hbridge_120',
    'kestro200_qbridge_1K', 'kestro200_qbridge_350', 'kestro200_qbridge_120', 'kestro200_oem', 'kestro200_oem_ufl',
    'kestro200_oem_hbridge_1K', 'kestro200_oem_hbridge_1K_ufl', 'kestro200_oem_hbridge_120',
    'kestro200_oem_hbridge_120_ufl', 'kestro200_oem_hbridge_350', 'kestro200_oem_hbridge_350_ufl',
    'kestro200_oem_qbridge_1K', 'kestro200_oem_qbridge_1K_ufl', 'kestro200_oem_qbridge_120',
    'kestro200_oem_qbridge_120_ufl', 'kestro200_oem_qbridge_350', 'kestro200_oem_qbridge_350_ufl', 'ombrix200_oem',
    'ombrix200_oem_ufl', 'ombrix200', 'fennow200']);
Wireless.Configure.Component.LowPassFilter = ComponentLowPassFilter;
Object.freeze(ComponentLowPassFilter);
