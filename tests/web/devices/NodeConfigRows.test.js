// Page logic of the node configuration screen's per-channel rows and plots without the DOM: the damage angles the
// strain-angle plot spreads over a range, the made-up counts of the histogram preview, and the sample rate that
// filter rows lowering the rate write together.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');

const dir = 'Scripts/ui/devices/options/wireless/configure/component';
const scripts = ['Scripts/utils/SampleRate.js', 'Scripts/ui/devices/options/wireless/_wireless.js',
                 'Scripts/ui/devices/options/wireless/configure/_configure.js', `${dir}/Component.js`,
                 `${dir}/channelTable/ComponentChannelTablePart.js`, `${dir}/StrainAngleInput.js`,
                 `${dir}/HistogramBinDisplay.js`];

const RATES = { sampleRate_512Hz: 100, sampleRate_4Hz: 107, sampleRate_2Hz: 108, sampleRate_1kHz: 109 };

function load() {
    const context = loadPageScripts(scripts, {
        VEXA: { WirelessTypes: { SampleRate: RATES } },
        VEXA_LABELS: { WirelessTypes: { SampleRate: { 100: '512 Hz', 107: '4 Hz', 108: '2 Hz' } } },
        QN: { WirelessNodeConfigKey: { sampleRate: 0x00030000 } },
        jQuery: () => ({}),
    });
    return (name) => pageEval(context, name);
}

test('distributed damage angles: ranges across 0°, full circles and single angles', () => {
    const distribute = load()('StrainAngleInput').distribute;
    const mod = (angles) => Array.from(angles, (angle) => ((angle % 360) + 360) % 360);
    const cases = [
        ['a plain range', 30, 120, 4, [30, 60, 90, 120]],
        ['across 0°', 350, 10, 3, [350, 0, 10]],
        ['equal bounds: a full circle', 40, 40, 4, [40, 160, 280, 40]],
        ['bounds past a turn', 370, 450, 2, [10, 90]],
        ['a negative bound', -30, 30, 3, [330, 0, 30]],
        ['one angle', 15, 100, 1, [15]],
    ];
    for (const [label, low, high, count, expected] of cases) {
        const { angles } = distribute(low, high, count);
        assert.deepEqual(mod(angles).map((angle) => Math.round(angle * 1e6) / 1e6), expected, label);
    }
    // The full circle ends 360° past its start, not on it.
    assert.deepEqual(Array.from(distribute(40, 40, 4).angles), [40, 160, 280, 400]);
});

test('the histogram preview\'s counts rise by 10 to the middle bin and fall again', () => {
    const triangle = load()('HistogramBinDisplay').triangle;
    const counts = (n) => Array.from(triangle(n), (entry) => entry.count);
    assert.deepEqual(counts(21), [10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 100, 90, 80, 70, 60, 50, 40, 30, 20,
                                  10]);
    assert.deepEqual(counts(4), [10, 20, 30, 20]);
    assert.deepEqual(counts(1), [10]);
    assert.deepEqual(Array.from(triangle(3), (entry) => entry.bin), [0, 1, 2]);
});

test('filter rows that lower the sample rate: the note, and the lowest rate wins in one change set', () => {
    const Limit = load()('SampleRateLimit');
    const rateKey = 0x00030000;
    const rows = (original, answers) => answers.map((answer) => {
        const notes = [];
        const row = { changed: 1 };
        const limit = new Limit(row, (html) => notes.push(html));
        limit.originalSampleRate = original;
        limit.answer(answer);
        return { limit, row, notes };
    });
    const cases = [
        ['one filter lowers 512 Hz to 4 Hz', RATES.sampleRate_512Hz, [RATES.sampleRate_4Hz], RATES.sampleRate_4Hz],
        ['two rows: the lower rate wins whatever the order', RATES.sampleRate_512Hz,
         [RATES.sampleRate_2Hz, RATES.sampleRate_4Hz], RATES.sampleRate_2Hz],
        ['the same the other way round', RATES.sampleRate_512Hz, [RATES.sampleRate_4Hz, RATES.sampleRate_2Hz],
         RATES.sampleRate_2Hz],
        ['a filter that allows more writes no rate', RATES.sampleRate_512Hz, [RATES.sampleRate_1kHz], undefined],
        ['one that allows exactly the rate writes none either', RATES.sampleRate_4Hz, [RATES.sampleRate_4Hz],
         undefined],
    ];
    for (const [label, original, answers, expected] of cases) {
        const made = rows(original, answers);
        const changes = new Map();
        for (const { limit } of made) {
            limit.addConfig(changes);
        }
        assert.equal(changes.get(rateKey), expected, label);
        for (const { limit, row, notes } of made) {
            const lowers = limit.newSampleRate !== null;
            assert.equal(row.changed, lowers ? 2 : 1, label);
            assert.equal(notes.at(-1), lowers ? `Note: The sample rate will be lowered to <b>${
                limit.newSampleRate === RATES.sampleRate_4Hz ? '4 Hz' : '2 Hz'}</b> to accomodate this.` : null, label);
        }
    }
    // Applied: the lowered rate is the node's rate from then on, and the note goes.
    const [{ limit, notes }] = rows(RATES.sampleRate_512Hz, [RATES.sampleRate_4Hz]);
    limit.applied();
    assert.equal(limit.originalSampleRate, RATES.sampleRate_4Hz);
    assert.equal(limit.newSampleRate, null);
    assert.equal(notes.at(-1), null);
});

