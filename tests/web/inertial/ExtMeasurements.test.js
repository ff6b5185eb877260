// The external measurements window's commanded updates on a fake clock, with a stand-in sensor whose writes are
// decoded, and the passthrough monitor's data rate.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadConfigPage } = require('./configPage.js');

const SCRIPTS = ['Scripts/Quennix.js', 'Scripts/ui/devices/ConfigArea.js', 'Scripts/ui/devices/options/inertial/InertialConfigSection.js',
                 'Scripts/ui/devices/options/inertial/InertialConfigSections/EstimationFilterConfig.js',
                 'Scripts/ui/windows/scripts/ByteMonitoring.js', 'Scripts/ui/windows/scripts/PortPassthrough.js',
                 'Scripts/ui/windows/scripts/InertialExtMeasurements.js'];

// 2026-01-04 00:00:00 UTC is the start of a GPS week (week 2399 with the 18 leap seconds not yet counted).
const WEEK_START_MS = Date.UTC(2026, 0, 4) - 18000;

// Keys and fields of a config POST body, for the keys these tests send.
function decode(buffer) {
    const view = new DataView(buffer.buffer, buffer.byteOffset, buffer.byteLength);
    let at = 0;
    const u = () => { const v = view.getUint32(at); at += 4; return v; };
    const d = () => { const v = view.getFloat64(at); at += 8; return v; };
    const f = () => { const v = view.getFloat32(at); at += 4; return v; };
    const items = [];
    for (let count = u(); count > 0; --count) {
        const key = u();
        if (key === 370) {
            items.push({ key, week: u(), time: u() });
        } else if (key === 4897) {
            items.push({ key, time: d(), week: u(), sensorId: u(), x: d(), y: d(), z: d(), unc: [f(), f(), f()] });
        } else {
            throw new Error(`unexpected key ${key}`);
        }
    }
    return items;
}

function setup({ commands = [370, 4897], failWrites = 0, frames = null, now = WEEK_START_MS + 100000 } = {}) {
    const page = loadConfigPage(() => ({ status: 200, bytes: [] }), SCRIPTS);
    const g = page.g;
    const writes = [];
    const clock = { now };
    let failures = failWrites;
    const sensor = {
        name: 'inertial-6251-1', prettyName: 'Test Device', portPassthroughSubscribers: new Set(),
        api_setConfig: (body) => {
            writes.push(decode(Buffer.from(new Uint8Array(body.buffer || body))));
            if (failures > 0) {
                failures -= 1;
                const Error = g('QuennixError');
                return Promise.reject(new Error('Device Error', 'The device answered NACK.', '500-001'));
            }
            return Promise.resolve();
        },
        api_getConfig: () => (frames ? Promise.resolve(new Map([[4865, frames]])) : Promise.reject(new Error('no'))),
    };
    const features = { supportedCommands: new Set([...commands, 4865]), maxAidingRefFrameId: 3 };
    const parent = { sensor, features, clock: () => clock.now };
    const section = new (g('CommandedUpdates'))(page.jQuery('<div></div>'), parent);
    return { page, g, section, writes, clock, sensor };
}

const widgetOf = (section, key) => section.widgets.find((widget) => widget.configKey === key);

function tick(section, box) {
    if (box) {
        box.prop('checked', !box.prop('checked')).trigger('change');
    }
    return section.sendUpdates();
}

test('GPS time from Unix time: leap seconds counted, whole weeks and the remainder, across a week boundary', () => {
    const { g } = setup();
    const Utils = g('Utils');
    const Updates = g('CommandedUpdates');
    const cases = [[WEEK_START_MS - 1000, { week: 2399, time: 604799 }], [WEEK_START_MS, { week: 2400, time: 0 }],
                   [WEEK_START_MS + 1499, { week: 2400, time: 1 }]];
    for (const [ms, expected] of cases) {
        assert.deepEqual({ ...Utils.currentGpsTime(ms) }, expected, String(ms));
    }
    assert.deepEqual({ ...Updates.advance({ week: 2399, time: 604799 }, 1) }, { week: 2400, time: 0 });
    assert.deepEqual({ ...Updates.advance({ week: 2399, time: 604795 }, 10) }, { week: 2400, time: 5 });
});

