// The base-station configuration's typed entries without a browser: the timeout, its voltage, a pairing's node
// address, channel and calibrated outputs and a button's node are refused at their field when the base station
// could not hold them, and the screen then offers no Apply and sends nothing.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { makeJquery } = require('../support/dom.js');

const floatRange = 'The input value is beyond the range of a float (±3.4028234663852886e+38).';

function load() {
    const jQuery = makeJquery();
    const context = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/Quennix.js',
                                     'Scripts/ui/devices/options/baseStation/BaseStationConfig.js'], {
        jQuery, OptionScreen: class {},
        VEXA: { WirelessTypes: { DataFormat: { raw_uint16: 1, cal_float: 2 },
                                 BaseStationButtonCmd: { nodeSleep: 0, enableBeacon: 2, cyclePower: 7,
                                                         disabled: 65535 } } },
        VEXA_LABELS: { WirelessTypes: { BaseStationButtonCmd: {} } },
        QN: { BaseStationConfigKey: { analogPairingEnable: 0x20000, analogTimeoutTime: 0x30000,
                                      analogTimeoutVoltage: 0x40000, analogExceedanceEnable: 0x50000,
                                      buttonLongPress: 0x60000, buttonShortPress: 0x70000,
                                      analogPairing: 0x80000 } },
    });
    const g = (name) => pageEval(context, name);
    const analog = new (g('BaseConfigAnalogPairings'))(jQuery('<div>'), { analogPortCount: 1 }, () => {});
    analog.value.enabled = true;
    analog.showPairingEnabled();
    return { g, jQuery, analog };
}

// The screen around `widgets`, with a base station that records every body verified and applied; `reply` gives
// the verification's answer, a promise the test may hold back.
function screenOf(g, jQuery, widgets, reply = () => Promise.resolve({ configValid: true, issues: [] })) {
    const sent = { verified: [], applied: [] };
    const screen = Object.assign(Object.create(g('BaseStationConfig').prototype), {
        widgets, closed: false, applyButton: jQuery('<button>'), messageBox: jQuery('<div>'),
        progress: { start() {}, stop() {} },
        baseStation: {
            api_verifyConfig: (body) => {
                sent.verified.push(Array.from(body));
                return reply();
            },
            api_setConfig: (body) => {
                sent.applied.push(Array.from(body));
                return Promise.resolve();
            },
        } });
    for (const widget of widgets) {
        widget.onChange = () => screen.verifyConfig();
    }
    return { screen, sent };
}

const word16 = 'The input value must be a whole number from 0 to 65535.';
const word8 = 'The input value must be a whole number from 0 to 255.';

test('a timeout voltage outside the outputs\' 0 to 3 V is refused at its field and kept out of the values sent', () => {
    const { analog } = load();
    const volts = 'The input value must be from 0 to 3 V.';
    const nearZero = 'The input value is too near to zero for a float (0 or at least ±1.1754943508222875e-38).';
    for (const [typed, message] of [['1e40', floatRange], ['abc', 'Invalid entry.'], ['3.4028234663852886e38', volts],
                                    ['1e30', volts], ['-5', volts], ['3.0001', volts], ['1e-50', nearZero],
                                    ['1e-400', nearZero], ['1,5', 'Invalid entry.'], ['0x1', 'Invalid entry.'],
                                    ['0', ''], ['3', ''], ['2.5', '']]) {
        analog.voltage.val(typed).trigger('input');
        assert.equal(analog.voltageError.text(), message, typed);
        assert.equal(analog.inputErrorCount, message ? 1 : 0, typed);
    }
    assert.equal(analog.value.timeoutVoltage, 2.5);
    analog.voltage.val('1e40').trigger('input');
    assert.equal(analog.value.timeoutVoltage, 2.5, 'the refused text is not taken');
});

