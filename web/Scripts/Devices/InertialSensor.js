// An inertial device as the page knows it. This file holds the device's requests that the device menu and the
// options menu use: control (idle, resume, baud rate, startup settings, streaming, the support message format,
// the configuration export that goes beside a binary recording) and the NTRIP client. The configuration reads and
// their decoders come with the inertial configuration pages.
'use strict';

class InertialSensor extends GyxDevice {
    constructor(name, device, type, label, description) {
        super(name, device, type, label, description);
        this.nodeType = 'inertial';
        this.monitoredDataSubscribers = new Set();
    }

    static _payload(write) {
        const xdr = new XdrEncode();
        write(xdr);
        return xdr.payload;
    }

    _post(route, write = null) {
        return this._request(route).post(write ? InertialSensor._payload(write) : undefined);
    }

    api_idle() {
        return this._post('idle');
    }

    api_resume() {
        return this._post('resume');
    }

    api_resetFilter() {
        return this._post('resetFilter');
    }

    api_getUARTBaudRate() {
        return this._request('uartBaudRate').get().then((xdr) => xdr.readUint());
    }

    api_setUARTBaudRate(baudRate, saveAsStartup = false) {
        return this._post('uartBaudRate', (xdr) => {
            xdr.writeUint(baudRate);
            xdr.writeBool(saveAsStartup);
        });
    }

    // Why points the device sends are not stored, one text per cause; empty while every point is stored.
    api_getNotStoredReasons() {
        return this._request('notStoredReasons').get().then((xdr) => {
            const reasons = [];
            for (let count = xdr.readUint(); count > 0; --count) {
                reasons.push(xdr.readString());
            }
            return reasons;
        });
    }

    api_setSupportMessageFormat() {
        return this._post('factoryStreaming');
    }

    api_stream() {
        return this._post('stream');
    }

    // Every setting, or the listed command ids.
    api_saveSettingsAsStartup(commandIds = null) {
        return this._post('saveSettingsAsStartup', (xdr) => {
            xdr.writeBool(commandIds === null);
            if (commandIds !== null) {
                xdr.writeUint(commandIds.length);
                for (const id of commandIds) {
                    xdr.writeUint(id);
                }
            }
        }).catch((error) => {
            if (error instanceof QuennixError &&
                error.apiErrorCode === QuennixError.API_ERROR_CODES.VexaNodeCommunication) {
                error.message = 'Failed to save current settings as startup settings.';
            }
            throw error;
        });
    }

    api_exportConfigFile(fileName) {
        const version = quennix.version;
        return this._post('importExportConfig', (xdr) => {
            xdr.writeString(fileName);
            xdr.writeUint(version.major);
            xdr.writeUint(version.minor);
            xdr.writeUint(version.patch);
        });
    }

    // One hand-built command ({rowID, descriptorSet, fieldDescriptor, functionSelector, responseDescriptor,
    // fields: [{type, value}]}, a hexadecimal field's value a list of numbers) and the device's raw reply.
    api_sendPacket(packet) {
        return this._post('packetBuilder', (xdr) => {
            for (const item of [packet.rowID, packet.descriptorSet, packet.fieldDescriptor, packet.functionSelector,
                                packet.responseDescriptor, packet.fields.length]) {
                xdr.writeUint(item);
            }
            for (const { type, value } of packet.fields) {
                xdr.writeString(type);
                if (type === 'hex') {
                    xdr.writeUint(value.length);
                    value.forEach((byte) => xdr.writeUint(byte));
                } else {
                    xdr.writeFloat(value);
                }
            }
        }).then((xdr) => InertialSensor.parsePacketReply(xdr));
    }

    static parsePacketReply(xdr) {
        const reply = { rowID: xdr.readUint(), ackNack: xdr.readUint() === 1, errorMsg: '', replyData: new Uint8Array(0) };
        if (!reply.ackNack) {
            reply.errorMsg = xdr.readString();
        }
        try {
            reply.replyData = Uint8Array.from(xdr.readOpaqueData());
        } catch (error) {
            reply.errorMsg = `Error: ${error.message}`;
        }
        reply.displayBytes = Array.from(reply.replyData, (byte) => byte.toString(16).toUpperCase().padStart(2, '0'));
        return reply;
    }

    // The command ids the device lists: the second item of its features, after the data classes.
    api_supportedCommands() {
        return this._request('features').get().then((xdr) => {
            for (let classes = xdr.readUint(); classes > 0; --classes) {
                xdr.readUint();
                for (let rates = xdr.readUint(); rates > 0; --rates) {
                    xdr.readUint();
                    xdr.readUint();
                }
                for (let fields = xdr.readUint(); fields > 0; --fields) {
                    xdr.readUint();
                }
            }
            const commands = [];
            for (let count = xdr.readUint(); count > 0; --count) {
                commands.push(xdr.readUint());
            }
            return commands;
        });
    }

    // Command id -> packet texts: replays them, answering command id -> accepted.
    api_importConfigFile(commands) {
        return this._request('importExportConfig').put(InertialSensor._payload((xdr) => {
            xdr.writeUint(commands.size);
            for (const [id, packets] of commands) {
                xdr.writeUint(id);
                xdr.writeUint(packets.length);
                packets.forEach((packet) => xdr.writeString(packet));
            }
        })).then((xdr) => InertialSensor.parseImportExportConfigResponse(xdr));
    }

    // Command id -> whether it was read (export) or accepted (import).
    static parseImportExportConfigResponse(xdr) {
        const flags = new Map();
        for (let count = xdr.readUint(); count > 0; --count) {
            const id = xdr.readUint();
            flags.set(id, xdr.readBool());
        }
        return flags;
    }

    // What the record-binary dialog needs to know about the device: whether a message format is configured, any
    // stream is off or the device idles, and whether it offers the support channels. What cannot be read counts
    // as unknown: not configured, no support channels.
    readRecordingReadiness() {
        const readiness = { configured: false, anyDisabled: false, idle: false, factoryStreaming: false };
        const known = this.extra.recordingReadiness;
        return Promise.resolve(known ? { ...readiness, ...known } : readiness);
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
        return this._request('ntripClient').put(InertialSensor._payload((xdr) => xdr.writeBool(false)));
    }

    api_resumeNtripClientStreaming() {
        return this._request('ntripClient').put(InertialSensor._payload((xdr) => xdr.writeBool(true)));
    }

    api_saveNtripClientSettings(text) {
        return this._post('ntripClientSettings', (xdr) => xdr.writeString(text));
    }

    api_loadNtripClientSettings() {
        return this._request('ntripClientSettings').get().then((xdr) => xdr.readString());
    }
}
Object.freeze(InertialSensor);
