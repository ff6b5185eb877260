'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const loose = require('node:assert'); // deep comparison across the page's realm
const { loadPageScripts, pageEval } = require('../support/page.js');

function load(globals = {}) {
    const page = loadPageScripts(['Scripts/utils/Utils.js'], globals);
    return { page, Utils: pageEval(page, 'Utils') };
}

test('bit masks and binary strings', () => {
    const { Utils } = load();
    for (const [mask, multi] of [[16, false], [20, true], [0, false], [-3, false], [1, false], [0xffffffff, true]]) {
        assert.equal(Utils.isMultiBitMask(mask), multi, `isMultiBitMask(${mask})`);
    }
    assert.equal(Utils.getMaskedBitfieldValue(60, 89), 6);
    assert.equal(Utils.getMaskedBitfieldValue(0xff000000, 0xab000000), 0xab);
    assert.throws(() => Utils.getMaskedBitfieldValue(0, 5));
    assert.equal(Utils.numberToBinaryStr(5), '00000101');
    assert.equal(Utils.numberToBinaryStr(300), '00000001 00101100');
    assert.equal(Utils.numberToBinaryStr(300, 0, false), '0000000100101100');
    assert.equal(Utils.numberToBinaryStr(1, 3), '00000000 00000000 00000001');
    assert.equal(Utils.getConfigKey(0x12345678), 0x12340000);
    assert.equal(Utils.getChannelmask(0x12345678), 0x5678);
    assert.ok(Utils.checkChannelInMask(3, 0b100));
    assert.ok(!Utils.checkChannelInMask(2, 0b100));
});

test('number texts', () => {
    const { Utils } = load();
    assert.equal(Utils.padNumberString('000', 1), '001');
    assert.equal(Utils.padNumberString('000', 12345), '345');
    assert.equal(Utils.fixed(1.23456, 2), 1.23);
    assert.equal(Utils.fixed(1.5, 3), 1.5);
    assert.equal(Utils.precision(123456, 2), 120000);
    assert.equal(Utils.precision(0.0012345, 3), 0.00123);
    for (const [value, digits] of [[123, 3], [1200, 2], ['1200.5', 5], ['1200.0', 5], [0.0012, 2], ['0.00120', 3],
                                   [-45.6, 3], [0, 0], ['10.01', 4]]) {
        assert.equal(Utils.getSignificantDigits(value), digits, `getSignificantDigits(${value})`);
    }
    assert.equal(Utils.numberFormat(1234567), '1,234,567');
    assert.equal(Utils.numberFormat(999), '999');
    assert.equal(Utils.formatNumberString(0), 0);
    assert.equal(Utils.formatNumberString(null), null);
    assert.ok(Number.isNaN(Utils.formatNumberString(NaN)));
    assert.equal(Utils.formatNumberString(12.345678), 12.3457);
    assert.equal(Utils.formatNumberString(0.01234), '1.2340e-2');
    assert.equal(Utils.formatNumberString(12345678), '1.2346e+7');
    assert.equal(Utils.prettyFileSize(1000), '1000 bytes');
    assert.equal(Utils.prettyFileSize(1536), '1.5KB');
    assert.equal(Utils.prettyFileSize(3 * 1048576), '3.0MB');
    assert.equal(Utils.truncateToThreePlaces(2.71828), 2.718);
    assert.equal(Utils.filenameFromPath('C:\\data\\repo\\file.csv'), 'file.csv');
    assert.equal(Utils.filenameFromPath('/home/user/repo/file.csv'), 'file.csv');
    assert.ok(Utils.isFloat(1.5));
    assert.ok(!Utils.isFloat(2));
    assert.ok(!Utils.isFloat('1.5'));
});

test('floats, colours and small maths', async () => {
    const { Utils } = load();
    const value = Math.PI * 1e6;
    const floats = Utils.doubleToFloats(value);
    assert.ok(floats.every((f) => Math.fround(f) === f));
    assert.ok(Math.abs(Utils.floatArrayToDouble(floats) - value) < 1e-9);
    loose.deepEqual(Utils.doubleToFloats(Infinity), [Infinity, 0, 0]);
    assert.ok(Number.isNaN(Utils.floatArrayToDouble([1, 2])));
    assert.equal(Utils.floatArrayToDouble([1, NaN, 2]), 3);
    const odd = [5, 1, 3];
    assert.equal(Utils.median(odd), 3);
    loose.deepEqual(odd, [1, 3, 5]);
    assert.equal(Utils.median([4, 1, 3, 2]), 2.5);
    loose.deepEqual(Utils.parseColorString('rgb(255,0,128)', undefined, true), [255, 0, 128, 1]);
    loose.deepEqual(Utils.parseColorString('rgba(10,20,30,0.5)', 1, true), [10, 20, 30, 0.5]);
    loose.deepEqual(Utils.hexToRGBA('#ff8000', 0.25), [255, 128, 0, 0.25]);
    loose.deepEqual(Utils.hexToRGBA_float('ff8000'), [255 / 256, 128 / 256, 0, 1]);
    assert.equal(Utils.hexToInt('#00ff'), 255);
    assert.equal(Utils.PI_MaxFloat, 3.1415926);
    assert.equal(Utils.degreesToRadians(180), Math.PI);
    assert.equal(Utils.SIZE_FLOAT, 4);
    assert.equal(Utils.SIZE_UINT32, 4);
    assert.equal(await Utils.delayedPromise(1, 'late'), 'late');
    const gps = Utils.currentGpsTime();
    assert.ok(gps.week > 2000 && gps.time >= 0 && gps.time < 604800);
    assert.ok(Math.abs(Utils.currentUnixTime_seconds() - Date.now() / 1000) <= 1);
});

