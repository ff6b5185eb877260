'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');

// A clock that moves only when the test says so.
function fakeClock() {
    let now = 0;
    let nextId = 1;
    const timers = new Map();
    return {
        setTimeout: (fn, delay) => {
            timers.set(nextId, { at: now + delay, fn });
            return nextId++;
        },
        clearTimeout: (id) => timers.delete(id),
        advance(ms) {
            const until = now + ms;
            for (;;) {
                const due = [...timers.entries()].filter(([, t]) => t.at <= until).sort((a, b) => a[1].at - b[1].at);
                if (due.length === 0) {
                    break;
                }
                const [id, timer] = due[0];
                timers.delete(id);
                now = timer.at;
                timer.fn();
            }
            now = until;
        },
    };
}

function fakeElement() {
    const handlers = new Map();
    return {
        on: (name, fn) => handlers.set(name, fn),
        off: (name, fn) => handlers.get(name) === fn && handlers.delete(name),
        touch: () => handlers.get('touchstart') && handlers.get('touchstart')({ type: 'touchstart' }),
        bound: (name) => handlers.has(name),
    };
}

function setUp() {
    const clock = fakeClock();
    const page = loadPageScripts(['Scripts/utils/Touched.js'], clock);
    const element = fakeElement();
    const log = [];
    const touched = new (pageEval(page, 'Touched'))(element, () => log.push('single'), () => log.push('double'));
    return { clock, element, log, touched };
}

test('two touches within 300 ms are one double touch', () => {
    const { clock, element, log } = setUp();
    element.touch();
    clock.advance(299);
    element.touch();
    clock.advance(1000);
    assert.deepEqual(log, ['double']);
});

test('two touches 301 ms apart are two single touches', () => {
    const { clock, element, log } = setUp();
    element.touch();
    clock.advance(301);
    element.touch();
    clock.advance(1000);
    assert.deepEqual(log, ['single', 'single']);
});

test('callbacks can be replaced; clean unbinds and drops a pending touch', () => {
    const { clock, element, log, touched } = setUp();
    touched.setTouchFuncs(() => log.push('other'), null);
    element.touch();
    clock.advance(10);
    element.touch();
    element.touch();
    clock.advance(400);
    assert.deepEqual(log, ['other']);
    element.touch();
    touched.clean();
    clock.advance(400);
    assert.deepEqual(log, ['other']);
    assert.equal(element.bound('touchstart'), false);
});
