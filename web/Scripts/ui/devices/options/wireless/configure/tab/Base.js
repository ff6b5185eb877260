// A tab of the node configuration screen: its header and pane, and the fields that apply to the node's features,
// to which it fans out the field protocol. `populateConfig` builds the screen's tabs in their fixed order.
'use strict';

class ConfigureTabBase {
    constructor(parent, name, paneId, fieldClasses, modelNumber) {
        this.parent = parent;
        this.name = name;
        this.features = parent.features;
        this.widgets = new Map();
        this.alertIcon = jQuery('<span class="glyphicon glyphicon-alert tab-alert"></span>').hide();
        this.tabHeader = jQuery('<li role="presentation"></li>').append(
            jQuery('<a data-toggle="tab" role="tab"></a>').attr('href', `#${paneId}`).text(name).append(' ', this.alertIcon));
        this.tabPane = jQuery('<div class="tab-pane" role="tabpanel"></div>').attr('id', paneId);
        parent.appendTabHeader(this.tabHeader);
        parent.appendTabPane(this.tabPane);
        for (const FieldClass of fieldClasses) {
            if (!FieldClass.applicable(this.features)) {
                continue;
            }
            const field = typeof FieldClass.create === 'function' ? FieldClass.create(this, FieldClass, modelNumber)
                : new FieldClass(this, modelNumber);
            const key = typeof field.getClassName === 'function' ? field.getClassName() : field.constructor.name;
            this.widgets.set(key, field);
        }
        // Fields place themselves by their sort order; equal orders keep the order they were made in.
        const options = Array.from(this.tabPane.children('.node-option'))
            .map((element, index) => ({ element, index, order: Number(jQuery(element).attr('sort-order')) || 0 }))
            .sort((a, b) => a.order - b.order || a.index - b.index);
        for (const { element } of options) {
            this.tabPane.append(element);
        }
    }

    static applicable(features, fieldClasses) {
        return fieldClasses.some((FieldClass) => FieldClass.applicable(features));
    }

    // Classes of later pages that are not loaded are left out; a table entry stands in for its table class.
    static fieldClasses(lookups) {
        const classes = [];
        for (const lookup of lookups) {
            let found = null;
            try {
                found = lookup();
            } catch (error) {
                if (!(error instanceof ReferenceError)) {
                    throw error;
                }
            }
            if (found && typeof found.applicable === 'function') {
                classes.push(found);
            }
        }
        return classes;
    }

    static populateConfig(screen, modelNumber) {
        for (const [name, paneId, tabLookup, fieldLookups] of ConfigureTabBase.TABS) {
            const TabClass = tabLookup();
            const fieldClasses = ConfigureTabBase.fieldClasses(fieldLookups(modelNumber));
            if (TabClass.applicable(screen.features, fieldClasses)) {
                screen.widgets.set(name, new TabClass(screen, name, paneId, fieldClasses, modelNumber));
            }
        }
        const first = screen.widgets.values().next().value;
        if (first) {
            first.active = true;
        }
    }

    appendTabContent(content) {
        this.tabPane.append(content);
    }

    get active() {
        return this.tabPane.hasClass('active');
    }

    set active(on) {
        this.tabHeader.toggleClass('active', on);
        this.tabPane.toggleClass('active in', on);
    }

    _fields() {
        return [...this.widgets.values()];
    }

    _sum(counter) {
        return this._fields().reduce((total, field) => total + (Number(field[counter]) || 0), 0);
    }

    get changed() {
        return this._sum('changed');
    }

    set changed(value) {
        for (const field of this._fields()) {
            field.changed = value;
        }
    }

    get errorCount() {
        return this._sum('errorCount');
    }

    get warningCount() {
        return this._sum('warningCount');
    }

    updateTabHeaderError() {
        const error = this.errorCount > 0;
        const warning = !error && this.warningCount > 0;
        this.tabHeader.toggleClass('error', error).toggleClass('warning', warning);
        this.alertIcon.toggle(error || warning);
        for (const field of this._fields()) {
            if (typeof field.updateHeaderError === 'function') {
                field.updateHeaderError();
            }
        }
    }

    addConfig(changes) {
        for (const field of this._fields()) {
            if (field.changed !== 0) {
                field.addConfig(changes);
            }
        }
    }