test('bytes to base64', () => {
    const { Utils } = load({ btoa });
    assert.equal(Utils.arrayBufferToBase64(new Uint8Array([0, 255, 16, 77]).buffer), 'AP8QTQ==');
    assert.equal(Utils.arrayBufferToBase64(new ArrayBuffer(0)), '');
});

test('validity checks and enumerations', () => {
    const extend = (deep, target, source) => Object.assign(target, JSON.parse(JSON.stringify(source)));
    const { Utils } = load({ jQuery: { extend } });
    assert.ok(!Utils.valid(undefined) && !Utils.valid(null) && !Utils.valid(NaN) && Utils.valid(0));
    assert.ok(Utils.valid({ a: null }));
    assert.ok(!Utils.valid({ a: null }, true));
    assert.ok(Utils.defined(null) && !Utils.defined(undefined));
    const source = { first: { value: 1 }, second: { value: 2 } };
    const seen = [];
    const made = Utils.makeEnum(source, (member) => seen.push(member.key));
    assert.equal(made.second.key, 'second');
    assert.equal(source.second.key, undefined);
    loose.deepEqual(seen, ['first', 'second']);
    assert.ok(Object.isFrozen(made));
    const keys = [];
    Utils.forEachObj({ a: 1, b: 2 }, (key, value) => keys.push(key + value));
    loose.deepEqual(keys, ['a1', 'b2']);
});

test('orientation validation', () => {
    const { Utils } = load();
    loose.deepEqual({ ...Utils.eulerValidation({ roll: 0, pitch: 0, yaw: 0 }) }, { isValid: true, invalidReason: '' });
    const cases = [
        [{ r: 3.2, p: 0, y: 0 }, 'Roll angle must be within [-PI,PI]'],
        [{ r: 0, p: 1.6, h: 0 }, 'Pitch angle must be within [-PI/2, PI/2]'],
        [{ myRoll: 0, myPitch: 0, Heading: -3.2 }, 'Yaw angle must be within [-PI,PI]'],
        [{ roll: 4, pitch: 2, yaw: 4 }, 'Roll angle must be within [-PI,PI]'],
    ];
    for (const [angles, reason] of cases) {
        const result = Utils.eulerValidation(angles);
        assert.equal(result.isValid, false);
        assert.equal(result.invalidReason, reason);
    }
    assert.ok(Utils.offsetValidation_mag10_valuesArray([6, 8, 0]).isValid);
    assert.equal(Utils.offsetValidation_mag10_valuesMap({ x: 6, y: 8, z: 1 }).invalidReason,
                 'The offset vector magnitude is limited to 10 meters.');
    assert.ok(Utils.quaternionValidation_valuesArray([0.5, 0.5, 0.5, 0.5]).isValid);
    assert.equal(Utils.quaternionValidation_valuesMap({ w: 1, x: 1, y: 0, z: 0 }).invalidReason,
                 'The quaternion must be normalized (magnitude of 1).');
    const c = Math.cos(0.3);
    const s = Math.sin(0.3);
    assert.ok(Utils.matrixValidation([[c, -s, 0], [s, c, 0], [0, 0, 1]]).isValid);
    // Unit columns that are not orthogonal.
    assert.equal(Utils.matrixValidation([[1, 1, 0], [0, 0, 0], [0, 0, 1]]).isValid, false);
    assert.equal(Utils.matrixValidation([[2, 0, 0], [0, 1, 0], [0, 0, 1]]).invalidReason,
                 'The direction cosine matrix must be orthonormal.');
});

