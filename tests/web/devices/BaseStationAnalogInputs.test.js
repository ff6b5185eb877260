// The base-station configuration's analog floats without a browser: the timeout voltage and a calibrated
// pairing's outputs are refused at their field when the base station could not hold them, and the screen then
// offers no Apply.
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
        VEXA: { WirelessTypes: { DataFormat: { raw_uint16: 1, cal_float: 2 } } },
        QN: { BaseStationConfigKey: { analogPairingEnable: 0x20000, analogTimeoutTime: 0x30000,
                                      analogTimeoutVoltage: 0x40000, analogExceedanceEnable: 0x50000,
                                      analogPairing: 0x80000 } },
    });
    const g = (name) => pageEval(context, name);
    const analog = new (g('BaseConfigAnalogPairings'))(jQuery('<div>'), { analogPortCount: 1 }, () => {});
    analog.value.enabled = true;
    analog.showPairingEnabled();
    return { g, jQuery, analog };
}

test('a timeout voltage beyond a float is refused at its field and kept out of the values sent', () => {
    const { analog } = load();
    for (const [typed, message] of [['1e40', floatRange], ['abc', 'Invalid entry.'],
                                    ['3.4028234663852886e38', ''], ['2.5', '']]) {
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
    const screen = { widgets: [analog], erroredCount: 1, changedCount: 1, shown: '', applyButton: jQuery('<button>'),
                     showMessage(text) { this.shown = text; } };
    screen.applyButton.prop('disabled', false);
    g('BaseStationConfig').prototype.verifyConfig.call(screen);
    assert.equal(screen.applyButton.prop('disabled'), true);
    assert.equal(screen.shown, 'Correct the issue above.');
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
