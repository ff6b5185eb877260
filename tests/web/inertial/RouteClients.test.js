// Every route client of the inertial, RTK and displacement page objects against golden bytes: the URL with its
// version and parameters, the request body, and the object decoded from a reply; the failure texts; the feature
// and packet-builder decoders.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadModels, xdrBytes, hex, plain } = require('./support.js');

const U = (value) => ['Uint', value];
const I = (value) => ['Int', value];
const B = (value) => ['Bool', value];
const S = (value) => ['String', value];
const F = (value) => ['Float', value];
const D = (value) => ['Double', value];
const O = (value) => ['OpaqueData', new Uint8Array(value)];

const INERTIAL = 'inertial-9990.00001';
const BASE = `http://127.0.0.1:1/Quennix/devices/local/sensors/${INERTIAL}`;

// Calls `call` on a fresh object of `kind` whose every request is answered with `reply` (items or a function).
async function run(kind, call, reply = []) {
    let models;
    models = loadModels(() => ({ status: 200, bytes: xdrBytes(models.context, reply) }));
    const sensor = new (models.g(kind))(INERTIAL, models.device, kind, '', '');
    const result = await call(sensor, models);
    return { result, requests: models.requests, models };
}

test('every route client: URL, request bytes and decoded reply', async () => {
    const time = [U(0x12345678), U(0x9abcdef0)];
    const info = [S('9990-0001'), U(1), U(2), U(3), S('9990.00001'), S('lot'), S('name'), S('opts')];
    const infoObject = { modelNumber: '9990-0001', major: 1, minor: 2, patch: 3, serialNumber: '9990.00001',
                         lotNumber: 'lot', modelName: 'name', deviceOptions: 'opts' };
    const all = ['InertialSensor', 'RTKDevice', 'DisplacementSensor'];
    const gyx = ['InertialSensor', 'RTKDevice'];
    // [kinds, call, method, route and query, request items, reply items, decoded]
    const cases = [
        [all, (s) => s.api_ping(), 'get', 'ping', [], [B(true)], true],
        [all, (s) => s.api_setTimeout(250), 'post', 'timeout', [U(250)], [U(200)], 200],
        [all, (s) => s.api_getTimeout(), 'get', 'timeout', [], [U(300)], 300],
        [all, (s) => s.api_testLatency(), 'get', 'testLatency', [], [B(true), U(12)], { pingSuccess: true, latency: 12 }],
        [all, (s) => s.api_lastCommunication(), 'get', 'lastCommunication', [], [B(true), ...time, U(2)],
         { time: { msw: 0x12345678, lsw: 0x9abcdef0 }, state: 2 }],
        [all, (s) => s.api_lastCommunication(), 'get', 'lastCommunication', [], [B(false), ...time, U(255)],
         { time: { msw: null, lsw: null }, state: 255 }],
        [gyx, (s) => s.api_vexaInfo(), 'get', 'vexaInfo', [], [...info, S('cert.pdf')],
         { ...infoObject, calReportUrl: 'cert.pdf' }],
        [['DisplacementSensor'], (s) => s.api_vexaInfo(), 'get', 'vexaInfo', [], info, infoObject],
        [gyx, (s) => s.api_completeFirmwareInfo(), 'get', 'firmwareInfo', [],
         [U(2), U(1), B(true), U(1), U(2), U(3), U(4), B(false), U(0), U(0), U(0)],
         { 1: { valid: true, major: 1, minor: 2, patch: 3 }, 4: { valid: false, major: 0, minor: 0, patch: 0 } }],
        [gyx, (s) => s.api_setUARTBaudRate(115200, true), 'post', 'uartBaudRate', [U(115200), B(true)], [], undefined],
        [gyx, (s) => s.api_getUARTBaudRate(), 'get', 'uartBaudRate', [], [U(921600)], 921600],
        [all, (s) => s.api_saveRawByteState(), 'get', 'recordBinary', [], [B(true), B(false), S('/tmp/a.bin')],
         { fileOpen: true, recording: false, filepath: '/tmp/a.bin' }],
        [all, (s) => s.api_startSaveRawBytes('/tmp/a.bin'), 'post', 'recordBinary', [B(true), S('/tmp/a.bin')], [],
         undefined],
        [all, (s) => s.api_stopSaveRawBytes(), 'post', 'recordBinary', [B(false)], [], undefined],
        [all, (s) => s.api_pauseSaveRawBytes(), 'put', 'recordBinary', [B(false)], [], undefined],
        [all, (s) => s.api_resumeSaveRawBytes(), 'put', 'recordBinary', [B(true)], [], undefined],
        [all, (s) => s.api_idle(), 'post', 'idle', [], [], undefined],
        [all, (s) => s.api_resume(), 'post', 'resume', [], [], undefined],
        [gyx, (s) => s.api_reset(), 'post', 'reset', [], [], undefined],
        [all, (s) => s.api_getConnection(), 'get', 'connection', [], [B(true), B(true), S('/dev/ttyACM0'), U(1)],
         { connectionManaged: true, isConnected: true, connectionInfo: '/dev/ttyACM0', type: 1 }],
        [all, (s) => s.api_getConnection(), 'get', 'connection', [], [B(false), B(false)],
         { connectionManaged: false, isConnected: false, connectionInfo: null }],
        [all, (s) => s.api_inactivateConnection(), 'delete', 'connection', [], [], undefined],
        [all, (s) => s.api_reactivateConnection(), 'post', 'connection', [], [], undefined],
        [gyx, (s) => s.api_saveSettingsAsStartup(), 'post', 'saveSettingsAsStartup', [B(true)], [], undefined],
        [gyx, (s) => s.api_saveSettingsAsStartup([0x0C37, 0x0D10]), 'post', 'saveSettingsAsStartup',
         [B(false), U(2), U(0x0C37), U(0x0D10)], [], undefined],
        // The bootloader's "not found" is -1.
        [gyx, (s) => s.api_getCommunicationMode(), 'get', 'communicationMode', [], [I(-1), B(true), B(false)],
         { communicationMode: -1, inBootloader: true, receiverRecoveryNeeded: false }],
        [gyx, (s, m) => s.api_initFirmwareUpgrade(new (m.g('Map'))([[3, new (m.g('Uint8Array'))([1, 2, 3])], ['x', [9]]])),
         'post', 'firmwareUpgrade', [U(1), U(3), O([1, 2, 3])], [I(4), F(0.5)], { status: 4, percentComplete: 0.5 }],
        [gyx, (s) => s.api_statusFirmwareUpgrade(), 'get', 'firmwareUpgrade', [], [I(0xff), F(0)],
         { status: 0xff, percentComplete: 0 }],
        [gyx, (s) => s.api_cancelFirmwareUpgrade(), 'delete', 'firmwareUpgrade', [], [I(1), F(25)],
         { status: 1, percentComplete: 25 }],
        [gyx, (s) => s.api_runFirmware(), 'post', 'runFirmware', [], [], undefined],
        [gyx, (s, m) => s.api_startPortPassthrough({ type: m.VEXA.Connection.Type.serial, port: '/dev/ttyS1',
                                                     baudRate: 9600 }),
         'post', 'dataPassthrough', [U(0), S('/dev/ttyS1'), U(9600)], [], undefined],
        [gyx, (s, m) => s.api_startPortPassthrough({ type: m.VEXA.Connection.Type.tcp, ip: '127.0.0.1', port: 5000 }),
         'post', 'dataPassthrough', [U(1), S('127.0.0.1'), U(5000)], [], undefined],
        [gyx, (s) => s.api_stopPortPassthrough(), 'delete', 'dataPassthrough', [], [], undefined],
        [['RTKDevice'], (s) => s.api_rtkResetModem(), 'post', 'rtkResetModem', [], [], undefined],
        [['RTKDevice'], (s) => s.api_features(), 'get', 'features', [], [U(2), U(0x0101), U(0x0F01), B(true), B(false)],
         { supportedCommands: [0x0101, 0x0F01], supportsFirmwareUpgrade: true, supportsModemReset: false,
           supportsNmeaIn: true }],
        [['DisplacementSensor'], (s) => s.api_features(), 'get', 'features', [],
         [U(1), U(0x90), U(2), U(1), U(100), U(2), U(0), U(1), U(0x9001), U(1), U(0x1101)],
         { supportedCategories: [{ inertialCategory: 0x90, sampleRates: [{ rateType: 1, samples: 100 },
                                                                         { rateType: 4, samples: 0 }],
                                   channelFields: [0x9001] }], supportedCommands: [0x1101] }],
        [['DisplacementSensor'], (s) => s.api_setDeviceTime(), 'post', 'deviceTime', [], [], undefined],
        [['InertialSensor'], (s) => s.api_isActive(), 'get', 'isActive', [], [B(true)], true],
        [['InertialSensor'], (s) => s.api_saveChannels(), 'post', 'saveChannels', [], [], undefined],
        [['InertialSensor'], (s) => s.api_setSupportMessageFormat(), 'post', 'factoryStreaming', [], [], undefined],
        [['InertialSensor'], (s) => s.api_stream(), 'post', 'stream', [], [], undefined],
        [['InertialSensor'], (s) => s.api_getConfig([0x0C37]), 'get', 'config&key=3127', [],
         [U(1), U(0x0C37), F(1), F(2), F(3)], { 3127: { x: 1, y: 2, z: 3 } }],
        [['InertialSensor'], (s) => s.api_getConfig([1, 2]), 'get', 'config&key=1&key=2', [], [U(0)], {}],
        [['InertialSensor'], (s) => s.api_verifyConfig(new Uint8Array([0, 0, 0, 0]).buffer), 'put', 'config',
         [U(0)], [B(false), U(1), U(7), S('too fast')], { configValid: false, issues: [{ id: 7, description: 'too fast' }] }],
        [['InertialSensor'], (s) => s.api_setConfig(new Uint8Array([0, 0, 0, 0]).buffer), 'post', 'config', [U(0)], [],
         undefined],
        [['InertialSensor'], (s) => s.api_autoCal(new Uint8Array([0, 0, 0, 1]).buffer), 'post', 'autoCal', [U(1)], [],
         undefined],
        [['InertialSensor'], (s) => s.api_loadFactoryDefaultSettings(), 'post', 'loadFactoryDefaultSettings', [], [],
         undefined],
        [['InertialSensor'], (s) => s.api_loadStartupSettings(), 'post', 'loadStartupSettings', [], [], undefined],
        [['InertialSensor'], (s) => s.api_resetFilter(), 'post', 'resetFilter', [], [], undefined],
        [['InertialSensor'], (s) => s.api_runFilter(), 'post', 'runFilter', [], [], undefined],
        [['InertialSensor'], (s) => s.api_ntripClientState(), 'get', 'ntripClient&requestType=status', [],
         [B(true), B(false), S('ok'), B(false), F(1.5)],
         { connected: true, paused: false, status: 'ok', hasError: false, dataAge: 1.5 }],
        [['InertialSensor'], (s) => s.api_getNtripMountpoints('caster.local', 2101), 'get',
         'ntripClient&requestType=mountpoint&host=caster.local&hostPort=2101', [], [U(2), S('A'), S('B')],
         { numMountpoints: 2, mountpointList: ['A', 'B'] }],
        [['InertialSensor'], (s) => s.api_startNtripClient({ host: 'h', hostPort: 2101, endpoint: 'e', username: 'u',
                                                             password: 'p', devicePort: '/dev/ttyS2', deviceBaud: 9600 }),
         'post', 'ntripClient', [S('h'), U(2101), S('e'), S('u'), S('p'), S('/dev/ttyS2'), U(9600)], [], undefined],
        [['InertialSensor'], (s) => s.api_closeNtripConnection(), 'delete', 'ntripClient', [], [], undefined],
        [['InertialSensor'], (s) => s.api_pauseNtripClientStreaming(), 'put', 'ntripClient', [B(false)], [], undefined],
        [['InertialSensor'], (s) => s.api_resumeNtripClientStreaming(), 'put', 'ntripClient', [B(true)], [], undefined],
        [['InertialSensor'], (s) => s.api_saveNtripClientSettings('{"host":"h"}'), 'post', 'ntripClientSettings',
         [S('{"host":"h"}')], [], undefined],
        [['InertialSensor'], (s) => s.api_loadNtripClientSettings(), 'get', 'ntripClientSettings', [], [S('{}')], '{}'],
        [['InertialSensor'], (s, m) => s.api_pollData(new (m.g('Map'))([[0x80, new Set([0x8004, 0x8005])], [0x82, [0x8210]]])),
         'post', 'poll', [U(2), U(0x80), U(2), U(0x8004), U(0x8005), U(0x82), U(1), U(0x8210)], [], undefined],
        [['InertialSensor'], (s) => s.api_addContinuousPollRequest('00001-status-quickview', [0x8004]), 'post',
         'continuousPollRequest', [S('00001-status-quickview'), U(1), U(0x8004)], [], undefined],
        [['InertialSensor'], (s) => s.api_removeContinuousPollRequest('owner'), 'delete', 'continuousPollRequest',
         [S('owner')], [], undefined],
        [['InertialSensor'], (s) => s.api_dataMode(2), 'post', 'dataMode', [U(2)], [], undefined],
        [['InertialSensor'], (s) => s.api_exportConfigFile('/tmp/c.json'), 'post', 'importExportConfig',
         [S('/tmp/c.json'), U(3), U(2), U(1)], [U(1), U(0x0C37), B(true)], { 3127: true }],
        [['InertialSensor'], (s) => s.api_importConfigFile(new Map([[0x0C37, ['75 65', '01']]])), 'put',
         'importExportConfig', [U(1), U(0x0C37), U(2), S('75 65'), S('01')], [U(1), U(0x0C37), B(false)],
         { 3127: false }],
        [['InertialSensor'], (s) => s.api_eventActive(), 'get', 'eventActive', [], [U(2), U(1), B(true), U(2), B(false)],
         { 1: true, 2: false }],
        [['InertialSensor'], (s) => s.api_eventActive(new Set([2, 5])), 'get', 'eventActive&id=2&id=5', [],
         [U(0)], {}],
    ];
    for (const [kinds, call, method, route, request, reply, decoded] of cases) {
        for (const kind of kinds) {
            const { result, requests, models } = await run(kind, call, reply);
            const name = `${kind} ${route} ${method}`;
            assert.equal(requests.length, 1, name);
            const [routeName, ...query] = route.split('&');
            assert.equal(requests[0].url, `${BASE}/${routeName}?version=1${query.map((q) => `&${q}`).join('')}`, name);
            assert.equal(requests[0].method, method, name);
            assert.equal(hex(requests[0].body), hex(xdrBytes(models.context, request)), name);
            if (decoded === undefined) {
                assert.ok(result === undefined || typeof result.readUint === 'function', name);
            } else {
                assert.deepEqual(plain(result), decoded, name);
            }
        }
    }
});

