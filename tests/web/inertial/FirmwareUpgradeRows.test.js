// The inertial firmware screen's rows without a device: how a package's images are sorted against the processors
// a device reports, what a device in its bootloader can take, which options an image needs, and the status texts.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { twoWay } = require('../support/constants.js');
const { makeJquery } = require('../support/dom.js');

const PW7 = '4131-9999';
const HARDWARE_ID = 50331649;
const jQuery = makeJquery();
const page = loadPageScripts(['Scripts/utils/ZhexParser.js',
                              'Scripts/ui/devices/options/inertial/InertialFirmwareUpgrade.js'], {
    jQuery,
    $: jQuery,
    OptionScreen: class {},
    Utils: { createGritterError() {}, createGritterSuccess() {}, escapeHtml: (text) => text },
    GyxDevice: { findModelNumberEntry: (table, model) => table[model] || null, modelName: () => 'OPX-PW7-AHRS' },
    quennix: { settings: {} },
    QN: {
        StatefulStatus: twoWay([[255, 'uninitialized'], [0, 'success'], [1, 'canceled'], [2, 'failed'],
                                [3, 'notComplete'], [4, 'initializing'], [5, 'finalizing'], [6, 'applying'],
                                [7, 'paused']]),
        CommunicationMode: twoWay([[1, 'STANDARD'], [3, 'GNSS'], [5, 'GNSS1'], [6, 'GNSS2']]),
        HardwareId: twoWay([[HARDWARE_ID, 'CM_ELBRAN_PW7_JP7'], [35651584, 'CM_ELBRAN_GNSS1'],
                            [37748736, 'CM_ELBRAN_GNSS2']]),
        InertialCommunicationMode: { [PW7]: { 1: '', [HARDWARE_ID]: '', '': HARDWARE_ID } },
    },
});
const Row = pageEval(page, 'InertialFirmwareUpgradeRow');
const StatusBar = pageEval(page, 'FirmwareStatusBar');

const version = (text) => {
    const [major, minor, patch] = text.split('.').map(Number);
    return { major, minor, patch };
};

// A row of a device running 1.4.2, or in its bootloader, given its files.
function rowWith(files, { inBootloader = false } = {}) {
    const row = new Row({ name: 'imu' }, { selectionChanged() {} });
    row.vexaInfo = { modelNumber: PW7, modelName: 'OPX-PW7-AHRS', serialNumber: '6251.1' };
    row.communicationInfo = { communicationMode: 1, inBootloader, receiverRecoveryNeeded: false };
    row.completeFirmwareInfo = new Map([[1, inBootloader ? null : { valid: true, ...version('1.4.2') }]]);
    row.setUpgradeFiles(files.map(([id, text]) => ({ uint8Array: new Uint8Array([1]), hardwareId: String(id),
                                                     version: version(text), checksum: 'ab', failReason: null })));
    return row;
}

const noOptions = { includeNoChange: false, includeDowngrade: false, includeUpgradeReceivers: false,
                    includeNoChangeReceivers: false, includeDowngradeReceivers: false };

test('images against 1.4.2: what each is, the text, and the option it needs', () => {
    const cases = [
        ['1.5.0', 'Firmware Found: Upgrade', null],
        ['2.0.0', 'Firmware Found: Major Upgrade', null],
        ['1.4.3', 'Firmware Found: Upgrade', null],
        ['1.4.2', 'Firmware Found: No Change', 'includeNoChange'],
        ['1.3.9', 'Firmware Found: Downgrade', 'includeDowngrade'],
        ['0.9.0', 'Firmware Found: Major Downgrade', 'includeDowngrade'],
    ];
    for (const [text, status, option] of cases) {
        const row = rowWith([[HARDWARE_ID, text]]);
        assert.equal(row.statusBar.text.text(), status, text);
        assert.equal(row.canApply(noOptions), option === null, text);
        if (option !== null) {
            assert.equal(row.canApply({ ...noOptions, [option]: true }), true, `${text} with ${option}`);
            assert.equal(row.collect(noOptions).size, 0, text);
        }
        assert.deepEqual([...row.collect({ ...noOptions, includeNoChange: true, includeDowngrade: true }).keys()],
                         [String(HARDWARE_ID)], text);
    }
});

test('a device in its bootloader takes only an image of its own processor', () => {
    const none = rowWith([], { inBootloader: true });
    assert.equal(none.statusBar.text.text(), 'No Firmware Found for Current Processor');
    assert.equal(none.canApply(noOptions), false);
    const other = rowWith([[37748736, '1.0.0']], { inBootloader: true });
    assert.equal(other.statusBar.text.text(), 'No Firmware Found for Current Processor');
    assert.equal(other.canApply(noOptions), false);
    const own = rowWith([[HARDWARE_ID, '1.4.2']], { inBootloader: true });
    assert.equal(own.statusBar.text.text(), 'Firmware Found: Major Upgrade');
    assert.equal(own.canApply(noOptions), true, 'a processor without a version takes any image');
    const running = rowWith([]);
    assert.equal(running.statusBar.text.text(), 'No Firmware Found');
});

test('two images for the one processor are posted in file order', () => {
    const row = rowWith([[HARDWARE_ID, '1.6.0'], [1, '1.6.1']]);
    assert.deepEqual([...row.collect(noOptions).keys()], [String(HARDWARE_ID), '1']);
});

test('status texts and styles, with the paused state of inertial runs', () => {
    const cases = [
        [{ status: 3, percentComplete: 37.5 }, 'Uploading... 37.50%', 'notComplete', '37.5%'],
        [{ status: 4, percentComplete: -1 }, 'Initializing...', 'initializing', '0%'],
        [{ status: 255, percentComplete: -1 }, '', null, '0%'],
        [{ status: 7, percentComplete: 50 }, 'Paused: disconnect/reconnect device 50.00%', 'applying', '50%'],
        [{ status: 0, percentComplete: 100 }, 'Complete 100.00%', 'success', '100%'],
        [{ status: 6, percentComplete: -1 }, 'Bootloading...', 'applying', '0%'],
    ];
    for (const [reply, text, style, width] of cases) {
        const bar = new StatusBar();
        bar.show(reply, true);
        assert.equal(bar.text.text(), text);
        assert.equal(bar.bar.css('width'), width, text);
        if (style) {
            assert.ok(bar.bar.hasClass(style), `${text}: ${style}`);
        }
    }
    assert.throws(() => StatusBar.format(7), /unexpected Quennix::StatefulStatus value - 7/);
    assert.throws(() => StatusBar.format(9, true), /unexpected Quennix::StatefulStatus value - 9/);
});
