// Mixins for page classes: each operation takes a behaviour object and answers a function that changes a
// class's prototype by it, so behaviours compose (Traits.compose(MyClass, Traits.define(a), Traits.append(b))).
'use strict';

class Traits {
    static compose(value, ...functions) {
        return functions.reduce((current, fn) => fn(current), value);
    }

    static _apply(behaviour, change) {
        return (cls) => {
            for (const property of Reflect.ownKeys(behaviour)) {
                const replaced = cls.prototype[property];
                const method = change(property, behaviour[property], replaced, property in cls.prototype);
                if (method !== undefined) {
                    Object.defineProperty(cls.prototype, property,
                        { value: method, writable: true, configurable: true, enumerable: false });
                }
            }
            return cls;
        };
    }

    static _mustExist(property, exists) {
        if (!exists) {
            throw new Error(`Illegal attempt to override ${String(property)}, which does not exist.`);
        }
    }

    static define(behaviour) {
        return Traits._apply(behaviour, (property, value, replaced, exists) => {
            if (exists) {
                throw new Error(`Illegal attempt to override ${String(property)}, which already exists.`);
            }
            return value;
        });
    }

    static optional(behaviour) {
        return Traits._apply(behaviour, (property, value, replaced, exists) => (exists ? undefined : value));
    }

    static _overriding(fn, replaced) {
        return function (...args) {
            return fn.call(this, () => replaced.apply(this, args));
        };
    }

    static override(behaviour) {
        return Traits._apply(behaviour, (property, fn, replaced, exists) => {
            Traits._mustExist(property, exists);
            return Traits._overriding(fn, replaced);
        });
    }

    static optionalOverride(behaviour) {
        return Traits._apply(behaviour, (property, fn, replaced, exists) =>
            (exists ? Traits._overriding(fn, replaced) : fn));
    }

    static prepend(behaviour) {
        return Traits._apply(behaviour, (property, fn, replaced, exists) => {
            Traits._mustExist(property, exists);
            return function (...args) {
                const verdict = fn.apply(this, args);
                if (verdict !== undefined && !verdict) {
                    return null;
                }
                return replaced.apply(this, args);
            };
        });
    }

    static append(behaviour) {
        return Traits._apply(behaviour, (property, fn, replaced, exists) => {
            Traits._mustExist(property, exists);
            return function (...args) {
                const result = replaced.apply(this, args);
                fn.apply(this, args);
                return result;
            };
        });
    }

    static _storeFor(owner, key, applier) {
        Object.defineProperty(owner, key, { value: applier, writable: false, enumerable: false, configurable: false });
        return applier;
    }
}
// defineFor, optionalFor, ... appendFor (owner, key, behaviour): the operation's function stored read-only
// as owner[key], so that a page can write owner.includeIn(SomeClass).
for (const operation of ['define', 'optional', 'override', 'optionalOverride', 'prepend', 'append']) {
    Traits[`${operation}For`] = (owner, key, behaviour) => Traits._storeFor(owner, key, Traits[operation](behaviour));
}
Object.freeze(Traits);
Object.freeze(Traits.prototype);
