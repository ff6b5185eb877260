// Model numbers and display names, command descriptors and their grouping, and what the names of inertial, RTK
// and displacement devices tell.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadModels, plain } = require('./support.js');

test('model numbers in their text and number forms', () => {
    const { g, VEXA } = loadModels();
    const GyxDevice = g('GyxDevice');
    const kt5 = VEXA.GyxModels.NodeModel.node_opx_kt5_25;
    const full = kt5 * 10000 + 1;
    const cases = [
        ['string of text 1.2', () => GyxDevice.formatModelAsString('1.2'), '1-2'],
        ['string of number 7', () => GyxDevice.formatModelAsString(7), '7-9999'],
        ['string of text with hyphen', () => GyxDevice.formatModelAsString(`${kt5}-0001`), `${kt5}-0001`],
        ['string forced', () => GyxDevice.formatModelAsString(`${kt5}-0001`, true), `${kt5}-9999`],
        ['string of full number', () => GyxDevice.formatModelAsString(full), `${kt5}-0001`],
        ['string of full number forced', () => GyxDevice.formatModelAsString(full, true), `${kt5}-9999`],
        ['number of text', () => GyxDevice.formatModelAsNumber(`${kt5}-0001`), full],
        ['number of text forced', () => GyxDevice.formatModelAsNumber(`${kt5}.0001`, true), kt5 * 10000 + 9999],
        ['number of node model', () => GyxDevice.formatModelAsNumber(kt5), kt5 * 10000 + 9999],
        ['number of full number', () => GyxDevice.formatModelAsNumber(full), full],
        ['number of full number forced', () => GyxDevice.formatModelAsNumber(full, true), kt5 * 10000 + 9999],
        ['node of text', () => GyxDevice.nodeModelFromModel(`${kt5}-0001`), kt5],
        ['node of text without separator', () => GyxDevice.nodeModelFromModel('abc'), 0],
        ['node of full number', () => GyxDevice.nodeModelFromModel(full), kt5],
        ['node of node model', () => GyxDevice.nodeModelFromModel(kt5), kt5],
        ['serial with a point', () => GyxDevice.modelNumberFromSerial(`${kt5}.00001`), kt5],
        ['serial with a hyphen', () => GyxDevice.modelNumberFromSerial(`${kt5}-00001`), kt5],
        ['serial without a number', () => GyxDevice.modelNumberFromSerial('abc.1'), null],
        ['node model equals its full numbers', () => GyxDevice.modelNumbersEqual(kt5, full), true],
        ['node model equals a text of it', () => GyxDevice.modelNumbersEqual(kt5, `${kt5}-0002`), true],
        ['two modifiers, neither 9999', () => GyxDevice.modelNumbersEqual(full, kt5 * 10000 + 2), false],
        ['one modifier 9999', () => GyxDevice.modelNumbersEqual(kt5 * 10000 + 9999, full), true],
        ['other node model', () => GyxDevice.modelNumbersEqual(kt5, (kt5 + 1) * 10000 + 1), false],
        ['no model', () => GyxDevice.modelNumbersEqual('node_opx_kt5_25', kt5), false],
    ];
    for (const [name, run, expected] of cases) {
        assert.deepEqual(run(), expected, name);
    }
});

test('a table entry is found by any form of the model, a custom model through its base', () => {
    const { g, VEXA } = loadModels();
    const GyxDevice = g('GyxDevice');
    const [custom, baseFull] = Object.entries(VEXA.GyxModels.CustomModelBase)[0];
    const base = Math.floor(Number(baseFull) / 10000);
    assert.notEqual(Math.floor(Number(custom) / 10000), base, 'the custom model has a base of another node model');
    const table = { [`${base}-9999`]: 'base entry', 12345678: 'other' };
    const cases = [
        [`${base}-0005`, true, 'base entry'],
        [base * 10000 + 5, true, 'base entry'],
        ['1234-5678', true, 'other'],
        [Number(custom), true, 'base entry'],
        [Number(custom), false, null],
        [9990 * 10000 + 1, true, null],
    ];
    for (const [model, followBase, expected] of cases) {
        assert.equal(GyxDevice.findModelNumberEntry(table, model, followBase), expected, `${model} ${followBase}`);
    }
    assert.equal(GyxDevice.customBaseModelLookup(Number(custom)), base);
    assert.equal(GyxDevice.customBaseModelLookup(Number(custom), false), Number(baseFull));
    assert.equal(GyxDevice.customBaseModelLookup(base * 10000 + 5), base);
});

