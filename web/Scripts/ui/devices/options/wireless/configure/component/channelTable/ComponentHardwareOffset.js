// "Hardware Offset": the offset the node adds before its amplifier, found by auto balance towards a target share of
// the input range. A changed input range needs a new balance.
'use strict';

class ComponentHardwareOffset extends ChannelTableSettingPart {
    static createRow(group, table) {
        const key = (QN.WirelessNodeConfigKey.hardwareOffset | group.mask) >>> 0;
        return new this(group.mask, key, group.name, table);
    }

    static tableInfo() {
        return { key: 'HardwareOffsets', clazz: ComponentChannelTableHardwareOffsets, title: 'Hardware Offset',
                 headerRow: ['Channel(s)', 'Offset', 'Balance Target'], subWidget: ComponentHardwareOffset,
                 channelGroupSettings: ['autoBalance'], sortOrder: 6 };
    }

    build() {
        this.offset = jQuery('<input type="text" class="form-control hardware-offset" readonly>').css('width', '8em');
        this.target = ChannelTableSettingPart.makeSelect('100px').addClass('balance-target')
            .on('change', () => {
                this.value = { ...this.value, target: ChannelTableSettingPart.selected(this.target) };
            });
        ChannelTableSettingPart.fillSelect(this.target, [[75, 'High (75%)'], [50, 'Mid (50%)'], [25, 'Low (25%)']]);
        this.target.val('50');
        this.button = jQuery('<button type="button" class="btn btn-default auto-balance">Auto Balance</button>')
            .on('click', () => this.autoBalance());
        this.status = jQuery('<div class="channel-table-status text-success"></div>');
        return { controls: jQuery('<span class="hardware-offset-controls"></span>').append(
            this.offset, this.target, this.button, this.status), value: { target: 50, offset: 0 } };
    }

    readConfig(configMap) {
        if (!configMap.has(this.configKey)) {
            return;
        }
        this.value = { ...this.value, offset: configMap.get(this.configKey) };
        this.offset.val(this.value.offset);
        this.baseline();
    }

    addConfig(changes) {
        changes.set(this.configKey, { channelMask: this.channelMask, configKey: QN.WirelessNodeConfigKey.hardwareOffset,
                                      offset: this.value.offset, balanceTarget: this.value.target });
    }

    markChanged() {
        this.changed = 1;
    }

    // The balance's own error stays until the next balance; the verification clears only the backend's issue.
    showStatus(status = '', warning = '', error = '') {
        this.status.text(status);
        this.setWarning(warning);
        this.balanceError = error;
        this.showErrors();
    }

    showErrors() {
        this.errorLabel.text(this.issueError || this.balanceError || '');
        this.tabContent.toggleClass('has-error', this.errorCount > 0);
    }

    notifyInputRangeChanged() {
        this.showStatus('', 'Input range changed, auto balance required', '');
    }

    setProgress(on) {
        this.button.prop('disabled', on).toggleClass('in-progress', on);
    }

    autoBalance() {
        this.setProgress(true);
        this.showStatus('', 'Performing auto balance...', '');
        const screen = this.screen;
        const range = this.parent.parent.getInputRange(this.channelMask);
        return screen.sensor.api_autoBalance(screen.baseStation.name, this.channelMask, this.value.target, range.mask,
                                             range.inputRange)
            .then((answer) => {
                this.balanced(answer);
                this.setProgress(false);
                return this.verify();
            }, (error) => {
                this.setProgress(false);
                this.setWarning('Auto balance failed.');
                return screen.apiExceptionHandler(error);
            });
    }

    balanced({ result, hardwareOffset, percentAchieved }) {
        const flags = VEXA.WirelessTypes.AutoBalanceErrorFlag;
        const achieved = `(achieved: ${Number(percentAchieved).toFixed(2)}%)`;
        const take = () => {
            this.value = { ...this.value, offset: hardwareOffset };
            this.offset.val(hardwareOffset);
            this.markChanged();
        };
        const errors = new Map([[flags.notSupportedByNode, 'Not supported by node'],
                                [flags.notSupportedByCh, 'Not supported by channel'],
                                [flags.targetOutOfRange, 'Target out of range'],
                                [flags.failed, 'Auto Balance has failed.']]);
        if (result === flags.success) {
            take();
            this.showStatus(`Auto balance complete ${achieved}`);
        } else if (result === flags.maybeInvalid) {
            take();
            this.showStatus('', `Auto balance complete, but questionable ${achieved}`);
        } else if (errors.has(result)) {
            this.showStatus('', '', errors.get(result));
        } else if (result === flags.legacyNone || result === flags.notComplete) {
            this.showStatus();
        } else {
            throw new Error(`unexpected AutoBalanceErrorFlag value: ${result}`);
        }
    }

}
ComponentHardwareOffset.ISSUE = 'HARDWARE_OFFSET';
Wireless.Configure.Component.HardwareOffset = ComponentHardwareOffset;
Object.freeze(ComponentHardwareOffset);
