// The settings file check of the import and the outcome texts of import and export, without a document.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { constants } = require('../support/constants.js');

function load() {
    const context = loadPageScripts(['Scripts/utils/Utils.js',
                                     'Scripts/ui/devices/options/inertial/InertialConfigImportExport.js'],
                                    { ...constants(), OptionScreen: class {} });
    return { read: pageEval(context, 'InertialConfigImport').readDocument,
             outcome: pageEval(context, 'InertialConfigImportExportStatus').outcome };
}

const good = {
    document: { version: 1 },
    device: { name: 'PW7', modelNumber: '4136-0001', serialNumber: '4136.00001', firmwareVersion: '1.2.3' },
    state: { '0C0F': { name: 'Message Format', commands: ['7565'] }, name: { commands: ['7565'] },
             '0D10': { name: 'Dynamics', commands: [] } },
};

test('a settings file is refused before anything is sent unless it is one of this model', () => {
    const { read } = load();
    const text = JSON.stringify(good);
    const rows = [
        ['not JSON', 'settings', /parse/],
        ['truncated', text.slice(0, text.length - 10), /parse/],
        ['over the size limit', `${text}${' '.repeat(1024 * 1024)}`, /1 MiB/],
        ['another model', JSON.stringify({ ...good, device: { ...good.device, modelNumber: '4135-0001' } }), /4135-0001/],
        ['no model named', JSON.stringify({ ...good, device: { name: 'PW7' } }), /names no model/],
        ['no usable command', JSON.stringify({ ...good, state: { name: { commands: ['7565'] } } }), /Invalid file format/],
        ['no state', JSON.stringify({ device: good.device }), /Invalid file format/],
    ];
    for (const [name, file, message] of rows) {
        const result = read(file, '4136-0001');
        assert.equal(result.commands, undefined, name);
        assert.match(result.message, message, name);
    }
    const accepted = read(text, '4136-0002');
    assert.deepEqual([...accepted.commands.keys()], [0x0C0F]);
    assert.equal(accepted.details.firmware, '1.2.3');
    assert.equal(accepted.details.serial, '4136.00001');
});

test('the outcome of an import or export', () => {
    const { outcome } = load();
    const rows = [
        [['Export', ['A', 'B'], [], [], 2, 'Exported to x.json.'], 'danger', 'Export Failed.', /^All settings failed to export\./],
        [['Import', ['A'], [], [], 2], 'warning', 'Import Completed With Errors.', /^Some settings failed to import\./],
        [['Import', [], ['C'], [], 2], 'info', 'Import Completed With Warnings.', /^Import succeeded\. Some settings/],
        [['Import', [], [], [], 2], 'success', 'Import Completed.', /^All selected settings imported successfully\. $/],
        [['Export', [], [], [], 2, 'Exported to x.json.'], 'success', 'Export Completed.',
         /^All settings exported successfully\. Exported to x\.json\.$/],
    ];
    for (const [args, cls, title, text] of rows) {
        const result = outcome(...args);
        assert.equal(result.cls, cls);
        assert.equal(result.title, title);
        assert.match(result.text, text);
    }
});

// The constants the command selector reads, with the real ids of the commands named.
function commandConstants() {
    const commands = { PING: 0x0101, MESSAGE_FORMAT: 0x0C0F, CONTINUOUS_DATA_STREAM: 0x0C11, GNSS_ASSIST_TIME_UPDATE: 0x0C24,
                       ACCEL_BIAS: 0x0C37, CAP_GYRO_BIAS: 0x0C39, GPIO_STATE: 0x0C42, LOWPASS_FILTER_SETTINGS: 0x0C50,
                       LOWPASS_ANTIALIASING_FILTER: 0x0C54, EF_VEHIC_DYNAMICS_MODE: 0x0D10, AIDING_FRAME_CONFIG: 0x1301 };
    const twoWay = (entries) => Object.fromEntries(entries.flatMap(([name, id]) => [[name, id], [id, name]]));
    const base = constants();
    base.VEXA.GyxTypes = { Command: twoWay(Object.entries(commands)),
                           CommandSet: twoWay([['OTHER', 0], ['BASE', 1], ['OPX', 0x0C], ['ESTIMATION_FILTER', 0x0D]]) };
    base.VEXA_LABELS.GyxTypes = { CommandSet: { 0: 'Other', 1: 'Base Commands', 12: 'OPX Commands',
                                                13: 'Estimation Filter Commands' },
                                  Command: { 0x0C37: 'Accel Bias', 0x0C50: 'Low-Pass Filter Settings' } };
    const context = loadPageScripts(['Scripts/utils/Utils.js',
                                     'Scripts/ui/devices/options/inertial/InertialConfigImportExport.js'],
                                    { ...base, OptionScreen: class {} });
    return { Selection: pageEval(context, 'InertialCommandSelection'), Import: pageEval(context, 'InertialConfigImport') };
}

