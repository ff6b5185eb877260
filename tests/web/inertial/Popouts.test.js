// The pop-out windows' page logic: the byte monitor's lines, filter and copy; the quick view's streaming rule,
// LED states, aiding summaries, which sections apply and the points it keeps.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadModels } = require('./support.js');
const { twoWay } = require('../support/constants.js');
const { makeJquery } = require('../support/dom.js');

function enumeration(rows) {
    return twoWay(rows.map(([value, name]) => [value, name]));
}

function labels(rows) {
    return Object.fromEntries(rows.map(([value, , label]) => [value, label]));
}

const FILTER = [[0, 'STARTUP', 'Startup'], [1, 'INIT', 'Initialization'], [2, 'VERT_GYRO', 'Vertical Gyro'],
                [3, 'AHRS', 'AHRS'], [4, 'FULL_NAV', 'Full Navigation']];
const MODEM = [[0, 'OFF', 'Off'], [1, 'NO_NETWORK', 'No Network'], [2, 'NETWORK_CONNECTED', 'Network Connected'],
               [3, 'CONFIGURING_DATA_CONTEXT', 'Configuring Data Context'],
               [4, 'ACTIVATING_DATA_CONTEXT', 'Activating Data Context'], [5, 'CONFIGURING_SOCKET', 'Configuring Socket'],
               [6, 'WAITING_ON_SERVER_HANDSHAKE', 'Waiting on Server Handshake'],
               [7, 'CONNECTED_AND_IDLE', 'Connected and Idle'], [8, 'CONNECTED_AND_STREAMING', 'Connected and Streaming']];
const PLATFORM = ['MODEM_OFF', 'MODEM_POWERING_ON', 'MODEM_CONFIGURE', 'MODEM_POWERING_DOWN', 'MODEM_READY',
                  'MODEM_CONNECTING', 'MODEM_DISCONNECTING', 'MODEM_CONNECTED', 'SERVICE_CONNECTING',
                  'SERVICE_CONNECTION_FAILED', 'SERVICE_CONNECTION_CANCELED', 'SERVICE_DISCONNECTING', 'SERVICE_CONNECTED',
                  'PLATFORM_ERROR', 'RESET_MODEM'].map((name, value) => [value, name]);
const AIDING = [[1, 'GNSS'], [2, 'DUAL_ANTENNA'], [3, 'HEADING'], [4, 'PRESSURE'], [5, 'MAGNETOMETER'], [6, 'SPEED'],
                [0x21, 'AIDING_POS_ECEF'], [0x22, 'AIDING_POS_LLH'], [0x23, 'AIDING_HEIGHT_ABOVE_ELLIPSOID'],
                [0x28, 'AIDING_VEL_ECEF'], [0x29, 'AIDING_VEL_NED'], [0x2A, 'AIDING_VEL_BODY_FRAME'],
                [0x31, 'AIDING_HEADING_TRUE'], [0x32, 'AIDING_MAGNETIC_FIELD'], [0x33, 'AIDING_PRESSURE']];
const FIELDS = [[0x8210, 'ESTFILTER_FILTER_STATUS'], [0x8201, 'ESTFILTER_ESTIMATED_LLH_POS'],
                [0x8240, 'ESTFILTER_ECEF_POS'], [0x8246, 'ESTFILTER_AIDING_MEASURE_SUMMARY'],
                [0x8004, 'SENSOR_SCALED_ACCEL_VEC'], [0x800F, 'SENSOR_RAW_ACCEL_VEC'], [0x810B, 'GNSS_FIX_INFO'],
                [0x9108, 'GNSS_1_UTC_TIME'], [0x910B, 'GNSS_1_FIX_INFO'], [0x8104, 'GNSS_ECEF_POSITION'],
                [0x9331, 'GNSS_3_RTK_CORRECTIONS_STATUS'], [0x8012, 'SENSOR_GPS_CORRELATION_TIMESTAMP']];

