// A displacement sensor as the page knows it: its name, identity, features, connection, clock and raw bytes.
'use strict';

class DisplacementSensor extends Sensor {
    constructor(name, device, type, label, description) {
        super(name, device, type, label, description);
        this.nodeType = 'displacement';
        this.rawByteSubscribers = new RawByteSubscribers(this);
    }

    // Model and serial joined by "-".
    nameModelNumber() {
        return Sensor.modelFromName(this.name, [/^([0-9]+)-([0-9]+)$/], 'displacement sensor');
    }

    static modelName(modelNumber) {
        if (GyxDevice.modelNumbersEqual(modelNumber, VEXA.DisplacementModels.NodeModel.node_digitalDemod)) {
            return 'Digital Demodulator';
        }
        console.error(`unexpected value for vexa::DisplacementModels::NodeModel -- ${modelNumber}`);
        return `Unknown Model (${modelNumber})`;
    }

    api_vexaInfo() {
        return this._get('vexaInfo', (xdr) => ConnectedDevicePage.readVexaInfo(xdr));
    }

    api_features() {
        return this._get('features', (xdr) => ({
            supportedCategories: InertialSensor.readCategories(xdr),
            supportedCommands: new Set(Sensor.readUintList(xdr)),
        }));
    }

    // The backend sets the device's clock to the computer's.
    api_setDeviceTime() {
        return this._post('deviceTime');
    }
}
ConnectedDevicePage.addTo(DisplacementSensor);
Object.freeze(DisplacementSensor);
