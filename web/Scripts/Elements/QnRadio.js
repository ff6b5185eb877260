// The program's radio button: the check box control drawn round, one of a group sharing a name.
'use strict';

class QnRadio extends QnCheckbox {
    static MARKUP = Object.freeze({
        box: 'radio', label: 'qn-radio', text: 'radio-label', type: 'radio', indicator: 'radio-indicator',
    });

    constructor(parent, groupName, value, options) {
        super(parent, { ...options, prepend: false }, QnRadio.MARKUP);
        this.input.attr('name', groupName).val(value);
    }
}

Object.freeze(QnRadio);
