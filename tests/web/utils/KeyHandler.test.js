'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const loose = require('node:assert'); // deep comparison across the page's realm
const { loadPageScripts, pageEval } = require('../support/page.js');

function setUp() {
    const document = new EventTarget();
    const page = loadPageScripts(['Scripts/utils/KeyHandler.js'], { document });
    const handler = pageEval(page, 'new KeyHandler()');
    const KeyListener = pageEval(page, 'KeyListener');
    const KEYS = pageEval(page, 'KeyHandler.KEYS');
    const press = (event, code) => document.dispatchEvent(Object.assign(new Event(event), { keyCode: code }));
    const down = (...codes) => codes.forEach((code) => press('keydown', code));
    const up = (...codes) => codes.forEach((code) => press('keyup', code));
    return { page, handler, KeyListener, KEYS, down, up };
}

test('key table and its inverse', () => {
    const { handler, KEYS, page } = setUp();
    assert.equal(KEYS.TILDE, 192);
    assert.equal(KEYS['7'], 55);
    assert.equal(KEYS.NUMPAD_3, 99);
    assert.equal(KEYS.Q, 81);
    assert.equal(handler.getKeyMapCodes()[37], 'LEFT');
    assert.equal(handler.getKeyMapNames(), KEYS);
    assert.throws(() => pageEval(page, 'KeyHandler._inverse({ A: 65, ALSO_A: 65 })'),
                  /^Error: key code 65 with name ALSO_A already present in key mappings for KeyHandler$/);
});

test('a sequence completes in order; a wrong key restarts it without counting itself', () => {
    const { handler, KeyListener, KEYS, down, up } = setUp();
    let hits = 0;
    new KeyListener(handler, [KEYS.TILDE, KEYS.TILDE, KEYS.TILDE], true, () => {
        hits += 1;
    });
    down(KEYS.TILDE, KEYS.TILDE, KEYS.TILDE);
    assert.equal(hits, 1);
    down(KEYS.TILDE, KEYS.A, KEYS.TILDE, KEYS.TILDE);
    assert.equal(hits, 1);
    up(KEYS.TILDE);
    down(KEYS.TILDE);
    assert.equal(hits, 2);

    let twice = 0;
    new KeyListener(handler, [KEYS.UP, KEYS.UP, KEYS.DOWN], true, () => {
        twice += 1;
    });
    down(KEYS.UP, KEYS.UP, KEYS.UP, KEYS.DOWN);
    assert.equal(twice, 0, 'the third UP resets the progress and does not start a new attempt');
    down(KEYS.UP, KEYS.UP, KEYS.DOWN);
    assert.equal(twice, 1);
});

test('a combination fires on every key-down while all its keys are held', () => {
    const { handler, KeyListener, KEYS, down, up } = setUp();
    let hits = 0;
    new KeyListener(handler, [KEYS.CTRL, KEYS.SHIFT, KEYS.G], false, () => {
        hits += 1;
    });
    down(KEYS.G, KEYS.CTRL);
    assert.equal(hits, 0);
    down(KEYS.SHIFT);
    assert.equal(hits, 1);
    down(KEYS.G, KEYS.G);
    assert.equal(hits, 3, 'automatic repeats fire again');
    up(KEYS.SHIFT);
    down(KEYS.G, KEYS.X);
    assert.equal(hits, 3);
});

test('a listener that removes itself does not hide the key from the next one', () => {
    const { handler, KeyListener, KEYS, down } = setUp();
    const seen = [];
    const first = new KeyListener(handler, [KEYS.A], true, () => {
        seen.push('first');
        return true;
    });
    new KeyListener(handler, [KEYS.A], true, () => seen.push('second'));
    new KeyListener(handler, [KEYS.A], true, () => seen.push('third'));
    down(KEYS.A);
    loose.deepEqual(seen, ['first', 'second', 'third']);
    assert.equal(handler.keyListeners.length, 2);
    loose.deepEqual(handler.keyListeners.map((l) => l.getIndex()), [0, 1]);
    assert.equal(handler.removeKeyListener(first), false);
    down(KEYS.A);
    loose.deepEqual(seen, ['first', 'second', 'third', 'second', 'third']);
});

test('removing a listener of another handler throws; clean unbinds', () => {
    const { handler, KeyListener, KEYS, down, page } = setUp();
    const other = pageEval(page, 'new KeyHandler()');
    let hits = 0;
    const listener = new KeyListener(other, [KEYS.B], true, () => {
        hits += 1;
    });
    assert.throws(() => handler.removeKeyListener(listener),
                  /^Error: Cannot remove a key listener from a keyhandler it hasnt been added to.$/);
    down(KEYS.B);
    assert.equal(hits, 1);
    other.clean();
    down(KEYS.B);
    assert.equal(hits, 1);
    assert.equal(other.keyListeners.length, 0);
});
