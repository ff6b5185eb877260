// The set-nodes-to-idle screen's waiting and retrying on a fake clock, and the RF analyzer's spectrum: bin
// counts, padding, restarts and the running average.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');

const StatefulStatus = { success: 0, canceled: 1, failed: 2, notComplete: 3, initializing: 4 };
const VexaCommunication = '500-003';

// Timers that run only when the test moves the clock; promise chains settle between two timers.
function fakeClock() {
    const clock = { now: 0, timers: [], next: 1 };
    clock.setTimeout = (fn, delay) => {
        const id = clock.next++;
        clock.timers.push({ id, at: clock.now + (delay || 0), fn });
        return id;
    };
    clock.clearTimeout = (id) => {
        clock.timers = clock.timers.filter((timer) => timer.id !== id);
    };
    clock.settle = async () => {
        for (let i = 0; i < 20; ++i) {
            await new Promise((resolve) => setImmediate(resolve));
        }
    };
    // Runs the timers up to `until` (or until `done` says so), in time order.
    clock.runUntil = async (until, done = () => false) => {
        await clock.settle();
        while (!done()) {
            clock.timers.sort((a, b) => a.at - b.at || a.id - b.id);
            const timer = clock.timers[0];
            if (!timer || timer.at > until) {
                break;
            }
            clock.timers.shift();
            clock.now = timer.at;
            timer.fn();
            await clock.settle();
        }
    };
    return clock;
}

function loadIdleScreen(clock) {
    return loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/QuennixError.js',
                            'Scripts/ui/devices/options/baseStation/SetNodesToIdle.js'], {
        setTimeout: clock.setTimeout,
        clearTimeout: clock.clearTimeout,
        OptionScreen: class {
            constructor(parent, title, description) {
                this.title = title;
                this.description = description;
            }
            clean() {}
        },
        QN: { StatefulStatus, ApiErrorCode: { VexaCommunication } },
    });
}

// A base station whose replies the test scripts, with every call and its time in `calls`.
function fakeBase(clock, context, script) {
    const calls = [];
    const record = (name, arg) => {
        calls.push({ name, arg, at: clock.now });
        return script[name] ? script[name](arg, calls) : Promise.resolve({ status: StatefulStatus.success });
    };
    return {
        calls,
        frequency: 15,
        api_initSetToIdle: (node) => record('initSetToIdle', node.name),
        api_statusSetToIdle: () => record('statusSetToIdle'),
        api_terminateSetToIdle: () => record('terminateSetToIdle'),
        api_initBroadcastSetToIdle: () => record('initBroadcast'),
        api_terminateBroadcastSetToIdle: () => record('terminateBroadcast'),
        api_nodePing: (name) => record('nodePing', name),
    };
}

function screenFor(context, base, names) {
    const SetNodesToIdle = pageEval(context, 'SetNodesToIdle');
    return new SetNodesToIdle('#x', names.map((name) => ({ name })), base);
}

test('broadcast waits grow by 0.75 s from 3 s until past 10.25 s', async () => {
    const clock = fakeClock();
    const context = loadIdleScreen(clock);
    const base = fakeBase(clock, context, {
        nodePing: () => Promise.resolve({ success: false }),
    });
    const screen = screenFor(context, base, ['100']);
    screen.broadcastBox = { isChecked: () => true, disable() {}, enable() {} };
    screen.start();
    await clock.runUntil(200000, () => base.calls.filter((call) => call.name === 'initBroadcast').length > 13);
    const starts = base.calls.filter((call) => call.name === 'initBroadcast').map((call) => call.at);
    const stops = base.calls.filter((call) => call.name === 'terminateBroadcast').map((call) => call.at);
    const waits = stops.slice(0, 12).map((at, i) => at - starts[i]);
    assert.deepEqual(waits, [3000, 3750, 4500, 5250, 6000, 6750, 7500, 8250, 9000, 9750, 10500, 10500]);
    // Each round pings the node twice (one retry) before the next broadcast.
    const secondStart = base.calls.findIndex((call, i) => call.name === 'initBroadcast' && i > 0);
    const pings = base.calls.slice(0, secondStart).filter((call) => call.name === 'nodePing');
    assert.equal(pings.length, 2);
    await screen.cancel();
    assert.equal(screen.running, false);
});

