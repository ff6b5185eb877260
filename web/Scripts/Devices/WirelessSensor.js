// A wireless node as the page knows it: a sensor heard through base stations on a radio frequency, with the
// communication protocol it speaks, and the client of every route of the node. Each node route names the base
// station to go through; the methods take its name or the base-station object.
'use strict';

class WirelessSensor extends Sensor {
    constructor(name, device, type, label, description, commProtocol = 0) {
        super(name, device, type, label, description);
        this.nodeType = 'wireless';
        this.minQnVer = new Version();
        this.commProtocol = commProtocol;
        Object.seal(this);
    }

    // Settings read from the node are kept until asked again.
    clearCache() {
        this.extra = {};
    }

    nameSerial() {
        return this.name.replace(/^0+(?=.)/, '');
    }

    nameModelName() {
        return 'Node';
    }

    static baseName(baseStation) {
        return typeof baseStation === 'string' ? baseStation : baseStation.name;
    }

    // A request of the node's route through the base station.
    _via(baseStation, route) {
        return this._request(route).addUrlParameter('baseStation', WirelessSensor.baseName(baseStation));
    }

    static _body(write) {
        return Sensor.payload(write);
    }

    // ---- device information ----------------------------------------------------------------------------

    api_resetCache() {
        return this._request('resetCache').post();
    }

    api_vexaInfo(baseStation, resetCache = false) {
        const request = this._via(baseStation, 'vexaInfo').addUrlParameter('resetCache', resetCache ? 'true' : 'false');
        return Sensor.withMessage(request.get().then((xdr) => WirelessSensor.parseVexaInfo(xdr)),
                                  'Failed to load Node info.');
    }

    static parseVexaInfo(xdr) {
        return {
            modelNumber: xdr.readUint(),
            firmware: { major: xdr.readUint(), minor: xdr.readUint() },
            serialNumber: xdr.readString(),
            minQnVer: { major: xdr.readUint(), minor: xdr.readUint() },
            regionCode: xdr.readUint(),
            dataStorageSize: { msw: xdr.readUint(), lsw: xdr.readUint() },
            firmwareArchitectureVersion: xdr.readUint(),
        };
    }

    api_lastCommunication() {
        return this._get('lastCommunication', (xdr) => {
            const valid = xdr.readBool();
            const msw = xdr.readUint();
            const lsw = xdr.readUint();
            return { time: valid ? new NerimTimestamp([msw, lsw]) : new NerimTimestamp(), state: xdr.readUint() };
        });
    }

    // The page goes on whatever the node answers.
    api_refreshCalCoefficients(baseName) {
        return this._via(baseName, 'refreshCalCoefficients').post().then(() => undefined, () => undefined);
    }

    async api_startSyncSampling(baseName) {
        const xdr = await this._via(baseName, 'resendStartSyncSampling').post();
        return xdr.readBool();
    }

    api_features(baseName) {
        const reply = this._via(baseName, 'features').get().then((xdr) => WirelessSensor.parseFeatures(xdr));
        return Sensor.withMessage(reply, 'Failed to load the Node features.');
    }

    // ---- radio ------------------------------------------------------------------------------------------

    api_getCommunicationProtocol(baseName) {
        return this._via(baseName, 'commProtocol').get().then((xdr) => {
            this.commProtocol = xdr.readUint();
            return this.commProtocol;
        });
    }

    api_setCommunicationProtocol(baseName, protocol) {
        const body = WirelessSensor._body((xdr) => xdr.writeUint(protocol));
        return this._via(baseName, 'commProtocol').post(body).then((xdr) => {
            this.commProtocol = xdr.readUint();
            return this.commProtocol;
        });
    }

    api_setCommunicationProtocolCache() {
        return this._post('commProtocolCache', (xdr) => xdr.writeUint(this.commProtocol));
    }

    api_testCommProtocol(baseName, protocol) {
        const body = WirelessSensor._body((xdr) => xdr.writeUint(protocol));
        return this._via(baseName, 'testCommProtocol').post(body).then((xdr) => xdr.readBool());
    }

    // Moves the node to another radio channel through the named base station, which visits the node's channel
    // for it; the showing device's map follows.
    api_setFrequency(newFrequency, baseStationName, device = this.device) {
        const body = WirelessSensor._body((xdr) => {
            xdr.writeUint(device.sensorFrequencyMap.getFrequency(this));
            xdr.writeUint(newFrequency);
        });
        return this._via(baseStationName, 'frequency').post(body).then((xdr) => {
            const frequency = xdr.readUint();
            device.sensorFrequencyMap.update(frequency, this);
            return frequency;
        });
    }

    api_setRegion(region, baseStation) {
        return this._via(baseStation, 'region').post(WirelessSensor._body((xdr) => xdr.writeUint(region)));
    }

    api_getRegion(baseStation) {
        return this._via(baseStation, 'region').get().then((xdr) => xdr.readUint());
    }

