// What the page's inertial and RTK devices share: the device's model and serial as its name tells them, the model
// numbers and display names, the command descriptors and their grouping, the raw-byte and passthrough pushes and
// the requests every inertial-protocol device answers. The object keeps no device state: screens read it anew.
'use strict';

class GyxDevice extends Sensor {
    constructor(name, device, type, label, description) {
        super(name, device, type, label, description);
        this.lastKnownState = null;
        this.features = null;
        this.rawByteSubscribers = new RawByteSubscribers(this);
        this.portPassthroughSubscribers = new Set();
    }

    // ---- pushes ----

    passthroughDisplayHandler(record) {
        Sensor.notify(this.portPassthroughSubscribers, record);
    }

    // ---- the name ----

    // The inertial form, "inertial-" then model, "." or "-", serial.
    static get INERTIAL_NAME() {
        return /^inertial-([0-9]+)[.-]([0-9]+)$/;
    }

    nameModelNumber() {
        return Sensor.modelFromName(this.name, [GyxDevice.INERTIAL_NAME], 'inertial sensor');
    }

    // ---- model numbers ----

    static get NODE_MODEL_MULTIPLIER() {
        return 10000;
    }

    static get MODIFIER_MATCH_ALL() {
        return 9999;
    }

    // [node model, modifier] of a text with "-" or "." or of a number; null for anything else.
    static _modelParts(model) {
        if (typeof model === 'string') {
            const match = /^\s*([0-9]+)\s*[-.]\s*([0-9]+)\s*$/.exec(model);
            if (match) {
                return [Number(match[1]), Number(match[2])];
            }
            if (!/^\s*[0-9]+\s*$/.test(model)) {
                return null;
            }
            model = Number(model);
        }
        if (typeof model !== 'number' || !Number.isInteger(model) || model < 0) {
            return null;
        }
        if (model < GyxDevice.NODE_MODEL_MULTIPLIER) {
            return [model, GyxDevice.MODIFIER_MATCH_ALL];
        }
        return [Math.floor(model / GyxDevice.NODE_MODEL_MULTIPLIER), model % GyxDevice.NODE_MODEL_MULTIPLIER];
    }

    // The number before the first "." or "-" of a serial, null when that is no integer.
    static modelNumberFromSerial(serial) {
        for (const separator of ['.', '-']) {
            const head = String(serial).split(separator)[0];
            if (String(serial).includes(separator) && /^[0-9]+$/.test(head)) {
                return Number(head);
            }
        }
        return null;
    }

    static nodeModelFromModel(model) {
        if (typeof model === 'string') {
            const separator = model.includes('-') ? '-' : '.';
            return model.includes(separator) ? Number(model.split(separator)[0]) : 0;
        }
        return model >= GyxDevice.NODE_MODEL_MULTIPLIER ? Math.floor(model / GyxDevice.NODE_MODEL_MULTIPLIER) : model;
    }

    // NaN for what is no model.
    static formatModelAsNumber(model, forceMatchAllModifier = false) {
        const parts = GyxDevice._modelParts(model);
        if (!parts) {
            return NaN;
        }
        const modifier = forceMatchAllModifier ? GyxDevice.MODIFIER_MATCH_ALL : parts[1];
        return parts[0] * GyxDevice.NODE_MODEL_MULTIPLIER + modifier;
    }

    static formatModelAsString(model, forceMatchAllModifier = false) {
        if (typeof model === 'string' && /^\s*[0-9]+\s*[-.]\s*[0-9]+\s*$/.test(model)) {
            const [node, modifier] = model.split(/[-.]/).map((part) => part.trim());
            return `${node}-${forceMatchAllModifier ? GyxDevice.MODIFIER_MATCH_ALL : modifier}`;
        }
        const parts = GyxDevice._modelParts(model);
        if (!parts) {
            return String(model);
        }
        const modifier = forceMatchAllModifier ? GyxDevice.MODIFIER_MATCH_ALL : parts[1];
        return `${parts[0]}-${String(modifier).padStart(4, '0')}`;
    }

