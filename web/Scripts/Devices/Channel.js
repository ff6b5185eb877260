// The page's channel of a sensor: its identity, URL and streams, and the helpers that turn the device library's
// channel names into readable names, a sort order, nested folders, and readable decodings of status values.
'use strict';

class ChannelInfo {
    constructor(displayName, sortValue) {
        this.displayName = displayName;
        this.sortValue = sortValue;
        Object.freeze(this);
    }
}
Object.freeze(ChannelInfo);

class Channel {
    constructor(name, sensor, label = null, description = null) {
        this.name = name;
        this.sensor = sensor;
        this.label = label === '' ? null : label;
        this.description = description === '' ? null : description;
        this.streams = {};
        this.hidden = false;
        this.lowLimit = null;
        this.highLimit = null;
        this.active = false;
        Object.seal(this);
    }

    get globalId() {
        return this.sensor.globalId + this.name;
    }

    baseUrl(canUseCloudUrl = false) {
        return `${this.sensor.device.baseUrl(canUseCloudUrl)}/sensors/${this.sensor.name}/channels/${this.name}`;
    }

    // A stream of one of the types that has data.
    applicable(streamTypes) {
        return streamTypes.some((type) => this.streams[type] && this.streams[type].hasData);
    }

    static mask2id(mask) {
        let bits = 0;
        let position = 0;
        for (let bit = 0; bit < 32; ++bit) {
            if ((mask >>> bit) & 1) {
                bits += 1;
                position = bit + 1;
            }
        }
        if (bits !== 1) {
            throw new Error(`Unable to generate ChannelId for channelMask: ${mask}'`);
        }
        return `ch${position}`;
    }

    get prettyName() {
        return this.label ? this.label : Channel.prettyName(this.name);
    }

    static _dataName(name) {
        const nested = {};
        Channel.isInertialNested(name, nested);
        return { dataName: nested.isNested ? nested.dataName : name, title: nested.title };
    }

    static prettyName(name, includeCategory = true) {
        const { dataName, title } = Channel._dataName(name);
        const info = Channel.CHANNEL_INFOS[dataName];
        if (info) {
            return title && includeCategory ? `${title}: ${info.displayName}` : info.displayName;
        }
        const ids = Channel.CHAN_ID_REGEX;
        const degree = Unit.UNICODE.DEGREE;
        let match = ids.RAW_ANGLE_STRAIN.exec(name);
        if (match) {
            return `Raw Angle Strain (${match[1]}${degree})`;
        }
        match = ids.DAMAGE_STRUCTURAL_HEALTH.exec(name);
        if (match) {
            return `Damage (${match[1]}${degree})`;
        }
        match = ids.STRUCTURAL_HEALTH.exec(name);
        if (match) {
            return `Histogram (${match[1]}${degree})`;
        }
        match = ids.RSSI_BASE.exec(name);
        if (match) {
            return `RSSI (Base ${match[1]})`;
        }
        if (ids.RSSI_NODE.test(name)) {
            return 'RSSI (Node)';
        }
        return name;
    }

    get sortValue() {
        const info = Channel.CHANNEL_INFOS[Channel._dataName(this.name).dataName];
        if (info) {
            return info.sortValue;
        }
        for (const [pattern, value] of Channel.REGEX_SORT_VALUES) {
            const match = pattern.exec(this.name);
            if (match) {
                return value + (match[1] === undefined ? 0 : Number(match[1]));
            }
        }
        if (this.sensor && this.sensor.device && this.sensor.device.local) {
            console.error(`unquantifiable channel name: ${this.name}`);
        }
        return NaN;
    }

    static isDerived(name) {
        const match = /^ch(\d+)_(rms|peakToPeak|ips|mmps|crestFactor|mean)$/.exec(name);
        return Boolean(match) && Number(match[1]) >= 1 && Number(match[1]) <= 16 && !match[1].startsWith('0');
    }

    static isDiagnostic(name) {
        return name.includes('rssi_base-') || name.includes('rssi_node') || Channel.DIAGNOSTIC_NAMES.has(name);
    }

    // Fills result with dataName, isNested, key (the folder path) and title; see the folder rules below.
    static isInertialNested(name, result = {}) {
        const notNested = () => Object.assign(result, { dataName: name, isNested: false, key: '', title: '' });
        const parts = name.split('_');
        if (parts.length === 1 || Channel.isDerived(name) || Channel.isDiagnostic(name) || parts[0] === 'vuv') {
            return notNested();
        }
        const keys = [];
        const titles = [];
        const last = [];
        let dataName = null;
        let afterTitle = false;
        for (let i = 0; i < parts.length; ++i) {
            const part = parts[i];
            if (i === parts.length - 1) {
                if (dataName === null) {
                    dataName = part;
                }
                break;
            }
            const base = part.split('-')[0];
            if (Object.prototype.hasOwnProperty.call(Channel.NESTED_LABELS, base)) {
                let keyPart = base;
                let titlePart = Channel.NESTED_LABELS[part] || Channel.NESTED_LABELS[base];
                const modifier = {};
                if (Channel.modifyNestedLevel(part, modifier)) {
                    if (modifier.last) {
                        last.push(modifier);
                        afterTitle = true;
                        continue;
                    }
                    keyPart = modifier.key;
                    titlePart = modifier.title;
                }
                keys.push(keyPart);
                titles.push(titlePart);
                afterTitle = true;
            } else if (afterTitle && /^\d+$/.test(part)) {
                keys[keys.length - 1] += `_${part}`;
                titles[titles.length - 1] += ` ${part}`;
                afterTitle = false;
            } else if (dataName === null) {
                dataName = part;
                afterTitle = false;
            } else {
                return notNested();
            }
        }
        for (const modifier of last) {
            keys.push(modifier.key);
            titles.push(modifier.title);
        }
        return Object.assign(result, { dataName: dataName, isNested: keys.length > 0,
                                       key: keys.join('/'), title: titles.join(' ') });
    }

    // Whether a name part changes its folder: "<base>-<id>" parts get the id as their folder, some bases go
    // under a common folder, and uncertainty parts go last.
    static modifyNestedLevel(part, modifier) {
        let modified = false;
        const dash = part.indexOf('-');
        const base = dash === -1 ? part : part.slice(0, dash);
        const identifier = dash === -1 ? null : part.slice(dash + 1);
        modifier.key = base;
        modifier.title = Channel.NESTED_LABELS[base] || base;
        modifier.last = false;
        if (identifier !== null) {
            modifier.title = identifier.toUpperCase();
            modifier.key = `${base}/${modifier.title}`;
            modified = true;
        }
        switch (base) {
        case 'gnssBase':
            if (identifier !== null) {
                modifier.key = `gnssStations/${identifier}`;
            }
            break;
        case 'sat':
            if (identifier !== null) {
                modifier.key = `satellites/${identifier}`;
            }
            break;
        case 'sig':
            if (identifier !== null) {
                modifier.key = `gnssSignals/${identifier}`;
            }
            break;
        case 'rf':
            // A bare "rf" has no identifier to name its folder; it keeps its own key.
            modifier.key = identifier === null ? 'rf' : modifier.title;
            modified = true;
            break;
        case 'uncert':
        case 'unc':
            modifier.last = true;
            modified = true;
            break;
        default:
            break;
        }
        return modified;
    }

    // A readable decoding of a status channel's value, null when the channel has none; bit fields only when
    // asked for, as lines with a note first.
    static statusValueLookup(model, channelName, value, bitFieldValues = false, dependency = -1) {
        if (typeof value !== 'number' || Number.isNaN(value)) {
            return null;
        }
        const option = Channel._statusOption(model, channelName, value, dependency);
        if (!option) {
            return null;
        }
        const labels = option.labels || {};
        const raw = option.hex ? `0x${value.toString(16).toUpperCase()}` : String(value);
        const note = option.note ? option.note(value) : `Raw value: ${raw}`;
        if (!option.bitField) {
            const label = labels[value];
            return label === undefined ? null : `${label} (${value})`;
        }
        if (!bitFieldValues) {
            return null;
        }
        const [falseLabel, trueLabel] = option.trueFalse || ['N', 'Y'];
        const lines = [];
        const keys = Object.keys(labels).filter((k) => /^\d+$/.test(k)).map(Number).sort((a, b) => a - b);
        for (const k of keys) {
            if (Utils.isMultiBitMask(k)) {
                let field = Utils.getMaskedBitfieldValue(k, value);
                if (option.negationMask && (k & option.negationMask)) {
                    field = -field;
                }
                const sub = option.subFields && option.subFields[k];
                let text = String(field);
                if (sub && sub.bitField) {
                    text = Object.keys(sub.labels || {}).filter((b) => /^\d+$/.test(b)).map(Number)
                        .filter((b) => (field & b) !== 0).map((b) => sub.labels[b]).join(', ');
                } else if (sub && sub.labels && sub.labels[field] !== undefined) {
                    text = sub.labels[field];
                }
                lines.push(`${labels[k]}: ${text}`);
            } else if (option.allBits) {
                lines.push(`${labels[k]}: ${(value & k) ? trueLabel : falseLabel}`);
            } else if (value & k) {
                lines.push(labels[k]);
            }
        }
        if (lines.length > 0 || option.alwaysFormat) {
            return [note, ...lines];
        }
        return null;
    }

