// The number field's checks: integer or rational text, range and step; a number is always finite, and a float
// field's within a float's range, which is never pulled to a bound.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { makeJquery } = require('../support/dom.js');

function field(options) {
    const jQuery = makeJquery();
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/Quennix.js', 'Scripts/Elements/QnInput.js',
                                  'Scripts/Elements/QnNumberInput.js'], { jQuery });
    return new (pageEval(page, 'QnNumberInput'))(jQuery('<div>'), options);
}

test('a float field refuses numbers beyond a float; a double field only non-finite ones', () => {
    const floatRange = 'The input value is beyond the range of a float (±3.4028234663852886e+38).';
    const finite = 'The input value must be a finite number.';
    const cases = [
        // [options, typed, message (null: valid)]
        [{ rational: true, step: null, float: true }, '1e40', floatRange],
        [{ rational: true, step: null, float: true }, '-3.5e38', floatRange],
        [{ rational: true, step: null, float: true }, '3.4028234663852886e38', null],
        [{ rational: true, step: null, float: true }, '2.5', null],
        [{ rational: true, step: null, float: true }, '1e400', finite],
        [{ rational: true, step: null }, '1e40', null],
        [{ rational: true, step: null }, '1e400', finite],
        [{ rational: true, step: null, float: true }, 'abc', 'Invalid entry.'],
        // Pulled to a bound only when it is a number: a float beyond its range is refused, never clamped.
        [{ rational: true, step: null, float: true, max: 10, forceValid: true }, '1e40', floatRange],
    ];
    for (const [options, typed, message] of cases) {
        const input = field(options);
        input.input.val(typed);
        input.input.trigger('blur');
        assert.equal(input.isInputValid(), message === null, `${typed} with ${JSON.stringify(options)}`);
        if (message !== null) {
            assert.equal(input.errorMessage, message);
            assert.equal(input.input.val(), typed, 'the text stays as typed');
        }
    }
});
