// The Installation, IMU-AHRS and Estimation Filter tabs: which tabs and groups a device gets, the checks of the
// installation geometry, and what the filter groups show and write.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadConfigPage, type } = require('./configPage.js');
const { hex } = require('./support.js');

const TABS = ['Scripts/ui/devices/ConfigArea.js', 'Scripts/ui/devices/options/inertial/InertialConfigSection.js',
              'Scripts/ui/devices/options/inertial/InertialConfigSections/EstimationFilterConfig.js'];

// more: page scripts loaded before the tabs.
function setup(features, replies, more = []) {
    const page = loadConfigPage(replies, [...more, ...TABS]);
    const g = page.g;
    const C = page.VEXA.GyxTypes.Command;
    const sensor = new (g('InertialSensor'))('imu', page.device, 'inertial', '', '');
    const screen = new (g('InertialConfig'))(page.jQuery('<div></div>'), sensor, {
        features: { supportedCommands: new Set(), supportedCategories: new Set(), ...features(C, g) } });
    return { page, g, C, screen };
}

function build(page, screen) {
    screen.populateOptions();
    return new Map(screen.sections.map((section) => [section.name, section]));
}

function widgetOf(section, name) {
    return [...section.widgets].find((widget) => widget.constructor.name === name);
}

test('a device gets the IMU-AHRS tab only for its keys, and ranges only where there is a choice', () => {
    const only = setup((C) => ({ supportedCommands: new Set([C.CONING_SCULLING]) }));
    const tabs = build(only.page, only.screen);
    assert.deepEqual([...tabs.keys()], ['IMU-AHRS']);
    assert.deepEqual([...tabs.get('IMU-AHRS').widgets].map((w) => w.constructor.name),
                     ['InertialConfigAccelConingAndScullingEnable']);

    const none = setup(() => ({}));
    assert.deepEqual([...build(none.page, none.screen).keys()], []);

    const ranges = setup((C) => ({
        supportedCommands: new Set([C.SENSOR_RANGE]),
        sensorRanges: new Map([[1, new Set([{ id: 1, range: 2 }, { id: 2, range: 8 }])], [2, new Set([{ id: 1, range: 300 }])]]),
    }));
    const range = widgetOf(build(ranges.page, ranges.screen).get('IMU-AHRS'), 'InertialSensorRangeConfig');
    assert.deepEqual([...range.widgets.keys()], [1]);
    assert.deepEqual(Array.from(range.widgets.get(1)[0].options, (o) => o.text), ['2', '8']);
});

test('the sensor ranges stand alone in a dialog: no title or help, Apply only after a valid change, one write', async () => {
    for (const [answer, written, notice] of [['ok', true, 'Sensor Ranges Updated'], ['refused', false, 'Failed to Update Sensor Ranges'],
                                             ['cancel', false, null]]) {
        const { page, g, C } = setup(() => ({}));
        const features = { supportedCommands: new Set([C.SENSOR_RANGE]), sensorRanges: new Map([
            [1, new Set([{ id: 1, range: 2 }, { id: 2, range: 8 }])], [2, new Set([{ id: 1, range: 250 }, { id: 2, range: 500 }])]]) };
        const calls = [];
        let held = new Map([[1, 1], [2, 2]]);
        const sensor = {
            api_getConfig(keys) {
                calls.push(`get ${keys.map((key) => key.toString(16))}`);
                return Promise.resolve(new Map([[C.SENSOR_RANGE, new Map(held)]]));
            },
            api_setConfig(body) {
                calls.push(`set ${hex(new Uint8Array(body))}`);
                if (answer === 'refused') {
                    return Promise.reject(new Error('refused'));
                }
                held = new Map([[1, 2], [2, 2]]);
                return Promise.resolve();
            },
        };
        const modal = page.jQuery('<div class="modal"></div>');
        const ok = page.jQuery('<button class="confirm-ok"></button>');
        let decide;
        page.context.quennix.configArea = {
            showConfirmModal(title, content) {
                modal.append(content, ok);
                modal.title = title;
                this.confirmDialog = modal;
                return new Promise((resolve, reject) => { decide = (yes) => (yes ? resolve() : reject()); });
            },
        };
        const form = new (g('InertialConfigModalForm'))(sensor, features, g('InertialSensorRangeConfig'), {
            applied: ['Sensor Ranges Updated', ''],
            failed: ['Failed to Update Sensor Ranges', 'The device sensor ranges could not be updated.'] });
        assert.equal(form.widget.legend.is(':visible'), false, 'no title');
        assert.equal(form.widget.legend.find('.icon-help').els.length, 0, 'no help');
        const done = form.open('Set Sensor Ranges');
        await new Promise((resolve) => setImmediate(resolve));
        assert.equal(modal.title, 'Set Sensor Ranges');
        assert.equal(ok.prop('disabled'), true, 'nothing changed yet');
        const accel = form.widget.widgets.get(1)[0];
        assert.equal(accel.select.val(), '1');
        accel.select.val('2').trigger('change');
        assert.equal(ok.prop('disabled'), false);
        decide(answer !== 'cancel');
        assert.equal(await done, written);
        const body = '00000001' + '00000c52' + '00000002' + '00000001' + '00000002' + '00000002' + '00000002';
        const expected = { ok: ['get c52', `set ${body}`, 'get c52'], refused: ['get c52', `set ${body}`],
                           cancel: ['get c52'] }[answer];
        assert.deepEqual(calls, expected, answer);
        assert.equal(page.notices.at(-1)?.title ?? null, notice, answer);
    }
});

