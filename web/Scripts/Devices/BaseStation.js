// A base station as the page knows it: the repository device that holds it, the device that shows it (the
// gateway that reaches it, or this computer), its texts, radio protocol and transmit power, the nodes it heard on
// other frequencies, one request method per route of its own, and the three pushes the backend sends for it.
// The parse functions read the routes' reply layouts; a layout changes on both sides at once.
'use strict';

class BaseStation {
    constructor(name, device, displayDevice, type, label, description, commProtocol = 0) {
        this.name = name;
        this.device = device;
        this.displayDevice = displayDevice;
        this.type = type || '';
        this.label = label || '';
        this.description = description || '';
        this.commProtocol = commProtocol;
        this.transmitPower = null;
        this.lastVexaInfo = null; // the information it last gave, kept for when it does not answer
        // True for a while after a protocol or channel change: the radio settles, screens hold back their reads.
        this.configCoolDown = false;
        this.coolDownTimeout = null;
        this.nodeDiscoveries = new Set(); // names of nodes heard on other frequencies
        this.nodeDiscoveryCallbacks = new Map();
        this.nodeAddedCallbacks = new Map();
        this.rfSweepCallback = null;
        this.shuntCalDataCallback = null;
        this.monitoredDataSubscribers = new Set();
        this.rawByteSubscribers = new RawByteSubscribers(this);
        Object.seal(this);
    }

    get nodeType() {
        return 'baseStation';
    }

    // The digits at the end of the name.
    get nameSerial() {
        const match = /([0-9]+)$/.exec(this.name);
        return match ? match[1] : '';
    }

    get prettyName() {
        return this.label ? `${this.label} (${this.nameSerial})` : `Base Station ${this.nameSerial}`;
    }

    get globalId() {
        return this.device.name + this.name;
    }

    get baseUrl() {
        return `${this.device.baseUrl()}/basestations/${this.name}`;
    }

    // The radio channel that the showing device's map holds for it (unknown when it holds none).
    get frequency() {
        const found = this.displayDevice.baseStationFrequencyMap._find(this);
        return found === undefined ? FrequencyMap.FREQUENCY_UNKNOWN : found;
    }

    set frequency(frequency) {
        this.displayDevice.baseStationFrequencyMap.update(frequency, this);
    }

    // The showing device's nodes on this base station's channel.
    get sensors() {
        return this.displayDevice.sensorFrequencyMap.get(this.frequency) || new Set();
    }

    // Channel to nodes for every other channel with nodes; nodes of no known channel are left out.
    get unattachedSensors() {
        const others = this.displayDevice.sensorFrequencyMap.notGet(this.frequency);
        others.delete(FrequencyMap.FREQUENCY_UNKNOWN);
        for (const [frequency, sensors] of others) {
            if (sensors.size === 0) {
                others.delete(frequency);
            }
        }
        return others;
    }

    get nodeDiscoveryCount() {
        return this.nodeDiscoveries.size;
    }

    markConfigCoolDown() {
        this.configCoolDown = true;
        clearTimeout(this.coolDownTimeout);
        this.coolDownTimeout = setTimeout(() => {
            this.configCoolDown = false;
            this.coolDownTimeout = null;
        }, BaseStation.COOL_DOWN_MS);
    }

    // ---- Requests ----

    _request(route) {
        return new ApiRequest(this.baseUrl, route);
    }

    static _payload(write) {
        const xdr = new XdrEncode();
        write(xdr);
        return xdr.payload;
    }

    // A 500-004 gets the route's own message; any other error passes unchanged.
    static _communicationMessage(message) {
        return (error) => {
            if (message && error instanceof QuennixError &&
                error.apiErrorCode === QuennixError.API_ERROR_CODES.VexaCommunication) {
                error.message = message;
            }
            throw error;
        };
    }

    _send(method, route, { read = null, write = null, params = [], message = null } = {}) {
        const request = this._request(route);
        for (const [name, value] of params) {
            request.addUrlParameter(name, value);
        }
        const payload = write ? BaseStation._payload(write) : undefined;
        return request.send(method, payload).then((xdr) => (read ? read(xdr) : undefined),
                                                  BaseStation._communicationMessage(message));
    }

