// Single and double touches on an element: a second touch within 300 ms is a double touch, and then no
// single touch is reported for the first one.
'use strict';

class Touched {
    constructor(element, onTouchStart = null, onTouchDouble = null) {
        this.element = element;
        this.onTouchStart = onTouchStart;
        this.onTouchDouble = onTouchDouble;
        this.touchTimeoutID = null;
        this.eventName = 'touchstart';
        this.doubleTouchWindow = 300;
        this.handler = (event) => this._touched(event);
        this.element.on(this.eventName, this.handler);
        Object.seal(this);
    }

    _touched(event) {
        if (this.touchTimeoutID === null) {
            this.touchTimeoutID = setTimeout(() => {
                this.touchTimeoutID = null;
                if (this.onTouchStart) {
                    this.onTouchStart(event);
                }
            }, this.doubleTouchWindow);
            return;
        }
        clearTimeout(this.touchTimeoutID);
        this.touchTimeoutID = null;
        if (this.onTouchDouble) {
            this.onTouchDouble(event);
        }
    }

    setTouchFuncs(onTouchStart, onTouchDouble) {
        this.onTouchStart = onTouchStart;
        this.onTouchDouble = onTouchDouble;
    }

    clean() {
        if (this.element) {
            this.element.off(this.eventName, this.handler);
        }
        if (this.touchTimeoutID !== null) {
            clearTimeout(this.touchTimeoutID);
            this.touchTimeoutID = null;
        }
        this.element = null;
        this.onTouchStart = null;
        this.onTouchDouble = null;
    }
}
Object.freeze(Touched);
Object.freeze(Touched.prototype);
