// An inertial device as the page knows it: the live-data push and the screens that subscribed to it, and the
// device's own routes (control, features, configuration, packet builder, polling, events, import and export, the
// NTRIP client) with their request layouts and reply decoders.
'use strict';

class InertialSensor extends GyxDevice {
    constructor(name, device, type, label, description) {
        super(name, device, type, label, description);
        this.nodeType = 'inertial';
        this.monitoredDataSubscribers = new Set();
    }

    // ---- live data ----

    // Data field -> identifier string -> the points of the push, in push order. The backend sends them packed, as
    // its pipe to the page carries few bytes a second: per packet [collectedTime, utcTime, point...], per point
    // [field, qualifier, valid 1/0, value] and then specifier, type and value of each identifier. The plain form
    // {data} has them as objects.
    jsonHandler(record) {
        if (this.monitoredDataSubscribers.size === 0) {
            return;
        }
        const monitored = {};
        const add = (field, key, entry) => {
            const byField = monitored[field] ?? (monitored[field] = {});
            (byField[key] ?? (byField[key] = new Set())).add(entry);
        };
        if (record.packets) {
            // Read in place: a fast device pushes thousands of points a second, and every object more per point
            // lengthens the page's collections, which delay the next push.
            for (const packet of record.packets) {
                const collectedTime = packet[0];
                const utcTime = packet[1];
                for (let i = 2; i < packet.length; ++i) {
                    const point = packet[i];
                    const ids = point.length > 4 ? InertialSensor.packedIdentifiers(point) : null;
                    const key = ids ? InertialSensor.buildStdFieldValueIdentifierStr(point[1], ids) : point[1];
                    add(point[0], key, { value: point[3], valid: point[2] === 1, collectedTime, utcTime });
                }
            }
        } else {
            for (const point of record.data || []) {
                const key = InertialSensor.buildStdFieldValueIdentifierStr(point.qualifier, point.addlIdentifiers);
                const { value, valid, collectedTime, utcTime } = point;
                add(point.field, key, { value, valid, collectedTime, utcTime });
            }
        }
        Sensor.notify(this.monitoredDataSubscribers, monitored);
    }

    // The identifiers of a packed point, as the plain form gives them.
    static packedIdentifiers(point) {
        const addlIdentifiers = [];
        for (let i = 4; i + 2 < point.length; i += 3) {
            addlIdentifiers.push({ specifier: point[i], type: point[i + 1], value: point[i + 2] });
        }
        return addlIdentifiers;
    }

    // The qualifier, then "_type-value[-specifier]" per identifier by type; sorts the given list.
    static buildStdFieldValueIdentifierStr(qualifier, addlIdentifiers) {
        if (!addlIdentifiers || addlIdentifiers.length === 0) {
            return qualifier;
        }
        addlIdentifiers.sort((a, b) => a.type - b.type);
        return String(qualifier) + addlIdentifiers.map((id) =>
            `_${id.type}-${id.value}${id.specifier === -1 ? '' : `-${id.specifier}`}`).join('');
    }

    // The fields, once each and in their order, that some supported category offers.
    static filterSupportedDataFields(fields, features) {
        const offered = (field) => [...features.supportedCategories].some(
            (category) => category.channelFields.has(field));
        return [...new Set(fields)].filter(offered);
    }

    // ---- plain requests ----

    api_isActive() {
        return this._get('isActive', (xdr) => xdr.readBool());
    }

    api_saveChannels() {
        return this._post('saveChannels');
    }

    api_setSupportMessageFormat() {
        return this._post('factoryStreaming');
    }

    api_stream() {
        return this._post('stream');
    }

    api_resetFilter() {
        return Sensor.withMessage(this._post('resetFilter'), 'Failed to reset Estimation Filter.');
    }

    api_runFilter() {
        return Sensor.withMessage(this._post('runFilter'), 'Failed to run Estimation Filter.');
    }

    api_loadFactoryDefaultSettings() {
        return Sensor.withMessage(this._post('loadFactoryDefaultSettings'), 'Failed to load factory default settings.');
    }