    static modelNumbersEqual(first, second) {
        const a = GyxDevice._modelParts(first);
        const b = GyxDevice._modelParts(second);
        if (!a || !b || a[0] !== b[0]) {
            return false;
        }
        return a[1] === b[1] || a[1] === GyxDevice.MODIFIER_MATCH_ALL || b[1] === GyxDevice.MODIFIER_MATCH_ALL;
    }

    static _findEntry(table, model) {
        const forms = [GyxDevice.formatModelAsNumber(model), GyxDevice.formatModelAsString(model),
                       GyxDevice.formatModelAsNumber(model, true), GyxDevice.formatModelAsString(model, true)];
        for (const key of forms) {
            if (Object.prototype.hasOwnProperty.call(table, key)) {
                return table[key];
            }
        }
        for (const key of Object.keys(table)) {
            if (forms.some((form) => GyxDevice.modelNumbersEqual(key, form))) {
                return table[key];
            }
        }
        return null;
    }

    // The entry of a table keyed by models; a custom model without one of its own takes its base model's.
    static findModelNumberEntry(table, model, checkForBaseModelIfNotFound = true) {
        const entry = GyxDevice._findEntry(table, model);
        if (entry !== null || !checkForBaseModelIfNotFound) {
            return entry;
        }
        const base = GyxDevice.customBaseModelLookup(model);
        return GyxDevice.modelNumbersEqual(base, model) ? null : GyxDevice._findEntry(table, base);
    }

    static customBaseModelLookup(model, nodeModelFormat = true) {
        const base = GyxDevice.findModelNumberEntry(VEXA.GyxModels.CustomModelBase, model, false) ?? model;
        return nodeModelFormat ? GyxDevice.nodeModelFromModel(GyxDevice.formatModelAsNumber(base))
            : GyxDevice.formatModelAsNumber(base);
    }

    static get MODEL_NAME_ORDER() {
        return ['node_opx_zo3', 'node_opx_pw5_10', 'node_opx_pw5_15', 'node_opx_pw5_25', 'node_opx_pw5_45',
                'node_opx_kt3_15', 'node_opx_kt3_25', 'node_opx_kt3_35', 'node_opx_kt3_45', 'node_opx_kt4_15',
                'node_opx_kt4_25', 'node_opx_kt4_45', 'node_opx_kt5_10', 'node_opx_kt5_15', 'node_opx_kt5_25',
                'node_opx_kt5_35', 'node_opx_kt5_45', 'node_opx_ub1_45_lt', 'node_opx_ub1_45_st',
                'node_opx_ey4_45', 'node_wk5_ar', 'node_opx_bz5_45', 'node_opx_bz5_35', 'node_opx_bz5_25',
                'node_opx_bz5_15', 'node_opx_bz5_10', 'node_opx_nj5_15', 'node_opx_nj5_25', 'node_opx_ey7',
                'node_opx_pw7_ahrs', 'node_opx_pw7_ar', 'node_opx_jp7_ahrs', 'node_opx_jp7_ar', 'node_opx_jp7_ins',
                'node_opx_pw7_ins', 'node_opx_pw7_gnss_ins', 'node_opx_rtk'];
    }

    static modelName(modelNumber) {
        const base = GyxDevice.customBaseModelLookup(modelNumber);
        const name = GyxDevice.MODEL_NAME_ORDER.find((key) => VEXA.GyxModels.NodeModel[key] === base);
        switch (name) {
        case undefined:
            console.error(`unexpected value for vexa::GyxModels::NodeModel -- ${modelNumber}`);
            return `Unknown Model (${modelNumber})`;
        case 'node_opx_ub1_45_lt':
        case 'node_opx_ub1_45_st':
            return 'OPX-UB1-45';
        case 'node_opx_pw7_gnss_ins':
            return 'OPX-PW7-GNSS/INS';
        default:
            return name.replace(/^node_/, '').toUpperCase().replace(/_/g, '-');
        }
    }

    // ---- command descriptors ----