test('failures to reach the device get the text of what failed; other failures pass unchanged', async () => {
    const texts = [
        [(s) => s.api_saveSettingsAsStartup(), 'Failed to save current settings as startup settings.'],
        [(s) => s.api_getConfig([1]), 'Failed to load the Node configuration.'],
        [(s) => s.api_verifyConfig(new ArrayBuffer(4)), 'Failed to communicate with the Node to verify configuration.'],
        [(s) => s.api_setConfig(new ArrayBuffer(4)), 'Failed to apply the Node configuration.'],
        [(s) => s.api_autoCal(new ArrayBuffer(4)), 'Failed to call calibration commands.'],
        [(s) => s.api_loadFactoryDefaultSettings(), 'Failed to load factory default settings.'],
        [(s) => s.api_loadStartupSettings(), 'Failed to load startup settings.'],
        [(s) => s.api_resetFilter(), 'Failed to reset Estimation Filter.'],
        [(s) => s.api_runFilter(), 'Failed to run Estimation Filter.'],
        [(s) => s.api_pollData(new Map()), 'Failed to poll data.'],
        [(s) => s.api_addContinuousPollRequest('o', []), 'Failed to add continuous poll request.'],
        [(s) => s.api_removeContinuousPollRequest('o'), 'Failed to remove continuous poll request.'],
        [(s) => s.api_dataMode(1), 'Failed to set data collection mode'],
        [(s) => s.api_exportConfigFile('f'), 'Failed to export inertial node configuration.'],
        [(s) => s.api_importConfigFile(new Map()), 'Failed to communicate with the Node to import configuration from file.'],
        [(s) => s.api_eventActive(), 'Failed to get Event Active status.'],
    ];
    for (const [code, rewritten] of [['500-013', true], ['503-001', false]]) {
        for (const [call, text] of texts) {
            const models = loadModels(() => ({ status: 500, json: { errorcode: code, message: 'device said no' } }));
            const sensor = new (models.g('InertialSensor'))(INERTIAL, models.device, 'inertial', '', '');
            const error = await call(sensor).then(() => null, (caught) => caught);
            assert.ok(error instanceof models.g('QuennixError'), text);
            assert.equal(error.apiErrorCode, code, text);
            if (rewritten) {
                assert.equal(error.message, text);
            } else {
                assert.notEqual(error.message, text);
            }
        }
    }
    // Calls without a text of their own pass a communication failure on as it came.
    const models = loadModels(() => ({ status: 500, json: { errorcode: '500-013', message: 'device said no' } }));
    const sensor = new (models.g('InertialSensor'))(INERTIAL, models.device, 'inertial', '', '');
    const plainError = await sensor.api_ping().catch((caught) => caught);
    const expected = await new (models.g('RTKDevice'))(INERTIAL, models.device, 'rtk', '', '').api_ping()
        .catch((caught) => caught);
    assert.equal(plainError.message, expected.message);
});

