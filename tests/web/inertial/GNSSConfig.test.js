// The GNSS tab: the channel budget's checks and silent corrections, the constellations written, the SBAS presets
// and PRN checks, and SBAS following the SBAS row of the constellation table.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadConfigPage } = require('./configPage.js');
const { constants } = require('./support.js');
const { inertialLabels } = require('./inertialLabels.js');

const SCRIPTS = ['Scripts/ui/devices/ConfigArea.js', 'Scripts/ui/devices/options/inertial/InertialConfigSection.js',
                 'Scripts/ui/devices/options/inertial/InertialConfigSections/GNSSConfig.js'];

function setup({ constellationsKey = true } = {}) {
    const page = loadConfigPage(() => ({ status: 200, bytes: [] }), SCRIPTS,
                                { VEXA_LABELS: inertialLabels(constants.VEXA_LABELS) });
    const g = page.g;
    const C = page.VEXA.GyxTypes.Command;
    const sensor = new (g('InertialSensor'))('imu', page.device, 'inertial', '', '');
    const commands = [C.GNSS_SBAS_SETTINGS, C.GNSS_SIGNAL_CONFIG, C.GNSS_RTK_CONFIG];
    if (constellationsKey) {
        commands.push(C.GNSS_CONSTELLATION_SETTINGS);
    }
    const features = { supportedCommands: new Set(commands), supportedCategories: new Set(),
                       supportedGnssSignalConfigurations: new Map([[1, [1, 3]], [2, [1, 3]]]) };
    const screen = new (g('InertialConfig'))(page.jQuery('<div></div>'), sensor, { features });
    screen.populateOptions();
    const section = screen.sections.find((entry) => entry.name === 'GNSS');
    const find = (name) => [...section.widgets].find((w) => w.constructor.name === name);
    const table = find('InertialConfigGnssConstellationSettings');
    const sbas = find('InertialConfigGnssSbasSettings');
    const row = (id, enabled, reservedChannels, maxChannels) => ({ id, enabled, reservedChannels, maxChannels, enableL1SAIF: false });
    const read = (rows = [row(0, true, 8, 16), row(1, true, 1, 3), row(5, false, 0, 3), row(2, true, 8, 16),
                          row(6, true, 8, 14), row(3, false, 0, 16)], maxChannels = 32) => {
        const map = new Map([[C.GNSS_SBAS_SETTINGS, { enableSBAS: true, enableRanging: true, enableCorrectionData: true,
                                                      applyIntegrityInfo: false, satellitePRNs: [122] }],
                             [C.GNSS_SIGNAL_CONFIG, { gps: 3, glonass: 1, galileo: 0, beidou: 0 }],
                             [C.GNSS_RTK_CONFIG, false]]);
        if (constellationsKey) {
            map.set(C.GNSS_CONSTELLATION_SETTINGS, { availableChannels: 32, maxChannels, constellations: new Set(rows) });
        }
        section.readConfig(map);
        screen.verifyConfig();
    };
    const typeInto = (input, text) => {
        input.val(text);
        input.trigger('input');
    };
    return { C, screen, table, sbas, read, typeInto, row };
}

test('the channel budget: the total maximum lies between the reserved total and the available channels', () => {
    const { table, read, typeInto, screen, row } = setup();
    read([row(0, true, 8, 16), row(2, true, 8, 16), row(6, true, 8, 14)]);
    assert.equal(table.reservedTotal.val(), '24');
    for (const [total, message] of [['20', 'Maximum channels must be >= total reserved channels (24).'],
                                    ['33', 'Maximum channels must be <= available channels (32).'],
                                    ['24.5', 'Maximum channels input must be a whole number.'],
                                    ['24', ''], ['32', '']]) {
        typeInto(table.maxTotal, total);
        assert.equal(table.message, message, `total ${total}`);
        assert.equal(screen.canApply, message === '', `apply with total ${total}`);
    }
    typeInto(table.rows.get(0).max, '6');
    assert.equal(table.message, 'Reserved channels must be <= maximum channels for each constellation.');
    typeInto(table.rows.get(0).max, '16');
    typeInto(table.rows.get(2).reserved, '0');
    typeInto(table.rows.get(2).max, '2');
    assert.equal(table.message, 'GPS, Galileo, GLONASS, and BeiDou max channel input must be >= 4.');
});

test('GLONASS and BeiDou exclude each other; unchecking GPS hides and unchecks SBAS and QZSS', () => {
    const { table, read } = setup();
    read();
    const rows = table.rows;
    rows.get(6).box.uncheck();
    rows.get(3).box.check();
    assert.equal(rows.get(6).box.isChecked(), false);
    assert.equal(rows.get(6).box.isEnabled(), false);
    rows.get(3).box.uncheck();
    rows.get(6).box.check();
    assert.equal(rows.get(3).box.isChecked(), false);
    assert.equal(rows.get(3).box.isEnabled(), false);
    rows.get(0).box.uncheck();
    assert.deepEqual([1, 5].map((id) => [rows.get(id).box.isChecked(), rows.get(id).element.is(':visible')]),
                     [[false, false], [false, false]]);
    for (const id of [2, 6]) {
        rows.get(id).box.uncheck();
    }
    assert.equal(table.message, 'At least one constellation must be enabled.');
});

