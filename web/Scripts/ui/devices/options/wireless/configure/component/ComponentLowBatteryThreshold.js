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

    // A value the list does not have is offered as a custom one.
    showValue(value) {
        const text = Number(value).toFixed(2);
        const known = this.select.find('option').toArray().find((option) => Number(option.value).toFixed(2) === text);
        if (known) {
            this.select.val(known.value);
            return;
        }
        this.select.find('option.custom').remove();
        this.select.append(jQuery('<option class="custom"></option>').val(text)
            .text(`${Number(text)}V (custom)`));
        this.select.val(text);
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
NodeConfigLowBatteryThreshold.CHOICES = Object.freeze([
    [10.5, '3.6V Lithium primaries (Li-SOCl2)'], [4.2, '1.5V Alkaline primaries'],
    [4.5, '1.2V Nickel rechargeables (NiMH)'],
]);
Object.freeze(NodeConfigLowBatteryThreshold);
