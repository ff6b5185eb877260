// Channel names, sort values, nested folders and status values.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { constants, twoWay } = require('../support/constants.js');

const labels = {
    InertialTypes: {
        FilterState: twoWay([[0, 'Startup'], [1, 'Initialization'], [2, 'Running - Solution Valid']]),
        FilterStateElbran: twoWay([[0, 'Startup'], [4, 'Full Navigation']]),
        FilterStatusRunning: twoWay([[0x0001, 'IMU Unavailable'], [0x0002, 'GNSS Unavailable']]),
        FilterStatusInitialization: twoWay([[0x1000, 'Attitude Not Initialized']]),
        FilterStatusElbran: twoWay([[0x0003, 'Condition'], [0x0004, 'Roll/Pitch Warning']]),
        FilterConditionElbran: twoWay([[1, 'Stable'], [2, 'Converging']]),
        RtkStatusFlags_v1: twoWay([[0x07, 'Mode'], [0x08, 'Epoch Ready']]),
        RtkControllerState_v1: twoWay([[3, 'Connected']]),
        RtkStatusFlags: twoWay([[0x0F, 'Modem State'], [0xFF00, 'RSSI'], [0x10000, 'NMEA Timeout']]),
        RtkModemState: twoWay([[2, 'Registered']]),
        ContinuousBIT_System_General: twoWay([[0x01, 'System Clock Failure'], [0x02, 'Power Fault']]),
    },
};
const names = {
    FilterState: twoWay([[0, 'STARTUP'], [1, 'INIT'], [2, 'RUNNING_SLN_VALID'], [3, 'RUNNING_SLN_ERROR']]),
    FilterStatusElbran: { FILTERSTATUS_CONDITION: 3, 3: 'FILTERSTATUS_CONDITION' },
    RtkStatusFlags_v1: twoWay([[0x07, 'CONTROLLER_STATE']]),
    RtkStatusFlags: twoWay([[0x0F, 'MODEM_STATE']]),
};

function load() {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/NerimTimestamp.js',
                                  'Scripts/Devices/Stream.js', 'Scripts/Devices/Channel.js',
                                  'Scripts/Elements/ChannelTree.js'],
                                 constants(labels, names));
    return { page, Channel: pageEval(page, 'Channel') };
}

test('readable names and sort values', () => {
    const { Channel } = load();
    const channel = (name, local = true) => new Channel(name, { globalId: 'd', device: { local } });
    const rows = [
        ['gnss1_latitude', 'GNSS 1: Latitude', 0x00100001],
        ['rawAngleStrain_angle45.0', 'Raw Angle Strain (45.0\u00b0)', 0x08030000 + 45],
        ['damage_structuralHealth_angle30.0', 'Damage (30.0\u00b0)', 0x08010000 + 30],
        ['structuralHealth_angle7.5', 'Histogram (7.5\u00b0)', 0x08020000 + 7.5],
        ['rssi_base-12-34-7', 'RSSI (Base 12-34-7)', 0x0FF20007],
        ['rssi_node', 'RSSI (Node)', 0x0FF10000],
        ['noSuchThing', 'noSuchThing', NaN],
        ['rawAccelX', 'Raw Accel X', 0x00010001], ['deltaVelX', 'Delta Velocity X', 0x00080001],
        ['estLatitude', 'Latitude (Est)', 0x00200001], ['triggerId', 'Source Trigger ID', 0],
        ['tow', 'Time of Week', 1], ['ticks', 'Ticks', 0x10], ['uncert', 'Uncertainty', 0x00121002],
        ['height', 'Height', 0x003D1004], ['ch16', 'ch16', 0x01010010], ['digital1', 'digital1', 0x01020001],
        ['ch1_rms', 'RMS (ch1)', undefined], ['ch1_peakToPeak', 'Peak-to-Peak (ch1)', undefined],
        ['ch1_mmps', 'mm/s (ch1)', undefined], ['diagnostic_memoryFull', '% Memory Full', 0x0FF50005],
        ['diagnostic_runtime_inactiveRun', 'Runtime - Sampling, beacon lost', undefined],
        ['diagnostic_totalTx', 'Total Transmissions', 0x0FF50018], ['estFilterState', undefined, 0x002F0001],
        ['vuv_rawStrain_BL30', 'vuv_rawStrain_BL30', undefined],
    ];
    const errors = [];
    const saved = console.error;
    console.error = (message) => errors.push(message);
    try {
        for (const [name, pretty, sort] of rows) {
            if (pretty !== undefined) {
                assert.equal(Channel.prettyName(name), pretty, name);
            }
            if (sort !== undefined) {
                assert.deepEqual(channel(name).sortValue, sort, name);
            }
        }
    } finally {
        console.error = saved;
    }
    assert.deepEqual(errors, ['unquantifiable channel name: noSuchThing']);
    assert.equal(Channel.prettyName('gnss1_latitude', false), 'Latitude');
    const labelled = channel('roll');
    labelled.label = 'Mine';
    assert.equal(labelled.prettyName, 'Mine');
    labelled.label = '';
    assert.equal(labelled.prettyName, 'Roll');

    const infos = Channel.CHANNEL_INFOS;
    assert.equal(Object.keys(infos).length, 519);
    assert.ok(Object.isFrozen(infos));
    const sorts = Object.values(infos).map((info) => info.sortValue);
    assert.equal(new Set(sorts).size, 519, 'no two sort values alike');
    for (const key of ['ch1_ips', 'ch16_mean', 'vuv_rawBase_mag8_z', 'vuv_rawStrain_AR0', 'vuv_rawInertial_accel8',
                       'diagnostic_totalTx', 'biasDrift', 'estMagBiasZ', 'dgpsPseudorangeRateCorrection']) {
        assert.ok(infos[key], key);
    }
    assert.equal(Object.keys(Channel.NESTED_LABELS).length, 77);
});