    api_ping() {
        return this._send('get', 'ping', { read: (xdr) => xdr.readBool() });
    }

    api_nodePing(nodeAddress, frequency) {
        const params = [['nodeAddress', nodeAddress]];
        if (frequency !== undefined && frequency !== null) {
            params.push(['frequency', frequency]);
        }
        return this._send('get', 'nodePing', {
            params, read: (xdr) => ({ success: xdr.readBool(), nodeRssi: xdr.readFloat(), baseRssi: xdr.readFloat() }),
        });
    }

    api_networkBandwidth(networkXdr) {
        return this._request('networkBandwidth').post(networkXdr).then(BaseStation.parse_networkBandwidth);
    }

    // Node address to whether it started.
    api_applyNetwork(networkXdr) {
        return this._request('networkApply').post(networkXdr).then((xdr) => {
            const started = {};
            const count = xdr.readUint();
            for (let i = 0; i < count; ++i) {
                const address = xdr.readUint();
                started[address] = xdr.readBool();
            }
            return started;
        });
    }

    api_enableBeacon() {
        return this._send('post', 'beacon', { read: (xdr) => xdr.readBool(), message: 'Failed to enable the beacon.' });
    }

    api_disableBeacon() {
        return this._send('delete', 'beacon', { read: (xdr) => xdr.readBool(),
                                                message: 'Failed to disable the beacon.' });
    }

    api_beaconStatus() {
        return this._send('get', 'beacon', { read: (xdr) => ({ enabled: xdr.readBool(),
                                                               timestamp: new NerimTimestamp(xdr) }) });
    }

    api_getConfig(configKeys) {
        return this._send('get', 'config', { params: configKeys.map((key) => ['key', key]),
                                             read: BaseStation.parse_config,
                                             message: 'Failed to load the BaseStation configuration.' });
    }

    api_multiLastCommTime(addressList) {
        return this._send('get', 'multiLastCommTime', { params: addressList.map((address) => ['address', address]),
                                                        read: BaseStation.parse_multiLastCommTime,
                                                        message: 'Failed to load Node Communication Times.' });
    }

    api_verifyConfig(payload) {
        return this._request('config').put(payload).then(BaseStation.parse_verifyConfig, BaseStation
            ._communicationMessage('Failed to communicate with the BaseStation to verify configuration.'));
    }

    api_setConfig(payload) {
        return this._request('config').post(payload).then(() => undefined, BaseStation
            ._communicationMessage('Failed to apply the BaseStation configuration.'));
    }

    api_lastCommunication() {
        return this._send('get', 'lastCommunication', { read: (xdr) => {
            const valid = xdr.readBool();
            const time = new NerimTimestamp(xdr);
            return { time: valid ? time : new NerimTimestamp(), state: xdr.readUint() };
        } });
    }

    api_features() {
        return this._send('get', 'features', { read: BaseStation.parse_features,
                                               message: 'Failed to load the BaseStation features.' });
    }

    api_getCommunicationProtocol() {
        return this._send('get', 'commProtocol', { read: (xdr) => {
            const result = { protocol: xdr.readUint(), txPower: xdr.readUint() };
            this.commProtocol = result.protocol;
            this.transmitPower = result.txPower;
            return result;
        } });
    }

    api_setCommunicationProtocol(protocol, txPower = null) {
        return this._send('post', 'commProtocol', {
            write: (xdr) => {
                xdr.writeUint(protocol);
                xdr.writeBool(txPower !== null);
                xdr.writeUint(txPower === null ? 0 : txPower);
            },
            read: (xdr) => {
                const result = { protocol: xdr.readUint(), txPowerUpdated: xdr.readBool(),
                                 previousTxPower: xdr.readUint(), currentTxPower: xdr.readUint() };
                this.commProtocol = result.protocol;
                this.transmitPower = result.currentTxPower;
                this.markConfigCoolDown();
                return result;
            },
        });
    }

    api_setTimeout(timeout) {
        return this._send('post', 'timeout', { write: (xdr) => xdr.writeUint(timeout), read: (xdr) => xdr.readUint() });
    }

    api_getTimeout() {
        return this._send('get', 'timeout', { read: (xdr) => xdr.readUint() });
    }

