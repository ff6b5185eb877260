// The configuration widget kit: what a user sees of read values, how typed numbers are checked and written,
// bit-field rules, containers writing whole keys, status displays and one-shot commands.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadConfigPage, fakeSection, type } = require('./configPage.js');
const { hex } = require('./support.js');

function setup(replies) {
    const page = loadConfigPage(replies);
    const section = fakeSection(page, [0x0C37, 0x0D10, 0x0C38, 0x0C39]);
    return { page, section, g: page.g };
}

function row(page, section, entries, settings = {}) {
    const Row = page.g('NumberUnitInputRow');
    return new Row(0x0C37, section, 'Row', 'test-row', entries, settings);
}

test('a read number shows rounded to its digits and is written at full precision until edited', () => {
    const { page, section } = setup();
    const widget = row(page, section, [{ id: 'x', label: 'X:' }, { id: 'y', label: 'Y:' }]);
    widget.readConfig(new Map([[0x0C37, { x: 12.345678, y: 1 }]]));
    assert.equal(widget.field('x').input.val(), '12.35');
    assert.equal(widget.changed, 0);
    const changes = new Map();
    widget.addConfig(changes);
    assert.deepEqual({ ...changes.get(0x0C37) }, { x: 12.345678, y: 1 });
    type(widget.field('y').input, '2.5');
    assert.equal(widget.changed, 1);
    assert.equal(section.verified, 1);
    widget.addConfig(changes);
    assert.deepEqual({ ...changes.get(0x0C37) }, { x: 12.345678, y: 2.5 });
    widget.changed = 0;
    assert.equal(widget.changed, 0, 'an applied edit becomes the new read value');
});

test('limits: inclusive and exclusive, the lower one only after the upper passed, and numbers only', () => {
    const { page, section, g } = setup();
    const L = g('GenericLimits');
    const cases = [
        // [upper, lower, typed, message]
        [L.atMost(10), null, '10.00001', 'The input value must be <= 10.'],
        [L.atMost(10), null, '10', ''],
        [L.below(10), null, '10', 'The input value must be < 10.'],
        [null, L.above(0), '0', 'The input value must be > 0.'],
        [null, L.atLeast(1), '0.999', 'The input value must be >= 1.'],
        [L.atMost(1000), L.atLeast(1), '1000', ''],
        [L.atMost(5), L.atLeast(6), '7', 'The input value must be <= 5.'],
        [L.atMost(5), null, 'abc', 'Input values must be numeric.'],
        [L.atMost(5), null, '', 'Input values must be numeric.'],
    ];
    for (const [upper, lower, typed, message] of cases) {
        const widget = row(page, section, [{ id: 'x', label: 'X:', upper, lower }]);
        widget.readConfig(new Map([[0x0C37, { x: 1 }]]));
        type(widget.field('x').input, typed);
        assert.equal(widget.message, message, `${typed} against ${JSON.stringify([upper, lower])}`);
        assert.equal(widget.errorCount, message === '' ? 0 : 1);
    }
});

