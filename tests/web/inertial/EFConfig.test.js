// The filter initialisation screen with a stand-in sensor: the poll owner, the status display, the reset warning,
// the initial values' checks and what they write, and the external GNSS update.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadConfigPage } = require('./configPage.js');

const SCRIPTS = ['Scripts/ui/devices/ConfigArea.js', 'Scripts/ui/devices/options/inertial/InertialConfigSection.js',
                 'Scripts/ui/devices/options/inertial/InertialConfigSections/EstimationFilterConfig.js',
                 'Scripts/ui/devices/options/inertial/InertialEFConfig.js'];

function setup({ commands = (C) => [C.EF_RESET_FILTER, C.EF_INIT_ATTITUDE, C.EF_INIT_HEADING, C.EF_INITIALIZATION_CONFIG],
                 pollFails = false, setConfig = () => Promise.resolve() } = {}) {
    const page = loadConfigPage(() => ({ status: 200, bytes: [] }), SCRIPTS);
    const g = page.g;
    const C = page.VEXA.GyxTypes.Command;
    const calls = [];
    const sensor = {
        monitoredDataSubscribers: new Set(),
        api_vexaInfo: () => Promise.resolve({ modelNumber: '0000-0000' }),
        api_features: () => Promise.resolve({
            supportedCommands: new Set(commands(C)),
            supportedCategories: new Set([{ inertialCategory: 0x82, sampleRates: new Set(),
                                            channelFields: new Set([0x8210, 0x8205]) }]),
            headingAligmentMethodsBitfield: 0 }),
        api_getConfig: (keys) => {
            calls.push(['read', [...keys]]);
            return Promise.resolve(new Map([[C.EF_INITIALIZATION_CONFIG, { autoInitialize: true, manualHeading: false,
                manualAttitude: false, manualPositionVelocity: false, autoHeadingAlignmentMethod: 0, heading: 0, pitch: 0,
                roll: 0, referenceFrame: 2, positionX: 0, positionY: 0, positionZ: 0, velocityX: 0, velocityY: 0,
                velocityZ: 0 }]]));
        },
        api_addContinuousPollRequest: (owner, fields) => {
            calls.push(['poll', owner, [...fields]]);
            return pollFails ? Promise.reject(new Error('no')) : Promise.resolve();
        },
        api_removeContinuousPollRequest: (owner) => { calls.push(['unpoll', owner]); return Promise.resolve(); },
        api_setConfig: (body) => { calls.push(['write', Buffer.from(new Uint8Array(body.buffer || body))]); return setConfig(); },
        api_resetFilter: () => { calls.push(['reset']); return Promise.resolve(); },
    };
    const screen = new (g('InertialEFConfig'))(page.jQuery('<div></div>'), sensor);
    return { page, g, C, screen, sensor, calls };
}

const statusData = (state, flags, time = 1) => ({ [0x8210]: { 51: new Set([{ value: state, collectedTime: time }]),
                                                              37: new Set([{ value: flags, collectedTime: time }]) } });

test('opening registers "ef-init-reset" for the listed fields and closing removes it', async () => {
    const { screen, calls, sensor } = setup();
    await screen.beforeShow();
    assert.deepEqual(calls.find(([name]) => name === 'poll'), ['poll', 'ef-init-reset', [0x8210, 0x8205]]);
    assert.equal(sensor.monitoredDataSubscribers.size, 2);
    await screen.beforeClose(() => Promise.resolve());
    screen.clean();
    assert.deepEqual(calls.filter(([name]) => name === 'unpoll'), [['unpoll', 'ef-init-reset']]);
    assert.equal(sensor.monitoredDataSubscribers.size, 0);
});

test('status: "Polling status", then the state; a repeated state redraws nothing; a failed registration says so', async () => {
    const { screen } = setup();
    await screen.beforeShow();
    const status = screen.stateWidgets.get('ICEstimationFilterStatus');
    assert.equal(status.stateText.text(), 'Polling status');
    const cases = [[statusData(2, 0), true], [statusData(2, 0, 2), false], [statusData(2, 4, 3), true],
                   [statusData('2', '4', 4), false], [statusData('x', '4', 5), false],
                   [{ [0x8210]: { 51: new Set([{ value: 1, collectedTime: 6 }]) } }, false]];
    for (const [data, redrawn] of cases) {
        assert.equal(status.updateUI(data), redrawn);
    }
    assert.notEqual(status.stateText.text(), 'Polling status');
    assert.equal(screen.stateChanges.get(0x8210), 2);
    const failed = setup({ pollFails: true });
    await failed.screen.beforeShow();
    const failedStatus = failed.screen.stateWidgets.get('ICEstimationFilterStatus');
    assert.equal(failedStatus.stateText.text(), 'Unable to poll status');
    assert.equal(failedStatus.flagsRow.is(':visible'), false);
});

