// The page's base of every sensor object (wireless node, inertial, displacement and RTK device): its name, the
// repository device that holds it, its description, its channels and streams as the repository lists them, and
// the requests of its own path. Every device with a connection of its own also records its received bytes.
'use strict';

// The binary recording of a connected device's received bytes ("recordBinary" under the device's path).
class RawByteRecording {
    static _request(owner) {
        return new ApiRequest(owner.baseUrl, 'recordBinary');
    }

    static _bool(value, text = null) {
        const xdr = new XdrEncode();
        xdr.writeBool(value);
        if (text !== null) {
            xdr.writeString(text);
        }
        return xdr.payload;
    }

    // {fileOpen, recording (false while paused), filepath}
    static state(owner) {
        return RawByteRecording._request(owner).get().then((xdr) => ({
            fileOpen: xdr.readBool(),
            recording: xdr.readBool(),
            filepath: xdr.readString(),
        }));
    }

    static start(owner, path) {
        return RawByteRecording._request(owner).post(RawByteRecording._bool(true, path));
    }

    static stop(owner) {
        return RawByteRecording._request(owner).post(RawByteRecording._bool(false));
    }

    static pause(owner) {
        return RawByteRecording._request(owner).put(RawByteRecording._bool(false));
    }

    static resume(owner) {
        return RawByteRecording._request(owner).put(RawByteRecording._bool(true));
    }

    // The record-binary requests as methods of a page device class.
    static addTo(pageClass) {
        Object.assign(pageClass.prototype, {
            api_saveRawByteState() { return RawByteRecording.state(this); },
            api_startSaveRawBytes(path) { return RawByteRecording.start(this, path); },
            api_stopSaveRawBytes() { return RawByteRecording.stop(this); },
            api_pauseSaveRawBytes() { return RawByteRecording.pause(this); },
            api_resumeSaveRawBytes() { return RawByteRecording.resume(this); },
        });
    }
}
Object.freeze(RawByteRecording);

// The byte monitors of a device with a connection of its own. The backend sends the device's raw bytes only while
// it has one: at a fast device's rate they are many scripts a second, which cost the page its collections even
// when nobody reads them. `monitored` tells whether the backend has taken the last change.
class RawByteSubscribers extends Set {
    constructor(owner) {
        super();
        this.owner = owner;
        this.monitored = false;
        this.told = Promise.resolve();
        this.gone = false;
    }

    // The device has been removed: there is no backend of it left to tell.
    deviceGone() {
        this.gone = true;
    }

    add(subscriber) {
        const before = this.size;
        super.add(subscriber);
        if (before === 0 && this.size === 1) {
            this.tell(true);
        }
        return this;
    }

    delete(subscriber) {
        const deleted = super.delete(subscriber);
        if (deleted && this.size === 0) {
            this.tell(false);
        }
        return deleted;
    }

    clear() {
        const had = this.size > 0;
        super.clear();
        if (had) {
            this.tell(false);
        }
    }

    // One change after the other, so that the backend ends with the last.
    tell(on) {
        this.monitored = false;
        if (this.gone) {
            return this.told;
        }
        this.told = this.told
            .then(() => new ApiRequest(this.owner.baseUrl, 'rawBytes').post(RawByteRecording._bool(on)))
            .then(() => {
                this.monitored = on;
            }, (error) => console.error(`The raw bytes of ${this.owner.name} could not be turned ${on ? 'on' : 'off'}:`,
                                        error));
        return this.told;
    }
}
Object.freeze(RawByteSubscribers.prototype);
Object.freeze(RawByteSubscribers);

