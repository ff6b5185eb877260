// A small stand-in for the element library that keeps state: elements made from simple markup, their classes,
// attributes, properties, values, texts, visibility, children and event handlers. Enough for page logic that
// builds its own elements and reads them back; plug-in calls it does not know chain and do nothing.
'use strict';

class FakeElement {
    constructor(tag) {
        this.tag = tag.toLowerCase();
        this.classes = new Set();
        this.attrs = {};
        this.props = {};
        this.css = {};
        this.textContent = '';
        this.value = '';
        this.children = [];
        this.parent = null;
        this.handlers = new Map();
        this.hidden = false;
        this.data = {};
        this.removed = false;
    }

    visible() {
        for (let at = this; at; at = at.parent) {
            if (at.hidden) {
                return false;
            }
        }
        return true;
    }

    text() {
        return this.textContent + this.children.map((child) => child.text()).join('');
    }

    descendants() {
        return this.children.flatMap((child) => [child, ...child.descendants()]);
    }

    matches(selector) {
        return selector.split(',').some((part) => {
            const text = part.trim();
            const tag = /^[a-z0-9]+/i.exec(text);
            if (tag && tag[0].toLowerCase() !== this.tag) {
                return false;
            }
            const id = /#([\w-]+)/.exec(text);
            if (id && this.attrs.id !== id[1]) {
                return false;
            }
            for (const cls of text.matchAll(/\.([\w-]+)/g)) {
                if (!this.classes.has(cls[1])) {
                    return false;
                }
            }
            return Boolean(tag || id || /\./.test(text));
        });
    }
}

function parseMarkup(markup) {
    const match = /^\s*<([a-z0-9]+)([^>]*)>([^<]*)/i.exec(markup);
    const element = new FakeElement(match[1]);
    for (const attr of match[2].matchAll(/([\w-]+)(?:="([^"]*)")?/g)) {
        const [, name, value = ''] = attr;
        if (name === 'class') {
            value.split(/\s+/).filter(Boolean).forEach((c) => element.classes.add(c));
        } else {
            element.attrs[name] = value;
        }
    }
    if (match[3].trim() !== '') {
        element.textContent = match[3];
    }
    if (element.tag === 'input' && element.attrs.type === 'checkbox') {
        element.props.checked = false;
    }
    return element;
}

