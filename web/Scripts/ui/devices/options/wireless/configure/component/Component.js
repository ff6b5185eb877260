// The field protocol of the node configuration screen: `Base` names every operation a field answers, `Part` is a
// field for one configuration key with its change and error counts, and `NodeConfigWidget` a form row of the screen
// (also the base of the inertial pages' fields), with a data time-out after which a field fed by polling shows its
// defaults again.
'use strict';

// Every field answers these; a field that does not implement a counted operation is a program error.
class ComponentBase {
    static applicable() {
        return true;
    }

    static _missing(operation) {
        return new Error(`Wireless.Configure.Component.Base#${operation} is not implemented`);
    }

    getClassName() {
        return this.constructor.name;
    }

    get numberOfChanges() {
        throw ComponentBase._missing('numberOfChanges (get)');
    }

    set numberOfChanges(value) {
        throw ComponentBase._missing('numberOfChanges (set)');
    }

    get changed() {
        return this.numberOfChanges;
    }

    set changed(value) {
        this.numberOfChanges = value;
    }

    get errorCount() {
        throw ComponentBase._missing('errorCount (get)');
    }

    set errorCount(value) {
        throw ComponentBase._missing('errorCount (set)');
    }

    get warningCount() {
        return 0;
    }

    addConfig() {
        throw ComponentBase._missing('addConfig');
    }

    applyPromise() {
        throw ComponentBase._missing('applyPromise');
    }

    readConfig() {
        throw ComponentBase._missing('readConfig');
    }

    clearAllErrors() {
        throw ComponentBase._missing('clearAllErrors');
    }

    addUrlParams() {
        throw ComponentBase._missing('addUrlParams');
    }

    onConfigChanged() {
        return false;
    }

    onConfigApplied() {}

    showHide() {}

    matchConfigIssue() {
        return false;
    }

    matchesConfigKey() {
        return false;
    }

    clean() {}

    // Puts a number read from the node into a text field, rounded to `digits` decimals; one the node does not
    // hold (its words unset) or that is no number leaves the field empty and says it is unreadable.
    static showNumber(input, value, digits) {
        const number = Number(value);
        const readable = value !== null && value !== undefined && Number.isFinite(number);
        input.val(readable ? String(Number(number.toFixed(digits))) : '');
        if (readable) {
            input.removeAttr('placeholder');
        } else {
            input.attr('placeholder', 'Unreadable');
        }
    }
}
Wireless.Configure.Component.Base = ComponentBase;

// A field for one configuration key (or none).
class ComponentPart extends ComponentBase {
    constructor(configKey = null) {
        super();
        this.configKey = configKey;
        this.changes = 0;
        this.errors = 0;
    }

    get numberOfChanges() {
        return this.changes;
    }

    set numberOfChanges(value) {
        this.changes = value;
    }

    get errorCount() {
        return this.errors;
    }

    set errorCount(value) {
        this.errors = value;
    }

    applyPromise(promise) {
        return promise;
    }

    matchesConfigKey(key) {
        return key === this.configKey;
    }

    addUrlParams(keys) {
        if (this.configKey !== null && this.configKey !== undefined) {
            keys.push(this.configKey);
        }
    }
}
Wireless.Configure.Component.Part = ComponentPart;

class NodeConfigWidget extends ComponentPart {
    // options.clearDataTimeout: milliseconds after the last read at which the field clears itself.
    constructor(configKey, parent, name, id, options = {}) {
        super(configKey);
        this.parent = parent;
        this.features = parent && parent.features ? parent.features : null;
        this.name = name;
        this.id = id;
        this.errorDisplayClass = `${id}-display-error`;
        this.element = null;
        const timeout = options ? Number(options.clearDataTimeout) : NaN;
        this.dataTimeout = options && options.clearDataTimeout !== undefined && options.clearDataTimeout !== null &&
            Number.isFinite(timeout) ? timeout : null;
        this.dataTimeoutInterval = null;
    }

    applicable() {
        return this.constructor.applicable(this.features);
    }

    show() {
        if (this.element) {
            this.element.show();
        }
    }

    hide() {
        if (this.element) {
            this.element.hide();
        }
    }

    hidden() {
        return this.element ? !this.element.is(':visible') : true;
    }

    updateHeaderError() {
        if (this.element) {
            jQuery(`.${this.errorDisplayClass}`).toggleClass('error', this.errorCount > 0);
        }
    }

    restoreDefaultValues() {}

    clearStaleData() {
        this.restoreDefaultValues();
    }