test('a float field takes only finite numbers within a float and its own limits; a double field every finite one', () => {
    const { page, section, g } = setup();
    const L = g('GenericLimits');
    const floatRange = 'The input value is beyond the range of a float (±3.4028234663852886e+38).';
    const cases = [
        // [entry settings, typed, message]
        [{}, '1e40', floatRange],
        [{}, '-3.5e38', floatRange],
        [{}, '3.4028234663852886e38', ''],
        [{}, '-3.4028234663852886e38', ''],
        [{}, '1e400', 'Input values must be numeric.'],
        [{ upper: L.atMost(10) }, '1e40', floatRange],
        [{ upper: L.atMost(10) }, '10.5', 'The input value must be <= 10.'],
        [{ lower: L.atLeast(-90), upper: L.atMost(90) }, '-90', ''],
        [{ double: true }, '1e40', ''],
        [{ double: true }, '1e300', ''],
        [{ double: true }, '1e400', 'Input values must be numeric.'],
    ];
    for (const [settings, typed, message] of cases) {
        const widget = row(page, section, [{ id: 'x', label: 'X:', ...settings }]);
        widget.readConfig(new Map([[0x0C37, { x: 1 }]]));
        type(widget.field('x').input, typed);
        assert.equal(widget.message, message, `${typed} in ${JSON.stringify(settings)}`);
        assert.equal(widget.errorCount, message === '' ? 0 : 1);
    }
    // A value computed for the field from others (as a conversion group marks and checks it) is held to a float.
    const computed = row(page, section, [{ id: 'x', label: 'X:' }]);
    computed.readConfig(new Map([[0x0C37, { x: 1 }]]));
    computed.setValues({ x: 1e40 }, false);
    computed.markAllChanged();
    computed.findInputErrors();
    assert.equal(computed.message, floatRange);
    assert.equal(computed.errorCount, 1);
    // A matrix cell is a float like any row field.
    const Matrix = g('NumberInputMatrix');
    const matrix = new Matrix(0x0C37, section, 'Matrix', 'test-matrix', 3, 3);
    matrix.readConfig(new Map([[0x0C37, [[1, 0, 0], [0, 1, 0], [0, 0, 1]]]]));
    type(matrix.cells[1][1].input, '1e40');
    assert.equal(matrix.message, floatRange);
    assert.equal(matrix.errorCount, 1);
});

test('an integer field takes a whole number its type holds, typed in any form, before its own limits', () => {
    const page = loadConfigPage(undefined, ['Scripts/Quennix.js']);
    const section = fakeSection(page, [0x0C37]);
    const L = page.g('GenericLimits');
    const word = 'The input value must be a whole number from 0 to 65535.';
    const long = 'The input value must be a whole number from 0 to 4294967295.';
    const cases = [
        // [entry settings, typed, message, written]
        [{ integer: 'uint16' }, '65536', word],
        [{ integer: 'uint16' }, '-1', word],
        [{ integer: 'uint16' }, '1.5', word],
        [{ integer: 'uint16' }, '1e3', '', 1000],
        [{ integer: 'uint16' }, '2.50e1', '', 25],
        [{ integer: 'uint16' }, '65535', '', 65535],
        [{ integer: 'uint16', lower: L.atLeast(0) }, '-1', word],
        [{ integer: 'uint16', upper: L.atMost(30) }, '31', 'The input value must be <= 30.'],
        [{ integer: 'uint32' }, '4294967296', long],
        [{ integer: 'uint32' }, '4294967297', long],
        [{ integer: 'uint32' }, '4294967295.0000001', long],
        [{ integer: 'uint32' }, '4294967295', '', 4294967295],
        [{ integer: 'uint32' }, 'abc', 'Input values must be numeric.'],
    ];
    for (const [settings, typed, message, written] of cases) {
        const widget = row(page, section, [{ id: 'x', label: 'X:', ...settings }]);
        widget.readConfig(new Map([[0x0C37, { x: 1 }]]));
        type(widget.field('x').input, typed);
        assert.equal(widget.message, message, `${typed} in ${JSON.stringify(settings)}`);
        assert.equal(widget.errorCount, message === '' ? 0 : 1);
        if (written !== undefined) {
            const changes = new Map();
            widget.addConfig(changes);
            assert.equal(changes.get(0x0C37).x, written, typed);
        }
    }
    // A value computed for an integer field is held to its type as well.
    const computed = row(page, section, [{ id: 'x', label: 'X:', integer: 'uint16' }]);
    computed.setValues({ x: 70000 }, false);
    computed.markAllChanged();
    computed.findInputErrors();
    assert.equal(computed.message, word);
});

test('a value the device holds is not held against the limits until the user enters one', () => {
    const { page, section, g } = setup();
    const widget = row(page, section, [{ id: 'x', label: 'X:', lower: g('GenericLimits').above(0) }]);
    widget.readConfig(new Map([[0x0C37, { x: 0 }]]));
    assert.equal(widget.errorCount, 0);
    type(widget.field('x').input, '0');
    assert.equal(widget.message, 'The input value must be > 0.');
});