    api_loadStartupSettings() {
        return Sensor.withMessage(this._post('loadStartupSettings'), 'Failed to load startup settings.');
    }

    api_dataMode(mode) {
        return Sensor.withMessage(this._post('dataMode', (xdr) => xdr.writeUint(mode)),
                                  'Failed to set data collection mode');
    }

    // Why points the device sends are not stored, one text per cause; empty while every point is stored.
    api_getNotStoredReasons() {
        return this._get('notStoredReasons', (xdr) => {
            const reasons = [];
            for (let count = xdr.readUint(); count > 0; --count) {
                reasons.push(xdr.readString());
            }
            return reasons;
        });
    }

    // ---- configuration ----

    api_getConfig(keys) {
        const request = this._request('config');
        for (const key of keys) {
            request.addUrlParameter('key', Number(key));
        }
        return Sensor.withMessage(request.get().then((xdr) => InertialSensor.parseConfig(xdr)),
                                  'Failed to load the Node configuration.');
    }

    // The payloads are the configuration writer's XDR bytes.
    api_verifyConfig(payload) {
        return Sensor.withMessage(
            this._request('config').put(payload).then((xdr) => InertialSensor.parseVerifyConfig(xdr)),
            'Failed to communicate with the Node to verify configuration.');
    }

    api_setConfig(payload) {
        return Sensor.withMessage(this._request('config').post(payload), 'Failed to apply the Node configuration.');
    }

    api_autoCal(payload) {
        return Sensor.withMessage(this._request('autoCal').post(payload), 'Failed to call calibration commands.');
    }

    // The configuration reply: item count, then per item the command id and its value in the command's layout.
    // Every key the backend writes has a reader; a key without one carries no value and stores nothing.
    static parseConfig(xdr) {
        const readers = InertialSensor._configReaders();
        const config = new Map();
        for (let count = xdr.readUint(); count > 0; --count) {
            const key = xdr.readUint();
            const read = readers.get(key);
            if (read) {
                config.set(key, read(xdr));
            }
        }
        return config;
    }

    // {configValid}, and the issues ({id, description}) of an invalid one.
    static parseVerifyConfig(xdr) {
        const result = { configValid: xdr.readBool() };
        if (!result.configValid) {
            result.issues = InertialSensor._readList(
                xdr, () => ({ id: xdr.readUint(), description: xdr.readString() }));
        }
        return result;
    }

