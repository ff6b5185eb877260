// Shared helpers of the page: bit fields, number formatting, colours, validation of orientation values,
// teardown of page objects and the comparator that orders devices, sensors and channels.
'use strict';

class Utils {
    static currentUnixTime_seconds() {
        return Math.round(Date.now() / 1000);
    }

    // GPS time runs ahead of Unix time by the 18 leap seconds added since 1980.
    static currentGpsTime(nowMs = Date.now()) {
        const t = Math.round(nowMs / 1000) - 315964800 + 18;
        return { week: Math.trunc(t / 604800), time: t % 604800 };
    }

    static isMultiBitMask(bitmask) {
        if (!(bitmask > 0)) {
            return false;
        }
        return (bitmask & (bitmask - 1)) >>> 0 > 0;
    }

    static getMaskedBitfieldValue(bitmask, bitfield) {
        if (bitmask === 0) {
            throw new Error('getMaskedBitfieldValue needs a non-zero mask');
        }
        let value = (bitfield & bitmask) >>> 0;
        let mask = bitmask >>> 0;
        while ((mask & 1) === 0) {
            mask >>>= 1;
            value >>>= 1;
        }
        return value;
    }

    static numberToBinaryStr(number, bytes = 0, spaceBytes = true) {
        const digits = (number >>> 0).toString(2);
        if (!bytes) {
            bytes = Math.ceil(digits.length / 8);
        }
        const padded = digits.padStart(bytes * 8, '0');
        if (!spaceBytes || bytes <= 1) {
            return padded;
        }
        return padded.match(/.{1,8}/g).join(' ');
    }

    static fixed(value, maxDecimals) {
        return parseFloat(Number(value).toFixed(maxDecimals));
    }

    static precision(value, digits) {
        return parseFloat(Number(value).toPrecision(digits));
    }

    static getSignificantDigits(value) {
        let text = String(value).trim().replace(/^[-+]/, '');
        text = text.replace(/[eE].*$/, ''); // only the mantissa carries digits
        const [whole = '', decimals = ''] = text.split('.');
        const wholeDigits = whole.replace(/^0+/, '');
        let count = 0;
        if (wholeDigits.length > 0) {
            const decimalSignificant = decimals.length > 0;
            count += decimalSignificant ? wholeDigits.length : wholeDigits.replace(/0+$/, '').length;
            count += decimals.length;
        } else {
            count += decimals.replace(/^0+/, '').length;
        }
        return count;
    }

    static doubleToFloats(double) {
        const f0 = Math.fround(double);
        if (!isFinite(f0)) {
            return [f0, 0, 0];
        }
        const f1 = Math.fround(double - f0);
        if (!isFinite(f1)) {
            return [f0, 0, 0];
        }
        const f2 = Math.fround(double - (f0 + f1));
        return [f0, f1, f2];
    }

    static floatArrayToDouble(array) {
        if (!array || array.length < 3) {
            return NaN;
        }
        const second = isFinite(array[1]) ? array[1] : 0;
        const third = isFinite(array[2]) ? array[2] : 0;
        return array[0] + second + third;
    }

    static degreesToRadians(degrees) {
        return (degrees * Math.PI) / 180;
    }

    static get PI_MaxFloat() {
        return 3.1415926;
    }

    static median(array) {
        array.sort((a, b) => a - b);
        const middle = Math.floor(array.length / 2);
        if (array.length % 2 === 0) {
            return (array[middle - 1] + array[middle]) / 2;
        }
        return array[middle];
    }

    static delayedPromise(delay, value) {
        return new Promise((resolve) => setTimeout(() => resolve(value), delay));
    }

    static truncateToThreePlaces(value) {
        const whole = Math.floor(value);
        return whole + Math.floor((value - whole) * 1000) / 1000;
    }

