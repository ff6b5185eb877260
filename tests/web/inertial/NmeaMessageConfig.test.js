// The NMEA message table: the add drop-down at the device's maximum, the talker-id and data-source rules, the
// output samples, a device rate the options do not hold, the written list and the write-failure handling.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadConfigPage } = require('./configPage.js');
const { constants } = require('./support.js');
const { inertialLabels } = require('./inertialLabels.js');

const SCRIPTS = ['Scripts/ui/devices/ConfigArea.js', 'Scripts/ui/devices/options/inertial/InertialConfigSection.js',
                 'Scripts/ui/devices/options/inertial/NmeaMessageConfig.js'];

function setup({ maxMessages = 4, idle = () => Promise.resolve() } = {}) {
    const page = loadConfigPage(() => ({ status: 200, bytes: [] }), SCRIPTS,
                                { VEXA_LABELS: inertialLabels(constants.VEXA_LABELS) });
    const g = page.g;
    const SampleRate = g('SampleRate');
    const C = page.VEXA.GyxTypes.Command;
    const idleCalls = [];
    const sensor = { api_idle: () => { idleCalls.push(1); return idle(idleCalls.length); } };
    const features = {
        supportedCommands: new Set([C.NMEA_MESSAGE_FORMAT]),
        supportedCategories: new Set([{ inertialCategory: 0x80, channelFields: new Set(),
                                        sampleRates: new Set([1, 5, 10, 100].map((n) => SampleRate.newHertz(n))) },
                                      { inertialCategory: 0x82, channelFields: new Set(),
                                        sampleRates: new Set([1, 2].map((n) => SampleRate.newHertz(n))) }]),
        // GGA, KVRA, GSV, HDT in the device's order.
        supportedNmeaMessageFormats: { maxMessages, sentenceFormats: new Map([
            [1, { talkerIdRequired: true, dataSources: new Set([0x82, 0x80]) }],
            [129, { talkerIdRequired: false, dataSources: new Set([0x80]) }],
            [3, { talkerIdRequired: true, dataSources: new Set([0x82]) }],
            [6, { talkerIdRequired: false, dataSources: new Set([0x80]) }]]) },
    };
    const parent = { features, sensor, content: page.jQuery('<div></div>'), verified: 0,
                     verifyConfig() { this.verified += 1; } };
    const section = new (g('NmeaMessageConfig'))(parent);
    return { page, g, C, SampleRate, section, table: section.table, parent, idleCalls };
}

test('the add drop-down hides at the maximum and comes back; row ids restart when the table empties', () => {
    const { table } = setup({ maxMessages: 4 });
    assert.deepEqual(Array.from(table.addSelect.find('option').els.slice(1), (o) => o.text()),
                     ['GGA', 'KVRA', 'GSV', 'HDT']);
    for (let i = 0; i < 4; ++i) {
        assert.equal(table.addSelect.is(':visible'), true, `before row ${i + 1}`);
        table.userAddRow(1);
    }
    assert.equal(table.addSelect.is(':visible'), false);
    table.removeRow(table.rows[1]);
    assert.equal(table.addSelect.is(':visible'), true);
    assert.deepEqual(Array.from(table.rows, (row) => row.id), [0, 2, 3]);
    table.removeAll();
    assert.equal(table.userAddRow(6).id, 0);
});

test('talker id and data source follow the sentence type; the sample shows how the sentence starts', () => {
    const { table } = setup();
    const row = table.userAddRow(1);
    assert.deepEqual([row.talkerId, row.dataSource, row.rate], [1, 0x82, '1-hertz']);
    assert.deepEqual([...row.sampleLines()], ['$GNGGA...']);
    row.talkerSelect.val('2');
    row.talkerSelect.trigger('change');
    const cases = [
        [129, 0, true, ['$PKVRA...'], 0x80],
        [1, 2, false, ['$GPGGA...'], 0x80],
        [3, 2, false, ['$GNGSV...', '$GPGSV...', '$GAGSV...', '$GLGSV...'], 0x82],
    ];
    for (const [type, talker, disabled, lines, source] of cases) {
        row.typeSelect.val(String(type));
        row.typeSelect.trigger('change');
        assert.equal(row.talkerId, talker, `talker after type ${type}`);
        assert.equal(row.talkerSelect.prop('disabled'), disabled, `talker drop-down after type ${type}`);
        assert.deepEqual([...row.sampleLines()], lines);
        assert.equal(row.dataSource, source, `source after type ${type}`);
    }
});

test('rates: the device rates up to 10 Hz and three slow ones; a read rate outside them is kept through other edits', () => {
    const { table, C, SampleRate, section } = setup();
    const row = table.userAddRow(129);
    assert.deepEqual(Array.from(row.rateSelect.find('option').els, (o) => o.text()),
                     ['10Hz', '5Hz', '1Hz', '0.5Hz', '0.25Hz', '0.1Hz']);
    table.readConfig(new Map([[C.NMEA_MESSAGE_FORMAT, new Set([
        { sentenceType: 1, talkerId: 3, dataSource: 0x80, sampleRate: SampleRate.newSeconds(20) },
        { sentenceType: 6, talkerId: 0, dataSource: 0x80, sampleRate: SampleRate.newHertz(5) }])]]));
    assert.equal(table.changed, 0);
    const [slow, other] = table.rows;
    assert.equal(slow.rateSelect.find('option.device-rate').text(), 'Every 20 sec');
    other.rateSelect.val('10-hertz');
    other.rateSelect.trigger('change');
    other.typeSelect.val('129');
    other.typeSelect.trigger('change');
    const changes = new Map();
    section.addConfig(changes);
    const written = Array.from(changes.get(C.NMEA_MESSAGE_FORMAT), (m) => [m.sentenceType, m.talkerId, m.dataSource,
                                                                    m.sampleRate.toString()]);
    assert.deepEqual(written, [[1, 3, 0x80, '20-seconds'], [129, 0, 0x80, '10-hertz']]);
});

test('a write that fails for communication offers "Set To Idle", which tries four times', async () => {
    for (const [succeedAt, calls, title] of [[4, 4, 'Node Set to Idle'], [0, 4, 'Set to Idle Failed'],
                                             [1, 1, 'Node Set to Idle']]) {
        const { section, page, g, idleCalls } = setup({
            idle: (n) => (n === succeedAt ? Promise.resolve() : Promise.reject(new Error('no answer'))) });
        const QuennixError = g('QuennixError');
        const error = new QuennixError('Failed', 'no reply', QuennixError.API_ERROR_CODES.VexaCommunication);
        section.table.userAddRow(1);
        const seen = [];
        const original = section.writeFailed.bind(section);
        section.writeFailed = (e, sensor) => { seen.push(e); original(e, sensor); };
        await assert.rejects(section.applyPromise(Promise.reject(error), section.sensor));
        assert.deepEqual(seen, [error], 'the failure handler sees the write\'s error');
        assert.deepEqual(page.notices.map((n) => n.title), ['Failed to Apply Settings', 'Bandwidth Limits']);
        assert.equal(page.notices[1].time, 6000);
        await section.setToIdle();
        assert.equal(idleCalls.length, calls);
        assert.equal(page.notices.at(-1).title, title);
    }
});

test('any other write error shows its own message and no idle offer', async () => {
    const { section, page } = setup();
    section.table.userAddRow(1);
    await assert.rejects(section.applyPromise(Promise.reject(new Error('bad config')), section.sensor));
    assert.deepEqual(page.notices.map((n) => [n.title, n.text]), [['Failed to Apply Settings', 'bad config']]);
});
