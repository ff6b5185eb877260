// The page's picture of one device repository: "local" is this computer's own; cloud devices sit beside it.
// A device holds its base stations and sensors, reads them from the repository's lists, adds and removes them
// through the repository's routes, and keeps two frequency maps that say which base station hears which node.
'use strict';

// Radio frequency to the set of objects (base stations or wireless sensors) on it; an object is on at most one.
class FrequencyMap {
    constructor(onAdd = () => {}, onDelete = () => {}) {
        this.sets = new Map();
        for (const frequency of [FrequencyMap.FREQUENCY_HIDDEN, FrequencyMap.FREQUENCY_UNKNOWN]) {
            this.sets.set(frequency, new Set());
        }
        for (let channel = 11; channel <= 26; ++channel) {
            this.sets.set(channel, new Set());
        }
        this.onAdd = onAdd;
        this.onDelete = onDelete;
        Object.seal(this);
    }

    _find(object) {
        for (const [frequency, members] of this.sets) {
            if (members.has(object)) {
                return frequency;
            }
        }
        return undefined;
    }

    update(newFrequency, object, newObject = false) {
        const frequency = Number(newFrequency);
        if (!newObject && this._find(object) === frequency) {
            return;
        }
        if (!this.sets.has(frequency)) {
            this.sets.set(frequency, new Set());
        }
        this.sets.get(frequency).add(object);
        this.onAdd(frequency, object);
        for (const [other, members] of this.sets) {
            if (other !== frequency && members.has(object)) {
                members.delete(object);
                this.onDelete(other, object);
            }
        }
        if (!cloudConfig.isCloud && typeof quennix !== 'undefined') {
            quennix.saveDeviceHierarchyState();
        }
    }

    getFrequency(object) {
        const frequency = this._find(object);
        if (frequency === undefined) {
            throw new Error(`object:${object} not in map`);
        }
        return frequency;
    }

    get(frequency) {
        return this.sets.get(Number(frequency));
    }

    // Copies of every set but that frequency's and the hidden one.
    notGet(frequency) {
        const result = new Map();
        for (const [key, members] of this.sets) {
            if (key !== Number(frequency) && key !== FrequencyMap.FREQUENCY_HIDDEN) {
                result.set(key, new Set(members));
            }
        }
        return result;
    }

    toJSON() {
        const json = {};
        for (const [frequency, members] of this.sets) {
            json[frequency] = Array.from(members, (member) => member.name);
        }
        return json;
    }
}
FrequencyMap.FREQUENCY_HIDDEN = -1;
FrequencyMap.FREQUENCY_UNKNOWN = 0;
Object.freeze(FrequencyMap);

class Device {
    constructor(name, local = false) {
        this.name = name;
        this.local = Boolean(local);
        this.type = this.local ? 'local' : null;
        this.sensors = {};
        this.baseStations = {};
        this.sensorFrequencyMap = new FrequencyMap((f, sensor) => this.sensorAddedToFrequency(f, sensor),
                                                   (f, sensor) => this.sensorRemovedFromFrequency(f, sensor));
        this.baseStationFrequencyMap = new FrequencyMap((f, base) => this.baseStationAddedToFrequency(f, base),
                                                        (f, base) => this.baseStationRemovedFromFrequency(f, base));
        this.label = '';
        this.dataTypes = [];
        this.sensorsLoaded = this.local;
        this.sensorFrequencyUpdateCallbacks = {};
        this.waitingStreams = {};
        // Only cloud devices fill these, from the account's device list.
        this.tokenExpiry = null;
        this.permission = null;
        this.billingPlan = null;
        this.cloudInfo = null;
        this.public = false;
        this.uploadInterval = null;
        this.osVersion = null;
        Object.seal(this);
    }

    // Newer gateways take their upload interval in seconds, older ones in minutes; other devices have none.
    get uploadIntervalKind() {
        if (this.local || this.type !== 'kivo' || !/^W0(1500|2000)/.test(this.name)) {
            return null;
        }
        const version = String(this.osVersion || '').split('.').map((part) => parseInt(part, 10));
        const [major, minor] = [version[0] || 0, version[1] || 0];
        return major > 2 || (major === 2 && minor >= 10) ? 'seconds' : 'minutes';
    }

    get prettyName() {
        return this.label || this.name;
    }

