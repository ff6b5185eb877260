// The request bodies of the "Wireless Network" screen against golden byte files the backend reads too: a row's
// configuration (every conditional entry present) is decoded by backend_tests, and the bandwidth and network
// apply bodies are the very bytes the backend's route tests send. QUENNIX_WRITE_FIXTURES=1 writes them anew.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPageScripts, pageEval } = require('../support/page.js');

const fixtures = path.join(__dirname, '..', '..', 'fixtures');
const constants = JSON.parse(fs.readFileSync(path.join(fixtures, 'wireless-node', 'page-constants.json'), 'utf8'));

const scripts = ['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/ui/devices/ConfigOptions.js',
                 'Scripts/ui/devices/options/wireless/SamplingDropDown.js',
                 'Scripts/ui/devices/options/wireless/WirelessSamplingConfig.js'];

// The library's numbers for what the rows below write.
const T = {
    SamplingMode: { sync: 1, syncBurst: 2, nonSync: 3 },
    DefaultMode: { idle: 0, ldc: 1, datalog: 4, sync: 6 },
    DataCollectionMethod: { transmitOnly: 2 },
    DataMode: { raw: 1, raw_derived: 3 },
    DataFormat: { raw_uint16: 1 },
    CommProtocol: { zynt: 0 },
    SampleRate: { sampleRate_64Hz: 107, sampleRate_1Hz: 113 },
    DerivedCategory: { rms: 0, velocity: 2 },
    DerivedVelocityUnit: { mmps: 1 },
};

function load() {
    const VEXA = structuredClone(constants.VEXA);
    Object.assign(VEXA.WirelessTypes, T);
    const context = loadPageScripts(scripts, { VEXA, QN: structuredClone(constants.QN), jQuery: () => ({}) });
    const g = (name) => pageEval(context, name);
    context.Sensor = { payload: (write) => { const xdr = new (g('XdrEncode'))(); write(xdr); return xdr.payload; } };
    return { g, K: context.QN.WirelessNodeConfigKey };
}

const value = (v) => ({ val: () => String(v) });

// A row as the screen holds it once its node's settings are read: the page's own body writers over plain parts.
function row(g, options) {
    const o = { address: 6740, sync: true, mode: T.SamplingMode.sync, channels: 0x0001,
                rate: T.SampleRate.sampleRate_64Hz,
                sweeps: 100, unlimited: true, burst: 0, events: null, dataMode: T.DataMode.raw, derived: null,
                velocityUnit: null, defaultMode: T.DefaultMode.sync, supports: {}, ...options };
    const EventTrigger = g('EventTrigger');
    const EventTriggerRow = g('EventTriggerRow');
    const trigger = o.events && {
        mask: o.events.mask, preDuration: o.events.pre, postDuration: o.events.post, triggerCount: 8,
        rows: Array.from({ length: 8 }, (_, i) => ({
            channel: value(i === 0 ? 1 : 0), type: value(i === 0 ? 1 : 0), value: value(i === 0 ? 1.5 : 0),
            appendXdr(xdr) { EventTriggerRow.prototype.appendXdr.call(this, xdr); } })),
        appendXdr(xdr, on) { EventTrigger.prototype.appendXdr.call(this, xdr, on); },
    };
    const durationMode = { isEventTriggerOn: () => Boolean(o.events && o.events.on) };
    const drop = {
        durationMode, eventTrigger: trigger,
        getSamplingMode: () => o.mode, getSampleRate: () => o.rate, getSweeps: () => o.sweeps,
        hasUnlimitedDuration: () => o.unlimited, isBurstOn: () => o.burst > 0, getBurstPeriodSeconds: () => o.burst,
        appendEventConfigXdr(xdr) { g('SamplingDropDown').prototype.appendEventConfigXdr.call(this, xdr); },
    };
    const masks = new Map(o.derived ? o.derived.masks : []);
    const self = {
        sensor: { nameSerial: () => String(o.address) },
        features: { supports: o.supports }, samplingDropDown: drop, sync: o.sync, defaultMode: o.defaultMode,
        networkProtocol: T.CommProtocol.zynt,
        channelDropDown: { channelMask: () => o.channels, dataMode: () => o.dataMode,
                           derivedDataRate: () => (o.derived ? o.derived.rate : T.SampleRate.sampleRate_1Hz),
                           derivedVelocityUnit: () => o.velocityUnit, derivedMasks: () => masks },
        dataTypeSelection: value(T.DataFormat.raw_uint16),
        dataTransmitSelection: value(T.DataCollectionMethod.transmitOnly),
    };
    const SensorRow = g('SensorRow');
    self.buildConfigXdr = () => SensorRow.prototype.buildConfigXdr.call(self);
    self.buildBandwidthXdr = (xdr) => SensorRow.prototype.buildBandwidthXdr.call(self, xdr);
    return self;
}