test('low-pass filters: the cutoff limit is half the highest rate, infinity shows it, the older key takes whole numbers', () => {
    for (const [older, typed, message] of [[false, '12.5', ''], [true, '12.5', 'The cutoff frequency must be a whole number.'],
                                           [false, '501', 'The input value must be <= 500 Hz.']]) {
        const { page, C, screen } = setup((Cmd, g) => {
            const SampleRate = g('SampleRate');
            return {
                supportedCommands: new Set([older ? Cmd.LOWPASS_FILTER_SETTINGS : Cmd.LOWPASS_ANTIALIASING_FILTER]),
                supportedCategories: new Set([{ inertialCategory: 0x80, channelFields: new Set([0x8004]),
                                                sampleRates: new Set([SampleRate.newHertz(100), SampleRate.newHertz(1000)]) }]),
            };
        });
        const lowPass = widgetOf(build(page, screen).get('IMU-AHRS'), 'InertialConfigAdvancedLowPassFilterSettings');
        const key = older ? C.LOWPASS_FILTER_SETTINGS : C.LOWPASS_ANTIALIASING_FILTER;
        assert.equal(lowPass.configKey, key);
        lowPass.readConfig(new Map([[key, new Map([[0x8004, { applyLowPassFilter: true, manualBandwidthConfig: true,
                                                               cutoffFrequency: Infinity }]])]]));
        const block = lowPass.widgets.get(0x8004)[0];
        assert.equal(block.cutoff.field('cutoffFrequency').input.val(), '500');
        type(block.cutoff.field('cutoffFrequency').input, typed);
        assert.equal(block.cutoff.message, message, `${typed} with ${older ? 'the older key' : 'the newer key'}`);
    }
});

test('antenna baselines, offset lengths and rotation forms are checked as typed', () => {
    const { page, C, screen } = setup((Cmd) => ({
        supportedCommands: new Set([Cmd.EF_MULTI_ANTENNA_OFFSET, Cmd.EF_SENS_VEHIC_FRAME_OFFSET,
                                    Cmd.EF_SENS_VEHIC_FRAME_ROTATION_EULER, Cmd.EF_SENS_VEHIC_FRAME_ROTATION_QUAT]),
        gnssReceivers: new Set([{ id: 1 }, { id: 2 }]),
    }));
    const install = build(page, screen).get('Installation');
    const antennas = widgetOf(install, 'ICEFMultiAntennaOffset');
    const cases = [
        [[0, 0, 0], [0.1, 0, 0], 0], [[0.1, 0, 0], [0.2, 0, 0], 1], [[0, 0, 0.5], [5.5, 0, 0.5], 1],
        [[1, 0, 0], [1, 5, 0], 0],
    ];
    for (const [first, second, errors] of cases) {
        for (const [id, vector] of [[1, first], [2, second]]) {
            const row = antennas.widgets.get(id)[0];
            ['x', 'y', 'z'].forEach((axis, i) => type(row.field(axis).input, String(vector[i])));
        }
        assert.equal(antennas.errorCount, errors, JSON.stringify([first, second]));
    }
    assert.equal(antennas.baselineMessage, '');

    const mounting = widgetOf(install, 'ICEFMountingSetup');
    const offset = mounting.widgets.get(C.EF_SENS_VEHIC_FRAME_OFFSET)[0];
    ['x', 'y', 'z'].forEach((axis) => type(offset.field(axis).input, '6'));
    assert.equal(offset.message, 'The offset vector magnitude is limited to 10 meters.');

    const rotation = mounting.rotation;
    rotation.setFormat(C.EF_SENS_VEHIC_FRAME_ROTATION_QUAT);
    const quaternion = rotation.widgets.get(C.EF_SENS_VEHIC_FRAME_ROTATION_QUAT)[0];
    for (const [values, valid] of [[[1, 0, 0, 0.0004], true], [[0.9, 0, 0, 0], false]]) {
        quaternion.cells[0].forEach((cell, i) => type(cell.input, String(values[i])));
        assert.equal(quaternion.errorCount, valid ? 0 : 1, values.join(','));
    }
    assert.equal(quaternion.message, 'The quaternion must be normalized (magnitude of 1).');
});

