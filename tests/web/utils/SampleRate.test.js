'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');

function load(globals = {}) {
    return pageEval(loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/SampleRate.js'], globals), 'SampleRate');
}

test('texts of every kind', () => {
    const SampleRate = load();
    const cases = [
        [SampleRate.fromString('100-hertz'), '100-hertz', '100Hz', 'hertz'],
        [SampleRate.newHertz(2000), '2000-hertz', '2kHz', 'hertz'],
        [SampleRate.newKiloHertz(8), '8000-hertz', '8kHz', 'hertz'],
        [SampleRate.newSeconds(90), '90-seconds', 'Every 1.5 min', 'seconds'],
        [SampleRate.newSeconds(30), '30-seconds', 'Every 30 sec', 'seconds'],
        [SampleRate.newSeconds(7200), '7200-seconds', 'Every 2 hr', 'seconds'],
        [SampleRate.fromString('4-decimation'), '4-decimation', 'Every 4 samples', 'decimation'],
        [SampleRate.newDecimation(1), '1-decimation', 'Every sample', 'decimation'],
        [SampleRate.newEvent(), 'Event', 'On Event', 'event'],
        [SampleRate.fromString('Event'), 'Event', 'On Event', 'event'],
    ];
    for (const [rate, text, pretty, kind] of cases) {
        assert.equal(rate.toString(), text);
        assert.equal(rate.toPrettyString(), pretty);
        assert.equal(rate.rateTypeString, kind);
    }
    assert.equal(SampleRate.newSeconds(4).toPrettyString(true), '0.25Hz');
    assert.equal(SampleRate.newDecimation(0).toPrettyString(true), '1000Hz');
    assert.throws(() => SampleRate.fromString('100Hz'), /^Error: Invalid sample rate string$/);
    assert.equal(SampleRate.newEvent().samplesPerSecond(), 1);
    assert.equal(SampleRate.newFromData({ rateType: 1, rate: 64 }).toString(), '64-hertz');
});

test('unknown kinds', () => {
    const errors = [];
    const SampleRate = load({ console: { ...console, error: (t) => errors.push(t) } });
    const backendEvent = new SampleRate(2, 0);
    assert.equal(backendEvent.toString(), 'Unknown');
    assert.equal(backendEvent.rateTypeString, 'Unknown');
    assert.equal(errors[0], 'Unknown Sample Rate Type: 2');
    assert.throws(() => backendEvent.samplesPerSecond(), /^Error: Unknown Sample Rate Type: 2$/);
});

test('comparisons go by samples per second', () => {
    const SampleRate = load();
    const tenHz = SampleRate.newHertz(10);
    const fiveSeconds = SampleRate.newSeconds(5);
    assert.ok(tenHz.gt(fiveSeconds) && tenHz.gte(fiveSeconds) && fiveSeconds.lt(tenHz) && fiveSeconds.lte(tenHz));
    assert.ok(tenHz.ne(fiveSeconds) && !tenHz.eq(fiveSeconds));
    assert.ok(SampleRate.newEvent().eq(SampleRate.newHertz(1)));
    assert.ok(SampleRate.newDecimation(5).eq(fiveSeconds));
});

test('wireless sample-rate enumeration values', () => {
    const table = { sampleRate_256Hz: 104, sampleRate_4kHz: 110, sampleRate_10Sec: 33, sampleRate_5Min: 36,
                    sampleRate_24Hours: 40, sampleRate_104170Hz: 60, sampleRate_bogus: 99 };
    const SampleRate = load({ VEXA: { WirelessTypes: { SampleRate: table } } });
    const text = (value) => SampleRate.newFromWirelessSampleRate(value).toString();
    assert.equal(text(104), '256-hertz');
    assert.equal(text(110), '4000-hertz');
    assert.equal(text(33), '10-seconds');
    assert.equal(text(36), '300-seconds');
    assert.equal(text(40), '86400-seconds');
    assert.equal(text(60), '104170-hertz');
    assert.throws(() => SampleRate.newFromWirelessSampleRate(99), /^Error: Invalid VEXA.WirelessTypes.SampleRate: 99$/);
    assert.throws(() => SampleRate.newFromWirelessSampleRate(7), /^Error: Invalid VEXA.WirelessTypes.SampleRate: 7$/);
});
