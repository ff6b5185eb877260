// Key sequences (keys pressed in order) and key combinations (keys held together) on the whole document.
// The handler passes every key-down and key-up code to its listeners in list order; a listener whose success
// callback returns true removes itself.
'use strict';

class KeyHandler {
    constructor() {
        this.keyCodes = Object.seal(KeyHandler._inverse(KeyHandler.KEYS));
        this.keyListeners = [];
        this._onKeyDown = (event) => this._dispatch('onKeyDown', event.keyCode);
        this._onKeyUp = (event) => this._dispatch('onKeyUp', event.keyCode);
        document.addEventListener('keydown', this._onKeyDown);
        document.addEventListener('keyup', this._onKeyUp);
        Object.seal(this);
    }

    static _inverse(keys) {
        const codes = {};
        for (const keyName of Object.keys(keys)) {
            const keyCode = keys[keyName];
            if (Object.prototype.hasOwnProperty.call(codes, keyCode)) {
                throw new Error(
                    `key code ${keyCode} with name ${keyName} already present in key mappings for KeyHandler`);
            }
            codes[keyCode] = keyName;
        }
        return codes;
    }

    // Walks a copy: a listener that removes itself must not make the next one miss this event.
    _dispatch(operation, keyCode) {
        for (const listener of this.keyListeners.slice()) {
            if (this.keyListeners[listener.getIndex()] === listener) {
                listener[operation](keyCode);
            }
        }
    }

    getKeyMapNames() {
        return KeyHandler.KEYS;
    }

    getKeyMapCodes() {
        return this.keyCodes;
    }

    addKeyListener(listener) {
        if (this.keyListeners[listener.getIndex()] === listener) {
            return;
        }
        listener.updateIndex(this.keyListeners.length);
        this.keyListeners.push(listener);
    }

    removeKeyListener(listener) {
        if (listener.keyHandler !== this) {
            throw new Error('Cannot remove a key listener from a keyhandler it hasnt been added to.');
        }
        const index = listener.getIndex();
        if (this.keyListeners[index] !== listener) {
            return false;
        }
        this.keyListeners.splice(index, 1);
        for (let i = index; i < this.keyListeners.length; ++i) {
            this.keyListeners[i].updateIndex(i);
        }
        listener.updateIndex(-1);
        return true;
    }

    unbindEvents() {
        document.removeEventListener('keydown', this._onKeyDown);
        document.removeEventListener('keyup', this._onKeyUp);
    }

    clean() {
        this.unbindEvents();
        for (const listener of this.keyListeners.slice()) {
            listener.clean();
        }
        this.keyListeners = [];
    }
}

KeyHandler.KEYS = (() => {
    const keys = {
        BACKSPACE: 8, TAB: 9, ENTER: 13, SHIFT: 16, CTRL: 17, ALT: 18, PAUSE: 19, CAPS: 20, ESCAPE: 27, SPACE: 32,
        PAGEUP: 33, PAGEDOWN: 34, END: 35, HOME: 36, LEFT: 37, UP: 38, RIGHT: 39, DOWN: 40, PRINTSCREEN: 44,
        INSERT: 45, DELETE: 46, WIN_START: 91, WIN_MENU: 93, LOCKNUMBER: 144, LOCKSCROLL: 145, COMMA: 188,
        PERIOD: 190, SLASH_FORWARD: 191, TILDE: 192, BRACKET_LEFT: 219, SLASH_BACK: 220, BRACKET_RIGHT: 221,
        QUOTE: 222, NUMPAD_STAR: 106, NUMPAD_PLUS: 107, NUMPAD_MINUS: 109, NUMPAD_PERIOD: 110, NUMPAD_SLASH: 111,
    };
    for (let digit = 0; digit <= 9; ++digit) {
        keys[String(digit)] = 48 + digit;
        keys['NUMPAD_' + digit] = 96 + digit;
    }
    for (let code = 65; code <= 90; ++code) {
        keys[String.fromCharCode(code)] = code;
    }
    return Object.seal(keys);
})();
Object.freeze(KeyHandler);

class KeyListener {
    // Registers itself with its handler. A sequence needs its codes pressed in order (releases do not matter);
    // a combination needs all its codes down at once.
    constructor(keyHandler, keyCodes, isSequence, onSuccess) {
        this.keyHandler = keyHandler;
        this.isSequence = Boolean(isSequence);
        this.onSuccess = onSuccess;
        if (this.isSequence) {
            this.keys = keyCodes.slice();
        } else {
            const down = {};
            for (const code of keyCodes) {
                down[code] = false;
            }
            this.keys = Object.seal(down);
        }
        this.keySequenceSize = keyCodes.length;
        this.keyDownCount = 0;
        this.index = -1;
        Object.seal(this);
        keyHandler.addKeyListener(this);
    }

    onKeyDown(keyCode) {
        if (this.isSequence) {
            if (keyCode === this.keys[this.keyDownCount]) {
                this.keyDownCount += 1;
                if (this.keyDownCount === this.keySequenceSize) {
                    this.keyDownCount = 0;
                    this._success();
                }
            } else {
                this.keyDownCount = 0;
            }
            return;
        }
        if (Object.prototype.hasOwnProperty.call(this.keys, keyCode)) {
            this.keys[keyCode] = true;
            if (Object.values(this.keys).every((down) => down)) {
                this._success();
            }
        }
    }

    onKeyUp(keyCode) {
        if (!this.isSequence && Object.prototype.hasOwnProperty.call(this.keys, keyCode)) {
            this.keys[keyCode] = false;
        }
    }

    _success() {
        if (typeof this.onSuccess === 'function' && this.onSuccess() === true) {
            this.keyHandler.removeKeyListener(this);
        }
    }

    updateIndex(index) {
        this.index = index;
    }

    getIndex() {
        return this.index;
    }

    clean() {
        this.onSuccess = null;
        this.index = -1;
    }
}
Object.freeze(KeyListener);
Object.freeze(KeyListener.prototype);