    // ---- configuration ----------------------------------------------------------------------------------

    api_getConfig(baseName, configKeys) {
        const request = this._via(baseName, 'config');
        for (const key of configKeys) {
            request.addUrlParameter('key', key);
        }
        return Sensor.withMessage(request.get().then((xdr) => WirelessSensor.parseConfig(xdr)),
                                  'Failed to load the Node configuration.');
    }

    api_verifyConfig(baseName, payload) {
        return Sensor.withMessage(
            this._via(baseName, 'config').put(payload).then((xdr) => WirelessSensor.parseVerifyConfig(xdr)),
            'Failed to communicate with the Node to verify configuration.');
    }

    api_setConfig(baseName, payload) {
        return Sensor.withMessage(this._via(baseName, 'config').post(payload),
                                  'Failed to apply the Node configuration.');
    }

    static parseConfig(xdr) {
        const config = new Map();
        const K = QN.WirelessNodeConfigKey;
        const unsigned = new Set([
            K.samplingMode, K.activeChannels, K.sampleRate, K.numSweeps, K.dataFormat, K.dataCollectionMethod,
            K.timeBetweenBursts, K.lostBeaconTimeout, K.defaultMode, K.inactivityTimeout, K.checkRadioInterval,
            K.hardwareOffset, K.thermocoupleType, K.filterSettlingTime, K.antiAliasingFilter, K.lowPassFilter,
            K.highPassFilter, K.debounceFilter, K.unit, K.diagnosticInfoInterval, K.storageLimitMode, K.sensorDelay,
            K.inputRange, K.derivedRmsMask, K.derivedPeakToPeakMask, K.derivedVelocityMask, K.derivedCrestFactorMask,
            K.derivedMeanMask, K.derivedDataRate, K.derivedVelocityUnit, K.dataMode, K.commProtocol,
            K.gaugeResistance, K.numActiveGauges, K.excitationVoltage, K.adcVoltageRef, K.gainAmpVoltageRef,
            K.sensorOutputMode, K.cfcFilterConfig]);
        const float = new Set([K.gaugeFactor, K.lowBatteryThreshold]);
        const bool = new Set([K.unlimitedDuration, K.pullUpResistor]);
        const records = new Map([
            [K.tempSensorOptions, () => ({ transducerType: xdr.readUint(), thermocoupleType: xdr.readUint(),
                                           rtdWireType: xdr.readUint(), rtdType: xdr.readUint(),
                                           thermistorType: xdr.readUint() })],
            [K.linearEq, () => ({ slope: xdr.readFloat(), offset: xdr.readFloat() })],
            [K.histogramOptions, () => ({ histogramBinsStart: xdr.readUint(), histogramBinsSize: xdr.readUint(),
                                          transmitRate: xdr.readUint() })],
            [K.activitySense, () => ({ enabled: xdr.readBool(), activityThreshold: xdr.readFloat(),
                                       inactivityThreshold: xdr.readFloat(), activityTime: xdr.readFloat(),
                                       inactivityTimeout: xdr.readFloat() })],
            [K.fatigueOptions, () => WirelessSensor._parseFatigue(xdr)],
            [K.eventTrigger, () => WirelessSensor._parseEventTrigger(xdr)],
            [K.factoryCalibration, () => ({ slope: xdr.readFloat(), offset: xdr.readFloat(), unit: xdr.readUint() })],
        ]);
        for (let count = xdr.readUint(); count > 0; count--) {
            const key = xdr.readUint();
            const setting = (key & 0xffff0000) >>> 0;
            let value;
            if (unsigned.has(setting)) {
                value = xdr.readUint();
            } else if (setting === K.transmitPower) {
                value = xdr.readInt();
            } else if (float.has(setting)) {
                value = xdr.readFloat();
            } else if (bool.has(setting)) {
                value = xdr.readBool();
            } else if (records.has(setting)) {
                value = records.get(setting)();
            } else {
                throw new Error(`unexpected config key value: ${setting}`);
            }
            config.set(key, value);
        }
        return config;
    }

    static _parseFatigue(xdr) {
        const fatigue = { youngsModulus: xdr.readFloat(), poissonsRatio: xdr.readFloat(),
                          peakValleyThreshold: xdr.readUint(), debugMode: xdr.readBool(), damageAngles: [],
                          snCurveSegments: [] };
        for (let count = xdr.readUint(); count > 0; count--) {
            fatigue.damageAngles.push(xdr.readFloat());
        }
        for (let count = xdr.readUint(); count > 0; count--) {
            fatigue.snCurveSegments.push({ m: xdr.readFloat(), logA: xdr.readFloat() });
        }
        fatigue.fatigueMode = xdr.readUint();
        fatigue.distributedAngleNumAngles = xdr.readUint();
        fatigue.distributedAngleLowerBound = xdr.readFloat();
        fatigue.distributedAngleUpperBound = xdr.readFloat();
        fatigue.histogramEnable = xdr.readBool();
        return fatigue;
    }