test('unchecked rows are corrected silently', () => {
    const { table, read, typeInto } = setup();
    read();
    const cases = [[5, '', '0', '0', '1'], [3, '2.7', '40', '2', '32'], [3, '9', '6', '9', '9'], [3, '-3', '2', '0', '4']];
    for (const [id, reserved, max, wantReserved, wantMax] of cases) {
        typeInto(table.rows.get(id).reserved, reserved);
        typeInto(table.rows.get(id).max, max);
        assert.deepEqual([table.rows.get(id).reserved.val(), table.rows.get(id).max.val()], [wantReserved, wantMax],
                         `row ${id} typed ${reserved}/${max}`);
        assert.equal(table.errorCount, 0);
    }
});

test('only changed constellations are written; the GPS row when only the total changed', () => {
    const { table, read, typeInto, screen, C } = setup();
    read();
    typeInto(table.maxTotal, '30');
    let written = screen.manager.configChanges.get(C.GNSS_CONSTELLATION_SETTINGS);
    assert.equal(written.maxChannels, 30);
    assert.deepEqual(Array.from(written.constellations, (e) => [e.id, e.enabled, e.reservedChannels, e.maxChannels]),
                     [[0, true, 8, 16]]);
    typeInto(table.rows.get(2).max, '12');
    written = screen.manager.configChanges.get(C.GNSS_CONSTELLATION_SETTINGS);
    assert.deepEqual(Array.from(written.constellations, (e) => [e.id, e.maxChannels]), [[2, 12]]);
});

test('SBAS presets follow the PRN list; an unknown PRN warns without blocking', () => {
    const { sbas, read, screen, C } = setup();
    read();
    assert.equal(sbas.preset.val(), 'Custom');
    sbas.setPrns([]);
    assert.equal(sbas.preset.val(), 'Auto-Scan');
    sbas.setPrns([129]);
    sbas.known.val('137');
    sbas.known.trigger('change');
    assert.equal(sbas.preset.val(), 'MSAS');
    sbas.prnInput.val('200');
    sbas.prnInput.trigger('change');
    assert.equal(sbas.preset.val(), 'Custom');
    assert.match(sbas.messageElement.text(), /not included in our set of known PRN values/);
    assert.equal(sbas.errorCount, 0);
    assert.equal(screen.canApply, true);
    assert.deepEqual(Array.from(screen.manager.configChanges.get(C.GNSS_SBAS_SETTINGS).satelliteList), [129, 137, 200]);
    sbas.prnInput.val('abc');
    sbas.prnInput.trigger('change');
    assert.equal(sbas.errorCount, 1);
    assert.equal(sbas.messageElement.text(), 'All selected Satellite PRNs must be positive, numeric values.');
    sbas.choosePreset('EGNOS');
    assert.deepEqual(Array.from(sbas.prns), [120, 124, 126, 131]);
});

test('a typed PRN that is no 16-bit whole number is refused, never wrapped to a known PRN, and Apply sends nothing',
     async () => {
    const word = 'The input value must be a whole number from 1 to 65535.';
    const cases = [
        // [typed, message, written list]
        ['4294967418', word], ['65658', word], ['122.5', word],
        ['65535', '', [122, 65535]], ['1.29e2', '', [122, 129]],
    ];
    for (const [typed, message, written] of cases) {
        const { sbas, read, screen, C } = setup();
        read();
        sbas.prnInput.val(typed);
        sbas.prnInput.trigger('change');
        assert.equal(sbas.errorCount, message ? 1 : 0, typed);
        assert.equal(screen.canApply, !message, typed);
        if (message) {
            assert.equal(sbas.messageElement.text(), message, typed);
            assert.ok(sbas.messageElement.hasClass('alert-danger'), typed);
            await assert.rejects(screen.applyConfig(), typed);
        } else {
            assert.deepEqual(Array.from(screen.manager.configChanges.get(C.GNSS_SBAS_SETTINGS).satelliteList), written);
        }
    }
});

test('with the constellation table, unchecking SBAS there disables every SBAS control and marks SBAS changed', () => {
    const { sbas, table, read, screen, C } = setup();
    read();
    assert.equal(sbas.enableBox, null);
    assert.equal(sbas.changed, 0);
    table.rows.get(1).box.uncheck();
    assert.equal(sbas.enabled, false);
    assert.equal(sbas.changed, 1);
    assert.equal(screen.manager.configChanges.get(C.GNSS_SBAS_SETTINGS).enabled, false);
    assert.deepEqual([sbas.ranging.isEnabled(), sbas.correction.isEnabled(), sbas.integrity.isEnabled(),
                      sbas.preset.prop('disabled'), sbas.prnInput.prop('disabled'), sbas.clearButton.prop('disabled'),
                      sbas.resetButton.prop('disabled')], [false, false, false, true, true, true, true]);
    const without = setup({ constellationsKey: false });
    without.read();
    assert.notEqual(without.sbas.enableBox, null);
});