test('derived, diagnostic and nested names', () => {
    const { page, Channel } = load();
    assert.ok(Channel.isDerived('ch3_rms') && Channel.isDerived('ch16_mmps'));
    assert.ok(!Channel.isDerived('ch17_rms') && !Channel.isDerived('ch0_rms') && !Channel.isDerived('ch3_max'));
    assert.ok(Channel.isDiagnostic('rssi_base-1-2-3') && Channel.isDiagnostic('diagnostic_totalTx'));
    assert.ok(!Channel.isDiagnostic('diagnostic_other'));
    const nested = (name) => {
        const result = {};
        Channel.isInertialNested(name, result);
        return [result.isNested, result.key, result.title, result.dataName];
    };
    const rows = [
        ['gnss1_latitude', [true, 'gnss1', 'GNSS 1', 'latitude']],
        ['ch3_rms', [false, '', '', 'ch3_rms']],
        ['latitude', [false, '', '', 'latitude']],
        ['vuv_motionFlap_mag', [false, '', '', 'vuv_motionFlap_mag']],
        ['gnss1_unc_pos_x', [true, 'gnss1/pos/unc', 'GNSS 1 Position Uncertainty', 'x']],
        ['estEcefPos_uncert_x', [true, 'estEcefPos/uncert', 'ECEF Position (Est) Uncertainty', 'x']],
        ['gnss2_gnssBase-7_height', [true, 'gnss2/gnssStations/7', 'GNSS 2 7', 'height']],
        ['gnss1_sat-12_azimuth', [true, 'gnss1/satellites/12', 'GNSS 1 12', 'azimuth']],
        ['gnss1_rf-l1_jammingState', [true, 'gnss1/L1', 'GNSS 1 L1', 'jammingState']],
        ['gnss1_rf_jammingState', [true, 'gnss1/rf', 'GNSS 1 Band', 'jammingState']],
        ['gnss1_rec_2_fixType', [true, 'gnss1/rec_2', 'GNSS 1 Receiver 2', 'fixType']],
        ['foo_bar_baz', [false, '', '', 'foo_bar_baz']],
    ];
    for (const [name, expected] of rows) {
        assert.deepEqual(nested(name), expected, name);
    }
    // The tree's folders take their titles from the same table.
    const ChannelTree = pageEval(page, 'ChannelTree');
    for (const [part, title] of [['gnss1', 'GNSS 1'], ['gnssStations', 'Base Stations'], ['rec_2', 'Receiver 2'],
                                 ['12', '12'], ['unc', 'Uncertainty'], ['satellites', 'Satellites']]) {
        assert.equal(ChannelTree.folderTitle(part), title, part);
    }
});

test('status values', () => {
    const { Channel } = load();
    const ey7 = 4129;
    const kt5 = 6284;
    const rows = [
        [[kt5, 'estFilterState', 1], 'Initialization (1)'],
        [[ey7, 'gnss1_estFilterState', 4], 'Full Navigation (4)'],
        [[ey7, 'estFilterState', 99], null],
        [[kt5, 'estFilterState', NaN], null],
        [[kt5, 'noStatusHere', 1], null],
        [[kt5, 'estFilterStatusFlags', 3], null],
        [[kt5, 'estFilterStatusFlags', 3, true, 1], null],
        [[kt5, 'estFilterStatusFlags', 0x1000, true, 1], ['Raw value: 4096', 'Attitude Not Initialized']],
        [[kt5, 'estFilterStatusFlags', 3, true, 2], ['Raw value: 3', 'IMU Unavailable', 'GNSS Unavailable']],
        [[kt5, 'estFilterStatusFlags', 2, true],
         ['* Assumes filter is running. Raw value: 2 *', 'GNSS Unavailable']],
        [[ey7, 'estFilterStatusFlags', 6, true], ['Raw value: 6', 'Condition: Converging', 'Roll/Pitch Warning']],
        [[kt5, 'rtkStatusFlags', 0x0B, true], ['Raw value: 0xB', 'Mode: Connected', 'Epoch Ready: Y']],
        [[kt5, 'rtkStatusFlags', 0x40000302, true],
         ['Raw value: 0x40000302', 'Modem State: Registered', 'RSSI: -3', 'NMEA Timeout: N']],
        [[kt5, 'rtkStatusFlags', 0x80000000, true], null],
        [[ey7, 'system_bitGeneral', 2, true], ['Built-In Test Byte 0: 00000010', 'Power Fault']],
        [[ey7, 'system_bitGeneral', 0, true], ['Built-In Test Byte 0: 00000000']],
        [[kt5, 'system_bitGeneral', 2, true], null],
    ];
    for (const [args, expected] of rows) {
        const result = Channel.statusValueLookup(...args);
        assert.deepEqual(result === null ? null : Array.isArray(result) ? Array.from(result) : result, expected,
                         JSON.stringify(args));
    }
});
