// WebGL debugging for the page: enum names, readable call arguments, and a context wrapper that checks
// getError after every call. The registry's copy of the usual helper cannot run as a page script.
(function (window) {
    'use strict';
    let enumNames = null;

    function init(ctx) {
        if (enumNames !== null) {
            return;
        }
        enumNames = {};
        const source = ctx || (window.WebGLRenderingContext && window.WebGLRenderingContext.prototype) || {};
        for (const name in source) {
            const value = source[name];
            if (typeof value === 'number' && /^[A-Z0-9_]+$/.test(name)) {
                enumNames[value] = name;
            }
        }
    }

    function glEnumToString(value) {
        init();
        const name = enumNames[value];
        return name !== undefined ? 'gl.' + name : '/*UNKNOWN WebGL ENUM*/ 0x' + Number(value).toString(16);
    }

    function mightBeEnum(value) {
        init();
        return enumNames[value] !== undefined;
    }

    function glFunctionArgToString(functionName, numArgs, argumentIndex, value) {
        if (value === undefined || value === null) {
            return String(value);
        }
        if (typeof value === 'number' && Number.isInteger(value) && value > 1 && mightBeEnum(value)) {
            return glEnumToString(value);
        }
        return typeof value === 'object' ? Object.prototype.toString.call(value) : String(value);
    }

    function glFunctionArgsToString(functionName, args) {
        return Array.from(args, (value, i) => glFunctionArgToString(functionName, args.length, i, value)).join(', ');
    }

    // Calls onError (error, functionName, args) for every call after which getError reports an error.
    function makeDebugContext(ctx, onError, onFunc) {
        init(ctx);
        const report = onError || ((error, name, args) => console.error(
            'WebGL error ' + glEnumToString(error) + ' in ' + name + '(' + glFunctionArgsToString(name, args) + ')'));
        return new Proxy(ctx, {
            get(target, property) {
                const value = target[property];
                if (typeof value !== 'function') {
                    return value;
                }
                return function (...args) {
                    if (onFunc) {
                        onFunc(property, args);
                    }
                    const result = value.apply(target, args);
                    if (property !== 'getError') {
                        for (let error = target.getError(); error !== target.NO_ERROR; error = target.getError()) {
                            report(error, property, args);
                        }
                    }
                    return result;
                };
            },
            set(target, property, value) {
                target[property] = value;
                return true;
            },
        });
    }

    window.WebGLDebugUtils = { init, mightBeEnum, glEnumToString, glFunctionArgToString, glFunctionArgsToString,
                               makeDebugContext };
})(window);