    static _statusOption(model, channelName, value, dependency) {
        for (const [key, options] of Channel._statusDefinitions()) {
            if (!channelName.includes(key)) {
                continue;
            }
            for (const option of options) {
                if (option.models && !option.models.includes(model)) {
                    continue;
                }
                if (option.dependency && !option.dependency.includes(dependency)) {
                    continue;
                }
                if (option.version && option.version.value !== Utils.getMaskedBitfieldValue(option.version.mask,
                                                                                              value)) {
                    continue;
                }
                return option;
            }
        }
        return null;
    }

    // The definition table, built from the constants document on each lookup's first need.
    static _statusDefinitions() {
        const cache = Channel._STATUS_CACHE;
        if (cache.table && cache.labels === VEXA_LABELS) {
            return cache.table;
        }
        const L = VEXA_LABELS;
        const T = L.InertialTypes || {};
        const N = VEXA.InertialTypes || {};
        const models = VEXA.GyxModels.NodeModel;
        const set = (...names) => names.map((name) => models[name]);
        const setA = set('node_opx_ey7', 'node_opx_pw7_ahrs', 'node_opx_pw7_ar', 'node_opx_jp7_ahrs', 'node_opx_jp7_ar',
                         'node_opx_jp7_ins', 'node_opx_pw7_ins');
        const setB = set('node_opx_ey7', 'node_opx_pw7_ahrs', 'node_opx_pw7_ar', 'node_opx_pw7_ins');
        const setC = set('node_opx_pw7_ahrs', 'node_opx_pw7_ar', 'node_opx_pw7_ins');
        const ey7 = set('node_opx_ey7');
        const state = (N.FilterState || {});
        const merged = (...tables) => Object.assign({}, ...tables.map((table) => table || {}));
        const sub = (names, labelTable, field) => {
            const fields = {};
            for (const [name, labels] of names) {
                if (field[name] !== undefined) {
                    fields[field[name]] = labels;
                }
            }
            return fields;
        };
        const binary = (title, bytes) => (v) => `${title}${Utils.numberToBinaryStr(v, bytes)}`;
        const bit = (labels, more = {}) => ({ bitField: true, labels, ...more });
        const enumOf = (labels) => ({ labels });
        const aidingSignals = (() => {
            const fields = {};
            for (const name of ['GPS', 'GLONASS', 'GALILEO', 'BEIDOU']) {
                const mask = (N.GnssAidingStatus || {})[name];
                if (mask !== undefined) {
                    const label = (T.GnssAidingStatus || {})[mask];
                    fields[mask] = { bitField: true, labels: (T.GnssSignals || {})[label] };
                }
            }
            return fields;
        })();
        const rtkV1 = N.RtkStatusFlags_v1 || {};
        const rtk = N.RtkStatusFlags || {};
        const table = [
            ['estFilterState', [{ models: setA, ...enumOf(T.FilterStateElbran) }, enumOf(T.FilterState)]],
            ['estFilterDynamicsMode', [{ models: ey7, labels: { 1: 'Default' } }, enumOf(T.VehicleModeTypes)]],
            ['diagnostic_state', [enumOf(L.DeviceState)]],
            ['diagnostic_lowBatteryFlag', [enumOf((L.WirelessTypes || {}).BatteryStatus)]],
            ['diagnostic_externalPower', [enumOf((L.WirelessTypes || {}).ExternalPowerIndicator)]],
            ['estFilterStatusFlags', [
                { models: setA, ...bit(T.FilterStatusElbran, {
                    subFields: sub([['FILTERSTATUS_CONDITION', { labels: T.FilterConditionElbran }]], null,
                                   N.FilterStatusElbran || {}) }) },
                { dependency: [state.INIT], ...bit(T.FilterStatusInitialization) },
                { dependency: [state.RUNNING_SLN_VALID, state.RUNNING_SLN_ERROR], ...bit(T.FilterStatusRunning) },
                bit(T.FilterStatusRunning, { note: (v) => `* Assumes filter is running. Raw value: ${v} *` }),
            ]],
            ['gnssFixFlags', [bit(T.GnssFixFlags)]],
            ['gnssFixType', [enumOf(T.GnssFixType)]],
            ['estDualAntennaStatus_fixType', [enumOf(T.DualAntennaFixType)]],
            ['estDualAntennaStatus_status', [bit(T.DualAntennaStatus, { allBits: true })]],
            ['svi_flags', [bit(T.SpaceVehicleFlags)]],
            ['sensorState', [enumOf(T.SensorState)]],
            ['antennaState', [enumOf(T.AntennaState)]],
            ['antennaPower', [enumOf(T.AntennaPower)]],
            ['dgnss_baseStationStatus', [enumOf(T.DgnssBaseStatus)]],
            ['estHeadingSource', [bit(T.HeadingSource)]],
            ['gnssAiding_att_status', [bit(T.GnssAidingStatus, { allBits: true, subFields: aidingSignals })]],
            ['gnssAiding_pos_status', [bit(T.GnssAidingStatus, { allBits: true, subFields: aidingSignals })]],
            ['aidingSummary_status', [bit(T.AidingMeasurementStatus)]],
            ['rawObs_signalQuality', [enumOf(T.GnssSignalQuality)]],
            ['rtkCorrStatus_status', [bit(T.RtkCorrectionsStatus, { allBits: true })]],
            ['rtkStatusFlags', [
                { version: { mask: 0xC0000000, value: 0 }, ...bit(T.RtkStatusFlags_v1, { allBits: true, hex: true,
                    subFields: sub([['CONTROLLER_STATE', { labels: T.RtkControllerState_v1 }],
                                    ['PLATFORM_STATE', { labels: T.RtkPlatformState_v1 }],
                                    ['CONTROLLER_STATUS_CODE', { labels: T.RtkControllerStatusCode_v1 }],
                                    ['PLATFORM_STATUS_CODE', { labels: T.RtkPlatformStatusCode_v1 }],
                                    ['RESET_REASON', { labels: T.RtkResetReasons_v1 }],
                                    ['SIGNAL_QUALITY', { labels: T.RtkSignalQuality }]], null, rtkV1) }) },
                { version: { mask: 0xC0000000, value: 1 }, ...bit(T.RtkStatusFlags, { allBits: true, hex: true,
                    negationMask: 0xFF00,
                    subFields: sub([['MODEM_STATE', { labels: T.RtkModemState }],
                                    ['CONNECTION_TYPE', { labels: T.RtkConnectionType }],
                                    ['SIGNAL_QUALITY', { labels: T.RtkSignalQuality }]], null, rtk) }) },
            ]],
            ['overrangeStatus', [bit(T.OverrangeStatusAxes, { note: () => 'Overranged Axes:', alwaysFormat: true })]],
            ['gpioState', [bit(T.GpioPinBitfield, { allBits: true, trueFalse: [(T.GpioPinStateLabels || {})[0],
                                                                             (T.GpioPinStateLabels || {})[1]] })]],
            ['ppsValid', [enumOf(L.ValidInvalid)]],
            ['jammingState', [enumOf(T.JammingState)]],
            ['spoofingState', [enumOf(T.SpoofingState)]],
            ['system_bitGeneral', [{ models: setB, ...bit(T.ContinuousBIT_System_General, { hex: true,
                alwaysFormat: true, note: binary('Built-In Test Byte 0: ', 1) }) }]],
            ['system_bitProcess', [
                { models: setC, ...bit(merged(T.ContinuousBIT_System_Process, T.PW7ContinuousBIT_System_Process), {
                    hex: true, alwaysFormat: true, note: binary('Built-In Test Bytes 2-3: ', 2) }) },
                { models: ey7, ...bit(merged(T.ContinuousBIT_System_Process, T.EY7ContinuousBIT_System_Process), {
                    hex: true, alwaysFormat: true, note: binary('Built-In Test Bytes 2-3: ', 2) }) },
            ]],
            ['imu_bitGeneral', [{ models: setB, ...bit(T.ContinuousBIT_IMU_General, { hex: true, alwaysFormat: true,
                note: binary('Built-In Test Byte 4: ', 1) }) }]],
            ['imu_bitSensors', [{ models: setB, ...bit(T.ContinuousBIT_IMU_Sensors, { hex: true, alwaysFormat: true,
                note: binary('Built-In Test Bytes 5-6: ', 2) }) }]],
            ['imu_bitFactoryBits', [{ models: setC, labels: { 0: (L.ValidInvalid || {})[1],
                                                              1: (L.ValidInvalid || {})[0] } }]],
            ['filter_bitGeneral', [
                { models: setC, ...bit(merged(T.ContinuousBIT_Filter_General, T.PW7ContinuousBIT_Filter_General), {
                    hex: true, alwaysFormat: true, note: binary('Built-In Test Byte 8: ', 1) }) },
                { models: ey7, ...bit(merged(T.ContinuousBIT_Filter_General, T.EY7ContinuousBIT_Filter_General), {
                    hex: true, alwaysFormat: true, note: binary('Built-In Test Byte 8: ', 1) }) },
            ]],
            ['gnss_bitGeneral', [{ models: ey7, ...bit(T.EY7ContinuousBIT_GNSS_General, { hex: true,
                alwaysFormat: true, note: binary('Built-In Test Byte 12: ', 1) }) }]],
            ['gnss_bitReceivers', [{ models: ey7, ...bit(T.EY7ContinuousBIT_GNSS_Receivers, { hex: true,
                alwaysFormat: true, note: binary('Built-In Test Bytes 13-14: ', 2) }) }]],
            ['sbasInfo_system', [enumOf(T.SbasSystemIds)]],
            ['sbasInfo_status', [bit(T.SbasInfoStatus)]],
        ];
        cache.table = table;
        cache.labels = VEXA_LABELS;
        return table;
    }
}