test('features: GPIO, adaptive levels, heading and estimation options, event features with a repeated class', () => {
    const models = loadModels();
    const { context, g, VEXA } = models;
    const InertialSensor = g('InertialSensor');
    const decoder = (items) => new (g('XdrDecode'))(Uint8Array.from(xdrBytes(context, items)).buffer);
    const tail = (gpio, levels) => [
        U(1), U(0x80), U(1), U(2), U(0), U(1), U(0x8004), // one category, an event rate
        U(1), U(0x0C37), // commands
        U(1), U(1), U(0x91), S('Receiver 1'),
        U(1), U(3), U(1), U(4), U(1), U(2),
        U(2), B(true), B(false), B(true), B(false), B(false), B(false), // heading options
        U(0x0F),
        B(true), B(false), B(false), B(false), B(false), B(false), B(true),
        U(1), U(2), U(1), U(1),
        ...levels,
        B(true),
        ...gpio,
        U(1), U(1), U(2),
        U(1), U(1), U(1), U(3), F(8),
        U(1), U(2), U(1), U(1), U(1), U(0),
        B(true), U(1), U(5), U(1), U(1), U(1), U(3),
        U(4), U(1), U(1), U(2), U(2), U(3), B(true),
        B(false), U(3),
    ];
    const noGpio = InertialSensor.parseFeatures(decoder(tail([U(0)], [U(3), U(0), U(1), U(2)])));
    const heading = VEXA.InertialTypes.HeadingUpdateEnableOption;
    const estimation = VEXA.InertialTypes.EstimationControlOptions;
    assert.deepEqual(plain(noGpio), {
        supportedCategories: [{ inertialCategory: 0x80, sampleRates: [{ rateType: 4, samples: 0 }], channelFields: [0x8004] }],
        supportedCommands: [0x0C37],
        gnssReceivers: [{ id: 1, targetDataClass: 0x91, description: 'Receiver 1' }],
        aidingMeasurementOptions: [3], aidingSummaryOutputTypes: [4], ppsOptions: { source: [2], output: [] },
        headingUpdateOptions: [[heading.INTERNAL_MAGNETOMETER, heading.EXTERNAL_MESSAGES], [heading.NONE]],
        headingAligmentMethodsBitfield: 0x0F,
        estimationControlOptions: [estimation.ENABLE_GYRO_BIAS_ESTIMATION, estimation.ENABLE_SOFT_IRON_AUTO_CALIBRATION],
        vehicleModeTypes: [2], adaptiveMeasurementModes: [1], adaptiveFilterLevels: [0, 1, 2],
        supportsTimeLimitFilterLevels: true, supportsFirmwareUpgrade: true,
        gpioConfig: { physicalPinCount: 0, pins: {} },
        commPortInfo: [{ type: 1, id: 2 }],
        sensorRanges: { 1: [{ id: 3, range: 8 }] },
        geographicSourceOptions: { [VEXA.GyxTypes.Command.EF_DECLINATION_SRC]: [2],
                                   [VEXA.GyxTypes.Command.EF_INCLINATION_SRC]: [1],
                                   [VEXA.GyxTypes.Command.EF_FIELD_MAGNITUDE_SRC]: [0] },
        supportsNorthCompensation: true, supportedGnssSources: [5], supportedGnssSignalConfigurations: { 1: [3] },
        supportedNmeaMessageFormats: { maxMessages: 4,
                                       sentenceFormats: { 1: { dataSources: [2, 3], talkerIdRequired: true } } },
        supportsNmeaIn: false, maxAidingRefFrameId: 3,
    });
    const withGpio = InertialSensor.parseFeatures(decoder(tail(
        [U(1), U(4), U(1), U(7), U(1), U(2), U(1), U(3), U(2), U(1), U(5)], [U(2), U(0), U(1)])));
    assert.deepEqual(plain(withGpio.gpioConfig), { physicalPinCount: 4, pins: { 1: { physicalPinId: 7,
                                                                                     pinFeatures: { 2: { 3: [1, 5] } } } } });
    assert.equal(withGpio.supportsTimeLimitFilterLevels, false);

    const events = InertialSensor.parseEventFeatures(decoder([
        U(6), U(2), U(1), U(4), U(2), U(2), U(5), U(1), U(2), U(3),
        U(2),
        U(0x80), U(1), U(0x8004), U(1), U(1), U(10),
        U(0x80), U(2), U(0x8004), U(1), U(2), U(11), U(0x8005), U(1), U(3), U(12),
    ]));
    assert.deepEqual(plain(events), {
        maxTriggers: 6, triggerTypes: { 1: 4, 2: 2 }, maxActions: 5, actionTypes: { 2: 3 },
        dataTriggerInfo: { 128: { [0x8004]: { 1: 10, 2: 11 }, [0x8005]: { 3: 12 } } },
    });
    assert.deepEqual(plain(InertialSensor.filterSupportedDataFields([0x8005, 0x8004, 0x8004], noGpio)), [0x8004]);
});