    static _parseEventTrigger(xdr) {
        const trigger = { triggerMask: xdr.readUint(), preDuration: xdr.readUint(), postDuration: xdr.readUint(),
                          triggers: [] };
        for (let count = xdr.readUint(); count > 0; count--) {
            trigger.triggers.push({ channelNumber: xdr.readUint(), triggerType: xdr.readUint(),
                                    triggerValue: xdr.readFloat() });
        }
        return trigger;
    }

    static parseVerifyConfig(xdr) {
        const result = { configValid: xdr.readBool() };
        if (!result.configValid) {
            result.issues = [];
            for (let count = xdr.readUint(); count > 0; count--) {
                result.issues.push({ id: xdr.readUint(), channelMask: xdr.readUint(), description: xdr.readString() });
            }
        }
        return result;
    }

    // ---- normalizers and limits -------------------------------------------------------------------------

    _unsigned(request) {
        return request.get().then((xdr) => xdr.readUint());
    }

    static _withDerivedMasks(request, derivedMasks) {
        for (const [category, mask] of derivedMasks) {
            request.addUrlParameter('derivedMask', category, mask);
        }
        return request;
    }

    api_normalizeTimeBetweenBursts(baseName, burstPeriod) {
        return this._unsigned(this._via(baseName, 'normalizeTimeBetweenBursts').addUrlParameter('value', burstPeriod));
    }

    api_minTimeBetweenBursts(baseName, dataMode, dataFormat, rawChannelMask, rawSampleRate, sweepsPerBurst,
                             derivedMasks, commProtocol) {
        const request = this._via(baseName, 'minTimeBetweenBursts')
            .addUrlParameter('dataMode', dataMode)
            .addUrlParameter('dataFormat', dataFormat)
            .addUrlParameter('rawChannelMask', rawChannelMask)
            .addUrlParameter('rawSampleRate', rawSampleRate)
            .addUrlParameter('sweepsPerBurst', sweepsPerBurst)
            .addUrlParameter('commProtocol', commProtocol);
        return this._unsigned(WirelessSensor._withDerivedMasks(request, derivedMasks));
    }

    api_normalizeEventDuration(baseName, duration) {
        return this._unsigned(this._via(baseName, 'normalizeEventDuration').addUrlParameter('value', duration));
    }

    api_normalizeSensorDelay(baseStation, sensorDelay) {
        const request = this._via(baseStation, 'normalizeSensorDelay').addUrlParameter('value', String(sensorDelay));
        return this._unsigned(request);
    }

    api_maxEventTriggerTotalDuration(baseName, dataMode, dataFormat, rawChannelMask, rawSampleRate, derivedDataRate,
                                     derivedMasks) {
        const request = this._via(baseName, 'maxEventTriggerTotalDuration')
            .addUrlParameter('dataMode', dataMode)
            .addUrlParameter('dataFormat', dataFormat)
            .addUrlParameter('rawChannelMask', rawChannelMask)
            .addUrlParameter('rawSampleRate', rawSampleRate)
            .addUrlParameter('derivedDataRate', derivedDataRate);
        return this._unsigned(WirelessSensor._withDerivedMasks(request, derivedMasks));
    }

    api_maxSampleRateForSettlingTime(baseName, settlingTime, samplingMode, dataCollectionMethod, dataMode) {
        return this._unsigned(this._via(baseName, 'maxSampleRateForSettlingTime')
            .addUrlParameter('settlingTime', settlingTime)
            .addUrlParameter('samplingMode', samplingMode)
            .addUrlParameter('dataCollectionMethod', dataCollectionMethod)
            .addUrlParameter('dataMode', dataMode));
    }

    api_maxSampleRateForLowPassFilter(baseName, lowPassFilter, samplingMode, dataCollectionMethod, dataMode,
                                      activeChannels) {
        return this._unsigned(this._via(baseName, 'maxSampleRateForLowPassFilter')
            .addUrlParameter('lowPassFilter', lowPassFilter)
            .addUrlParameter('samplingMode', samplingMode)
            .addUrlParameter('dataCollectionMethod', dataCollectionMethod)
            .addUrlParameter('dataMode', dataMode)
            .addUrlParameter('activeChannels', activeChannels));
    }

    // ---- features ---------------------------------------------------------------------------------------