// What the page's devices with a connection of their own (inertial, RTK, displacement) share: the serial and model
// name their name tells, the raw-byte push for the byte monitors, and the requests each of their route tables
// answers alike. A class using it offers nameModelNumber() and a static modelName.
class ConnectedDevicePage {
    static addTo(pageClass) {
        Object.assign(pageClass.prototype, {
            // The digits at the end of the name.
            nameSerial() {
                const match = /([0-9]+)$/.exec(this.name);
                return match ? match[1] : '';
            },
            nameModelName() {
                return this.constructor.modelName(this.nameModelNumber());
            },
            rawBytesHandler(record) {
                Sensor.notify(this.rawByteSubscribers, record);
            },
            api_ping() {
                return this._get('ping', (xdr) => xdr.readBool());
            },
            // The time-out now in force.
            api_setTimeout(timeout) {
                return this._post('timeout', (xdr) => xdr.writeUint(timeout)).then((xdr) => xdr.readUint());
            },
            api_getTimeout() {
                return this._get('timeout', (xdr) => xdr.readUint());
            },
            api_testLatency() {
                return this._get('testLatency', (xdr) => ({ pingSuccess: xdr.readBool(), latency: xdr.readUint() }));
            },
            api_lastCommunication() {
                return this._get('lastCommunication', (xdr) => {
                    const valid = xdr.readBool();
                    const time = new NerimTimestamp([xdr.readUint(), xdr.readUint()]);
                    return { time: valid ? time : new NerimTimestamp(), state: xdr.readUint() };
                });
            },
            api_getConnection() {
                return this._get('connection', (xdr) => {
                    const connection = { connectionManaged: xdr.readBool(), isConnected: xdr.readBool(),
                                         connectionInfo: null };
                    if (connection.isConnected) {
                        connection.connectionInfo = xdr.readString();
                        connection.type = xdr.readUint();
                    }
                    return connection;
                });
            },
            // DELETE gives the connection up (the port is freed), POST takes it again.
            api_inactivateConnection() {
                return this._request('connection').delete();
            },
            api_reactivateConnection() {
                return this._request('connection').post();
            },
            api_idle() {
                return this._post('idle');
            },
            api_resume() {
                return this._post('resume');
            },
        });
        RawByteRecording.addTo(pageClass);
    }

    // The identity of the "vexaInfo" reply, without the inertial devices' calibration-report link.
    static readVexaInfo(xdr) {
        return { modelNumber: xdr.readString(), major: xdr.readUint(), minor: xdr.readUint(), patch: xdr.readUint(),
                 serialNumber: xdr.readString(), lotNumber: xdr.readString(), modelName: xdr.readString(),
                 deviceOptions: xdr.readString() };
    }
}
Object.freeze(ConnectedDevicePage);

class Sensor {
    constructor(name, device, type = '', label = '', description = '') {
        this.name = name;
        this.device = device;
        this.displayDevice = device;
        this.type = type || '';
        this.label = label || '';
        this.description = description || '';
        this.channels = {};
        this.dataTypes = [];
        this.channelsLoaded = false;
        this.nodeType = null;
        this.hidden = false;
        this.labelSubscribers = new Set();
        this.connected = false;
        this.extra = {}; // state of the subclasses' own pages
    }

    // A device with a connection of its own is told by its label and serial, or by its model and serial.
    get prettyName() {
        if (!['inertial', 'rtk', 'displacement'].includes(this.nodeType)) {
            return this.label || this.name;
        }
        return this.label ? `${this.label} (${this.nameSerial()})` : `${this.nameModelName()} ${this.nameSerial()}`;
    }

    get globalId() {
        return this.device.name + this.name;
    }

    get baseUrl() {
        return `${this.device.baseUrl()}/sensors/${this.name}`;
    }

    _request(route = '', canUseCloudUrl = false) {
        return new ApiRequest(`${this.device.baseUrl(canUseCloudUrl)}/sensors/${this.name}`, route);
    }

    static payload(write) {
        const xdr = new XdrEncode();
        write(xdr);
        return xdr.payload;
    }

    // A GET whose reply decode() reads.
    _get(route, decode) {
        return this._request(route).get().then(decode);
    }

    _post(route, write = null) {
        return this._request(route).post(write ? Sensor.payload(write) : undefined);
    }