test('a calibrated pairing\'s outputs must be floats; while one is not, the screen offers no Apply', () => {
    const { g, jQuery, analog } = load();
    const port = analog.ports[0];
    port.enable.prop('checked', true).trigger('change');
    port.format.val('2');
    port.output3v.val('1');
    for (const [typed, message] of [['1e40', floatRange], ['-3.5e38', floatRange], ['x', 'Invalid entry.'],
                                    ['0.5', '']]) {
        port.output0v.val(typed);
        port.edited();
        assert.equal(port.status.text(), message, typed);
        assert.equal(port.errored, message !== '', typed);
    }
    assert.equal(port.value.output0v, 0.5);

    port.output0v.val('1e40');
    port.edited();
    const { screen, sent } = screenOf(g, jQuery, [analog]);
    screen.applyButton.prop('disabled', false);
    screen.verifyConfig();
    assert.equal(screen.applyButton.prop('disabled'), true);
    assert.equal(screen.messageBox.text(), 'Correct the issue above.');
    assert.deepEqual(sent.verified, []);
});

test('an analog timeout that is no 16-bit whole number is refused at its field, never cut, and Apply is not offered',
     async () => {
    const { g, jQuery, analog } = load();
    analog.timeoutEnable.prop('checked', true).trigger('change');
    const word = 'The input value must be a whole number from 0 to 65535.';
    const verified = [];
    const screen = Object.assign(Object.create(g('BaseStationConfig').prototype), {
        widgets: [analog], closed: false, applyButton: jQuery('<button>'), messageBox: jQuery('<div>'),
        baseStation: { api_verifyConfig: (body) => {
            verified.push(Array.from(body));
            return Promise.resolve({ configValid: true, issues: [] });
        } } });
    const cases = [
        // [typed, message]
        ['2.5', word], ['65536', word], ['-1', word], ['', 'Invalid entry.'], ['1e3', ''], ['65535', ''],
    ];
    for (const [typed, message] of cases) {
        analog.timeout.val(typed).trigger('input');
        assert.equal(analog.timeoutError.text(), message, typed);
        assert.equal(analog.inputErrorCount, message ? 1 : 0, typed);
        const before = verified.length;
        await screen.verifyConfig();
        assert.equal(verified.length, before + (message ? 0 : 1), `${typed}: verified only when taken`);
        assert.equal(screen.applyButton.prop('disabled'), message !== '', typed);
        assert.equal(screen.messageBox.text(), message ? 'Correct the issue above.' : '', typed);
    }
    // The last body: one item, the timeout key and 65535.
    assert.deepEqual(verified.at(-1), [0, 0, 0, 1, 0, 3, 0, 0, 0, 0, 0xff, 0xff]);
    assert.equal(analog.value.timeoutTime, 65535);
    analog.timeout.val('2.5').trigger('input');
    assert.equal(analog.value.timeoutTime, 65535, 'the refused text is not taken');
    assert.equal(analog.timeout.prop('disabled'), false, 'a refused timeout stays open to be corrected');
    analog.timeoutEnable.prop('checked', false).trigger('change');
    assert.equal(analog.inputErrorCount, 0, 'off, the timeout is 0 whatever the field holds');
    assert.equal(analog.value.timeoutTime, 0);
});

test('a pairing\'s node address and channel must be whole numbers of 16 and 8 bits; while one is not, nothing is sent',
     async () => {
    const { g, jQuery, analog } = load();
    const { screen, sent } = screenOf(g, jQuery, [analog]);
    analog.verify = () => screen.verifyConfig();
    const port = analog.ports[0];
    port.format.val('1');
    port.enable.prop('checked', true).trigger('change');
    const cases = [
        // [field, typed, message]
        ['node', '1.5', word16], ['node', '65536', word16], ['node', '-1', word16], ['node', '1e3', 'Invalid entry.'], ['node', '1.00000000000000001', word16], ['node', '65535', ''],
        ['channel', '2.5', word8], ['channel', '256', word8], ['channel', '-1', word8], ['channel', '255', ''],
    ];
    for (const [field, typed, message] of cases) {
        const label = `${field} ${typed}`;
        port[field].val(typed);
        port.edited();
        await screen.verifyConfig();
        assert.equal(port.status.text(), message, label);
        assert.equal(port.errored, message !== '', label);
        assert.equal(screen.applyButton.prop('disabled'), message !== '', label);
        assert.equal(screen.messageBox.text(), message ? 'Correct the issue above.' : '', label);
        if (message) {
            await screen.applyConfig();
            assert.equal(sent.applied.length, 0, label);
        }
    }
    // Verified only with the whole numbers: node 65535 with channel 1, then with channel 255, each a raw pairing.
    const pairing = (node, channel) => [0, 0, 0, 1, 0, 8, 0, 1, 0, 0, node >> 8, node & 0xff, 0, 0, 0, channel,
                                        0, 0, 0, 1];
    assert.deepEqual(sent.verified.filter((body, i, all) => i === 0 || String(body) !== String(all[i - 1])),
                     [pairing(1, 1), pairing(65535, 1), pairing(65535, 255)]);
    await screen.applyConfig();
    assert.deepEqual(sent.applied, [pairing(65535, 255)]);
});

