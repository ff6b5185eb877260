// The firmware screens without a device: leaving while a row runs, closing mid-run, a cancel the backend
// refuses, and what a node reports after its run.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { twoWay } = require('../support/constants.js');
const { makeJquery } = require('../support/dom.js');

const jQuery = makeJquery();
const notices = [];
const page = loadPageScripts(['Scripts/utils/ZhexParser.js',
                              'Scripts/ui/devices/options/inertial/InertialFirmwareUpgrade.js',
                              'Scripts/ui/devices/options/wireless/NodeFirmwareUpgrade.js',
                              'Scripts/ui/devices/options/baseStation/BaseFirmwareUpgrade.js'], {
    jQuery,
    $: jQuery,
    OptionScreen: class { clean() {} },
    Utils: {
        createGritterError: (title, text) => notices.push([title, text]),
        createGritterSuccess() {},
        escapeHtml: (text) => text,
        delayedPromise: () => Promise.resolve(),
    },
    quennix: { settings: {} },
    BaseStation: { modelName: (model) => `model ${model}` },
    QN: {
        StatefulStatus: twoWay([[255, 'uninitialized'], [0, 'success'], [1, 'canceled'], [2, 'failed'],
                                [3, 'notComplete'], [4, 'initializing'], [5, 'finalizing'], [6, 'applying'],
                                [7, 'paused']]),
    },
});
const InertialScreen = pageEval(page, 'InertialFirmwareUpgrade');
const NodeScreen = pageEval(page, 'NodeFirmwareUpgrade');
const NodeRow = pageEval(page, 'NodeFirmwareUpgradeRow');

const running = { status: 3, percentComplete: 12.5 };

// A base station whose node upgrade routes answer as given; `calls` lists the requests.
function baseStation({ terminate = () => Promise.resolve({ status: 1, percentComplete: -1 }),
                       status = () => Promise.resolve(running) } = {}) {
    const calls = [];
    return {
        calls,
        api_initNodeFirmwareUpgrade: () => { calls.push('POST'); return Promise.resolve(running); },
        api_statusNodeFirmwareUpgrade: () => { calls.push('GET'); return status(); },
        api_terminateNodeFirmwareUpgrade: () => { calls.push('DELETE'); return terminate(); },
    };
}

const node = (info) => ({ name: '820', nameSerial: () => '820', api_vexaInfo: () => Promise.resolve(info) });

const settled = (promise) => promise.then(() => 'resolved', () => 'rejected');

test('leaving asks every time while a row runs, and never when none does', async () => {
    const screens = [['inertial', new InertialScreen(null, [{ name: 'imu' }])],
                     ['node', new NodeScreen(null, [node({})], baseStation())]];
    for (const [name, screen] of screens) {
        const asked = [];
        const refuse = (...args) => { asked.push(args); return Promise.reject(); };
        assert.equal(await settled(screen.beforeClose(refuse)), 'resolved', `${name}: idle`);
        assert.equal(asked.length, 0, name);
        screen.activeRow = screen.rowList[0];
        for (let attempt = 1; attempt <= 2; ++attempt) {
            assert.equal(await settled(screen.beforeClose(refuse)), 'rejected', `${name}: stays, ${attempt}`);
            assert.equal(asked.length, attempt, `${name}: asked ${attempt}`);
        }
        assert.deepEqual(asked[0], ['Upgrade still in progress',
                                    'The firmware upgrade is still in progress. Leaving this screen cancels the ' +
                                    'upgrade, which can leave the device without working firmware. Are you sure you ' +
                                    'want to leave?', 'Leave and Cancel the Upgrade', 'Keep Upgrading']);
        assert.equal(await settled(screen.beforeClose(() => Promise.resolve())), 'resolved', `${name}: leaves`);
        assert.equal(await settled(screen.beforeClose(null)), 'resolved', `${name}: no dialog to ask with`);
        screen.activeRow = null;
    }
});

test('a cancel ends the row with the backend\'s answer, or with why it could not be sent', async () => {
    const cases = [
        ['canceled', () => Promise.resolve({ status: 1, percentComplete: -1 }), 'Canceled', 'canceled'],
        ['failed', () => Promise.resolve({ status: 2, percentComplete: -1 }), 'Failed', 'failed'],
        ['refused', () => Promise.reject({ description: 'The BaseStation did not answer.' }),
         'Cancel failed: The BaseStation did not answer.', 'failed'],
    ];
    for (const [name, terminate, text, style] of cases) {
        const base = baseStation({ terminate });
        const row = new NodeRow(node({}), base, null);
        row.firmwareFile = new Uint8Array([1]);
        const run = settled(row.upgrade());
        await new Promise((resolve) => setImmediate(resolve));
        await row.stopUpgrade();
        assert.equal(await run, 'rejected', name);
        assert.equal(row.statusBar.text.text(), text, name);
        assert.ok(row.statusBar.bar.hasClass(style), `${name}: ${style}`);
        assert.equal(row.timeoutId, null, `${name}: no poll left`);
        assert.deepEqual(base.calls, ['POST', 'DELETE'], name);
    }
});