    static _configReaders() {
        if (InertialSensor._cache.configReaders) {
            return InertialSensor._cache.configReaders;
        }
        const u = (xdr) => xdr.readUint();
        const b = (xdr) => xdr.readBool();
        const f = (xdr) => xdr.readFloat();
        const d = (xdr) => xdr.readDouble();
        // An object of the named members, each read by its reader in order.
        const record = (...members) => (xdr) => {
            const value = {};
            for (const [name, read] of members) {
                value[name] = read(xdr);
            }
            return value;
        };
        const names = (read, ...list) => list.map((name) => [name, read]);
        const list = (read) => (xdr) => InertialSensor._readList(xdr, () => read(xdr));
        const map = (readValue) => (xdr) => new Map(InertialSensor._readList(xdr, () => [u(xdr), readValue(xdr)]));
        const floats = (count) => (xdr) => Array.from({ length: count }, () => f(xdr));
        const matrix = (xdr) => [floats(3)(xdr), floats(3)(xdr), floats(3)(xdr)];
        const xyz = record(...names(f, 'x', 'y', 'z'));
        const rate = (xdr) => SampleRate.readXdr(xdr);
        const types = VEXA.InertialTypes;
        const trigger = (xdr) => {
            const value = { type: u(xdr) };
            switch (value.type) {
            case types.EventTriggerType.GPIO:
                Object.assign(value, record(['gpioPin', u], ['gpioMode', u])(xdr));
                break;
            case types.EventTriggerType.THRESHOLD:
                Object.assign(value, record(...names(u, 'dataField', 'dataQualifier', 'dataMode'),
                                            ...names(d, 'dataHighThreshold', 'dataLowThreshold'))(xdr));
                break;
            case types.EventTriggerType.COMBINATION: {
                value.comboTriggers = new Set(Sensor.readUintList(xdr));
                value.comboTriggersBitfield = [...value.comboTriggers].reduce(
                    (bits, id) => (bits | (1 << (id - 1))) >>> 0, 0);
                value.comboLogicOperator = u(xdr);
                break;
            }
            default:
                break;
            }
            return value;
        };
        const action = (xdr) => {
            const value = { triggerId: u(xdr), type: u(xdr) };
            if (value.type === types.EventActionType.GPIO) {
                Object.assign(value, record(['gpioPin', u], ['gpioMode', u])(xdr));
            } else if (value.type === types.EventActionType.MESSAGE) {
                value.dataSampleRate = rate(xdr);
                value.dataClass = u(xdr);
                value.dataFields = new Set(Sensor.readUintList(xdr));
            }
            return value;
        };
        const gpio = (xdr) => {
            const pins = new Map();
            const count = u(xdr);
            for (let pin = 1; pin <= count; ++pin) {
                const id = u(xdr);
                pins.set(id, { pin, feature: u(xdr), behavior: u(xdr), pinMode: u(xdr) });
            }
            return pins;
        };
        const messageFormat = map(record(['streamingActive', b], ['activeChannels', (xdr) => new Set(
            InertialSensor._readList(xdr, () => ({ channelField: u(xdr), sampleRate: rate(xdr) })))]));
        const rows = [
            [u, 'EF_GNSS_SRC_CTRL', 'EF_VEHIC_DYNAMICS_MODE', 'PPS_SOURCE'],
            [b, 'EF_PITCH_ROLL_AID_CTRL', 'EF_ALTITUDE_AID_CTRL', 'EF_AUTO_INIT_CTRL', 'CONING_SCULLING',
             'GNSS_ASSIST_FIX_CONTROL', 'GNSS_RTK_CONFIG', 'EF_VERTICAL_GYRO_CONSTRAINT',
             'EF_WHEELED_VEHICLE_CONSTRAINT', 'AIDING_ECHO_CONTROL'],
            [record(['enabled', b], ['maxOffsetError', f]), 'EF_GNSS_ANTENNA_LEVER_ARM_CAL'],
            [record(['noise', f]), 'EF_PRESS_ALT_NOISE_STD_DEV'],
            [xyz, 'EF_ANTENNA_OFFSET', 'EF_SENS_VEHIC_FRAME_OFFSET', 'EF_MAG_NOISE_STD_DEV', 'EF_GRAVITY_NOISE_STD_DEV',
             'EF_ACCEL_WHT_NSE_STD_DEV', 'EF_GYRO_WHT_NSE_STD_DEV', 'EF_HARD_IRON_OFFSET_PROCESS_NOISE', 'ACCEL_BIAS',
             'GYRO_BIAS', 'MAG_HARD_IRON_OFFSET', 'EF_SPEED_MEASUREMENT_OFFSET', 'EF_LEVER_ARM_OFFSET_REF'],
            [record(...names(f, 'betaX', 'betaY', 'betaZ', 'noiseX', 'noiseY', 'noiseZ')),
             'EF_ACCEL_BIAS_MODEL_PARAMS', 'EF_GYRO_BIAS_MODEL_PARAMS'],
            [record(...names(f, 'roll', 'pitch', 'yaw')), 'EF_SENS_VEHIC_FRAME_ROTATION_EULER',
             'EF_SENS_VEHIC_FRAME_TRANSFORM_EULER'],
            [floats(4), 'EF_SENS_VEHIC_FRAME_ROTATION_QUAT', 'EF_SENS_VEHIC_FRAME_TRANSFORM_QUAT'],
            [matrix, 'EF_SOFT_IRON_OFFSET_PROCESS_NOISE', 'MAG_SOFT_IRON_MATRIX', 'EF_SENS_VEHIC_FRAME_ROTATION_DCM',
             'EF_SENS_VEHIC_FRAME_TRANSFORM_DCM'],
            [record(['enabled', b], ['threshold', f]), 'EF_ZERO_VEL_UPDATE_CTRL', 'EF_ZERO_ANG_RATE_UPDATE_CTRL'],
            [map(record(['type', u], ['baudRate', u])), 'COMM_PORT_SPEED', 'UART_BAUD_RATE'],
            [record(['level', f], ['timeLimit', f]), 'EF_ADAPTIVE_FILTER_OPTIONS'],
            [record(['enabled', b], ['scaling', f], ['unc', f]), 'ODOMETER_SETTINGS'],
            [gpio, 'GPIO_CONFIGURATION'],
            [record(['source', u], ['fixed', f]), 'EF_INCLINATION_SRC', 'EF_DECLINATION_SRC', 'EF_FIELD_MAGNITUDE_SRC'],
            [record(...names(b, 'useInternalMagnetometer', 'useInternalGNSSVelocityVector',
                             'useExternalHeadingMessages')), 'EF_HEADING_UPDATE_CTRL'],
            [record(...names(b, 'gyroBias', 'accelBias', 'gyroSF', 'accelSF', 'gnssAnt', 'hardIron', 'softIron')),
             'EF_BIAS_EST_CTRL'],
            [record(...names(b, 'enableSBAS', 'enableRanging', 'enableCorrectionData', 'applyIntegrityInfo'),
                    ['satellitePRNs', list(u)]), 'GNSS_SBAS_SETTINGS'],
            [record(['availableChannels', u], ['maxChannels', u], ['constellations', (xdr) => new Set(list(record(
                ['id', u], ['enabled', b], ['reservedChannels', u], ['maxChannels', u], ['enableL1SAIF', b]))(xdr))]),
             'GNSS_CONSTELLATION_SETTINGS'],
            [record(...names(u, 'gps', 'glonass', 'galileo', 'beidou')), 'GNSS_SIGNAL_CONFIG'],
            [record(['mode', u], ...names(f, 'lowPassFilterCutoff', 'lowLimit', 'highLimit', 'lowUncertainty',
                                          'highUncertainty', 'minUncertainty')),
             'EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE', 'EF_MAG_MAGNITUDE_ERR_ADAPT_MEASURE',
             'EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE'],
            [record(['enabled', b], ...names(d, 'latitude', 'longitude', 'altitude')), 'EF_SET_REF_POSITION'],
            [map(record(['applyLowPassFilter', b], ['manualBandwidthConfig', b], ['cutoffFrequency', f])),
             'LOWPASS_FILTER_SETTINGS', 'LOWPASS_ANTIALIASING_FILTER'],
            [record(['northEnabled', b], ['northSeconds', f], ['upEnabled', b], ['upSeconds', f]),
             'COMPLEMENTARY_FILTER_SETTINGS'],
            [map(u), 'SENSOR_RANGE', 'EVENT_CONTROL'],
            [map(b), 'CONTINUOUS_DATA_STREAM', 'EF_AIDING_MEASUREMENT_ENABLE'],
            [record(...names(b, 'autoInitialize', 'manualHeading', 'manualAttitude', 'manualPositionVelocity'),
                    ['autoHeadingAlignmentMethod', u], ...names(f, 'heading', 'pitch', 'roll'), ['referenceFrame', u],
                    ...names(d, 'positionX', 'positionY', 'positionZ'),
                    ...names(f, 'velocityX', 'velocityY', 'velocityZ')),
             'EF_INITIALIZATION_CONFIG'],
            [map(xyz), 'EF_MULTI_ANTENNA_OFFSET'],
            [record(['autoConfig', b], ['referenceFrame', u], ...names(d, 'x', 'y', 'z')), 'EF_RELATIVE_POSITION_REF'],
            [map(trigger), 'EVENT_TRIGGER_CONFIGURATION'],
            [map(action), 'EVENT_ACTION_CONFIGURATION'],
            [messageFormat, 'MESSAGE_FORMAT'],
            [(xdr) => new Set(list(record(['sentenceType', u], ['talkerId', u], ['dataSource', u],
                                          ['sampleRate', rate]))(xdr)), 'NMEA_MESSAGE_FORMAT'],
            [map((xdr) => {
                const frame = { enableErrorTracking: b(xdr), format: u(xdr) };
                for (const name of ['translation_x', 'translation_y', 'translation_z', 'euler_roll', 'euler_pitch',
                                    'euler_yaw', 'quat_w', 'quat_x', 'quat_y', 'quat_z']) {
                    frame[name] = f(xdr);
                }
                return frame;
            }), 'AIDING_FRAME_CONFIG'],
        ];
        const readers = new Map();
        for (const [read, ...keys] of rows) {
            for (const key of keys) {
                readers.set(VEXA.GyxTypes.Command[key], read);
            }
        }
        // The frame's id is its key as well.
        const frames = readers.get(VEXA.GyxTypes.Command.AIDING_FRAME_CONFIG);
        readers.set(VEXA.GyxTypes.Command.AIDING_FRAME_CONFIG, (xdr) => {
            const read = frames(xdr);
            for (const [id, frame] of read) {
                read.set(id, { id, ...frame });
            }
            return read;
        });
        InertialSensor._cache.configReaders = readers;
        return readers;
    }