    // Tears down a page object, a collection of them, or a plain object or map holding them.
    static clean(value, force = false) {
        if (value === undefined || value === null || (typeof value === 'number' && isNaN(value))) {
            return;
        }
        if (Array.isArray(value)) {
            for (const item of value) {
                Utils.clean(item, force);
            }
            const teardown = Utils._teardownOf(value);
            if (teardown) {
                Utils._runTeardown(value, teardown, force);
            }
            return;
        }
        const teardown = Utils._teardownOf(value);
        if (teardown) {
            Utils._runTeardown(value, teardown, force);
            return;
        }
        if (Object.prototype.toString.call(value) === '[object Map]') {
            for (const member of value.values()) {
                Utils.clean(member, force);
            }
            return;
        }
        if (typeof value === 'object' && Utils._isPlainObject(value)) {
            for (const key of Object.keys(value)) {
                Utils.clean(value[key], force);
            }
            return;
        }
        const typeName = value.constructor ? value.constructor.name : typeof value;
        console.warn(`Cleaning '${value}' of type '${typeName}' but no clean function present.`);
    }

    static _teardownOf(value) {
        for (const name of ['clean', 'onClose', 'destroy', 'remove']) {
            if (typeof value[name] === 'function') {
                return name;
            }
        }
        return null;
    }

    static _runTeardown(value, name, force) {
        const typeName = value.constructor ? value.constructor.name : typeof value;
        if (!force && (name === 'onClose' || name === 'destroy')) {
            console.warn(`Cleaning ${value} used ${typeName}#${name}. Please rename to ${typeName}#clean!`);
        }
        try {
            value[name]();
        } catch (e) {
            console.warn(`Cleaning ${value} resulted in error '${e}'. Please check ${typeName}#clean.`);
            throw e;
        }
    }

    static _isPlainObject(value) {
        const proto = Object.getPrototypeOf(value);
        return proto === null || Object.getPrototypeOf(proto) === null;
    }

    static isFloat(value) {
        return typeof value === 'number' && isFinite(value) && value % 1 !== 0;
    }

    // The largest magnitude an IEEE single holds: a larger number reaches a device as infinity.
    static get MAX_FLOAT() {
        return 3.4028234663852886e38;
    }

    // The smallest magnitudes above zero that a single and a double hold with all their digits: a number nearer
    // to zero is kept as a denormal, or as 0.
    static get MIN_FLOAT() {
        return 1.1754943508222875e-38;
    }

    static get MIN_DOUBLE() {
        return 2.2250738585072014e-308;
    }

    // Why a number cannot go to a float field (a double field with `double`), or '' when it can: a device or a
    // stored setting holds neither a NaN nor an infinity, a float nothing beyond a float's range, and neither a
    // number other than 0 nearer to zero than it holds.
    static numberFieldMessage(value, double = false) {
        if (typeof value !== 'number' || !Number.isFinite(value)) {
            return 'The input value must be a finite number.';
        }
        if (!double && Math.abs(value) > Utils.MAX_FLOAT) {
            return `The input value is beyond the range of a float (±${Utils.MAX_FLOAT}).`;
        }
        const smallest = double ? Utils.MIN_DOUBLE : Utils.MIN_FLOAT;
        if (value !== 0 && Math.abs(value) < smallest) {
            return `The input value is too near to zero for a ${double ? 'double' : 'float'} (0 or at least ` +
                `±${smallest}).`;
        }
        return '';
    }