    static formatGyxDescriptorStr(descriptor) {
        if (typeof descriptor !== 'number' || !Number.isFinite(descriptor)) {
            return descriptor;
        }
        const hex = descriptor.toString(16).toUpperCase().padStart(4, '0');
        return `(0x${hex.slice(0, -2)},0x${hex.slice(-2)})`;
    }

    static getGyxDescriptorName(descriptor) {
        const label = VEXA_LABELS.GyxTypes.Command[descriptor] ?? VEXA_LABELS.GyxTypes.ChannelField[descriptor];
        if (typeof label === 'string') {
            return label;
        }
        const type = descriptor < 0x8000 ? 'Command' : 'Data Field';
        return `Unknown ${type} ${GyxDevice.formatGyxDescriptorStr(descriptor)}`;
    }

    static getGyxDescriptorSet(descriptor) {
        return typeof descriptor === 'number' && Number.isFinite(descriptor) ? descriptor >> 8 : 0;
    }

    static getFieldForGnssDataSets(descriptor) {
        const classes = VEXA.GyxTypes.DataClass;
        return ['GNSS', 'GNSS1', 'GNSS2', 'GNSS3', 'GNSS4', 'GNSS5'].map(
            (name) => (classes[name] << 8) | (descriptor & 0xFF));
    }

    static _tooltipList(heading, descriptors, labels) {
        if (!descriptors || descriptors.length === 0) {
            return '';
        }
        const title = descriptors.length > 1 ? `${heading}s` : heading;
        const lines = descriptors.map(
            (id) => `<br>${labels[id] ?? ''} ${GyxDevice.formatGyxDescriptorStr(id)}`);
        return `<br><br><i>${title}:</i>${lines.join('')}`;
    }

    static formatGyxTooltip(title, description, commands = [], dataFields = []) {
        const head = title === null || title === undefined || String(title).trim() === '' ? ''
            : `<div class="tooltip-title">${title}</div>`;
        return `${head}<div class="tooltip-content"><span>${description}</span>` +
            GyxDevice._tooltipList('Command', commands, VEXA_LABELS.GyxTypes.Command) +
            GyxDevice._tooltipList('Data Field', dataFields, VEXA_LABELS.GyxTypes.ChannelField) + '</div>';
    }

    static get CMD_GROUP_ALL() { return 1; }
    static get CMD_GROUP_TIME_UPDATE() { return 2; }
    static get CMD_GROUP_SAMPLING() { return 3; }
    static get CMD_GROUP_CONFIGURATION() { return 4; }
    static get CMD_GROUP_CALIBRATION() { return 5; }
    static get CMD_GROUP_GPIO() { return 6; }
    static get CMD_GROUP_EVENT() { return 7; }
    static get CMD_GROUP_AIDING_MEASUREMENTS() { return 8; }
    static get CMD_GROUP_OTHER() { return 10; }

    static getCommandGroupDisplayText(group) {
        return { 2: 'Time Update', 3: 'Sampling', 4: 'General Settings', 5: 'Calibration', 6: 'GPIO', 7: 'Events',
                 8: 'Aiding Measurements' }[group] ?? 'Other';
    }

    static _cache = { commands: null };