    static _newFeatures() {
        const supports = {};
        for (const name of ['inputRange', 'inputRangePerExVoltage', 'thermocoupleType', 'tempSensorOptions',
            'debounceFilter', 'pullUpResistor', 'filterSettlingTime', 'autoCal_nimbo', 'autoCal_nimbo201',
            'autoBalance', 'limitedDuration', 'fatigueConfig', 'youngsModConfig', 'poissonsRatioConfig',
            'fatigueDebugModeConfig', 'histogramConfig', 'histogramRateConfig', 'activitySense', 'loggedData',
            'sensorOutputMode', 'cfcFilterConfig', 'eventTrigger', 'centisecondEventDuration', 'gaugeFactor',
            'lostBeaconTimeout', 'antiAliasingFilter', 'lowPassFilter', 'highPassFilter', 'diagnosticInfo',
            'nonSyncLogWithTimestamps', 'sensorDelay', 'sensorDelayAlwaysOn', 'rawDataMode', 'derivedDataMode',
            'derivedVelocityUnitConfig', 'gaugeResistance', 'numActiveGauges', 'excitationVoltageConfig',
            'lowBatteryThreshold', 'poll']) {
            supports[name] = null;
        }
        supports.zyntPlus = true;
        const features = {
            supports,
            inactivityTimeout: { min: null, max: 65534 },
            lostBeaconTimeout: { min: null, max: null },
            checkRadioInterval: { min: null, max: null },
            sweeps: { min: null, max: null },
            sensorDelay: { min: null, max: null },
            channelInputRanges: new Map(),
            channelInputRangesPerExVoltages: {},
            sampleRates: {},
            derivedCategories: new Map(),
            adcInputVoltageType: null,
            numDamageAngles: 0,
            numSnCurveSegments: 0,
        };
        for (const name of ['dataCollectionMethods', 'dataFormats', 'dataModes', 'transducerTypes', 'defaultModes',
            'channels', 'transmitPowers_zynt', 'transmitPowers_zyntPlus', 'channelGroups', 'fatigueModes',
            'histogramTransmitRates', 'antiAliasingFilters', 'lowPassFilters', 'highPassFilters', 'storageLimitModes',
            'sensorOutputModes', 'cfcFilters', 'derivedDataRates', 'commProtocols', 'excitationVoltages']) {
            features[name] = new Set();
        }
        return features;
    }

    static _readSet(xdr, set, read = () => xdr.readUint()) {
        for (let count = xdr.readUint(); count > 0; count--) {
            set.add(read());
        }
        return set;
    }

    static _readInputRanges(xdr) {
        const ranges = new Map();
        for (let groups = xdr.readUint(); groups > 0; groups--) {
            const mask = xdr.readUint();
            ranges.set(mask, WirelessSensor._readSet(xdr, new Set(), () => {
                const range = xdr.readUint();
                return { range, gain: xdr.readBool() ? xdr.readFloat() : null };
            }));
        }
        return ranges;
    }