    // The number a typed text writes, the whole text or nothing: NaN unless it is a decimal number with an optional
    // sign, point and exponent ("1,5", "1.5.2", "0x10" and "" are none, not 15, 1.52, 16 and 0).
    static numberOf(text) {
        const trimmed = String(text ?? '').trim();
        return /^[-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?$/.test(trimmed) ? Number(trimmed) : NaN;
    }

    // numberFieldMessage for a typed text: `invalid` for a text that is no rational number. A text of a number
    // other than 0 that a double reads as 0 (1e-400) is as near to zero as one it keeps as a denormal.
    static numberEntryMessage(text, double = false, invalid = 'Invalid Entry') {
        const value = Utils.numberOf(text);
        if (Number.isNaN(value)) {
            return invalid;
        }
        const mantissa = String(text).trim().replace(/[eE].*$/, '');
        return Utils.numberFieldMessage(value === 0 && /[1-9]/.test(mantissa) ? Number.MIN_VALUE : value, double);
    }

    // The same for a typed float.
    static floatEntryMessage(text, invalid = 'Invalid Entry') {
        return Utils.numberEntryMessage(text, false, invalid);
    }

    // The integer fields of requests and devices: [bits, signed].
    static get INTEGER_TYPES() {
        return Object.freeze({ uint8: [8, false], uint16: [16, false], uint32: [32, false], uint64: [64, false],
                               int16: [16, true], int32: [32, true] });
    }

    // Why a number cannot go to an integer field of `type`, or '' when it can: a whole number the type holds, and
    // within `range` ({low, high}, both included, either left out) where the field holds less. A request writer
    // would otherwise cut or wrap it to another number.
    static integerFieldMessage(value, type = 'uint32', range = {}) {
        const { low, high } = Utils._integerBounds(type, range);
        return Number.isInteger(value) && value >= low && value <= high ? ''
            : `The input value must be a whole number from ${low} to ${high}.`;
    }

    // The same for a typed whole number: `invalid` for a text that is no number. A fraction of zeros or an exponent
    // may write one (1e3, 2.50e1); a fraction too small for a double to keep is still a fraction.
    static integerEntryMessage(text, type = 'uint32', invalid = 'Invalid Entry', range = {}) {
        const trimmed = String(text ?? '').trim();
        if (!Quennix.regex.rational.test(trimmed)) {
            return invalid;
        }
        return Utils.integerFieldMessage(Utils.wholeText(trimmed) ? Number(trimmed) : NaN, type, range);
    }

    // Bounds as big integers where the type gives them, so that the largest of 64 bits, which no double holds,
    // compares and reads exactly.
    static _integerBounds(type, range) {
        const [bits, signed] = Utils.INTEGER_TYPES[type];
        const beyond = 2n ** BigInt(signed ? bits - 1 : bits);
        return { low: range.low ?? (signed ? -beyond : 0n), high: range.high ?? beyond - 1n };
    }

    // Whether a rational text writes a whole number: no digit other than 0 is left after the point once the
    // exponent has moved it.
    static wholeText(text) {
        const [, whole, fraction, exponent] = /^[-+]?(\d*)\.?(\d*)(?:[eE]([-+]?\d+))?$/.exec(text.trim());
        const point = whole.length + Number(exponent ?? 0);
        return !/[1-9]/.test((whole + fraction).slice(Math.max(point, 0)));
    }

    static addKeysToEnum(set) {
        for (const key of Object.keys(set)) {
            if (set[key] !== null && typeof set[key] === 'object') {
                set[key].key = key;
            }
        }
        return set;
    }

    static makeEnum(set, onIteration) {
        const copy = jQuery.extend(true, {}, set);
        Utils.addKeysToEnum(copy);
        if (typeof onIteration === 'function') {
            for (const key of Object.keys(copy)) {
                onIteration(copy[key]);
            }
        }
        return Object.freeze(copy);
    }

    static parseColorString(text, forcedOpacity, dontNormalizeRGB) {
        const scale = dontNormalizeRGB ? 1 : 0.00390625;
        let alpha = forcedOpacity === undefined || forcedOpacity === null ? 1.0 : forcedOpacity;
        let rgb;
        let match = /^rgb\((\d+),(\d+),(\d+)\)$/.exec(text);
        if (match) {
            rgb = match.slice(1, 4).map(Number);
        } else if ((match = /^rgba\((\d+),(\d+),(\d+),(\d*\.?\d+)\)$/.exec(text))) {
            rgb = match.slice(1, 4).map(Number);
            alpha = parseFloat(match[4]);
        } else {
            let hex = String(text).replace(/^#/, '');
            if (hex.length === 3) {
                hex = hex.replace(/(.)/g, '$1$1');
            }
            rgb = [0, 2, 4].map((i) => parseInt(hex.substr(i, 2), 16));
        }
        return [rgb[0] * scale, rgb[1] * scale, rgb[2] * scale, alpha];
    }

    static hexToRGBA(hex, opacity) {
        return Utils.parseColorString(hex, opacity, true);
    }

    static hexToRGBA_float(hex, opacity) {
        return Utils.parseColorString(hex, opacity, false);
    }

    static hexToInt(hex) {
        return parseInt(String(hex).replace('#', ''), 16);
    }

    static defined(x) {
        return typeof x !== 'undefined';
    }

    static valid(x, validateInner = false) {
        if (!Utils.defined(x) || x === null || (typeof x === 'number' && isNaN(x))) {
            return false;
        }
        if (validateInner && typeof x === 'object') {
            return Object.keys(x).every((key) => Utils.valid(x[key]));
        }
        return true;
    }

    // The options of a control: every key of the defaults, taken from the given options where they hold it;
    // keys the defaults do not have are ignored. Plain-object defaults are merged one level down.
    static withDefaults(defaults, options) {
        const given = options || {};
        const result = {};
        for (const key of Object.keys(defaults)) {
            const fallback = defaults[key];
            const value = given[key];
            if (value === undefined) {
                result[key] = Utils._isMergeable(fallback) ? { ...fallback } : fallback;
            } else if (Utils._isMergeable(fallback) && Utils._isMergeable(value)) {
                result[key] = { ...fallback, ...value };
            } else {
                result[key] = value;
            }
        }
        return result;
    }

    static _isMergeable(value) {
        return value !== null && typeof value === 'object' && !Array.isArray(value) && Utils._isPlainObject(value);
    }

    static freeze(cls) {
        Object.freeze(cls);
        Object.freeze(cls.prototype);
        return cls;
    }

    static seal(cls) {
        Object.seal(cls);
        Object.seal(cls.prototype);
        return cls;
    }

    static forEachObj(object, callback) {
        for (const key of Object.keys(object)) {
            callback(key, object[key]);
        }
    }

    static deviceSort(a, b) {
        const sortNumber = (v) => (v === undefined || v === null ? NaN : Number(v));
        const sa = sortNumber(a.sortValue);
        const sb = sortNumber(b.sortValue);
        const aNaN = isNaN(sa);
        const bNaN = isNaN(sb);
        if (!aNaN && !bNaN) {
            return sa - sb !== 0 ? sa - sb : 1;
        }
        if (aNaN && bNaN) {
            const textOf = (item) => (item.label !== null && item.label !== undefined && item.label !== ''
                ? String(item.label) : String(item.name));
            const ta = textOf(a);
            const tb = textOf(b);
            const leading = /^\d+/;
            const aNumbered = leading.test(ta);
            const bNumbered = leading.test(tb);
            if (!aNumbered && !bNumbered) {
                const la = ta.replace(/[^A-Za-z]/g, '');
                const lb = tb.replace(/[^A-Za-z]/g, '');
                if (la === lb) {
                    const na = Number(ta.replace(/\D/g, '') || 0);
                    const nb = Number(tb.replace(/\D/g, '') || 0);
                    return na === nb ? 0 : na > nb ? 1 : -1;
                }
                return la > lb ? 1 : -1;
            }
            if (!aNumbered) {
                return -1;
            }
            if (!bNumbered) {
                return 1;
            }
            return parseInt(ta, 10) > parseInt(tb, 10) ? 1 : -1;
        }
        return aNaN ? 1 : -1;
    }

    static getConfigKey(k) {
        return (k & 0xffff0000) >>> 0;
    }

    static getChannelmask(k) {
        return k & 0x0000ffff;
    }

    static checkChannelInMask(channel, mask) {
        return mask & Math.pow(2, channel - 1);
    }

    static arrayBufferToBase64(buffer) {
        const bytes = new Uint8Array(buffer);
        let text = '';
        for (let i = 0; i < bytes.length; ++i) {
            text += String.fromCharCode(bytes[i]);
        }
        return btoa(text);
    }

    static numberFormat(number) {
        return String(number).replace(/(\d)(?=(\d{3})+(?!\d))/g, '$1,');
    }

    static formatNumberString(value) {
        if (value === null || (typeof value === 'number' && isNaN(value))) {
            return value;
        }
        if (value === 0) {
            return 0;
        }
        const rounded = Utils.fixed(value, 4);
        if (Math.abs(rounded) < 0.1 || Math.abs(rounded) > 999999) {
            return Number(value).toExponential(4);
        }
        return rounded;
    }

    static prettyFileSize(bytes) {
        if (bytes < 1024) {
            return bytes + ' bytes';
        }
        if (bytes < 1048576) {
            return (bytes / 1024).toFixed(1) + 'KB';
        }
        return (bytes / 1048576).toFixed(1) + 'MB';
    }

    // The backend hands out native paths: take the name after the last separator of either kind.
    static filenameFromPath(path) {
        const text = String(path);
        return text.substring(Math.max(text.lastIndexOf('\\'), text.lastIndexOf('/')) + 1);
    }

    // Text for places that take markup (notifications, tooltips).
    static escapeHtml(text) {
        return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;',
                                                          "'": '&#39;' })[c]);
    }

    static _createGritter(className, title, message = '') {
        return jQuery.gritter.add({ title: title, text: message, sticky: true, time: '', class_name: className });
    }

    static createGritterSuccess(title, message = '') {
        return Utils._createGritter('success', title, message);
    }

    static createGritterError(title, message = '') {
        return Utils._createGritter('danger', title, message);
    }

    static createGritterInfo(title, message = '') {
        return Utils._createGritter('info', title, message);
    }

    static createGritterWarning(title, message = '') {
        return Utils._createGritter('warning', title, message);
    }

    static padNumberString(zeros, value) {
        const text = String(zeros) + value;
        return text.substring(text.length - String(zeros).length);
    }

    static _vectorLength(values) {
        return Math.sqrt(values.reduce((sum, v) => sum + Number(v) * Number(v), 0));
    }

    static offsetValidation_mag10_valuesMap(map) {
        return Utils.offsetValidation_mag10_valuesArray(Object.values(map));
    }

    static offsetValidation_mag10_valuesArray(array) {
        const isValid = Utils._vectorLength(array) <= 10;
        return { isValid, invalidReason: isValid ? '' : 'The offset vector magnitude is limited to 10 meters.' };
    }

    static eulerValidation(map) {
        let angles = map;
        if (!('roll' in map && 'pitch' in map && 'yaw' in map)) {
            angles = {};
            const exact = { r: 'roll', p: 'pitch', y: 'yaw', h: 'yaw', heading: 'yaw' };
            for (const key of Object.keys(map)) {
                let name = exact[key];
                if (!name) {
                    if (/roll|Roll/.test(key)) {
                        name = 'roll';
                    } else if (/pitch|Pitch/.test(key)) {
                        name = 'pitch';
                    } else if (/yaw|Yaw|heading|Heading/.test(key)) {
                        name = 'yaw';
                    }
                }
                if (name) {
                    angles[name] = map[key];
                }
            }
        }
        const pi = 3.142;
        let invalidReason = '';
        if (Math.abs(angles.roll) > pi) {
            invalidReason = 'Roll angle must be within [-PI,PI]';
        } else if (Math.abs(angles.pitch) > pi / 2) {
            invalidReason = 'Pitch angle must be within [-PI/2, PI/2]';
        } else if (Math.abs(angles.yaw) > pi) {
            invalidReason = 'Yaw angle must be within [-PI,PI]';
        }
        return { isValid: invalidReason === '', invalidReason };
    }

    static _isUnit(length) {
        return Utils.fixed(length, 3) === 1;
    }

    static quaternionValidation_valuesMap(map) {
        return Utils.quaternionValidation_valuesArray(Object.values(map));
    }

    static quaternionValidation_valuesArray(array) {
        const isValid = Utils._isUnit(Utils._vectorLength(array));
        return { isValid, invalidReason: isValid ? '' : 'The quaternion must be normalized (magnitude of 1).' };
    }

    static matrixValidation(matrix) {
        let isValid = true;
        for (let column = 0; column < 3 && isValid; ++column) {
            isValid = Utils._isUnit(Utils._vectorLength([0, 1, 2].map((row) => matrix[row][column])));
        }
        for (let i = 0; i < 3 && isValid; ++i) {
            for (let j = 0; j < 3 && isValid; ++j) {
                let product = 0;
                for (let k = 0; k < 3; ++k) {
                    product += matrix[i][k] * matrix[j][k];
                }
                isValid = Utils.fixed(product, 3) === (i === j ? 1 : 0);
            }
        }
        return { isValid, invalidReason: isValid ? '' : 'The direction cosine matrix must be orthonormal.' };
    }

    static get SIZE_FLOAT() {
        return 4;
    }

    static get SIZE_UINT32() {
        return 4;
    }
}
Utils.freeze(Utils);