    resetDataTimeout() {
        if (this.dataTimeoutInterval !== null) {
            clearInterval(this.dataTimeoutInterval);
            this.dataTimeoutInterval = null;
        }
        if (this.dataTimeout !== null) {
            this.dataTimeoutInterval = setInterval(() => this.clearStaleData(), this.dataTimeout);
        }
    }
}

// A node-wide setting of the node configuration screen: one form row (label with help, controls, unit, error
// label) on its tab. Its errors are its own input error and the backend's issue for its option; `changed` is 1 while
// the value differs from the one read from the node (or last applied), so an edit back to it withdraws the change.
class NodeSettingRow extends NodeConfigWidget {
    constructor(parent, keyName, label, id, issueName, { sortOrder = 0, help = '', unit = '' } = {}) {
        super(QN.WirelessNodeConfigKey[keyName], parent, label, id);
        this.issueOption = VEXA.ConfigIssue.ConfigOption[issueName];
        this.value = null;
        this.originalValue = null;
        this.inputError = null;
        this.issueError = null;
        this.controls = jQuery('<div class="node-option-controls"></div>');
        this.errorLabel = jQuery('<div class="node-option-error text-danger"></div>').addClass(this.errorDisplayClass);
        const helpIcon = help ? jQuery('<span class="glyphicon glyphicon-question-sign node-option-help"></span>')
            .attr('title', help) : null;
        this.element = jQuery('<div class="form-group node-option"></div>').attr('id', id).attr('sort-order', sortOrder)
            .append(jQuery('<label class="col-sm-4 control-label"></label>').text(label).append(' ', helpIcon),
                    jQuery('<div class="col-sm-8"></div>').append(
                        this.controls, unit ? jQuery('<span class="node-option-unit"></span>').text(unit) : null,
                        this.errorLabel));
        parent.appendTabContent(this.element);
    }

    get errorCount() {
        return (this.inputError === null ? 0 : 1) + (this.issueError === null ? 0 : 1);
    }

    set errorCount(value) {
        if (value === 0) {
            this.inputError = null;
            this.issueError = null;
            this._showErrors();
        }
    }

    _showErrors() {
        this.errorLabel.text(this.inputError || this.issueError || '');
        this.element.toggleClass('has-error', this.errorCount > 0);
    }

    // Sets `inputError` from the controls; the default has nothing to check.
    validate() {
        this._showErrors();
    }

    setInputError(text) {
        this.inputError = text;
        this._showErrors();
    }

    addConfig(changes) {
        changes.set(this.configKey, this.value);
    }

    matchConfigIssue(issue) {
        if (issue.id !== this.issueOption) {
            return false;
        }
        this.issueError = issue.description;
        this._showErrors();
        return true;
    }

    clearAllErrors() {
        this.issueError = null;
        this.validate();
    }

    // A user's edit: without an input error the value becomes the change, then the screen verifies.
    userChanged(value) {
        this.issueError = null;
        this.validate();
        if (this.inputError === null) {
            this.value = value;
            this._markChanged();
        }
        return this.parent.verifyConfig();
    }

    _markChanged() {
        this.changed = NodeSettingRow.same(this.value, this.originalValue) ? 0 : 1;
    }

    static same(a, b) {
        return a === b || (a !== null && b !== null && typeof a === 'object' && JSON.stringify(a) === JSON.stringify(b));
    }

    // What was read (or applied) is the new baseline.
    _baseline() {
        this.originalValue = this.value;
        this.changed = 0;
    }

    onConfigApplied() {
        this._baseline();
    }

    clean() {
        this.element.remove();
    }
}

// A node-wide setting chosen from a list; disabled until the node's value is read.
class NodeSelectSetting extends NodeSettingRow {
    constructor(parent, keyName, label, id, issueName, options = {}) {
        super(parent, keyName, label, id, issueName, options);
        this.select = jQuery('<select class="form-control node-option-select" disabled></select>')
            .on('change', () => this.userChanged(this.selected()));
        this.controls.append(this.select);
        this.setChoices(this.choices());
        // The plug-in reads the options from the element each time it opens and follows its disabled state, so the
        // element stays the one source of the choice.
        this.select.select2({ width: options.width || '12em', minimumResultsForSearch: Infinity });
    }

    // [[value, label]...] to offer.
    choices() {
        return [];
    }

    setChoices(choices) {
        this.select.empty();
        for (const [value, label] of choices) {
            this.select.append(jQuery('<option></option>').val(String(value)).text(label));
        }
    }

    selected() {
        const text = this.select.val();
        return text === null || text === undefined ? null : Number(text);
    }

    showValue(value) {
        this.select.val(String(value));
    }