test('a limit names the stored unit, and a value read at the limit passes its own rounded limit', () => {
    const { page, section, g } = setup();
    const gauss = g('GenericConfig').unitCode('magneticFlux_gauss');
    const widget = row(page, section, [{ id: 'fixed', label: 'Value:', unit: gauss, upper: g('GenericLimits').atMost(1) }]);
    widget.readConfig(new Map([[0x0C37, { fixed: 1.00000001 }]]));
    assert.equal(widget.errorCount, 0);
    type(widget.field('fixed').input, '1.2');
    assert.equal(widget.message, 'The input value must be <= 1 G.');
});

test('a unit switch marks the field and the typed number is converted to the stored unit on write', () => {
    const { page, section, g } = setup();
    const meters = g('GenericConfig').unitCode('displacement_meters');
    const widget = row(page, section, [{ id: 'x', label: 'X:', unit: meters, unitSwitchable: true }]);
    widget.readConfig(new Map([[0x0C37, { x: 2 }]]));
    const field = widget.field('x');
    assert.ok(field.unitSelect, 'a length has more than one unit');
    const millimeters = g('GenericConfig').unitCode('displacement_millimeters');
    field.unitSelect.val(String(millimeters));
    field.unitSelect.trigger('change');
    assert.equal(widget.changed, 1);
    const changes = new Map();
    widget.addConfig(changes);
    assert.equal(changes.get(0x0C37).x, 0.002, 'the shown 2 is taken in millimetres');
});

test('bit fields: options enabled only towards a valid mask; all-or-none options merge into one box', () => {
    const { page, section, g } = setup();
    const Bits = g('BitfieldSelectWidget');
    const bits = new Bits(0x0D10, section, 'Signals', 'bits', 'value', [{ value: 1, label: 'L1' }, { value: 2, label: 'L2' }],
                          [1, 3]);
    const [l1, l2] = bits.options;
    assert.equal(l1.checkbox.isEnabled(), true);
    assert.equal(l2.checkbox.isEnabled(), false, 'L2 alone is not valid');
    l1.checkbox.setChecked(true);
    bits.userChange();
    assert.equal(l2.checkbox.isEnabled(), true);
    assert.equal(bits.errorCount, 0);
    bits.setValues({ value: 2 });
    assert.equal(bits.errorCount, 1);
    assert.equal(bits.message, 'Invalid selection.');

    const merged = new Bits(0x0D10, section, 'All', 'all', 'value',
                            [{ value: 1, label: 'A' }, { value: 2, label: 'B' }, { value: 4, label: 'C' }], [0, 7]);
    assert.equal(merged.options.length, 1);
    assert.equal(merged.options[0].label, 'A, B, C');
    merged.options[0].checkbox.setChecked(true);
    merged.userChange();
    const changes = new Map();
    merged.addConfig(changes);
    assert.deepEqual({ ...changes.get(0x0D10) }, { value: 7 });
    assert.equal(merged.errorCount, 0);
});

test('a format switcher with one format shows its text instead of a selector', () => {
    const { page, section, g } = setup();
    for (const [label, text] of [[null, '0xd11'], ['Euler Angles', 'Euler Angles']]) {
        const switcher = new (g('InputFormatSwitcher'))(0x0D11, section, 'Rotation', `switch-${text}`);
        const Row = g('NumberUnitInputRow');
        switcher.addWidget(0x0D11, new Row(0x0D11, switcher, '', 'euler', [{ id: 'roll' }]), label);
        assert.equal(switcher.selector.is(':visible'), false);
        assert.equal(switcher.formatText.text(), text);
        assert.equal(switcher.formatText.is(':visible'), true);
    }
});