test('the selector lists the commands a file can hold, by command set and group', () => {
    const { Selection } = commandConstants();
    const ids = [0x0101, 0x0C0F, 0x0C24, 0x0C37, 0x0C39, 0x0C42, 0x0D10, 0x1301, 0x0CFE];
    const rows = [
        // Ping and the gyro-bias capture cannot be read back; the assist time is a time update.
        [false, [[0x0C0F, 0x0C, 3, false], [0x0C37, 0x0C, 5, false], [0x0D10, 0x0D, 4, false], [0x1301, 0, 8, false]]],
        // Commands the page does not know, and the GPIO state, only in the developer mode.
        [true, [[0x0C0F, 0x0C, 3, false], [0x0C37, 0x0C, 5, false], [0x0C42, 0x0C, 6, true], [0x0D10, 0x0D, 4, false],
                [0x1301, 0, 8, false], [0x0CFE, 0x0C, 10, true]]],
    ];
    for (const [developerMode, expected] of rows) {
        const list = Selection.commandList(ids, developerMode);
        assert.deepEqual(JSON.parse(JSON.stringify(list.map((entry) => [entry.id, entry.category, entry.group, entry.unknown]))), expected,
                         `developer mode ${developerMode}`);
    }
    assert.equal(Selection.categoryName(0x0C), 'OPX Commands');
    assert.equal(Selection.categoryName(0x13), 'Other');
    assert.equal(Selection.groupName(5), 'Calibration');
});

test('unchecking a category or group keeps the commands the other still selects; a file disables what it lacks', () => {
    const { Selection } = commandConstants();
    // Two OPX commands of two groups and one filter command of the first group.
    const selection = new Selection([{ id: 0x0C0F, category: 0x0C, group: 3 }, { id: 0x0C37, category: 0x0C, group: 5 },
                                     { id: 0x0D10, category: 0x0D, group: 3 }]);
    const steps = [
        ['category OPX off: every group still checked', () => selection.setCategory(0x0C, false), [0x0C0F, 0x0C37, 0x0D10]],
        ['group Sampling off: the filter set still checked', () => selection.setGroup(3, false), [0x0C37, 0x0D10]],
        ['group Sampling on', () => selection.setGroup(3, true), [0x0C0F, 0x0C37, 0x0D10]],
        ['group Calibration off: OPX is off', () => selection.setGroup(5, false), [0x0C0F, 0x0D10]],
        ['one command off', () => selection.setCommand(0x0D10, false), [0x0C0F]],
        ['category OPX on', () => selection.setCategory(0x0C, true), [0x0C0F, 0x0C37]],
    ];
    for (const [name, step, selected] of steps) {
        step();
        assert.deepEqual(JSON.parse(JSON.stringify(selection.selected())), selected, name);
    }
    selection.markFile(new Set([0x0C37, 0x0D10]));
    assert.deepEqual(JSON.parse(JSON.stringify(selection.chosen())), [0x0C37]);
    assert.equal(selection.categoryEnabled(0x0C), true);
    selection.markFile(new Set([0x0C37]));
    assert.equal(selection.categoryEnabled(0x0D), false);
});

test('an import reports what failed, what the device lacks and what the file lacks', () => {
    const { Import } = commandConstants();
    const rows = [
        ['the file lacks a selected command', new Map([[0x0C37, true]]), [0x0C37], [0x0C37, 0x0D10],
         { failed: [], notSupported: [], notInFile: ['0x0D10'] }],
        ['the newer low-pass filter stands in for the older', new Map([[0x0C54, true]]), [0x0C54], [0x0C50, 0x0C54],
         { failed: [], notSupported: [], notInFile: [] }],
        ['the older low-pass filter missing without the newer', new Map([[0x0C37, true]]), [0x0C37], [0x0C50, 0x0C37],
         { failed: [], notSupported: [], notInFile: ['Low-Pass Filter Settings'] }],
        ['a refused command and one the device does not list', new Map([[0x0C37, false]]), [0x0C37, 0x0CFE], [0x0C37],
         { failed: ['Accel Bias'], notSupported: ['0x0CFE'], notInFile: [] }],
    ];
    for (const [name, flags, fileIds, selected, expected] of rows) {
        const lists = Import.report(flags, new Set(fileIds), new Set([0x0C37, 0x0C50, 0x0C54, 0x0D10]), selected);
        assert.deepEqual(JSON.parse(JSON.stringify(lists)), expected, name);
    }
});
