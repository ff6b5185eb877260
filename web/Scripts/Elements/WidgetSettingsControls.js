// The inputs of a widget's settings panel: a label, an input, its value, enabling and an error mark each.
'use strict';

class ConfigElement {
    constructor(definition, value, onChange) {
        this.id = definition.id;
        this.definition = definition;
        this.onChange = onChange;
        this.element = jQuery('<div class="form-group config-element"></div>').attr('data-config-id', definition.id);
        this.label = jQuery('<label class="control-label"></label>').text(definition.label || '');
        this.element.append(this.label);
        this.input = this.makeInput(definition);
        this.element.append(this.input);
        this.placed();
        this.show(value);
    }

    // Called once the input is in the element: a plugin that puts its control beside the input needs a parent.
    placed() {}

    makeInput() {
        return jQuery('<input type="text" class="form-control input-sm">');
    }

    getValue() {
        return this.input.val();
    }

    setValue(value) {
        this.input.val(value === undefined || value === null ? '' : value);
    }

    // The widget's own value, shown: until the user changes it, the panel hands the widget what the widget holds
    // (a title it worked out itself after the panel was built among them), not this stale copy.
    show(value) {
        this.setValue(value);
        this.shown = JSON.stringify(this.getValue());
        this.touched = false;
    }

    // Changed by the user since shown, even back to the value shown.
    get edited() {
        return this.touched || JSON.stringify(this.getValue()) !== this.shown;
    }

    // Why the input's value cannot be taken, or '': a refused value is never handed to the widget.
    problem() {
        return '';
    }

    // Reported to the panel only when the value is acceptable.
    changed() {
        this.touched = true;
        this.onChange(this);
    }

    enable() {
        this.input.prop('disabled', false);
        this.element.removeClass('disabled');
    }

    disable() {
        this.input.prop('disabled', true);
        this.element.addClass('disabled');
    }

    error(on) {
        this.element.toggleClass('has-error', Boolean(on));
    }

    clean() {
        this.input.off();
        this.element.remove();
    }
}

class TextConfigInput extends ConfigElement {
    makeInput() {
        const input = jQuery('<input type="text" class="form-control input-sm">');
        input.on('change', () => this.changed());
        input.on('keydown', (event) => {
            if (event.key === 'Enter') {
                input.trigger('blur');
            }
        });
        return input;
    }
}

// A number typed whole (see Utils.numberOf), within the definition's min and max, and a whole number where the
// definition says `integer` (a count of ticks or digits).
class NumericConfigInput extends ConfigElement {
    makeInput(definition) {
        this.min = definition.min === undefined ? Number.MIN_SAFE_INTEGER : definition.min;
        this.max = definition.max === undefined ? Number.MAX_SAFE_INTEGER : definition.max;
        this.integer = definition.integer === true;
        const input = jQuery('<input type="text" class="form-control input-sm">');
        input.on('change', () => {
            if (this.problem()) {
                this.error(true);
            } else {
                this.changed();
            }
        });
        if (definition.unit) {
            return jQuery('<div class="input-group input-group-sm"></div>').append(input,
                jQuery('<span class="input-group-addon"></span>').text(definition.unit));
        }
        return input;
    }

    get field() {
        return this.input.is('input') ? this.input : this.input.find('input');
    }

    problem() {
        const value = this.getValue();
        if (!Number.isFinite(value)) {
            return 'not a number';
        }
        if (this.integer && !Number.isInteger(value)) {
            return 'not a whole number';
        }
        return value >= this.min && value <= this.max ? '' : `outside ${this.min} to ${this.max}`;
    }

    getValue() {
        return Utils.numberOf(this.field.val());
    }

    setValue(value) {
        this.field.val(value === undefined || value === null ? '' : value);
    }

    enable() {
        this.field.prop('disabled', false);
        this.element.removeClass('disabled');
    }

    disable() {
        this.field.prop('disabled', true);
        this.element.addClass('disabled');
    }
}

class ConfigSelect extends ConfigElement {
    makeInput(definition) {
        const select = jQuery('<select class="form-control input-sm"></select>');
        for (const entry of definition.values || []) {
            select.append(jQuery('<option></option>').val(entry.id).html(entry.text));
        }
        select.on('change', () => this.changed());
        this._select2 = false;
        return select;
    }

    placed() {
        if (typeof this.input.select2 === 'function') {
            // A search box once there are five entries or more.
            this.input.select2({ minimumResultsForSearch: 5, width: '100%', escapeMarkup: (markup) => markup });
            this._select2 = true;
        }
    }

    setValue(value) {
        this.input.val(value === undefined || value === null ? null : String(value));
        if (this._select2) {
            this.input.trigger('change.select2');
        }
    }