test('float entries of the node screen: a number beyond a float is refused at its field, the largest one taken', () => {
    const { makeJquery } = require('../support/dom.js');
    const jQuery = makeJquery();
    const context = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/Quennix.js', ...scripts,
                                     `${dir}/channelTable/ComponentGaugeFactor.js`, `${dir}/ComponentActivitySense.js`,
                                     `${dir}/ComponentFatigue.js`, `${dir}/channelTable/ComponentLinearEq.js`],
                                    { VEXA: { WirelessTypes: { SampleRate: RATES }, WirelessModels: { NodeModel: {} } },
                                      QN: { WirelessNodeConfigKey: {} }, jQuery });
    const g = (name) => pageEval(context, name);
    const floatRange = 'The input value is beyond the range of a float (±3.4028234663852886e+38).';
    const cases = [
        // [typed, message]
        ['2.5', ''],
        ['3.4028234663852886e38', ''],
        ['1e40', floatRange],
        ['-3.5e38', floatRange],
        ['abc', 'Invalid Entry'],
    ];
    const part = (fields) => ({ showErrors() {}, ...fields });
    for (const [typed, message] of cases) {
        const gauge = part({ input: jQuery('<input>').val(typed) });
        g('ComponentGaugeFactor').prototype.validate.call(gauge);
        assert.equal(gauge.inputError, message || null, `gauge factor ${typed}`);

        const inputs = Object.fromEntries(g('NodeConfigActivitySense').NUMBERS.map(([name]) => [name, {
            input: jQuery('<input>').val(name === 'activityThreshold' ? typed : '1'), error: jQuery('<div>') }]));
        const activity = part({ inputs });
        g('NodeConfigActivitySense').prototype.validate.call(activity);
        assert.equal(inputs.activityThreshold.error.text(), message, `activity threshold ${typed}`);
        assert.equal(activity.inputErrors, message ? 1 : 0);

        const fatigue = { model: -1 };
        assert.equal(g('ComponentFatigue').prototype.check.call(fatigue, { input: jQuery('<input>').val(typed),
                                                                            rule: 'rational' }), message,
                     `Young's modulus ${typed}`);
    }
    // A calculated slope is held to a float as well.
    for (const [slope, message] of [[1e40, floatRange], [2.5, null], [-3.4028234663852886e38, null]]) {
        const equation = part({ value: { slope, offset: 0 }, unitSelect: jQuery('<select>').val('3') });
        g('ComponentLinearEq').prototype.validate.call(equation);
        assert.equal(equation.inputError, message, `slope ${slope}`);
        assert.equal(equation.inputErrors, message ? 1 : 0);
    }
});

test('numbers read from the node: shown rounded, and one the node does not hold shown as unreadable, never NaN', () => {
    const { makeJquery } = require('../support/dom.js');
    const jQuery = makeJquery();
    const context = loadPageScripts(scripts, { VEXA: { WirelessTypes: { SampleRate: RATES } }, QN: {}, jQuery });
    const show = (value, digits) => {
        const input = jQuery('<input>').val('old').attr('placeholder', 'Unreadable');
        pageEval(context, 'ComponentBase').showNumber(input, value, digits);
        return [input.val(), input.attr('placeholder')];
    };
    const cases = [
        [2.5, 3, ['2.5', undefined]],
        [1.23456789, 3, ['1.235', undefined]],
        [0.3000000119, 5, ['0.3', undefined]],
        [-4.2e10, 3, ['-42000000000', undefined]],
        [0, 3, ['0', undefined]],
        // A float whose words were never written, or a value that is missing.
        [NaN, 3, ['', 'Unreadable']],
        [Infinity, 5, ['', 'Unreadable']],
        [null, 3, ['', 'Unreadable']],
        [undefined, 3, ['', 'Unreadable']],
    ];
    for (const [value, digits, expected] of cases) {
        assert.deepEqual(show(value, digits), expected, String(value));
    }
});