const hexWords = (buffer) => {
    const bytes = Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0'));
    const lines = [];
    for (let at = 0; at < bytes.length; at += 4) {
        lines.push(bytes.slice(at, at + 4).join(' '));
    }
    return `${lines.join('\n')}\n`;
};

// Golden file text (hex bytes, "#" to the end of a line a comment) to a hex string.
const goldenHex = (text) => text.split('\n').map((line) => line.replace(/#.*/, '')).join(' ').split(/\s+/)
    .filter(Boolean).join('');

function expectGolden(buffer, name) {
    const file = path.join(fixtures, name);
    if (process.env.QUENNIX_WRITE_FIXTURES === '1') {
        fs.writeFileSync(file, hexWords(buffer));
    }
    assert.equal(Buffer.from(new Uint8Array(buffer)).toString('hex'), goldenHex(fs.readFileSync(file, 'utf8')), name);
}

const u = (v) => (v >>> 0).toString(16).padStart(8, '0');
const hexOf = (buffer) => Buffer.from(new Uint8Array(buffer)).toString('hex');

test('a row\'s configuration with every conditional entry: fourteen entries, as the backend decodes them', () => {
    const { g } = load();
    const body = row(g, {
        mode: T.SamplingMode.syncBurst, channels: 0x0005, sweeps: 300, unlimited: false, burst: 90,
        dataMode: T.DataMode.raw_derived, derived: { rate: T.SampleRate.sampleRate_1Hz, masks: [] },
        velocityUnit: T.DerivedVelocityUnit.mmps, defaultMode: T.DefaultMode.datalog,
        events: { on: false, mask: 3, pre: 2000, post: 3000 },
        supports: { limitedDuration: true, eventTrigger: true, derivedDataMode: true, derivedVelocityUnitConfig: true },
    }).buildConfigXdr();
    assert.equal(Buffer.from(new Uint8Array(body)).readUInt32BE(0), 14);
    expectGolden(body, 'wireless-node/sampling-row-body.hex');
});

test('a row\'s configuration: which entries go out, and the default mode a stored one becomes', () => {
    const { g, K } = load();
    const plain = { supports: {}, unlimited: false, sweeps: 100 };
    const head = (mode) => u(K.commProtocol) + u(0) + u(K.samplingMode) + u(mode) + u(K.activeChannels) + u(1) +
        u(K.sampleRate) + u(T.SampleRate.sampleRate_64Hz);
    const data = u(K.dataFormat) + u(T.DataFormat.raw_uint16) + u(K.dataCollectionMethod) +
        u(T.DataCollectionMethod.transmitOnly);
    const tail = u(K.dataMode) + u(T.DataMode.raw);
    const cases = [
        ['non-synchronized: a stored datalog default mode becomes ldc',
         { ...plain, sync: false, mode: T.SamplingMode.nonSync, defaultMode: T.DefaultMode.datalog },
         u(9) + head(T.SamplingMode.nonSync) + u(K.numSweeps) + u(100) + data + u(K.defaultMode) +
         u(T.DefaultMode.ldc) + tail],
        ['synchronized: a stored ldc default mode becomes sync',
         { ...plain, defaultMode: T.DefaultMode.ldc },
         u(9) + head(T.SamplingMode.sync) + u(K.numSweeps) + u(100) + data + u(K.defaultMode) + u(T.DefaultMode.sync) +
         tail],
        ['an idle default mode stays as the node has it: not written',
         { ...plain, defaultMode: T.DefaultMode.idle },
         u(8) + head(T.SamplingMode.sync) + u(K.numSweeps) + u(100) + data + tail],
        ['continuously: no sweeps',
         { ...plain, unlimited: true, supports: { limitedDuration: true } },
         u(9) + head(T.SamplingMode.sync) + u(K.unlimitedDuration) + u(1) + data + u(K.defaultMode) +
         u(T.DefaultMode.sync) + tail],
    ];
    for (const [label, options, expected] of cases) {
        assert.equal(hexOf(row(g, options).buildConfigXdr()), expected, label);
    }
});

test('the bandwidth and network apply bodies are the bytes the backend\'s route tests send', () => {
    const { g } = load();
    const Screen = g('WirelessSamplingConfig');
    // A node with derived data (RMS of channel 1 at 1 Hz), and one asking for derived data without settings.
    const rows = [row(g, { address: 6740, dataMode: T.DataMode.raw_derived,
                           derived: { rate: T.SampleRate.sampleRate_1Hz, masks: [[T.DerivedCategory.rms, 0x0001]] },
                           supports: { derivedDataMode: true } }),
                  row(g, { address: 6741, dataMode: T.DataMode.raw_derived })];
    expectGolden(Screen.bandwidthBody(true, T.CommProtocol.zynt, rows), 'basestation/network-bandwidth-request.hex');
    expectGolden(Screen.applyBody(true, T.CommProtocol.zynt, rows, false), 'basestation/network-apply-request.hex');
});

test('an event trigger value beyond a float is marked at its field, and the row is not verified or applied', async () => {
    const { makeJquery } = require('../support/dom.js');
    const jQuery = makeJquery();
    const VEXA = structuredClone(constants.VEXA);
    Object.assign(VEXA.WirelessTypes, T, { EventTriggerType: { ceiling: 0, floor: 1 } });
    VEXA.ConfigIssue = VEXA.ConfigIssue || { ConfigOption: {} };
    const context = loadPageScripts(['Scripts/Quennix.js', ...scripts], { VEXA, QN: structuredClone(constants.QN),
                                                                          jQuery });
    const g = (name) => pageEval(context, name);
    const floatRange = 'The input value is beyond the range of a float (±3.4028234663852886e+38).';
    const trigger = new (g('EventTriggerRow'))(0, () => {});
    trigger.enable.prop('checked', true).trigger('change');
    for (const [typed, message] of [['1e40', floatRange], ['-3.4028234663852886e38', ''], ['12.5', '']]) {
        trigger.value.val(typed).trigger('change');
        assert.equal(trigger.inputError, message, typed);
        assert.equal(trigger.value.hasClass('sampling-invalid'), message !== '', typed);
    }
    trigger.value.val('1e40').trigger('change');
    trigger.enable.prop('checked', false).trigger('change');
    assert.equal(trigger.inputError, '', 'a trigger that is off sends nothing of its value');

    const S = g('SensorStatus').STATE;
    const statuses = [];
    let asked = false;
    const sensorRow = {
        samplingDropDown: { inputError: floatRange },
        sensorStatus: { setStatus: (state, errors) => statuses.push([state, [...errors]]) },
        configTable: { rowChanged() {} },
        sensor: { api_verifyConfig: () => { asked = true; return Promise.resolve({ configValid: true, issues: [] }); } },
    };
    await g('SensorRow').prototype.verify.call(sensorRow);
    assert.equal(asked, false, 'nothing is sent to be verified');
    assert.deepEqual(statuses, [[S.user_input_error, [floatRange]]]);
});

test('an event duration the field refuses is marked and kept from the row, not sent as 0 or as typed', async () => {
    const { makeJquery } = require('../support/dom.js');
    const jQuery = makeJquery();
    const VEXA = structuredClone(constants.VEXA);
    Object.assign(VEXA.WirelessTypes, T, { EventTriggerType: { ceiling: 0, floor: 1 } });
    const context = loadPageScripts(['Scripts/Quennix.js', ...scripts], { VEXA, QN: structuredClone(constants.QN),
                                                                          jQuery });
    let changes = 0;
    const events = new (pageEval(context, 'EventTrigger'))(() => { changes += 1; }, () => {});
    events.post.val('0');
    const cases = [
        // [seconds mode, pre typed, message]
        [true, '', 'Pre and post durations must be numbers from 0 to 65535 sec.'],
        [true, '-1', 'Pre and post durations must be numbers from 0 to 65535 sec.'],
        [true, '70000', 'Pre and post durations must be numbers from 0 to 65535 sec.'],
        [false, '655351', 'Pre and post durations must be numbers from 0 to 655350 ms.'],
        [true, '65535', ''],
        [false, '655350', ''],
    ];
    for (const [seconds, typed, message] of cases) {
        events.setSecondMode(seconds);
        const before = changes;
        events.pre.val(typed);
        await events.durationsChanged();
        assert.equal(events.inputError, message, typed);
        assert.equal(events.pre.hasClass('sampling-invalid'), message !== '', typed);
        assert.equal(changes, before + 1, `${typed}: the row checks again`);
    }
});
