// The "Activity Sense" tab: the node wakes on motion above the activity threshold and rests after the
// inactivity timeout below the inactivity threshold.
'use strict';

class NodeConfigActivitySense extends Wireless.Configure.Component.Part {
    constructor(parent, model) {
        super(QN.WirelessNodeConfigKey.activitySense);
        this.parent = parent;
        this.model = model;
        this.value = { enabled: false, activityThreshold: 0, inactivityThreshold: 0, activityTime: 0,
                       inactivityTimeout: 0 };
        this.issueError = false;
        this.inputErrors = 0;
        this.rows = [];
        this.enabled = jQuery('<input type="checkbox" class="activity-enabled">').on('change', () => this.userChanged());
        this._row('Enabled', 81, this.enabled, '');
        this.inputs = {};
        for (const [name, label, order, unit] of NodeConfigActivitySense.NUMBERS) {
            const input = jQuery('<input type="text" class="form-control activity-number">').addClass(`activity-${name}`)
                .css('width', '10em').prop('disabled', true).on('input', () => this.userChanged());
            const error = jQuery('<div class="node-option-error text-danger"></div>');
            this.inputs[name] = { input, error };
            this._row(label, order, input, unit, error);
        }
        const models = VEXA.WirelessModels.NodeModel;
        if (NodeConfigActivitySense.NOTED_MODELS.some((name) => models[name] === model)) {
            parent.appendTabContent(jQuery('<div class="node-option alert alert-info" sort-order="90"></div>')
                .text('Note: The Activity Sense feature is disabled when any of the Acceleration channels (5-7) ' +
                      'are enabled.'));
        }
        this.locked = model === models.nimbo200;
        if (this.locked) {
            this.enabled.prop('disabled', true);
        }
    }

    static applicable(features) {
        return Boolean(features.supports.activitySense);
    }

    _row(label, order, control, unit, error = null) {
        const row = jQuery('<div class="form-group node-option"></div>').attr('sort-order', order).append(
            jQuery('<label class="col-sm-4 control-label"></label>').text(label),
            jQuery('<div class="col-sm-8"></div>').append(control, unit ? ` ${unit}` : '', error));
        this.rows.push(row);
        this.parent.appendTabContent(row);
    }

    get errorCount() {
        return this.inputErrors + (this.issueError ? 1 : 0);
    }

    set errorCount(value) {
        if (value === 0) {
            this.issueError = false;
        }
    }

    validate() {
        this.inputErrors = 0;
        for (const [name] of NodeConfigActivitySense.NUMBERS) {
            const { input, error } = this.inputs[name];
            const text = String(input.val()).trim();
            let message = Utils.floatEntryMessage(text);
            if (!message && (name === 'activityTime' || name === 'inactivityTimeout') && Number(text) <= 0) {
                message = 'Must be greater than 0';
            }
            error.text(message);
            if (message) {
                this.inputErrors += 1;
            }
        }
    }

    _enableNumbers(on) {
        for (const { input } of Object.values(this.inputs)) {
            input.prop('disabled', !on || this.locked);
        }
    }

    userChanged() {
        this.issueError = false;
        this.validate();
        const on = this.enabled.prop('checked');
        this._enableNumbers(on);
        if (this.inputErrors === 0) {
            this.changed = 1;
            this.value = { enabled: on };
            for (const [name] of NodeConfigActivitySense.NUMBERS) {
                this.value[name] = Number(this.inputs[name].input.val());
            }
        }
        return this.parent.verifyConfig();
    }

    addConfig(changes) {
        changes.set(this.configKey, { ...this.value });
    }

    readConfig(configMap) {
        if (!configMap.has(this.configKey)) {
            return;
        }
        const value = configMap.get(this.configKey);
        this.value = { ...value };
        this.enabled.prop('checked', Boolean(value.enabled));
        for (const [name] of NodeConfigActivitySense.NUMBERS) {
            ComponentBase.showNumber(this.inputs[name].input, value[name], 3);
        }
        this._enableNumbers(Boolean(value.enabled));
        this.changed = 0;
        this.validate();
    }

    matchConfigIssue(issue) {
        if (issue.id !== VEXA.ConfigIssue.ConfigOption.ACTIVITY_SENSE) {
            return false;
        }
        this.issueError = true;
        Utils.createGritterError('Activity Sense config error', Utils.escapeHtml(issue.description));
        return true;
    }

    clearAllErrors() {
        this.issueError = false;
        this.validate();
    }

    clean() {
        for (const row of this.rows) {
            row.remove();
        }
    }
}
NodeConfigActivitySense.NUMBERS = Object.freeze([
    ['activityThreshold', 'Activity Threshold', 82, "G's"], ['inactivityThreshold', 'Inactivity Threshold', 83, "G's"],
    ['activityTime', 'Activity Time', 83, 'second(s)'], ['inactivityTimeout', 'Inactivity Timeout', 84, 'second(s)'],
]);
NodeConfigActivitySense.NOTED_MODELS = Object.freeze([
    'nimbo201', 'nimbo201_fullbridge', 'nimbo201_hbridge_1K', 'nimbo201_hbridge_348', 'nimbo201_qbridge_1K',
    'nimbo201_qbridge_348', 'nimbo210_fullbridge', 'nimbo210_qbridge_3K',
]);
Object.freeze(NodeConfigActivitySense);