    api_testLatency() {
        return this._send('get', 'testLatency', { read: (xdr) => ({ pingSuccess: xdr.readBool(),
                                                                    latency: xdr.readUint() }) });
    }

    api_setFrequency(frequency) {
        return this._send('post', 'frequency', { write: (xdr) => xdr.writeUint(frequency), read: (xdr) => {
            const set = xdr.readUint();
            this.markConfigCoolDown();
            return set;
        } });
    }

    api_getFrequency() {
        return this._send('get', 'frequency', { read: (xdr) => xdr.readUint() });
    }

    api_setRegion(region) {
        return this._send('post', 'region', { write: (xdr) => xdr.writeUint(region) });
    }

    api_getRegion() {
        return this._send('get', 'region', { read: (xdr) => xdr.readUint() });
    }

    // Only a boolean true clears the backend's cached information.
    api_vexaInfo(resetCache) {
        return this._send('get', 'vexaInfo', {
            params: resetCache === true ? [['resetCache', 'true']] : [],
            read: (xdr) => ({ modelNumber: xdr.readUint(), firmware: { major: xdr.readUint(), minor: xdr.readUint() },
                              serialNumber: xdr.readString(), microcontroler: xdr.readUint(),
                              firmwareArchitectureVersion: xdr.readUint() }),
        }).then((info) => {
            this.lastVexaInfo = info;
            return info;
        });
    }

    static _checkLocation(location) {
        const maximum = WirelessSensor.MAX_EEPROM_LOCATION;
        if (location > maximum) {
            return Promise.reject(new Error(`location ${location} is larger than MAX_EEPROM_LOCATION: ${maximum}`));
        }
        return null;
    }

    api_readEeprom(location, format) {
        const refused = BaseStation._checkLocation(location);
        if (refused) {
            return refused;
        }
        return this._send('get', 'eeprom', { params: [['location', String(location)], ['format', format]],
                                             read: (xdr) => {
                                                 const at = xdr.readUint();
                                                 return { location: at, value: BaseStation._readEepromValue(xdr) };
                                             } });
    }

    static _readEepromValue(xdr) {
        const formats = QN.EepromFormat;
        const format = xdr.readUint();
        switch (format) {
        case formats.uint16:
        case formats.uint32:
            return xdr.readUint();
        case formats.int16:
            return xdr.readInt();
        case formats.binary32:
            return xdr.readFloat();
        default:
            throw new Error(`unexpected QN.EepromFormat value: ${format}`);
        }
    }

    api_writeEeprom(location, format, value) {
        const refused = BaseStation._checkLocation(location);
        if (refused) {
            return refused;
        }
        const formats = QN.EepromFormat;
        const writers = new Map([[formats.uint16, 'writeUint'], [formats.uint32, 'writeUint'],
                                 [formats.int16, 'writeInt'], [formats.binary32, 'writeFloat']]);
        if (!writers.has(format)) {
            throw new Error(`unknown eeprom value format ${format}`);
        }
        return this._send('post', 'eeprom', { write: (xdr) => {
            xdr.writeUint(location);
            xdr.writeUint(format);
            xdr[writers.get(format)](value);
        } });
    }

    _stateful(method, route, write = null) {
        return this._send(method, route, { write, read: BaseStation.parse_statefulResponse });
    }

    api_initDatalogDownload(nodeName) {
        return this._stateful('post', 'datalogDownload', (xdr) => xdr.writeString(nodeName));
    }

    api_terminateDatalogDownload() {
        return this._stateful('delete', 'datalogDownload');
    }

    api_statusDatalogDownload() {
        return this._stateful('get', 'datalogDownload');
    }

    api_initBaseFirmwareUpgrade(firmwareFile) {
        return this._stateful('post', 'baseFirmwareUpgrade', (xdr) => xdr.writeOpaqueData(firmwareFile));
    }

    api_terminateBaseFirmwareUpgrade() {
        return this._stateful('delete', 'baseFirmwareUpgrade');
    }

    api_statusBaseFirmwareUpgrade() {
        return this._stateful('get', 'baseFirmwareUpgrade');
    }