    static parseFeatures(xdr) {
        const f = WirelessSensor._newFeatures();
        const s = f.supports;
        for (const name of ['poll', 'thermocoupleType', 'tempSensorOptions', 'debounceFilter', 'pullUpResistor',
            'filterSettlingTime', 'autoCal_nimbo', 'autoCal_nimbo201', 'autoBalance', 'limitedDuration',
            'activitySense', 'eventTrigger', 'centisecondEventDuration', 'diagnosticInfo', 'nonSyncLogWithTimestamps',
            'gaugeResistance', 'numActiveGauges', 'lowBatteryThreshold']) {
            s[name] = xdr.readBool();
        }
        f.inactivityTimeout.min = xdr.readUint();
        f.sweeps.min = xdr.readUint();
        f.checkRadioInterval.min = xdr.readUint();
        f.checkRadioInterval.max = xdr.readUint();
        const methods = [...WirelessSensor._readSet(xdr, f.dataCollectionMethods)];
        WirelessSensor._readSet(xdr, f.dataFormats);
        const modes = [...WirelessSensor._readSet(xdr, f.dataModes)];
        WirelessSensor._readSet(xdr, f.transducerTypes);
        for (let count = xdr.readUint(); count > 0; count--) {
            const samplingMode = xdr.readUint();
            f.sampleRates[samplingMode] = {};
            for (let m = 0; m < methods.length; m++) {
                const method = xdr.readUint();
                f.sampleRates[samplingMode][method] = {};
                for (let d = 0; d < modes.length; d++) {
                    const dataMode = xdr.readUint();
                    f.sampleRates[samplingMode][method][dataMode] = WirelessSensor._readSet(xdr, new Set());
                }
            }
        }
        WirelessSensor._readSet(xdr, f.defaultModes);
        WirelessSensor._readSet(xdr, f.channels, () => ({ index: xdr.readUint(), name: xdr.readString(),
                                                          type: xdr.readUint(), description: xdr.readString(),
                                                          maxBits: xdr.readUint() }));
        WirelessSensor._readSet(xdr, f.transmitPowers_zynt);
        WirelessSensor._readSet(xdr, f.transmitPowers_zyntPlus);
        WirelessSensor._readSet(xdr, f.commProtocols);
        WirelessSensor._readSet(xdr, f.channelGroups, () => ({
            mask: xdr.readUint(), name: xdr.readString(),
            channelGroupSettings: WirelessSensor._readSet(xdr, new Set()) }));
        s.fatigueConfig = xdr.readBool();
        if (s.fatigueConfig) {
            s.youngsModConfig = xdr.readBool();
            s.poissonsRatioConfig = xdr.readBool();
            s.fatigueDebugModeConfig = xdr.readBool();
            WirelessSensor._readSet(xdr, f.fatigueModes);
            f.numDamageAngles = xdr.readUint();
            f.numSnCurveSegments = xdr.readUint();
        }
        s.histogramConfig = xdr.readBool();
        if (s.histogramConfig) {
            s.histogramRateConfig = xdr.readBool();
            WirelessSensor._readSet(xdr, f.histogramTransmitRates);
        }
        s.inputRangePerExVoltage = xdr.readBool();
        if (s.inputRangePerExVoltage) {
            for (let count = xdr.readUint(); count > 0; count--) {
                const voltage = xdr.readUint();
                f.channelInputRangesPerExVoltages[voltage] = WirelessSensor._readInputRanges(xdr);
            }
        }
        s.inputRange = xdr.readBool();
        if (s.inputRange) {
            f.channelInputRanges = WirelessSensor._readInputRanges(xdr);
        }
        s.lostBeaconTimeout = xdr.readBool();
        if (s.lostBeaconTimeout) {
            f.lostBeaconTimeout.min = xdr.readUint();
            f.lostBeaconTimeout.max = xdr.readUint();
        }
        for (const [flag, set] of [['antiAliasingFilter', f.antiAliasingFilters], ['lowPassFilter', f.lowPassFilters],
            ['highPassFilter', f.highPassFilters], ['loggedData', f.storageLimitModes]]) {
            s[flag] = xdr.readBool();
            if (s[flag]) {
                WirelessSensor._readSet(xdr, set);
            }
        }
        s.sensorDelay = xdr.readBool();
        if (s.sensorDelay) {
            s.sensorDelayAlwaysOn = xdr.readBool();
            f.sensorDelay.min = xdr.readUint();
            f.sensorDelay.max = xdr.readUint();
            f.sensorDelay.default = xdr.readUint();
        }
        for (const [flag, set] of [['sensorOutputMode', f.sensorOutputModes], ['cfcFilterConfig', f.cfcFilters]]) {
            s[flag] = xdr.readBool();
            if (s[flag]) {
                WirelessSensor._readSet(xdr, set);
            }
        }
        s.rawDataMode = xdr.readBool();
        s.derivedDataMode = xdr.readBool();
        if (s.derivedDataMode) {
            s.derivedVelocityUnitConfig = xdr.readBool();
            for (let count = xdr.readUint(); count > 0; count--) {
                const category = xdr.readUint();
                f.derivedCategories.set(category, xdr.readUint());
            }
            WirelessSensor._readSet(xdr, f.derivedDataRates);
        }
        s.excitationVoltageConfig = xdr.readBool();
        if (s.excitationVoltageConfig) {
            WirelessSensor._readSet(xdr, f.excitationVoltages);
        }
        f.adcInputVoltageType = xdr.readUint();
        const gaugeFactor = VEXA.WirelessTypes.ChannelGroupSetting.gaugeFactor;
        if ([...f.channelGroups].some((group) => group.channelGroupSettings.has(gaugeFactor))) {
            s.gaugeFactor = true;
        }
        return f;
    }

    // ---- sampling and the node's memory -----------------------------------------------------------------

    api_startNonSyncSampling(baseName) {
        return Sensor.withMessage(this._via(baseName, 'startNonSyncSampling').post().then((xdr) => xdr.readBool()),
                                  'Failed to start the Node sampling.');
    }

    api_percentFull(baseStation) {
        return this._via(baseStation, 'percentFull').get().then((xdr) => xdr.readFloat());
    }

    api_numDatalogSessions(baseStation) {
        return this._via(baseStation, 'datalogSessions').get().then((xdr) => xdr.readUint());
    }

    api_clearDatalogSessions(baseStation) {
        return this._via(baseStation, 'datalogSessions').delete().then((xdr) => xdr.readUint());
    }

    api_clearHistogram(baseStation) {
        return this._via(baseStation, 'clearHistogram').delete();
    }

    api_cyclePower(baseStation) {
        return this._via(baseStation, 'cyclePower').post();
    }

    api_sleep(baseStation) {
        return this._via(baseStation, 'sleep').post().then((xdr) => xdr.readBool());
    }

    api_poll(baseStation, channelMask) {
        return this._via(baseStation, 'poll').addUrlParameter('channelMask', channelMask).get()
            .then((xdr) => WirelessSensor.parsePoll(xdr));
    }

    static parsePoll(xdr) {
        const values = new Map();
        for (let count = xdr.readUint(); count > 0; count--) {
            const channel = xdr.readUint();
            values.set(channel, xdr.readFloat());
        }
        return values;
    }

    // ---- EEPROM -----------------------------------------------------------------------------------------

    static _eepromGuard(location) {
        if (location > WirelessSensor.MAX_EEPROM_LOCATION) {
            return Promise.reject(`location ${location} is larger than MAX_EEPROM_LOCATION: ` +
                                  `${WirelessSensor.MAX_EEPROM_LOCATION}`);
        }
        return null;
    }

