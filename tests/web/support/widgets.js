// Dashboard widgets in node: the page's device models and widget scripts with a stand-in for the element
// library (every call chains, sizes are zero, so nothing is drawn), a local device with one sensor, and a page
// object with the widget type table.
'use strict';
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('./page.js');
const { constants } = require('./constants.js');

// A chaining stand-in: every method returns the same object, sizes read 0, [0] is a bare element.
function fakeJquery() {
    const make = () => {
        const element = { getContext: () => null, style: {}, addEventListener() {}, removeEventListener() {} };
        const handle = new Proxy({ 0: element, length: 1 }, {
            get(target, key) {
                if (key in target) {
                    return target[key];
                }
                if (key === 'width' || key === 'height') {
                    return () => 0;
                }
                return () => handle;
            },
        });
        return handle;
    };
    const jQuery = () => make();
    jQuery.fn = {};
    return jQuery;
}

const DEVICE_SCRIPTS = ['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/ApiRequest.js',
                        'Scripts/utils/QuennixError.js', 'Scripts/utils/NerimTimestamp.js', 'Scripts/Devices/Device.js',
                        'Scripts/Devices/Sensor.js', 'Scripts/Devices/Partition.js', 'Scripts/Devices/Stream.js',
                        'Scripts/Devices/Channel.js', 'Scripts/Quennix.js',
                        'Scripts/ui/dashboard/widgets/DataWidget.js', 'Scripts/ui/dashboard/widgets/ScaleTicks.js',
                        'Scripts/ui/dashboard/widgets/ValueWidget.js'];

function loadWidgets(scripts, globals = {}, labels = {}, names = {}) {
    const page = loadPageScripts([...DEVICE_SCRIPTS, ...scripts.map((s) => `Scripts/ui/dashboard/widgets/${s}.js`)], {
        ...constants(labels, names),
        strftime: require('strftime'),
        cloudConfig: { isCloud: false, quennix_server: 'https://host' },
        jQuery: fakeJquery(),
        fetch: () => Promise.reject(new Error('no network in page-logic tests')),
        ...globals,
    });
    const g = (name) => pageEval(page, name);
    const saves = [];
    page.quennix = { widgetTypes: g('Quennix').WIDGET_TYPES, dataWidgetRepo: [], settings: { theme: 'skin-light' },
                     saveDashboardState: () => saves.push(1), launchTime: null };
    const device = new (g('Device'))('local', true);
    page.quennix.deviceHierarchy = { local: device };
    const sensor = new (g('Sensor'))('imu', device);
    device.sensors.imu = sensor;
    sensor.nameModelNumber = () => 6284;
    // A channel with a stream of the type; limits as given.
    const channel = (name, type = 'timeseries', limits = {}) => {
        const made = sensor.addChannelInfo({ name });
        sensor.addStreamInfo(name, { type, hasData: true, units: [] });
        made.highLimit = limits.high ?? null;
        made.lowLimit = limits.low ?? null;
        return made;
    };
    const grid = { markChanged() {}, removeWidget() {}, duplicateWidget() {}, maximizeWidget() {} };
    // A widget of a class by name, built as the factory builds it.
    const widget = (className, ...extra) => new (g(className))(0, grid, null, null, ...extra);
    return { page, g, device, sensor, channel, widget, saves };
}

// A time-series point at t seconds.
function point(g, value, t = 1, valid = 2) {
    return { timestamp: new (g('NerimTimestamp'))(t * 1e9), value, valid };
}

// deepEqual across the page's realm: values of the page are copied into this one first.
function same(actual, expected, message) {
    assert.deepEqual(structuredClone(actual), structuredClone(expected), message);
}

module.exports = { loadWidgets, point, fakeJquery, same };
