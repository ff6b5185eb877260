// The cloud settings pages' logic without a browser: which screens a permission reaches, alert records (their
// defaults, pretty names, duplicates and default messages), channel order, the upload-interval limits, the
// address of a unit, a unit as a calibration record, and the usage-alert thresholds that are posted.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('./support/page.js');
const { constants } = require('./support/constants.js');

function load() {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/ApiRequest.js',
                                  'Scripts/utils/QuennixError.js', 'Scripts/utils/ApiRequestJSON.js',
                                  'Scripts/utils/NerimTimestamp.js', 'Scripts/Devices/Device.js',
                                  'Scripts/Devices/Sensor.js', 'Scripts/Devices/Partition.js',
                                  'Scripts/Devices/Stream.js', 'Scripts/Devices/Channel.js',
                                  'Scripts/utils/UnitConversion.js', 'Scripts/utils/Cumulix/Alert.js',
                                  'Scripts/utils/Cumulix/ThresholdAlert.js', 'Scripts/utils/Cumulix/InactivityAlert.js',
                                  'Scripts/ui/devices/ConfigOptions.js',
                                  'Scripts/ui/devices/options/device/DeviceOptions.js',
                                  'Scripts/ui/devices/options/device/CumulixSaveStatus.js',
                                  'Scripts/ui/devices/options/device/CumulixUploadInterval.js',
                                  'Scripts/ui/devices/options/wireless/configure/component/NodeCalibration.js',
                                  'Scripts/ui/devices/options/wireless/configure/component/CloudNodeCalibration.js',
                                  'Scripts/Elements/ChannelTable.js'], {
        ...constants(),
        document: {},
        jQuery: Object.assign(() => ({ on() {} }), { fn: {} }),
        cloudConfig: { isCloud: false, quennix_server: 'https://local', auth_server: 'https://auth/Cumulix',
                       api_server: 'https://api/Cumulix' },
    });
    const g = (name) => pageEval(page, name);
    // A cloud device with one sensor, whose channel ch1 stores g and shows milli-g.
    const device = new (g('Device'))('OWN-1', false);
    const sensor = new (g('Sensor'))('sensor1', device, 'node', 'Mast', '');
    device.sensors.sensor1 = sensor;
    const channel = new (g('Channel'))('ch1', sensor, 'Wind', '');
    const units = g('VEXA.WirelessTypes.CalCoef_Unit');
    const stream = new (g('TimeseriesStream'))(channel, g('Stream.TYPE_TIMESERIES'), true);
    stream.addUnit(new (g('Unit'))(units.accel_g, units.accel_milliG, 0, 1, 0));
    channel.streams[g('Stream.TYPE_TIMESERIES')] = stream;
    sensor.channels.ch1 = channel;
    sensor.channelsLoaded = true;
    return { page, g, device, sensor, channel, units };
}

test('screens by permission: shown and enabled, shown disabled, or absent', () => {
    const { g } = load();
    const Device = g('Device');
    const device = (permission, type = 'node', name = 'OWN-1', osVersion = null) => Object.assign(
        new Device(name, false), { permission, type, osVersion });
    const on = ['cloud_labels', 'cloud_alerts', 'cloud_units', 'cloud_permissions', 'cloud_api', 'cloud_options',
        'cloud_usage_alerts', 'cloud_notes'];
    const cases = [
        [device('owner'), on, []],
        [device('manage'), on.filter((t) => !['cloud_api', 'cloud_usage_alerts'].includes(t)), ['cloud_api']],
        [device('view'), ['cloud_notes'], ['cloud_labels', 'cloud_alerts', 'cloud_units', 'cloud_permissions',
            'cloud_api', 'cloud_options']],
        [device('owner', 'kivo', 'KIVO-1'), [...on, 'kivo_control_panel'], []],
        [device('manage', 'kivo', 'W01500-7', '2.9.12'), ['cloud_labels', 'cloud_alerts', 'cloud_units',
            'cloud_permissions', 'cloud_options', 'cloud_notes', 'kivo_control_panel', 'cloud_upload_interval'],
        ['cloud_api']],
        [device('view', 'kivo', 'W01500-7', '2.9.12'), ['cloud_notes'], ['cloud_labels', 'cloud_alerts',
            'cloud_units', 'cloud_permissions', 'cloud_api', 'cloud_options']],
    ];
    for (const [subject, enabled, disabled] of cases) {
        const tiles = g('DeviceConfig').cloudTiles(subject);
        const label = `${subject.permission} ${subject.name}`;
        const types = (enabledOnes) => Array.from(tiles.filter((t) => t.enabled === enabledOnes), (t) => t.type).sort();
        assert.deepEqual(types(true), [...enabled].sort(), label);
        assert.deepEqual(types(false), [...disabled].sort(), label);
    }
});

