// The inertial configuration frame: the POST body of a change set, the settle rounds, when Apply is offered,
// what a failed or a successful apply leaves, and leaving the screen with pending changes.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadConfigPage } = require('./configPage.js');
const { hex, fixtures } = require('./support.js');

const postFixture = JSON.parse(fs.readFileSync(path.join(fixtures, 'config-post.json'), 'utf8'));

// A widget of the frame's contract that writes `value` under `key` once the test marks it changed.
function widget(name, key, value, extra = {}) {
    return {
        name, key, value, changes: 0, errors: 0, reads: [], applied: 0,
        get changed() { return this.changes; },
        set changed(v) { this.changes = v; },
        get errorCount() { return this.errors; },
        addUrlParams(keys) { keys.push(key); },
        readConfig(map) { this.reads.push(map); },
        addConfig(changes) { changes.set(key, value); },
        onConfigChanged() { return false; },
        onConfigApplied() { this.applied += 1; },
        applyPromise(promise) { return promise; },
        clearAllErrors() {},
        showHide() {},
        updateTabHeaderError() {},
        ...extra,
    };
}

function setup(replies) {
    const page = loadConfigPage(replies);
    const sensor = new (page.g('InertialSensor'))('imu', page.device, 'inertial', '', '');
    const screen = new (page.g('InertialConfig'))(page.jQuery('<div></div>'), sensor);
    return { page, screen, manager: screen.manager };
}

// A config reply of the given vehicle dynamics mode for every GET.
const modeReply = (method) => (method === 'get' ? { bytes: [0, 0, 0, 1, 0, 0, 0x0d, 0x10, 0, 0, 0, 2] }
    : { status: 201, bytes: [] });

test('a change set of several keys encodes byte for byte as the fixture the backend also posts', () => {
    const { page } = setup();
    const Manager = page.g('InertialConfigManager');
    const entries = postFixture.keys.map((entry) => [entry.key, entry.value]);
    assert.equal(hex(new Uint8Array(Manager.generateConfigXdr(new Map(entries)))), postFixture.body);
    for (const [key, value] of entries) {
        const one = hex(new Uint8Array(Manager.generateConfigXdr(new Map([[key, value]]))));
        assert.equal(one.slice(16), postFixture.keys.find((entry) => entry.key === key).fields);
    }
});

test('an unsigned field the body cannot hold is refused by the writer, never wrapped or cut to another number', () => {
    const { page } = setup();
    const Manager = page.g('InertialConfigManager');
    const C = page.VEXA.GyxTypes.Command;
    const body = (week) => hex(new Uint8Array(Manager.generateConfigXdr(new Map([[C.GPS_TIME_UPDATE, { week, time: 7 }]]))));
    const key = C.GPS_TIME_UPDATE.toString(16).padStart(8, '0');
    assert.equal(body(4294967295), `00000001${key}ffffffff00000007`);
    assert.equal(body('2200'), `00000001${key}0000089800000007`, 'a number as text is the number');
    for (const week of [4294967297, -1, 2.5, NaN]) {
        assert.throws(() => body(week), { name: 'RangeError' }, String(week));
    }
});

test('a widget that adds a change makes one more settle round; a non-boolean answer throws', () => {
    const { manager } = setup();
    const first = widget('first', 0x0D10, 3);
    first.changes = 1;
    let rounds = 0;
    const follower = widget('follower', 0x0C3E, true, {
        onConfigChanged(changes) {
            rounds += 1;
            if (!changes.has(0x0C3E)) {
                this.changes = 1;
                return true;
            }
            return false;
        },
    });
    manager.registerWidget(first);
    manager.registerWidget(follower);
    assert.equal(manager.verifyConfig(), true);
    assert.equal(rounds, 2);
    assert.deepEqual([...manager.configChanges.keys()], [0x0D10, 0x0C3E]);
    manager.registerWidget(widget('bad', 0x0C37, {}, { onConfigChanged: () => 1 }));
    assert.throws(() => manager.verifyConfig(), { message: 'onConfigChanged must return boolean' });
});