test('device sort orders by sort value, then by name with numbers read as numbers', () => {
    const { Utils } = load();
    const names = (items) => items.slice().sort((a, b) => Utils.deviceSort(a, b)).map((i) => i.label || i.name);
    loose.deepEqual(names([{ name: 'Node10' }, { name: 'Node2' }]), ['Node2', 'Node10']);
    loose.deepEqual(names([{ name: '12345' }, { name: 'Base' }]), ['Base', '12345']);
    loose.deepEqual(names([{ name: '300' }, { name: '25' }]), ['25', '300']);
    loose.deepEqual(names([{ name: 'beta' }, { name: 'alpha' }]), ['alpha', 'beta']);
    loose.deepEqual(names([{ name: 'zz', label: 'Ch 2' }, { name: 'aa', label: 'Ch 1' }]), ['Ch 1', 'Ch 2']);
    loose.deepEqual(names([{ name: 'x', sortValue: 5 }, { name: 'y', sortValue: 1 }, { name: 'a' }]),
                     ['y', 'x', 'a']);
    assert.equal(Utils.deviceSort({ name: 'Node1' }, { name: 'Node1' }), 0);
    assert.equal(Utils.deviceSort({ sortValue: 2 }, { sortValue: 2 }), 1);
});

test('clean tears objects down and reports what it used', () => {
    const warnings = [];
    const quiet = { ...console, warn: (text) => warnings.push(text) };
    const { Utils } = load({ console: quiet });
    const calls = [];
    class Widget {
        clean() {
            calls.push('clean');
        }
    }
    class Old {
        destroy() {
            calls.push('destroy');
        }
    }
    Utils.clean([new Widget(), null, NaN, { inner: new Widget(), map: new Map([[1, new Old()]]) }]);
    loose.deepEqual(calls, ['clean', 'clean', 'destroy']);
    assert.equal(warnings.length, 1);
    assert.match(warnings[0], /used Old#destroy\. Please rename to Old#clean!/);
    Utils.clean(new Old(), true);
    assert.equal(warnings.length, 1);
    class Broken {
        clean() {
            throw new Error('boom');
        }
    }
    assert.throws(() => Utils.clean(new Broken()), /boom/);
    assert.match(warnings[1], /resulted in error 'Error: boom'\. Please check Broken#clean\./);
    Utils.clean(new (class Bare {})());
    assert.match(warnings[2], /of type 'Bare' but no clean function present\./);
});

test('notifications are sticky gritter messages of their class', () => {
    const added = [];
    const { Utils } = load({ jQuery: { gritter: { add: (options) => added.push(options) } } });
    Utils.createGritterSuccess('Saved');
    Utils.createGritterError('Failed', 'why');
    loose.deepEqual(added.map((o) => [o.title, o.text, o.class_name, o.sticky, o.time]),
                     [['Saved', '', 'success', true, ''], ['Failed', 'why', 'danger', true, '']]);
});

test('control options: every default key, given values win, plain objects merge one level, unknown keys drop', () => {
    const { Utils } = load();
    const onChange = () => {};
    const defaults = { onChange: null, label: '', checked: true, tooltip: { enable: false, placement: 'top' },
                       data: null, tokens: [',', ' '] };
    const options = Utils.withDefaults(defaults, { label: 'Sample', checked: false, tooltip: { enable: true },
                                                   onChange, colour: 'red', data: undefined });
    loose.deepEqual(options, { onChange, label: 'Sample', checked: false, tooltip: { enable: true, placement: 'top' },
                               data: null, tokens: [',', ' '] });
    assert.notEqual(Utils.withDefaults(defaults).tooltip, defaults.tooltip, 'the defaults are not shared');
    loose.deepEqual(Utils.withDefaults(defaults, null).tooltip, { enable: false, placement: 'top' });
});

test('text for markup: the five special characters are escaped, nothing else', () => {
    const { Utils } = load();
    assert.equal(Utils.escapeHtml(`<b title="x">Tom & Jerry's</b> ü`),
                 '&lt;b title=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/b&gt; ü');
    assert.equal(Utils.escapeHtml(42), '42');
});

test('what a float or double field takes: finite numbers, and for a float only those within its range', () => {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/Quennix.js']);
    const U = pageEval(page, 'Utils');
    const finite = 'The input value must be a finite number.';
    const floatRange = 'The input value is beyond the range of a float (±3.4028234663852886e+38).';
    const floatNearZero = 'The input value is too near to zero for a float (0 or at least ±1.1754943508222875e-38).';
    const doubleNearZero =
        'The input value is too near to zero for a double (0 or at least ±2.2250738585072014e-308).';
    const cases = [
        // [value, double, message]
        [NaN, false, finite],
        [Infinity, false, finite],
        [-Infinity, true, finite],
        ['1', false, finite],
        [3.5e38, false, floatRange],
        [-1e40, false, floatRange],
        [3.4028234663852886e38, false, ''],
        [-3.4028234663852886e38, false, ''],
        [3.5e38, true, ''],
        [Number.MAX_VALUE, true, ''],
        [0, false, ''],
        [-0, true, ''],
        // Nearer to zero than a float (or a double) holds with its digits: kept as a denormal, or as 0.
        [1.1754943508222875e-38, false, ''],
        [-1.1754943508222875e-38, false, ''],
        [1e-39, false, floatNearZero],
        [-1e-45, false, floatNearZero],
        [1e-50, false, floatNearZero],
        [1e-50, true, ''],
        [2.2250738585072014e-308, true, ''],
        [1e-310, true, doubleNearZero],
        [Number.MIN_VALUE, true, doubleNearZero],
    ];
    for (const [value, double, message] of cases) {
        assert.equal(U.numberFieldMessage(value, double), message, `${value} ${double ? 'double' : 'float'}`);
    }
    assert.equal(U.MAX_FLOAT, 3.4028234663852886e38);
    assert.equal(Math.fround(U.MAX_FLOAT), U.MAX_FLOAT, 'the largest float is one');
    assert.equal(U.floatEntryMessage(' 1e40 '), floatRange);
    assert.equal(U.floatEntryMessage('12.5'), '');
    assert.equal(U.floatEntryMessage('Infinity'), 'Invalid Entry');
    assert.equal(U.floatEntryMessage('', 'Invalid entry.'), 'Invalid entry.');
    // A text of a number other than 0 that reads as 0 is as near to zero as a denormal; zeros are 0.
    for (const [typed, double, message] of [['1e-400', false, floatNearZero], ['-1e-400', true, doubleNearZero],
                                            ['0.000e-400', false, ''], ['-0', false, ''], ['0e5', true, '']]) {
        assert.equal(U.numberEntryMessage(typed, double), message, typed);
    }
    assert.equal(U.floatEntryMessage('1e-50'), floatNearZero);
});

test('a number field takes its whole text in decimal or nothing', () => {
    const U = load().Utils;
    const cases = [
        // [typed, number (NaN: none)]
        ['1.5', 1.5], [' -2.5e3 ', -2500], ['+.5', 0.5], ['007', 7], ['1e-400', 0],
        // What a browser's number field would read as 15, 1.52, 10 or 16, and what is no decimal number at all.
        ['1,5', NaN], ['1.5.2', NaN], ['0x10', NaN], ['0b11', NaN], ['1e', NaN], ['', NaN], ['  ', NaN],
        ['Infinity', NaN], ['NaN', NaN], ['1 5', NaN], ['3.', NaN], [null, NaN], [undefined, NaN],
    ];
    for (const [typed, number] of cases) {
        assert.ok(Object.is(U.numberOf(typed), number), `${typed}: ${U.numberOf(typed)}`);
    }
});

test('what an integer field takes: a whole number its type holds, typed in any form, within a range of its own', () => {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/Quennix.js']);
    const U = pageEval(page, 'Utils');
    const range = (low, high) => `The input value must be a whole number from ${low} to ${high}.`;
    const cases = [
        // [typed, type, own range, message]
        ['255', 'uint8', {}, ''],
        ['256', 'uint8', {}, range(0, 255)],
        ['-1', 'uint8', {}, range(0, 255)],
        ['-0', 'uint8', {}, ''],
        ['1.5', 'uint16', {}, range(0, 65535)],
        ['1e3', 'uint16', {}, ''],
        ['2.50e1', 'uint16', {}, ''],
        ['65535.000', 'uint16', {}, ''],
        ['1e-400', 'uint16', {}, range(0, 65535)],
        ['4294967295', 'uint32', {}, ''],
        ['4294967296', 'uint32', {}, range(0, 4294967295)],
        ['4294967295.0000001', 'uint32', {}, range(0, 4294967295)],
        ['1e999', 'uint32', {}, range(0, 4294967295)],
        ['18446744073709551616', 'uint64', {}, range(0, '18446744073709551615')],
        ['-32768', 'int16', {}, ''],
        ['32768', 'int16', {}, range(-32768, 32767)],
        ['-2147483649', 'int32', {}, range(-2147483648, 2147483647)],
        ['0', 'uint16', { low: 1 }, range(1, 65535)],
        ['61', 'uint16', { low: 1, high: 60 }, range(1, 60)],
        [' 60 ', 'uint16', { low: 1, high: 60 }, ''],
        ['0x10', 'uint16', {}, 'Invalid Entry'],
        ['', 'uint16', {}, 'Invalid Entry'],
    ];
    for (const [typed, type, own, message] of cases) {
        assert.equal(U.integerEntryMessage(typed, type, 'Invalid Entry', own), message, `${typed} ${type}`);
    }
    assert.equal(U.integerFieldMessage(65535, 'uint16'), '');
    assert.equal(U.integerFieldMessage(2 ** 64, 'uint64'), range(0, '18446744073709551615'), 'the double 2^64 is beyond');
    assert.equal(U.integerFieldMessage('5', 'uint16'), range(0, 65535), 'a text is no number');
    assert.equal(U.integerFieldMessage(NaN), range(0, 4294967295));
});
