// The program's check box: a hidden native box behind a drawn indicator, with an optional label, a question-mark
// helper tooltip, a hover tooltip and callbacks for change, check and uncheck.
'use strict';

class QnCheckbox {
    static DEFAULTS = Object.freeze({
        onChange: () => {},
        onCheck: () => {},
        onUncheck: () => {},
        classes: '',
        label: '',
        checked: true,
        disabled: false,
        helperTooltip: null,
        tooltip: Object.freeze({ enable: false, placement: 'top', title: '' }),
        prepend: false,
    });

    static MARKUP = Object.freeze({
        box: 'checkbox', label: 'control', text: 'control-label', type: 'checkbox', indicator: 'control-indicator',
    });

    // The radio button draws the same control with its own markup classes.
    constructor(parent, options, markup = QnCheckbox.MARKUP) {
        this.options = Utils.withDefaults(QnCheckbox.DEFAULTS, options);
        this.parent = jQuery(parent);
        this.helperIcon = null;
        this._build(markup);
        this._attach();
        Object.seal(this);
    }

    _build(markup) {
        const options = this.options;
        this.element = jQuery('<div></div>').addClass(markup.box);
        if (options.classes) {
            this.element.addClass(options.classes);
        }
        this.label = jQuery('<label></label>').addClass(markup.label);
        if (options.label !== '' && options.label !== null) {
            this.label.append(jQuery('<span></span>').addClass(markup.text).text(options.label));
        }
        this.input = jQuery('<input>').attr('type', markup.type);
        this.indicator = jQuery('<div></div>').addClass(markup.indicator);
        this.label.append(this.input, this.indicator);
        this.element.append(this.label);
        this.input.prop('checked', Boolean(options.checked));
        if (options.helperTooltip !== null && options.helperTooltip !== undefined) {
            this.helperIcon = jQuery('<i class="icon icon-help option-tooltip-icon"></i>');
            this.element.append(this.helperIcon);
            Popover.addClickTop(this.helperIcon, options.helperTooltip, false, 'md-large');
        }
        if (options.tooltip.enable) {
            this.element.attr('title', options.tooltip.title).attr('data-placement', options.tooltip.placement);
            this.element.tooltip({ placement: options.tooltip.placement, title: options.tooltip.title });
        }
        this.setEnabled(!options.disabled);
    }

    _attach() {
        this._onChange = (event) => this.options.onChange(this.isChecked(), event);
        this._onClick = () => (this.isChecked() ? this.checkEvent() : this.uncheckEvent());
        this.input.on('change', this._onChange);
        this.input.on('click', this._onClick);
        if (this.options.prepend) {
            this.parent.prepend(this.element);
        } else {
            this.parent.append(this.element);
        }
    }

    isChecked() {
        return this.input.prop('checked');
    }

    check() {
        this.setChecked(true);
        this.options.onChange(true);
        this.checkEvent();
    }

    uncheck() {
        this.setChecked(false);
        this.options.onChange(false);
        this.uncheckEvent();
    }

    setChecked(checked) {
        this.input.prop('checked', Boolean(checked));
    }

    checkEvent() {
        this.options.onCheck();
    }

    uncheckEvent() {
        this.options.onUncheck();
    }

    enable() {
        this.setEnabled(true);
    }

    disable() {
        this.setEnabled(false);
    }

    setEnabled(enabled) {
        this.input.prop('disabled', !enabled);
        this.element.toggleClass('disabled', !enabled);
    }

    isEnabled() {
        return !this.input.prop('disabled');
    }

    hide() {
        this.element.hide();
    }

    show() {
        this.element.show();
    }

    invalidate() {
        this.element.addClass('error');
        this.indicator.addClass('error');
    }

    validate() {
        this.element.removeClass('error');
        this.indicator.removeClass('error');
    }

    setPopover(text, isError) {
        Popover.addHoverTop(this.element, text, isError);
    }

    clearPopover() {
        Popover.clear(this.element);
    }

    clean() {
        this.input.off('change', this._onChange);
        this.input.off('click', this._onClick);
        this.clearPopover();
        if (this.helperIcon) {
            Popover.clear(this.helperIcon);
        }
        if (this.options.tooltip.enable) {
            this.element.tooltip('destroy');
        }
        this.element.remove();
    }

    destroy() {
        console.warn(`Using ${this.constructor.name}#destroy to clean. Use Utils#clean.`);
        this.clean();
    }
}

Object.freeze(QnCheckbox);
