// A number field: integer or rational text, an optional range and step, and on leaving the field (with
// forceValid) a value outside them is pulled to the nearest allowed one instead of being marked in error. The
// number is always finite; a `float` field's also within a float's range, and an `integer` field's (a type of
// Utils.INTEGER_TYPES) a whole number that type holds; neither is ever pulled to. The field keeps the text as
// typed, so that a text that is no number is refused whole rather than read without the characters a browser's
// number field drops ("1,5" is no 15).
'use strict';

class QnNumberInput extends QnInput {
    static DEFAULTS = Object.freeze({
        ...QnInput.DEFAULTS,
        rational: false,
        step: 1,
        min: null,
        max: null,
        forceValid: false,
        float: false,
        integer: null,
    });

    constructor(parent, options) {
        super(parent, options, jQuery('<input type="text" autocomplete="off">'), QnNumberInput.DEFAULTS);
    }

    styleInput() {
        super.styleInput();
        const { min, max, step } = this.options;
        if (min !== null) {
            this.input.attr('min', min);
        }
        if (max !== null) {
            this.input.attr('max', max);
        }
        this.input.attr('step', step === null ? 1 : step);
    }

    get step() {
        return this.options.step === null ? 1 : Number(this.options.step);
    }

    // "(min - max)", "(< min)", "(> max)" or nothing.
    rangeText() {
        const { min, max } = this.options;
        if (min !== null && max !== null) {
            return `(${min} - ${max})`;
        }
        if (min !== null) {
            return `(< ${min})`;
        }
        if (max !== null) {
            return `(> ${max})`;
        }
        return '';
    }

    // value modulo step, where a remainder that is only the rounding of binary fractions counts as none: with a
    // step of 0.1, 0.3 is on a step although 0.3 % 0.1 is nearly 0.1.
    static stepRemainder(value, step) {
        const remainder = value % step;
        const slack = Math.abs(step) * 1e-9;
        return Math.abs(remainder) <= slack || Math.abs(Math.abs(remainder) - Math.abs(step)) <= slack ? 0 : remainder;
    }

    // A bound as people write it: 0.2 + 0.1 shows as 0.3.
    static tidy(number) {
        return Number(number.toPrecision(12));
    }

    checkInputValid(canForceValid) {
        const force = Boolean(canForceValid && this.options.forceValid);
        const { min, max } = this.options;
        let text = String(this.input.val()).trim();
        if (text === '') {
            if (!force || min === null) {
                return this.setInputError('Invalid entry.');
            }
            text = String(min);
            this.input.val(text);
        }
        const pattern = this.options.rational ? Quennix.regex.rational : Quennix.regex.integer;
        if (!pattern.test(text)) {
            return this.setInputError('Invalid entry.');
        }
        let value = Number(text);
        const typeMessage = Utils.numberEntryMessage(text, !this.options.float);
        if (typeMessage) {
            return this.setInputError(typeMessage);
        }
        if (min !== null && value < min) {
            if (!force) {
                return this.setInputError(`Out of range ${this.rangeText()}`);
            }
            value = Number(min);
            this.input.val(value);
        }
        if (max !== null && value > max) {
            if (!force) {
                return this.setInputError(`Out of range ${this.rangeText()}`);
            }
            value = Number(max);
            this.input.val(value);
        }
        const widthMessage = this.options.integer
            ? Utils.integerEntryMessage(String(this.input.val()), this.options.integer) : '';
        if (widthMessage) {
            return this.setInputError(widthMessage);
        }
        const step = this.step;
        const remainder = QnNumberInput.stepRemainder(value, step);
        if (step !== 1 && remainder !== 0) {
            const lower = QnNumberInput.tidy(value - remainder);
            if (!force) {
                return this.setInputError(`Out of step range (${lower} - ${QnNumberInput.tidy(lower + step)})`);
            }
            this.input.val(lower);
        }
        this.inputValid = true;
        return true;
    }
}

Object.freeze(QnNumberInput);
