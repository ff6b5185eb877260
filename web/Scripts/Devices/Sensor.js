// The page's base of every sensor object (wireless node, inertial, displacement and RTK device): its name, the
// repository device that holds it, its description, its channels and streams as the repository lists them, and
// the requests of its own path. Every device with a connection of its own also records its received bytes.
'use strict';

// The binary recording of a connected device's received bytes ("recordBinary" under the device's path).
class RawByteRecording {
    static _request(owner) {
        return new ApiRequest(owner.urlBase, 'recordBinary');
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

    get prettyName() {
        return this.label || this.name;
    }

    get globalId() {
        return this.device.name + this.name;
    }

    get urlBase() {
        return `${this.device.baseUrl()}/sensors/${this.name}`;
    }

    _request(route = '', canUseCloudUrl = false) {
        return new ApiRequest(`${this.device.baseUrl(canUseCloudUrl)}/sensors/${this.name}`, route);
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