    static _cache = { configReaders: null };

    // ---- features ----

    api_features() {
        return this._get('features', (xdr) => InertialSensor.parseFeatures(xdr));
    }

    api_eventFeatures() {
        return this._get('eventFeatures', (xdr) => InertialSensor.parseEventFeatures(xdr));
    }

    // The command ids the device lists.
    api_supportedCommands() {
        return this._get('features', (xdr) => {
            InertialSensor.readCategories(xdr);
            return Sensor.readUintList(xdr);
        });
    }

    static _readList(xdr, read) {
        const list = [];
        for (let count = xdr.readUint(); count > 0; --count) {
            list.push(read());
        }
        return list;
    }

    // The categories of a features reply: data class, its rates and its channel fields.
    static readCategories(xdr) {
        return new Set(InertialSensor._readList(xdr, () => ({
            inertialCategory: xdr.readUint(),
            sampleRates: new Set(InertialSensor._readList(xdr, () => SampleRate.readXdr(xdr))),
            channelFields: new Set(Sensor.readUintList(xdr)),
        })));
    }

    static parseFeatures(xdr) {
        const types = VEXA.InertialTypes;
        const features = {
            supportedCategories: InertialSensor.readCategories(xdr),
            supportedCommands: new Set(Sensor.readUintList(xdr)),
            gnssReceivers: new Set(InertialSensor._readList(xdr, () => (
                { id: xdr.readUint(), targetDataClass: xdr.readUint(), description: xdr.readString() }))),
            aidingMeasurementOptions: new Set(Sensor.readUintList(xdr)),
            aidingSummaryOutputTypes: new Set(Sensor.readUintList(xdr)),
            ppsOptions: { source: new Set(Sensor.readUintList(xdr)), output: new Set() },
        };
        const heading = types.HeadingUpdateEnableOption;
        features.headingUpdateOptions = new Set(InertialSensor._readList(xdr, () => {
            const flags = [[xdr.readBool(), heading.INTERNAL_MAGNETOMETER], [xdr.readBool(), heading.INTERNAL_GNSS_ALL],
                           [xdr.readBool(), heading.EXTERNAL_MESSAGES]];
            const options = new Set(flags.filter(([on]) => on).map(([, option]) => option));
            return options.size ? options : new Set([heading.NONE]);
        }));
        features.headingAligmentMethodsBitfield = xdr.readUint();
        const estimation = types.EstimationControlOptions;
        features.estimationControlOptions = new Set(
            ['ENABLE_GYRO_BIAS_ESTIMATION', 'ENABLE_ACCEL_BIAS_ESTIMATION', 'ENABLE_GYRO_SCALE_FACTOR_ESTIMATION',
             'ENABLE_ACCEL_SCALE_FACTOR_ESTIMATION', 'ENABLE_GNSS_ANTENNA_OFFSET_ESTIMATION',
             'ENABLE_HARD_IRON_AUTO_CALIBRATION', 'ENABLE_SOFT_IRON_AUTO_CALIBRATION']
                .filter(() => xdr.readBool()).map((name) => estimation[name]));
        features.vehicleModeTypes = new Set(Sensor.readUintList(xdr));
        features.adaptiveMeasurementModes = new Set(Sensor.readUintList(xdr));
        const levels = Sensor.readUintList(xdr);
        features.adaptiveFilterLevels = new Set(levels);
        features.supportsTimeLimitFilterLevels = levels.length > 2;
        features.supportsFirmwareUpgrade = xdr.readBool();
        features.gpioConfig = { physicalPinCount: 0, pins: new Map() };
        const pinCount = xdr.readUint();
        if (pinCount > 0) {
            features.gpioConfig.physicalPinCount = xdr.readUint();
            for (let pin = 0; pin < pinCount; ++pin) {
                const id = xdr.readUint();
                const physicalPinId = xdr.readUint();
                const pinFeatures = new Map();
                for (let count = xdr.readUint(); count > 0; --count) {
                    const feature = xdr.readUint();
                    const behaviors = new Map();
                    for (let inner = xdr.readUint(); inner > 0; --inner) {
                        const behavior = xdr.readUint();
                        behaviors.set(behavior, Sensor.readUintList(xdr));
                    }
                    pinFeatures.set(feature, behaviors);
                }
                features.gpioConfig.pins.set(id, { physicalPinId, pinFeatures });
            }
        }
        features.commPortInfo = new Set(InertialSensor._readList(
            xdr, () => ({ type: xdr.readUint(), id: xdr.readUint() })));
        features.sensorRanges = new Map(InertialSensor._readList(xdr, () => [
            xdr.readUint(),
            new Set(InertialSensor._readList(xdr, () => ({ id: xdr.readUint(), range: xdr.readFloat() })))]));
        const commands = VEXA.GyxTypes.Command;
        features.geographicSourceOptions = new Map(
            ['EF_DECLINATION_SRC', 'EF_INCLINATION_SRC', 'EF_FIELD_MAGNITUDE_SRC'].map(
                (name) => [commands[name], new Set(Sensor.readUintList(xdr))]));
        features.supportsNorthCompensation = xdr.readBool();
        features.supportedGnssSources = new Set(Sensor.readUintList(xdr));
        features.supportedGnssSignalConfigurations = new Map(InertialSensor._readList(xdr, () => [
            xdr.readUint(), Sensor.readUintList(xdr)]));
        const maxMessages = xdr.readUint();
        const sentenceFormats = new Map(InertialSensor._readList(xdr, () => [
            xdr.readUint(), { dataSources: new Set(Sensor.readUintList(xdr)), talkerIdRequired: xdr.readBool() }]));
        features.supportedNmeaMessageFormats = { sentenceFormats, maxMessages };
        features.supportsNmeaIn = xdr.readBool();
        features.maxAidingRefFrameId = xdr.readUint();
        return features;
    }