test('alert records: defaults of missing members and pretty names', () => {
    const { g, device } = load();
    const [ThresholdAlert, InactivityAlert] = [g('ThresholdAlert'), g('InactivityAlert')];
    const bare = { sensor: 'sensor1', channel: 'ch1', threshold: 15 };
    const cases = [
        [new InactivityAlert(device, bare), 'Inactivity Alert, Mast: Wind Inactive 15 minutes'],
        [new InactivityAlert(device, { ...bare, label: 'Quiet' }), 'Quiet, Mast: Wind Inactive 15 minutes'],
        // Stored 0.5 g shows as 500 milli-g.
        [new ThresholdAlert(device, { ...bare, threshold: 0.5 }), 'Threshold Alert, Mast: Wind > 500'],
        [new ThresholdAlert(device, { ...bare, threshold: 2, type: 'lessEqual', label: 'Low' }), 'Low, Mast: Wind <= 2000'],
    ];
    // init loads the channel and, for a threshold alert, its unit.
    return Promise.all(cases.map(([alert, name]) => alert.init().then(() => {
        assert.equal(alert.prettyName, name);
        assert.equal(alert.status, 'inactive');
        assert.equal(alert.reminderInterval, 4);
        assert.equal(alert.disabled, false);
        assert.equal(alert.deactivationEnabled, true);
        assert.equal(alert.actions.size, 0);
    }))).then(() => {
        const threshold = new ThresholdAlert(device, bare);
        assert.equal(threshold.type, 'greater');
        assert.equal(threshold.deactivationPeriod, 10);
        const kept = new ThresholdAlert(device, { ...bare, status: 'active', reminderInterval: 0, disabled: true,
                                                  deactivationEnabled: false, deactivationPeriod: 30 });
        assert.deepEqual([kept.status, kept.reminderInterval, kept.disabled, kept.deactivationEnabled,
                          kept.deactivationPeriod], ['active', 0, true, false, 30]);
        assert.equal(threshold.url, 'https://api/Cumulix/devices/OWN-1/alerts/threshold/null');
    });
});

test('duplicate: settings without identity; an "sms" action keeps its country code', () => {
    const { g, device } = load();
    const alert = new (g('ThresholdAlert'))(device, {
        id: 7, label: 'Gust', sensor: 'sensor1', channel: 'ch1', threshold: 3, type: 'less', status: 'active',
        actions: [{ type: 'sms', destination: '2025550123', smsCountryCode: '44' },
            { type: 'email', destination: 'a@example.com', smsCountryCode: '1' }],
    });
    const copy = alert.duplicate();
    assert.equal(copy.id, undefined);
    assert.equal(copy.status, undefined);
    assert.deepEqual(JSON.parse(JSON.stringify(copy.actions)), [
        { type: 'sms', destination: '2025550123', smsCountryCode: '44' },
        { type: 'email', destination: 'a@example.com' }]);
    assert.deepEqual([copy.label, copy.sensor, copy.channel, copy.threshold, copy.type, copy.deactivationPeriod],
                     ['Gust', 'sensor1', 'ch1', 3, 'less', 10]);
    const inactivity = new (g('InactivityAlert'))(device, { sensor: 'sensor1', channel: 'ch1', threshold: 20 })
        .duplicate();
    assert.equal(inactivity.type, undefined);
    assert.equal(inactivity.deactivationPeriod, undefined);
});

test('default messages, verbatim', () => {
    const { g } = load();
    const threshold = g('ThresholdAlert.DEFAULT_MESSAGES');
    const inactivity = g('InactivityAlert.DEFAULT_MESSAGES');
    const lastHeard = 'Root Cause: {alert.cause} not communicating\n' +
        'Device Last Heard From:{device.lastCommunication.datetime}\n' +
        'Sensor Last Heard From:{sensor.lastCommunication.datetime}\n' +
        'Channel Last Heard From:{channel.lastCommunication.datetime}\n{channel.link}';
    const cases = [
        [threshold.activation, '{device.name} Threshold Alert',
            'Threshold exceeded on {sensor.label}-{sensor.channel.label} at {alert.triggered.datetime} ' +
            '({alert.triggered.duration} ago)\nThreshold: {alert.threshold} {sensor.channel.units}\n' +
            'Peak Value: {alert.peakValue} {sensor.channel.units}\n{alert.link}'],
        [threshold.reminder, '{device.name} Alert Reminder',
            'Threshold exceeded on {sensor.label}-{sensor.channel.label} at {alert.triggered.datetime} ' +
            '({alert.triggered.duration} ago)\nThreshold: {alert.threshold} {sensor.channel.units}\n' +
            'Peak: {alert.peakValue} {sensor.channel.units} @ {alert.peakValue.datetime} ' +
            '({alert.peakValue.duration} ago)\n{alert.link}'],
        [threshold.deactivation, '{device.name} Alert Deactivated',
            '{sensor.label}-{sensor.channel.label} alert deactivated\n{alert.link}'],
        [inactivity.activation, '{device.name} Inactivity Alert',
            `{sensor.label}-{sensor.channel.label} is no longer communicating.\n${lastHeard}`],
        [inactivity.reminder, '{device.name} Inactivity Alert Reminder',
            `{sensor.label}-{sensor.channel.label} is still not communicating.\n${lastHeard}`],
        [inactivity.deactivation, '{device.name} Inactivity Alert Deactivated',
            'Inactivity Alert set on {sensor.label}-{sensor.channel.label} Deactivated\n{channel.link}'],
    ];
    for (const [message, subject, text] of cases) {
        assert.equal(message.subject, subject);
        assert.equal(message.message, text);
    }
});

