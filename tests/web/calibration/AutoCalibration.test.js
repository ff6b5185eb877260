// The automatic calibrations' page logic without a browser: shunt defaults by model, the simulated strain, the
// error flags of an on-board shunt calibration and whether their answer may be accepted, and the structural-health
// node's status labels and gauge-count checks.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { wirelessConstants } = require('../support/constants.js');

const folder = 'Scripts/ui/devices/options/wireless/';

function load() {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/QuennixError.js',
                                  'Scripts/ui/devices/ConfigOptions.js', `${folder}NimboAutoCalibration.js`,
                                  `${folder}configure/component/CalibrationCalculator.js`,
                                  `${folder}configure/component/AutoShuntCal.js`],
                                 { ...wirelessConstants(), document: {},
                                   Quennix: { regex: { integer: /^[-+]?[0-9]+$/ } },
                                   jQuery: Object.assign(() => ({ on() {} }), { fn: {} }) });
    return (name) => pageEval(page, name);
}

test('shunt defaults by model: bridge factor and gauge resistance', () => {
    const g = load();
    const M = g('VEXA.WirelessModels.NodeModel');
    const cases = [
        [['kestro200_hbridge_1K', 'kestro200_oem_hbridge_1K', 'kestro200_oem_hbridge_1K_ufl',
          'darvo200_hbridge_1K'], 2, 1000],
        [['kestro200_hbridge_350', 'kestro200_oem_hbridge_350', 'kestro200_oem_hbridge_350_ufl',
          'darvo200_hbridge_350'], 2, 350],
        [['kestro200_hbridge_120', 'kestro200_oem_hbridge_120', 'kestro200_oem_hbridge_120_ufl',
          'darvo200_hbridge_120'], 2, 120],
        [['kestro200_qbridge_1K', 'kestro200_oem_qbridge_1K', 'kestro200_oem_qbridge_1K_ufl',
          'darvo200_qbridge_1K'], 1, 1000],
        [['kestro200_qbridge_350', 'kestro200_oem_qbridge_350', 'kestro200_oem_qbridge_350_ufl',
          'darvo200_qbridge_350'], 1, 350],
        [['kestro200_qbridge_120', 'kestro200_oem_qbridge_120', 'kestro200_oem_qbridge_120_ufl',
          'darvo200_qbridge_120'], 1, 120],
        [['kestro200', 'ruskel'], 4, 1000],
    ];
    for (const [models, bridgeFactor, gaugeResistance] of cases) {
        for (const model of models) {
            assert.ok(M[model] !== undefined, model);
            assert.deepEqual({ ...g('AutoShuntCal').defaults(M[model]) }, { bridgeFactor, gaugeResistance }, model);
        }
    }
});

test('simulated strain of a shunt across the bridge', () => {
    const strain = g => g('CalibrationCalculator').simulatedStrain;
    const s = strain(load());
    assert.equal(s('350', '499000', '2.0', '2').toFixed(2), '175.23');
    assert.equal(s('350.9', '499000.7', 2, 2), 350 / (499350 * 4) * 1e6);
    assert.equal(s(1000, 499000, 2, 4).toFixed(2), '250.00');
});

test('shunt calibration error flags: text and whether the answer may be accepted', () => {
    const g = load();
    const F = g('VEXA.WirelessTypes.AutoCalErrorFlag');
    const cases = [
        ['none', '', true],
        ['baseHighRail', 'Warning: Baseline data may have railed high.', true],
        ['baseLowRail', 'Warning: Baseline data may have railed low.', true],
        ['shuntHighRail', 'Warning: Shunted data may have railed high.', true],
        ['shuntLowRail', 'Warning: Shunted data may have railed low.', true],
        ['ramp', 'Warning: There was an unexpected slope to the data.', true],
        ['noShunt', 'Warning: No shunt was detected in the data.', false],
        ['timeout', 'Error: The Shunt Cal operation has timed out.', false],
        ['sensorDetached', 'Warning: The sensor detached during the Shunt Cal operation.', false],
        ['sensorShorted', 'Warning: The sensor shorted during the Shunt Cal operation.', false],
    ];
    for (const [name, text, valid] of cases) {
        assert.deepEqual({ ...g('AutoShuntCal').errorResult(F[name]) }, { text, valid }, name);
    }
    for (const flag of [F.unsupportedChannel, 77]) {
        assert.throws(() => g('AutoShuntCal').errorResult(flag),
                      { message: `unexpected value for vexa::WirelessTypes::AutoShuntCalErrorFlag: ${flag}` });
    }
});