    static parseEventFeatures(xdr) {
        const pairs = () => new Map(InertialSensor._readList(xdr, () => [xdr.readUint(), xdr.readUint()]));
        const features = { maxTriggers: xdr.readUint(), triggerTypes: pairs(), maxActions: xdr.readUint(),
                           actionTypes: pairs(), dataTriggerInfo: new Map() };
        for (let classes = xdr.readUint(); classes > 0; --classes) {
            const dataClass = xdr.readUint();
            if (!features.dataTriggerInfo.has(dataClass)) {
                features.dataTriggerInfo.set(dataClass, new Map());
            }
            const fields = features.dataTriggerInfo.get(dataClass);
            for (let count = xdr.readUint(); count > 0; --count) {
                const field = xdr.readUint();
                if (!fields.has(field)) {
                    fields.set(field, new Map());
                }
                for (const [qualifier, unit] of pairs()) {
                    fields.get(field).set(qualifier, unit);
                }
            }
        }
        return features;
    }

    // ---- packet builder ----

    // One hand-built command ({rowID, descriptorSet, fieldDescriptor, functionSelector, responseDescriptor,
    // fields: [{type, value}]}, a hexadecimal field's value a list of numbers) and the device's raw reply. Every
    // value but hex travels as a four-byte float: an integer it cannot hold exactly is refused before sending.
    api_sendPacket(packet) {
        const inexact = packet.fields.find(({ type, value }) => /int/.test(type) && Number.isFinite(value) &&
                                          Math.fround(Math.trunc(value)) !== Math.trunc(value));
        if (inexact) {
            return Promise.reject(new QuennixError(
                'Packet not sent', `${inexact.value} is too large to be sent exactly as ${inexact.type}.`));
        }
        return this._post('packetBuilder', (xdr) => InertialSensor.writePacketRequest(xdr, packet))
            .then((xdr) => InertialSensor.parsePacketReply(xdr));
    }