test('a cancel passing a poll on its way ends the row "Canceled", the poll\'s refusal unseen', async () => {
    const defer = () => {
        let settle;
        const promise = new Promise((resolve, reject) => { settle = { resolve, reject }; });
        return { promise, ...settle };
    };
    const poll = defer();
    const terminate = defer();
    const base = baseStation({ status: () => poll.promise, terminate: () => terminate.promise });
    const row = new NodeRow(node({}), base, null);
    row.firmwareFile = new Uint8Array([1]);
    const noticesBefore = notices.length;
    const run = settled(row.upgrade());
    const deadline = Date.now() + 10000;
    while (!base.calls.includes('GET') && Date.now() < deadline) {
        await new Promise((resolve) => setTimeout(resolve, 10));
    }
    assert.deepEqual(base.calls, ['POST', 'GET'], 'a poll is on its way');
    const stopped = row.stopUpgrade();
    // The cancel ended the activity before the poll was read: the poll is refused.
    poll.reject({ description: 'The stateful activity is not in progress.' });
    await new Promise((resolve) => setImmediate(resolve));
    terminate.resolve({ status: 1, percentComplete: -1 });
    await stopped;
    assert.equal(await run, 'rejected');
    assert.equal(row.statusBar.text.text(), 'Canceled');
    assert.deepEqual(notices.slice(noticesBefore), []);
    assert.equal(row.timeoutId, null);
});

test('closing a screen mid-run cancels the run in the backend', async () => {
    const base = baseStation();
    const screen = new NodeScreen(null, [node({})], base);
    const row = screen.rowList[0];
    row.firmwareFile = new Uint8Array([1]);
    screen.activeRow = row;
    const run = settled(row.upgrade());
    await new Promise((resolve) => setImmediate(resolve));
    screen.clean();
    assert.equal(await run, 'rejected');
    assert.deepEqual(base.calls, ['POST', 'DELETE']);
    assert.equal(screen.cleaned, true);
});

test('after a run the node\'s own report is shown when it differs from the image', async () => {
    const cases = [
        [{ major: 9, minor: 2 }, 'Complete 100.00%', '9.2'],
        [{ major: 9, minor: 3 }, 'Complete, but with FW v9.3', '9.3'],
        [{ major: 8, minor: 2 }, 'Complete, but with FW v8.2', '8.2'],
    ];
    for (const [reported, text, current] of cases) {
        const base = baseStation({ status: () => Promise.resolve({ status: 0, percentComplete: 100 }) });
        const row = new NodeRow(node({ modelNumber: 1, serialNumber: 'S', firmware: reported }), base, null);
        row.fwver = { major: 9, minor: 1 };
        row.setUpgradeFile(new Uint8Array([1]), { major: 9, minor: 2 }, 'AB');
        assert.equal(await settled(row.run(() => Promise.resolve({ status: 0, percentComplete: 100 }))), 'resolved');
        assert.equal(row.statusBar.text.text(), text, text);
        assert.equal(row.currentCell.text(), current, text);
        assert.ok(row.statusBar.bar.hasClass('success'), text);
    }
});

test('the receiver warning: the recovery lines when any device needs one', () => {
    const plain = ['GNSS receiver upgrades will', 'take about 5 minutes for', 'each receiver.'];
    const recovery = ['A GNSS receiver recovery has', 'been detected. The recovery', 'will take over 30 minutes',
                      'for each receiver needing', 'to be recovered.'];
    const cases = [[[false], plain], [[false, true], recovery], [[null], plain], [[true], recovery]];
    for (const [flags, lines] of cases) {
        const screen = new InertialScreen(null, flags.map((flag, index) => ({ name: `imu${index}` })));
        screen.rows.forEach((row, index) => {
            row.communicationInfo = flags[index] === null ? null
                : { communicationMode: 1, inBootloader: false, receiverRecoveryNeeded: flags[index] };
        });
        screen.showReceiverWarning();
        assert.deepEqual(screen.receiverWarning[0].children.map((line) => line.text()), lines,
                         JSON.stringify(flags));
    }
});

test('a base station that does not answer opens on what it last reported, and only then', async () => {
    const BaseRow = pageEval(page, 'BaseFirmwareUpgradeRow');
    const last = { modelNumber: 30100003, firmware: { major: 5, minor: 39 }, serialNumber: '3010-0003-07030',
                   microcontroler: 32, firmwareArchitectureVersion: 0 };
    const silent = (lastVexaInfo) => ({ name: 'base-3010-0003-07030', lastVexaInfo,
                                        api_vexaInfo: () => Promise.reject(new Error('The BaseStation did not answer.')) });
    const row = new BaseRow(silent(last), null);
    await row.beforeShow();
    assert.equal(row.vexaInfo, last);
    assert.equal(row.serialCell.text(), '3010-0003-07030');
    assert.equal(row.currentCell.text(), '5.39');
    // Never heard from: the screen does not open.
    await assert.rejects(new BaseRow(silent(null), null).beforeShow(), /did not answer/);
});