test('the gyro bias capture sends its sampling duration in milliseconds', async () => {
    const { page, C, screen } = setup((Cmd) => ({ supportedCommands: new Set([Cmd.GYRO_BIAS, Cmd.CAP_GYRO_BIAS]) }),
                                      (method) => (method === 'get' ? { bytes: [0, 0, 0, 0] } : { status: 201, bytes: [] }));
    const bias = widgetOf(build(page, screen).get('IMU-AHRS'), 'InertialConfigBias');
    type(bias.capture.duration.field('seconds').input, '30');
    await bias.capture.run(bias.capture.timeInputValue(), false);
    const post = page.requests.find((r) => r.method === 'post');
    assert.equal(hex(post.body), `${C.CAP_GYRO_BIAS.toString(16).padStart(8, '0')}00007530`);
});

test('an adaptive filter time limit that is no 16-bit whole number is refused at its field and Apply sends nothing',
     async () => {
    const { page, C, screen } = setup((Cmd) => ({ supportedCommands: new Set([Cmd.EF_ADAPTIVE_FILTER_OPTIONS]),
                                                  adaptiveFilterLevels: new Set([0, 1, 2, 3]),
                                                  supportsTimeLimitFilterLevels: true }),
                                      () => ({ status: 201, bytes: [] }), ['Scripts/Quennix.js']);
    const tab = build(page, screen).get('Estimation Filter');
    const options = widgetOf(tab, 'InertialConfigEfAdaptiveFilterOptions');
    tab.readConfig(new Map([[C.EF_ADAPTIVE_FILTER_OPTIONS, { level: 1, timeLimit: 15 }]]));
    const word = 'The input value must be a whole number from 0 to 65535.';
    const cases = [
        // [typed, message, written]
        ['65536', word], ['-1', word], ['2.5', word], ['1e3', '', 1000], ['65535', '', 65535],
    ];
    for (const [typed, message, written] of cases) {
        type(options.timeLimit.field('timeLimit').input, typed);
        assert.equal(options.timeLimit.message, message, typed);
        assert.equal(screen.canApply, message === '', typed);
        assert.equal(screen.applyButton.prop('disabled'), message !== '', typed);
        if (message) {
            assert.equal(screen.message.text(), 'Correct the issue above.');
            await assert.rejects(screen.applyConfig());
        } else {
            assert.equal(screen.manager.configChanges.get(C.EF_ADAPTIVE_FILTER_OPTIONS).timeLimit, written);
        }
    }
    assert.deepEqual(page.requests.filter((request) => request.method === 'post'), []);
});