function setup() {
    const jQuery = makeJquery();
    const page = loadModels(() => ({ status: 200, bytes: [] }), {
        scripts: ['Scripts/ui/windows/scripts/ByteMonitoring.js', 'Scripts/ui/windows/scripts/InertialStatusQuickview.js'],
        globals: { jQuery, $: jQuery },
    });
    const { VEXA } = page;
    Object.assign(VEXA.InertialTypes, {
        FilterStateElbran: enumeration(FILTER),
        RtkModemState: enumeration(MODEM),
        RtkPlatformState_v1: enumeration(PLATFORM),
        RtkControllerStatusCode_v1: enumeration([[0, 'CONTROLLER_OK'], [3, 'RTK_UNAVAILABLE']]),
        RtkStatusFlags_v1: { CONTROLLER_STATE: 0x7, PLATFORM_STATE: 0xF8, CONTROLLER_STATUS_CODE: 0x700,
                             PLATFORM_STATUS_CODE: 0x3800, RESET_REASON: 0xC000, SIGNAL_QUALITY: 0xF0000 },
        RtkStatusFlags: { MODEM_STATE: 0xF },
        GnssAidingStatus: { TIGHT_COUPLING: 1, DIFFERENTIAL: 2, INTEGER_FIX: 4 },
        RawBytePacketType: enumeration([[0, 'INVALID_PACKET'], [1, 'DATA_PACKET'], [2, 'COMMAND_PACKET'],
                                        [3, 'NO_PACKET_FOUND']]),
    });
    VEXA.GyxTypes.ChannelField = twoWay(FIELDS);
    VEXA.GyxTypes.AdditionalIdentifiers = { AidingMeasurements: enumeration(AIDING) };
    page.context.VEXA_LABELS.InertialTypes = { FilterStateElbran: labels(FILTER), RtkModemState: labels(MODEM) };
    return page;
}

test('byte lines are upper-case two-digit bytes, 16 to a line; copies leave out headings and blanks', () => {
    const { g } = setup();
    const Popout = g('ByteMonitoringPopout');
    const cases = [
        ['75 65 1 2 2 2 e1 c7', ['75 65 01 02 02 02 E1 C7']],
        [Array.from({ length: 20 }, (_, i) => i.toString(16)).join(' '),
         ['00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F', '10 11 12 13']],
        ['', []],
    ];
    for (const [value, lines] of cases) {
        assert.deepEqual(Array.from(Popout.byteLines(value)), lines, value);
    }
    assert.equal(Popout.copyText('Write \n75 65 01 02\n02 02 E1 C7\nRead \n75 65 01 04'),
                 '75650102\n0202E1C7\n75650104');
    const shown = [[2, false, false, true], [1, false, false, false], [1, true, false, true], [0, false, false, false],
                   [0, false, true, true], [3, false, true, true], [3, true, false, false]];
    for (const [type, data, incomplete, expected] of shown) {
        assert.equal(Popout.shown(type, data, incomplete), expected, `${type} ${data} ${incomplete}`);
    }
});

test('streaming: one true in the last three keeps it, three false end it', () => {
    const { g } = setup();
    const Popout = g('InertialQuickviewPopout');
    let cache = [false, false, false];
    const seen = [];
    for (const answer of [false, true, false, false, false, true]) {
        const next = Popout.pushActive(cache, answer);
        cache = next.cache;
        seen.push(next.streaming);
        assert.equal(cache.length, 3);
    }
    assert.deepEqual(seen, [false, true, true, true, false, true]);
});

test('the device LEDs follow the filter state and, for the EY7, differential aiding', () => {
    const { g } = setup();
    const Ey7 = g('Ey7LedIndicator');
    const Ins7 = g('Ins7LedIndicator');
    const cases = [
        // filter, receivers, EY7 state, INS7 state
        [0, [0, 0], 0, 0],
        [1, [0, null], 0, 0],
        [2, [0, 0], 1, 1],
        [3, [0, 0], 2, 2],
        [4, [1, 0], 3, 3],
        [4, [0, 3], 4, 3],
        [4, [2, null], 4, 3],
        [4, [null, null], null, 3],
        [null, [2, 2], null, null],
        [9, [0, 0], null, null],
    ];
    for (const [filter, receivers, ey7, ins7] of cases) {
        assert.equal(Ey7.state(filter, receivers), ey7, `EY7 ${filter} ${receivers}`);
        assert.equal(Ins7.state(filter), ins7, `INS7 ${filter}`);
    }
    assert.deepEqual({ ...Ey7.STATES[4] }, { label: 'Full Navigation + RTK', colour: 'blue' });
    assert.deepEqual({ ...Ey7.STATES[0] }, { label: 'Filter Initializing', colour: 'yellow' });
    assert.equal(Ins7.STATES[4], undefined);
});

test('the RTK LED reads first-generation platform states and later modem states', () => {
    const { g } = setup();
    const Rtk = g('RtkLedIndicator');
    const v1 = (platform, quality = 0, controller = 0) => ((platform << 3) | (controller << 8) | (quality << 16)) >>> 0;
    const later = (modem) => (0x40000000 | modem) >>> 0;
    const cases = [
        [v1(7, 3, 3), 15, 'Connected, out of range', 'teal'],
        [v1(7, 3, 0), 11, 'Connected, signal weak', 'teal'],
        [v1(12, 5, 0), 12, 'Connected', 'blue'],
        [v1(8, 9, 3), 16, 'Connected, out of range', 'blue'],
        [v1(0), 0, 'Modem Off', 'grey'],
        [v1(1), 9, 'Connecting', 'green'],
        [v1(6), 10, 'Disconnecting', 'green'],
        [v1(10), 13, 'Connection Error', 'red'],
        [v1(14), 14, 'Device Error', 'red'],
        [v1(15), null],
        [later(1), 1, 'No Network', 'yellow'],
        [later(8), 8, 'Connected and Streaming', 'blue'],
        [(0xC0000000 | 7) >>> 0, 7, 'Connected and Idle', 'blue'],
    ];
    for (const [flags, state, label, colour] of cases) {
        assert.equal(Rtk.state(flags), state, flags.toString(16));
        if (state !== null) {
            assert.deepEqual({ ...Rtk.STATES[state] }, { label, colour });
        }
    }
    assert.equal(Rtk.state(undefined), null);
    assert.match(Rtk.hoverText(0), /Teal: Network connected, degraded signal quality/);
    assert.match(Rtk.hoverText(1), /Yellow: Network not connected/);
});

