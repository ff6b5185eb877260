// The program's selection box on the Select2 plug-in. A value that is not (or no longer) among the items is kept:
// the box shows it as its placeholder, marks itself invalid and still answers it as its value, so that a setting
// the page cannot list is neither lost nor silently replaced. A box with `tags` takes a typed entry: its search
// field always shows, and a value it does not list is an entry of the user's, shown as chosen.
'use strict';

class QnSelect {
    constructor(select, options) {
        this.options = Utils.withDefaults(QnSelect.DEFAULTS, options);
        this.element = jQuery(select);
        this.prevVal = null;
        this.valid = true;
        this.populated = false;
        this.placeholder = this.options.placeholder;
        this.data = [];
        this._onSelect = () => {
            this.prevVal = null;
            this.validate();
            if (this.options.onChange) {
                this.options.onChange(this.getValue(), this);
            }
        };
        Object.seal(this);
        let data = this.options.data;
        let initial = null;
        if (data === null) {
            data = this.element.find('option').toArray().map((option) => ({ id: option.value, text: option.text }));
            initial = this._selected();
        }
        this.populate(data, true);
        if (initial !== null && this.contains(initial)) {
            this.element.val(initial).trigger('change.select2');
        }
        if (this.options.hidden) {
            this.hide();
        }
    }

    get container() {
        const plugin = this.element.data('select2');
        return plugin ? plugin.$container : jQuery();
    }

    _sorted(data) {
        const items = (data || []).map((item) => ({ id: String(item.id), text: String(item.text) }));
        if (this.options.sortAlphabetical) {
            items.sort((a, b) => a.text.toLowerCase().localeCompare(b.text.toLowerCase()));
        }
        return items;
    }

    // Builds the plug-in afresh over `this.data`, with an empty first item whenever a placeholder is shown.
    _refresh(width = this.options.width) {
        const items = this.data.slice();
        const usesPlaceholder = this.placeholder !== null && this.placeholder !== undefined;
        if (usesPlaceholder && !this.options.multiple && !items.some((item) => item.id === '' && item.text === '')) {
            items.unshift({ id: '', text: '' });
        }
        if (this.element.data('select2')) {
            this.element.off('select2:select select2:unselect', this._onSelect);
            this.element.select2('destroy');
        }
        this.element.empty();
        this.element.select2({
            data: items,
            width: width,
            minimumResultsForSearch: this.options.tags ? 0 : this.options.showFilter ? 5 : Infinity,
            // A modal dialog takes back the keyboard focus from anything outside it, the list's search field too.
            dropdownParent: this._dropdownParent(),
            placeholder: usesPlaceholder ? String(this.placeholder) : undefined,
            tags: this.options.tags,
            multiple: this.options.multiple,
            tokenSeparators: this.options.tokenSeparators || undefined,
            sorter: this.options.sorter,
            templateResult: this.options.templateResult,
            templateSelection: this.options.templateSelection,
        });
        this.container.addClass(this.options.size);
        this.element.on('select2:select select2:unselect', this._onSelect);
        this._showValidity();
    }

    _dropdownParent() {
        const dialog = this.element.closest('.modal-content');
        return dialog.length > 0 ? dialog : undefined;
    }

    // Shows a typed entry the list does not hold as the chosen one.
    _selectTyped(value) {
        const text = String(value);
        if (!this.element.find('option').toArray().some((option) => option.value === text)) {
            this.element.append(new Option(text, text));
        }
        this.element.val(text);
        this.prevVal = null;
        this.validate();
    }

    // Chooses again, without telling, what was chosen before the plug-in was built afresh.
    _reselect(value) {
        if (this._typed(value) && !this.contains(value)) {
            this._selectTyped(value);
        } else {
            this.element.val(value);
        }
        this.element.trigger('change.select2');
    }

    _selected() {
        const value = this.element.val();
        if (Array.isArray(value)) {
            return value.length > 0 ? value : null;
        }
        return value === null || value === undefined || value === '' ? null : value;
    }

