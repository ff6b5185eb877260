// The program's text input: a Bootstrap field with an optional label and unit, and one validation state made of
// the control's own test and the owner's verdict (invalidate / validate), shown as the class "error" and an
// optional error label.
'use strict';

class QnInput {
    static DEFAULTS = Object.freeze({
        onChange: null,
        label: null,
        onBlur: null,
        blurOnEnter: false,
        classes: null,
        hidden: false,
        unitLabel: null,
        createErrorElement: false,
        password: false,
        maxLength: null,
    });

    // Subclasses pass their own element and defaults; the options then hold every key of those defaults.
    constructor(parent, options, element = jQuery('<input type="text">'), defaults = QnInput.DEFAULTS) {
        this.ready = false;
        this.options = Utils.withDefaults(defaults, options);
        this.parent = jQuery(parent);
        this.input = element;
        this.hidden = Boolean(this.options.hidden);
        this.inputValid = true;
        this.externalValid = true;
        this.errorMessage = null;
        this.errorLabel = null;
        this.group = null;
        this.labelElement = null;
        this.unitLabelElement = null;
        this._build();
        this._bind();
        Object.seal(this);
        this.ready = true;
    }

    _build() {
        const options = this.options;
        this.styleInput();
        if (options.classes) {
            this.input.addClass(options.classes);
        }
        if (options.password) {
            this.input.attr('type', 'password');
        }
        if (options.maxLength !== null && options.maxLength !== undefined) {
            this.input.attr('maxlength', options.maxLength);
        }
        const label = options.label ?? null;
        const unitLabel = options.unitLabel ?? null;
        if (label !== null || unitLabel !== null) {
            this.group = jQuery('<div class="input-group qnInput-group"></div>');
            this.labelElement = jQuery('<span class="qnInput-label"></span>');
            this.unitLabelElement = jQuery('<span class="qnInput-unitLabel input-group-addon"></span>');
            this.group.append(this.labelElement, this.input, this.unitLabelElement);
            this.setLabel(label);
            this.setUnitLabel(unitLabel);
            this.parent.append(this.group);
        } else {
            this.parent.append(this.input);
        }
        if (options.createErrorElement) {
            this.errorLabel = jQuery('<label class="error"></label>').hide();
            this.parent.append(this.errorLabel);
        }
    }

    styleInput() {
        this.input.addClass('qnInput-box form-control');
    }

    _bind() {
        this._onInput = () => {
            this.checkInputValid(false);
            this.updateErrorDisplay();
            if (this.ready && this.options.onChange) {
                this.options.onChange(this.val(), this);
            }
        };
        this._onBlur = () => {
            this.checkInputValid(true);
            this.updateErrorDisplay();
            if (this.ready && this.options.onBlur) {
                this.options.onBlur(this.val(), this);
            }
        };
        this._onKeyDown = (event) => {
            if (this.options.blurOnEnter && event.keyCode === 13) {
                event.preventDefault();
                this.input.blur();
            }
        };
        this.input.on('input', this._onInput);
        this.input.on('blur', this._onBlur);
        this.input.on('keydown', this._onKeyDown);
    }

    refresh() {
        this.checkInputValid(false);
        this.updateErrorDisplay();
    }

    focus() {
        this.input.focus();
    }

    val(value) {
        if (value === undefined) {
            return this.input.val();
        }
        this.input.val(value);
        this.refresh();
        return this;
    }

    // This control accepts any text; subclasses test their own form and may force a value when allowed.
    checkInputValid(canForceValid) {
        this.inputValid = true;
        return this.inputValid;
    }

    setInputError(message) {
        this.inputValid = false;
        this.errorMessage = message;
        return false;
    }

    isAllValid() {
        return this.inputValid && this.externalValid;
    }

    isInputValid() {
        return this.inputValid;
    }

    invalidate(message = null) {
        this.externalValid = false;
        this.errorMessage = message;
        this.updateErrorDisplay();
    }

    validate() {
        this.externalValid = true;
        this.updateErrorDisplay();
    }

    updateErrorDisplay() {
        const valid = this.isAllValid();
        if (valid) {
            this.errorMessage = null;
        }
        this.input.toggleClass('error', !valid);
        if (this.errorLabel) {
            if (valid || !this.errorMessage) {
                this.errorLabel.text('').hide();
            } else {
                this.errorLabel.text(this.errorMessage).show();
            }
        }
    }

    setLabel(label) {
        if (this.labelElement) {
            this.labelElement.text(label === null || label === undefined ? '' : `${label}:`);
            this.labelElement.toggle(label !== null && label !== undefined);
        }
    }

    setUnitLabel(unitLabel) {
        if (this.unitLabelElement) {
            this.unitLabelElement.text(unitLabel === null || unitLabel === undefined ? '' : unitLabel);
            this.unitLabelElement.toggle(unitLabel !== null && unitLabel !== undefined);
        }
    }

    get outerElement() {
        return this.group || this.input;
    }

    hide() {
        this.hidden = true;
        this.outerElement.hide();
    }

    show() {
        this.hidden = false;
        this.outerElement.show();
    }

    enable() {
        this.input.prop('disabled', false);
    }

    disable() {
        this.input.prop('disabled', true);
    }

    clean() {
        this.input.off('input', this._onInput);
        this.input.off('blur', this._onBlur);
        this.input.off('keydown', this._onKeyDown);
        this.outerElement.remove();
        if (this.errorLabel) {
            this.errorLabel.remove();
        }
    }

    destroy() {
        console.warn(`Using ${this.constructor.name}#destroy to clean. Use Utils#clean.`);
        this.clean();
    }
}

Object.freeze(QnInput);
