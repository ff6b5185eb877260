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

test('a float field refuses numbers beyond a float or too near to zero; a double field only non-finite ones', () => {
    const floatRange = 'The input value is beyond the range of a float (±3.4028234663852886e+38).';
    const finite = 'The input value must be a finite number.';
    const nearZero = 'The input value is too near to zero for a float (0 or at least ±1.1754943508222875e-38).';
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
        // The whole text or nothing: what a browser's number field would send as 15, 1.52 and 10.
        [{ rational: true, step: null, float: true }, '1,5', 'Invalid entry.'],
        [{ rational: true, step: null }, '1.5.2', 'Invalid entry.'],
        [{ rational: true, step: null }, '0x10', 'Invalid entry.'],
        [{ step: null }, '1,5', 'Invalid entry.'],
        // A float keeps these as a denormal or as 0; a double keeps 1e-50.
        [{ rational: true, step: null, float: true }, '1e-50', nearZero],
        [{ rational: true, step: null, float: true }, '-1e-400', nearZero],
        [{ rational: true, step: null }, '1e-50', null],
        [{ rational: true, step: null, float: true }, '0.0', null],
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

test('an integer field refuses a fraction and a whole number its type cannot hold; its own range comes first', () => {
    const word = 'The input value must be a whole number from 0 to 4294967295.';
    const cases = [
        // [options, typed, message (null: valid)]
        [{ min: 0, integer: 'uint32' }, '4294967296', word],
        [{ min: 0, integer: 'uint32' }, '99999999999999999999999', word],
        [{ min: 0, integer: 'uint32' }, '4294967295', null],
        [{ min: 0, integer: 'uint32' }, '0', null],
        // The field's own range and text come first, as they were.
        [{ min: 0, integer: 'uint32' }, '-1', 'Out of range (< 0)'],
        [{ min: 0, integer: 'uint32' }, '1.5', 'Invalid entry.'],
        [{ integer: 'uint32' }, '-1', word],
        [{ rational: true, step: null, integer: 'uint16' }, '2.5',
         'The input value must be a whole number from 0 to 65535.'],
        [{ rational: true, step: null, integer: 'uint16' }, '1e3', null],
        // Pulled to a bound only within the type: beyond it there is no bound to pull to.
        [{ min: 0, max: 10, forceValid: true, integer: 'uint32' }, '99999999999', null],
        [{ min: 0, forceValid: true, integer: 'uint32' }, '99999999999', word],
    ];
    for (const [options, typed, message] of cases) {
        const input = field(options);
        input.input.val(typed);
        input.input.trigger('blur');
        const label = `${typed} with ${JSON.stringify(options)}`;
        assert.equal(input.isInputValid(), message === null, label);
        if (message !== null) {
            assert.equal(input.errorMessage, message, label);
            assert.equal(input.input.val(), typed, 'the text stays as typed');
        }
    }
});