    // Rows of group, selector letters and command names; built once the constants are there.
    static get _COMMAND_ROWS() {
        return [
            [3, 'WRSLD', 'SENSOR_MESSAGE_FORMAT GNSS_MESSAGE_FORMAT EF_MESSAGE_FORMAT MESSAGE_FORMAT ' +
                'CONTINUOUS_DATA_STREAM DATA_STREAM_FORMAT NMEA_MESSAGE_FORMAT'],
            [3, 'SLD', 'GPS_STARTUP_SETTINGS'],
            [3, '', 'FACTORY_STREAMING'],
            [4, 'WRSLD', 'COMM_PORT_SPEED GNSS_CONSTELLATION_SETTINGS GNSS_SIGNAL_CONFIG GNSS_SBAS_SETTINGS ' +
                'GNSS_ASSIST_FIX_CONTROL GNSS_RTK_CONFIG GPS_DYNAMICS_MODE SENSOR_SIG_COND_SETTINGS CONING_SCULLING ' +
                'UART_BAUD_RATE LOWPASS_FILTER_SETTINGS COMPLEMENTARY_FILTER_SETTINGS LOWPASS_ANTIALIASING_FILTER ' +
                'POWER_STATES EF_VEHIC_DYNAMICS_MODE EF_BIAS_EST_CTRL EF_GNSS_SRC_CTRL EF_HEADING_UPDATE_CTRL ' +
                'EF_AUTO_INIT_CTRL EF_ACCEL_WHT_NSE_STD_DEV EF_GYRO_WHT_NSE_STD_DEV EF_ZERO_VEL_UPDATE_CTRL ' +
                'EF_ZERO_ANG_RATE_UPDATE_CTRL EF_GRAVITY_NOISE_STD_DEV EF_PRESS_ALT_NOISE_STD_DEV ' +
                'EF_GRAVITY_NOISE_MINIMUM EF_HARD_IRON_OFFSET_PROCESS_NOISE EF_SOFT_IRON_OFFSET_PROCESS_NOISE ' +
                'EF_ENABLE_DISABLE_MEASUREMENTS EF_MAG_NOISE_STD_DEV EF_DECLINATION_SRC ' +
                'EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE EF_MAG_MAGNITUDE_ERR_ADAPT_MEASURE ' +
                'EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE EF_ALTITUDE_AID_CTRL EF_PITCH_ROLL_AID_CTRL EF_INCLINATION_SRC ' +
                'EF_FIELD_MAGNITUDE_SRC EF_AIDING_MEASUREMENT_ENABLE EF_INITIALIZATION_CONFIG ' +
                'EF_ADAPTIVE_FILTER_OPTIONS EF_VERTICAL_GYRO_CONSTRAINT EF_WHEELED_VEHICLE_CONSTRAINT ' +
                'EF_GNSS_ANTENNA_LEVER_ARM_CAL COMMUNICATION_MODE'],
            [4, 'SLD', 'SAVE_STARTUP_SETTINGS'],
            [4, 'N', 'HARDWARE_CTRL'],
            [5, 'WRSLDN', 'ACCEL_BIAS GYRO_BIAS MAG_HARD_IRON_OFFSET MAG_SOFT_IRON_MATRIX'],
            [5, 'WRSLD', 'EF_SENS_VEHIC_FRAME_TRANSFORM_EULER EF_SENS_VEHIC_FRAME_TRANSFORM_QUAT ' +
                'EF_SENS_VEHIC_FRAME_TRANSFORM_DCM SENSOR_RANGE EF_SENS_VEHIC_FRAME_ROTATION_EULER ' +
                'EF_SENS_VEHIC_FRAME_OFFSET EF_ANTENNA_OFFSET EF_ACCEL_BIAS_MODEL_PARAMS EF_GYRO_BIAS_MODEL_PARAMS ' +
                'EF_SET_REF_POSITION EF_SENS_VEHIC_FRAME_ROTATION_DCM EF_SENS_VEHIC_FRAME_ROTATION_QUAT ' +
                'EF_MULTI_ANTENNA_OFFSET EF_RELATIVE_POSITION_REF EF_LEVER_ARM_OFFSET_REF ' +
                'EF_SPEED_MEASUREMENT_OFFSET'],
            [5, 'WS', 'EF_MAG_CAPTURE_AUTO_CAL'],
            [5, '', 'CAP_GYRO_BIAS EF_TARE_ORIENT'],
            [2, 'W', 'GPS_TIME_UPDATE'],
            [2, 'WR', 'GNSS_ASSIST_TIME_UPDATE'],
            [6, 'WRSLD', 'PPS_SOURCE GPIO_CONFIGURATION ODOMETER_SETTINGS'],
            [6, 'WR?', 'GPIO_STATE'],
            [7, '', 'EVENT_SUPPORT EVENT_TRIGGER_STATUS'],
            [7, 'WRSLD', 'EVENT_CONTROL EVENT_TRIGGER_CONFIGURATION EVENT_ACTION_CONFIGURATION'],
            [8, '', 'AIDING_POS_ECEF AIDING_POS_LLH AIDING_HEIGHT_ABOVE_ELLIPSOID AIDING_VEL_ECEF AIDING_VEL_NED ' +
                'AIDING_VEL_BODY_FRAME AIDING_HEADING_TRUE AIDING_MAGNETIC_FIELD AIDING_PRESSURE'],
            [8, 'WRSLD', 'AIDING_FRAME_CONFIG AIDING_SENSOR_FRAME_MAP AIDING_ECHO_CONTROL'],
            [10, '', 'PING SET_IDLE GET_DEVICE_INFO GET_DESCRIPTOR_SETS BUILT_IN_TEST RESUME GET_EXT_DESCRIPTOR_SETS ' +
                'RESET POLL_SENSOR_DATA POLL_GNSS_DATA POLL_EF_DATA GET_SENSOR_RATE_BASE GET_GNSS_RATE_BASE ' +
                'GET_EF_RATE_BASE POLL GET_BASE_RATE RAW_RTCM_2_3_MESSAGE SENSOR_TIMESTAMP CF_REALIGN_UP ' +
                'CF_REALIGN_NORTH SUPPORTED_SENSOR_RANGES DEVICE_STATUS EF_RESET_FILTER EF_INIT_ATTITUDE ' +
                'EF_INIT_HEADING EF_INIT_ATTITUDE_FROM_AHRS EF_RUN_FILTER EF_EXTERN_GNSS_UPDATE ' +
                'EF_EXTERN_HEADING_UPDATE EF_EXT_HEADING_UPDATE_TS EF_CMDED_ZERO_VEL_UPDATE ' +
                'EF_CMDED_ZERO_ANG_RATE_UPDATE EF_EXTERN_SPEED_UPDATE GNSS_RECEIVER_INFO RTK_DEVICE_STATUS_FLAGS ' +
                'GET_ANALOG_DISPLACEMENT_CALS DISPLACEMENT_OUTPUT_RATE DISPLACEMENT_DEVICE_TIME'],
        ];
    }