    api_readEeprom(location, format, baseStation) {
        const refused = WirelessSensor._eepromGuard(location);
        if (refused) {
            return refused;
        }
        const request = this._via(baseStation, 'eeprom').addUrlParameter('location', String(location))
            .addUrlParameter('format', format);
        return request.get().then((xdr) => {
            const result = { location: xdr.readUint() };
            const replied = xdr.readUint();
            const F = QN.EepromFormat;
            if (replied === F.uint16 || replied === F.uint32) {
                result.value = xdr.readUint();
            } else if (replied === F.int16) {
                result.value = xdr.readInt();
            } else if (replied === F.binary32) {
                result.value = xdr.readFloat();
            } else {
                throw new Error(`unexpected Eeprom format: ${replied}`);
            }
            return result;
        });
    }

    api_writeEeprom(location, format, value, baseStation) {
        const refused = WirelessSensor._eepromGuard(location);
        if (refused) {
            return refused;
        }
        const F = QN.EepromFormat;
        const xdr = new XdrEncode();
        xdr.writeUint(location);
        xdr.writeUint(format);
        if (format === F.uint16 || format === F.uint32) {
            xdr.writeUint(value);
        } else if (format === F.int16) {
            xdr.writeInt(value);
        } else if (format === F.binary32) {
            xdr.writeFloat(value);
        } else {
            throw new Error(`unknown eeprom value format ${format}`);
        }
        return this._via(baseStation, 'eeprom').post(xdr.payload);
    }

    // ---- calibration ------------------------------------------------------------------------------------

    api_autoBalance(baseStation, offsetMask, target, inputRangeMask, inputRange) {
        return this._via(baseStation, 'autoBalance')
            .addUrlParameter('offsetMask', offsetMask)
            .addUrlParameter('target', target)
            .addUrlParameter('inputRangeMask', inputRangeMask)
            .addUrlParameter('inputRange', inputRange)
            .get()
            .then((xdr) => ({ result: xdr.readUint(), hardwareOffset: xdr.readUint(),
                              percentAchieved: xdr.readFloat() }));
    }

    api_autoCal(baseStation) {
        return this._via(baseStation, 'autoCal').get().then((xdr) => WirelessSensor.parseAutoCal(xdr));
    }

    static parseAutoCal(xdr) {
        const type = xdr.readUint();
        const withSlope = type === QN.WirelessAutoCalType.nimbo201;
        if (!withSlope && type !== QN.WirelessAutoCalType.nimbo) {
            throw new Error(`unexpected auto cal type value: ${type}`);
        }
        const result = { completionFlag: xdr.readUint() };
        for (const channel of ['ch1', 'ch2', 'ch3']) {
            result[channel] = withSlope ? { error: xdr.readUint(), slope: xdr.readFloat(), offset: xdr.readFloat() }
                                        : { error: xdr.readUint(), offset: xdr.readFloat() };
        }
        result.temperature = xdr.readFloat();
        return result;
    }

    api_autoShuntCal(baseStation, channelMask, useInternalShunt, numActiveGauges, gaugeResistance, shuntResistance,
                     gaugeFactor, inputRange, hardwareOffset, excitationVoltage) {
        return this._via(baseStation, 'autoShuntCal')
            .addUrlParameter('channelMask', channelMask)
            .addUrlParameter('useInternalShunt', useInternalShunt ? 'true' : 'false')
            .addUrlParameter('numActiveGauges', numActiveGauges)
            .addUrlParameter('gaugeResistance', gaugeResistance)
            .addUrlParameter('shuntResistance', shuntResistance)
            .addUrlParameter('gaugeFactor', gaugeFactor)
            .addUrlParameter('inputRange', inputRange)
            .addUrlParameter('hardwareOffset', hardwareOffset ?? 0)
            .addUrlParameter('excitationVoltage', excitationVoltage ?? 0)
            .get()
            .then((xdr) => {
                const result = { errorFlag: xdr.readUint() };
                for (const name of ['slope', 'offset', 'baseMin', 'baseMax', 'baseMedian', 'shuntMin', 'shuntMax',
                    'shuntMedian']) {
                    result[name] = xdr.readFloat();
                }
                return result;
            });
    }

    // ---- model names ------------------------------------------------------------------------------------

    static _modelTable(rows) {
        const table = new Map();
        for (const [text, keys] of rows) {
            for (const [index, key] of keys.entries()) {
                table.set(VEXA.WirelessModels.NodeModel[key], Array.isArray(text) ? text[index] : text);
            }
        }
        return table;
    }

    static modelName(modelNumber) {
        wirelessModelTables.names ??= WirelessSensor._modelTable(WirelessSensor.MODEL_NAMES);
        const name = wirelessModelTables.names.get(modelNumber);
        if (name === undefined) {
            console.error(`unexpected value for vexa::WirelessModels::NodeModel -- ${modelNumber}`);
            return `Unknown Model (${modelNumber})`;
        }
        return name;
    }