    applyPromise(promise, sensor, baseStation) {
        return this._fields().filter((field) => field.changed !== 0)
            .reduce((chain, field) => field.applyPromise(chain, sensor, baseStation), promise);
    }

    readConfig(configMap) {
        for (const field of this._fields()) {
            field.readConfig(configMap);
        }
        return false;
    }

    onConfigChanged(changes) {
        let changedItself = false;
        for (const field of this._fields()) {
            const answer = field.onConfigChanged(changes);
            if (typeof answer !== 'boolean') {
                throw new Error('onConfigChanged must return boolean');
            }
            changedItself = changedItself || answer;
        }
        return changedItself;
    }

    onConfigApplied() {
        for (const field of this._fields()) {
            field.onConfigApplied();
        }
    }

    showHide() {
        for (const field of this._fields()) {
            field.showHide();
        }
    }

    matchConfigIssue(issue) {
        return this._fields().some((field) => field.matchConfigIssue(issue));
    }

    matchesConfigKey(key) {
        return this._fields().some((field) => field.matchesConfigKey(key));
    }

    verifyConfig() {
        return Promise.resolve(this.parent.verifyConfig()).then(() => this.updateTabHeaderError());
    }

    clearAllErrors(mask) {
        if (typeof mask === 'number') {
            const field = this.widgets.get(mask);
            if (field) {
                field.clearAllErrors();
            }
        } else {
            for (const field of this._fields()) {
                field.clearAllErrors();
            }
        }
        this.updateTabHeaderError();
    }

    addUrlParams(keys) {
        for (const field of this._fields()) {
            field.addUrlParams(keys);
        }
    }

    clean() {
        for (const field of this._fields()) {
            field.clean();
        }
        this.widgets.clear();
        this.tabHeader.remove();
        this.tabPane.remove();
    }
}
Wireless.Configure.Tab.Base = ConfigureTabBase;

// Tab name, pane id, tab class and its field classes (given the model number), in the order the tabs show.
ConfigureTabBase.TABS = Object.freeze([
    ['Hardware', 'node-options-hardware', () => Wireless.Configure.Tab.Hardware, (model) => [
        () => NodeConfigSensorOutputMode, () => NodeConfigCfcFilter, () => NodeConfigExcitationVoltage,
        ...['InputRange', 'HardwareOffset', 'AntiAliasingFilter', 'LowPassFilter', 'HighPassFilter',
            'DebounceFilter', 'GaugeFactor', 'TempSensorOptions', 'FilterSettlingTime', 'ThermocoupleType',
            'PullUpResistor'].map((name) => () => ConfigureTabBase.tableClass(name, model)),
        () => NodeConfigGaugeResistance]],
    ['Calibration', 'node-options-calibrations', () => Wireless.Configure.Tab.Base,
     (model) => [() => ConfigureTabBase.tableClass('LinearEq', model)]],
    ['Fatigue', 'node-options-fatigue', () => Wireless.Configure.Tab.Base,
     () => [() => Wireless.Configure.Component.Fatigue]],
    ['Histogram', 'node-options-histogram', () => Wireless.Configure.Tab.Base,
     () => [() => Wireless.Configure.Component.Histogram]],
    ['Activity Sense', 'node-options-activity-sense', () => Wireless.Configure.Tab.Base,
     () => [() => NodeConfigActivitySense]],
    ['Sampling', 'node-options-sampling', () => Wireless.Configure.Tab.Base, () => [
        () => NodeConfigLostBeacon, () => NodeConfigDiagnosticInfoInterval, () => NodeConfigStorageLimitMode,
        () => NodeConfigSensorDelay]],
    ['Power', 'node-options-power', () => Wireless.Configure.Tab.Base, () => [
        () => NodeConfigDefaultMode, () => NodeConfigInactivityTimeout, () => NodeConfigCheckRadioInterval,
        () => NodeConfigTransmitPower, () => NodeConfigLowBatteryThreshold]],
]);

// The table entry of a per-channel row class, once its page and the table class are loaded; null until then.
ConfigureTabBase.tableClass = (name, model) => {
    const Row = Wireless.Configure.Component[name];
    const Table = ConfigArea.pageClass(() => ComponentChannelTable);
    if (!Row || !Table || typeof Row.tableInfo !== 'function') {
        return null;
    }
    return Table.addChTableFunctions(Row.tableInfo(model));
};
Object.freeze(ConfigureTabBase);
