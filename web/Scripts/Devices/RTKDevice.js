// An RTK correction device as the page knows it: its name, its status word, its modem and its features.
'use strict';

class RTKDevice extends GyxDevice {
    constructor(name, device, type, label, description) {
        super(name, device, type, label, description);
        this.nodeType = 'rtk';
    }

    // Two digit runs joined by "-" or ".", or the inertial form with a ".".
    nameModelNumber() {
        return Sensor.modelFromName(this.name, [/^([0-9]+)[-.]([0-9]+)$/, /^inertial-([0-9]+)\.([0-9]+)$/],
                                    'RTK device');
    }

    // The layout follows the word's version, as the backend writes it: a first-generation base model compares
    // equal to both RTK models, so the model cannot tell it.
    api_rtkStatusFlags() {
        return this._get('rtkStatusFlags', (xdr) => RTKDevice.parseStatusFlags(xdr));
    }

    static parseStatusFlags(xdr) {
        const status = { unavailable: xdr.readBool(), version: xdr.readUint() };
        const read = (names) => names.forEach((name) => { status[name] = xdr.readUint(); });
        if (status.version === 0) {
            read(['platformState', 'controllerStatusCode', 'platformStatusCode', 'signalQuality']);
            return status;
        }
        read(['modemState', 'connectionType']);
        status.rssi = xdr.readInt();
        read(['signalQuality', 'towerChangeIndicator', 'nmeaTimeout', 'serverTimeout', 'rtcmTimeout',
              'deviceOutOfRange', 'correctionsUnavailable']);
        return status;
    }

    api_rtkResetModem() {
        return this._post('rtkResetModem');
    }

    api_features() {
        return this._get('features', (xdr) => ({
            supportedCommands: new Set(Sensor.readUintList(xdr)),
            supportsFirmwareUpgrade: xdr.readBool(),
            supportsModemReset: xdr.readBool(),
            supportsNmeaIn: true,
        }));
    }
}
Object.freeze(RTKDevice);