test('aiding groups get a summary only with two or more of their types; summaries OR their rows', () => {
    const { g } = setup();
    const Aiding = g('QuickviewAiding');
    const layout = (names, two = false) => JSON.parse(JSON.stringify(Aiding.layout(
        new Set(names.map((n) => AIDING.find(([, m]) => m === n)[0])), two)
        .map((group) => [group.id, group.summary, group.rows.map((row) => row.label)])));
    assert.deepEqual(layout(['GNSS']), [['gnss_pos', false, ['GNSS']]]);
    assert.deepEqual(layout(['GNSS', 'AIDING_VEL_NED']), [
        ['gnss_pos', false, ['GNSS']], ['gnss_vel', true, ['GNSS', 'NED Velocity']]]);
    assert.deepEqual(layout(['GNSS', 'AIDING_POS_LLH', 'HEADING', 'DUAL_ANTENNA'], true), [
        ['gnss_pos', true, ['GNSS 1', 'GNSS 2', 'LLH Position']], [null, false, ['Dual Ant.']],
        ['heading', false, ['Heading']]]);
    assert.deepEqual(layout(['PRESSURE', 'AIDING_PRESSURE', 'SPEED']), [
        ['pressure', true, ['Pressure', 'Ext Pressure']], ['vehicle_vel', false, ['Speed']]]);
    assert.deepEqual(layout([]), []);
    const hover = Aiding.layout(new Set([5, 0x32]), false)[0].hover;
    assert.equal(hover, 'Combined status of all <b>magnetic field</b> aiding sources.<br/>Click to expand.');
    for (const [values, expected] of [[[1, 2], 3], [[undefined, 2], 2], [[undefined, null], null], [[0, 0], 0]]) {
        assert.equal(Aiding.combine(values), expected);
    }
});

test('sections apply by the fields a device offers; no field, no quick view', () => {
    const { g } = setup();
    const Sections = g('QuickviewSections');
    const Popout = g('InertialQuickviewPopout');
    const features = (fields) => ({ supportedCategories: new Set([{ inertialCategory: 0x80,
                                                                    channelFields: new Set(fields) }]) });
    const cases = [
        [[0x8210], { estimationFilter: true, sensorData: false, gnss: false, rtk: false }],
        [[0x8004], { estimationFilter: false, sensorData: true, gnss: false, rtk: false }],
        [[0x910B], { estimationFilter: false, sensorData: false, gnss: true, rtk: false }],
        [[0x8104], { estimationFilter: false, sensorData: false, gnss: true, rtk: false }],
        [[0x9331], { estimationFilter: false, sensorData: false, gnss: false, rtk: true }],
        [[0x800F, 0x8012, 0x9108], { estimationFilter: false, sensorData: false, gnss: false, rtk: false }],
    ];
    for (const [fields, expected] of cases) {
        assert.deepEqual({ ...Sections.applicable(features(fields)) }, expected, fields.join());
        assert.equal(Popout.applicable(features(fields)), Object.values(expected).some(Boolean));
    }
});

test('the quick view keeps the first point of each identifier of the fields it polls', () => {
    const { g } = setup();
    const Popout = g('InertialQuickviewPopout');
    const monitored = {
        33296: { 5: new Set([{ value: '4', valid: true }, { value: 3, valid: true }]), 6: new Set([{ value: 16, valid: false }]),
                 7: new Set([{ value: 'text', valid: true }]) },
        32772: { 1: new Set([{ value: 1.5, valid: true }]) },
    };
    const data = Popout.firstPoints(monitored, new Set([0x8210]));
    assert.deepEqual(Object.keys(data), ['33296']);
    assert.equal(data[0x8210][5], 4);
    assert.equal(data[0x8210][6], 16);
    assert.equal(data[0x8210][7], 'text');
    assert.deepEqual({ ...data[0x8210].validFlags }, { 5: true, 6: false, 7: true });
    assert.equal(Popout.ownerId({ name: 'inertial-4129.00001' }), '4129.00001-status-quickview');
});