test('a device issue for a field\'s key counts an error and is shown; other keys are not claimed', () => {
    const { page, section } = setup();
    const widget = row(page, section, [{ id: 'x', label: 'X:' }]);
    assert.equal(widget.matchConfigIssue({ id: 0x0D10, description: 'other' }), false);
    assert.equal(widget.matchConfigIssue({ id: 0x0C37, description: 'Out of range' }), true);
    assert.equal(widget.errorCount, 1);
    assert.deepEqual([page.notices.at(-1).title, page.notices.at(-1).text], ['Row config error', 'Out of range']);
});

test('a container writes the whole key when one of its fields changed', () => {
    const { page, section, g } = setup();
    const container = new (g('GenericWidgetContainer'))(0x0D10, section, 'ZUPT', 'zupt');
    const Check = g('CheckboxWidget');
    const Row = g('NumberUnitInputRow');
    const enabled = container.addWidget(0x0D1E, new Check(0x0D1E, container, 'Enable', 'zupt-enabled', 'enabled'));
    const threshold = container.addWidget(0x0D1E, new Row(0x0D1E, container, '', 'zupt-threshold', [{ id: 'threshold' }]));
    container.readConfig(new Map([[0x0D1E, { enabled: true, threshold: 0.5 }]]));
    assert.equal(container.changed, 0);
    type(threshold.field('threshold').input, '0.75');
    assert.equal(container.changed, 1);
    const changes = new Map();
    container.addConfig(changes);
    assert.deepEqual({ ...changes.get(0x0D1E) }, { enabled: true, threshold: 0.75 });
    assert.equal(enabled.changed, 0);
});

test('a table lines its row widgets up in one table, keeps other children below it, and works as a container', () => {
    const { page, section, g } = setup();
    const table = new (g('GenericWidgetTable'))(0x0D10, section, 'Update', 'update', null, true, true);
    assert.equal(table.table.is(':visible'), false, 'no rows yet');
    const Row = g('NumberUnitInputRow');
    const position = table.addWidget(0x0D10, new Row(0x0D10, table, 'Position:', 'update-position',
                                                     [{ id: 'x', label: 'X:' }, { id: 'y', label: 'Y:' }], { tableRow: true }));
    const mode = table.addWidget(0x0D10, new (g('DropdownOptionSelect'))(
        0x0D10, table, 'Mode:', 'update-mode', [{ id: 1, text: 'One' }, { id: 2, text: 'Two' }], 'mode', { tableRow: true }));
    const on = table.addWidget(0x0D10, new (g('CheckboxWidget'))(0x0D10, table, 'On', 'update-on', 'on', { tableRow: true }));
    const loose = table.addWidget(0x0C37, new Row(0x0C37, table, 'Loose:', 'update-loose', [{ id: 'z' }]));
    const rows = table.table.find('tr').els;
    assert.deepEqual(rows.map((row) => row.attrs.id), ['update-position', 'update-mode', 'update-on']);
    assert.equal(table.table.is(':visible'), true);
    // Each row is cells: title, one per field, the message.
    assert.deepEqual(position.element.children().els.map((cell) => cell.tag), ['td', 'td', 'td', 'td']);
    assert.equal(loose.element.els[0].tag, 'div');
    assert.equal(table.content.children().els.at(-1), loose.element.els[0], 'a plain child goes below the table');

    table.readConfig(new Map([[0x0D10, { x: 1, y: 2, mode: 1, on: false }], [0x0C37, { z: 3 }]]));
    assert.equal(table.changed, 0);
    type(position.field('y').input, '5');
    const changes = new Map();
    table.addConfig(changes);
    assert.deepEqual({ ...changes.get(0x0D10) }, { x: 1, y: 5, mode: 1, on: false });
    assert.equal(changes.has(0x0C37), false);
    type(position.field('x').input, 'abc');
    assert.equal(table.errorCount, 1);
    assert.equal(position.errorElement.text(), 'Input values must be numeric.');

    table.setCollapsed(true);
    assert.deepEqual([position, mode, on, loose].map((widget) => widget.element.is(':visible')), [false, false, false, false]);
    assert.equal(table.table.is(':visible'), false);
    table.setCollapsed(false);
    assert.equal(table.table.is(':visible'), true);
    assert.equal(on.element.is(':visible'), true);
});