test('a gyro bias sampling duration finer than a millisecond is refused, not rounded, and Run waits for a valid one',
     async () => {
    const { page, C, screen } = setup((Cmd) => ({ supportedCommands: new Set([Cmd.GYRO_BIAS, Cmd.CAP_GYRO_BIAS]) }),
                                      (method) => (method === 'get' ? { bytes: [0, 0, 0, 0] } : { status: 201, bytes: [] }));
    const capture = widgetOf(build(page, screen).get('IMU-AHRS'), 'InertialConfigBias').capture;
    const input = capture.duration.field('seconds').input;
    type(input, '1.0004');
    assert.equal(capture.duration.message, 'The sampling duration must be a whole number of milliseconds.');
    assert.equal(capture.button.prop('disabled'), true);
    type(input, '1.001');
    assert.equal(capture.duration.errorCount, 0);
    assert.equal(capture.button.prop('disabled'), false);
    await capture.run(capture.timeInputValue(), false);
    const post = page.requests.find((r) => r.method === 'post');
    assert.equal(hex(post.body), `${C.CAP_GYRO_BIAS.toString(16).padStart(8, '0')}000003e9`);
});

function efSetup(features) {
    const context = setup(features);
    const tab = build(context.page, context.screen).get('Estimation Filter');
    return { ...context, tab };
}

test('heading sources are radios when every combination holds one source, check boxes limited to allowed sets', () => {
    const radios = efSetup((C) => ({
        supportedCommands: new Set([C.EF_HEADING_UPDATE_CTRL]),
        headingUpdateOptions: new Set([new Set([0]), new Set([1]), new Set([2])]),
    }));
    const option = radios.page.VEXA.InertialTypes.HeadingUpdateEnableOption;
    const radioControl = widgetOf(radios.tab, 'ICEFAidingControl').heading;
    assert.equal(radioControl.checkboxes, false);
    assert.deepEqual(Array.from(radioControl.options, (o) => o.control.label.text()),
                     ['None', 'Use Magnetometer', 'Use GNSS Velocity Vector']);
    assert.equal(option.NONE, 0);

    const boxes = efSetup(() => ({
        supportedCommands: new Set([radios.C.EF_HEADING_UPDATE_CTRL]),
        headingUpdateOptions: new Set([new Set([option.INTERNAL_MAGNETOMETER, option.INTERNAL_GNSS_ALL]),
                                       new Set([option.EXTERNAL_MESSAGES])]),
    }));
    const control = widgetOf(boxes.tab, 'ICEFAidingControl').heading;
    assert.equal(control.checkboxes, true);
    assert.deepEqual(Array.from(control.options, (o) => o.control.label.text()),
                     ['Use Magnetometer', 'Use GNSS Velocity Vector', 'Use External Heading Messages']);
    const [magnetometer, , external] = control.options;
    magnetometer.control.setChecked(true);
    control.userChange();
    assert.equal(external.control.isEnabled(), false);
    assert.equal(control.errorCount, 0);
});

test('auto heading locks pitch/roll and position/velocity on, and the reference frame relabels the position', () => {
    const { C, tab } = efSetup((Cmd) => ({ supportedCommands: new Set([Cmd.EF_INITIALIZATION_CONFIG]),
                                              headingAligmentMethodsBitfield: 3 }));
    const init = widgetOf(tab, 'ICEFInitializationConfig');
    assert.equal(init.position.field('positionX').label.text(), 'Latitude:');
    init.readConfig(new Map([[C.EF_INITIALIZATION_CONFIG, {
        autoInitialize: true, manualHeading: true, manualAttitude: true, manualPositionVelocity: true,
        autoHeadingAlignmentMethod: 1, heading: 0, pitch: 0, roll: 0, referenceFrame: 1, positionX: 1, positionY: 2,
        positionZ: 3, velocityX: 0, velocityY: 0, velocityZ: 0 }]]));
    assert.equal(init.autoHeading.value, false);
    assert.equal(init.alignment.element.is(':visible'), false);
    assert.equal(init.position.field('positionX').label.text(), 'X: ');
    assert.equal(init.position.field('positionX').unitElement.text(), 'm');
    init.autoHeading.setChecked(true);
    init.applyChain();
    assert.equal(init.autoAttitude.value, true);
    assert.equal(init.autoAttitude.checkbox.isEnabled(), false);
    assert.equal(init.autoPosition.value, true);
    assert.equal(init.autoPosition.checkbox.isEnabled(), false);
    assert.equal(init.attitude.element.is(':visible'), false);
    assert.equal(init.alignment.element.is(':visible'), true);
    assert.deepEqual(Array.from(init.alignment.options, (o) => o.label), ['Dual-Antenna GNSS', 'GNSS Kinematic']);
    init.frame.setValue(2);
    init.relabel();
    assert.equal(init.position.field('positionX').label.text(), 'Lat: ');
    assert.equal(init.velocity.field('velocityX').label.text(), 'North: ');
    const changes = new Map();
    init.addConfig(changes, true);
    assert.equal(changes.get(C.EF_INITIALIZATION_CONFIG).manualHeading, false, 'auto heading is written inverted');
});

