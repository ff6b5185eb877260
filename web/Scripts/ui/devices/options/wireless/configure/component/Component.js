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
