// The widgets every inertial configuration screen is built from. Each is bound to one configuration key (and,
// for a key of several fields, to one field of its value), takes its values from the map the frame read, and puts
// its user's changes into the frame's change set. None of them talks to the device, except the one-shot commands.
'use strict';

// Helpers the widgets share: the configuration map's shapes and the widget tree.
class GenericConfig {
    // The value of `key` in a read map, or of its field `fieldId`; undefined when absent.
    static readValue(map, key, fieldId = null) {
        if (!map || !map.has(key)) {
            return undefined;
        }
        const value = map.get(key);
        if (fieldId === null || fieldId === undefined) {
            return value;
        }
        if (GenericConfig.isMap(value)) {
            return value.get(fieldId);
        }
        return value !== null && typeof value === 'object' ? value[fieldId] : undefined;
    }

    // Writes a value into the change set, merging a field into the object already held for the key.
    static writeValue(changes, key, fieldId, value) {
        if (fieldId === null || fieldId === undefined) {
            changes.set(key, value);
            return;
        }
        const held = changes.get(key);
        const object = held !== null && typeof held === 'object' && !Array.isArray(held) && !GenericConfig.isMap(held)
            ? held : {};
        object[fieldId] = value;
        changes.set(key, object);
    }

    // Maps made in another window (pop-outs, tests) are maps too.
    static isMap(value) {
        return Object.prototype.toString.call(value) === '[object Map]';
    }

    static supports(features, key) {
        return Boolean(features && features.supportedCommands && features.supportedCommands.has(key));
    }

    // Where a widget puts its element: its parent's content area.
    static attach(parent, element) {
        if (parent && parent.content) {
            parent.content.append(element);
        }
    }

    // A table-row widget goes into its table's rows; anything else, or a row without a table, into the content.
    static place(parent, element, tableRow) {
        if (tableRow && parent && typeof parent.appendRow === 'function') {
            parent.appendRow(element);
        } else {
            GenericConfig.attach(parent, element);
        }
    }

    static verifyParent(widget) {
        if (widget.parent && typeof widget.parent.verifyConfig === 'function') {
            widget.parent.verifyConfig(widget);
        }
    }

    // The screen's configuration manager, found up the parent chain.
    static manager(widget) {
        for (let at = widget; at; at = at.parent) {
            if (at.manager) {
                return at.manager;
            }
        }
        return null;
    }

    static unitSymbol(code) {
        if (code === null || code === undefined || typeof Unit === 'undefined') {
            return '';
        }
        return Unit.calCoef_Unit2symbol(code) || '';
    }

    static unitCode(name) {
        return VEXA.WirelessTypes.CalCoef_Unit[name];
    }

    // The units a user may pick instead of `code`: [{id, text}], empty when there is no choice.
    static unitChoices(code) {
        if (typeof UnitConversion === 'undefined') {
            return [];
        }
        const groups = UnitConversion.getCategoryUnitData([code], false);
        const group = groups.find((entry) => entry.children.some((child) => child.id === String(code)));
        return group && group.children.length > 1 ? group.children : [];
    }

    static helpIcon(html) {
        const icon = jQuery('<i class="icon icon-help option-tooltip-icon"></i>');
        if (html && typeof Popover !== 'undefined') {
            Popover.addClickTop(icon, html, false, 'md-large');
        }
        return icon;
    }

    static hex(key) {
        return `0x${Number(key).toString(16)}`;
    }
}
Object.freeze(GenericConfig);

// A titled field set holding child widgets filed by key.
class GenericWidgetContainer extends NodeConfigWidget {
    constructor(key, parent, name, id, helpHtml = null, standalone = true, collapsible = false, summary = null,
                options = {}) {
        super(key, parent, name, id, options);
        this.widgets = new Map();
        this.collapsed = false;
        this.summaryFunction = summary;
        this.element = jQuery('<fieldset class="generic-widget-container"></fieldset>');
        if (id) {
            this.element.attr('id', id);
        }
        this.legend = jQuery('<legend></legend>').addClass(this.errorDisplayClass);
        this.title = jQuery('<span class="container-title"></span>').text(name || '');
        this.legend.append(this.title);
        if (helpHtml) {
            this.legend.append(GenericConfig.helpIcon(helpHtml));
        }
        this.content = jQuery('<div class="container-content"></div>');
        this.summaryElement = jQuery('<div class="container-summary"></div>').attr('id', `${id}-collapse-summary`).hide();
        if (collapsible) {
            this.toggleIcon = jQuery('<i class="icon icon-arrow-up12 container-collapse"></i>');
            this.legend.append(this.toggleIcon);
            for (const target of [this.title, this.toggleIcon, this.summaryElement]) {
                target.on('click', () => this.setCollapsed(!this.collapsed));
            }
        }
        if (name === null || name === undefined || name === '') {
            this.legend.hide();
        }
        this.element.append(this.legend, this.summaryElement, this.content);
        if (standalone) {
            GenericConfig.attach(parent, this.element);
        }
    }

    static applicable(features, key = null) {
        return key === null ? true : GenericConfig.supports(features, key);
    }

    addWidget(key, widget) {
        if (!this.widgets.has(key)) {
            this.widgets.set(key, []);
        }
        this.widgets.get(key).push(widget);
        return widget;
    }

    allWidgets() {
        return [...this.widgets.values()].flat();
    }

    get changed() {
        return this.changes + this.allWidgets().reduce((sum, widget) => sum + Number(widget.changed), 0);
    }

    set changed(value) {
        this.changes = value;
        for (const widget of this.allWidgets()) {
            widget.changed = value;
        }
    }

    get errorCount() {
        return this.errors + this.allWidgets().reduce((sum, widget) => sum + widget.errorCount, 0);
    }

    set errorCount(value) {
        this.errors = value;
        for (const widget of this.allWidgets()) {
            widget.errorCount = value;
        }
    }

    addUrlParams(keys) {
        if (this.configKey !== null && this.configKey !== undefined &&
            GenericConfig.supports(this.features, this.configKey)) {
            keys.push(this.configKey);
        }
        for (const widget of this.allWidgets()) {
            widget.addUrlParams(keys);
        }
    }

    readConfig(map) {
        for (const widget of this.allWidgets()) {
            widget.readConfig(map);
        }
        this.updateSummary();
        this.updateHeaderError();
    }

    // A command of several fields is written whole when any of them changed.
    addConfig(changes, force = false) {
        for (const group of this.widgets.values()) {
            const write = force || group.some((widget) => Number(widget.changed) > 0 ||
                (widget.configKey !== null && widget.configKey !== undefined && changes.has(widget.configKey)));
            if (write) {
                for (const widget of group) {
                    widget.addConfig(changes, true);
                }
            }
        }
    }

    onConfigChanged(changes) {
        return this.allWidgets().some((widget) => widget.onConfigChanged(changes) === true);
    }

    onConfigApplied(changes, reread) {
        for (const widget of this.allWidgets()) {
            if (typeof widget.onConfigApplied === 'function') {
                widget.onConfigApplied(changes, reread);
            }
        }
    }

    matchConfigIssue(issue) {
        return this.allWidgets().some((widget) => typeof widget.matchConfigIssue === 'function' &&
            widget.matchConfigIssue(issue));
    }

    matchesConfigKey(key) {
        return key === this.configKey || this.allWidgets().some((widget) => widget.matchesConfigKey(key));
    }

    clearAllErrors() {
        this.errors = 0;
        for (const widget of this.allWidgets()) {
            widget.clearAllErrors();
        }
        this.updateHeaderError();
    }