    _put(route, write) {
        return this._request(route).put(Sensor.payload(write));
    }

    // A failure to reach the device gets the text of what failed; any other failure passes as it is.
    static withMessage(promise, message) {
        return promise.catch((error) => {
            if (error instanceof QuennixError &&
                error.apiErrorCode === QuennixError.API_ERROR_CODES.VexaNodeCommunication) {
                error.message = message;
            }
            throw error;
        });
    }

    static writeUintList(xdr, values) {
        const list = [...values];
        xdr.writeUint(list.length);
        list.forEach((value) => xdr.writeUint(value));
    }

    static readUintList(xdr) {
        const list = [];
        for (let count = xdr.readUint(); count > 0; --count) {
            list.push(xdr.readUint());
        }
        return list;
    }

    // A push for the screens that subscribed, in the order they did; dropped when none did.
    static notify(subscribers, record) {
        for (const subscriber of subscribers) {
            subscriber.updateUI(record);
        }
    }

    // The model part of the name by the first pattern that matches it; 0, with a console error, when none does.
    static modelFromName(name, patterns, kind) {
        for (const pattern of patterns) {
            const match = pattern.exec(name);
            if (match) {
                return Number(match[1]);
            }
        }
        console.error(`unable to parse ${kind} model number -- ${name}`);
        return 0;
    }

    addChannelInfo(info) {
        const channel = new Channel(info.name, this, info.label || null, info.description || null);
        this.channels[info.name] = channel;
        return channel;
    }

    // A stream of the list ({type, hasData, units}) becomes the page's stream of its channel.
    addStreamInfo(channelName, info) {
        const channel = this.channels[channelName];
        const stream = Sensor.makeStream(channel, info);
        channel.streams[stream.type] = stream;
        if (!this.dataTypes.includes(stream.type)) {
            this.dataTypes.push(stream.type);
        }
        if (!this.device.dataTypes.includes(stream.type)) {
            this.device.dataTypes.push(stream.type);
        }
        return stream;
    }

    static makeStream(channel, info) {
        switch (info.type) {
        case Stream.TYPE_HISTOGRAM:
            return new HistogramStream(channel, info.hasData);
        case Stream.TYPE_MATRIX:
            return new MatrixStream(channel, info.hasData);
        default: {
            const stream = new TimeseriesStream(channel, info.type || Stream.TYPE_TIMESERIES, info.hasData);
            for (const unit of info.units || []) {
                const time = BigInt(unit.timestamp);
                const timestamp = new NerimTimestamp([Number(time >> 32n), Number(time & 0xffffffffn)]);
                stream.addUnit(new Unit(unit.storedUnit, unit.preferredUnit, timestamp, unit.slope, unit.offset,
                                        unit.logged));
            }
            return stream;
        }
        }
    }

    api_getSensorInfo() {
        return this._request('', true).get().then((xdr) => {
            xdr.readUint(); // version
            this.type = xdr.readString();
            this.label = xdr.readString();
            this.description = xdr.readString();
            return this;
        }, (error) => {
            if (error instanceof QuennixError &&
                error.apiErrorCode === QuennixError.API_ERROR_CODES.VexaNodeCommunication) {
                error.title = 'Communication Error';
                error.message = 'Failed to load the Node info.';
            }
            throw error;
        });
    }

    api_setSensorInfo(type, label, description) {
        const xdr = new XdrEncode();
        xdr.writeUint(1);
        xdr.writeString(type);
        xdr.writeString(label);
        xdr.writeString(description);
        return this._request('').post(xdr.payload);
    }

    subscribeToLabel(callback) {
        this.labelSubscribers.add(callback);
    }

    setLabel(label) {
        this.label = label;
        for (const subscriber of this.labelSubscribers) {
            subscriber(this);
        }
        return this.api_setSensorInfo(this.type, this.label, this.description);
    }
}
Object.freeze(Sensor);