test('packet builder: rows as the route reads them, integers a float cannot hold refused, replies', async () => {
    // The screen's row rules, loaded beside the models.
    const builder = { scripts: ['Scripts/ui/devices/options/inertial/InertialPacketBuilder.js'],
                      globals: { OptionScreen: class {} } };
    const row = (Builder, fields, response = ['', false]) => ({
        rowID: 4, descriptorSet: Builder.descriptorSetOf('0C'), fieldDescriptor: Builder.fieldDescriptorOf('37'),
        functionSelector: Builder.functionSelectorOf('1'), responseDescriptor: Builder.responseDescriptorOf(...response),
        fields: Builder.fieldValuesOf(fields) });
    const head = (count, response = 0) => [U(4), U(0x0C), U(0x37), U(1), U(response), U(count)];
    const cases = [
        [[{ type: 'hex', text: '0A0b' }], ['', false], [...head(1), S('hex'), U(2), U(10), U(11)]],
        [[{ type: 'hex', text: '0A zz 1' }], ['', false], [...head(1), S('hex'), U(2), U(10), U(1)]],
        [[{ type: 'uint8', text: '3' }], ['12', true], [...head(1, 18), S('uint8'), F(3)]],
        [[{ type: 'uint8', text: '3' }], ['12', false], [...head(1), S('uint8'), F(3)]],
        [[{ type: 'uint8', text: '3' }, { type: 'float', text: '' }], ['', false], head(0)],
        [[{ type: 'uint32', text: '16777216' }, { type: 'bool', text: 'true' }], ['', false],
         [...head(2), S('uint32'), F(16777216), S('bool'), F(1)]],
    ];
    for (const [fields, response, request] of cases) {
        let models;
        models = loadModels(() => ({ status: 200, bytes: xdrBytes(models.context, [U(4), U(1), O([0x0B, 0xFF])]) }),
                            builder);
        const Builder = models.g('PacketBuilder');
        const sensor = new (models.g('InertialSensor'))(INERTIAL, models.device, 'inertial', '', '');
        const reply = await sensor.api_sendPacket(row(Builder, fields, response));
        assert.equal(hex(models.requests[0].body), hex(xdrBytes(models.context, request)), JSON.stringify(fields));
        assert.equal(models.requests[0].url, `${BASE}/packetBuilder?version=1`);
        assert.deepEqual([reply.rowID, reply.ackNack, reply.errorMsg, [...reply.replyData]], [4, true, '', [0x0B, 0xFF]]);
    }
    // 16777217 would arrive as 16777216: refused before anything is sent; a float may lose digits.
    for (const [type, text, refused] of [['uint32', '16777217', true], ['uint64', '4294967295', true],
                                         ['int32', '-16777217', true], ['float', '16777217', false],
                                         ['uint32', '16777216.5', false]]) {
        const models = loadModels(() => ({ status: 200, bytes: xdrBytes(models.context, [U(4), U(1), O([])]) }),
                                  builder);
        const Builder = models.g('PacketBuilder');
        const sensor = new (models.g('InertialSensor'))(INERTIAL, models.device, 'inertial', '', '');
        const error = await sensor.api_sendPacket(row(Builder, [{ type, text }])).then(() => null, (caught) => caught);
        assert.equal(error !== null, refused, `${type} ${text}`);
        assert.equal(models.requests.length, refused ? 0 : 1, `${type} ${text}`);
        if (refused) {
            assert.match(error.message, new RegExp(`${text}.*${type}`));
        }
    }

    const { context, g } = loadModels();
    const decode = (items) => g('InertialSensor').parsePacketReply(new (g('XdrDecode'))(
        Uint8Array.from(xdrBytes(context, items)).buffer));
    const nack = decode([U(2), U(0), S('NACK 3'), O([1])]);
    assert.deepEqual([nack.ackNack, nack.errorMsg, [...nack.replyData]], [false, 'NACK 3', [1]]);
    // The reply bytes claim more than there is.
    const broken = decode([U(2), U(1), U(8), U(0)]);
    assert.deepEqual([broken.ackNack, [...broken.replyData]], [true, []]);
    assert.match(broken.errorMsg, /^Error: ./);
});

