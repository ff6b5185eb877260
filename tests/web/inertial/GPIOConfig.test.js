// The GPIO tab and the odometer group: UART pair errors, the PPS and odometer hints, the odometer's wheel
// conversion, the written pins and baud rate, and the connector drawing.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadConfigPage, type } = require('./configPage.js');
const { constants } = require('./support.js');
const { inertialLabels } = require('./inertialLabels.js');

const SCRIPTS = ['Scripts/ui/devices/ConfigArea.js', 'Scripts/ui/devices/options/inertial/InertialConfigSection.js',
                 'Scripts/ui/devices/options/inertial/InertialConfigSections/GPIOConfig.js'];

// Every pin offers GPIO, PPS, Odometer and NMEA (UART); PPS input allows the pull modes.
function pinFeatures() {
    return new Map([
        [0, new Map()],
        [1, new Map([[1, [0, 2, 4]], [2, []], [3, []]])],
        [2, new Map([[1, [0, 2, 4]], [2, []]])],
        [3, new Map([[1, []], [2, []]])],
        [5, new Map([[0x21, []], [0x22, []], [0x31, []], [0x32, []]])],
    ]);
}

function setup({ physicalPinCount = 10, pinIds = [1, 2, 3, 4] } = {}) {
    const page = loadConfigPage(() => ({ status: 200, bytes: [] }), SCRIPTS,
                                { VEXA_LABELS: inertialLabels(constants.VEXA_LABELS) });
    const g = page.g;
    const C = page.VEXA.GyxTypes.Command;
    const sensor = new (g('InertialSensor'))('imu', page.device, 'inertial', '', '');
    const features = {
        supportedCommands: new Set([C.GPIO_CONFIGURATION, C.PPS_SOURCE, C.ODOMETER_SETTINGS, C.COMM_PORT_SPEED]),
        supportedCategories: new Set(),
        ppsOptions: { source: new Set([0, 1, 3]), output: new Set() },
        commPortInfo: new Set([{ type: 1, id: 1 }, { type: 1, id: 2 }, { type: 1, id: 3 }]),
        gpioConfig: { physicalPinCount, pins: new Map(pinIds.map((id) => [id, { physicalPinId: id + 4, pinFeatures: pinFeatures() }])) },
    };
    const screen = new (g('InertialConfig'))(page.jQuery('<div></div>'), sensor, { features });
    screen.populateOptions();
    const sections = new Map(screen.sections.map((section) => [section.name, section]));
    const find = (section, name) => [...sections.get(section).widgets].find((w) => w.constructor.name === name);
    const gpio = find('GPIO', 'ICGPIOConfig');
    const pps = find('GPIO', 'InertialConfigPpsSettings');
    const odometer = find('Installation', 'ICEFOdometerConfiguration');
    const read = ({ pins = [], ppsSource = 0, enabled = false, scaling = 100 } = {}) => {
        const map = new Map([
            [C.GPIO_CONFIGURATION, new Map(pinIds.map((id, index) => [id, { pin: index + 1, feature: 1, behavior: 1, pinMode: 0,
                                                                            ...(pins[index] || {}) }]))],
            [C.COMM_PORT_SPEED, new Map([[0x12, { type: 1, baudRate: 115200 }], [0x13, { type: 1, baudRate: 9600 }]])],
            [C.PPS_SOURCE, ppsSource],
            [C.ODOMETER_SETTINGS, { enabled, scaling, unc: 0.01 }]]);
        for (const section of screen.sections) {
            section.readConfig(map);
        }
        screen.verifyConfig();
    };
    const choose = (widget, value) => {
        widget.select.val(String(value));
        widget.select.trigger('change');
    };
    const setPin = (id, feature, behavior) => {
        const panel = gpio.pins.get(id);
        choose(panel.feature, feature);
        if (behavior !== undefined) {
            choose(panel.behavior, behavior);
        }
    };
    const message = (id) => gpio.pins.get(id).message.text();
    return { page, C, screen, gpio, pps, odometer, read, setPin, choose, message, sections };
}

test('UART pairs: two receivers or two transmitters on one pair block; receivers on two pairs only warn', () => {
    const cases = [
        { pins: [[1, 0x22], [2, 0x22]], errors: 2, on: [1], text: 'Only one pin can be set to Receive per UART port pair (Pin 1, Pin 2)' },
        { pins: [[1, 0x21], [2, 0x21]], errors: 2, on: [2], text: 'Only one pin can be set to Transmit per UART port pair (Pin 2, Pin 1)' },
        { pins: [[1, 0x21], [2, 0x22]], errors: 0, on: [], text: '' },
        { pins: [[1, 0x22], [3, 0x32]], errors: 0, on: [1, 3], text: 'This device only supports receiving NMEA over one pin.' },
    ];
    for (const { pins, errors, on, text } of cases) {
        const { gpio, read, setPin, message, screen } = setup();
        read();
        for (const [id, behavior] of pins) {
            setPin(id, 5, behavior);
        }
        assert.equal(gpio.errorCount, errors, JSON.stringify(pins));
        assert.equal(screen.canApply, errors === 0);
        for (const id of on) {
            assert.equal(message(id), text, `pin ${id} of ${JSON.stringify(pins)}`);
        }
    }
});