    api_initNodeFirmwareUpgrade(nodeAddress, firmwareFile) {
        return this._stateful('post', 'nodeFirmwareUpgrade', (xdr) => {
            xdr.writeUint(nodeAddress);
            xdr.writeOpaqueData(firmwareFile);
        });
    }

    api_terminateNodeFirmwareUpgrade() {
        return this._stateful('delete', 'nodeFirmwareUpgrade');
    }

    api_statusNodeFirmwareUpgrade() {
        return this._stateful('get', 'nodeFirmwareUpgrade');
    }

    api_cyclePower() {
        return this._send('post', 'cyclePower');
    }

    api_initNodeLegacyShuntCal(nodeAddress, fwVersionMajor, fwVersionMinor) {
        return this._stateful('post', 'shuntCal', (xdr) => {
            xdr.writeUint(nodeAddress);
            xdr.writeUint(fwVersionMajor);
            xdr.writeUint(fwVersionMinor);
        });
    }

    api_statusNodeLegacyShuntCal() {
        return this._stateful('get', 'shuntCal');
    }

    api_terminateNodeLegacyShuntCal() {
        return this._stateful('delete', 'shuntCal');
    }

    api_initBroadcastSetToIdle() {
        return this._stateful('post', 'broadcastSetToIdle');
    }

    api_terminateBroadcastSetToIdle() {
        return this._stateful('delete', 'broadcastSetToIdle');
    }

    api_statusBroadcastSetToIdle() {
        return this._stateful('get', 'broadcastSetToIdle');
    }

    api_initSetToIdle(node) {
        return this._stateful('post', 'setToIdle', (xdr) => xdr.writeString(node.name));
    }

    api_terminateSetToIdle() {
        return this._stateful('delete', 'setToIdle');
    }

    api_statusSetToIdle() {
        return this._stateful('get', 'setToIdle');
    }

    // Frequencies in Hz; the route takes whole kHz inside the asked range.
    api_initCustomRfSweep(fMin, fMax, fInt, options) {
        return this._stateful('post', 'customRfSweep', (xdr) => {
            xdr.writeUint(Math.ceil(fMin / 1000));
            xdr.writeUint(Math.floor(fMax / 1000));
            xdr.writeUint(Math.round(fInt / 1000));
            xdr.writeUint(options);
        });
    }

    api_initRfSweep() {
        return this._stateful('post', 'rfSweep');
    }

    api_terminateRfSweep() {
        return this._stateful('delete', 'rfSweep');
    }

    api_getConnection() {
        return this._send('get', 'connection', { read: (xdr) => {
            const connection = { connectionManaged: xdr.readBool(), isConnected: xdr.readBool(), connectionInfo: null };
            if (connection.isConnected) {
                connection.connectionInfo = xdr.readString();
                connection.type = xdr.readUint();
                connection.comPort = xdr.readString();
                connection.ipAddress = xdr.readString();
            }
            return connection;
        } });
    }

    // DELETE gives the connection up (the port is freed), POST takes it again.
    api_inactivateConnection() {
        return this._send('delete', 'connection');
    }

    api_reactivateConnection() {
        return this._send('post', 'connection');
    }

    // ---- Reply layouts ----

    static parse_networkBandwidth(xdr) {
        const result = { networkBandwidth: xdr.readFloat(), networkValid: xdr.readBool(), nodeInfo: [] };
        const count = xdr.readUint();
        for (let i = 0; i < count; ++i) {
            result.nodeInfo.push({ nodeAddress: xdr.readUint(), percentBandwidth: xdr.readFloat(),
                                   status: xdr.readUint() });
        }
        return result;
    }

    // Node address (as text) to its last communication; an invalid time where none is known.
    static parse_multiLastCommTime(xdr) {
        const times = new Map();
        const count = xdr.readUint();
        for (let i = 0; i < count; ++i) {
            const address = String(xdr.readUint());
            const valid = xdr.readBool();
            const time = new NerimTimestamp(xdr);
            times.set(address, valid ? time : new NerimTimestamp());
        }
        return times;
    }