    static _selectorsOf(letters) {
        const names = { W: 'USE_NEW_SETTINGS', R: 'READ_BACK_CURRENT_SETTINGS', S: 'SAVE_CURRENT_SETTINGS',
                        L: 'LOAD_STARTUP_SETTINGS', D: 'RESET_TO_DEFAULT', N: 'USE_NEW_SETTINGS_NO_ACKNACK' };
        return [...letters].filter((letter) => letter in names)
            .map((letter) => VEXA.GyxTypes.FunctionSelector[names[letter]]);
    }

    // Command id -> {group, functionSelectors, unknown}, from the names the constants document gives.
    static _commandTable() {
        if (!GyxDevice._cache.commands) {
            const table = new Map();
            for (const [group, letters, names] of GyxDevice._COMMAND_ROWS) {
                for (const name of names.split(' ')) {
                    const id = VEXA.GyxTypes.Command[name];
                    if (typeof id === 'number') {
                        table.set(id, { group, functionSelectors: GyxDevice._selectorsOf(letters),
                                        unknown: letters.includes('?') });
                    }
                }
            }
            GyxDevice._cache.commands = table;
        }
        return GyxDevice._cache.commands;
    }

    static getCommandList(commandIds, excludeUnknownCmds = false, filterFnSelectors = null, excludeCategories = null,
                          excludeGroups = null) {
        const table = GyxDevice._commandTable();
        const sets = VEXA.GyxTypes.CommandSet;
        const list = [];
        for (const id of commandIds) {
            const set = id >> 8;
            const category = typeof sets[set] === 'string' ? set : sets.OTHER;
            const known = table.get(id) ?? { group: GyxDevice.CMD_GROUP_OTHER,
                                             functionSelectors: GyxDevice._selectorsOf('WRSLD'), unknown: true };
            const dropped = (excludeUnknownCmds && known.unknown) ||
                (excludeCategories && [...excludeCategories].includes(category)) ||
                (excludeGroups && [...excludeGroups].includes(known.group)) ||
                (filterFnSelectors && [...filterFnSelectors].some((fs) => !known.functionSelectors.includes(fs)));
            if (!dropped) {
                list.push({ id, functionSelectors: [...known.functionSelectors], group: known.group, category,
                            unknown: known.unknown });
            }
        }
        return list;
    }

