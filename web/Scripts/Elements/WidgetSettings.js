// The side bar's settings panel of the active widget: its title, then one well per group of the widget's settings.
// Any change hands the widget every setting and marks those it refuses: what the user changed, as typed, and for
// the rest what the widget holds. A value its own input refuses is never handed on; the widget keeps its own.
'use strict';

class WidgetSettings {
    constructor(element, widget) {
        this.element = jQuery(element);
        this.widget = widget;
        this.elements = new Map();
        this.groups = [];
        this.form = jQuery('<form class="widget-settings" onsubmit="return false;"></form>');
        this.element.empty().append(this.form);
        if (widget.config) {
            this.build();
        }
        Object.seal(this);
    }

    // An element's class and options from the page's table of settings types, or from an old type id.
    static elementClass(type) {
        const types = quennix.widgetConfigTypes;
        const entry = typeof type === 'string' ? types.getFromOldId(type) || types[type] : type;
        if (!entry || typeof entry.inputClass !== 'function') {
            throw new Error(`unknown widget setting type: ${type && type.key ? type.key : type}`);
        }
        return [entry.inputClass(), entry.options || {}];
    }

    _make(definition, ElementClass, options = {}) {
        const element = new ElementClass({ ...definition, ...options }, this.widget.config[definition.id],
                                         () => this.changed());
        this.elements.set(definition.id, element);
        return element;
    }

    build() {
        this.form.append(this._make({ id: 'title', label: 'Title' }, TextConfigInput).element);
        for (const group of Object.values(this.widget.configFormat || {})) {
            const well = jQuery('<div class="well well-sm config-group"></div>')
                .append(jQuery('<h5 class="config-group-label"></h5>').text(group.label || ''));
            const members = [];
            let toggle = null;
            if (group.disable || group.enable) {
                const ToggleClass = group.disable ? GroupDisable : GroupEnable;
                toggle = this._make(group.disable || group.enable, ToggleClass);
                well.append(toggle.element);
            }
            for (const definition of group.elements || []) {
                const [ElementClass, options] = WidgetSettings.elementClass(definition.type);
                const element = this._make(definition, ElementClass, options);
                members.push(element);
                well.append(element.element);
            }
            this.groups.push({ toggle, members });
            this.form.append(well);
        }
        this._applyToggles();
    }

    _applyToggles() {
        for (const { toggle, members } of this.groups) {
            if (!toggle) {
                continue;
            }
            const off = toggle.disablesWhen(toggle.getValue());
            for (const member of members) {
                if (off) {
                    member.disable();
                } else {
                    member.enable();
                }
            }
        }
    }

    values() {
        const values = {};
        for (const [id, element] of this.elements) {
            if (element.edited && !element.problem()) {
                values[id] = element.getValue();
            } else if (this.widget.config[id] !== undefined) {
                values[id] = this.widget.config[id];
            }
        }
        return values;
    }

    changed() {
        this._applyToggles();
        for (const element of this.elements.values()) {
            element.error(element.problem() !== '');
        }
        const report = this.widget.configure(this.values()) || { valid: true, errors: {} };
        for (const id of Object.keys(report.errors || {})) {
            const element = this.elements.get(id);
            if (element) {
                element.error(true);
            }
        }
        if (this.widget.grid) {
            this.widget.grid.markChanged(this.widget);
        }
        quennix.saveDashboardState();
        return report;
    }

    // The widget's own values back into the inputs, after it worked settings out itself.
    updateConfig() {
        for (const [id, element] of this.elements) {
            element.show(this.widget.config[id]);
        }
        this._applyToggles();
    }

    // One of them, leaving what the user is typing elsewhere.
    showValue(id) {
        const element = this.elements.get(id);
        if (element) {
            element.show(this.widget.config[id]);
        }
    }

    clean() {
        for (const element of this.elements.values()) {
            element.clean();
        }
        this.elements.clear();
        this.form.remove();
    }
}
Object.freeze(WidgetSettings);