// The status definitions, built once per constants document.
Channel._STATUS_CACHE = { table: null, labels: null };

Channel.DIAGNOSTIC_NAMES = new Set([
    'diagnostic_state', 'diagnostic_runtime_idle', 'diagnostic_runtime_sleep', 'diagnostic_runtime_activeRun',
    'diagnostic_runtime_inactiveRun', 'diagnostic_resetCounter', 'diagnostic_lowBatteryFlag', 'diagnostic_sweepIndex',
    'diagnostic_badSweepCount', 'diagnostic_totalTx', 'diagnostic_totalReTx', 'diagnostic_totalDroppedPackets',
    'diagnostic_builtInTestResult', 'diagnostic_eventTriggerIndex', 'diagnostic_externalPower', 'diagnostic_internalTemp',
    'diagnostic_syncAttempts', 'diagnostic_syncFailures', 'diagnostic_secsSinceLastSync', 'diagnostic_memoryFull',
]);

Channel.CHAN_ID_REGEX = Object.freeze({
    RAW_ANGLE_STRAIN: /^rawAngleStrain_angle(\d+\.\d+)$/,
    DAMAGE_STRUCTURAL_HEALTH: /^damage_structuralHealth_angle(\d+\.\d+)$/,
    STRUCTURAL_HEALTH: /^structuralHealth_angle(\d+\.\d+)$/,
    RSSI_BASE: /^rssi_base-(.+)$/,
    RSSI_NODE: /^rssi_node$/,
});

Channel.REGEX_SORT_VALUES = Object.freeze([
    [/^damage_structuralHealth_angle([0-9.]+)$/, 0x08010000],
    [/^structuralHealth_angle([0-9.]+)$/, 0x08020000],
    [/^rawAngleStrain_angle([0-9.]+)$/, 0x08030000],
    [/^rssi_node$/, 0x0FF10000],
    [/^rssi_base-\d+-\d+-(\d+)$/, 0x0FF20000],
]);
Channel.ALPHA_SORT_OFFSET = 0x0F00000;

Channel.NESTED_LABELS = Object.freeze({
    // data sets
    ahrsImu: 'AHRS', estFilter: 'Est Filter', gnss: 'GNSS', gnss1: 'GNSS 1', gnss2: 'GNSS 2', gnss3: 'RTK',
    gnss4: 'GNSS 4', gnss5: 'GNSS 5', system: 'System',
    // levels inserted for inertial data
    gnssStations: 'Base Stations', satellites: 'Satellites', gnssSignals: 'Signals', event: 'Event',
    rfError: 'RF Band Error State', sbasInfo: 'SBAS Info',
    // identifiers
    rec: 'Receiver', gnssBase: 'Base Station', gnssId: 'Constellation', gps: 'GPS', glonass: 'GLONASS',
    galileo: 'Galileo', beidou: 'BeiDou', sat: 'Satellite', sig: 'Signal', aidingMeasurement: 'Aiding Measurement',
    aidType: 'Aiding Measurement', aidFrameId: 'Frame', dualAnt: 'Dual Antenna', heading: 'Heading',
    pressure: 'Pressure', mag: 'Magnetometer', speed: 'Speed', rf: 'Band', rfBand: 'Band', uncert: 'Uncertainty',
    unc: 'Uncertainty', odometer: 'Odometer', tempStats: 'Temperature Statistics',
    estMagResidualVector: 'Magnetometer Residual Vector (Est)', estEcefPos: 'ECEF Position (Est)',
    estEcefVel: 'ECEF Velocity (Est)', estNedRelPos: 'NED Relative Position (Est)', gnssAiding: 'GNSS Aiding',
    aidingSummary: 'Aiding Summary', att: 'Attitude', pos: 'Position', translation: 'Translation',
    rotation: 'Rotation', dgnss: 'DGNSS Info', svi: 'Satellite Info',
    estGnssAntennaOffsetCorrect: 'GNSS Antenna Offset Correction (Est)', gnssClockCorr: 'GNSS Clock Correction',
    rtkCorrStatus: 'RTK Corrections Status', eventInfo: 'Event Info', timeSync: 'Time Sync', timeInfo: 'Time Info',
    satStatus: 'Satellite Status', rawObs: 'Raw Observation', gnssBaseInfo: 'Base Station Info',
    estDualAntennaStatus: 'Dual Antenna Status (Est)', imu: 'IMU', filter: 'Filter', builtInTest: 'Built-In Test',
    aidingFrameConfigError: 'Aiding Frame Config Error', posEcef: 'ECEF Position', posLlh: 'LLH Position',
    velEcef: 'ECEF Velocity', velNed: 'NED Velocity', aidingPosEcef: 'ECEF Position (External)',
    aidingPosLlh: 'LLH Position (External)', aidingHeighAboveEllipsoid: 'Height Above Ellipsoid (External)',
    aidingVelEcef: 'ECEF Velocity (External)', aidingVelNed: 'NED Velocity (External)',
    aidingVelBodyFrame: 'Body Frame Velocity (External)', aidingHeadingTrue: 'True Heading (External)',
    aidingMagField: 'Magnetometer (External)', aidingPressure: 'Pressure (External)',
});