    // ---- requests ----

    api_vexaInfo() {
        return this._get('vexaInfo', (xdr) => GyxDevice.parseVexaInfo(xdr));
    }

    static parseVexaInfo(xdr) {
        return { ...ConnectedDevicePage.readVexaInfo(xdr), calReportUrl: xdr.readString() };
    }

    api_completeFirmwareInfo() {
        return this._get('firmwareInfo', (xdr) => {
            const processors = new Map();
            for (let count = xdr.readUint(); count > 0; --count) {
                const commMode = xdr.readUint();
                processors.set(commMode, { valid: xdr.readBool(), major: xdr.readUint(), minor: xdr.readUint(),
                                           patch: xdr.readUint() });
            }
            return processors;
        });
    }

    api_setUARTBaudRate(baudRate, saveAsStartup = false) {
        return this._post('uartBaudRate', (xdr) => {
            xdr.writeUint(baudRate);
            xdr.writeBool(saveAsStartup);
        });
    }

    api_getUARTBaudRate() {
        return this._get('uartBaudRate', (xdr) => xdr.readUint());
    }

    api_reset() {
        return this._post('reset');
    }

    // Every setting, or the listed command ids.
    api_saveSettingsAsStartup(commandIds = null) {
        return Sensor.withMessage(this._post('saveSettingsAsStartup', (xdr) => {
            xdr.writeBool(commandIds === null);
            if (commandIds !== null) {
                Sensor.writeUintList(xdr, commandIds);
            }
        }), 'Failed to save current settings as startup settings.');
    }

    // A bootloader that is not found reports -1.
    api_getCommunicationMode() {
        return this._get('communicationMode', (xdr) => ({
            communicationMode: xdr.readInt(),
            inBootloader: xdr.readBool(),
            receiverRecoveryNeeded: xdr.readBool(),
        }));
    }

    // Hardware id -> image bytes; ids that are no integer are left out, and the count says what was written.
    api_initFirmwareUpgrade(images) {
        return this._post('firmwareUpgrade', (xdr) => {
            const entries = [...(images instanceof Map ? images : Object.entries(images))]
                .filter(([id]) => /^[0-9]+$/.test(String(id)));
            xdr.writeUint(entries.length);
            for (const [id, bytes] of entries) {
                xdr.writeUint(Number(id));
                xdr.writeOpaqueData(bytes);
            }
        }).then((xdr) => GyxDevice.parse_statefulResponse(xdr));
    }

    api_statusFirmwareUpgrade() {
        return this._get('firmwareUpgrade', (xdr) => GyxDevice.parse_statefulResponse(xdr));
    }

    api_cancelFirmwareUpgrade() {
        return this._request('firmwareUpgrade').delete().then((xdr) => GyxDevice.parse_statefulResponse(xdr));
    }

    static parse_statefulResponse(xdr) {
        return { status: xdr.readInt(), percentComplete: xdr.readFloat() };
    }

    api_runFirmware() {
        return this._post('runFirmware');
    }

    api_startPortPassthrough(details) {
        return this._post('dataPassthrough', (xdr) => {
            xdr.writeUint(details.type);
            if (details.type === VEXA.Connection.Type.serial) {
                xdr.writeString(details.port);
                xdr.writeUint(Number(details.baudRate));
            } else {
                xdr.writeString(details.ip);
                xdr.writeUint(Number(details.port));
            }
        });
    }

    api_stopPortPassthrough() {
        return this._request('dataPassthrough').delete();
    }
}
ConnectedDevicePage.addTo(GyxDevice);
Object.freeze(GyxDevice);