test('structural-health auto calibration: status labels and the number of gauges', () => {
    const g = load();
    const F = g('VEXA.WirelessTypes.AutoCalErrorFlag');
    const N = g('NimboAutoCalibration');
    const labels = [['none', 'Success'], ['sensorDetached', 'Sensor Detached'], ['sensorShorted', 'Sensor Shorted'],
        ['unsupportedChannel', 'Unsupported Channel'], ['baseHighRail', 'Baseline data railed high'],
        ['baseLowRail', 'Baseline data railed low'], ['shuntHighRail', 'Shunted data railed high'],
        ['shuntLowRail', 'Shunted data railed low'], ['ramp', 'Unexpected slope to the data'],
        ['noShunt', 'No shunt detected'], ['timeout', 'Timed out']];
    for (const [name, label] of labels) {
        assert.equal(N.statusLabel(F[name]), label, name);
    }
    const gauges = [['0', 'Out of range (1 - 255).'], ['256', 'Out of range (1 - 255).'], ['2.5', 'Invalid entry.'],
        ['', 'Invalid entry.'], ['abc', 'Invalid entry.'], ['1', null], ['255', null], ['+7', null]];
    for (const [text, error] of gauges) {
        assert.equal(N.gaugesError(text), error, text);
    }
});

test('an on-board shunt calibration starts only with resistances the node takes: whole ohms of 16 and 32 bits',
     async () => {
    const { makeJquery } = require('../support/dom.js');
    const jQuery = makeJquery();
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/Quennix.js', 'Scripts/Elements/QnInput.js',
                                  'Scripts/Elements/QnNumberInput.js', 'Scripts/utils/QuennixError.js',
                                  `${folder}configure/component/CalibrationCalculator.js`,
                                  `${folder}configure/component/AutoShuntCal.js`], {
        ...wirelessConstants(), jQuery, QnSelect: class { getValue() { return 'auto'; } },
        Popover: { addClickTop() {} }, Channel: { mask2id: () => 'ch1' },
        NodeCalibration: { unitCode: () => 0 }, Unit: { calCoef_Unit2symbol: () => 'µε' } });
    const calls = [];
    const sensor = { name: '300', api_autoShuntCal: (...args) => {
        calls.push(args.slice(4, 6));
        return Promise.resolve({ errorFlag: 0, slope: 1, offset: 0 });
    } };
    const calibration = { slope: 1, offset: 0, updateUnit() {}, updateSlope() {}, updateOffset() {} };
    const dialog = new (pageEval(page, 'AutoShuntCal'))(sensor, 0, { name: 'base' }, 1, 'Strain', calibration, 33, 0,
                                                        2500, () => {});
    // The frame's modal markup is beyond the stand-in: the dialog's own part is built as the frame builds it.
    dialog.modalDialog = jQuery('<div>').append(dialog.buildDialogHTML());
    dialog.ui.acceptCalButton = jQuery('<button>');
    dialog.initializeUI();
    const cases = [
        // [input, typed, message]
        ['gaugeResistance', '65536', 'The input value must be a whole number from 0 to 65535.'],
        ['gaugeResistance', '350.5', 'Invalid entry.'],
        ['gaugeResistance', '-1', 'Out of range (< 0)'],
        ['gaugeResistance', '65535', ''],
        ['shuntResistance', '4294967296', 'The input value must be a whole number from 0 to 4294967295.'],
        ['shuntResistance', '499000.5', 'Invalid entry.'],
        ['shuntResistance', '-1', 'Out of range (< 0)'],
        ['shuntResistance', '4294967295', ''],
    ];
    for (const [key, typed, message] of cases) {
        const input = dialog.inputs[key];
        input.input.val(typed).trigger('input');
        assert.equal(input.errorLabel.text(), message, `${key} ${typed}`);
        assert.equal(dialog.ui.start.prop('disabled'), message !== '', `${key} ${typed}`);
    }
    await dialog.start();
    assert.equal(JSON.stringify(calls), JSON.stringify([[65535, 4294967295]]));
});