    findInputErrors() {
        for (const widget of this.allWidgets()) {
            if (typeof widget.findInputErrors === 'function') {
                widget.findInputErrors();
            }
        }
        this.updateHeaderError();
    }

    updateHeaderError() {
        this.legend.toggleClass('error', this.errorCount > 0);
        for (const widget of this.allWidgets()) {
            widget.updateHeaderError();
        }
    }

    getValues() {
        const changes = new Map();
        this.addConfig(changes, true);
        return changes;
    }

    restoreDefaultValues(keys = null) {
        for (const widget of this.allWidgets()) {
            widget.restoreDefaultValues(keys);
        }
    }

    setEnabled(enabled) {
        for (const widget of this.allWidgets()) {
            if (typeof widget.setEnabled === 'function') {
                widget.setEnabled(enabled);
            }
        }
    }

    showHide() {
        for (const widget of this.allWidgets()) {
            if (typeof widget.showHide === 'function') {
                widget.showHide();
            }
        }
    }

    verifyConfig() {
        this.updateHeaderError();
        GenericConfig.verifyParent(this);
    }

    // Direct children only: a child filed here but built under another parent stays as it is.
    setCollapsed(collapsed) {
        this.collapsed = collapsed;
        for (const widget of this.allWidgets()) {
            if (widget.parent === this) {
                if (collapsed) {
                    widget.hide();
                } else {
                    widget.show();
                }
            }
        }
        this.element.toggleClass('collapsed', collapsed);
        if (this.toggleIcon) {
            this.toggleIcon.toggleClass('icon-arrow-down12', collapsed).toggleClass('icon-arrow-up12', !collapsed);
        }
        this.updateSummary();
    }

    updateSummary() {
        if (!this.summaryFunction || !this.collapsed) {
            this.summaryElement.hide();
            return;
        }
        const lines = [].concat(this.summaryFunction(this.getValues(), this));
        this.summaryElement.empty().append(lines.map((line) => jQuery('<div></div>').text(line))).show();
    }

    clean() {
        for (const widget of this.allWidgets()) {
            if (typeof widget.clean === 'function') {
                widget.clean();
            }
        }
        this.resetDataTimeoutStop();
        this.element.remove();
    }

    resetDataTimeoutStop() {
        if (this.dataTimeoutInterval !== null) {
            clearInterval(this.dataTimeoutInterval);
            this.dataTimeoutInterval = null;
        }
    }
}

// A container whose table-row children (built with `tableRow`) share one table, so that their labels, fields and
// units line up in columns; other children go below it as in any container. The table shows once it has a row.
class GenericWidgetTable extends GenericWidgetContainer {
    constructor(...args) {
        super(...args);
        this.rows = jQuery('<tbody></tbody>');
        this.rowCount = 0;
        this.table = jQuery('<table class="table generic-widget-table"></table>').append(this.rows).hide();
        this.content.append(this.table);
    }

    appendRow(element) {
        this.rows.append(element);
        this.rowCount += 1;
        this.table.toggle(!this.collapsed);
    }

    setCollapsed(collapsed) {
        super.setCollapsed(collapsed);
        this.table.toggle(!collapsed && this.rowCount > 0);
    }
}

// One setting that can be entered in several formats (alternative keys); the selector picks which is shown.
class InputFormatSwitcher extends GenericWidgetContainer {
    constructor(key, parent, name, id, helpHtml = null, standalone = true, collapsible = false, summary = null,
                options = {}) {
        super(key, parent, name, id, helpHtml, standalone, collapsible, summary, options);
        this.writeAllFormats = options.writeAllFormats !== false;
        this.formats = new Map();
        this.selected = null;
        const row = jQuery('<div class="format-switcher"></div>');
        this.selectorLabel = jQuery('<label class="format-label"></label>').text(options.selectorLabel || 'Format:');
        this.selector = jQuery('<select class="form-control format-select"></select>')
            .css('width', options.width || '165px');
        this.formatText = jQuery('<span class="format-text"></span>').hide();
        this.selector.on('change', () => this.setFormat(Number(this.selector.val()), false));
        row.append(this.selectorLabel, this.selector, this.formatText);
        this.content.prepend(row);
    }

    static formatLabel(key, label) {
        return label === null || label === undefined || label === '' ? GenericConfig.hex(key) : label;
    }

    addWidget(key, widget, label = null) {
        super.addWidget(key, widget);
        if (!this.formats.has(key)) {
            this.formats.set(key, InputFormatSwitcher.formatLabel(key, label));
            this.selector.empty();
            for (const [format, text] of this.formats) {
                this.selector.append(jQuery('<option></option>').attr('value', String(format)).text(text));
            }
            const single = this.formats.size === 1;
            this.selector.toggle(!single);
            this.formatText.text(single ? this.formats.get(key) : '').toggle(single);
            this.setFormat(this.formats.keys().next().value, true);
        }
        return widget;
    }

    get currentFormat() {
        return this.selected;
    }

    selectedWidgets() {
        return this.widgets.get(this.selected) || [];
    }

    // Choosing a format marks its fields changed, so that it is the one written.
    setFormat(key, initialLoad = false) {
        this.selected = key;
        this.selector.val(String(key));
        for (const [format, group] of this.widgets) {
            for (const widget of group) {
                if (format === key && !this.collapsed) {
                    widget.show();
                } else {
                    widget.hide();
                }
                if (!initialLoad && format !== key) {
                    widget.changed = 0;
                }
            }
        }
        if (!initialLoad) {
            for (const widget of this.selectedWidgets()) {
                if (typeof widget.markAllChanged === 'function') {
                    widget.markAllChanged();
                }
            }
            this.verifyConfig();
        }
    }

    get changed() {
        return this.changes + this.selectedWidgets().reduce((sum, widget) => sum + Number(widget.changed), 0);
    }

    set changed(value) {
        super.changed = value;
    }

    get errorCount() {
        return this.errors + this.selectedWidgets().reduce((sum, widget) => sum + widget.errorCount, 0);
    }

    set errorCount(value) {
        super.errorCount = value;
    }

    addUrlParams(keys) {
        for (const format of this.formats.keys()) {
            if (!keys.includes(format)) {
                keys.push(format);
            }
        }
    }

    addConfig(changes, force = false) {
        super.addConfig(changes, force);
        if (!this.writeAllFormats) {
            for (const format of this.formats.keys()) {
                if (format !== this.selected) {
                    changes.delete(format);
                }
            }
        }
    }

    onConfigApplied(changes, reread) {
        super.onConfigApplied(changes, reread);
        if (changes.has(this.configKey) || [...this.formats.keys()].some((format) => changes.has(format))) {
            for (const format of this.formats.keys()) {
                reread.push(format);
            }
        }
    }

    setCollapsed(collapsed) {
        super.setCollapsed(collapsed);
        if (!collapsed) {
            this.setFormat(this.selected, true);
        }
    }
}