test('Apply is offered exactly when there are changes and no errors; the inline message counts the issues', () => {
    const { screen, manager } = setup();
    const a = widget('a', 0x0D10, 3);
    const b = widget('b', 0x0C37, { x: 1, y: 2, z: 3 });
    manager.registerWidget(a);
    manager.registerWidget(b);
    const cases = [
        // [changes a, errors a, errors b, enabled, message]
        [0, 0, 0, false, ''],
        [1, 0, 0, true, ''],
        [1, 1, 0, false, 'Correct the issue above.'],
        [1, 1, 1, false, 'Correct the 2 issues above.'],
        [0, 0, 2, false, 'Correct the 2 issues above.'],
    ];
    for (const [changes, errorsA, errorsB, enabled, message] of cases) {
        a.changes = changes;
        a.errors = errorsA;
        b.errors = errorsB;
        screen.verifyConfig();
        assert.equal(screen.applyButton.prop('disabled'), !enabled, JSON.stringify([changes, errorsA, errorsB]));
        assert.equal(screen.message.text(), message);
        assert.equal(screen.message.is(':visible'), message !== '');
    }
});

test('a refused apply keeps the change set, shows the device\'s error and lets the hooks see it', async () => {
    const refused = { status: 500, json: { errorcode: '500-006', message: 'Vehicle Dynamics Mode (3)' } };
    const { page, screen, manager } = setup((method) => (method === 'post' ? refused : modeReply(method)));
    const seen = [];
    const hooked = (name, key, value) => widget(name, key, value, {
        applyPromise(promise) {
            return promise.then(() => seen.push(`${name} ok`), (error) => {
                seen.push(`${name} ${error.message}`);
                throw error;
            });
        },
    });
    const a = hooked('a', 0x0D10, 3);
    const b = hooked('b', 0x0C3E, true);
    manager.registerWidget(a);
    manager.registerWidget(b);
    a.changes = 1;
    b.changes = 1;
    screen.verifyConfig();
    await screen.applyConfig();
    assert.deepEqual(seen, ['a Vehicle Dynamics Mode (3)', 'b Vehicle Dynamics Mode (3)']);
    assert.equal(manager.changed, 2);
    assert.deepEqual([...manager.configChanges.keys()], [0x0D10, 0x0C3E]);
    assert.equal(screen.applyButton.prop('disabled'), false, 'the user can try again');
    assert.equal(page.notices.at(-1).title, 'Command Failure');
    assert.equal(page.notices.at(-1).text, 'Vehicle Dynamics Mode (3)');
    assert.equal(a.applied, 0);
});

test('after an apply only the keys the widgets ask for are read again, after every hook settled', async () => {
    const { page, screen, manager } = setup(modeReply);
    const order = [];
    const a = widget('Vehicle Dynamics Mode', 0x0D10, 3, {
        applyPromise(promise) {
            return promise.then(() => order.push('hook'));
        },
        onConfigApplied(changes, reread) {
            order.push('applied');
            reread.push(0x0D10);
        },
    });
    const idle = widget('idle', 0x0C3E, true);
    manager.registerWidget(a);
    manager.registerWidget(idle);
    a.changes = 1;
    screen.verifyConfig();
    await screen.applyConfig();
    assert.deepEqual(order, ['hook', 'applied']);
    const requests = page.requests.map((r) => `${r.method} ${r.url.replace(/^.*\/imu\//, '')}`);
    assert.deepEqual(requests, ['post config?version=1', 'get config?version=1&key=3344']);
    assert.equal(hex(page.requests[0].body), '000000010000' + '0d1000000003');
    assert.equal(a.changed, 0);
    assert.equal(a.reads.length, 1);
    assert.equal(idle.reads.length, 1, 'every widget sees the values read again');
    assert.equal(page.notices.at(-1).title, 'Settings Applied');
    assert.equal(page.notices.at(-1).text, 'Settings have been updated for:<br>Vehicle Dynamics Mode');
    assert.equal(manager.configChanges.size, 0);
    assert.equal(screen.applyButton.prop('disabled'), true);
});