test('the reset warning follows an applied initialisation change while the filter runs, and "Reset" clears it', async () => {
    const { screen, C, calls } = setup();
    await screen.beforeShow();
    await new Promise((resolve) => setImmediate(resolve));
    const status = screen.stateWidgets.get('ICEstimationFilterStatus');
    status.updateUI(statusData(2, 0));
    const init = screen.configWidgets.get('ICEFInitializationConfig');
    init.autoInitialize.checkbox.uncheck();
    assert.equal(screen.canApply, true);
    assert.ok(screen.configChanges.has(C.EF_INITIALIZATION_CONFIG));
    await screen.applyConfig();
    assert.equal(status.resetWarning, true);
    await status.reset();
    assert.equal(status.resetWarning, false);
    assert.ok(calls.some(([name]) => name === 'reset'));
});

test('initial values: limits, an empty pitch, and what is written with and without the check box', async () => {
    const { screen, calls, C } = setup();
    await screen.beforeShow();
    const initial = screen.stateWidgets.get('ICEFSetInitialValues');
    const typeInto = (id, text) => {
        initial.inputs.get(id).val(text);
        initial.inputs.get(id).trigger('input');
    };
    const cases = [['heading', '3.2', 1, true], ['heading', '1.0', 0, false], ['pitch', '1.6', 1, true],
                   ['pitch', '', 0, true], ['pitch', '0.5', 0, false]];
    for (const [id, text, errors, disabled] of cases) {
        typeInto(id, text);
        assert.equal(initial.errorCount, errors, `${id} ${text}`);
        assert.equal(initial.button.prop('disabled'), disabled, `${id} ${text}`);
    }
    await initial.apply();
    let written = calls.filter(([name]) => name === 'write').at(-1)[1];
    assert.deepEqual([written.readUInt32BE(0), written.readUInt32BE(4)], [1, C.EF_INIT_ATTITUDE]);
    assert.deepEqual([8, 12, 16].map((at) => Math.round(written.readFloatBE(at) * 1000) / 1000), [0, 0.5, 1]);
    initial.useAccel.check();
    typeInto('pitch', '');
    await initial.apply();
    written = calls.filter(([name]) => name === 'write').at(-1)[1];
    assert.deepEqual([written.readUInt32BE(0), written.readUInt32BE(4), written.readFloatBE(8)], [1, C.EF_INIT_HEADING, 1]);
});

test('a device with only the heading command shows and writes only the heading', async () => {
    const { screen, calls, C } = setup({ commands: (Cmd) => [Cmd.EF_INIT_HEADING] });
    await screen.beforeShow();
    const initial = screen.stateWidgets.get('ICEFSetInitialValues');
    assert.deepEqual([...initial.inputs.keys()], ['heading']);
    assert.equal(initial.useAccel, null);
    await initial.apply();
    const written = calls.filter(([name]) => name === 'write').at(-1)[1];
    assert.equal(written.readUInt32BE(4), C.EF_INIT_HEADING);
    assert.equal(screen.left.is(':visible'), false);
});

test('the external GNSS update writes all its fields; without its button the time row is hidden', async () => {
    const { screen, calls, g, page, C } = setup();
    await screen.beforeShow();
    const Update = g('ExternalGNSSUpdate');
    const parent = { features: { supportedCommands: new Set([C.EF_EXTERN_GNSS_UPDATE]) }, sensor: screen.sensor,
                     content: page.jQuery('<div></div>'), verifyConfig() {} };
    const update = new Update(parent);
    update.updateTime({ week: 2300, time: 1234.5 });
    await update.send();
    const written = calls.filter(([name]) => name === 'write').at(-1)[1];
    assert.equal(written.readUInt32BE(4), C.EF_EXTERN_GNSS_UPDATE);
    assert.equal(written.readDoubleBE(8), 1234.5);
    assert.equal(written.readUInt32BE(16), 2300);
    assert.equal(written.length, 4 + 4 + 8 + 4 + 24 + 36);
    assert.equal(page.notices.at(-1).title, 'Message Sent');
    const embedded = new Update(parent, false);
    assert.equal(embedded.timeRow.element.is(':visible'), false);
    assert.equal(embedded.sendButton.is(':visible'), false);
});