    static writePacketRequest(xdr, packet) {
        for (const item of [packet.rowID, packet.descriptorSet, packet.fieldDescriptor, packet.functionSelector,
                            packet.responseDescriptor, packet.fields.length]) {
            xdr.writeUint(item);
        }
        for (const { type, value } of packet.fields) {
            xdr.writeString(type);
            if (type === 'hex') {
                Sensor.writeUintList(xdr, value);
            } else {
                xdr.writeFloat(value);
            }
        }
    }

    static parsePacketReply(xdr) {
        const reply = { rowID: xdr.readUint(), ackNack: xdr.readUint() !== 0, errorMsg: '',
                        replyData: new Uint8Array(0) };
        if (!reply.ackNack) {
            reply.errorMsg = xdr.readString();
        }
        try {
            reply.replyData = Uint8Array.from(xdr.readOpaqueData());
        } catch (error) {
            reply.errorMsg = `Error: ${error.message}`;
        }
        // The bytes to show, in hexadecimal.
        reply.displayBytes = Array.from(reply.replyData, (byte) => byte.toString(16).toUpperCase().padStart(2, '0'));
        return reply;
    }

    // ---- polling ----

    // Data class -> channel fields, polled once each.
    static buildPollRequestXdr(request) {
        return Sensor.payload((xdr) => {
            const classes = [...(request instanceof Map ? request : Object.entries(request))];
            xdr.writeUint(classes.length);
            for (const [dataClass, fields] of classes) {
                xdr.writeUint(Number(dataClass));
                Sensor.writeUintList(xdr, fields);
            }
        });
    }