test('a button\'s node must be a 16-bit whole number unless the press broadcasts; a refused one stays open',
     async () => {
    const { g, jQuery } = load();
    const buttons = new (g('BaseOptionButtons'))(jQuery('<div>'), { buttonCount: 1 }, () => {});
    const { screen, sent } = screenOf(g, jQuery, [buttons]);
    const button = buttons.buttons[0];
    button.onChange = () => screen.verifyConfig();
    for (const press of ['shortPress', 'longPress']) {
        button.setFromDevice(press, { command: 65535, nodeAddress: 65535 });
    }
    const { command, node, nodeError, broadcast } = button.controls.shortPress;
    broadcast.prop('checked', false);
    command.val('0').trigger('change');
    for (const [typed, message] of [['1.5', word16], ['65536', word16], ['-1', word16], ['', 'Invalid entry.'],
                                    ['65535', '']]) {
        node.val(typed).trigger('input');
        await screen.verifyConfig();
        assert.equal(nodeError.text(), message, typed);
        assert.equal(buttons.inputErrorCount, message ? 1 : 0, typed);
        assert.equal(screen.applyButton.prop('disabled'), message !== '', typed);
        if (message) {
            await screen.applyConfig();
            assert.equal(sent.applied.length, 0, typed);
        }
    }
    // The short press of button 1 (0x70001): node sleep (0) for node 65535.
    assert.deepEqual(sent.verified.at(-1), [0, 0, 0, 1, 0, 7, 0, 1, 0, 0, 0, 0, 0, 0, 0xff, 0xff]);

    // A command that targets no node still sends the field's number: a refused one stays open to be corrected.
    node.val('2.5').trigger('input');
    command.val('7').trigger('change');
    assert.equal(nodeError.text(), word16);
    assert.equal(node.prop('disabled'), false);
    assert.equal(screen.applyButton.prop('disabled'), true);
    node.val('3').trigger('input');
    assert.equal(node.prop('disabled'), true, 'taken, the field follows its command again');
    await screen.verifyConfig();
    assert.equal(screen.applyButton.prop('disabled'), false);

    // Broadcasting sends 65535 whatever the field holds.
    command.val('0').trigger('change');
    node.val('2.5').trigger('input');
    broadcast.prop('checked', true).trigger('change');
    assert.equal(nodeError.text(), '');
    assert.equal(node.prop('disabled'), true);
    await screen.verifyConfig();
    assert.deepEqual(sent.verified.at(-1), [0, 0, 0, 1, 0, 7, 0, 1, 0, 0, 0, 0, 0, 0, 0xff, 0xff]);
    assert.equal(screen.applyButton.prop('disabled'), false);
});

test('a check on its way when an entry is refused offers no Apply on its answer', async () => {
    const { g, jQuery, analog } = load();
    let answer = null;
    const { screen, sent } = screenOf(g, jQuery, [analog], () => new Promise((resolve) => {
        answer = () => resolve({ configValid: true, issues: [] });
    }));
    analog.verify = () => screen.verifyConfig();
    const port = analog.ports[0];
    port.enable.prop('checked', true).trigger('change');
    const checked = screen.verifyConfig();
    port.node.val('1.5');
    port.edited();
    answer();
    await checked;
    assert.equal(port.status.text(), word16, 'the refusal is not cleared by the answer');
    assert.equal(screen.applyButton.prop('disabled'), true);
    assert.equal(screen.messageBox.text(), 'Correct the issue above.');
    await screen.applyConfig();
    assert.deepEqual(sent.applied, []);
});
