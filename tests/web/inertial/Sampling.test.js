// The sampling screen's channel tables: the time-field check and its fix, the time fields a table offers, reading
// the device's format, adding rows and the written message format.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadConfigPage } = require('./configPage.js');
const { hex } = require('./support.js');

const SCRIPTS = ['Scripts/Quennix.js', 'Scripts/Elements/InlineAlert.js', 'Scripts/ui/devices/ConfigArea.js',
                 'Scripts/ui/devices/options/inertial/InertialSamplingConfig.js',
                 'Scripts/ui/devices/options/inertial/InertialSampling.js'];

function setup({ developerMode = false } = {}) {
    const page = loadConfigPage(() => ({ status: 200, bytes: [] }), SCRIPTS);
    const names = {};
    for (const [prefix, set] of [['SENSOR_', 0x80], ['GNSS_', 0x81], ['ESTFILTER_', 0x82], ['GNSS_1_', 0x91],
                                 ['SYSTEM_', 0xA0]]) {
        names[`${prefix}SHARED_GPS_TIMESTAMP`] = (set << 8) | 0xD3;
    }
    Object.assign(names, { SENSOR_GPS_CORRELATION_TIMESTAMP: 0x8012, GNSS_GPS_TIME: 0x8109,
                           ESTFILTER_GPS_TIMESTAMP: 0x8211, GNSS_1_GPS_TIME: 0x9109 });
    page.VEXA.GyxTypes.ChannelField = names;
    page.context.quennix.settings = { developerModeActive: developerMode };
    const g = page.g;
    const SampleRate = g('SampleRate');
    const table = (dataClass, fields, rates) => new (g('InertialSamplingTable'))(page.jQuery('<div></div>'), {
        inertialCategory: dataClass, channelFields: new Set(fields), sampleRates: new Set(rates),
    }, developerMode, () => undefined);
    return { page, g, SampleRate, table };
}

const rate = (SampleRate, text) => SampleRate.fromString(text);

function optionValues(select) {
    const children = select.children();
    const values = [];
    for (let i = 0; i < children.length; ++i) {
        values.push(children.eq(i).val());
    }
    return values.filter(Boolean);
}

test('the time-field check compares whole rates and periods', () => {
    const { g, SampleRate } = setup();
    const Table = g('InertialSamplingTable');
    const r = (list) => list.map((text) => rate(SampleRate, text));
    const cases = [
        [['100-hertz'], ['50-hertz', '100-hertz'], null],
        [['100-hertz'], ['50-hertz', '30-hertz'], 'notInEveryPacket'],
        [['100-hertz'], ['30-hertz', '50-hertz'], 'notInEveryPacket'],
        [[], ['50-hertz'], 'notEnabled'],
        [[], [], null],
        [['100-hertz'], [], null],
        [['1-decimation'], ['5-decimation', '3-decimation'], null],
        [['5-decimation'], ['3-decimation'], 'notInEveryPacket'],
        [['5-decimation'], ['10-decimation'], null],
        [['1-seconds'], ['5-seconds'], null],
        [['10-hertz'], ['2-seconds'], null],
        [['2-seconds'], ['1-seconds'], 'notInEveryPacket'],
        [['10-hertz', '30-hertz'], ['3-hertz', '5-hertz'], null],
    ];
    for (const [ticked, rows, expected] of cases) {
        assert.equal(Table.timeFieldProblem(r(ticked), r(rows)), expected, `${ticked} over ${rows}`);
    }
});