// A label and a drop-down of options ({id, text}); the selected id is written as a number.
class DropdownOptionSelect extends NodeConfigWidget {
    constructor(key, parent, label, id, options, valueKey = null, settings = {}) {
        super(key, parent, label, id, settings);
        this.valueKey = valueKey;
        this.onChangeCallback = settings.onChange || null;
        this.element = jQuery(settings.tableRow ? '<tr class="dropdown-option-select"></tr>'
            : '<div class="form-group dropdown-option-select"></div>');
        if (id) {
            this.element.attr('id', id);
        }
        this.label = jQuery('<label class="control-label"></label>').addClass(this.errorDisplayClass).text(label || '');
        this.select = jQuery('<select class="form-control"></select>');
        if (settings.width) {
            this.select.css('width', settings.width);
        }
        if (settings.helpHtml) {
            this.label.append(GenericConfig.helpIcon(settings.helpHtml));
        }
        if (settings.tableRow) {
            this.element.append(jQuery('<td class="row-title-cell"></td>').append(this.label),
                                jQuery('<td class="row-control-cell"></td>').append(this.select));
        } else {
            this.element.append(this.label, this.select);
        }
        this.options = [];
        this.updateOptions(options);
        this.defaultValue = this.options.length > 0 ? this.options[0].id : null;
        this.initialValue = this.defaultValue;
        this.select.on('change', () => this.userChange());
        GenericConfig.place(parent, this.element, settings.tableRow);
    }

    static applicable(features, key) {
        return GenericConfig.supports(features, key);
    }

    updateOptions(options) {
        const current = this.select.val();
        this.options = options.map((option) => ({ id: Number(option.id), text: String(option.text) }));
        this.select.empty();
        for (const option of this.options) {
            this.select.append(jQuery('<option></option>').attr('value', String(option.id)).text(option.text));
        }
        if (current !== null && current !== undefined && this.options.some((o) => String(o.id) === current)) {
            this.select.val(current);
        }
    }

    get value() {
        const text = this.select.val();
        return text === null || text === undefined || text === '' ? null : Number(text);
    }

    // A value the list does not hold is shown as itself, in the error style.
    setValue(value) {
        this.select.find('option.unlisted').remove();
        if (!this.options.some((option) => option.id === Number(value))) {
            this.select.append(jQuery('<option class="unlisted"></option>').attr('value', String(value)).text(String(value)));
            this.select.addClass('error');
        } else {
            this.select.removeClass('error');
        }
        this.select.val(String(value));
    }

    userChange() {
        this.select.find('option.unlisted').remove();
        this.select.removeClass('error');
        if (this.onChangeCallback) {
            this.onChangeCallback(this.value, this);
        }
        GenericConfig.verifyParent(this);
    }

    readConfig(map) {
        const value = GenericConfig.readValue(map, this.configKey, this.valueKey);
        if (value === undefined) {
            return;
        }
        this.initialValue = Number(value);
        this.setValue(this.initialValue);
        this.resetDataTimeout();
    }

    get changed() {
        return this.changes + (this.value !== this.initialValue ? 1 : 0);
    }

    set changed(value) {
        this.changes = 0;
        if (value === 0) {
            this.initialValue = this.value;
        }
    }

    addConfig(changes) {
        GenericConfig.writeValue(changes, this.configKey, this.valueKey, this.value);
    }

    getValues() {
        return { [this.valueKey ?? 'value']: this.value };
    }

    setValues(values) {
        this.setValue(values[this.valueKey ?? 'value']);
    }

    restoreDefaultValues(keys = null) {
        if (keys === null || keys.includes(this.configKey)) {
            this.setValue(this.defaultValue);
        }
    }

    setEnabled(enabled) {
        this.select.prop('disabled', !enabled);
    }

    clearAllErrors() {
        this.errors = 0;
    }

    clean() {
        this.element.remove();
    }
}

// One check box; writes true or false.
class CheckboxWidget extends NodeConfigWidget {
    constructor(key, parent, label, id, valueKey = null, settings = {}) {
        super(key, parent, label, id, settings);
        this.valueKey = valueKey;
        this.defaultValue = settings.defaultValue === true;
        this.initialValue = undefined;
        this.onChangeCallback = settings.onChange || null;
        this.element = jQuery(settings.tableRow ? '<tr class="checkbox-widget"></tr>' : '<div class="checkbox-widget"></div>');
        if (id) {
            this.element.attr('id', id);
        }
        let holder = this.element;
        if (settings.tableRow) {
            holder = jQuery('<td class="row-control-cell"></td>');
            this.element.append(jQuery('<td class="row-title-cell"></td>'), holder);
        }
        this.checkbox = new QnCheckbox(holder, {
            label: label, checked: settings.checked === true, helperTooltip: settings.helpHtml || null,
            onChange: () => this.userChange(),
        });
        GenericConfig.place(parent, this.element, settings.tableRow);
    }

    static applicable(features, key) {
        return GenericConfig.supports(features, key);
    }

    get value() {
        return this.checkbox.isChecked();
    }

    setChecked(checked) {
        this.checkbox.setChecked(checked);
    }

    userChange() {
        if (this.onChangeCallback) {
            this.onChangeCallback(this.value, this);
        }
        GenericConfig.verifyParent(this);
    }

    readConfig(map) {
        const value = GenericConfig.readValue(map, this.configKey, this.valueKey);
        if (value === undefined) {
            return;
        }
        this.initialValue = Boolean(value);
        this.setChecked(this.initialValue);
        this.resetDataTimeout();
    }

    // Never read: it counts as changed, so that what it shows is written.
    get changed() {
        return this.changes + (this.initialValue === undefined || this.value !== this.initialValue ? 1 : 0);
    }

    set changed(value) {
        this.changes = 0;
        if (value === 0) {
            this.initialValue = this.value;
        }
    }

    addConfig(changes) {
        GenericConfig.writeValue(changes, this.configKey, this.valueKey, this.value);
    }

    getValues() {
        return { [this.valueKey ?? 'value']: this.value };
    }

    setValues(values) {
        this.setChecked(Boolean(values[this.valueKey ?? 'value']));
    }

    restoreDefaultValues(keys = null) {
        if (keys === null || keys.includes(this.configKey)) {
            this.setChecked(this.defaultValue);
        }
    }

    setEnabled(enabled) {
        this.checkbox.setEnabled(enabled);
    }

    clearAllErrors() {
        this.errors = 0;
    }

    clean() {
        this.checkbox.clean();
        this.element.remove();
    }
}

// One check box per bit option; the OR of the checked ones is written under the value key. With a set of valid
// masks, options that belong to no mask are hidden and the rest are enabled only where a valid mask can still
// be reached.
class BitfieldSelectWidget extends NodeConfigWidget {
    constructor(key, parent, label, id, valueKey, options, validValues = null, settings = {}) {
        super(key, parent, label, id, settings);
        this.valueKey = valueKey;
        this.readOnly = settings.readOnly === true;
        this.validValues = null;
        this.initialValue = undefined;
        this.message = '';
        this.element = jQuery('<div class="bitfield-select-widget"></div>');
        if (id) {
            this.element.attr('id', id);
        }
        this.label = jQuery('<label class="control-label"></label>').addClass(this.errorDisplayClass).text(label || '');
        this.list = jQuery('<div class="bitfield-options"></div>');
        this.errorElement = jQuery('<div class="input-error-message"></div>').hide();
        this.element.append(this.label, this.list, this.errorElement);
        this.allOptions = options.map((option) => ({ value: Number(option.value), label: String(option.label ?? '') }));
        this.options = [];
        this.updateValidOptions(validValues);
        GenericConfig.attach(parent, this.element);
    }

    static applicable(features, key) {
        return GenericConfig.supports(features, key);
    }

    // Options from a label table of the constants document: its numeric keys only.
    static optionsFromVexaLabelsEnum(labels) {
        return Object.keys(labels || {}).filter((key) => /^\d+$/.test(key))
            .map((key) => ({ value: Number(key), label: labels[key] }));
    }