test('a device without configurable keys shows "Configuration unavailable" and reads nothing', async () => {
    const { page, manager } = setup(modeReply);
    manager.registerWidget(widget('none', null, 0, { addUrlParams() {} }));
    await assert.rejects(manager.getConfig(), { message: 'No supported configuration options available' });
    assert.equal(page.notices.at(-1).title, 'Configuration unavailable');
    assert.equal(page.requests.length, 0);
});

test('two widgets sharing a key read it once and both receive it; a second read of the screen asks nothing', async () => {
    const { page, manager } = setup(() => ({ bytes: [0, 0, 0, 1, 0, 0, 0x0d, 0x10, 0, 0, 0, 2] }));
    const a = widget('a', 0x0D10, 1);
    const b = widget('b', 0x0D10, 1);
    manager.registerWidget(a);
    manager.registerWidget(b);
    await manager.getConfig();
    assert.match(page.requests[0].url, /\?version=1&key=3344$/);
    assert.equal(a.reads[0].get(0x0D10), 2);
    assert.equal(b.reads[0].get(0x0D10), 2);
    await manager.getConfig();
    assert.equal(page.requests.length, 1);
    assert.equal(b.reads[1].get(0x0D10), 2);
});

test('leaving with pending changes asks first; without changes it does not ask', async () => {
    const { screen, manager } = setup();
    const a = widget('a', 0x0D10, 3);
    manager.registerWidget(a);
    const asked = [];
    const modal = (...args) => {
        asked.push(args);
        return Promise.resolve();
    };
    await screen.beforeClose(modal);
    assert.equal(asked.length, 0);
    a.changes = 1;
    await screen.beforeClose(modal);
    assert.deepEqual(asked, [['Unsaved Changes', 'Are you sure you want to discard unsaved changes?', 'Discard',
                              'Keep Editing']]);
});

test('saving as startup: nothing without widgets, the widgets\' keys once each, or the ids as given for every setting',
     async () => {
    const cases = [
        // [widget keys, ids, all settings, body sent (null: nothing), notice]
        [[], null, false, null],
        [[0x0D10, 0x0C3E, 0x0D10], null, false, '00000000' + '00000002' + '00000d10' + '00000c3e'],
        [[0x0D10], [0x0C3A], false, '00000000' + '00000001' + '00000c3a'],
        [[], null, true, '00000001'],
        [[0x0D10], [0x0C3B, 0x0C3A], true, '00000000' + '00000002' + '00000c3b' + '00000c3a'],
    ];
    for (const [keys, ids, all, body] of cases) {
        const { page, manager } = setup(() => ({ status: 201, bytes: [] }));
        keys.forEach((key, i) => manager.registerWidget(widget(`w${i}`, key, 0)));
        await manager.saveAsStartup(ids, all);
        const label = JSON.stringify([keys, ids, all]);
        if (body === null) {
            assert.equal(page.requests.length, 0, label);
            assert.equal(page.notices.length, 0, label);
            continue;
        }
        assert.deepEqual(page.requests.map((r) => `${r.method} ${r.url.replace(/^.*\/imu\//, '')}`),
                         ['post saveSettingsAsStartup?version=1'], label);
        assert.equal(hex(page.requests[0].body), body, label);
        assert.deepEqual([page.notices.at(-1).title, page.notices.at(-1).text],
                         ['Settings Saved as Startup', 'The Inertial Node settings have saved as startup settings.']);
    }
    const { page, manager } = setup(() => ({ status: 500, bytes: [] }));
    manager.registerWidget(widget('w', 0x0D10, 0));
    await assert.rejects(manager.saveAsStartup());
    assert.equal(page.notices.some((n) => n.title === 'Settings Saved as Startup'), false, 'a refused save is no success');
});
