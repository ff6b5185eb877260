// "Input Range": the range (and gain) of a channel group. Where the ranges depend on the excitation voltage, a
// pending voltage rebuilds the list and keeps the choice at the same place in it. A factory-calibrated group shows
// its range as text: its calibration holds only for that range.
'use strict';

class ComponentInputRange extends ChannelTableSettingPart {
    static tableInfo(model) {
        const last = ChannelTableSettingPart.modelIn(model, ComponentInputRange.LAST_MODELS);
        return { key: 'InputRanges', clazz: ComponentChannelTableInputRanges, title: 'Input Range',
                 headerRow: ['Channel(s)', 'Input Range'], subWidget: ComponentInputRange,
                 channelGroupSettings: ['inputRange'], sortOrder: last ? 99 : 2,
                 noteMessage: last ? 'This setting is only used when the Sensor Type is set to Uncompensated.' : null };
    }

    build() {
        this.excitationVoltage = null;
        this.readonly = this.groupCarries('factoryLinearEq', 'factoryUnit');
        this.inputRanges = [];
        this.select = ChannelTableSettingPart.makeSelect('275px').prop('disabled', true)
            .on('change', () => this.selectionChanged(ChannelTableSettingPart.selected(this.select)));
        this.text = jQuery('<span class="channel-table-text input-range-text"></span>');
        this.fillRanges();
        return { controls: jQuery('<span></span>').append(this.readonly ? this.text : this.select) };
    }

    get perVoltage() {
        return Boolean(this.features.supports.inputRangePerExVoltage);
    }

    rangesFor(voltage) {
        const source = this.perVoltage ? this.features.channelInputRangesPerExVoltages[voltage]
            : this.features.channelInputRanges;
        const ranges = source instanceof Map ? source.get(this.channelMask) : null;
        return ranges ? [...ranges] : [];
    }

    static label(range) {
        const labels = VEXA_LABELS.WirelessTypes.InputRange || {};
        return labels[range] || String(range);
    }

    fillRanges() {
        this.inputRanges = this.rangesFor(this.excitationVoltage);
        ChannelTableSettingPart.fillSelect(this.select, this.inputRanges.map(({ range, gain }) => [
            range, ComponentInputRange.label(range),
            gain === null || gain === undefined ? null : `Gain: ${Number(gain.toFixed(3))}`]));
    }

    addUrlParams(keys) {
        super.addUrlParams(keys);
        if (this.perVoltage) {
            keys.push(QN.WirelessNodeConfigKey.excitationVoltage);
        }
    }

    validate() {
        this.inputError = !this.readonly && ChannelTableSettingPart.selected(this.select) === null
            ? 'Invalid selection' : null;
        this.showErrors();
    }

    showValue() {
        ChannelTableSettingPart.showSelected(this.select, this.value);
        this.text.text(this.value === null ? '' : ComponentInputRange.label(this.value));
    }

    readConfig(configMap) {
        const voltageKey = QN.WirelessNodeConfigKey.excitationVoltage;
        if (this.perVoltage && configMap.has(voltageKey)) {
            this.excitationVoltage = configMap.get(voltageKey);
            this.fillRanges();
        }
        if (configMap.has(this.configKey)) {
            this.value = configMap.get(this.configKey);
            this.showValue();
            this.select.prop('disabled', false);
            this.baseline();
            this.validate();
        }
        this.readOutputMode(configMap);
    }

    selectionChanged(range) {
        const result = this.userChanged(range);
        this.parent.parent.notifyInputRangeChanged(this.channelMask);
        return result;
    }

    getInputRange() {
        return { mask: this.channelMask, inputRange: this.value };
    }

    gainOf(range) {
        const found = this.inputRanges.find((entry) => entry.range === range);
        return found ? found.gain : null;
    }

    addConfig(changes) {
        changes.set(this.configKey, { channelMask: this.channelMask, configKey: QN.WirelessNodeConfigKey.inputRange,
                                      inputRange: this.value, gain: this.gainOf(this.value) });
    }

    // A pending excitation voltage brings other ranges: the choice keeps its place in the new list.
    onConfigChanged(changes) {
        let changedItself = false;
        const record = changes.get(QN.WirelessNodeConfigKey.excitationVoltage);
        const voltage = record ? record.excitationVoltage : null;
        if (this.perVoltage && voltage !== null && voltage !== undefined && voltage !== this.excitationVoltage) {
            const position = this.inputRanges.findIndex((entry) => entry.range === this.value);
            this.excitationVoltage = voltage;
            this.fillRanges();
            const next = position < 0 ? undefined : this.inputRanges[position];
            this.value = next ? next.range : VEXA.WirelessTypes.InputRange.range_invalid;
            this.showValue();
            this.changed = 1;
            this.validate();
            changedItself = true;
        }
        return this.readOutputMode(changes) || changedItself;
    }
}
ComponentInputRange.SETTING = 'inputRange';
ComponentInputRange.ISSUE = 'INPUT_RANGE';
ComponentInputRange.FOLLOWS_OUTPUT_MODE = true;
ComponentInputRange.LAST_MODELS = Object.freeze(['ombrix200_oem', 'ombrix200_oem_ufl', 'ombrix200', 'fennow200']);
Wireless.Configure.Component.InputRange = ComponentInputRange;
Object.freeze(ComponentInputRange);