test('a start failing with a communication error is sent again three times', async () => {
    const cases = [
        { name: 'succeeds on the last retry', failures: 3, expected: ['A', 'A', 'A', 'A'], complete: true },
        { name: 'fails every time and is skipped', failures: Infinity, expected: ['A', 'A', 'A', 'A', 'B', 'A'],
          complete: false },
    ];
    for (const c of cases) {
        const clock = fakeClock();
        const context = loadIdleScreen(clock);
        const QuennixError = pageEval(context, 'QuennixError');
        const base = fakeBase(clock, context, {
            initSetToIdle: (name, calls) => {
                const tries = calls.filter((call) => call.name === 'initSetToIdle' && call.arg === name).length;
                if (name === 'A' && tries <= c.failures) {
                    return Promise.reject(new QuennixError('Error', 'no answer', VexaCommunication));
                }
                return Promise.resolve({ status: StatefulStatus.initializing });
            },
        });
        const screen = screenFor(context, base, c.complete ? ['A'] : ['A', 'B']);
        const run = screen.start();
        await clock.runUntil(100000, () => base.calls.filter((call) => call.name === 'initSetToIdle').length >=
            c.expected.length);
        const tried = base.calls.filter((call) => call.name === 'initSetToIdle').map((call) => call.arg);
        assert.deepEqual(tried.slice(0, c.expected.length), c.expected, c.name);
        if (c.complete) {
            await clock.runUntil(100000, () => !screen.running);
            await run;
            assert.equal(screen.rowStatus.get('A'), 4, c.name);
        } else {
            assert.equal(screen.rowStatus.get('B'), 4, c.name);
            await screen.cancel();
        }
    }
});

test('a node that never answers is given 20 s, skipped, and tried again after the others', async () => {
    const clock = fakeClock();
    const context = loadIdleScreen(clock);
    let current = null;
    const base = fakeBase(clock, context, {
        initSetToIdle: (name) => {
            current = name;
            return Promise.resolve({ status: StatefulStatus.initializing });
        },
        statusSetToIdle: () => Promise.resolve({
            status: current === 'silent' ? StatefulStatus.notComplete : StatefulStatus.success }),
        terminateSetToIdle: () => Promise.resolve({ status: StatefulStatus.canceled }),
    });
    const screen = screenFor(context, base, ['silent', 'answers']);
    screen.start();
    await clock.runUntil(100000, () => base.calls.filter((call) => call.name === 'initSetToIdle').length >= 3);
    const starts = base.calls.filter((call) => call.name === 'initSetToIdle');
    assert.deepEqual(starts.map((call) => call.arg), ['silent', 'answers', 'silent']);
    const stop = base.calls.find((call) => call.name === 'terminateSetToIdle');
    assert.equal(stop.at - starts[0].at, 20000);
    assert.equal(screen.rowStatus.get('answers'), 4);
    await screen.cancel();
    // Cancel puts every row that did not complete back to "-".
    assert.equal(screen.rowStatus.get('silent'), null);
    assert.equal(screen.rowStatus.get('answers'), 4);
});

test('the spectrum keeps the expected bins, peak hold and average', () => {
    const context = loadPageScripts(['Scripts/ui/devices/options/baseStation/BaseStationRfSweep.js'],
                                    { OptionScreen: class {} });
    const RfSweepSpectrum = pageEval(context, 'RfSweepSpectrum');
    const cases = [
        { name: 'bin count from the frequencies', record: { beginFreq: 2405000, endFreq: 2480000, interval: 5000,
                                                              values: new Array(20).fill(-50) }, count: 16 },
        { name: 'no interval: the record length', record: { beginFreq: 1, endFreq: 1, interval: 0,
                                                              values: [-1, -2, -3] }, count: 3 },
        { name: 'uneven range rounds down', record: { beginFreq: 1000, endFreq: 1009, interval: 2,
                                                       values: [-1, -2, -3, -4, -5] }, count: 5 },
    ];
    for (const c of cases) {
        assert.equal(RfSweepSpectrum.expectedCount(c.record.beginFreq * 1000, c.record.endFreq * 1000,
                                                   c.record.interval * 1000, c.record.values.length), c.count, c.name);
        const spectrum = new RfSweepSpectrum();
        spectrum.update(c.record);
        assert.equal(spectrum.current.length, c.count, c.name);
    }

    const spectrum = new RfSweepSpectrum();
    // A short record is padded with NaN.
    assert.equal(spectrum.update({ beginFreq: 1000, endFreq: 1003, interval: 1, values: [-40, -50] }), true);
    assert.deepEqual(Array.from(spectrum.current.slice(0, 2)), [-40, -50]);
    assert.ok(Number.isNaN(spectrum.current[2]) && Number.isNaN(spectrum.current[3]));
    // Same frequencies: peak holds the maximum, the average moves 0.05 of the way.
    assert.equal(spectrum.update({ beginFreq: 1000, endFreq: 1003, interval: 1, values: [-60, -30, -1, -1] }), false);
    assert.deepEqual(Array.from(spectrum.peak.slice(0, 2)), [-40, -30]);
    assert.ok(Math.abs(spectrum.average[0] - (-40 + 0.05 * (-60 + 40))) < 1e-9);
    assert.ok(Math.abs(spectrum.average[1] - (-50 + 0.05 * (-30 + 50))) < 1e-9);
    // A new interval restarts peak and average from the current samples.
    assert.equal(spectrum.update({ beginFreq: 1000, endFreq: 1003, interval: 3, values: [-70, -80] }), true);
    assert.deepEqual(Array.from(spectrum.peak), [-70, -80]);
    assert.deepEqual(Array.from(spectrum.average), [-70, -80]);
});