    api_pollData(request) {
        return Sensor.withMessage(this._request('poll').post(InertialSensor.buildPollRequestXdr(request)),
                                  'Failed to poll data.');
    }

    // The backend polls the fields and pushes them through jsonHandler until the owner takes its request back.
    api_addContinuousPollRequest(ownerId, fields) {
        return Sensor.withMessage(this._post('continuousPollRequest', (xdr) => {
            xdr.writeString(ownerId);
            Sensor.writeUintList(xdr, fields);
        }), 'Failed to add continuous poll request.');
    }

    api_removeContinuousPollRequest(ownerId) {
        return Sensor.withMessage(this._request('continuousPollRequest').delete(
            Sensor.payload((xdr) => xdr.writeString(ownerId))), 'Failed to remove continuous poll request.');
    }

    // ---- events ----

    // Trigger id -> active; no ids asks for every supported trigger.
    api_eventActive(triggerIds = new Set()) {
        const request = this._request('eventActive');
        for (const id of triggerIds) {
            request.addUrlParameter('id', Number(id));
        }
        return Sensor.withMessage(request.get().then((xdr) => InertialSensor.parseEventActive(xdr)),
                                  'Failed to get Event Active status.');
    }

    static _readFlagMap(xdr) {
        const flags = new Map();
        for (let count = xdr.readUint(); count > 0; --count) {
            const id = xdr.readUint();
            flags.set(id, xdr.readBool());
        }
        return flags;
    }

    static parseEventActive(xdr) {
        return InertialSensor._readFlagMap(xdr);
    }

    // ---- import and export ----

    // Command id -> whether it was read, for the file beside a binary recording or one the user saves.
    api_exportConfigFile(fileName) {
        const version = quennix.version;
        return Sensor.withMessage(this._post('importExportConfig', (xdr) => {
            xdr.writeString(fileName);
            xdr.writeUint(version.major);
            xdr.writeUint(version.minor);
            xdr.writeUint(version.patch);
        }).then((xdr) => InertialSensor.parseImportExportConfigResponse(xdr)),
                                  'Failed to export inertial node configuration.');
    }