    updateValidOptions(validValues) {
        const checkedBefore = this.value;
        this.validValues = validValues === null || validValues === undefined ? null : new Set([...validValues].map(Number));
        for (const option of this.options) {
            option.checkbox.clean();
        }
        this.list.empty();
        let options = this.allOptions;
        const valid = this.validValues;
        if (valid && options.some((option) => option.label.trim() !== '') &&
            !options.some((option) => valid.has(option.value))) {
            options = [{ value: options.reduce((bits, option) => bits | option.value, 0),
                         label: options.map((option) => option.label).join(', ') }];
        }
        this.options = options.map((option) => {
            const entry = { ...option, visible: true };
            entry.checkbox = new QnCheckbox(this.list, {
                label: option.label, checked: false, disabled: this.readOnly,
                classes: this.readOnly ? 'bitfield-readonly' : '', onChange: () => this.userChange(),
            });
            if (valid && ![...valid].some((mask) => (mask & option.value) !== 0)) {
                entry.visible = false;
                entry.checkbox.hide();
            }
            return entry;
        });
        this.setValue(checkedBefore);
        this.updateEnabled(false);
        this.validate();
    }

    get value() {
        return this.options.reduce((bits, option) => (option.checkbox.isChecked() ? bits | option.value : bits), 0);
    }

    setValue(value) {
        for (const option of this.options) {
            option.checkbox.setChecked(option.visible && (Number(value) & option.value) !== 0);
        }
    }

    // After a user's change an option that cannot lead to a valid mask is cleared; a read value is kept as read.
    updateEnabled(clearBlocked) {
        if (this.readOnly) {
            return;
        }
        const valid = this.validValues;
        for (const option of this.options.filter((entry) => entry.visible)) {
            option.checkbox.setEnabled(valid === null || this.optionAllowed(option));
        }
        if (valid !== null && clearBlocked) {
            for (const option of this.options) {
                if (!option.checkbox.isEnabled()) {
                    option.checkbox.setChecked(false);
                }
            }
        }
    }

    optionAllowed(option) {
        const valid = this.validValues;
        const selection = this.value;
        if (valid.has(option.value) && (option.checkbox.isChecked() || selection === 0)) {
            return true;
        }
        const wanted = (selection | option.value) >>> 0;
        return [...valid].some((mask) => {
            if ((mask & wanted) !== wanted) {
                return false;
            }
            const needsMore = (mask & ~wanted) !== 0;
            return !(needsMore && valid.has(mask & ~option.value) && !valid.has(option.value));
        });
    }

    validate() {
        const invalid = this.validValues !== null && !this.validValues.has(this.value);
        this.errors = invalid ? 1 : 0;
        this.message = invalid ? 'Invalid selection.' : '';
        for (const option of this.options) {
            if (invalid) {
                option.checkbox.invalidate();
            } else {
                option.checkbox.validate();
            }
        }
        this.errorElement.text(this.message).toggle(invalid);
        this.updateHeaderError();
    }

    userChange() {
        this.updateEnabled(true);
        this.updateEnabled(false);
        this.validate();
        GenericConfig.verifyParent(this);
    }

    readConfig(map) {
        const value = GenericConfig.readValue(map, this.configKey, this.valueKey);
        if (value === undefined) {
            return;
        }
        this.initialValue = Number(value);
        this.setValue(this.initialValue);
        this.updateEnabled(false);
        this.validate();
        this.resetDataTimeout();
    }

    get changed() {
        return this.changes + (this.initialValue === undefined || this.value !== this.initialValue ? 1 : 0);
    }

    set changed(value) {
        this.changes = 0;
        if (value === 0) {
            this.initialValue = this.value;
        }
    }

    addConfig(changes) {
        GenericConfig.writeValue(changes, this.configKey, this.valueKey ?? 'value', this.value);
    }

    getValues() {
        return { [this.valueKey ?? 'value']: this.value };
    }

    setValues(values) {
        this.setValue(values[this.valueKey ?? 'value']);
        this.updateEnabled(false);
        this.validate();
    }

    restoreDefaultValues(keys = null) {
        if (keys === null || keys.includes(this.configKey)) {
            this.setValues({ [this.valueKey ?? 'value']: 0 });
        }
    }

    findInputErrors() {
        this.validate();
    }

    clearAllErrors() {
        this.errors = 0;
        this.errorElement.hide();
    }

    setEnabled(enabled) {
        for (const option of this.options) {
            option.checkbox.setEnabled(enabled && !this.readOnly);
        }
        if (enabled) {
            this.updateEnabled(false);
        }
    }

    clean() {
        for (const option of this.options) {
            option.checkbox.clean();
        }
        this.element.remove();
    }
}

// A read-only decoded status value: the channel status lookup's text, or its lines.
class ReadonlyStatusDisplayWidget extends NodeConfigWidget {
    constructor(key, parent, label, id, valueKey = null, settings = {}) {
        super(key, parent, label, id, settings);
        this.valueKey = valueKey;
        this.model = settings.model ?? null;
        this.channelName = settings.channelName ?? null;
        this.dependency = settings.dependency ?? -1;
        this.defaultText = settings.defaultText ?? '---';
        this.lookup = settings.lookup || ((...args) => Channel.statusValueLookup(...args));
        this.value = null;
        this.lines = [this.defaultText];
        this.element = jQuery('<div class="readonly-status-display"></div>');
        this.label = jQuery('<label class="control-label"></label>').text(label || '');
        this.display = jQuery('<div class="status-value"></div>');
        this.element.append(this.label, this.display);
        this.refreshDisplay();
        GenericConfig.attach(parent, this.element);
    }

    refreshDisplay() {
        let lines = [this.defaultText];
        if (this.value !== null && this.value !== undefined && this.channelName !== null) {
            const found = this.lookup(this.model, this.channelName, this.value, true, this.dependency);
            if (found === null || found === undefined || (Array.isArray(found) && found.length === 0)) {
                lines = [String(this.value)];
            } else {
                lines = Array.isArray(found) ? found.map(String) : [String(found)];
            }
        }
        this.lines = lines;
        this.display.empty().append(lines.map((line) => jQuery('<div></div>').text(line)));
    }

    readConfig(map) {
        const value = GenericConfig.readValue(map, this.configKey, this.valueKey);
        if (value === undefined) {
            return;
        }
        this.value = value;
        this.refreshDisplay();
        this.resetDataTimeout();
    }

    setValues(values) {
        this.value = values[this.valueKey ?? 'value'];
        this.refreshDisplay();
    }

    getValues() {
        return { [this.valueKey ?? 'value']: this.value };
    }

    restoreDefaultValues(keys = null) {
        if (keys === null || keys.includes(this.configKey)) {
            this.value = null;
            this.refreshDisplay();
        }
    }

    get changed() {
        return 0;
    }

    set changed(value) {
        this.changes = 0;
    }

    addConfig(changes) {
        GenericConfig.writeValue(changes, this.configKey, this.valueKey, this.value);
    }

    clearAllErrors() {
        this.errors = 0;
    }

    clean() {
        this.element.remove();
    }
}