    baseUrl(canUseCloudUrl = false) {
        if (!this.local && canUseCloudUrl) {
            return `${cloudConfig.api_server}/devices/${this.name}`;
        }
        return `${cloudConfig.quennix_server}/Quennix/devices/${this.name}`;
    }

    _request(route) {
        return new ApiRequest(this.baseUrl(), route);
    }

    static _bool(value) {
        const xdr = new XdrEncode();
        xdr.writeBool(Boolean(value));
        return xdr.payload;
    }

    api_initStart() {
        return this._request('init').post();
    }

    api_initState() {
        return this._request('init').get();
    }

    api_enumerateDevices() {
        return this._request('enumerateDevices').post(Device._bool(quennix.cumulix.authenticated));
    }

    api_enumerateNonManagedDevices() {
        return this._request('enumerateNonManagedDevices').post(Device._bool(quennix.cumulix.authenticated));
    }

    api_getBaseStations() {
        return this._request('basestations/').get();
    }

    api_getSensors() {
        return this._request('sensors/').get();
    }

    // A list route the backend does not offer yet counts as an empty list.
    static _orNothing(promise, what) {
        return promise.catch((error) => {
            if (Quennix.isMissingRoute(error)) {
                quennix.logIfDeveloperMode(`No ${what} to load: ${error.message}`);
                return null;
            }
            throw error;
        });
    }

    initFromBackend() {
        return Device._orNothing(this.api_getBaseStations(), 'base stations')
            .then((xdr) => this.processBaseStations(xdr))
            .then(() => Device._orNothing(this.api_getSensors(), 'sensors'))
            .then((xdr) => this.processSensors(xdr));
    }

    enumerateDevices() {
        return this.api_enumerateDevices().then(() => this.initFromBackend());
    }

    // A screen that showed data without storing it may have ended without giving the mode back (a reload, a
    // crash): every inertial device listed at start stores its data again. A device that refuses stays as it is.
    resetInertialDataModes() {
        const inertial = Object.values(this.sensors).filter((sensor) => sensor instanceof InertialSensor);
        return Promise.all(inertial.map((sensor) => sensor.api_dataMode(0).catch(() => undefined)));
    }

    enumerateNonManagedFromBackend() {
        return this.api_enumerateNonManagedDevices().then(() => this.initFromBackend());
    }

    static _payload(write) {
        const xdr = new XdrEncode();
        write(xdr);
        return xdr.payload;
    }

    static _readAdded(xdr) {
        return { type: xdr.readUint(), name: xdr.readString() };
    }

    api_connectComDevice(port, baudRate) {
        return this._request('comDevice').post(Device._payload((xdr) => {
            xdr.writeString(port);
            xdr.writeUint(baudRate);
        })).then(Device._readAdded);
    }

    api_connectIpDevice(address, port) {
        return this._request('ipDevice').post(Device._payload((xdr) => {
            xdr.writeString(address);
            xdr.writeUint(port);
        })).then(Device._readAdded);
    }

    // Answered by the network gateway named in the path, always through the local base.
    api_connectWebSocketDevice(host, port) {
        return new ApiRequest(`${cloudConfig.quennix_server}/Quennix/devices/${this.name}`, 'webSocketDevice')
            .post(Device._payload((xdr) => {
                xdr.writeString(host);
                xdr.writeUint(port);
            })).then(Device._readAdded);
    }

    _removal(route, name) {
        return this._request(route).post(Device._payload((xdr) => xdr.writeString(name)));
    }

    api_removeBaseStation(name) {
        return this._removal('removeBaseStation', name);
    }

    api_removeInertialSensor(name) {
        return this._removal('removeInertialSensor', name);
    }

    api_removeDisplacementSensor(name) {
        return this._removal('removeDisplacementSensor', name);
    }

    api_removeRTKDevice(name) {
        return this._removal('removeRTKNode', name);
    }

    api_addNode(address, protocol) {
        return this._request('addNode').post(Device._payload((xdr) => {
            xdr.writeUint(address);
            xdr.writeUint(protocol);
            xdr.writeString(this.name);
        }));
    }

    // ---- CSV export ----