    static modelFeatures(modelNumber) {
        wirelessModelTables.variants ??= WirelessSensor._modelTable(WirelessSensor.MODEL_FEATURES);
        return wirelessModelTables.variants.get(modelNumber) ?? null;
    }
}

WirelessSensor.MAX_EEPROM_LOCATION = 65535;
// Model number to text, built on first use: the constants document names the numbers.
const wirelessModelTables = { names: null, variants: null };

// [display name, model keys]
WirelessSensor.MODEL_NAMES = [
    ['Wireless Impact Sensor', ['wirelessImpactSensor']],
    ['Ruskel', ['ruskel']],
    ['Wexo', ['wexo']],
    ['Hulvar-Mini', ['hulvar_mini']],
    ['Hulvar-Pro', ['hulvar_pro']],
    ['Pelto II', ['peltoII_10g_ex', 'peltoII_10g_in', 'peltoII_2g_ex', 'peltoII_2g_in', 'peltoII_cust_ex',
                  'peltoII_cust_in']],
    ['Pelto', ['pelto_10g', 'pelto_2g']],
    ['Pelto-200-8G', ['pelto_200_8g']],
    ['Pelto-200-40G', ['pelto_200_40g', 'pelto_200_40g_s']],
    ['Pelto-200-8G OEM', ['pelto_200_8g_oem', 'pelto_200_8g_oem_mmcx', 'pelto_200_8g_oem_u_fl']],
    ['Pelto-200-40G OEM', ['pelto_200_40g_oem', 'pelto_200_40g_oem_mmcx', 'pelto_200_40g_oem_u_fl']],
    ['Pelto-200-R', ['pelto_200_r']],
    ['Pelto-200-P', ['pelto_200_p']],
    ['Pelto-RGD', ['pelto_rgd_10g']],
    ['Corvane', ['corvane']],
    ['Joskar-200', ['joskar200']],
    ['Fennow', ['fennow']],
    ['Kestro', ['kestro']],
    ['Kestro-Hermetic', ['kestro_herm', 'kestro_herm_2600', 'kestro_herm_2700', 'kestro_herm_2800',
                         'kestro_herm_2900']],
    ['Kestro-OEM', ['kestro_oem', 'kestro_oem_S']],
    ['Kestro-Micro', ['kestro_micro']],
    ['Kestro-200', ['kestro200', 'kestro200_hbridge_1K', 'kestro200_hbridge_350', 'kestro200_hbridge_120',
                    'kestro200_qbridge_1K', 'kestro200_qbridge_350', 'kestro200_qbridge_120']],
    ['Kestro-200-OEM', ['kestro200_oem', 'kestro200_oem_ufl', 'kestro200_oem_hbridge_1K',
                        'kestro200_oem_hbridge_1K_ufl', 'kestro200_oem_hbridge_120', 'kestro200_oem_hbridge_120_ufl',
                        'kestro200_oem_hbridge_350', 'kestro200_oem_hbridge_350_ufl', 'kestro200_oem_qbridge_1K',
                        'kestro200_oem_qbridge_1K_ufl', 'kestro200_oem_qbridge_120', 'kestro200_oem_qbridge_120_ufl',
                        'kestro200_oem_qbridge_350', 'kestro200_oem_qbridge_350_ufl']],
    ['Kestro-RGD', ['kestro_rgd']],
    ['Nimbo', ['nimbo']],
    ['Nimbo-200', ['nimbo200']],
    ['Nimbo-201', ['nimbo201', 'nimbo201_fullbridge', 'nimbo201_hbridge_1K', 'nimbo201_hbridge_348',
                   'nimbo201_qbridge_1K', 'nimbo201_qbridge_348']],
    ['Nimbo-210', ['nimbo210_fullbridge', 'nimbo210_qbridge_3K']],
    ['Nimbo-2', ['nimbo2_cust1', 'nimbo2_cust1_oldNumber']],
    ['Ombrix', ['ombrix_1ch', 'ombrix_3ch', 'ombrix_6ch', 'ombrix_6ch_ip67', 'ombrix_6ch_ip67_rht']],
    ['Ombrix-200-OEM', ['ombrix200_oem', 'ombrix200_oem_ufl']],
    ['Ombrix-200', ['ombrix200']],
    ['Fennow-200', ['fennow200']],
    ['Yarvik', ['yarvik']],
    ['Yarvik-200-3ch', ['yarvik200_3ch', 'yarvik200_3ch_s']],
    ['Yarvik-200', ['yarvik200']],
    ['Darvo', ['darvo', 'darvo_legacy']],
    ['Darvo-200', ['darvo200', 'darvo200_qbridge_1K', 'darvo200_qbridge_120', 'darvo200_qbridge_350',
                   'darvo200_hbridge_1K', 'darvo200_hbridge_120', 'darvo200_hbridge_350']],
    ['Ostrel', ['ostrel', 'ostrel_3D240', 'ostrel_3D400', 'ostrel_3D480', 'ostrel_3Y208', 'ostrel_3Y400',
                'ostrel_3Y480', 'ostrel_3Y600']],
];