test('field magnitude limits, the dip angle\'s zeros, one aiding source, and a GNSS source of 1 without its control', () => {
    const { C, tab, g } = efSetup((Cmd) => ({
        supportedCommands: new Set([Cmd.EF_FIELD_MAGNITUDE_SRC, Cmd.EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE,
                                    Cmd.EF_AIDING_MEASUREMENT_ENABLE, Cmd.EF_HEADING_UPDATE_CTRL]),
        geographicSourceOptions: new Map([[Cmd.EF_FIELD_MAGNITUDE_SRC, new Set([1, 2, 3])]]),
        adaptiveMeasurementModes: new Set([0, 1, 2]),
        aidingMeasurementOptions: new Set([0, 1, 2, 3, 4]),
        headingUpdateOptions: new Set([new Set([0]), new Set([1])]),
    }));
    const geo = widgetOf(tab, 'InertialConfigEfGeographicSource');
    geo.readConfig(new Map([[C.EF_FIELD_MAGNITUDE_SRC, { source: 3, fixed: 0.5 }]]));
    type(geo.rows[0].value.field('fixed').input, '1.2');
    assert.equal(geo.rows[0].value.message, `The input value must be <= 1 ${g('Unit').calCoef_Unit2symbol(
        g('GenericConfig').unitCode('magneticFlux_gauss'))}.`);
    assert.equal(geo.errorCount, 1);

    const adaptive = widgetOf(tab, 'InertialConfigEfAdaptiveMeasurements');
    const dip = adaptive.blocks[0];
    assert.deepEqual(Array.from(dip.mode.options, (o) => o.text), ['Disabled', 'Manual Adaptive']);
    adaptive.readConfig(new Map([[C.EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE, { mode: 1, lowPassFilterCutoff: 1, lowLimit: 9,
        highLimit: 2, lowUncertainty: 9, highUncertainty: 3, minUncertainty: 0.5 }]]));
    type(dip.range.field('highLimit').input, '2.5');
    const changes = new Map();
    adaptive.addConfig(changes);
    assert.deepEqual({ ...changes.get(C.EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE) }, { mode: 1, lowPassFilterCutoff: 1,
        lowLimit: 0, highLimit: 2.5, lowUncertainty: 0, highUncertainty: 3, minUncertainty: 0.5 });

    const aiding = widgetOf(tab, 'InertialConfigEfAidingSource');
    aiding.readConfig(new Map([[C.EF_AIDING_MEASUREMENT_ENABLE, new Map([[0, true], [1, false], [2, true], [3, false],
                                                                           [4, true]])]]));
    aiding.widgets.get(3)[0].checkbox.setChecked(true);
    const sources = new Map();
    aiding.addConfig(sources);
    assert.deepEqual({ ...sources.get(C.EF_AIDING_MEASUREMENT_ENABLE) }, { 3: true });
    const Manager = g('InertialConfigManager');
    assert.equal(hex(new Uint8Array(Manager.generateConfigXdr(sources))).slice(16), '000000010000000300000001');

    const control = widgetOf(tab, 'ICEFAidingControl');
    const aidingChanges = new Map();
    control.addConfig(aidingChanges);
    assert.equal(aidingChanges.get(C.EF_GNSS_SRC_CTRL), 1);
    assert.equal(aidingChanges.get(C.EF_PITCH_ROLL_AID_CTRL), false);
});