    // streams: page streams; times: NerimTimestamps; the reply is the job's status record.
    api_exportCSVinitialize(fileName, startTime, endTime, streams, timeFlag, exportFunction = 0) {
        return this._request('exportCSV').post(Device._payload((xdr) => {
            xdr.writeString(fileName);
            xdr.writeString(timeFlag);
            xdr.writeUint(startTime.msw);
            xdr.writeUint(startTime.lsw);
            xdr.writeUint(endTime.msw);
            xdr.writeUint(endTime.lsw);
            xdr.writeUint(exportFunction);
            const list = Array.from(streams);
            xdr.writeUint(list.length);
            for (const stream of list) {
                xdr.writeString(stream.channel.sensor.name);
                xdr.writeString(stream.channel.name);
                xdr.writeString(stream.type);
            }
        })).then(Device.parseExportStatus);
    }

    api_exportCSVstatus() {
        return this._request('exportCSV').get().then(Device.parseExportStatus);
    }

    api_exportCSVterminate() {
        return this._request('exportCSV').delete().then(Device.parseExportStatus);
    }

    static parseExportStatus(xdr) {
        const time = () => new NerimTimestamp([xdr.readUint(), xdr.readUint()]);
        return { status: xdr.readUint(), startTime: time(), endTime: time(), currentTime: time(),
                 fileSize: xdr.readDouble() };
    }

    // ---- Lists ----

    processBaseStations(xdr) {
        if (xdr === null) {
            return;
        }
        xdr.readUint(); // list version, always 1
        const count = xdr.readUint();
        for (let i = 0; i < count; ++i) {
            const info = {
                name: xdr.readString(),
                type: xdr.readString(),
                label: xdr.readString(),
                description: xdr.readString(),
                parentDeviceId: xdr.readString(),
                frequency: xdr.readUint(),
                commProtocol: xdr.readUint(),
            };
            this.addBaseStation(info);
        }
    }

    // A base station is shown under the device that reaches it; one whose device the page does not know is left out.
    addBaseStation(info) {
        const display = quennix.deviceHierarchy[info.parentDeviceId];
        if (!display || this.baseStations[info.name]) {
            return this.baseStations[info.name] || null;
        }
        const baseStation = new BaseStation(info.name, this, display, info.type, info.label, info.description,
                                            info.commProtocol);
        this.baseStations[info.name] = baseStation;
        display.baseStationFrequencyMap.update(info.frequency, baseStation, true);
        quennix.deviceMenu.addBaseStation(baseStation);
        return baseStation;
    }

    processSensors(xdr) {
        if (xdr === null) {
            return;
        }
        const version = xdr.readUint();
        let kinds;
        if (version === 1) {
            kinds = ['cloud'];
        } else if (version === 2) {
            kinds = ['cloud', 'wireless', 'inertial', 'displacement', 'rtk'];
        } else {
            throw new Error(`unexpected api version: ${version}`);
        }
        for (const kind of kinds) {
            const count = xdr.readUint();
            for (let i = 0; i < count; ++i) {
                this._processSensor(Device.readSensorInfo(xdr, kind, version), kind);
            }
        }
    }

    // One sensor of a list with its channels and streams.
    static readSensorInfo(xdr, kind, version) {
        const info = { name: xdr.readString(), type: xdr.readString(), label: xdr.readString(),
                       description: xdr.readString(), channels: [] };
        if (kind === 'wireless') {
            info.commProtocol = xdr.readUint();
        }
        const channelCount = xdr.readUint();
        for (let c = 0; c < channelCount; ++c) {
            const channel = { name: xdr.readString(), label: xdr.readString(), description: xdr.readString(),
                              streams: [] };
            const streamCount = xdr.readUint();
            for (let s = 0; s < streamCount; ++s) {
                channel.streams.push(Device.readStream(xdr, version));
            }
            info.channels.push(channel);
        }
        return info;
    }

    static readStream(xdr, version) {
        const name = xdr.readString();
        const type = Device.STREAM_TYPES[name];
        if (type === undefined) {
            throw new Error('unknown data stream type');
        }
        const stream = { type: type, hasData: true, units: [] };
        if (type === 'timeseries') {
            xdr.readUint(); // bytes of the unit list
            const unitCount = xdr.readUint();
            for (let u = 0; u < unitCount; ++u) {
                const unit = { storedUnit: xdr.readUint(), preferredUnit: xdr.readUint(), timestamp: xdr.readUint64(),
                               slope: xdr.readFloat(), offset: xdr.readFloat() };
                if (version === 2) {
                    unit.logged = xdr.readBool();
                }
                stream.units.push(unit);
            }
        }
        if (version === 2 && type !== 'histogram') {
            stream.hasData = xdr.readBool();
        }
        return stream;
    }