// A coloured state indicator: value -> {label, icon, display}.
class ReadonlyIndicatorDisplayWidget extends NodeConfigWidget {
    constructor(key, parent, label, id, valueKey, states, settings = {}) {
        super(key, parent, label, id, settings);
        this.valueKey = valueKey;
        this.states = states;
        this.defaultValue = settings.defaultValue ?? 0;
        this.value = this.defaultValue;
        this.shown = null;
        this.element = jQuery('<div class="readonly-indicator-display"></div>');
        this.icon = jQuery('<i class="icon"></i>');
        this.text = jQuery('<span class="indicator-label"></span>');
        this.element.append(jQuery('<label class="control-label"></label>').text(label || ''), this.icon, this.text);
        this.showValue(this.value);
        GenericConfig.attach(parent, this.element);
    }

    showValue(value) {
        this.value = value;
        const state = GenericConfig.isMap(this.states) ? this.states.get(value) : this.states[value];
        const shown = state || { label: 'Status Unknown', icon: 'icon-question3', display: 'indicator-unknown' };
        if (this.shown) {
            this.icon.removeClass(this.shown.icon);
            this.element.removeClass(this.shown.display);
        }
        this.icon.addClass(shown.icon);
        this.element.addClass(shown.display);
        this.text.text(shown.label);
        this.shown = shown;
    }

    readConfig(map) {
        const value = GenericConfig.readValue(map, this.configKey, this.valueKey);
        if (value === undefined) {
            return;
        }
        this.showValue(value);
        this.resetDataTimeout();
    }

    setValues(values) {
        this.showValue(values[this.valueKey ?? 'value']);
    }

    getValues() {
        return { [this.valueKey ?? 'value']: this.value };
    }

    restoreDefaultValues(keys = null) {
        if (keys === null || keys.includes(this.configKey)) {
            this.showValue(this.defaultValue);
        }
    }

    get changed() {
        return 0;
    }

    set changed(value) {
        this.changes = 0;
    }

    addConfig(changes) {
        GenericConfig.writeValue(changes, this.configKey, this.valueKey, this.value);
    }

    clearAllErrors() {
        this.errors = 0;
    }

    clean() {
        this.element.remove();
    }
}

// Number fields shared by rows and matrices: the typed text, the read value, its unit and its limits.
class GenericNumberField {
    constructor(entry, input) {
        this.entry = entry;
        this.input = input;
        this.readValue = undefined;
        this.edited = false;
        this.marked = false;
        this.storedUnit = entry.unit ?? null;
        this.selectedUnit = this.storedUnit;
        this.invalid = false;
    }

    get text() {
        return String(this.input.val() ?? '').trim();
    }

    show(value, digits) {
        this.input.val(GenericNumberField.format(value, digits));
    }

    static format(value, digits) {
        if (value === null || value === undefined || Number.isNaN(Number(value))) {
            return '';
        }
        if (!Number.isFinite(Number(value))) {
            return String(value);
        }
        return String(Utils.precision(Number(value), digits));
    }

    // The whole text is a decimal number: "1,5" or "0x10" is none, not 15 or 16.
    numeric() {
        return Number.isFinite(Utils.numberOf(this.text));
    }

    // A value the device holds is taken as it is: the limits are the page's rules for what the user enters.
    get userValue() {
        return this.edited || this.marked || this.readValue === undefined;
    }

    // A value computed for the field (from other inputs) is written at full precision while the field shows it.
    showComputed(value, digits) {
        this.show(value, digits);
        this.computedValue = Number(value);
        this.computedText = this.text;
    }

    // What is written: the read or computed value at full precision unless the user typed.
    value() {
        if (!this.edited && !this.marked && this.readValue !== undefined) {
            return this.readValue;
        }
        if (this.computedValue !== undefined && this.text === this.computedText) {
            return this.computedValue;
        }
        const typed = Utils.numberOf(this.text);
        if (this.selectedUnit === this.storedUnit || this.storedUnit === null || typeof UnitConversion === 'undefined') {
            return typed;
        }
        const converted = UnitConversion.convertValue(typed, Number(this.selectedUnit), Number(this.storedUnit));
        return converted.value === null ? typed : converted.value;
    }

    // Why the value cannot go to the field's type, or '': a float unless the entry says double or names an integer
    // type (`integer`: 'uint16', ...), whose typed text must write a whole number the type holds.
    typeMessage() {
        const type = this.entry.integer;
        const typed = this.edited && this.selectedUnit === this.storedUnit;
        if (!type) {
            // A typed text of a number other than 0 that reads as 0 (1e-400) is as near to zero as a denormal.
            const double = this.entry.double === true;
            return (typed ? Utils.numberEntryMessage(this.text, double, '') : '') ||
                Utils.numberFieldMessage(this.value(), double);
        }
        return typed ? Utils.integerEntryMessage(this.text, type) : Utils.integerFieldMessage(this.value(), type);
    }

    // The limit message for the value, or '' when it passes: first the range of its type, then its own limits.
    limitMessage(digits) {
        const typeMessage = this.typeMessage();
        if (typeMessage) {
            return typeMessage;
        }
        const precision = Math.max(digits, this.edited ? Utils.getSignificantDigits(this.text) + 1 : 0);
        const value = Utils.precision(this.value(), precision);
        const symbol = GenericConfig.unitSymbol(this.storedUnit);
        const phrase = (op, limit) => `The input value must be ${op} ${Utils.precision(limit, precision)}` +
            `${symbol ? ` ${symbol}` : ''}.`;
        const upper = this.entry.upper;
        if (upper && upper.value !== undefined && upper.value !== null) {
            const limit = Utils.precision(upper.value, precision);
            if (upper.inclusive !== false ? value > limit : value >= limit) {
                return phrase(upper.inclusive !== false ? '<=' : '<', upper.value);
            }
        }
        const lower = this.entry.lower;
        if (lower && lower.value !== undefined && lower.value !== null) {
            const limit = Utils.precision(lower.value, precision);
            if (lower.inclusive !== false ? value < limit : value <= limit) {
                return phrase(lower.inclusive !== false ? '>=' : '>', lower.value);
            }
        }
        return '';
    }
}

// Limits as the entries give them: {value, inclusive}.
const GenericLimits = Object.freeze({
    atMost: (value) => ({ value, inclusive: true }),
    below: (value) => ({ value, inclusive: false }),
    atLeast: (value) => ({ value, inclusive: true }),
    above: (value) => ({ value, inclusive: false }),
});

// A row of number inputs, each with its label and unit; writes every field under its id.
class NumberUnitInputRow extends NodeConfigWidget {
    // entries: [{id, label, unit (code), unitSwitchable, unitText, default, step, upper, lower, labelMap, double,
    //            integer}]
    constructor(key, parent, name, id, entries, settings = {}) {
        super(key, parent, name, id, settings);
        this.sigDigits = settings.sigDigits ?? 4;
        this.validation = settings.validation || null;
        this.readOnly = settings.readOnly === true;
        this.message = '';
        this.element = jQuery(settings.tableRow ? '<tr class="number-unit-input-row"></tr>'
            : '<div class="number-unit-input-row"></div>');
        if (id) {
            this.element.attr('id', id);
        }
        this.title = jQuery('<label class="row-title"></label>').addClass(this.errorDisplayClass).text(name || '');
        if (settings.helpHtml) {
            this.title.append(GenericConfig.helpIcon(settings.helpHtml));
        }
        if (!name) {
            this.title.hide();
        }
        this.tableRow = settings.tableRow === true;
        this.errorElement = jQuery('<div class="input-error-message"></div>').hide();
        if (this.tableRow) {
            // One cell for the title, one per field, and the message last.
            this.fieldsElement = this.element;
            this.element.append(jQuery('<td class="row-title-cell"></td>').append(this.title));
        } else {
            this.fieldsElement = jQuery('<div class="row-fields"></div>');
            this.element.append(this.title, this.fieldsElement, this.errorElement);
        }
        this.fields = new Map();
        for (const entry of entries) {
            this.fields.set(entry.id, this.buildField(entry));
        }
        if (this.tableRow) {
            this.element.append(jQuery('<td class="row-error-cell"></td>').append(this.errorElement));
        }
        GenericConfig.place(parent, this.element, this.tableRow);
        this.restoreDefaultValues(null);
    }