    // Full key (with its button or port number) to value; a stored transmit power that names no power is null.
    static parse_config(xdr) {
        const keys = QN.BaseStationConfigKey;
        const config = new Map();
        const count = xdr.readUint();
        for (let i = 0; i < count; ++i) {
            const key = xdr.readUint();
            const setting = (key & 0xffff0000) >>> 0;
            switch (setting) {
            case keys.transmitPower: {
                const power = xdr.readUint();
                config.set(key, power === BaseStation.UNREADABLE_POWER ? null : power);
                break;
            }
            case keys.analogTimeoutTime:
            case keys.commProtocol:
                config.set(key, xdr.readUint());
                break;
            case keys.analogTimeoutVoltage:
                config.set(key, xdr.readFloat());
                break;
            case keys.analogPairingEnable:
            case keys.analogExceedanceEnable:
                config.set(key, xdr.readBool());
                break;
            case keys.buttonLongPress:
            case keys.buttonShortPress:
                config.set(key, { command: xdr.readUint(), nodeAddress: xdr.readUint() });
                break;
            case keys.analogPairing: {
                const pairing = { channelIndex: key & 0xffff, nodeAddress: xdr.readUint(), channel: xdr.readUint(),
                                  dataFormat: xdr.readUint(), output0v: null, output3v: null };
                if (pairing.dataFormat === VEXA.WirelessTypes.DataFormat.cal_float) {
                    pairing.output0v = xdr.readFloat();
                    pairing.output3v = xdr.readFloat();
                }
                config.set(key, pairing);
                break;
            }
            default:
                throw new Error(`unexpected QN.BaseStationConfigKey value: ${setting}`);
            }
        }
        return config;
    }

    static parse_verifyConfig(xdr) {
        const result = { configValid: xdr.readBool(), issues: [] };
        if (!result.configValid) {
            const count = xdr.readUint();
            for (let i = 0; i < count; ++i) {
                result.issues.push({ id: xdr.readUint(), channelMask: xdr.readUint(), description: xdr.readString() });
            }
        }
        return result;
    }

    // A failed firmware upgrade's reply ends with the reason, when the backend knows one.
    static parse_statefulResponse(xdr) {
        const reply = { status: xdr.readInt(), percentComplete: xdr.readFloat() };
        if (xdr.remainingBytes > 0) {
            reply.reason = xdr.readString();
        }
        return reply;
    }

    static parse_features(xdr) {
        const list = () => {
            const values = [];
            const count = xdr.readUint();
            for (let i = 0; i < count; ++i) {
                values.push(xdr.readUint());
            }
            return values;
        };
        const features = {};
        features.supportsButtons = xdr.readBool();
        features.buttonCount = features.supportsButtons ? xdr.readUint() : 0;
        features.supportsAnalogPairing = xdr.readBool();
        features.analogPortCount = features.supportsAnalogPairing ? xdr.readUint() : 0;
        features.transmitPowers_zynt = list();
        features.transmitPowers_zyntPlus = list();
        features.commProtocols = list();
        features.supportsBeaconStatus = xdr.readBool();
        features.supportsRfSweepMode = xdr.readBool();
        features.supportsCustomRfSweepMode = xdr.readBool();
        return features;
    }

    // ---- Pushes ----

    rawBytesHandler(jsonData) {
        for (const subscriber of this.rawByteSubscribers) {
            subscriber.updateUI(jsonData);
        }
    }

    rfSweepJsonHandler(rfSweepSeries) {
        if (typeof this.rfSweepCallback === 'function') {
            this.rfSweepCallback(rfSweepSeries);
        }
    }

    shuntCalJsonHandler(data) {
        if (typeof this.shuntCalDataCallback === 'function') {
            this.shuntCalDataCallback(data);
        }
    }

    setRfSweepCallback(fn) {
        if (typeof fn !== 'function') {
            throw new Error('newRfSweepCallback must be a function');
        }
        this.rfSweepCallback = fn;
    }

    clearRfSweepCallback() {
        this.rfSweepCallback = null;
    }

    setShuntCalDataCallback(fn) {
        this.shuntCalDataCallback = fn;
    }

    clearShuntCalDataCallback() {
        this.shuntCalDataCallback = null;
    }

    // ---- Nodes ----

    addNodeDiscovery(sensorName) {
        this.nodeDiscoveries.add(sensorName);
        quennix.deviceMenu.updateUnattached(this);
        this._notifyDiscoveryCount();
    }