test('the installation view hangs the vehicle frame and GNSS 1 under the sensor frame on older devices, hides short ' +
     'lever-arm labels and stops everything it started when closed', () => {
    const listeners = new Map();
    const intervals = new Set();
    const globals = {
        document: { createElement: () => ({ style: {}, className: '', textContent: '' }) },
        addEventListener: (name, handler) => listeners.set(name, handler),
        removeEventListener: (name, handler) => {
            if (listeners.get(name) === handler) {
                listeners.delete(name);
            }
        },
        setInterval: (fn, ms) => {
            const id = { fn, ms };
            intervals.add(id);
            return id;
        },
        clearInterval: (id) => intervals.delete(id),
    };
    const page = loadConfigPage(undefined, [require('node:path').join(__dirname, '..', '..', '..', 'node_modules', 'three',
                                                                      'build', 'three.min.js'), ...TABS], globals);
    const C = page.VEXA.GyxTypes.Command;
    const section = { features: { supportedCommands: new Set([C.EF_SENS_VEHIC_FRAME_OFFSET, C.EF_ANTENNA_OFFSET]) },
                      content: page.jQuery('<div></div>'), verifyConfig() {} };
    let disposed = 0;
    const renderer = { domElement: page.jQuery('<canvas></canvas>')[0], setSize() {}, render() {},
                       dispose: () => { disposed += 1; } };
    const View = page.g('InstallationVisualization');
    const view = new View(section, { rendererFactory: () => renderer });
    assert.equal(view.vehicle.parent, view.sensorFrame);
    assert.equal(view.frames.get('gnss1').parent, view.sensorFrame);
    assert.equal([...intervals][0].ms, 20);
    assert.ok(listeners.has('threeJsThemeChange'));

    const arm = view.leverArms.find((entry) => entry.from === view.frames.get('gnss1'));
    for (const [x, shown] of [[0.2, false], [0.3, true]]) {
        view.readConfig(new Map([[C.EF_ANTENNA_OFFSET, { x, y: 0, z: 0 }]]));
        assert.equal(view.frames.get('gnss1').visible, true);
        assert.equal(arm.label.visible, shown, `a lever arm of ${x} m`);
        assert.equal(arm.label.userData.text, `${x.toFixed(2)}m`);
    }
    view.readConfig(new Map([[C.EF_ANTENNA_OFFSET, { x: 0, y: 0, z: 0 }]]));
    assert.equal(view.frames.get('gnss1').visible, false, 'an antenna at the origin is not shown');

    view.clean();
    assert.equal(intervals.size, 0);
    assert.equal(listeners.has('threeJsThemeChange'), false);
    assert.equal(disposed, 1);
});

test('an aiding frame that changed is written whole in its selected format; its summary has three lines', () => {
    const { page, C, screen } = setup((Cmd) => ({ supportedCommands: new Set([Cmd.AIDING_FRAME_CONFIG]),
                                                  maxAidingRefFrameId: 2 }));
    const frames = widgetOf(build(page, screen).get('Installation'), 'InertialAidingReferenceFrames');
    const read = (id, format) => ({ id, enableErrorTracking: false, format, translation_x: 1, translation_y: 2,
                                    translation_z: 3, euler_roll: 0.1, euler_pitch: 0.2, euler_yaw: 0.3, quat_w: 1,
                                    quat_x: 0, quat_y: 0, quat_z: 0 });
    frames.readConfig(new Map([[C.AIDING_FRAME_CONFIG, new Map([[1, read(1, 1)], [2, read(2, 2)]])]]));
    assert.equal(frames.changed, 0);
    const second = frames.frames[1];
    second.rotation.setFormat(2);
    type(second.widgets.get('frame')[1].field('translation_x').input, '1.5');
    const changes = new Map();
    frames.addConfig(changes);
    const written = changes.get(C.AIDING_FRAME_CONFIG);
    assert.deepEqual([...written.keys()], [2]);
    assert.equal(written.get(2).format, 2);
    assert.equal(written.get(2).translation_x, 1.5);
    assert.equal(written.get(2).quat_w, 1);
    const Manager = page.g('InertialConfigManager');
    const body = hex(new Uint8Array(Manager.generateConfigXdr(changes)));
    assert.equal(body.length, 16 + 8 + 8 * (1 + 1 + 1 + 3 + 4));
    assert.deepEqual(Array.from(page.g('InertialAidingFrame').summary({ ...read(1, 1), enableErrorTracking: true })), [
        'Error Tracking: Enabled', 'Translation: ( 1.00, 2.00, 3.00 )', 'Rotation: Euler Angles (0.10, 0.20, 0.30)']);
    assert.deepEqual(Array.from(page.g('InertialAidingFrame').summary(null)), ['Cannot generate summary.']);
});
