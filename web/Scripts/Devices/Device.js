// The page's picture of one device repository: "local" is this computer's own; cloud devices sit beside it.
// This file holds what start-up and the repository switch use: the device's routes (initialisation, stored
// devices, enumeration), its two frequency maps and the state it saves. The base-station and sensor objects, and
// the lists that fill them, come with the device pages.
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
        this.sensorFrequencyMap = new FrequencyMap();
        this.baseStationFrequencyMap = new FrequencyMap();
        this.label = '';
        this.dataTypes = [];
        this.sensorsLoaded = this.local;
        this.sensorFrequencyUpdateCallbacks = {};
        this.waitingStreams = {};
        Object.seal(this);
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

    enumerateNonManagedFromBackend() {
        return this.api_enumerateNonManagedDevices().then(() => this.initFromBackend());
    }

    static _reportUnshown(kind, count) {
        if (count > 0) {
            console.warn(`${count} stored ${kind} cannot be shown by this page yet.`);
        }
    }

    processBaseStations(xdr) {
        if (xdr !== null) {
            xdr.readUint(); // list version
            Device._reportUnshown('base stations', xdr.readUint());
        }
    }

    processSensors(xdr) {
        if (xdr !== null) {
            const version = xdr.readUint();
            if (version !== 1 && version !== 2) {
                throw new Error(`unexpected api version: ${version}`);
            }
            Device._reportUnshown('sensors', xdr.readUint());
        }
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
Object.freeze(Device);
