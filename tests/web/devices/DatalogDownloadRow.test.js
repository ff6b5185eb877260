// A datalog download row cancelled while one of its polls is on the way: whichever answer comes first, the row
// ends "Canceled" and polls no more.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { twoWay } = require('../support/constants.js');
const { makeJquery } = require('../support/dom.js');

const statuses = { success: 0, canceled: 1, failed: 2, notComplete: 3 };

function load() {
    const timers = new Map();
    let next = 0;
    const page = loadPageScripts(['Scripts/ui/devices/options/wireless/DatalogDownload.js'], {
        jQuery: makeJquery(),
        setTimeout: (fn) => { timers.set(++next, fn); return next; },
        clearTimeout: (id) => timers.delete(id),
        OptionScreen: class {},
        QN: {
            StatefulStatus: twoWay([[255, 'uninitialized'], [0, 'success'], [1, 'canceled'], [2, 'failed'],
                                    [3, 'notComplete'], [4, 'initializing'], [5, 'finalizing'], [6, 'applying']]),
        },
    });
    const runTimers = () => {
        const due = [...timers.values()];
        timers.clear();
        due.forEach((fn) => fn());
    };
    return { Row: pageEval(page, 'DatalogDownloadRow'), timers, runTimers };
}

function deferred() {
    let resolve;
    const promise = new Promise((r) => { resolve = r; });
    return { promise, resolve };
}

const settle = async () => { for (let i = 0; i < 10; ++i) await new Promise((r) => setImmediate(r)); };

test('a cancel passing a poll on its way ends the row "Canceled", whichever answer comes first', async () => {
    for (const pollAnswersFirst of [false, true]) {
        const { Row, timers, runTimers } = load();
        const poll = deferred();
        const terminate = deferred();
        const calls = [];
        const base = {
            api_initDatalogDownload: () => { calls.push('POST'); return Promise.resolve({ status: statuses.notComplete, percentComplete: 10 }); },
            api_statusDatalogDownload: () => { calls.push('GET'); return poll.promise; },
            api_terminateDatalogDownload: () => { calls.push('DELETE'); return terminate.promise; },
        };
        const row = new Row({ name: '6941' }, base);
        const ended = row.download().then(() => 'success', (error) => error.status);
        await settle();
        runTimers(); // the poll goes out and stays unanswered
        const cancelled = row.cancel();
        const answers = [() => poll.resolve({ status: statuses.notComplete, percentComplete: 11 }),
                         () => terminate.resolve({ status: statuses.canceled, percentComplete: 10 })];
        for (const answer of pollAnswersFirst ? answers : answers.reverse()) {
            answer();
            await settle();
        }
        await cancelled;
        runTimers();
        await settle();
        const name = pollAnswersFirst ? 'poll answered first' : 'cancel answered first';
        assert.equal(await ended, statuses.canceled, name);
        assert.equal(row.barText.text(), 'Canceled (10.00%)', name);
        assert.deepEqual(calls, ['POST', 'GET', 'DELETE'], name);
        assert.equal(timers.size, 0, name);
    }
});

test('a failed download ends the row with the reason the backend gives, or none', async () => {
    for (const [reply, reason] of [[{ status: statuses.failed, percentComplete: 12.5,
                                       reason: 'The connection to the base station was lost.' },
                                     'The connection to the base station was lost.'],
                                    [{ status: statuses.failed, percentComplete: 12.5 }, null]]) {
        const { Row, runTimers } = load();
        const base = {
            api_initDatalogDownload: () => Promise.resolve({ status: statuses.notComplete, percentComplete: 10 }),
            api_statusDatalogDownload: () => Promise.resolve(reply),
        };
        const row = new Row({ name: '6941' }, base);
        const ended = row.download().then(() => null, (error) => error);
        await settle();
        runTimers();
        await settle();
        const error = await ended;
        assert.equal(error.status, statuses.failed);
        assert.equal(error.cause ? error.cause.message : null, reason);
        assert.equal(row.barText.text(), 'Failed to Complete Download (12.50%)');
    }
});