test('PPS and odometer hints follow the read values and the pending changes', () => {
    const ppsHint = 'To use GPIO as PPS Source, select the PPS Input feature for one pin';
    const twoPins = 'To use Odometer input, select the Odometer feature for two GPIO pins';
    {
        const { pps, read, message } = setup();
        read({ ppsSource: 3 });
        assert.equal(pps.warningBox.text(), ppsHint);
        assert.deepEqual([1, 2, 3, 4].map(message), [ppsHint, ppsHint, ppsHint, ppsHint]);
    }
    {
        const { pps, read, setPin, message } = setup();
        read({ ppsSource: 1 });
        setPin(1, 2, 1);
        assert.equal(message(1), 'PPS Source must be set to GPIO or GPIO PPS Input pins will be unused');
        assert.equal(pps.warningBox.is(':visible'), true);
    }
    {
        const { odometer, read, setPin, message } = setup();
        read({ enabled: true });
        assert.match(odometer.warningBox.text(), new RegExp(twoPins));
        setPin(1, 3, 1);
        setPin(2, 3, 1);
        assert.equal(message(1), 'Odometer pins may not be set to same Encoder identifier');
        assert.equal(odometer.warningBox.text(), 'Odometer pins may not be set to same Encoder identifier');
    }
    {
        const { odometer, read, setPin } = setup();
        read({ enabled: false });
        setPin(1, 3, 1);
        assert.equal(odometer.warningBox.text(), 'Odometer input must be enabled or GPIO Odometer pins will be unused');
    }
});

test('the odometer: a scaling of -100 reads as about 628.3 pulses/rev, 1 m, reverse; 1000 at 0.5 m writes 1000/pi', () => {
    const { odometer, read, C, screen } = setup();
    read({ enabled: true, scaling: -100 });
    const wheel = odometer.wheel.getValues();
    assert.ok(Math.abs(wheel.resolution - 628.3185) < 0.05, String(wheel.resolution));
    assert.equal(wheel.radius, 1);
    assert.equal(odometer.reverse.value, true);
    type(odometer.wheel.field('resolution').input, '1000');
    type(odometer.wheel.field('radius').input, '0.5');
    odometer.reverse.checkbox.setChecked(false);
    odometer.reverse.userChange();
    const written = screen.manager.configChanges.get(C.ODOMETER_SETTINGS);
    // Written at full precision, not from the field's rounded text.
    assert.ok(Math.abs(written.scaling - 1000 / Math.PI) < 1e-9, String(written.scaling));
    assert.equal(written.enabled, true);
});

test('a changed serial pin writes its pin and the baud rate of the port its behaviour names', () => {
    const { read, setPin, gpio, choose, screen, C } = setup();
    read();
    setPin(3, 5, 0x32);
    choose(gpio.pins.get(3).baud, 460800);
    const changes = screen.manager.configChanges;
    assert.deepEqual([...changes.get(C.GPIO_CONFIGURATION).keys()], [3]);
    assert.deepEqual({ ...changes.get(C.GPIO_CONFIGURATION).get(3) }, { pin: 3, feature: 5, behavior: 0x32, pinMode: 0 });
    assert.deepEqual([...changes.get(C.COMM_PORT_SPEED)].map(([port, v]) => [port, v.baudRate]), [[0x13, 460800]]);
});

test('the connector: 10 pins draw one port; 9 pins with GPIO 3 and 4 draw "Aux" above "Main"', () => {
    const ten = setup({ physicalPinCount: 10 });
    assert.equal(ten.gpio.connector.children('.gpio-port').length, 1);
    assert.deepEqual(Array.from(ten.gpio.connector.find('.gpio-column-left').find('.gpio-pin').els, (e) => e.attrs['data-pin']),
                     ['9', '7', '5', '3', '1']);
    const nine = setup({ physicalPinCount: 9 });
    const titles = Array.from(nine.gpio.connector.find('.gpio-port-title').els, (e) => e.text());
    assert.deepEqual(titles, ['Aux', 'Main']);
    assert.equal(nine.gpio.pins.get(3).name, 'GPIO3: Aux Pin 7');
    assert.equal(nine.gpio.pins.get(1).name, 'GPIO1: Main Pin 5');
});
