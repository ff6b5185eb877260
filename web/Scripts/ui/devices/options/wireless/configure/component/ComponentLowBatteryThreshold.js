// "Low Battery Threshold": the level at which the diagnostic packet reports a low battery.
'use strict';

class NodeConfigLowBatteryThreshold extends NodeSelectSetting {
    constructor(parent) {
        super(parent, 'lowBatteryThreshold', 'Low Battery Threshold', 'node-config-low-battery',
              'LOW_BATTERY_THRESHOLD', {
                  sortOrder: 50, width: '17em',
                  help: 'The battery level at which the Node\'s diagnostic packet reports a low battery.',
              });
    }

    static applicable(features) {
        return Boolean(features.supports.lowBatteryThreshold);
    }

    choices() {
        return NodeConfigLowBatteryThreshold.CHOICES.map(([volts, detail]) => [volts, `${volts}V (${detail})`]);
    }

    selected() {
        const text = this.select.val();
        return text === null || text === undefined ? null : parseFloat(text);
    }

    // A value the list does not have is offered as a custom one; a threshold the node does not hold (its words
    // unset) or that is no number shows as unreadable, and only a choice from the list replaces it.
    showValue(value) {
        this.select.find('option.custom').remove();
        const number = Number(value);
        if (value === null || value === undefined || !Number.isFinite(number)) {
            this.select.append(jQuery('<option class="custom" disabled></option>')
                .val(NodeConfigLowBatteryThreshold.UNREADABLE).text('Unreadable'));
            this.select.val(NodeConfigLowBatteryThreshold.UNREADABLE);
            return;
        }
        const text = number.toFixed(2);
        const known = this.select.find('option').toArray().find((option) => Number(option.value).toFixed(2) === text);
        if (known) {
            this.select.val(known.value);
            return;
        }
        this.select.append(jQuery('<option class="custom"></option>').val(text)
            .text(`${Number(text)}V (custom)`));
        this.select.val(text);
    }

    // An unreadable threshold is no entry error: the node keeps its own until one is chosen.
    validate() {
        if (this.select.find('option:selected').val() === NodeConfigLowBatteryThreshold.UNREADABLE) {
            this.inputError = null;
            this._showErrors();
            return;
        }
        super.validate();
    }

    // The issue only counts: its text is shown elsewhere.
    matchConfigIssue(issue) {
        if (issue.id !== this.issueOption) {
            return false;
        }
        this.issueError = '';
        this._showErrors();
        return true;
    }
}
NodeConfigLowBatteryThreshold.UNREADABLE = 'unreadable';
NodeConfigLowBatteryThreshold.CHOICES = Object.freeze([
    [10.5, '3.6V Lithium primaries (Li-SOCl2)'], [4.2, '1.5V Alkaline primaries'],
    [4.5, '1.2V Nickel rechargeables (NiMH)'],
]);
Object.freeze(NodeConfigLowBatteryThreshold);
