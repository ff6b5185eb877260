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

// A row for one setting key of its group (the setting's key OR the group's mask), with an error and a warning
// label, that owns the issue of its option for its mask. `changed` is 1 while the value differs from the one read
// (or last applied), so an edit back to it withdraws the change.
class ChannelTableSettingPart extends ComponentChannelTablePart {
    static createRow(group, table) {
        const key = (QN.WirelessNodeConfigKey[this.SETTING] | group.mask) >>> 0;
        return new this(group.mask, key, group.name, table);
    }

    init() {
        this.errorLabel = jQuery('<div class="channel-table-error text-danger"></div>');
        this.warningLabel = jQuery('<div class="channel-table-warning text-warning"></div>');
        this.inputError = null;
        this.issueError = null;
        this.originalValue = null;
        const { controls, value = null, labelSize = 3 } = this.build();
        return { tabContentLabelSize: labelSize, tabContent: [controls, this.errorLabel, this.warningLabel],
                 ui: {}, value };
    }

    // { controls, value, labelSize } of the row.
    build() {
        return { controls: null };
    }

    get features() {
        return this.parent.features;
    }

    get screen() {
        return this.parent.parent.parent;
    }

    get model() {
        const info = this.screen && this.screen.vexaInfo;
        return info ? info.modelNumber : null;
    }

    static modelIn(model, names) {
        const models = VEXA.WirelessModels.NodeModel;
        return names.some((name) => models[name] === model);
    }

    get group() {
        return [...this.features.channelGroups].find((group) => group.mask === this.channelMask) || null;
    }

    groupCarries(...names) {
        const group = this.group;
        return Boolean(group) && names.every((name) => group.channelGroupSettings.has(
            VEXA.WirelessTypes.ChannelGroupSetting[name]));
    }

    get errorCount() {
        return (this.inputError === null ? 0 : 1) + (this.issueError === null ? 0 : 1);
    }

    set errorCount(value) {
        if (value === 0) {
            this.inputError = null;
            this.issueError = null;
            this.showErrors();
        }
    }

    showErrors() {
        const text = this.inputError || this.issueError || '';
        this.errorLabel.text(text);
        this.tabContent.toggleClass('has-error', this.errorCount > 0);
    }

    setWarning(html) {
        this.warningLabel.html(html || '');
    }

    // Sets `inputError` from the controls.
    validate() {
        this.showErrors();
    }

    clearAllErrors() {
        this.issueError = null;
        this.validate();
    }

    matchConfigIssue(issue) {
        if (issue.id !== VEXA.ConfigIssue.ConfigOption[this.constructor.ISSUE] || issue.channelMask !== this.channelMask) {
            return false;
        }
        // Rows that show no text still count the issue.
        this.issueError = issue.description || ' ';
        this.showErrors();
        this.onIssue(issue);
        return true;
    }

    onIssue() {}

    markChanged() {
        this.changed = ChannelTableSettingPart.same(this.value, this.originalValue) ? 0 : 1;
    }

    static same(a, b) {
        return a === b || (a !== null && b !== null && typeof a === 'object' && JSON.stringify(a) === JSON.stringify(b));
    }

    baseline() {
        this.originalValue = this.value;
        this.changed = 0;
    }

    // A user's edit: without an input error the value becomes the change, then the screen verifies.
    userChanged(value) {
        this.issueError = null;
        this.validate();
        if (this.inputError === null) {
            this.value = value;
            this.markChanged();
        }
        return this.verify();
    }

    verify() {
        return this.parent.verifyConfig();
    }

    // A backend question an edit waits on before verifying counts as part of the screen's verification.
    pending(promise) {
        const screen = this.screen;
        if (screen) {
            screen.verifying = promise;
        }
        return promise;
    }

    onConfigApplied() {
        this.baseline();
    }

    // Whether the sensor output mode disables a channel of this row.
    disabledByOutputMode(mode) {
        if (typeof NodeConfigSensorOutputMode === 'undefined') {
            return false;
        }
        const ids = NodeConfigSensorOutputMode.getDisabledChannelIds(mode, this.model, this.features.channels);
        return [...ids].some((id) => (this.channelMask & (1 << (id - 1))) !== 0);
    }

    // The control a sensor output mode disables, for rows whose class sets FOLLOWS_OUTPUT_MODE.
    outputModeControl() {
        return this.select;
    }

    // The answer is whether the mode in the map changed the row.
    readOutputMode(configMap) {
        const key = QN.WirelessNodeConfigKey.sensorOutputMode;
        if (!this.constructor.FOLLOWS_OUTPUT_MODE || !configMap.has(key)) {
            return false;
        }
        const control = this.outputModeControl();
        const disabled = this.disabledByOutputMode(configMap.get(key));
        const before = control.prop('disabled');
        control.prop('disabled', disabled);
        return before !== disabled;
    }

    static makeSelect(width) {
        return jQuery('<select class="form-control channel-table-select"></select>').css('width', width);
    }

    // choices: [[value, label, sub-line?]...]
    static fillSelect(select, choices) {
        select.empty();
        for (const [value, label, sub] of choices) {
            select.append(jQuery('<option></option>').val(String(value)).text(sub ? `${label} (${sub})` : label)
                .attr('data-sub', sub || null));
        }
    }

    static selected(select) {
        const text = select.val();
        return text === null || text === undefined || text === '' ? null : Number(text);
    }

    static showSelected(select, value) {
        select.val(value === null || value === undefined ? null : String(value));
        if (select.val() === null) {
            select.prop('selectedIndex', -1);
        }
    }
}
Wireless.Configure.Component.ChannelTableSettingPart = ChannelTableSettingPart;