    populate(data, silent = false) {
        const current = this.populated ? this.getValue() : null;
        const currentLabel = this.populated ? this.getLabel() : null;
        this.data = this._sorted(data);
        if (!this.populated || current === null) {
            this.populated = true;
            this._refresh();
            return;
        }
        if (this.contains(current) || this._typed(current)) {
            this.placeholder = this.options.placeholder;
            this._refresh();
            this.selectValue(current, silent);
            return;
        }
        // The old value is gone from the list: keep it, and say so in the box.
        this.prevVal = current;
        if (this.options.usePlaceholder) {
            this.placeholder = currentLabel;
        } else {
            this.placeholder = this.data.length > 0 ? this.data[0].text : '';
        }
        this._refresh();
    }

    populateAlt(ids, labels, silent = false) {
        this.populate(ids.map((id) => ({ id: id, text: labels[id] })), silent);
    }

    empty() {
        this.data = [];
        this.prevVal = null;
        this._refresh();
    }

    reset(clearValue = false) {
        this.placeholder = this.options.placeholder;
        const current = this._selected();
        this._refresh('100%');
        if (clearValue) {
            this.prevVal = null;
            this.element.val(null).trigger('change');
        } else if (current !== null) {
            this._reselect(current);
        }
    }

    onChange(callback) {
        this.options.onChange = callback;
    }

    showPlaceholder(text) {
        this.placeholder = text === undefined ? this.options.placeholder : text;
        const current = this._selected();
        this._refresh();
        if (current !== null) {
            this._reselect(current);
        }
    }

    selectValue(value, silent = false) {
        if (this.contains(value)) {
            this.prevVal = null;
            this.element.val(String(value));
            this.validate();
        } else if (this._typed(value)) {
            this._selectTyped(value);
        } else {
            this.placeholder = String(value);
            this._refresh();
            this.prevVal = value;
            this.element.val(null);
            this.invalidate();
        }
        this.element.trigger(silent ? 'change.select2' : 'change');
    }

    selectValueSilent(value) {
        this.selectValue(value, true);
    }

    getValue() {
        const selected = this._selected();
        return selected === null ? this.prevVal : selected;
    }

    val() {
        return this.getValue();
    }

    getLabel() {
        const selected = this._selected();
        if (selected === null) {
            return this.placeholder;
        }
        const option = this.getOption(selected);
        return option ? option.text : String(selected);
    }

    getOption(value) {
        return this.data.find((item) => item.id === String(value)) || null;
    }

    _typed(value) {
        return this.options.tags && !this.options.multiple && value !== null && value !== undefined && value !== '';
    }

    contains(value) {
        return value !== null && value !== undefined && this.getOption(value) !== null;
    }

    hide() {
        this.container.hide();
    }

    show() {
        this.container.show();
    }

    enable() {
        this.element.prop('disabled', false);
    }

    disable() {
        this.element.prop('disabled', true);
    }

    _showValidity() {
        const container = this.container;
        container.toggleClass('error', !this.valid);
        container.find('.select2-selection__rendered').toggleClass('error', !this.valid);
    }

    invalidate() {
        this.valid = false;
        this._showValidity();
    }

    validate() {
        this.valid = true;
        this._showValidity();
    }

    setPopover(text, isError) {
        Popover.addHoverTop(this.container, text, isError);
    }

    clearPopover() {
        Popover.clear(this.container);
    }

    clean() {
        this.clearPopover();
        this.element.off('select2:select select2:unselect', this._onSelect);
        if (this.element.data('select2')) {
            this.element.select2('destroy');
        }
        this.element.remove();
    }

    destroy() {
        console.warn(`Using ${this.constructor.name}#destroy to clean. Use Utils#clean.`);
        this.clean();
    }
}

QnSelect.DEFAULTS = Object.freeze({
    onChange: null,
    data: null,
    width: '100%',
    showFilter: false,
    placeholder: null,
    usePlaceholder: true,
    hidden: false,
    size: 'md',
    tags: false,
    multiple: false,
    tokenSeparators: null,
    sortAlphabetical: false,
    sorter: (items) => items,
    templateResult: (item) => item.text,
    templateSelection: (item) => item.text,
});
Object.freeze(QnSelect);