test('model display names, the unknown one with its console text', () => {
    const { g, VEXA, logged } = loadModels();
    const GyxDevice = g('GyxDevice');
    const nodes = VEXA.GyxModels.NodeModel;
    const [custom, baseFull] = Object.entries(VEXA.GyxModels.CustomModelBase)[0];
    const cases = [
        [nodes.node_opx_ub1_45_lt, 'OPX-UB1-45'],
        [nodes.node_opx_ub1_45_st, 'OPX-UB1-45'],
        [nodes.node_opx_pw7_gnss_ins, 'OPX-PW7-GNSS/INS'],
        [nodes.node_opx_kt5_25, 'OPX-KT5-25'],
        [nodes.node_wk5_ar * 10000 + 9999, 'WK5-AR'],
        [VEXA.GyxModels.ModelNumber.model_opx_rtk_v1, 'OPX-RTK'],
        [Number(custom), GyxDevice.modelName(Math.floor(Number(baseFull) / 10000))],
    ];
    for (const [model, expected] of cases) {
        assert.equal(GyxDevice.modelName(model), expected, String(model));
    }
    assert.deepEqual(logged, []);
    assert.equal(GyxDevice.modelName(99900001), 'Unknown Model (99900001)');
    assert.deepEqual(logged, ['unexpected value for vexa::GyxModels::NodeModel -- 99900001']);
});

test('command descriptors: their text, name, set and tooltip', () => {
    const models = loadModels();
    const GyxDevice = models.g('GyxDevice');
    const labels = models.context.VEXA_LABELS.GyxTypes;
    const commands = models.VEXA.GyxTypes.Command;
    const cases = [
        [() => GyxDevice.formatGyxDescriptorStr(0x0C08), '(0x0C,0x08)'],
        [() => GyxDevice.formatGyxDescriptorStr(5), '(0x00,0x05)'],
        [() => GyxDevice.formatGyxDescriptorStr('text'), 'text'],
        [() => GyxDevice.getGyxDescriptorName(commands.ACCEL_BIAS), labels.Command[commands.ACCEL_BIAS]],
        [() => GyxDevice.getGyxDescriptorName(0x7FFE), 'Unknown Command (0x7F,0xFE)'],
        [() => GyxDevice.getGyxDescriptorName(0x80FE), 'Unknown Data Field (0x80,0xFE)'],
        [() => GyxDevice.getGyxDescriptorSet(0x0C08), 0x0C],
        [() => GyxDevice.getGyxDescriptorSet('x'), 0],
        [() => GyxDevice.getCommandGroupDisplayText(GyxDevice.CMD_GROUP_CONFIGURATION), 'General Settings'],
        [() => GyxDevice.getCommandGroupDisplayText(9), 'Other'],
    ];
    for (const [run, expected] of cases) {
        assert.equal(run(), expected, run.toString());
    }
    const dataClass = models.VEXA.GyxTypes.DataClass;
    assert.deepEqual(plain(GyxDevice.getFieldForGnssDataSets(0x8105)),
                     ['GNSS', 'GNSS1', 'GNSS2', 'GNSS3', 'GNSS4', 'GNSS5'].map((name) => (dataClass[name] << 8) | 0x05));

    const ping = labels.Command[commands.PING];
    const bias = labels.Command[commands.ACCEL_BIAS];
    assert.equal(GyxDevice.formatGyxTooltip('Title', 'What it does', [commands.PING]),
                 '<div class="tooltip-title">Title</div><div class="tooltip-content"><span>What it does</span>' +
                 `<br><br><i>Command:</i><br>${ping} (0x01,0x01)</div>`);
    const field = Number(Object.keys(labels.ChannelField).find((key) => /^[0-9]+$/.test(key)));
    const fieldText = GyxDevice.formatGyxDescriptorStr(field);
    assert.equal(GyxDevice.formatGyxTooltip('  ', 'D', [commands.PING, commands.ACCEL_BIAS], [field]),
                 '<div class="tooltip-content"><span>D</span><br><br><i>Commands:</i>' +
                 `<br>${ping} (0x01,0x01)<br>${bias} ${GyxDevice.formatGyxDescriptorStr(commands.ACCEL_BIAS)}` +
                 `<br><br><i>Data Field:</i><br>${labels.ChannelField[field]} ${fieldText}</div>`);
});