test('ticks: what each combination of boxes sends and shows', async () => {
    const cases = [
        // [name, commands, untick the time update, tick ECEF, expected keys, success text]
        ['nothing ticked, no time update', [4897], false, false, null, ''],
        ['time update unticked', [370, 4897], true, false, null, ''],
        ['only the time update', [370, 4897], false, false, [370], 'Commands sent:<br>GPS Time Update (0x01,0x72)'],
        ['time update and ECEF position', [370, 4897], false, true, [370, 4897],
         'Commands sent:<br>GPS Time Update (0x01,0x72)<br>ECEF Position (0x13,0x21)'],
    ];
    for (const [name, commands, untickTime, tickEcef, keys, success] of cases) {
        const { section, writes } = setup({ commands });
        if (untickTime) {
            section.sendTimeBox.prop('checked', false).trigger('change');
        }
        if (tickEcef) {
            widgetOf(section, 4897).enableBox.prop('checked', true).trigger('change');
        }
        await section.sendUpdates();
        assert.deepEqual(writes.map((items) => items.map((item) => item.key)), keys ? [keys] : [], name);
        assert.equal(section.successArea.html(), success, name);
        assert.equal(section.successArea.is(':visible'), success !== '', name);
        assert.equal(section.errorArea.is(':visible'), false, name);
    }
});

test('each tick tags the ECEF position with the tick time and the default reference position', async () => {
    const { section, writes, clock } = setup();
    widgetOf(section, 4897).enableBox.prop('checked', true).trigger('change');
    await section.sendUpdates();
    clock.now += 1000;
    await section.sendUpdates();
    const positions = writes.map((items) => items.find((item) => item.key === 4897));
    assert.deepEqual(positions.map(({ week, time }) => [week, time]), [[2400, 100], [2400, 101]]);
    assert.deepEqual([positions[0].x, positions[0].y, positions[0].z, positions[0].sensorId], [6378137, 0, 0, 1]);
    assert.deepEqual(positions[0].unc, [2.5, 2.5, 2.5]);
    const times = writes.map((items) => items.find((item) => item.key === 370)).map(({ week, time }) => [week, time]);
    assert.deepEqual(times, [[2400, 100], [2400, 101]]);
});

test('without system time a 10 s pause moves the time on by 10 s, then each tick by 1 s', async () => {
    const { section, writes, clock } = setup();
    section.useSystemTimeBox.prop('checked', false).trigger('change');
    assert.equal(section.timeRow.field('week').input.prop('readonly'), false);
    section.timeRow.setValues({ week: 2400, time: 500 }, false);
    await section.stop();
    clock.now += 10000;
    await section.start();
    await section.stop();
    assert.deepEqual({ ...section.timeRow.getValues() }, { week: 2400, time: 510 });
    clock.now += 60000; // the clock is not read without system time
    await section.sendUpdates();
    await section.sendUpdates();
    assert.deepEqual(writes.map((items) => [items[0].week, items[0].time]), [[2400, 511], [2400, 512]]);
});

test('an input error in a ticked widget holds sending until corrected', async () => {
    const { section, writes } = setup();
    const widget = widgetOf(section, 4897);
    widgetOf(section, 4897).enableBox.prop('checked', true).trigger('change');
    const input = widget.valueRow.field('x').input;
    input.val('not a number').trigger('input');
    assert.equal(await section.sendUpdates(), false);
    assert.equal(writes.length, 0);
    input.val('6378000').trigger('input');
    assert.equal(await section.sendUpdates(), true);
    assert.equal(writes[0].find((item) => item.key === 4897).x, 6378000);
});