test('RTK status by the word\'s version, whatever the model', async () => {
    const first = [B(false), U(0), U(1), U(2), U(3), U(4)];
    const later = [B(false), U(1), U(2), U(3), I(-70), U(4), U(0), U(1), U(0), U(1), U(0), U(1)];
    const cases = [
        [first, { unavailable: false, version: 0, platformState: 1, controllerStatusCode: 2, platformStatusCode: 3,
                  signalQuality: 4 }],
        [later, { unavailable: false, version: 1, modemState: 2, connectionType: 3, rssi: -70, signalQuality: 4,
                  towerChangeIndicator: 0, nmeaTimeout: 1, serverTimeout: 0, rtcmTimeout: 1, deviceOutOfRange: 0,
                  correctionsUnavailable: 1 }],
    ];
    for (const [reply, expected] of cases) {
        const { result, requests } = await run('RTKDevice', (s) => s.api_rtkStatusFlags(), reply);
        assert.deepEqual(plain(result), expected);
        assert.deepEqual(requests.map((request) => request.url), [`${BASE}/rtkStatusFlags?version=1`]);
    }
});

test('at start every listed inertial device is asked to store its data; one that refuses stops neither the others nor the start', async () => {
    const models = loadModels((method, url) => ({ status: url.includes('/refusing/') ? 500 : 201, bytes: [] }));
    const { g, device } = models;
    for (const name of ['first', 'refusing', 'last']) {
        device.sensors[name] = new (g('InertialSensor'))(name, device, 'inertial', '', '');
    }
    device.sensors.other = new (g('DisplacementSensor'))('other', device, 'displacement', '', '');
    await device.resetInertialDataModes();
    assert.deepEqual(models.requests.map((r) => [r.method, r.url.replace(/^.*\/sensors\//, ''), hex(r.body)]), [
        ['post', 'first/dataMode?version=1', '00000000'],
        ['post', 'refusing/dataMode?version=1', '00000000'],
        ['post', 'last/dataMode?version=1', '00000000'],
    ]);
});