    _processSensor(info, kind) {
        if (this.sensors[info.name]) {
            return; // a known sensor keeps its object
        }
        const sensor = kind === 'cloud' ? new Sensor(info.name, this, info.type, info.label, info.description)
            : Device.makeSensor(info, kind, this);
        for (const channel of info.channels) {
            sensor.addChannelInfo(channel);
            for (const stream of channel.streams) {
                sensor.addStreamInfo(channel.name, stream);
            }
        }
        this.sensors[info.name] = sensor;
        if (kind !== 'wireless') {
            quennix.deviceMenu.addSensor(sensor, null, this.name);
        }
    }

    static makeSensor(info, kind, device) {
        switch (kind) {
        case 'wireless':
            return new WirelessSensor(info.name, device, info.type, info.label, info.description, info.commProtocol);
        case 'inertial':
            return new InertialSensor(info.name, device, info.type, info.label, info.description);
        case 'displacement':
            return new DisplacementSensor(info.name, device, info.type, info.label, info.description);
        case 'rtk':
            return new RTKDevice(info.name, device, info.type, info.label, info.description);
        default:
            throw new Error(`Unexpected sensor type: ${kind}`);
        }
    }

    // ---- Frequency callbacks ----

    static _isRadio(frequency) {
        return frequency !== FrequencyMap.FREQUENCY_UNKNOWN && frequency !== FrequencyMap.FREQUENCY_HIDDEN;
    }

    _baseStationsOn(frequency) {
        return Array.from(this.baseStationFrequencyMap.get(frequency) || []);
    }

    sensorAddedToFrequency(frequency, sensor) {
        if (!Device._isRadio(frequency)) {
            return;
        }
        for (const baseStation of this._baseStationsOn(frequency)) {
            quennix.deviceMenu.addSensor(sensor, baseStation, this.name);
            baseStation.nodeAdded(sensor);
        }
    }

    sensorRemovedFromFrequency(frequency, sensor) {
        for (const baseStation of this._baseStationsOn(frequency)) {
            quennix.deviceMenu.removeWirelessNode(sensor, baseStation);
        }
    }

    baseStationAddedToFrequency(frequency, baseStation) {
        if (!Device._isRadio(frequency)) {
            return;
        }
        for (const sensor of this.sensorFrequencyMap.get(frequency) || []) {
            quennix.deviceMenu.addSensor(sensor, baseStation, this.name, false);
            baseStation.nodeAdded(sensor);
        }
    }

    baseStationRemovedFromFrequency(frequency, baseStation) {
        for (const sensor of this.sensorFrequencyMap.get(frequency) || []) {
            quennix.deviceMenu.removeWirelessNode(sensor, baseStation);
        }
    }

    // ---- Events of the activity poll ----

    addSensor(info, kind) {
        if (this.sensors[info.name]) {
            return null;
        }
        const sensor = Device.makeSensor({ ...info, channels: [] }, kind, this);
        this.sensors[info.name] = sensor;
        return sensor;
    }

    connectBaseStation(baseStation, frequency) {
        this._baseStationEvent(baseStation, frequency, true);
    }

    disconnectBaseStation(baseStation, frequency) {
        this._baseStationEvent(baseStation, frequency, false);
    }

    _baseStationEvent(baseStation, frequency, connected) {
        quennix.logIfDeveloperMode(`baseStation ${baseStation.name} has ` +
                                   `${connected ? 'connected to' : 'disconnected from'} device ${this.name}`);
        baseStation.displayDevice.baseStationFrequencyMap.update(frequency, baseStation);
        const menu = quennix.deviceMenu;
        if (connected) {
            menu.reconnectBaseStation(baseStation.name, baseStation.displayDevice);
        } else if (menu.deviceMap[baseStation.displayDevice.name]) {
            menu.disconnectBaseStation(baseStation.name, baseStation.displayDevice);
        }
        quennix.configArea.deviceConnectionEvent(baseStation.name, connected);
        Device._popoutConnectionEvent(quennix.rawBytePopups[baseStation.name], connected);
    }

