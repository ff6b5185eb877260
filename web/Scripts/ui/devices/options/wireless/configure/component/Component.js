// The base of every configuration field: one configuration key, its place among its parent's fields, its change
// and error counts, and a data time-out after which a field fed by polling shows its defaults again.
'use strict';

class NodeConfigWidget {
    // options.clearDataTimeout: milliseconds after the last read at which the field clears itself.
    constructor(configKey, parent, name, id, options = {}) {
        this.configKey = configKey;
        this.parent = parent;
        this.features = parent && parent.features ? parent.features : null;
        this.name = name;
        this.id = id;
        this.errorDisplayClass = `${id}-display-error`;
        this.element = null;
        this.changes = 0;
        this.errors = 0;
        const timeout = options ? Number(options.clearDataTimeout) : NaN;
        this.dataTimeout = options && options.clearDataTimeout !== undefined && options.clearDataTimeout !== null &&
            Number.isFinite(timeout) ? timeout : null;
        this.dataTimeoutInterval = null;
    }

    static applicable() {
        return true;
    }

    applicable() {
        return this.constructor.applicable(this.features);
    }

    get changed() {
        return this.changes;
    }

    set changed(value) {
        this.changes = value;
    }

    get errorCount() {
        return this.errors;
    }

    set errorCount(value) {
        this.errors = value;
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

    matchesConfigKey(key) {
        return key === this.configKey;
    }

    addUrlParams(keys) {
        if (this.configKey !== null && this.configKey !== undefined) {
            keys.push(this.configKey);
        }
    }

    applyPromise(promise) {
        return promise;
    }

    onConfigChanged() {
        return false;
    }
}