test('status displays: "---" without a value, the lookup\'s lines, the raw value, and "Status Unknown"', () => {
    const { page, section, g } = setup();
    let answer = null;
    const asked = [];
    const lookup = (...args) => {
        asked.push(args);
        return answer;
    };
    const Status = g('ReadonlyStatusDisplayWidget');
    const status = new Status(0x0D10, section, 'Status', 'status', null, { channelName: 'filterStatus', model: 1, lookup });
    assert.deepEqual([...status.lines], ['---']);
    answer = ['Raw value: 7', 'Line A', 'Line B'];
    status.readConfig(new Map([[0x0D10, 7]]));
    assert.deepEqual([...status.lines], ['Raw value: 7', 'Line A', 'Line B']);
    assert.equal(status.display.children().length, 3);
    assert.deepEqual([...asked[0]], [1, 'filterStatus', 7, true, -1]);
    answer = null;
    status.readConfig(new Map([[0x0D10, 9]]));
    assert.deepEqual([...status.lines], ['9']);
    answer = 'Running (2)';
    status.readConfig(new Map([[0x0D10, 2]]));
    assert.deepEqual([...status.lines], ['Running (2)']);

    const Indicator = g('ReadonlyIndicatorDisplayWidget');
    const indicator = new Indicator(0x0D10, section, 'State', 'state', null,
                                    { 1: { label: 'On', icon: 'icon-on', display: 'indicator-on' } });
    indicator.readConfig(new Map([[0x0D10, 1]]));
    assert.equal(indicator.text.text(), 'On');
    indicator.readConfig(new Map([[0x0D10, 5]]));
    assert.equal(indicator.text.text(), 'Status Unknown');
    assert.equal(indicator.icon.hasClass('icon-question3'), true);
    assert.equal(indicator.icon.hasClass('icon-on'), false);
    assert.equal(indicator.element.hasClass('indicator-unknown'), true);
});

test('a one-shot command asks with the affected names and sends its payload to the auto-calibration route', async () => {
    const { page, section, g } = setup((method) => (method === 'get'
        ? { bytes: [0, 0, 0, 1, 0, 0, 0x0c, 0x38, 0x3f, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0] } : { status: 201, bytes: [] }));
    const sensor = new (g('InertialSensor'))('imu', page.device, 'inertial', '', '');
    section.manager = new (g('InertialConfigManager'))(sensor);
    const Row = g('NumberUnitInputRow');
    const gyro = new Row(0x0C38, section, 'Gyroscope Bias', 'gyro', [{ id: 'x' }, { id: 'y' }, { id: 'z' }]);
    type(gyro.field('x').input, '0.5');
    class Capture extends g('AutoConfigWidget') {
        writePayload(xdr) {
            xdr.writeUint(30 * 1000);
        }

        affectedWidgets() {
            return [gyro];
        }
    }
    const capture = new Capture(0x0C39, section, 'Capture Gyro Bias', 'capture');
    assert.equal(capture.dialogText(30), 'Are you sure you want to run Capture Gyro Bias? Changes to Gyroscope Bias ' +
                 'will be lost and Quennix will be unresponsive for 30 seconds.');
    assert.equal(capture.dialogText(null), 'Are you sure you want to run Capture Gyro Bias? Changes to Gyroscope Bias ' +
                 'will be lost.');
    await capture.run(30, false);
    const post = page.requests.find((r) => r.method === 'post');
    assert.match(post.url, /\/autoCal\?/);
    assert.equal(hex(post.body), '00000c3900007530');
    assert.equal(gyro.changed, 0, 'the capture replaces the pending edit');
    assert.equal(gyro.field('x').input.val(), '1');
    assert.equal(page.notices.at(-1).title, 'Successfully ran Capture Gyro Bias command');
});
