// A multi-line text field with the text input's callbacks and validation state, without labels.
'use strict';

class QnTextArea extends QnInput {
    static DEFAULTS = Object.freeze({
        onChange: null,
        onBlur: null,
        blurOnEnter: false,
        classes: null,
        hidden: false,
        createErrorElement: false,
    });

    constructor(parent, options) {
        super(parent, options, jQuery('<textarea></textarea>'), QnTextArea.DEFAULTS);
    }

    styleInput() {
        this.input.addClass('qn-textarea');
    }
}

Object.freeze(QnTextArea);