test('channel order: "ch" and a number by the number, other names after them by text', () => {
    const { g } = load();
    const names = ['temp', 'ch10', 'ch2', 'ch1', 'battery', 'chA'];
    assert.deepEqual(names.sort(g('ChannelTable').compareNames), ['ch1', 'ch2', 'ch10', 'battery', 'chA', 'temp']);
});

test('upload-interval limits by kind, and which values a field takes', () => {
    const { g } = load();
    const limits = g('CumulixUploadInterval').limits;
    assert.deepEqual(JSON.parse(JSON.stringify(limits('minutes'))), {
        unit: 'Minutes', factor: 60, min: 2, max: 1500, step: 2, note: 'Requires KIVO OS 2.9.12 and above.' });
    assert.deepEqual(JSON.parse(JSON.stringify(limits('seconds'))), {
        unit: 'Seconds', factor: 1, min: 15, max: 90000, step: 15,
        note: 'Upload Intervals less than two minutes will increase Transactions used in a month.' });
    assert.equal(limits(null).unit, 'Seconds');
});

test('a unit address: whole seconds and the nine-digit remainder', () => {
    const { g } = load();
    const path = (t) => g('ChannelTable').unitPath(t);
    const Timestamp = g('NerimTimestamp');
    const cases = [
        [Timestamp.sot, 'streams/timeseries/units/0000000000/'],
        // 1,700,000,000.123456789 s, beyond a double's precision.
        [new Timestamp([395812094, 1032178965]), 'streams/timeseries/units/1700000000123456789/'],
        [new Timestamp(5000000007), 'streams/timeseries/units/5000000007/'],
        [new Timestamp(1000000000), 'streams/timeseries/units/1000000000/'],
        [new Timestamp(999), 'streams/timeseries/units/0000000999/'],
    ];
    for (const [timestamp, expected] of cases) {
        assert.equal(path(timestamp), expected);
    }
});

test('a cloud unit as a calibration: conversion under its own slope and offset', () => {
    const { g, units } = load();
    const Calibration = g('CloudNodeCalibration');
    const calibration = Calibration.fromUnitObj(new (g('Unit'))(units.accel_g, units.accel_milliG, 0, 2, 5));
    assert.equal(calibration.calibrateValue(1), 2005);
    assert.equal(calibration.decalibrateValue(2005), 1);
    assert.equal(calibration.updateSlope(0), false);
    assert.ok(calibration.updateCombinedSlopeOffset(4000, 10));
    assert.equal(calibration.slope, 4);
    assert.equal(calibration.offset, 10);
    const empty = Calibration.fromUnitObj(null);
    assert.deepEqual([empty.outputUnit, empty.unit, empty.slope, empty.offset, empty.calibrationRequired],
                     [units.none, units.none, 1, 0, false]);
    const unit = calibration.toUnitObj();
    assert.deepEqual([unit.stored, unit.preferred, unit.slope, unit.offset], [units.accel_g, units.accel_milliG, 4, 10]);
});