Channel.CHANNEL_INFOS = (() => {
    const rows = [
    ['rawAccelX', 'Raw Accel X', 0x00010001],
    ['rawAccelY', 'Raw Accel Y', 0x00010002],
    ['rawAccelZ', 'Raw Accel Z', 0x00010003],
    ['rawGyroX', 'Raw Gyro X', 0x00020001],
    ['rawGyroY', 'Raw Gyro Y', 0x00020002],
    ['rawGyroZ', 'Raw Gyro Z', 0x00020003],
    ['rawMagX', 'Raw Mag X', 0x00030001],
    ['rawMagY', 'Raw Mag Y', 0x00030002],
    ['rawMagZ', 'Raw Mag Z', 0x00030003],
    ['scaledAccelX', 'Scaled Accel X', 0x00040001],
    ['scaledAccelY', 'Scaled Accel Y', 0x00040002],
    ['scaledAccelZ', 'Scaled Accel Z', 0x00040003],
    ['scaledGyroX', 'Scaled Gyro X', 0x00050001],
    ['scaledGyroY', 'Scaled Gyro Y', 0x00050002],
    ['scaledGyroZ', 'Scaled Gyro Z', 0x00050003],
    ['scaledMagX', 'Scaled Mag X', 0x00060001],
    ['scaledMagY', 'Scaled Mag Y', 0x00060002],
    ['scaledMagZ', 'Scaled Mag Z', 0x00060003],
    ['deltaThetaX', 'Delta Theta X', 0x00070001],
    ['deltaThetaY', 'Delta Theta Y', 0x00070002],
    ['deltaThetaZ', 'Delta Theta Z', 0x00070003],
    ['deltaVelX', 'Delta Velocity X', 0x00080001],
    ['deltaVelY', 'Delta Velocity Y', 0x00080002],
    ['deltaVelZ', 'Delta Velocity Z', 0x00080003],
    ['orientMatrix', 'Orient Matrix', 0x00090001],
    ['orientQuaternion', 'Orient Quaternion', 0x00090002],
    ['orientUpdateMatrix', 'Orient Update Matrix', 0x00090003],
    ['roll', 'Roll', 0x00090004],
    ['pitch', 'Pitch', 0x00090005],
    ['yaw', 'Yaw', 0x00090006],
    ['internalTimestamp', 'Internal Timestamp', 0x000A0001],
    ['beaconedTimestamp', 'Beaconed Timestamp', 0x000A0002],
    ['stabilizedMagX', 'Stabilized Mag X', 0x000B0001],
    ['stabilizedMagY', 'Stabilized Mag Y', 0x000B0002],
    ['stabilizedMagZ', 'Stabilized Mag Z', 0x000B0003],
    ['stabilizedAccelX', 'Stabilized Accel X', 0x000C0001],
    ['stabilizedAccelY', 'Stabilized Accel Y', 0x000C0002],
    ['stabilizedAccelZ', 'Stabilized Accel Z', 0x000C0003],
    ['gpsCorrelTimestampTow', 'GPS Correlation Time of Week', 0x000D0001],
    ['gpsCorrelTimestampWeekNum', 'GPS Correl Timestamp Week Num', 0x000D0002],
    ['gpsCorrelTimestampFlags', 'GPS Correl Timestamp Flags', 0x000D0003],
    ['scaledAmbientPressure', 'Scaled Ambient Pressure', 0x000E0001],
    ['overrangeStatus', 'Overrange Status', 0x000E0002],
    ['latitude', 'Latitude', 0x00100001],
    ['longitude', 'Longitude', 0x00100002],
    ['heightAboveElipsoid', 'Height Above Ellipsoid', 0x00100003],
    ['heightAboveMSL', 'Height Above MSL', 0x00100004],
    ['horizontalAccuracy', 'Horizontal Accuracy', 0x00100005],
    ['verticalAccuracy', 'Vertical Accuracy', 0x00100006],
    ['ecefPosX', 'ECEF Pos X', 0x00100007],
    ['ecefPosY', 'ECEF Pos Y', 0x00100008],
    ['ecefPosZ', 'ECEF Pos Z', 0x00100009],
    ['ecefPosAccuracy', 'ECEF Pos Accuracy', 0x0010000A],
    ['northVelocity', 'North Velocity', 0x0010000B],
    ['eastVelocity', 'East Velocity', 0x0010000C],
    ['downVelocity', 'Down Velocity', 0x0010000D],
    ['groundSpeed', 'Ground Speed', 0x0010000E],
    ['heading', 'Heading', 0x0010000F],
    ['speedAccuracy', 'Speed Accuracy', 0x00100010],
    ['headingAccuracy', 'Heading Accuracy', 0x00100011],
    ['ecefVelX', 'ECEF Vel X', 0x00100012],
    ['ecefVelY', 'ECEF Vel Y', 0x00100013],
    ['ecefVelZ', 'ECEF Vel Z', 0x00100014],
    ['ecefVelAccuracy', 'ECEF Vel Accuracy', 0x00100015],
    ['geometricDOP', 'Geometric DOP', 0x00100016],
    ['positionDOP', 'Position DOP', 0x00100017],
    ['horizontalDOP', 'Horizontal DOP', 0x00100018],
    ['verticalDOP', 'Vertical DOP', 0x00100019],
    ['timeDOP', 'Time DOP', 0x0010001A],
    ['northingDOP', 'Northing DOP', 0x0010001B],
    ['eastingDOP', 'Easting DOP', 0x0010001C],
    ['utcTimestamp', 'UTC Timestamp', 0x0010001D],
    ['utcTimestampFlags', 'UTC Timestamp Flags', 0x0010001E],
    ['gpsTimeTow', 'GPS Time of Week', 0x0010001F],
    ['gpsTimeWeekNum', 'GPS Time Week Num', 0x00100020],
    ['gpsLeapSeconds', 'GPS Leap Seconds', 0x00100021],
    ['gpsClockBias', 'GPS Clock Bias', 0x00100022],
    ['gpsClockDrift', 'GPS Clock Drift', 0x00100023],
    ['gpsClockAccuracy', 'GPS Clock Accuracy', 0x00100024],
    ['gpsClockBiasAccuracy', 'GPS Clock Bias Accuracy', 0x00100025],
    ['gpsClockDriftAccuracy', 'GPS Clock Drift Accuracy', 0x00100026],
    ['gnssFixType', 'GNSS Fix Type', 0x00100027],
    ['gnssFixSvCount', 'GNSS Fix SV Count', 0x00100028],
    ['gnssFixFlags', 'GNSS Fix Flags', 0x00100029],
    ['gpsFixType', 'GPS Fix Type', 0x0010002A],
    ['gpsFixSvCount', 'GPS Fix SV Count', 0x0010002B],
    ['gpsFixFlags', 'GPS Fix Flags', 0x0010002C],
    ['rtkStatusFlags', 'RTK Status Flags', 0x0010002D],
    ['gpsCorrLatency', 'GPS Corr Latency', 0x0010002E],
    ['glonassCorrLatency', 'Glonass Corr Latency', 0x0010002F],
    ['galileoCorrLatency', 'Galileo Corr Latency', 0x00100030],
    ['beidouCorrLatency', 'Beidou Corr Latency', 0x00100031],
    ['gpsCorrTimeOfWeek', 'GPS Corr Time Of Week', 0x00100032],
    ['gpsCorrWeekNumber', 'GPS Corr Week Number', 0x00100033],
    ['gpsCorrAlpha', 'GPS Corr Alpha', 0x00100034],
    ['gpsCorrBeta', 'GPS Corr Beta', 0x00100035],
    ['galileoCorrTimeOfWeek', 'Galileo Corr Time Of Week', 0x00100036],
    ['galileoCorrWeekNumber', 'Galileo Corr Week Number', 0x00100037],
    ['galileoCorrAlpha', 'Galileo Corr Alpha', 0x00100038],
    ['galileoCorrDisturbanceFlags', 'Galileo Corr Disturbance Flags', 0x00100039],
    ['trackingChannel', 'Tracking Channel', 0x0010003A],
    ['carrierToNoiseRatio', 'Carrier To Noise Ratio', 0x0010003B],
    ['azimuth', 'Azimuth', 0x0010003C],
    ['elevation', 'Elevation', 0x0010003D],
    ['flags', 'Flags', 0x0010003E],
    ['sensorState', 'Sensor State', 0x0010003F],
    ['antennaState', 'Antenna State', 0x00100040],
    ['antennaPower', 'Antenna Power', 0x00100041],
    ['rfBand', 'Rf Band', 0x00100042],
    ['jammingState', 'Jamming State', 0x00100043],
    ['spoofingState', 'Spoofing State', 0x00100044],
    ['newestAge', 'Newest Age', 0x00100045],
    ['baseStationStatus', 'Base Station Status', 0x00100046],
    ['numChannels', 'Num Channels', 0x00100047],
    ['satelliteHealth', 'Satellite Health', 0x00100048],
    ['sigStrength', 'Sig Strength', 0x00100049],
    ['sigQuality', 'Sig Quality', 0x0010004A],
    ['lockTime', 'Lock Time', 0x0010004B],
    ['pseudorange', 'Pseudorange', 0x0010004C],
    ['carrierPhase', 'Carrier Phase', 0x0010004D],
    ['doppler', 'Doppler', 0x0010004E],
    ['dgpsNewestAge', 'DGPS Newest Age', 0x0010004F],
    ['dgpsBaseStationId', 'DGPS Base Station ID', 0x00100050],
    ['dgpsBaseStationStatus', 'DGPS Base Station Status', 0x00100051],
    ['dgpsNumChannels', 'DGPS Num Channels', 0x00100052],
    ['age', 'Age', 0x00100053],
    ['pseudorangeCorr', 'Pseudorange Corr', 0x00100054],
    ['pseudorangeRateCorr', 'Pseudorange Rate Corr', 0x00100055],
    ['dgpsSpaceVehicleId', 'DGPS Space Vehicle ID', 0x00100056],
    ['dgpsAge', 'DGPS Age', 0x00100057],
    ['dgpsPseudorangeCorrection', 'DGPS Pseudorange Correction', 0x00100058],
    ['dgpsPseudorangeRateCorrection', 'DGPS Pseudorange Rate Correction', 0x00100059],
    ['estLatitude', 'Latitude (Est)', 0x00200001],
    ['estLongitude', 'Longitude (Est)', 0x00200002],
    ['estHeightAboveElipsoid', 'Height Above Ellipsoid (Est)', 0x00200003],
    ['estNorthVelocity', 'North Velocity (Est)', 0x00200004],
    ['estEastVelocity', 'East Velocity (Est)', 0x00200005],
    ['estDownVelocity', 'Down Velocity (Est)', 0x00200006],
    ['estOrientQuaternion', 'Orient Quaternion (Est)', 0x00200007],
    ['estOrientMatrix', 'Orient Matrix (Est)', 0x00200008],
    ['estRoll', 'Roll (Est)', 0x00200009],
    ['estPitch', 'Pitch (Est)', 0x0020000A],
    ['estYaw', 'Yaw (Est)', 0x0020000B],
    ['estGyroBiasX', 'Gyro Bias X (Est)', 0x0020000C],
    ['estGyroBiasY', 'Gyro Bias Y (Est)', 0x0020000D],
    ['estGyroBiasZ', 'Gyro Bias Z (Est)', 0x0020000E],
    ['estAccelBiasX', 'Accel Bias X (Est)', 0x0020000F],
    ['estAccelBiasY', 'Accel Bias Y (Est)', 0x00200010],
    ['estAccelBiasZ', 'Accel Bias Z (Est)', 0x00200011],
    ['estNorthPositionUncert', 'North Position Uncert (Est)', 0x00200012],
    ['estEastPositionUncert', 'East Position Uncert (Est)', 0x00200013],
    ['estDownPositionUncert', 'Down Position Uncert (Est)', 0x00200014],
    ['estNorthVelocityUncert', 'North Velocity Uncert (Est)', 0x00200015],
    ['estEastVelocityUncert', 'East Velocity Uncert (Est)', 0x00200016],
    ['estDownVelocityUncert', 'Down Velocity Uncert (Est)', 0x00200017],
    ['estRollUncert', 'Roll Uncert (Est)', 0x00200018],
    ['estPitchUncert', 'Pitch Uncert (Est)', 0x00200019],
    ['estYawUncert', 'Yaw Uncert (Est)', 0x0020001A],
    ['estGyroBiasXUncert', 'Gyro Bias X Uncert (Est)', 0x0020001B],
    ['estGyroBiasYUncert', 'Gyro Bias Y Uncert (Est)', 0x0020001C],
    ['estGyroBiasZUncert', 'Gyro Bias Z Uncert (Est)', 0x0020001D],
    ['estAccelBiasXUncert', 'Accel Bias X Uncert (Est)', 0x0020001E],
    ['estAccelBiasYUncert', 'Accel Bias Y Uncert (Est)', 0x0020001F],
    ['estAccelBiasZUncert', 'Accel Bias Z Uncert (Est)', 0x00200020],
    ['estLinearAccelX', 'Linear Accel X (Est)', 0x00200021],
    ['estLinearAccelY', 'Linear Accel Y (Est)', 0x00200022],
    ['estLinearAccelZ', 'Linear Accel Z (Est)', 0x00200023],
    ['estAngularRateX', 'Angular Rate X (Est)', 0x00200024],
    ['estAngularRateY', 'Angular Rate Y (Est)', 0x00200025],
    ['estAngularRateZ', 'Angular Rate Z (Est)', 0x00200026],
    ['estWGS84LocalGravMagnitude', 'WGS 84 Local Grav Magnitude (Est)', 0x00200027],
    ['estFilterState', 'Filter State (Est)', 0x002F0001],
    ['estFilterDynamicsMode', 'Filter Dynamics Mode (Est)', 0x002F0002],
    ['estFilterStatusFlags', 'Filter Status Flags (Est)', 0x002F0003],
    ['estFilterGpsTimeTow', 'Filter GPS Time of Week (Est)', 0x00200028],
    ['estFilterGpsTimeWeekNum', 'Filter GPS Time Week Num (Est)', 0x00200029],
    ['estAttitudeUncertQuaternion', 'Attitude Uncert Quaternion (Est)', 0x0020002A],
    ['estGravityVectorX', 'Gravity Vector X (Est)', 0x0020002B],
    ['estGravityVectorY', 'Gravity Vector Y (Est)', 0x0020002C],
    ['estGravityVectorZ', 'Gravity Vector Z (Est)', 0x0020002D],
    ['estHeading', 'Heading (Est)', 0x0020002E],
    ['estHeadingUncert', 'Heading Uncert (Est)', 0x0020002F],
    ['estHeadingSource', 'Heading Source (Est)', 0x00200030],
    ['estMagneticModelSlnNorth', 'Magnetic Model Sln North (Est)', 0x00200031],
    ['estMagneticModelSlnEast', 'Magnetic Model Sln East (Est)', 0x00200032],
    ['estMagneticModelSlnDown', 'Magnetic Model Sln Down (Est)', 0x00200033],
    ['estMagneticModelSlnInclination', 'Magnetic Model Sln Inclination (Est)', 0x00200034],
    ['estMagneticModelSlnDeclination', 'Magnetic Model Sln Declination (Est)', 0x00200035],
    ['estGyroScaleFactorX', 'Gyro Scale Factor X (Est)', 0x00200036],
    ['estGyroScaleFactorY', 'Gyro Scale Factor Y (Est)', 0x00200037],
    ['estGyroScaleFactorZ', 'Gyro Scale Factor Z (Est)', 0x00200038],
    ['estAccelScaleFactorX', 'Accel Scale Factor X (Est)', 0x00200039],
    ['estAccelScaleFactorY', 'Accel Scale Factor Y (Est)', 0x0020003A],
    ['estAccelScaleFactorZ', 'Accel Scale Factor Z (Est)', 0x0020003B],
    ['estGyroScaleFactorXUncert', 'Gyro Scale Factor X Uncert (Est)', 0x0020003C],
    ['estGyroScaleFactorYUncert', 'Gyro Scale Factor Y Uncert (Est)', 0x0020003D],
    ['estGyroScaleFactorZUncert', 'Gyro Scale Factor Z Uncert (Est)', 0x0020003E],
    ['estAccelScaleFactorXUncert', 'Accel Scale Factor X Uncert (Est)', 0x0020003F],
    ['estAccelScaleFactorYUncert', 'Accel Scale Factor Y Uncert (Est)', 0x00200040],
    ['estAccelScaleFactorZUncert', 'Accel Scale Factor Z Uncert (Est)', 0x00200041],
    ['estCompensatedAccelX', 'Compensated Accel X (Est)', 0x00200042],
    ['estCompensatedAccelY', 'Compensated Accel Y (Est)', 0x00200043],
    ['estCompensatedAccelZ', 'Compensated Accel Z (Est)', 0x00200044],
    ['estStdAtmModelGeometricAlt', 'Std Atm Model Geometric Alt (Est)', 0x00200045],
    ['estStdAtmModelGeopotentialAlt', 'Std Atm Model Geopotential Alt (Est)', 0x00200046],
    ['estStdAtmModelTemperature', 'Std Atm Model Temperature (Est)', 0x00200047],
    ['estStdAtmModelPressure', 'Std Atm Model Pressure (Est)', 0x00200048],
    ['estStdAtmModelDensity', 'Std Atm Model Density (Est)', 0x00200049],
    ['estPressureAlt', 'Pressure Alt (Est)', 0x0020004A],
    ['estGnssAntennaOffsetCorrectX', 'GNSS Antenna Offset Correct X (Est)', 0x0020004B],
    ['estGnssAntennaOffsetCorrectY', 'GNSS Antenna Offset Correct Y (Est)', 0x0020004C],
    ['estGnssAntennaOffsetCorrectZ', 'GNSS Antenna Offset Correct Z (Est)', 0x0020004D],
    ['estGpsAntennaOffsetCorrectX', 'GPS Antenna Offset Correct X (Est)', 0x0020004E],
    ['estGpsAntennaOffsetCorrectY', 'GPS Antenna Offset Correct Y (Est)', 0x0020004F],
    ['estGpsAntennaOffsetCorrectZ', 'GPS Antenna Offset Correct Z (Est)', 0x00200050],
    ['estGnssAntennaOffsetCorrectXUncert', 'GNSS Antenna Offset Correct X Uncert (Est)', 0x00200051],
    ['estGnssAntennaOffsetCorrectYUncert', 'GNSS Antenna Offset Correct Y Uncert (Est)', 0x00200052],
    ['estGnssAntennaOffsetCorrectZUncert', 'GNSS Antenna Offset Correct Z Uncert (Est)', 0x00200053],
    ['estGpsAntennaOffsetCorrectXUncert', 'GPS Antenna Offset Correct X Uncert (Est)', 0x00200054],
    ['estGpsAntennaOffsetCorrectYUncert', 'GPS Antenna Offset Correct Y Uncert (Est)', 0x00200055],
    ['estGpsAntennaOffsetCorrectZUncert', 'GPS Antenna Offset Correct Z Uncert (Est)', 0x00200056],
    ['estMagAutoHardIronOffsetX', 'Mag Auto Hard Iron Offset X (Est)', 0x00200057],
    ['estMagAutoHardIronOffsetY', 'Mag Auto Hard Iron Offset Y (Est)', 0x00200058],
    ['estMagAutoHardIronOffsetZ', 'Mag Auto Hard Iron Offset Z (Est)', 0x00200059],
    ['estMagAutoHardIronOffsetXUncert', 'Mag Auto Hard Iron Offset X Uncert (Est)', 0x0020005A],
    ['estMagAutoHardIronOffsetYUncert', 'Mag Auto Hard Iron Offset Y Uncert (Est)', 0x0020005B],
    ['estMagAutoHardIronOffsetZUncert', 'Mag Auto Hard Iron Offset Z Uncert (Est)', 0x0020005C],
    ['estMagAutoSoftIronMatrix', 'Mag Auto Soft Iron Matrix (Est)', 0x0020005D],
    ['estMagAutoSoftIronMatrixUncert', 'Mag Auto Soft Iron Matrix Uncert (Est)', 0x0020005E],
    ['estMagCovarianceMatrix', 'Mag Covariance Matrix (Est)', 0x0020005F],
    ['scaleFactorError', 'Scale Factor Error', 0x00300001],
    ['displacementMillimeters', 'Displacement Millimeters', 0x00300002],
    ['rawDisplacement', 'Raw Displacement', 0x00300003],
    ['rawAmbientPressure', 'Raw Ambient Pressure', 0x00300004],
    ['estMagBiasOffsetXUncert', 'Mag Bias Offset X Uncert (Est)', 0x00200060],
    ['estMagBiasOffsetYUncert', 'Mag Bias Offset Y Uncert (Est)', 0x00200061],
    ['estMagBiasOffsetZUncert', 'Mag Bias Offset Z Uncert (Est)', 0x00200062],
    ['estMagBiasX', 'Mag Bias X (Est)', 0x00200063],
    ['estMagBiasY', 'Mag Bias Y (Est)', 0x00200064],
    ['estMagBiasZ', 'Mag Bias Z (Est)', 0x00200065],
    ['bitGeneral', 'BIT General', 0x00310001],
    ['bitProcess', 'BIT Process', 0x00310002],
    ['bitSensors', 'BIT Sensors', 0x00310003],
    ['bitFactoryBits', 'BIT Factory Bits', 0x00310004],
    ['bitReceivers', 'BIT Receivers', 0x00310005],
    ['gpioState', 'Gpio State', 0x00310006],
    ['ppsValid', 'PPS Valid', 0x00310007],
    ['lastPps', 'Last PPS', 0x00310008],
    ['system', 'System', 0x00110001],
    ['satellite', 'Satellite', 0x00110002],
    ['triggerId', 'Source Trigger ID', 0x00000000],
    ['tow', 'Time of Week', 0x00000001],
    ['weekNumber', 'Week Number', 0x00000002],
    ['deltaTime', 'Delta Time', 0x00000003],
    ['referenceTime', 'Reference Time', 0x00000004],
    ['deltaReferenceTime', 'Delta Reference Time', 0x00000005],
    ['externalTimestamp', 'External Timestamp', 0x00000006],
    ['deltaExternalTime', 'Delta External Time', 0x00000007],
    ['ticks', 'Ticks', 0x00000010],
    ['deltaTicks', 'Delta Ticks', 0x00000011],
    ['index', 'Index', 0x00120001],
    ['count', 'Count', 0x00120002],
    ['status', 'Status', 0x00120003],
    ['lastValidTow', 'Last Valid Time of Week', 0x00120004],
    ['fixType', 'Fix Type', 0x00120005],
    ['speed', 'Speed', 0x00120006],
    ['uncert', 'Uncertainty', 0x00121002],
    ['x', 'X', 0x003D0001],
    ['y', 'Y', 0x003D0002],
    ['z', 'Z', 0x003D0003],
    ['height', 'Height', 0x003D1004],
    ['min', 'Min', 0x003D0004],
    ['max', 'Max', 0x003D0005],
    ['mean', 'Mean', 0x003D0006],
    ['bias', 'Bias', 0x003D0007],
    ['biasDrift', 'Bias Drift', 0x003D0008],
    ['ch1', 'ch1', 0x01010001],
    ['ch2', 'ch2', 0x01010002],
    ['ch3', 'ch3', 0x01010003],
    ['ch4', 'ch4', 0x01010004],
    ['ch5', 'ch5', 0x01010005],
    ['ch6', 'ch6', 0x01010006],
    ['ch7', 'ch7', 0x01010007],
    ['ch8', 'ch8', 0x01010008],
    ['ch9', 'ch9', 0x01010009],
    ['ch10', 'ch10', 0x0101000A],
    ['ch11', 'ch11', 0x0101000B],
    ['ch12', 'ch12', 0x0101000C],
    ['ch13', 'ch13', 0x0101000D],
    ['ch14', 'ch14', 0x0101000E],
    ['ch15', 'ch15', 0x0101000F],
    ['ch16', 'ch16', 0x01010010],
    ['digital1', 'digital1', 0x01020001],
    ['digital2', 'digital2', 0x01020002],
    ['digital3', 'digital3', 0x01020003],
    ['digital4', 'digital4', 0x01020004],
    ['digital5', 'digital5', 0x01020005],
    ['digital6', 'digital6', 0x01020006],
    ['digital7', 'digital7', 0x01020007],
    ['digital8', 'digital8', 0x01020008],
    ['digital9', 'digital9', 0x01020009],
    ['digital10', 'digital10', 0x0102000A],
    ['digital11', 'digital11', 0x0102000B],
    ['digital12', 'digital12', 0x0102000C],
    ['digital13', 'digital13', 0x0102000D],
    ['digital14', 'digital14', 0x0102000E],
    ['digital15', 'digital15', 0x0102000F],
    ['digital16', 'digital16', 0x01020010],
    ['structuralHealth', 'Structural Health', 0x01030001],
    ['ch1_rms', 'RMS (ch1)', 0x02010001],
    ['ch2_rms', 'RMS (ch2)', 0x02010002],
    ['ch3_rms', 'RMS (ch3)', 0x02010003],
    ['ch4_rms', 'RMS (ch4)', 0x02010004],
    ['ch5_rms', 'RMS (ch5)', 0x02010005],
    ['ch6_rms', 'RMS (ch6)', 0x02010006],
    ['ch7_rms', 'RMS (ch7)', 0x02010007],
    ['ch8_rms', 'RMS (ch8)', 0x02010008],
    ['ch9_rms', 'RMS (ch9)', 0x02010009],
    ['ch10_rms', 'RMS (ch10)', 0x0201000A],
    ['ch11_rms', 'RMS (ch11)', 0x0201000B],
    ['ch12_rms', 'RMS (ch12)', 0x0201000C],
    ['ch13_rms', 'RMS (ch13)', 0x0201000D],
    ['ch14_rms', 'RMS (ch14)', 0x0201000E],
    ['ch15_rms', 'RMS (ch15)', 0x0201000F],
    ['ch16_rms', 'RMS (ch16)', 0x02010010],
    ['ch1_peakToPeak', 'Peak-to-Peak (ch1)', 0x02020001],
    ['ch2_peakToPeak', 'Peak-to-Peak (ch2)', 0x02020002],
    ['ch3_peakToPeak', 'Peak-to-Peak (ch3)', 0x02020003],
    ['ch4_peakToPeak', 'Peak-to-Peak (ch4)', 0x02020004],
    ['ch5_peakToPeak', 'Peak-to-Peak (ch5)', 0x02020005],
    ['ch6_peakToPeak', 'Peak-to-Peak (ch6)', 0x02020006],
    ['ch7_peakToPeak', 'Peak-to-Peak (ch7)', 0x02020007],
    ['ch8_peakToPeak', 'Peak-to-Peak (ch8)', 0x02020008],
    ['ch9_peakToPeak', 'Peak-to-Peak (ch9)', 0x02020009],
    ['ch10_peakToPeak', 'Peak-to-Peak (ch10)', 0x0202000A],
    ['ch11_peakToPeak', 'Peak-to-Peak (ch11)', 0x0202000B],
    ['ch12_peakToPeak', 'Peak-to-Peak (ch12)', 0x0202000C],
    ['ch13_peakToPeak', 'Peak-to-Peak (ch13)', 0x0202000D],
    ['ch14_peakToPeak', 'Peak-to-Peak (ch14)', 0x0202000E],
    ['ch15_peakToPeak', 'Peak-to-Peak (ch15)', 0x0202000F],
    ['ch16_peakToPeak', 'Peak-to-Peak (ch16)', 0x02020010],
    ['ch1_ips', 'in/s (ch1)', 0x02030001],
    ['ch2_ips', 'in/s (ch2)', 0x02030002],
    ['ch3_ips', 'in/s (ch3)', 0x02030003],
    ['ch4_ips', 'in/s (ch4)', 0x02030004],
    ['ch5_ips', 'in/s (ch5)', 0x02030005],
    ['ch6_ips', 'in/s (ch6)', 0x02030006],
    ['ch7_ips', 'in/s (ch7)', 0x02030007],
    ['ch8_ips', 'in/s (ch8)', 0x02030008],
    ['ch9_ips', 'in/s (ch9)', 0x02030009],
    ['ch10_ips', 'in/s (ch10)', 0x0203000A],
    ['ch11_ips', 'in/s (ch11)', 0x0203000B],
    ['ch12_ips', 'in/s (ch12)', 0x0203000C],
    ['ch13_ips', 'in/s (ch13)', 0x0203000D],
    ['ch14_ips', 'in/s (ch14)', 0x0203000E],
    ['ch15_ips', 'in/s (ch15)', 0x0203000F],
    ['ch16_ips', 'in/s (ch16)', 0x02030010],
    ['ch1_crestFactor', 'Crest Factor (ch1)', 0x02040001],
    ['ch2_crestFactor', 'Crest Factor (ch2)', 0x02040002],
    ['ch3_crestFactor', 'Crest Factor (ch3)', 0x02040003],
    ['ch4_crestFactor', 'Crest Factor (ch4)', 0x02040004],
    ['ch5_crestFactor', 'Crest Factor (ch5)', 0x02040005],
    ['ch6_crestFactor', 'Crest Factor (ch6)', 0x02040006],
    ['ch7_crestFactor', 'Crest Factor (ch7)', 0x02040007],
    ['ch8_crestFactor', 'Crest Factor (ch8)', 0x02040008],
    ['ch9_crestFactor', 'Crest Factor (ch9)', 0x02040009],
    ['ch10_crestFactor', 'Crest Factor (ch10)', 0x0204000A],
    ['ch11_crestFactor', 'Crest Factor (ch11)', 0x0204000B],
    ['ch12_crestFactor', 'Crest Factor (ch12)', 0x0204000C],
    ['ch13_crestFactor', 'Crest Factor (ch13)', 0x0204000D],
    ['ch14_crestFactor', 'Crest Factor (ch14)', 0x0204000E],
    ['ch15_crestFactor', 'Crest Factor (ch15)', 0x0204000F],
    ['ch16_crestFactor', 'Crest Factor (ch16)', 0x02040010],
    ['ch1_mean', 'Mean (ch1)', 0x02050001],
    ['ch2_mean', 'Mean (ch2)', 0x02050002],
    ['ch3_mean', 'Mean (ch3)', 0x02050003],
    ['ch4_mean', 'Mean (ch4)', 0x02050004],
    ['ch5_mean', 'Mean (ch5)', 0x02050005],
    ['ch6_mean', 'Mean (ch6)', 0x02050006],
    ['ch7_mean', 'Mean (ch7)', 0x02050007],
    ['ch8_mean', 'Mean (ch8)', 0x02050008],
    ['ch9_mean', 'Mean (ch9)', 0x02050009],
    ['ch10_mean', 'Mean (ch10)', 0x0205000A],
    ['ch11_mean', 'Mean (ch11)', 0x0205000B],
    ['ch12_mean', 'Mean (ch12)', 0x0205000C],
    ['ch13_mean', 'Mean (ch13)', 0x0205000D],
    ['ch14_mean', 'Mean (ch14)', 0x0205000E],
    ['ch15_mean', 'Mean (ch15)', 0x0205000F],
    ['ch16_mean', 'Mean (ch16)', 0x02050010],
    ['ch1_mmps', 'mm/s (ch1)', 0x02060001],
    ['ch2_mmps', 'mm/s (ch2)', 0x02060002],
    ['ch3_mmps', 'mm/s (ch3)', 0x02060003],
    ['ch4_mmps', 'mm/s (ch4)', 0x02060004],
    ['ch5_mmps', 'mm/s (ch5)', 0x02060005],
    ['ch6_mmps', 'mm/s (ch6)', 0x02060006],
    ['ch7_mmps', 'mm/s (ch7)', 0x02060007],
    ['ch8_mmps', 'mm/s (ch8)', 0x02060008],
    ['ch9_mmps', 'mm/s (ch9)', 0x02060009],
    ['ch10_mmps', 'mm/s (ch10)', 0x0206000A],
    ['ch11_mmps', 'mm/s (ch11)', 0x0206000B],
    ['ch12_mmps', 'mm/s (ch12)', 0x0206000C],
    ['ch13_mmps', 'mm/s (ch13)', 0x0206000D],
    ['ch14_mmps', 'mm/s (ch14)', 0x0206000E],
    ['ch15_mmps', 'mm/s (ch15)', 0x0206000F],
    ['ch16_mmps', 'mm/s (ch16)', 0x02060010],
    ['vuv_rawBase_mag1_x', 'vuv_rawBase_mag1_x', 0x03010001],
    ['vuv_rawBase_mag1_y', 'vuv_rawBase_mag1_y', 0x03010002],
    ['vuv_rawBase_mag1_z', 'vuv_rawBase_mag1_z', 0x03010003],
    ['vuv_rawBase_mag2_x', 'vuv_rawBase_mag2_x', 0x03010004],
    ['vuv_rawBase_mag2_y', 'vuv_rawBase_mag2_y', 0x03010005],
    ['vuv_rawBase_mag2_z', 'vuv_rawBase_mag2_z', 0x03010006],
    ['vuv_rawBase_mag3_x', 'vuv_rawBase_mag3_x', 0x03010007],
    ['vuv_rawBase_mag3_y', 'vuv_rawBase_mag3_y', 0x03010008],
    ['vuv_rawBase_mag3_z', 'vuv_rawBase_mag3_z', 0x03010009],
    ['vuv_rawBase_mag4_x', 'vuv_rawBase_mag4_x', 0x0301000A],
    ['vuv_rawBase_mag4_y', 'vuv_rawBase_mag4_y', 0x0301000B],
    ['vuv_rawBase_mag4_z', 'vuv_rawBase_mag4_z', 0x0301000C],
    ['vuv_rawBase_mag5_x', 'vuv_rawBase_mag5_x', 0x0301000D],
    ['vuv_rawBase_mag5_y', 'vuv_rawBase_mag5_y', 0x0301000E],
    ['vuv_rawBase_mag5_z', 'vuv_rawBase_mag5_z', 0x0301000F],
    ['vuv_rawBase_mag6_x', 'vuv_rawBase_mag6_x', 0x03010010],
    ['vuv_rawBase_mag6_y', 'vuv_rawBase_mag6_y', 0x03010011],
    ['vuv_rawBase_mag6_z', 'vuv_rawBase_mag6_z', 0x03010012],
    ['vuv_rawBase_mag7_x', 'vuv_rawBase_mag7_x', 0x03010013],
    ['vuv_rawBase_mag7_y', 'vuv_rawBase_mag7_y', 0x03010014],
    ['vuv_rawBase_mag7_z', 'vuv_rawBase_mag7_z', 0x03010015],
    ['vuv_rawBase_mag8_x', 'vuv_rawBase_mag8_x', 0x03010016],
    ['vuv_rawBase_mag8_y', 'vuv_rawBase_mag8_y', 0x03010017],
    ['vuv_rawBase_mag8_z', 'vuv_rawBase_mag8_z', 0x03010018],
    ['vuv_rawBase_gyro_x', 'vuv_rawBase_gyro_x', 0x03010019],
    ['vuv_rawBase_gyro_y', 'vuv_rawBase_gyro_y', 0x0301001A],
    ['vuv_rawBase_gyro_z', 'vuv_rawBase_gyro_z', 0x0301001B],
    ['vuv_rawStrain_BL30', 'vuv_rawStrain_BL30', 0x03020001],
    ['vuv_rawStrain_BL120', 'vuv_rawStrain_BL120', 0x03020002],
    ['vuv_rawStrain_A60', 'vuv_rawStrain_A60', 0x03020003],
    ['vuv_rawStrain_A150', 'vuv_rawStrain_A150', 0x03020004],
    ['vuv_rawStrain_AL30', 'vuv_rawStrain_AL30', 0x03020005],
    ['vuv_rawStrain_AL120', 'vuv_rawStrain_AL120', 0x03020006],
    ['vuv_rawStrain_BR60', 'vuv_rawStrain_BR60', 0x03020007],
    ['vuv_rawStrain_BR150', 'vuv_rawStrain_BR150', 0x03020008],
    ['vuv_rawStrain_B30', 'vuv_rawStrain_B30', 0x03020009],
    ['vuv_rawStrain_T120', 'vuv_rawStrain_T120', 0x0302000A],
    ['vuv_rawStrain_AR60', 'vuv_rawStrain_AR60', 0x0302000B],
    ['vuv_rawStrain_AR150', 'vuv_rawStrain_AR150', 0x0302000C],
    ['vuv_rawStrain_A30', 'vuv_rawStrain_A30', 0x0302000D],
    ['vuv_rawStrain_A120', 'vuv_rawStrain_A120', 0x0302000E],
    ['vuv_rawStrain_BL90', 'vuv_rawStrain_BL90', 0x0302000F],
    ['vuv_rawStrain_BL180', 'vuv_rawStrain_BL180', 0x03020010],
    ['vuv_rawStrain_BR30', 'vuv_rawStrain_BR30', 0x03020011],
    ['vuv_rawStrain_BR120', 'vuv_rawStrain_BR120', 0x03020012],
    ['vuv_rawStrain_AL90', 'vuv_rawStrain_AL90', 0x03020013],
    ['vuv_rawStrain_AL180', 'vuv_rawStrain_AL180', 0x03020014],
    ['vuv_rawStrain_AR30', 'vuv_rawStrain_AR30', 0x03020015],
    ['vuv_rawStrain_AR120', 'vuv_rawStrain_AR120', 0x03020016],
    ['vuv_rawStrain_B90', 'vuv_rawStrain_B90', 0x03020017],
    ['vuv_rawStrain_T0', 'vuv_rawStrain_T0', 0x03020018],
    ['vuv_rawStrain_BL60', 'vuv_rawStrain_BL60', 0x03020019],
    ['vuv_rawStrain_BL150', 'vuv_rawStrain_BL150', 0x0302001A],
    ['vuv_rawStrain_A90', 'vuv_rawStrain_A90', 0x0302001B],
    ['vuv_rawStrain_A0', 'vuv_rawStrain_A0', 0x0302001C],
    ['vuv_rawStrain_AL60', 'vuv_rawStrain_AL60', 0x0302001D],
    ['vuv_rawStrain_AL150', 'vuv_rawStrain_AL150', 0x0302001E],
    ['vuv_rawStrain_BR90', 'vuv_rawStrain_BR90', 0x0302001F],
    ['vuv_rawStrain_BR0', 'vuv_rawStrain_BR0', 0x03020020],
    ['vuv_rawStrain_T60', 'vuv_rawStrain_T60', 0x03020021],
    ['vuv_rawStrain_B150', 'vuv_rawStrain_B150', 0x03020022],
    ['vuv_rawStrain_AR90', 'vuv_rawStrain_AR90', 0x03020023],
    ['vuv_rawStrain_AR0', 'vuv_rawStrain_AR0', 0x03020024],
    ['vuv_rawInertial_accel1', 'vuv_rawInertial_accel1', 0x03030001],
    ['vuv_rawInertial_accel2', 'vuv_rawInertial_accel2', 0x03030002],
    ['vuv_rawInertial_accel3', 'vuv_rawInertial_accel3', 0x03030003],
    ['vuv_rawInertial_accel4', 'vuv_rawInertial_accel4', 0x03030004],
    ['vuv_rawInertial_accel5', 'vuv_rawInertial_accel5', 0x03030005],
    ['vuv_rawInertial_accel6', 'vuv_rawInertial_accel6', 0x03030006],
    ['vuv_rawInertial_accel7', 'vuv_rawInertial_accel7', 0x03030007],
    ['vuv_rawInertial_accel8', 'vuv_rawInertial_accel8', 0x03030008],
    ['vuv_rawInertial_gyroX', 'vuv_rawInertial_gyroX', 0x03030009],
    ['vuv_rawInertial_gyroY', 'vuv_rawInertial_gyroY', 0x0303000A],
    ['vuv_rawInertial_gyroZ', 'vuv_rawInertial_gyroZ', 0x0303000B],
    ['vuv_axialLoadX', 'vuv_axialLoadX', 0x03040001],
    ['vuv_axialLoadY', 'vuv_axialLoadY', 0x03040002],
    ['vuv_axialLoadZ', 'vuv_axialLoadZ', 0x03040003],
    ['vuv_bendingMomentFlap', 'vuv_bendingMomentFlap', 0x03040004],
    ['vuv_bendingMomentLag', 'vuv_bendingMomentLag', 0x03040005],
    ['vuv_bendingMomentPitch', 'vuv_bendingMomentPitch', 0x03040006],
    ['vuv_motionFlap_mag', 'vuv_motionFlap_mag', 0x03040007],
    ['vuv_motionLag_mag', 'vuv_motionLag_mag', 0x03040008],
    ['vuv_motionPitch_mag', 'vuv_motionPitch_mag', 0x03040009],
    ['vuv_motionFlap_inertial', 'vuv_motionFlap_inertial', 0x0304000A],
    ['vuv_motionLag_inertial', 'vuv_motionLag_inertial', 0x0304000B],
    ['vuv_motionPitch_inertial', 'vuv_motionPitch_inertial', 0x0304000C],
    ['vuv_cockingStiffness_mag', 'vuv_cockingStiffness_mag', 0x0304000D],
    ['vuv_cockingStiffness_inertial', 'vuv_cockingStiffness_inertial', 0x0304000E],
    ['vuv_temperature', 'vuv_temperature', 0x0304000F],
    ['rawAngleStrain', 'Raw Angle Strain', 0x0E010001],
    ['beaconEcho', 'Beacon Echo', 0x0E010002],
    ['beaconConflict', 'Beacon Conflict', 0x0E010003],
    ['rfSweep', 'Rf Sweep', 0x0E010004],
    ['errorCode', 'Error Code', 0x0E010005],
    ['diagnostic_memoryFull', '% Memory Full', 0x0FF50005],
    ['diagnostic_badSweepCount', 'Bad Sweep Count', 0x0FF50006],
    ['diagnostic_builtInTestResult', 'Built-In Test Result', 0x0FF50007],
    ['diagnostic_eventTriggerIndex', 'Event Trigger Index', 0x0FF50008],
    ['diagnostic_externalPower', 'External Power', 0x0FF50009],
    ['diagnostic_internalTemp', 'Internal Temperature', 0x0FF5000A],
    ['diagnostic_lowBatteryFlag', 'Low Battery Flag', 0x0FF5000B],
    ['diagnostic_state', 'State', 0x0FF5000C],
    ['diagnostic_resetCounter', 'Reset Counter', 0x0FF5000D],
    ['diagnostic_runtime_idle', 'Runtime - Idle', 0x0FF5000E],
    ['diagnostic_runtime_activeRun', 'Runtime - Sampling', 0x0FF5000F],
    ['diagnostic_runtime_inactiveRun', 'Runtime - Sampling, beacon lost', 0x0FF50010],
    ['diagnostic_runtime_sleep', 'Runtime - Sleep', 0x0FF50011],
    ['diagnostic_secsSinceLastSync', 'Seconds Since Last Sync', 0x0FF50012],
    ['diagnostic_sweepIndex', 'Sweep Index', 0x0FF50013],
    ['diagnostic_syncAttempts', 'Sync Attempts', 0x0FF50014],
    ['diagnostic_syncFailures', 'Sync Failures', 0x0FF50015],
    ['diagnostic_totalDroppedPackets', 'Total Dropped Packets', 0x0FF50016],
    ['diagnostic_totalReTx', 'Total Retransmissions', 0x0FF50017],
    ['diagnostic_totalTx', 'Total Transmissions', 0x0FF50018],
    ];
    const infos = {};
    for (const [key, name, sortValue] of rows) {
        infos[key] = new ChannelInfo(name, sortValue);
    }
    return Object.freeze(infos);
})();
Object.freeze(Channel);
Object.freeze(Channel.prototype);