    connectSensor(name, displayId) {
        this._sensorEvent(name, displayId, true);
    }

    disconnectSensor(name, displayId) {
        this._sensorEvent(name, displayId, false);
    }

    _sensorEvent(name, displayId, connected) {
        quennix.logIfDeveloperMode(connected ? `Inertial Device ${name} has connected`
            : `Inertial device ${name} has disconnected`);
        const display = quennix.deviceHierarchy[displayId] || this;
        if (connected) {
            quennix.deviceMenu.reconnectSensor(name, display);
        } else {
            quennix.deviceMenu.disconnectSensor(name, display);
        }
        for (const collection of quennix.popoutCollections) {
            Device._popoutConnectionEvent(collection[name], connected);
        }
        quennix.configArea.deviceConnectionEvent(displayId + name, connected);
    }

    static _popoutConnectionEvent(popout, connected) {
        const handler = popout && (connected ? popout.reconnectedSensor : popout.disconnectedSensor);
        if (typeof handler === 'function') {
            handler.call(popout);
        }
    }

    addChannel(info) {
        const sensor = this.sensors[info.sensorName];
        if (!sensor) {
            console.error(`undefined sensor (${info.sensorName}) in device (${this.prettyName})`);
            return;
        }
        if (sensor.channels[info.name]) {
            console.warn(`channel name (${info.name}) already in use`);
            return;
        }
        sensor.addChannelInfo(info);
    }

    addStream(info) {
        const sensor = this.sensors[info.sensorName];
        if (!sensor) {
            console.error(`undefined sensor (${info.sensorName}) in device (${this.prettyName})`);
            return;
        }
        const channel = sensor.channels[info.channelName];
        if (!channel) {
            console.error(`undefined channel (${info.channelName}) in sensor (${sensor.prettyName})`);
            return;
        }
        const type = Device.STREAM_TYPES[info.type];
        if (type === undefined) {
            throw new Error('unknown stream type');
        }
        if (channel.streams[type]) {
            console.warn(`stream type (${type}) already in use`);
            return;
        }
        const stream = sensor.addStreamInfo(info.channelName, { type: type, hasData: false, units: [] });
        const globalId = stream.globalId;
        for (const widget of this.waitingStreams[globalId] || []) {
            if (typeof widget.streamAvailable === 'function') {
                widget.streamAvailable(stream);
            }
        }
        delete this.waitingStreams[globalId];
    }

    processNodeDiscovery(info) {
        let sensor = this.sensors[info.sensorName];
        if (!sensor) {
            sensor = this.addSensor({ name: info.sensorName, type: '', label: '', description: '',
                                      commProtocol: VEXA.WirelessTypes.CommProtocol.zynt }, 'wireless');
            this.sensorFrequencyMap.update(info.frequency, sensor, true);
        }
        sensor.commProtocol = info.commProtocol;
        const baseStation = this.baseStations[info.baseStationName];
        if (baseStation && baseStation.displayDevice.baseStationFrequencyMap._find(baseStation) !== info.frequency) {
            baseStation.addNodeDiscovery(sensor.name);
        }
        return sensor;
    }

    hideSensor(sensor) {
        this.sensorFrequencyMap.update(FrequencyMap.FREQUENCY_HIDDEN, sensor);
    }

    toJSON() {
        return { baseStationFrequencyMap: this.baseStationFrequencyMap, sensorFrequencyMap: this.sensorFrequencyMap };
    }

    // Only sensor frequencies are restored; base stations report their own.
    restoreJSON(json) {
        const stored = (json && json.sensorFrequencyMap) || {};
        for (const frequency of Object.keys(stored)) {
            for (const name of stored[frequency] || []) {
                if (this.sensors[name]) {
                    this.sensorFrequencyMap.update(Number(frequency), this.sensors[name]);
                }
            }
        }
    }
}
// Stream type names of both list versions to the page's stream types.
Device.STREAM_TYPES = Object.freeze({
    TS_V1: 'timeseries', timeseries: 'timeseries',
    HIST_V1: 'histogram', histogram: 'histogram',
    MTRX_V1: 'matrix', matrix: 'matrix',
});
Object.freeze(Device);