function makeJquery() {
    const all = [];
    let wrap = null;
    const methods = {
        append(...items) {
            const target = this.els[0];
            for (const item of items.flat()) {
                for (const element of toElements(item)) {
                    if (element.parent) {
                        element.parent.children = element.parent.children.filter((c) => c !== element);
                    }
                    element.parent = target;
                    target.children.push(element);
                }
            }
            return this;
        },
        prepend(...items) {
            const target = this.els[0];
            for (const element of items.flat().flatMap(toElements).reverse()) {
                element.parent = target;
                target.children.unshift(element);
            }
            return this;
        },
        after(item) {
            const element = this.els[0];
            if (element.parent) {
                const siblings = element.parent.children;
                const added = toElements(item);
                added.forEach((a) => { a.parent = element.parent; });
                siblings.splice(siblings.indexOf(element) + 1, 0, ...added);
            }
            return this;
        },
        empty() {
            this.els.forEach((e) => { e.children.forEach((c) => { c.parent = null; }); e.children = []; e.textContent = ''; });
            return this;
        },
        remove() {
            this.els.forEach((e) => {
                if (e.parent) {
                    e.parent.children = e.parent.children.filter((c) => c !== e);
                }
                e.parent = null;
                e.removed = true;
            });
            return this;
        },
        text(value) {
            if (value === undefined) {
                return this.els.map((e) => e.text()).join('');
            }
            this.els.forEach((e) => { e.children = []; e.textContent = String(value); });
            return this;
        },
        html(value) {
            return this.text(value);
        },
        val(value) {
            if (value === undefined) {
                const e = this.els[0];
                return e ? e.value : undefined;
            }
            this.els.forEach((e) => { e.value = value === null ? '' : String(value); });
            return this;
        },
        attr(name, value) {
            if (value === undefined) {
                return this.els[0] ? this.els[0].attrs[name] : undefined;
            }
            this.els.forEach((e) => { e.attrs[name] = String(value); });
            return this;
        },
        removeAttr(name) {
            this.els.forEach((e) => { delete e.attrs[name]; });
            return this;
        },
        prop(name, value) {
            if (value === undefined) {
                return this.els[0] ? Boolean(this.els[0].props[name]) : undefined;
            }
            this.els.forEach((e) => { e.props[name] = value; });
            return this;
        },
        css(name, value) {
            if (typeof name === 'object') {
                this.els.forEach((e) => Object.assign(e.css, name));
            } else if (value === undefined) {
                return this.els[0] ? this.els[0].css[name] : undefined;
            } else {
                this.els.forEach((e) => { e.css[name] = value; });
            }
            return this;
        },
        addClass(names) {
            String(names).split(/\s+/).filter(Boolean).forEach((n) => this.els.forEach((e) => e.classes.add(n)));
            return this;
        },
        removeClass(names) {
            String(names ?? '').split(/\s+/).filter(Boolean).forEach((n) => this.els.forEach((e) => e.classes.delete(n)));
            return this;
        },
        toggleClass(names, on) {
            String(names).split(/\s+/).filter(Boolean).forEach((n) => this.els.forEach((e) => {
                const add = on === undefined ? !e.classes.has(n) : Boolean(on);
                if (add) {
                    e.classes.add(n);
                } else {
                    e.classes.delete(n);
                }
            }));
            return this;
        },
        hasClass(name) {
            return this.els.some((e) => e.classes.has(name));
        },
        show() {
            this.els.forEach((e) => { e.hidden = false; });
            return this;
        },
        hide() {
            this.els.forEach((e) => { e.hidden = true; });
            return this;
        },
        toggle(on) {
            this.els.forEach((e) => { e.hidden = on === undefined ? !e.hidden : !on; });
            return this;
        },
        is(selector) {
            const e = this.els[0];
            if (!e) {
                return false;
            }
            if (selector === ':visible') {
                return e.visible();
            }
            if (selector === ':checked') {
                return Boolean(e.props.checked);
            }
            if (selector === ':disabled') {
                return Boolean(e.props.disabled);
            }
            return e.matches(selector);
        },
        on(events, ...rest) {
            const handler = rest[rest.length - 1];
            for (const event of events.split(/\s+/)) {
                this.els.forEach((e) => {
                    if (!e.handlers.has(event)) {
                        e.handlers.set(event, []);
                    }
                    e.handlers.get(event).push(handler);
                });
            }
            return this;
        },
        off(events, handler) {
            for (const event of String(events ?? '').split(/\s+/)) {
                this.els.forEach((e) => {
                    const list = e.handlers.get(event) || [];
                    e.handlers.set(event, handler ? list.filter((h) => h !== handler) : []);
                });
            }
            return this;
        },
        trigger(event) {
            const name = String(event).split('.')[0];
            this.els.forEach((e) => (e.handlers.get(name) || []).slice().forEach((h) => h.call(e, { type: name, target: e })));
            return this;
        },
        find(selector) {
            return wrap(this.els.flatMap((e) => e.descendants()).filter((d) => d.matches(selector)));
        },
        children(selector) {
            const list = this.els.flatMap((e) => e.children);
            return wrap(selector ? list.filter((c) => c.matches(selector)) : list);
        },
        parent() {
            return wrap(this.els.map((e) => e.parent).filter(Boolean));
        },
        first() {
            return wrap(this.els.slice(0, 1));
        },
        last() {
            return wrap(this.els.slice(-1));
        },
        eq(index) {
            return wrap(this.els.slice(index, index + 1));
        },
        each(callback) {
            this.els.forEach((e, i) => callback.call(e, i, e));
            return this;
        },
        data(name, value) {
            if (value === undefined) {
                return this.els[0] ? this.els[0].data[name] : undefined;
            }
            this.els.forEach((e) => { e.data[name] = value; });
            return this;
        },
        get(index) {
            return index === undefined ? this.els.slice() : this.els[index];
        },
        toArray() {
            return this.els.slice();
        },
    };
    function toElements(item) {
        if (item === null || item === undefined) {
            return [];
        }
        if (item instanceof FakeElement) {
            return [item];
        }
        if (item.els) {
            return item.els;
        }
        if (typeof item === 'string') {
            if (/^\s*</.test(item)) {
                return [create(item)];
            }
            const text = new FakeElement('#text');
            text.textContent = item;
            return [text];
        }
        return [];
    }
    function create(markup) {
        const element = parseMarkup(markup);
        all.push(element);
        return element;
    }
    // Methods chain on the same handle; calls the stand-in does not know chain and do nothing.
    wrap = (els) => {
        const target = { els };
        els.forEach((e, i) => { target[i] = e; });
        target.length = els.length;
        const proxy = new Proxy(target, {
            get(object, key) {
                if (key in object) {
                    return object[key];
                }
                if (key in methods) {
                    return methods[key].bind(proxy);
                }
                if (typeof key === 'symbol') {
                    return undefined;
                }
                return () => proxy;
            },
        });
        return proxy;
    };
    const body = new FakeElement('body');
    function jQuery(arg) {
        if (arg instanceof FakeElement) {
            return wrap([arg]);
        }
        if (arg && arg.els) {
            return arg;
        }
        if (typeof arg === 'string') {
            if (/^\s*</.test(arg)) {
                return wrap([create(arg)]);
            }
            if (arg === 'body') {
                return wrap([body]);
            }
            return wrap(all.filter((e) => !e.removed && e.matches(arg)));
        }
        return wrap([new FakeElement('object')]);
    }
    jQuery.fn = {};
    jQuery.gritter = { add: (options) => { jQuery.notices.push(options); return 1; } };
    jQuery.notices = [];
    jQuery.body = body;
    return jQuery;
}

module.exports = { makeJquery, FakeElement };
