// A Select2 box of free-text tags (satellite numbers and the like): typed words become tags, separated by a
// comma or a blank.
'use strict';

class QnTagSelect {
    constructor(select, options) {
        this.options = Utils.withDefaults(QnTagSelect.DEFAULTS, options);
        this.element = jQuery(select);
        this._onChange = () => {
            if (this.options.onChange) {
                this.options.onChange(this.getItemList(), this);
            }
        };
        Object.seal(this);
        this.element.select2({
            multiple: this.options.multiple,
            width: this.options.width,
            tags: this.options.tags,
            data: this.options.data || [],
            placeholder: this.options.placeholder,
            tokenSeparators: this.options.tokenSeparators,
        });
        this.element.on('select2:select select2:unselect', this._onChange);
    }

    // The selected values, or the text "empty" when there are none.
    getItemList() {
        const values = this.element.val();
        if (values === null || values === undefined || (Array.isArray(values) && values.length === 0)) {
            return 'empty';
        }
        return values;
    }

    setSelectionData(values) {
        const wanted = (values || []).map(String);
        const present = new Set(this.element.find('option').toArray().map((option) => option.value));
        for (const value of wanted) {
            if (!present.has(value)) {
                this.element.append(new Option(value, value, true, true));
                present.add(value);
            }
        }
        this.element.val(wanted).trigger('change.select2');
    }

    enable() {
        this.element.prop('disabled', false);
    }

    disable() {
        this.element.prop('disabled', true);
    }

    clean() {
        this.element.off('select2:select select2:unselect', this._onChange);
        if (this.element.data('select2')) {
            this.element.select2('destroy');
        }
        this.element.remove();
    }
}

QnTagSelect.DEFAULTS = Object.freeze({
    onChange: null,
    multiple: true,
    width: '100%',
    tags: true,
    data: null,
    placeholder: 'Satellite PRN#',
    tokenSeparators: Object.freeze([',', ' ']),
});
Object.freeze(QnTagSelect);
