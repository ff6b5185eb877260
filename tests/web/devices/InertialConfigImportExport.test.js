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