test('a cloud unit as a calibration: units that change, and its equation texts', () => {
    const { g, units } = load();
    const Calibration = g('CloudNodeCalibration');
    const celsius = () => new Calibration(units.temp_celsius, units.temp_fahrenheit, 1, 0);
    const c = celsius();
    assert.equal(c.calibrateValue(10), 50);
    assert.equal(c.decalibrateValue(50), 10);
    assert.equal(c.calibrateValue('x'), null);
    assert.equal(c.updateSlope(2), true);
    assert.equal(c.updateOffset(-1), true);
    assert.equal(c.calibrateValue(10), 99);
    assert.equal(c.decalibrateValue(99), 10);
    assert.equal(c.conversion.updateSlope(3), false, 'the conversion cannot be set');

    // Combined values include the conversion: slope 3.6 per degree C and 33 at 0 C.
    assert.ok(c.updateCombinedSlopeOffset(3.6, 33));
    assert.deepEqual([c.slope, c.offset], [2, -31]);
    assert.equal(c.calibrateValue(0), 33);
    assert.equal(c.updateCombinedSlopeOffset(0, 1), false);

    // A display-unit change converts the own offset when asked, never the own slope.
    const m = new Calibration(units.accel_g, units.accel_milliG, 2, 500);
    m.updateUnit(units.accel_g);
    assert.deepEqual([m.slope, m.offset, m.calibrateValue(1)], [2, 0.5, 2.5]);
    m.updateUnit(units.accel_milliG, false);
    assert.deepEqual([m.slope, m.offset, m.calibrateValue(1)], [2, 0.5, 2000.5]);
    m.updateOutputUnit(units.accel_milliG);
    assert.equal(m.calibrateValue(1000), 2000.5);

    const sym = (u) => g('Unit').calCoef_Unit2symbol(u);
    const [C, F, gee, mg] = [sym(units.temp_celsius), sym(units.temp_fahrenheit), sym(units.accel_g),
                             sym(units.accel_milliG)];
    const cases = [
        // stored, display, slope, offset, calibrationString arguments, text
        [units.temp_celsius, units.temp_fahrenheit, 1, 0, [], `${F} = ( ${C} to ${F} )`],
        [units.temp_celsius, units.temp_fahrenheit, 1, 0, [true, true, true], `${F} = ( ( 1.8 x ${C} ) + 32 )`],
        [units.accel_g, units.accel_milliG, 1, 0, [false, true, true], `( 1000 x ${gee} )`],
        [units.temp_celsius, units.temp_fahrenheit, 1, -2, [], `${F} = ( ${C} to ${F} ) - 2`],
        [units.accel_g, units.accel_g, 1, 5, [], `${gee} = ( 1 x ${gee} ) + 5`],
        [units.accel_g, units.accel_g, 2, 0, [true, false], `${gee} = ( 2 x ${gee} )`],
        [units.accel_g, units.accel_milliG, 2, 0, [false], `( 2 x ( ${gee} to ${mg} ) ) + 0`],
        [units.accel_g, units.temp_celsius, 1, 0, [], `${C} = ${gee}`],
        [units.none, units.none, 1, 0, [], 'unit = value'],
    ];
    for (const [stored, display, slope, offset, args, text] of cases) {
        assert.equal(new Calibration(stored, display, slope, offset).calibrationString(...args), text);
    }
    assert.equal(celsius().calibratedValueString(100), `212 ${F}`);
    assert.equal(celsius().calibratedValueString(null), '');
});

test('a usage-alert threshold is posted only as a whole number of 32 bits; another is refused at its field', async () => {
    const { makeJquery } = require('./support/dom.js');
    const jQuery = makeJquery();
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/Quennix.js', 'Scripts/Elements/QnInput.js',
                                  'Scripts/Elements/QnNumberInput.js', 'Scripts/Elements/QnCheckbox.js',
                                  'Scripts/ui/devices/ConfigOptions.js',
                                  'Scripts/ui/devices/options/device/CumulixSaveStatus.js',
                                  'Scripts/ui/devices/options/device/CumulixUsageAlertOptions.js'], { jQuery });
    const posted = [];
    const screen = new (pageEval(page, 'CumulixUsageAlertOptions'))(jQuery('<div>'), { name: 'OWN-1' });
    screen.deviceRequest = () => ({ post: (body) => {
        posted.push(body);
        return Promise.resolve();
    } });
    // Each change is saved at once here, as its timer would save it.
    const saves = [];
    screen.debounce = { schedule: (key, save) => saves.push(save()), clean() {} };
    screen.alerts = { api: { threshold: null, disabled: true }, mdp: { threshold: 10, disabled: false } };
    screen.showUI();
    const lines = screen.body.find('.usage-alert-line');
    const [api, mdp] = [lines.eq(0), lines.eq(1)];
    assert.deepEqual([api.attr('kind'), mdp.attr('kind')], ['api', 'mdp']);
    const input = mdp.find('input');
    const message = mdp.find('.usage-alert-error');
    assert.equal(api.find('.usage-alert-error').text(), '', 'an empty threshold as loaded says nothing');
    const word = 'The input value must be a whole number from 0 to 4294967295.';
    const cases = [
        // [typed, message]
        ['1.5', 'Invalid entry.'], ['4294967296', word], ['99999999999999999999999', word],
        ['-1', 'Out of range (< 0)'], ['4294967295', ''],
    ];
    for (const [typed, text] of cases) {
        input.val(typed).trigger('input');
        await Promise.all(saves);
        assert.equal(message.text(), text, typed);
    }
    assert.equal(JSON.stringify(posted), JSON.stringify([{ mdp: { threshold: 4294967295 } }]));
});
