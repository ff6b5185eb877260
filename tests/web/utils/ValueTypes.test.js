'use strict';
// Version, BitMask, ArrayIndexTracker, Traits and the state machine.
const test = require('node:test');
const assert = require('node:assert/strict');
const loose = require('node:assert'); // deep comparison across the page's realm
const { loadPageScripts, pageEval } = require('../support/page.js');

function load(globals = {}) {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/FiniteStateMachine.js',
                                  'Scripts/utils/Traits.js', 'Scripts/utils/ArrayIndexTracker.js',
                                  'Scripts/utils/Version.js', 'Scripts/utils/BitMask.js'], globals);
    return (name) => pageEval(page, name);
}

test('Version parses texts and numbers', () => {
    const Version = load()('Version');
    const fields = (v) => [v.major, v.minor, v.patch];
    loose.deepEqual(fields(new Version('1.2')), [1, 2, null]);
    loose.deepEqual(fields(new Version('1.2.3')), [1, 2, 3]);
    loose.deepEqual(fields(new Version('16.1.0')), [16, 1, 0]);
    loose.deepEqual(fields(new Version(4, 5)), [4, 5, null]);
    loose.deepEqual(fields(new Version(4, 5, 6)), [4, 5, 6]);
    loose.deepEqual(fields(new Version('1.2.')), [null, null, null]);
    loose.deepEqual(fields(new Version('latest')), [null, null, null]);
    loose.deepEqual(fields(new Version('4', 5)), [null, null, null]);
    assert.throws(() => new Version('v1.2'));
    assert.equal(new Version('1.2').toString(), '1.2');
    assert.equal(new Version(1, 2, 3).toString(), '1.2.3');
    assert.throws(() => new Version().toString(), /^Error: Unable to stringify uninitialized Version$/);
    const v = new Version();
    assert.throws(() => {
        v.extra = 1;
    });
});

test('BitMask reads, counts and rebuilds bits', () => {
    const BitMask = load()('BitMask');
    const five = new BitMask(5);
    assert.equal(five.enabledCount(), 2);
    assert.ok(five.enabled(2) && five.enabled(0) && !five.enabled(1) && !five.enabled(40));
    five.enable(1);
    five.enable(0, false);
    five.enable(32, true);
    assert.equal(five.toMask(), 6);
    const top = new BitMask(0x80000001);
    assert.ok(top.enabled(31));
    assert.equal(top.toMask(), -2147483647);
    assert.equal(top.mask.length, 32);
});

test('ArrayIndexTracker tells its items their index', async () => {
    const errors = [];
    const ArrayIndexTracker = load({ console: { ...console, error: (t) => errors.push(t) } })('ArrayIndexTracker');
    const repo = new ArrayIndexTracker();
    assert.ok(Array.isArray(repo));
    assert.equal(repo.length, 0);
    const items = ['a', 'b', 'c', 'd'].map((name) => ({
        name,
        index: null,
        setRepoIndex(i) {
            this.index = i;
            return Promise.resolve(i);
        },
        updateRepoIndex(i) {
            this.index = i;
            return Promise.resolve(i);
        },
    }));
    for (const item of items) {
        await repo.addItem(item);
    }
    loose.deepEqual(items.map((i) => i.index), [0, 1, 2, 3]);
    const removed = repo.delItem(1);
    loose.deepEqual(removed.map((i) => i.name), ['b']);
    loose.deepEqual(Array.from(repo, (i) => i.name), ['a', 'c', 'd']);
    loose.deepEqual([items[2].index, items[3].index], [1, 2]);
    const removedTwo = repo.delItem(0, 2);
    loose.deepEqual(removedTwo.map((i) => i.name), ['a', 'c']);
    assert.equal(items[3].index, 0);
    assert.equal(repo.length, 1);
    assert.throws(() => repo.delItem(), /^Error: Repo#delItem.begin is not defined. Cannot evalulate.$/);
    await repo.addItem({});
    assert.match(errors[0], /does not contain the function setRepoIndex\(integer\)/);
});

test('Traits define, override, prepend and append behaviours', () => {
    const Traits = load()('Traits');
    class Base {
        greet(name) {
            return `hello ${name}`;
        }
    }
    Traits.compose(Base, Traits.define({ wave() {
        return 'wave';
    } }), Traits.optional({ greet() {
        return 'never';
    }, nod() {
        return 'nod';
    } }));
    const b = new Base();
    assert.equal(b.wave(), 'wave');
    assert.equal(b.greet('x'), 'hello x');
    assert.equal(b.nod(), 'nod');
    assert.throws(() => Traits.define({ greet() {} })(Base), /^Error: Illegal attempt to override greet, which already exists.$/);
    assert.throws(() => Traits.override({ missing() {} })(Base),
                  /^Error: Illegal attempt to override missing, which does not exist.$/);
    Traits.override({ greet(original) {
        return original().toUpperCase();
    } })(Base);
    assert.equal(b.greet('y'), 'HELLO Y');
    const log = [];
    Traits.prepend({ greet(name) {
        log.push('before ' + name);
        return name !== 'stop';
    } })(Base);
    Traits.append({ greet(name) {
        log.push('after ' + name);
    } })(Base);
    assert.equal(b.greet('z'), 'HELLO Z');
    assert.equal(b.greet('stop'), null);
    loose.deepEqual(log, ['before z', 'after z', 'before stop', 'after stop']);
    const owner = {};
    Traits.defineFor(owner, 'includeIn', { shout() {
        return '!';
    } });
    class Other {}
    owner.includeIn(Other);
    assert.equal(new Other().shout(), '!');
    assert.throws(() => {
        'use strict';
        owner.includeIn = null;
    });
});

test('StateMachine enters appended states', () => {
    const get = load();
    const State = get('State');
    const StateMachine = get('StateMachine');
    const log = [];
    const machine = new StateMachine();
    const idle = new State('idle', () => log.push('enter idle'), () => log.push('exit idle'));
    const run = new State('run', (...args) => log.push('enter run ' + args.join(',')));
    assert.ok(machine.append(idle));
    assert.ok(machine.append(run));
    assert.ok(!machine.append(new State('idle')));
    assert.ok(!machine.append(new State(null)));
    assert.equal(new State({}).id, null);
    machine.init();
    machine.enter('run', 1, 2);
    loose.deepEqual(log, ['enter idle', 'exit idle', 'enter run 1,2']);
    assert.equal(machine.current.identifier, 'run');
    assert.throws(() => machine.enter('x'), /^Error: Invalid state x$/);
    assert.equal(machine.current, run);
});