    getValue() {
        const value = this.input.val();
        const entry = (this.definition.values || []).find((item) => String(item.id) === value);
        return entry ? entry.id : value;
    }
}

class ConfigBoolean extends ConfigElement {
    makeInput(definition) {
        const onText = definition.onText || 'ON';
        const offText = definition.offText || 'OFF';
        const button = jQuery('<button type="button" class="btn btn-default btn-sm config-boolean"></button>');
        this.state = false;
        this.texts = [offText, onText];
        button.on('click', () => {
            this.setValue(!this.state);
            this.changed();
        });
        return button;
    }

    getValue() {
        return this.state;
    }

    setValue(value) {
        this.state = Boolean(value);
        this.input.text(this.texts[this.state ? 1 : 0]).toggleClass('active', this.state);
    }
}

class ColorPicker extends ConfigElement {
    makeInput(definition) {
        this.alpha = definition.alpha !== false;
        const input = jQuery('<input type="text" class="form-control input-sm color-picker">');
        input.on('change', () => this.changed());
        if (typeof input.colorpicker === 'function') {
            input.colorpicker({ format: this.alpha ? 'rgba' : 'hex' }).on('hidePicker', () => this.changed());
        }
        return input;
    }
}

// {color, min, max} items; an item whose min is not below its max is in error.
class ConfigColorRange extends ConfigElement {
    makeInput() {
        const wrapper = jQuery('<div class="config-color-range"></div>');
        this.list = jQuery('<div class="color-range-items"></div>');
        const add = jQuery('<button type="button" class="btn btn-default btn-xs">Add Item</button>').on('click', () => {
            const colors = ConfigColorRange.COLORS;
            this._addItem({ color: colors[Math.min(this.items.length, colors.length - 1)], min: 0, max: 1 });
            this._report();
        });
        this.items = [];
        wrapper.append(this.list, add);
        return wrapper;
    }

    _addItem(item) {
        const row = jQuery('<div class="color-range-item"></div>');
        const color = jQuery('<input type="text" class="form-control input-sm item-color">').val(item.color);
        if (typeof color.colorpicker === 'function') {
            // the presets as swatches under the picker; a colour is still typed or picked freely
            // (a set format, so that a preset comes back as its colour and never as its name)
            color.colorpicker({ colorSelectors: { ...ColorPicker.PRESETS },
                                format: /^rgba/i.test(String(item.color)) ? 'rgba' : 'hex' })
                .on('hidePicker', () => this._report());
        }
        const number = (cls, value) => jQuery('<input type="text" class="form-control input-sm">')
            .addClass(cls).val(value);
        const min = number('item-min', item.min);
        const max = number('item-max', item.max);
        const remove = jQuery('<i class="icon icon-cross item-remove" title="Remove"></i>').on('click', () => {
            this.items = this.items.filter((entry) => entry !== row);
            row.remove();
            this._report();
        });
        row.append(color, min, max, remove).find('input').on('change', () => this._report());
        this.items.push(row);
        this.list.append(row);
    }

    _report() {
        let valid = true;
        for (const row of this.items) {
            const bad = ConfigColorRange._rowProblem(row) !== '';
            row.toggleClass('has-error', bad);
            valid = valid && !bad;
        }
        if (valid) {
            this.changed();
        }
    }

    static _rowProblem(row) {
        return Utils.numberOf(row.find('.item-min').val()) < Utils.numberOf(row.find('.item-max').val()) ? ''
            : 'the minimum must be a number below the maximum';
    }

    problem() {
        return this.items.map((row) => ConfigColorRange._rowProblem(row)).find(Boolean) || '';
    }

    getValue() {
        return this.items.map((row) => ({ color: row.find('.item-color').val(),
                                          min: Utils.numberOf(row.find('.item-min').val()),
                                          max: Utils.numberOf(row.find('.item-max').val()) }));
    }

    setValue(value) {
        if (!this.list) {
            return;
        }
        this.list.empty();
        this.items = [];
        for (const item of value || []) {
            this._addItem(item);
        }
    }
}
ConfigColorRange.COLORS = Object.freeze(['#00A98F', '#D57E00', '#EE3124', '#FFFFFF']);
ColorPicker.PRESETS = Object.freeze({ green: '#00A98F', orange: '#D57E00', red: '#EE3124' });

// A group's toggle: while GroupDisable is on, or GroupEnable off, the group's other elements are disabled.
class GroupDisable extends ConfigBoolean {
    disablesWhen(value) {
        return value === true;
    }
}

class GroupEnable extends ConfigBoolean {
    disablesWhen(value) {
        return value === false;
    }
}

for (const cls of [ConfigElement, TextConfigInput, NumericConfigInput, ConfigSelect, ConfigBoolean, ColorPicker,
                   ConfigColorRange, GroupDisable, GroupEnable]) {
    Object.freeze(cls);
}