// A row whose value is chosen from one list. Subclasses give SETTING, ISSUE, WIDTH and `choices`.
class ChannelTableSelectPart extends ChannelTableSettingPart {
    build() {
        this.select = ChannelTableSettingPart.makeSelect(this.constructor.WIDTH || '150px').prop('disabled', true)
            .on('change', () => this.selectionChanged(ChannelTableSettingPart.selected(this.select)));
        ChannelTableSettingPart.fillSelect(this.select, this.choices());
        return { controls: this.select };
    }

    choices() {
        return [];
    }

    static labelled(values, labels) {
        return [...values].map((value) => [value, (labels && labels[value]) || String(value)]);
    }

    selectionChanged(value) {
        return this.userChanged(value);
    }

    validate() {
        this.inputError = ChannelTableSettingPart.selected(this.select) === null ? 'Invalid selection' : null;
        this.showErrors();
    }

    readConfig(configMap) {
        if (!configMap.has(this.configKey)) {
            return;
        }
        this.value = configMap.get(this.configKey);
        ChannelTableSettingPart.showSelected(this.select, this.value);
        this.select.prop('disabled', false);
        this.baseline();
        this.validate();
        this.readOutputMode(configMap);
    }

    onConfigChanged(changes) {
        return this.readOutputMode(changes);
    }
}
Wireless.Configure.Component.ChannelTableSelectPart = ChannelTableSelectPart;

// What a filter row that limits the sample rate keeps: the node's rate and sampling settings, and the lowered rate
// it writes with its own change (the lowest rate any such row demands wins).
class SampleRateLimit {
    constructor(row, showNote) {
        this.row = row;
        this.showNote = showNote;
        this.originalSampleRate = null;
        this.newSampleRate = null;
        this.samplingMode = null;
        this.dataCollectionMethod = null;
        this.dataMode = null;
        this.activeChannels = null;
    }

    static KEYS(withChannels) {
        const names = ['samplingMode', 'dataCollectionMethod', 'sampleRate', 'dataMode'];
        return withChannels ? [...names, 'activeChannels'] : names;
    }

    read(configMap) {
        const K = QN.WirelessNodeConfigKey;
        const get = (name) => (configMap.has(K[name]) ? configMap.get(K[name]) : null);
        this.originalSampleRate = get('sampleRate');
        this.samplingMode = get('samplingMode');
        this.dataCollectionMethod = get('dataCollectionMethod');
        this.dataMode = get('dataMode');
        this.activeChannels = get('activeChannels');
    }

    static rate(value) {
        return SampleRate.newFromWirelessSampleRate(value);
    }

    static isAbove(a, b) {
        return a !== null && b !== null && SampleRate.newFromWirelessSampleRate(a).gt(SampleRate.newFromWirelessSampleRate(b));
    }

    static note(rate) {
        const labels = VEXA_LABELS.WirelessTypes.SampleRate || {};
        return `Note: The sample rate will be lowered to <b>${labels[rate] || rate}</b> to accomodate this.`;
    }

    // The backend's highest rate for the row's value: a lower one than the node's is written with it.
    answer(maxRate) {
        if (SampleRateLimit.isAbove(this.originalSampleRate, maxRate)) {
            this.newSampleRate = maxRate;
            this.row.changed += 1;
            this.showNote(SampleRateLimit.note(maxRate));
        } else {
            this.clear();
        }
    }

    clear() {
        this.newSampleRate = null;
        this.showNote(null);
    }

    addConfig(changes) {
        const key = QN.WirelessNodeConfigKey.sampleRate;
        if (this.newSampleRate === null) {
            return;
        }
        if (!changes.has(key) || SampleRateLimit.isAbove(changes.get(key), this.newSampleRate)) {
            changes.set(key, this.newSampleRate);
        }
    }

    applied() {
        if (this.newSampleRate !== null) {
            this.originalSampleRate = this.newSampleRate;
        }
        this.clear();
    }
}
Wireless.Configure.Component.SampleRateLimit = SampleRateLimit;

// A filter row whose value may lower the node's sample rate: after a choice it asks the backend for the highest rate
// the value allows (`askMaxRate`) and verifies once answered.
class RateLimitedSelectPart extends ChannelTableSelectPart {
    // showNote (html or null) shows where the row's note goes.
    makeRateLimit(showNote) {
        this.rateLimit = new SampleRateLimit(this, showNote);
    }

    addUrlParams(keys) {
        super.addUrlParams(keys);
        for (const name of SampleRateLimit.KEYS(this.constructor.ASKS_ACTIVE_CHANNELS)) {
            keys.push(QN.WirelessNodeConfigKey[name]);
        }
    }

    readConfig(configMap) {
        this.rateLimit.read(configMap);
        super.readConfig(configMap);
    }

    selectionChanged(value) {
        this.issueError = null;
        this.validate();
        if (this.inputError !== null) {
            return this.verify();
        }
        this.value = value;
        this.markChanged();
        return this.pending(this.askMaxRate(value).then((maxRate) => {
            this.rateLimit.answer(maxRate);
            // Not awaited: the verification queues behind this very question.
            this.verify();
        }, () => undefined));
    }

    addConfig(changes) {
        super.addConfig(changes);
        this.rateLimit.addConfig(changes);
    }

    onConfigApplied() {
        super.onConfigApplied();
        this.rateLimit.applied();
    }
}
Wireless.Configure.Component.RateLimitedSelectPart = RateLimitedSelectPart;