test('a GPS time typed beyond its 32-bit words or with a fraction is refused at the row and nothing is sent', async () => {
    const long = 'The input value must be a whole number from 0 to 4294967295.';
    const cases = [
        // [field, typed, message, sent week and time of the next tick]
        ['week', '4294967297', long],
        ['week', '4294967296', long],
        ['week', '-1', long],
        ['time', '500.5', long],
        ['week', '4294967295', '', [4294967295, 501]],
        ['week', '2.4e3', '', [2400, 501]],
    ];
    for (const [field, typed, message, sent] of cases) {
        const { section, writes } = setup();
        section.useSystemTimeBox.prop('checked', false).trigger('change');
        section.timeRow.setValues({ week: 2400, time: 500 }, false);
        section.timeRow.field(field).input.val(typed).trigger('input');
        assert.equal(section.timeRow.message, message, typed);
        assert.equal(section.timeRow.errorElement.is(':visible'), message !== '', typed);
        assert.equal(await section.sendUpdates(), message === '', typed);
        assert.deepEqual(writes.map((items) => [items[0].week, items[0].time]), sent ? [sent] : [], typed);
    }
});

test('a failing post shows its text, and the next tick tries again', async () => {
    const { section, writes } = setup({ failWrites: 1 });
    assert.equal(await section.sendUpdates(), false);
    assert.equal(section.errorArea.html(), 'Device Error: The device answered NACK.');
    assert.equal(section.errorArea.is(':visible'), true);
    assert.equal(section.successArea.is(':visible'), false);
    assert.equal(await section.sendUpdates(), true);
    assert.equal(writes.length, 2);
    assert.equal(section.errorArea.is(':visible'), false);
});

test('frame chooser: 1 to the features maximum without a readable frame configuration, else the frames', async () => {
    const options = (section) => widgetOf(section, 4897).frameSelect.options.map((option) => [option.id, option.text]);
    const unread = setup();
    await unread.section.start();
    await unread.section.stop();
    assert.deepEqual(JSON.stringify(options(unread.section)), JSON.stringify([[1, '1'], [2, '2'], [3, '3']]));
    const frame = { enableErrorTracking: true, format: 1, translation_x: 0, translation_y: 0, translation_z: 1,
                    euler_roll: 0, euler_pitch: 0, euler_yaw: 0 };
    const read = setup({ frames: new Map([[5, frame], [2, frame]]) });
    await read.section.start();
    await read.section.stop();
    assert.deepEqual(JSON.stringify(options(read.section)), JSON.stringify([[2, 'Frame 2'], [5, 'Frame 5']]));
    const select = widgetOf(read.section, 4897).frameSelect.select;
    // Each frame's summary lies beneath it in the list and cannot be chosen.
    const listed = [];
    select.find('option').each((index, option) => {
        const entry = read.page.jQuery(option);
        listed.push([entry.prop('disabled'), entry.text().trim()]);
    });
    const summary = [[true, 'Error Tracking: Enabled'], [true, 'Translation: ( 0.00, 0.00, 1.00 )'],
                     [true, 'Rotation: Euler Angles (0.00, 0.00, 0.00)']];
    assert.deepEqual(listed, [[false, 'Frame 2'], ...summary, [false, 'Frame 5'], ...summary]);
    assert.equal(widgetOf(read.section, 4897).frameSelect.value, 2);
});

test('passthrough rate: 100 bytes a second shows 100 once two samples are stored; the list keeps 1000 entries', () => {
    const { g, page, sensor } = setup();
    const now = { ms: 1_000_000 };
    const viewer = new (g('PassthroughViewer'))({ sensor }, () => now.ms);
    assert.ok(sensor.portPassthroughSubscribers.has(viewer));
    const chunk = 'x'.repeat(100);
    const rates = [];
    for (let second = 0; second < 8; ++second) {
        viewer.updateUI({ data: [chunk] });
        now.ms += 1000;
        if (second % 2 === 1) {
            viewer.sampleRate();
            rates.push(viewer.rateText.text());
        }
    }
    assert.deepEqual(rates, ['0', '100', '100', '100']);
    assert.equal(viewer.history.length, 4);
    for (let i = 0; i < 1005; ++i) {
        viewer.updateUI({ data: [`$GPGGA,${i}\r\n`] });
    }
    viewer.updateUI({ data: [] });
    assert.ok(viewer.list.children().length <= 1001);
    viewer.clean();
    assert.equal(sensor.portPassthroughSubscribers.size, 0);
    assert.equal(viewer.rateText.text(), '0');
    assert.ok(page);
});
