// The device menu's activity polls when the backend says a device's link came or went: fetched at once, after the
// poll on its way and never beside it, and not while the polls are stopped; a lost link's notice names the device.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { makeJquery } = require('../support/dom.js');

function deferred() {
    let resolve;
    const promise = new Promise((r) => { resolve = r; });
    return { promise, resolve };
}

// A reply without news.
const quiet = Object.fromEntries(['newBaseStations', 'newWirelessSensors', 'newInertialSensors', 'newDisplacementSensors',
    'newRTKDevices', 'newChannels', 'newStreams', 'nodeDiscoveries', 'activeSensors', 'recordingBinarySensors',
    'streamingRTKCorrectionsSensors', 'activeChannels', 'connectionEvents', 'firstDataEvents', 'lowBatterySensors']
    .map((list) => [list, []]));

const settle = async () => { for (let i = 0; i < 10; ++i) await new Promise((r) => setImmediate(r)); };

function load() {
    const timers = new Map();
    let next = 0;
    const jQuery = makeJquery();
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/ui/devices/DeviceMenu.js'], {
        jQuery,
        document: {},
        cloudConfig: { isCloud: false },
        setTimeout: (fn, ms) => { timers.set(++next, { fn, ms }); return next; },
        clearTimeout: (id) => timers.delete(id),
    });
    // Each poll waits for its answer, which the test gives.
    const polls = [];
    page.quennix = {
        api_activity: () => {
            const answer = deferred();
            polls.push(answer);
            return answer.promise;
        },
        deviceHierarchy: { local: { baseStations: {}, sensors: {} } },
    };
    const menu = new (pageEval(page, 'DeviceMenu'))('device_menu');
    page.quennix.deviceMenu = menu;
    return { page, menu, polls, timers, notices: jQuery.notices };
}

test('a change of link is fetched at once: after the poll on its way, and not while the polls are stopped', async () => {
    const { menu, polls, timers } = load();
    // Before the page polls at all (starting up) the first poll brings it.
    menu.pollNow();
    assert.equal(polls.length, 0);

    menu.updateSensors();
    assert.equal(polls.length, 1);
    // One on its way: the next follows it, so that replies are applied in order.
    menu.pollNow();
    menu.pollNow();
    assert.equal(polls.length, 1);
    polls[0].resolve(quiet);
    await settle();
    assert.equal(polls.length, 2, 'asked for while one was on its way');
    assert.equal(timers.size, 0);
    polls[1].resolve(quiet);
    await settle();
    assert.equal(polls.length, 2);
    assert.deepEqual([...timers.values()].map((timer) => timer.ms), [2000]);

    // Waiting for the next round: fetched now, and the round's timer goes.
    menu.pollNow();
    assert.equal(polls.length, 3);
    assert.equal(timers.size, 0);
    polls[2].resolve(quiet);
    await settle();
    assert.equal(timers.size, 1);

    // Stopped (a repository being switched): nothing until the polls start again.
    menu.stopUpdateSensors();
    menu.pollNow();
    assert.equal(polls.length, 3);
});

test('a lost link is said in a notice that stays, naming the device as the page does, and fetched at once',
     async () => {
    const { page, menu, polls, notices } = load();
    const local = {
        baseStations: { 'base-1': { prettyName: 'Base Station 1' } },
        sensors: { 'imu-2': { prettyName: 'Lab <IMU> (2)' } },
    };
    page.quennix.deviceHierarchy = { local };
    menu.updateSensors();
    polls[0].resolve(quiet);
    await settle();

    menu.linkLost(1, 'base-1', 'local');
    menu.linkLost(2, 'imu-2', 'local');
    // Devices the page does not know (another repository's, a page loaded meanwhile) are not named.
    menu.linkLost(2, 'base-1', 'local');
    menu.linkLost(1, 'base-9', 'local');
    menu.linkLost(1, 'base-1', 'elsewhere');
    assert.deepEqual(notices.map((n) => [n.title, n.text, n.sticky, n.class_name]), [
        ['Device Disconnected', 'Connection to Base Station 1 has been lost.', true, 'warning'],
        ['Device Disconnected', 'Connection to Lab &lt;IMU&gt; (2) has been lost.', true, 'warning'],
    ]);
    assert.equal(polls.length, 2);
});