    static applicable(features, key) {
        return GenericConfig.supports(features, key);
    }

    buildField(entry) {
        const cell = jQuery(this.tableRow ? '<td class="number-field"></td>' : '<div class="number-field"></div>')
            .addClass(`field-${entry.id}`);
        const label = jQuery('<label class="field-label"></label>').text(entry.label ?? '');
        const input = this.readOnly ? jQuery('<span class="readonly-value"></span>')
            : jQuery('<input type="text" class="form-control">').attr('step', String(entry.step ?? 'any'));
        if (this.readOnly) {
            input.val = function val(text) {
                if (text === undefined) {
                    return this.text();
                }
                return this.text(text);
            };
        }
        const field = new GenericNumberField(entry, input);
        field.cell = cell;
        field.label = label;
        field.unitElement = jQuery('<span class="field-unit"></span>');
        const choices = entry.unitSwitchable ? GenericConfig.unitChoices(entry.unit) : [];
        if (choices.length > 0) {
            field.unitSelect = jQuery('<select class="form-control unit-select"></select>').css('width', '100%');
            for (const choice of choices) {
                field.unitSelect.append(jQuery('<option></option>').attr('value', choice.id).text(choice.text));
            }
            field.unitSelect.val(String(entry.unit));
            field.unitSelect.on('change', () => {
                field.selectedUnit = Number(field.unitSelect.val());
                field.marked = true;
                this.userChange();
            });
            cell.append(label, input, field.unitSelect);
        } else {
            field.unitElement.text(entry.unitText ?? GenericConfig.unitSymbol(entry.unit));
            cell.append(label, input, field.unitElement);
        }
        if (!this.readOnly) {
            input.on('input change', () => {
                field.edited = true;
                this.userChange();
            });
        }
        this.fieldsElement.append(cell);
        return field;
    }

    userChange() {
        this.findInputErrors();
        GenericConfig.verifyParent(this);
    }

    field(id) {
        return this.fields.get(id);
    }

    // The row is read from the key's object, each field under its id.
    readConfig(map) {
        const value = GenericConfig.readValue(map, this.configKey);
        if (value === undefined || value === null) {
            return;
        }
        this.setValues(value, true);
        this.resetDataTimeout();
    }

    setValues(values, asRead = true) {
        for (const [id, field] of this.fields) {
            if (values[id] === undefined) {
                continue;
            }
            const shown = this.readOnly && field.entry.labelMap && field.entry.labelMap[values[id]] !== undefined
                ? `${field.entry.labelMap[values[id]]} (${values[id]})` : null;
            if (asRead) {
                field.readValue = values[id];
                field.edited = false;
                field.marked = false;
            }
            field.computedValue = undefined;
            if (shown !== null) {
                field.input.val(shown);
            } else if (asRead) {
                field.show(values[id], this.sigDigits);
            } else {
                field.showComputed(values[id], this.sigDigits);
            }
        }
        this.validFlags = values.validFlags || null;
        this.findInputErrors();
    }

    getValues() {
        const values = {};
        for (const [id, field] of this.fields) {
            values[id] = field.value();
        }
        return values;
    }

    markAllChanged() {
        for (const field of this.fields.values()) {
            field.marked = true;
        }
    }

    get changed() {
        return this.changes + [...this.fields.values()].filter((field) => field.edited || field.marked ||
            field.readValue === undefined).length * (this.readOnly ? 0 : 1);
    }

    // A write that succeeded makes what is shown the new read value.
    set changed(value) {
        this.changes = 0;
        if (value === 0) {
            for (const field of this.fields.values()) {
                if (field.numeric()) {
                    field.readValue = field.value();
                }
                field.edited = false;
                field.marked = false;
            }
        }
    }

    addConfig(changes) {
        for (const [id, field] of this.fields) {
            GenericConfig.writeValue(changes, this.configKey, id, field.value());
        }
    }

    findInputErrors() {
        let errors = 0;
        let message = '';
        const valid = {};
        for (const [id, field] of this.fields) {
            let fieldMessage = '';
            if (this.readOnly) {
                fieldMessage = this.validFlags && this.validFlags[id] === false ? 'invalid' : '';
            } else if (!field.numeric()) {
                fieldMessage = 'Input values must be numeric.';
            } else {
                fieldMessage = field.userValue ? field.limitMessage(this.sigDigits) : '';
                if (!fieldMessage) {
                    valid[id] = field.value();
                }
            }
            field.invalid = fieldMessage !== '';
            if (field.invalid) {
                ++errors;
                if (!this.readOnly) {
                    message = fieldMessage;
                }
            }
        }
        const entered = [...this.fields.values()].some((field) => field.userValue);
        if (!this.readOnly && this.validation && errors === 0 && entered) {
            const result = this.validation(valid, this);
            if (result && !result.isValid) {
                const marked = result.fields && result.fields.length > 0 ? result.fields : null;
                if (marked) {
                    for (const id of marked) {
                        if (this.fields.has(id)) {
                            this.fields.get(id).invalid = true;
                        }
                    }
                    errors += marked.length;
                } else {
                    ++errors;
                }
                message = result.invalidReason;
            }
        }
        for (const field of this.fields.values()) {
            for (const part of [field.input, field.label, field.unitElement]) {
                part.toggleClass('error', field.invalid);
            }
        }
        this.errors = errors;
        this.message = errors > 0 ? message : '';
        this.errorElement.html(this.message).toggle(errors > 0 && this.message !== '');
        this.updateHeaderError();
        return errors;
    }

    updateHeaderError() {
        this.title.toggleClass('error', this.errorCount > 0);
    }

    clearAllErrors() {
        this.errors = 0;
        this.message = '';
        this.errorElement.hide();
        for (const field of this.fields.values()) {
            field.invalid = false;
            for (const part of [field.input, field.label, field.unitElement]) {
                part.removeClass('error');
            }
        }
        this.updateHeaderError();
    }

    restoreDefaultValues(keys = null) {
        if (keys === null || keys.includes(this.configKey)) {
            for (const field of this.fields.values()) {
                field.show(field.entry.default ?? 0, this.sigDigits);
            }
        }
    }

    selectFields(ids) {
        return ids === undefined || ids === null ? [...this.fields.values()]
            : [].concat(ids).map((id) => this.fields.get(id)).filter(Boolean);
    }

    enableFields(ids) {
        for (const field of this.selectFields(ids)) {
            field.input.prop('disabled', false);
            field.label.removeClass('disabled');
            field.unitElement.removeClass('disabled');
        }
    }

    disableFields(ids) {
        for (const field of this.selectFields(ids)) {
            field.input.prop('disabled', true);
            field.label.addClass('disabled');
            field.unitElement.addClass('disabled');
        }
    }

    setEnabled(enabled) {
        if (enabled) {
            this.enableFields();
        } else {
            this.disableFields();
        }
    }

    // The fixed unit text: the unit's symbol, or the text given for a code without one.
    updateUnits(unit, ids) {
        for (const field of this.selectFields(ids)) {
            const symbol = typeof unit === 'number' ? GenericConfig.unitSymbol(unit) : '';
            field.unitElement.text(symbol || String(unit ?? ''));
        }
    }