test('the table shows the check, and Fix ticks the time field at the fastest row rate', () => {
    const { SampleRate, table } = setup();
    const rates = ['10-hertz', '50-hertz', '100-hertz'].map((text) => rate(SampleRate, text));
    const t = table(0x80, [0x80D3, 0x8004, 0x8005], rates);
    t.setRows(new Set());
    assert.equal(t.alertHolder.text(), '', 'no rows, no alert');
    t.setRows(new Set([{ channelField: 0x8004, sampleRate: rates[1] }, { channelField: 0x8005, sampleRate: rates[2] }]));
    assert.match(t.alertHolder.text(), /The time field is not enabled\./);
    t.timeFields.get(0x80D3).selector.rate = rates[0];
    t.timeFields.get(0x80D3).box.prop('checked', true);
    assert.equal(t.verifyTimeField(), 'notInEveryPacket');
    assert.match(t.alertHolder.text(), /The time field is not in every packet\./);
    t.alertHolder.find('.sampling-fix').trigger('click');
    assert.equal(t.verifyTimeField(), null);
    const written = [...t.value.activeChannels].map((c) => [c.channelField, c.sampleRate.toString()]);
    assert.deepEqual(written, [[0x80D3, '100-hertz'], [0x8004, '100-hertz'], [0x8005, '100-hertz']]);
});

test('a table offers the first supported time field, every one in developer mode, and reads none as a row', () => {
    for (const [developerMode, offered] of [[false, [0x80D3]], [true, [0x80D3, 0x8012]]]) {
        const { SampleRate, table } = setup({ developerMode });
        const hz = rate(SampleRate, '100-hertz');
        const t = table(0x80, [0x8012, 0x80D3, 0x8004], [hz]);
        assert.deepEqual([...t.timeFields.keys()], offered);
        t.setRows(new Set([{ channelField: 0x8012, sampleRate: hz }, { channelField: 0x8004, sampleRate: hz }]));
        assert.deepEqual([...t.rows.keys()], [0x8004]);
        assert.deepEqual(optionValues(t.addSelect), []);
        assert.equal(t.timeFields.get(0x80D3).box.prop('checked'), false);
    }
    const { g } = setup();
    assert.deepEqual(Array.from(g('InertialSamplingTable').offeredTimeFields(0x82, new Set([0x8211]), false)), [0x8211]);
    assert.deepEqual(Array.from(g('InertialSamplingTable').offeredTimeFields(0x91, new Set([0x8004]), true)), []);
});

test('added rows take the all-rates rate first, then the rate of the row before; a class without rates decimates', () => {
    const { SampleRate, table } = setup();
    const rates = ['50-hertz', '100-hertz'].map((text) => rate(SampleRate, text));
    const t = table(0x82, [0x82D3, 0x8201, 0x8202, 0x8203], rates);
    t.onAddChannelSelect(0x8201);
    assert.equal(t.rows.get(0x8201).selector.rate.toString(), '100-hertz');
    t.rows.get(0x8201).selector.rate = rates[0];
    t.onAddChannelSelect(0x8203);
    assert.equal(t.rows.get(0x8203).selector.rate.toString(), '50-hertz');
    assert.deepEqual(optionValues(t.addSelect), ['33282']);

    const d = table(0xA0, [0xA0D3, 0xA001], []);
    assert.match(d.element.text(), /Decimation/);
    d.onAddChannelSelect(0xA001);
    d.rows.get(0xA001).selector.input.val('5');
    assert.equal(d.rows.get(0xA001).selector.rate.toString(), '5-decimation');
});

test('the written message format puts ticked time fields first and keeps empty classes', () => {
    const { page, g, SampleRate, table } = setup();
    const hz = rate(SampleRate, '100-hertz');
    const a = table(0x80, [0x80D3, 0x8004], [hz]);
    a.onAddChannelSelect(0x8004);
    a.autoFixTimeField();
    const e = table(0x82, [0x82D3, 0x8201], [hz]);
    const changes = new Map([[page.VEXA.GyxTypes.Command.MESSAGE_FORMAT, new Set([a.value, e.value])]]);
    const bytes = Array.from(new Uint8Array(g('InertialConfigManager').generateConfigXdr(changes)));
    const key = page.VEXA.GyxTypes.Command.MESSAGE_FORMAT.toString(16).padStart(8, '0');
    assert.equal(hex(bytes), `00000001${key}00000002` +
        '00000080' + '00000002' + '000080d3' + '00000001' + '00000064' + '00008004' + '00000001' + '00000064' +
        '00000082' + '00000000');
});