    clearNodeDiscoveryCount() {
        this.nodeDiscoveries.clear();
        this._notifyDiscoveryCount();
    }

    _notifyDiscoveryCount() {
        for (const callback of this.nodeDiscoveryCallbacks.values()) {
            callback(this.nodeDiscoveryCount);
        }
    }

    subscribeNodeDiscovery(key, callback) {
        this.nodeDiscoveryCallbacks.set(key, callback);
    }

    unsubscribeNodeDiscovery(key) {
        this.nodeDiscoveryCallbacks.delete(key);
    }

    subscribeNodeAdded(key, callback) {
        this.nodeAddedCallbacks.set(key, callback);
    }

    unsubscribeNodeAdded(key) {
        this.nodeAddedCallbacks.delete(key);
    }

    // A node now shown under this base station: no longer one heard elsewhere.
    nodeAdded(sensor) {
        if (this.nodeDiscoveries.delete(sensor.name)) {
            quennix.deviceMenu.updateUnattached(this);
        }
        for (const callback of this.nodeAddedCallbacks.values()) {
            callback(sensor);
        }
    }

    newSensor(newSensorInfo) {
        const device = this.device;
        const existed = Boolean(device.sensors[newSensorInfo.name]);
        if (!existed) {
            device.addSensor(newSensorInfo, 'wireless');
        }
        const sensor = device.sensors[newSensorInfo.name];
        this.displayDevice.sensorFrequencyMap.update(this.frequency, sensor);
        if (existed) {
            sensor.commProtocol = newSensorInfo.commProtocol;
            quennix.deviceMenu.updateSensorCommProtocol(sensor, this.displayDevice);
        }
        return sensor;
    }

    // Moves a node to this base station's channel, on the node's own protocol: the base station switches to it for
    // the move when it is on the other one, and back afterwards.
    async addSensor(sensor, device) {
        const protocol = this.commProtocol;
        let switched = null;
        const switchBack = () => this.api_setCommunicationProtocol(
            protocol, switched && switched.txPowerUpdated ? switched.previousTxPower : null);
        try {
            if (sensor.commProtocol !== protocol) {
                switched = await this.api_setCommunicationProtocol(sensor.commProtocol);
            }
            await sensor.api_setFrequency(this.frequency, this.name, device);
            if (switched) {
                await switchBack();
            }
        } catch (error) {
            if (switched) {
                try {
                    await switchBack();
                } catch (secondError) {
                    quennix.deviceMenu.updateBaseStationCommProtocol(this);
                }
            }
            throw undefined;
        }
    }

    // The display name of a base-station model number.
    static modelName(modelNumber) {
        const models = VEXA.WirelessModels.BaseModel;
        const key = models[modelNumber];
        if (typeof key === 'string' && Object.prototype.hasOwnProperty.call(BaseStation.MODEL_NAMES, key)) {
            return BaseStation.MODEL_NAMES[key];
        }
        console.error(`unexpected value for vexa::WirelessModels::BaseModel -- ${modelNumber}`);
        return `Unknown Model (${modelNumber})`;
    }
}
BaseStation.MAX_EEPROM_LOCATION = 0xffff;
// What the configuration route answers for a transmit power it cannot read.
BaseStation.UNREADABLE_POWER = 0xffffffff;
BaseStation.COOL_DOWN_MS = 3000;
BaseStation.MODEL_NAMES = Object.freeze({
    kivo_1000: 'KIVO-1000',
    kivo_1500: 'KIVO-1500',
    kivo_2000: 'KIVO-2000',
    kivoBase_101_analog: 'KIVO-Base-101 (Analog)',
    kivoBase_102_rs232: 'KIVO-Base-102 (RS-232)',
    kivoBase_104_usb: 'KIVO-Base-104 (USB)',
    kivoBase_200: 'KIVO-200-USB',
    kivoBase_200_extAntenna: 'KIVO-200-USB',
    kivoBase_200_legacy: 'KIVO-200-USB',
    utz_104: 'UTZ/104',
    kivoBase_mini: 'KIVO-Base-mini',
});
RawByteRecording.addTo(BaseStation);
Object.freeze(BaseStation.prototype);
Object.freeze(BaseStation);