    updateLabels(labels) {
        for (const [id, text] of Object.entries(labels)) {
            if (this.fields.has(id)) {
                this.fields.get(id).label.text(text);
            }
        }
    }

    clean() {
        this.element.remove();
    }
}

// A grid of number inputs with one unit; writes a two-dimensional array (one row: a plain list).
class NumberInputMatrix extends NodeConfigWidget {
    constructor(key, parent, name, id, rows, columns, settings = {}) {
        super(key, parent, name, id, settings);
        this.rows = rows;
        this.columns = columns;
        this.matrixId = settings.matrixId ?? null;
        this.sigDigits = settings.sigDigits ?? 4;
        this.validation = settings.validation || null;
        this.message = '';
        this.entry = { unit: settings.unit ?? null, upper: settings.upper ?? null, lower: settings.lower ?? null };
        this.element = jQuery('<div class="number-input-matrix"></div>');
        if (id) {
            this.element.attr('id', id);
        }
        this.title = jQuery('<label class="row-title"></label>').addClass(this.errorDisplayClass).text(name || '');
        if (settings.helpHtml) {
            this.title.append(GenericConfig.helpIcon(settings.helpHtml));
        }
        this.grid = jQuery('<table class="matrix-grid"></table>');
        this.errorElement = jQuery('<div class="input-error-message"></div>').hide();
        this.cells = [];
        for (let row = 0; row < rows; ++row) {
            const line = jQuery('<tr></tr>');
            const cells = [];
            for (let column = 0; column < columns; ++column) {
                const input = jQuery('<input type="text" class="form-control">').attr('step', String(settings.step ?? 'any'));
                const cellLabel = settings.cellLabels ? settings.cellLabels[row * columns + column] : null;
                const cell = jQuery('<td></td>');
                if (cellLabel) {
                    cell.append(jQuery('<label class="field-label"></label>').text(cellLabel));
                }
                cell.append(input);
                line.append(cell);
                const field = new GenericNumberField(this.entry, input);
                input.on('input change', () => {
                    field.edited = true;
                    this.userChange();
                });
                cells.push(field);
            }
            this.grid.append(line);
            this.cells.push(cells);
        }
        this.unitElement = jQuery('<span class="field-unit"></span>');
        const choices = settings.unitSwitchable ? GenericConfig.unitChoices(this.entry.unit) : [];
        if (choices.length > 0) {
            this.unitSelect = jQuery('<select class="form-control unit-select"></select>').css('width', '6em');
            for (const choice of choices) {
                this.unitSelect.append(jQuery('<option></option>').attr('value', choice.id).text(choice.text));
            }
            this.unitSelect.val(String(this.entry.unit));
            this.unitSelect.on('change', () => {
                for (const field of this.allCells()) {
                    field.selectedUnit = Number(this.unitSelect.val());
                    field.marked = true;
                }
                this.userChange();
            });
            this.element.append(this.title, this.grid, this.unitSelect, this.errorElement);
        } else {
            this.unitElement.text(GenericConfig.unitSymbol(this.entry.unit));
            this.element.append(this.title, this.grid, this.unitElement, this.errorElement);
        }
        GenericConfig.attach(parent, this.element);
        this.restoreDefaultValues(null);
    }

    static applicable(features, key) {
        return GenericConfig.supports(features, key);
    }

    allCells() {
        return this.cells.flat();
    }

    userChange() {
        this.findInputErrors();
        GenericConfig.verifyParent(this);
    }

    readConfig(map) {
        const value = GenericConfig.readValue(map, this.configKey, this.matrixId);
        if (value === undefined || value === null) {
            return;
        }
        this.setValues(value, true);
        this.resetDataTimeout();
    }

    setValues(value, asRead = true) {
        const rows = this.rows === 1 && !Array.isArray(value[0]) ? [value] : value;
        this.cells.forEach((cells, row) => cells.forEach((field, column) => {
            const cell = rows[row] ? rows[row][column] : undefined;
            if (cell === undefined) {
                return;
            }
            if (asRead) {
                field.readValue = cell;
                field.edited = false;
                field.marked = false;
            }
            field.show(cell, this.sigDigits);
        }));
        this.findInputErrors();
    }

    getValues() {
        const rows = this.cells.map((cells) => cells.map((field) => field.value()));
        return this.rows === 1 ? rows[0] : rows;
    }

    markAllChanged() {
        for (const field of this.allCells()) {
            field.marked = true;
        }
    }

    get changed() {
        return this.changes + this.allCells().filter((field) => field.edited || field.marked ||
            field.readValue === undefined).length;
    }

    // Only the marks go: the read after the write brings the new values.
    set changed(value) {
        this.changes = 0;
        if (value === 0) {
            for (const field of this.allCells()) {
                if (field.numeric()) {
                    field.readValue = field.value();
                }
                field.edited = false;
                field.marked = false;
            }
        }
    }

    addConfig(changes) {
        GenericConfig.writeValue(changes, this.configKey, this.matrixId, this.getValues());
    }

    findInputErrors() {
        let errors = 0;
        let message = '';
        for (const field of this.allCells()) {
            let fieldMessage = field.numeric() ? '' : 'Input values must be numeric.';
            if (!fieldMessage && field.userValue) {
                fieldMessage = field.limitMessage(this.sigDigits);
            }
            field.invalid = fieldMessage !== '';
            if (field.invalid) {
                ++errors;
                message = fieldMessage;
            }
        }
        if (this.validation && errors === 0 && this.allCells().some((field) => field.userValue)) {
            const result = this.validation(this.getValues(), this);
            if (result && !result.isValid) {
                ++errors;
                message = result.invalidReason;
            }
        }
        for (const field of this.allCells()) {
            field.input.toggleClass('error', field.invalid);
        }
        this.errors = errors;
        this.message = errors > 0 ? message : '';
        this.errorElement.text(this.message).toggle(errors > 0);
        this.title.toggleClass('error', errors > 0);
        return errors;
    }

    clearAllErrors() {
        this.errors = 0;
        this.message = '';
        this.errorElement.hide();
        for (const field of this.allCells()) {
            field.invalid = false;
            field.input.removeClass('error');
        }
        this.title.removeClass('error');
    }

    restoreDefaultValues(keys = null) {
        if (keys === null || keys.includes(this.configKey)) {
            for (const field of this.allCells()) {
                field.show(0, this.sigDigits);
            }
        }
    }

    setEnabled(enabled) {
        for (const field of this.allCells()) {
            field.input.prop('disabled', !enabled);
        }
    }

    clean() {
        this.element.remove();
    }
}

// A one-shot device command (capture, tare, auto-calibration), run after the user confirms it. Subclasses give
// the payload after the command id and the widgets whose values the command changes.
class AutoConfigWidget extends NodeConfigWidget {
    constructor(key, parent, name, id, settings = {}) {
        super(key, parent, name, id, settings);
        this.element = jQuery('<div class="auto-config-widget"></div>');
        if (id) {
            this.element.attr('id', id);
        }
        this.button = jQuery('<button type="button" class="btn btn-default auto-config-run"></button>')
            .text(settings.buttonText || name);
        this.controls = jQuery('<div class="auto-config-controls"></div>');
        this.element.append(this.controls, this.button);
        this.button.on('click', () => this.makeAutoConfigCall(this.timeInputValue(), this.pauseAfterRun()));
        this.dialog = null;
        GenericConfig.attach(parent, this.element);
    }