test('a support-channel write lost in traffic offers idle, tried four times; other errors show their dialog', async () => {
    const { page, g } = setup();
    const QuennixError = g('QuennixError');
    const codes = QuennixError.API_ERROR_CODES;
    for (const [code, attemptsToSucceed, expected] of [
        [codes.VexaNodeCommunication, Infinity, ['Failed to Apply Settings', 'Bandwidth Limits', 'Set to Idle Failed']],
        [codes.VexaCommunication, 3, ['Failed to Apply Settings', 'Bandwidth Limits', 'Node Set to Idle']],
    ]) {
        page.notices.length = 0;
        let attempts = 0;
        const sensor = { api_idle: () => (++attempts >= attemptsToSucceed ? Promise.resolve() : Promise.reject(new Error('lost'))) };
        const tab = Object.create(g('InertialSamplingConfig').prototype);
        Object.assign(tab, { sensor, bandwidthNotice: null });
        const error = new QuennixError('Failure', 'lost', code);
        tab.applyFailure(error);
        await tab.setToIdle();
        assert.deepEqual(page.notices.map((n) => n.title), expected);
        assert.equal(attempts, Math.min(4, attemptsToSucceed));
        assert.equal(page.notices[1].time, 6000);
    }
    let shown = 0;
    const tab = Object.create(g('InertialSamplingConfig').prototype);
    const other = new QuennixError('Failure', 'refused', 'other');
    Object.defineProperty(other, 'showError', { value: () => { shown += 1; } });
    tab.applyFailure(other);
    assert.equal(shown, 1);
});

test('a decimation typed beyond 16 bits, below 1 or with a fraction is refused at its field; Apply and Start wait',
     async () => {
    const { page, g, SampleRate } = setup();
    const C = page.VEXA.GyxTypes.Command;
    const posts = [];
    const sensor = {
        api_features: () => Promise.resolve({ supportedCommands: new Set([C.MESSAGE_FORMAT]), supportedCategories: [
            { inertialCategory: 0xA0, channelFields: new Set([0xA0D3, 0xA001]), sampleRates: new Set() }] }),
        api_eventFeatures: () => Promise.resolve({}),
        api_getConfig: () => Promise.resolve(new Map([[C.MESSAGE_FORMAT, new Map([[0xA0, { activeChannels: new Set([
            { channelField: 0xA001, sampleRate: SampleRate.newDecimation(5) }]) }]])]])),
        api_setConfig: (body) => { posts.push(body); return Promise.resolve(); },
    };
    const screen = new (g('InertialSampling'))(page.jQuery('<div></div>'), sensor);
    await screen.beforeShow();
    const table = [...screen.sections.values()][0].tables[0];
    const selector = table.rows.get(0xA001).selector;
    const word = 'The input value must be a whole number from 1 to 65535.';
    const cases = [
        // [typed, message, written decimation]
        ['65536', word], ['0', word], ['2.5', word], ['', 'Invalid entry.'], ['1e3', '', 1000], ['65535', '', 65535],
    ];
    for (const [typed, message, written] of cases) {
        selector.input.val(typed).trigger('input');
        assert.equal(selector.error.text(), message, typed);
        assert.equal(selector.error.is(':visible'), message !== '', typed);
        assert.equal(screen.applyButton.prop('disabled'), message !== '', typed);
        assert.equal(screen.startButton.prop('disabled'), message !== '', typed);
        if (written) {
            const format = [...screen.manager.configChanges.get(C.MESSAGE_FORMAT)][0];
            assert.deepEqual([...format.activeChannels].map((entry) => entry.sampleRate.toString()),
                             [`${written}-decimation`]);
        }
    }
    selector.input.val('2.5').trigger('input');
    await screen.apply(false);
    assert.deepEqual(posts, []);
});
