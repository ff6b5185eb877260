// A minimal state machine: states with enter and exit actions, entered by identifier.
'use strict';

class State {
    constructor(identifier, onEnter, onExit) {
        const valid = (typeof identifier === 'string' && identifier !== '') ||
                      (typeof identifier === 'number' && isFinite(identifier));
        this.id = valid ? identifier : null;
        this._onEnter = typeof onEnter === 'function' ? onEnter : null;
        this._onExit = typeof onExit === 'function' ? onExit : null;
    }

    get identifier() {
        return this.id;
    }

    onEnter(...args) {
        if (this._onEnter) {
            this._onEnter(...args);
        }
    }

    onExit() {
        if (this._onExit) {
            this._onExit();
        }
    }
}
Object.freeze(State);
Object.freeze(State.prototype);

class StateMachine {
    constructor() {
        this.options = {};
        this.current = null;
        Object.seal(this);
    }

    // The first state appended is also the initial state, entered by init().
    append(state) {
        if (!state || state.id === null || state.id === undefined || state.id in this.options) {
            return false;
        }
        const first = Object.keys(this.options).length === 0;
        this.options[state.id] = state;
        if (first) {
            this.options[0] = state;
        }
        return true;
    }

    init() {
        this.enter(0);
    }

    enter(next, ...args) {
        if (!Object.prototype.hasOwnProperty.call(this.options, next)) {
            throw new Error(`Invalid state ${next}`);
        }
        if (this.current) {
            this.current.onExit();
        }
        this.current = this.options[next];
        this.current.onEnter(...args);
    }
}
Object.freeze(StateMachine);
Object.freeze(StateMachine.prototype);
