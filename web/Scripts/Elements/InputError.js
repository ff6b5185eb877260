// Marks a form input as wrong and says why beside it, or clears both.
'use strict';

class InputError {
    constructor(input, errorElement) {
        this.input = jQuery(input);
        this.errorElement = jQuery(errorElement);
        Object.freeze(this);
    }

    setError(text) {
        this.input.addClass('error');
        this.errorElement.text(text).show();
    }

    clearError() {
        this.input.removeClass('error');
        this.errorElement.text('').hide();
    }
}
Object.freeze(InputError);