    validate() {
        const text = this.select.val();
        this.inputError = text === null || text === undefined || text === '' ? '' : null;
        this._showErrors();
    }

    readConfig(configMap) {
        if (!configMap.has(this.configKey)) {
            return;
        }
        this.value = configMap.get(this.configKey);
        this.showValue(this.value);
        // The styled box shows what the element holds only when told.
        this.select.trigger('change.select2').prop('disabled', false);
        this._baseline();
        this.validate();
    }
}

// A node-wide number, with an optional on/off switch: `offValue` is what is written while it is off.
class NodeNumberSetting extends NodeSettingRow {
    constructor(parent, keyName, label, id, issueName, options = {}) {
        super(parent, keyName, label, id, issueName, options);
        this.limits = { min: options.min, max: options.max };
        this.offValue = options.offValue === undefined ? null : options.offValue;
        this.invalidText = options.invalidText || 'Invalid entry.';
        this.checkWhileOff = Boolean(options.checkWhileOff);
        this.offShows = options.offShows === undefined ? null : options.offShows;
        this.defaultOn = options.defaultOn === undefined ? this.limits.min : options.defaultOn;
        this.disabledValue = this.defaultOn;
        this.toggle = null;
        this.toggleSwitch = null;
        if (this.offValue !== null) {
            // The hidden box holds the state; the switch drawn over it sets it and says so.
            this.toggle = jQuery('<input type="checkbox" class="node-option-switch" hidden>')
                .on('change', () => this._switchTo(this.toggle.prop('checked')));
            this.toggleSwitch = NodeNumberSetting.makeSwitch(this.toggle, (on) => this.switched(on));
            this.controls.append(this.toggle, this.toggleSwitch);
        }
        this.number = jQuery('<input type="text" class="form-control node-option-number" step="1" disabled>')
            .attr('min', this.limits.min).attr('max', this.limits.max).css('width', '10em')
            .on('input', () => this.userChanged(Utils.numberOf(this.number.val())));
        this.controls.append(this.number);
        this.value = this.offValue === null ? 0xffff : this.offValue;
    }

    // An on/off switch (the Toggles plug-in) that keeps `checkbox` in step and calls `onToggle` (on) after a
    // user's flip.
    static makeSwitch(checkbox, onToggle) {
        const element = jQuery('<div class="toggle-light node-option-toggle" role="switch"></div>');
        element.toggles({ on: checkbox.prop('checked'), width: 60, height: 20, checkbox });
        element.on('toggle', (event, on) => {
            element.attr('aria-checked', String(on));
            onToggle(on);
        });
        element.attr('aria-checked', String(checkbox.prop('checked')));
        return element;
    }

    // Shows `on` without calling back.
    static setSwitch(element, on) {
        element.data('toggles').toggle(on, true, true);
        element.attr('aria-checked', String(on));
    }

    _switchTo(on) {
        NodeNumberSetting.setSwitch(this.toggleSwitch, on);
        return this.switched(on);
    }

    get isOn() {
        return this.toggle === null || this.toggle.prop('checked');
    }

    validate() {
        this.inputError = null;
        if (this.isOn || this.checkWhileOff) {
            const text = String(this.number.val()).trim();
            const number = Utils.numberOf(text);
            if (text === '' || !Number.isInteger(number)) {
                this.inputError = this.invalidText;
            } else if (number < this.limits.min || number > this.limits.max) {
                this.inputError = `Out of range (${this.limits.min} - ${this.limits.max}).`;
            }
        }
        this._showErrors();
    }

    switched(on) {
        if (on) {
            this.value = this.disabledValue;
            this.disabledValue = this.defaultOn;
            this.number.prop('disabled', false).val(this.value);
        } else {
            this.disabledValue = this.value === this.offValue ? this.defaultOn : this.value;
            this.value = this.offValue;
            this.number.prop('disabled', true);
            if (this.offShows !== null) {
                this.number.val(this.offShows);
            }
        }
        this._markChanged();
        this.issueError = null;
        this.validate();
        return this.parent.verifyConfig();
    }

    readConfig(configMap) {
        if (!configMap.has(this.configKey)) {
            return;
        }
        const value = configMap.get(this.configKey);
        this.value = value;
        const on = this.offValue === null || value !== this.offValue;
        if (this.toggle) {
            this.toggle.prop('checked', on);
            NodeNumberSetting.setSwitch(this.toggleSwitch, on);
        }
        this.number.prop('disabled', !on);
        this.number.val(on || this.offShows === null ? (on ? value : this.disabledValue) : this.offShows);
        this._baseline();
        this.validate();
    }
}