    static applicable(features, key) {
        return GenericConfig.supports(features, key);
    }

    // The fields after the command id.
    writePayload() {}

    affectedWidgets() {
        return [];
    }

    affectedNames() {
        return this.affectedWidgets().map((widget) => widget.name).filter(Boolean);
    }

    timeInputValue() {
        return null;
    }

    pauseAfterRun() {
        return false;
    }

    addTooltip(commandId, description, affected = null, requirements = null, recommendations = null) {
        const section = (title, items) => (items && items.length > 0
            ? `<br><br><b>${title}</b><ul>${[].concat(items).map((item) => `<li>${item}</li>`).join('')}</ul>` : '');
        const hex = Number(commandId).toString(16).toUpperCase().padStart(4, '0');
        const html = `<div class="tooltip-title">${Utils.escapeHtml(this.name)}</div>` +
            `<div class="tooltip-content"><span>${description}</span>` +
            section('Requirements:', requirements) + section('Recommendations:', recommendations) +
            section('Affected Values:', affected) +
            `<br><br><b>Command:</b> ${Utils.escapeHtml(this.name)} (0x${hex.slice(0, 2)}, 0x${hex.slice(2)})</div>`;
        this.tooltipHtml = html;
        this.button.after(GenericConfig.helpIcon(html));
    }

    dialogTitle() {
        return `Run ${this.name} command`;
    }

    dialogText(timeInput) {
        const wait = timeInput === null || timeInput === undefined ? ''
            : ` and Quennix will be unresponsive for ${timeInput} seconds`;
        return `Are you sure you want to run ${this.name}? Changes to ${this.affectedNames().join(', ')} will be lost` +
            `${wait}.`;
    }

    payload() {
        const xdr = new XdrEncode();
        xdr.writeUint(this.configKey);
        this.writePayload(xdr);
        return xdr.payload;
    }

    makeAutoConfigCall(timeInput = null, pause = false) {
        const dialog = jQuery(`<div class="modal fade auto-config-dialog" tabindex="-1" role="dialog" data-backdrop="static">
            <div class="modal-dialog"><div class="modal-content">
            <div class="modal-header"><h4 class="modal-title"></h4></div><div class="modal-body"></div>
            <div class="modal-footer"><button type="button" class="btn btn-default auto-config-cancel">Cancel</button>
            <button type="button" class="btn btn-primary auto-config-confirm">Run</button></div></div></div></div>`);
        dialog.find('.modal-title').text(this.dialogTitle());
        dialog.find('.modal-body').text(this.dialogText(timeInput));
        const close = () => dialog.modal('hide');
        dialog.find('.auto-config-cancel').on('click', close);
        dialog.find('.auto-config-confirm').on('click', () => {
            dialog.find('.auto-config-confirm').prop('disabled', true).addClass('spinning');
            dialog.find('.auto-config-cancel').prop('disabled', true);
            this.run(timeInput, pause).then(close, close);
        });
        dialog.on('hidden.bs.modal', () => dialog.remove());
        jQuery('body').append(dialog);
        dialog.modal({ backdrop: 'static', keyboard: false, show: true });
        this.dialog = dialog;
        return dialog;
    }

    // Sends the command, waits where asked, then reads the affected values again.
    run(timeInput = null, pause = false) {
        const manager = GenericConfig.manager(this);
        const names = this.affectedNames().join(', ');
        return manager.sensor.api_autoCal(this.payload())
            .then(() => (pause && timeInput ? Utils.delayedPromise(Number(timeInput) * 1000) : null))
            .then(() => {
                const keys = [];
                for (const widget of this.affectedWidgets()) {
                    widget.addUrlParams(keys);
                }
                return keys.length > 0 ? manager.getConfigKeys(keys) : new Map();
            })
            .then((map) => {
                for (const widget of this.affectedWidgets()) {
                    widget.clearAllErrors();
                    widget.changed = 0;
                    widget.readConfig(map);
                    GenericConfig.verifyParent(widget);
                }
                Utils.createGritterSuccess(`Successfully ran ${this.name} command`,
                                           Utils.escapeHtml(`${names} values have been updated to reflect changes`));
            })
            .catch((error) => {
                Utils.createGritterError(`${this.name} Command failed`,
                                         `See tooltip command prerequisites. ${Utils.escapeHtml(error && error.message ? error.message : String(error))}`);
            });
    }

    get changed() {
        return 0;
    }

    set changed(value) {
        this.changes = 0;
    }

    addUrlParams() {}

    readConfig() {}

    addConfig() {}

    clearAllErrors() {
        this.errors = 0;
    }

    clean() {
        if (this.dialog) {
            this.dialog.remove();
        }
        this.element.remove();
    }
}

// Value widgets (what the device holds) and variable widgets (what the user works with), linked both ways by
// toValue and fromValue. Only the value widgets are written.
class MathConfigWidget extends GenericWidgetContainer {
    constructor(key, parent, name, id, toValue, fromValue, settings = {}) {
        super(key, parent, name, id, settings.helpHtml || null, true, settings.collapsible === true);
        this.toValue = toValue;
        this.fromValue = fromValue;
        this.variables = new Map();
    }

    addVariableWidget(key, widget) {
        this.variables.set(key, widget);
        return widget;
    }

    valueWidgets() {
        return this.allWidgets();
    }

    static merged(widgets) {
        return Object.assign({}, ...widgets.map((widget) => widget.getValues()));
    }

    showVariables() {
        const shown = this.fromValue(MathConfigWidget.merged(this.valueWidgets()));
        for (const widget of this.variables.values()) {
            widget.setValues(shown, false);
        }
    }

    readConfig(map) {
        super.readConfig(map);
        this.showVariables();
    }

    verifyConfig(source) {
        this.changes = 1;
        if (this.valueWidgets().includes(source)) {
            this.showVariables();
        } else {
            const values = this.toValue(MathConfigWidget.merged([...this.variables.values()]));
            for (const widget of this.valueWidgets()) {
                widget.setValues(values, false);
                if (typeof widget.markAllChanged === 'function') {
                    widget.markAllChanged();
                }
                if (typeof widget.findInputErrors === 'function') {
                    widget.findInputErrors();
                }
            }
        }
        super.verifyConfig();
    }

    get changed() {
        return super.changed;
    }

    set changed(value) {
        super.changed = value;
        for (const widget of this.variables.values()) {
            widget.changed = value;
        }
    }

    setEnabled(enabled) {
        super.setEnabled(enabled);
        for (const widget of this.variables.values()) {
            if (typeof widget.setEnabled === 'function') {
                widget.setEnabled(enabled);
            }
        }
    }

    clean() {
        for (const widget of this.variables.values()) {
            if (typeof widget.clean === 'function') {
                widget.clean();
            }
        }
        super.clean();
    }
}

// A configuration issue the device reports for a field's key: counted and shown until the next check.
for (const Kind of [DropdownOptionSelect, CheckboxWidget, BitfieldSelectWidget, NumberUnitInputRow, NumberInputMatrix]) {
    Kind.prototype.matchConfigIssue = function matchConfigIssue(issue) {
        if (!issue || issue.id !== this.configKey) {
            return false;
        }
        this.errors += 1;
        this.updateHeaderError();
        Utils.createGritterError(`${this.name || GenericConfig.hex(this.configKey)} config error`,
                                 Utils.escapeHtml(issue.description ?? ''));
        return true;
    };
}