test('command lists by selector, category, group and knowledge', () => {
    const { g, VEXA } = loadModels();
    const GyxDevice = g('GyxDevice');
    const c = VEXA.GyxTypes.Command;
    const fs = VEXA.GyxTypes.FunctionSelector;
    const sets = VEXA.GyxTypes.CommandSet;
    const ids = (list) => plain(list.map((entry) => entry.id));
    const all = [c.ACCEL_BIAS, c.GPS_TIME_UPDATE, c.PING, c.GPIO_STATE, 0x5501];
    const cases = [
        ['no filter', [all], all],
        ['selectors W R', [all, false, [fs.USE_NEW_SETTINGS, fs.READ_BACK_CURRENT_SETTINGS]],
         [c.ACCEL_BIAS, c.GPIO_STATE, 0x5501]],
        ['unknown dropped', [all, true], [c.ACCEL_BIAS, c.GPS_TIME_UPDATE, c.PING]],
        ['base commands dropped', [all, false, null, [sets.BASE]], [c.ACCEL_BIAS, c.GPIO_STATE, 0x5501]],
        ['other group dropped', [all, false, null, null, [GyxDevice.CMD_GROUP_OTHER]],
         [c.ACCEL_BIAS, c.GPS_TIME_UPDATE, c.GPIO_STATE]],
    ];
    for (const [name, args, expected] of cases) {
        assert.deepEqual(ids(GyxDevice.getCommandList(...args)), expected, name);
    }
    const [bias, time, ping, gpio, unknown] = GyxDevice.getCommandList(all);
    assert.deepEqual(plain(bias), {
        id: c.ACCEL_BIAS, group: GyxDevice.CMD_GROUP_CALIBRATION, category: c.ACCEL_BIAS >> 8, unknown: false,
        functionSelectors: [fs.USE_NEW_SETTINGS, fs.READ_BACK_CURRENT_SETTINGS, fs.SAVE_CURRENT_SETTINGS,
                            fs.LOAD_STARTUP_SETTINGS, fs.RESET_TO_DEFAULT, fs.USE_NEW_SETTINGS_NO_ACKNACK] });
    assert.deepEqual([time.group, plain(time.functionSelectors)], [GyxDevice.CMD_GROUP_TIME_UPDATE, [fs.USE_NEW_SETTINGS]]);
    assert.deepEqual([ping.group, ping.category, ping.functionSelectors.length], [GyxDevice.CMD_GROUP_OTHER, sets.BASE, 0]);
    assert.deepEqual([gpio.group, gpio.unknown], [GyxDevice.CMD_GROUP_GPIO, true]);
    assert.deepEqual([unknown.group, unknown.category, unknown.unknown, unknown.functionSelectors.length],
                     [GyxDevice.CMD_GROUP_OTHER, sets.OTHER, true, 5]);
});

test('names of the three kinds: model, serial, model name, pretty name; failing names logged', () => {
    const models = loadModels();
    const { g, VEXA, device, logged } = models;
    const nodes = VEXA.GyxModels.NodeModel;
    const demod = VEXA.DisplacementModels.NodeModel.node_digitalDemod;
    const make = (kind, name, label = '') => new (g(kind))(name, device, kind, label, 'about');
    const cases = [
        ['InertialSensor', `inertial-${nodes.node_opx_kt5_25}.00001`, nodes.node_opx_kt5_25, '00001', 'OPX-KT5-25'],
        ['InertialSensor', `inertial-${nodes.node_opx_kt5_25}-00002`, nodes.node_opx_kt5_25, '00002', 'OPX-KT5-25'],
        ['RTKDevice', `inertial-${nodes.node_opx_rtk}.00003`, nodes.node_opx_rtk, '00003', 'OPX-RTK'],
        ['RTKDevice', `${nodes.node_opx_rtk}-00004`, nodes.node_opx_rtk, '00004', 'OPX-RTK'],
        ['RTKDevice', `${nodes.node_opx_rtk}.00005`, nodes.node_opx_rtk, '00005', 'OPX-RTK'],
        ['DisplacementSensor', `${demod}-00007`, demod, '00007', 'Digital Demodulator'],
    ];
    for (const [kind, name, model, serial, modelName] of cases) {
        const sensor = make(kind, name);
        assert.deepEqual([sensor.nameModelNumber(), sensor.nameSerial(), sensor.nameModelName(), sensor.prettyName],
                         [model, serial, modelName, `${modelName} ${serial}`], name);
        assert.equal(make(kind, name, 'Mast').prettyName, `Mast (${serial})`);
    }
    assert.deepEqual(logged, []);
    const failing = [
        ['InertialSensor', 'inertial-abc', 'unable to parse inertial sensor model number -- inertial-abc'],
        ['RTKDevice', `inertial-${nodes.node_opx_rtk}-00001`,
         `unable to parse RTK device model number -- inertial-${nodes.node_opx_rtk}-00001`],
        ['DisplacementSensor', `${demod}.00001`, `unable to parse displacement sensor model number -- ${demod}.00001`],
        ['DisplacementSensor', `inertial-${demod}-00001`,
         `unable to parse displacement sensor model number -- inertial-${demod}-00001`],
    ];
    for (const [kind, name, text] of failing) {
        logged.length = 0;
        assert.equal(make(kind, name).nameModelNumber(), 0, name);
        assert.deepEqual(logged, [text]);
    }
    logged.length = 0;
    const displacement = make('DisplacementSensor', `${demod}.00001`, 'Gauge');
    assert.equal(displacement.nameModelName(), 'Unknown Model (0)');
    assert.deepEqual([displacement.prettyName, displacement.type, displacement.description],
                     ['Gauge (00001)', 'DisplacementSensor', 'about']);
    assert.ok(logged.includes('unexpected value for vexa::DisplacementModels::NodeModel -- 0'));
});