// [description, or one description per key, model keys]
WirelessSensor.MODEL_FEATURES = [
    [['10G, External antenna', '10G, Internal antenna', '2G, External antenna', '2G, Internal antenna',
      'External antenna', 'Internal antenna'],
     ['peltoII_10g_ex', 'peltoII_10g_in', 'peltoII_2g_ex', 'peltoII_2g_in', 'peltoII_cust_ex', 'peltoII_cust_in']],
    [['10G', '2G'], ['pelto_10g', 'pelto_2g']],
    ['8G', ['pelto_200_8g', 'pelto_200_p', 'pelto_200_8g_oem']],
    ['40G', ['pelto_200_40g', 'pelto_200_40g_s', 'pelto_200_40g_oem']],
    ['20G', ['pelto_200_r']],
    [['8G, MMCX', '8G, U.FL', '40G, MMCX', '40G, U.FL'],
     ['pelto_200_8g_oem_mmcx', 'pelto_200_8g_oem_u_fl', 'pelto_200_40g_oem_mmcx', 'pelto_200_40g_oem_u_fl']],
    ['10G, Ruggedized', ['pelto_rgd_10g']],
    [['2600 belt assembly', '2700 belt assembly', '2800 belt assembly', '2900 belt assembly'],
     ['kestro_herm_2600', 'kestro_herm_2700', 'kestro_herm_2800', 'kestro_herm_2900']],
    ['Full-bridge', ['kestro200', 'nimbo201_fullbridge', 'nimbo210_fullbridge', 'darvo200']],
    ['Half-bridge, 1k Ohm', ['kestro200_hbridge_1K', 'darvo200_hbridge_1K', 'nimbo201_hbridge_1K']],
    ['Half-bridge, 350 Ohm', ['kestro200_hbridge_350', 'kestro200_oem_hbridge_350', 'darvo200_hbridge_350']],
    ['Half-bridge, 120 Ohm', ['kestro200_hbridge_120', 'kestro200_oem_hbridge_120', 'darvo200_hbridge_120']],
    ['Quarter-bridge, 1000 Ohm', ['kestro200_qbridge_1K']],
    ['Quarter-bridge, 350 Ohm', ['kestro200_qbridge_350', 'kestro200_oem_qbridge_350', 'darvo200_qbridge_350']],
    ['Quarter-bridge, 120 Ohm', ['kestro200_qbridge_120', 'kestro200_oem_qbridge_120', 'darvo200_qbridge_120']],
    ['Quarter-bridge, 1k Ohm', ['kestro200_oem_qbridge_1K', 'nimbo201_qbridge_1K', 'darvo200_qbridge_1K']],
    ['Half-bridge', ['kestro200_oem_hbridge_1K']],
    [['Full-bridge, U.FL', 'Half-bridge, 1k Ohm, U.FL', 'Half-bridge, 120 Ohm, U.FL', 'Half-bridge, 350 Ohm, U.FL',
      'Quarter-bridge, 1k Ohm, U.FL', 'Quarter-bridge, 120 Ohm, U.FL', 'Quarter-bridge, 350 Ohm, U.FL'],
     ['kestro200_oem_ufl', 'kestro200_oem_hbridge_1K_ufl', 'kestro200_oem_hbridge_120_ufl',
      'kestro200_oem_hbridge_350_ufl', 'kestro200_oem_qbridge_1K_ufl', 'kestro200_oem_qbridge_120_ufl',
      'kestro200_oem_qbridge_350_ufl']],
    ['Ruggedized', ['kestro_rgd']],
    ['Rosette, 3k Ohm', ['nimbo201']],
    ['Half-bridge, 348 Ohm', ['nimbo201_hbridge_348']],
    ['Quarter-bridge, 348 Ohm', ['nimbo201_qbridge_348']],
    ['Quarter-bridge, 3k Ohm', ['nimbo210_qbridge_3K']],
    ['IP67', ['ombrix_6ch_ip67', 'ombrix_6ch_ip67_rht']],
    ['U.FL', ['ombrix200_oem_ufl']],
    [['3D240', '3D400', '3D480', '3Y208', '3Y400', '3Y480', '3Y600'],
     ['ostrel_3D240', 'ostrel_3D400', 'ostrel_3D480', 'ostrel_3Y208', 'ostrel_3Y400', 'ostrel_3Y480',
      'ostrel_3Y600']],
];
Object.freeze(WirelessSensor.MODEL_NAMES);
Object.freeze(WirelessSensor.MODEL_FEATURES);
Object.freeze(WirelessSensor.prototype);
Object.freeze(WirelessSensor);