    // Command id -> packet texts: replays them, answering command id -> accepted.
    api_importConfigFile(commands) {
        return Sensor.withMessage(this._put('importExportConfig', (xdr) => {
            xdr.writeUint(commands.size);
            for (const [id, packets] of commands) {
                xdr.writeUint(id);
                xdr.writeUint(packets.length);
                packets.forEach((packet) => xdr.writeString(packet));
            }
        }).then((xdr) => InertialSensor.parseImportExportConfigResponse(xdr)),
                                  'Failed to communicate with the Node to import configuration from file.');
    }

    static parseImportExportConfigResponse(xdr) {
        return InertialSensor._readFlagMap(xdr);
    }

    // What the record-binary dialog needs to know about the device: whether a message format is configured, any
    // stream is off or the device idles, and whether it offers the support channels. What cannot be read counts
    // as unknown: not configured, no support channels.
    readRecordingReadiness() {
        const C = VEXA.GyxTypes.Command;
        const unknown = { configured: false, anyDisabled: false, idle: false, factoryStreaming: false };
        const features = this.features ? Promise.resolve(this.features) : this.api_features().catch(() => null);
        const formats = this.api_getConfig([C.MESSAGE_FORMAT]).then((config) => config.get(C.MESSAGE_FORMAT))
            .catch(() => null);
        return Promise.all([formats, features]).then(([format, known]) => {
            const classes = format instanceof Map ? [...format.values()] : [];
            const commands = known && known.supportedCommands ? known.supportedCommands : new Set();
            return {
                ...unknown,
                configured: classes.some((entry) => entry.activeChannels && entry.activeChannels.size > 0),
                anyDisabled: classes.some((entry) => !entry.streamingActive),
                idle: this.lastKnownState !== null && this.lastKnownState === VEXA.DeviceState.idle,
                factoryStreaming: commands.has(C.FACTORY_STREAMING),
            };
        });
    }

    // ---- NTRIP client ----

    _ntrip(requestType) {
        return this._request('ntripClient').addUrlParameter('requestType', requestType);
    }

    api_ntripClientState() {
        return this._ntrip('status').get().then((xdr) => ({
            connected: xdr.readBool(),
            paused: xdr.readBool(),
            status: xdr.readString(),
            hasError: xdr.readBool(),
            dataAge: xdr.readFloat(),
        }));
    }

    api_getNtripMountpoints(host, port) {
        // The host goes into the query: only what a host name may hold.
        const safeHost = encodeURIComponent(String(host));
        return this._ntrip('mountpoint').addUrlParameter('host', safeHost).addUrlParameter('hostPort', Number(port))
            .get().then((xdr) => {
                const count = xdr.readUint();
                const list = [];
                for (let i = 0; i < count; ++i) {
                    list.push(xdr.readString());
                }
                return { numMountpoints: count, mountpointList: list };
            });
    }

    api_startNtripClient(settings) {
        return this._post('ntripClient', (xdr) => {
            xdr.writeString(settings.host);
            xdr.writeUint(Number(settings.hostPort));
            xdr.writeString(settings.endpoint);
            xdr.writeString(settings.username);
            xdr.writeString(settings.password);
            xdr.writeString(settings.devicePort);
            xdr.writeUint(Number(settings.deviceBaud));
        });
    }

    api_closeNtripConnection() {
        return this._request('ntripClient').delete();
    }

    api_pauseNtripClientStreaming() {
        return this._request('ntripClient').put(Sensor.payload((xdr) => xdr.writeBool(false)));
    }

    api_resumeNtripClientStreaming() {
        return this._request('ntripClient').put(Sensor.payload((xdr) => xdr.writeBool(true)));
    }

    api_saveNtripClientSettings(text) {
        return this._post('ntripClientSettings', (xdr) => xdr.writeString(text));
    }

    api_loadNtripClientSettings() {
        return this._request('ntripClientSettings').get().then((xdr) => xdr.readString());
    }
}
Object.freeze(InertialSensor);
