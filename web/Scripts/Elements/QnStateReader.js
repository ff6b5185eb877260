// Reads a device's whole EEPROM state word by word into a state file. Calibration and identity words are left
// out unless asked for; the version, bootloader and hardware words never leave the device.
'use strict';

class QnStateReader {
    constructor() {
        this.includeCalibration = false;
        this.includeClone = false;
        this.canceled = false;
        this.progressHandler = null;
        this.eepromLocations = [];
        this.eepromLocationsLength = 0;
        this.eepromMap = new Map();
    }

    setProgressHandler(handler) {
        this.progressHandler = handler;
    }

    cancel() {
        this.canceled = true;
    }

    _reportProgress() {
        if (this.progressHandler) {
            const total = this.eepromLocationsLength;
            this.progressHandler(total === 0 ? 100 : 100 * (1 - this.eepromLocations.length / total));
        }
    }

    _readNextEeprom() {
        throw new Error('_readNextEeprom not implemented!');
    }

    _baseXml() {
        throw new Error('_baseXml not implemented!');
    }

    // The words to read, in ascending order.
    locationsToRead() {
        const locations = [];
        for (let location = 0; location <= QnStateReader.MAX_EEPROM_LOCATION; location += 2) {
            if (QnStateReader.immutableEeprom(location) ||
                (!this.includeCalibration && QnStateReader.calibrationEeprom(location)) ||
                (!this.includeClone && QnStateReader.cloneEeprom(location))) {
                continue;
            }
            locations.push(location);
        }
        return locations;
    }

    async readState() {
        this.eepromLocations = this.locationsToRead();
        this.eepromLocationsLength = this.eepromLocations.length;
        this.eepromMap = new Map();
        let failures = 0;
        while (this.eepromLocations.length > 0 && failures <= QnStateReader.MAX_FAILURES && !this.canceled) {
            const location = this.eepromLocations[0];
            try {
                const answer = await this._readNextEeprom(location);
                if (answer.location !== location) {
                    throw new Error('wrong eeprom location');
                }
                this.eepromMap.set(location, answer.value);
                this.eepromLocations.shift();
                failures = 0;
                this._reportProgress();
            } catch (error) {
                if (!(error instanceof QuennixError)) {
                    throw error;
                }
                if (error.apiErrorCode === QuennixError.API_ERROR_CODES.VexaNotSupported) {
                    this.eepromLocations.shift();
                    this._reportProgress();
                } else {
                    failures += 1;
                }
            }
        }
        if (this.canceled) {
            throw new Error('User canceled');
        }
        if (this.eepromLocations.length > 0) {
            throw new Error('Too many Node Communication Attempts!');
        }
        return this.serialize();
    }

    serialize() {
        const doc = this._baseXml();
        const root = doc.documentElement;
        for (const [location, value] of this.eepromMap) {
            const word = doc.createElement('eeprom');
            const number = doc.createElement('Number');
            number.textContent = String(location);
            const text = doc.createElement('Value');
            text.textContent = String(value);
            word.append(number, text);
            root.append(word);
        }
        return new XMLSerializer().serializeToString(doc);
    }

    static _named(names) {
        const map = VEXA.NodeEepromMap;
        return new Set(names.map((name) => map[name]).filter((location) => typeof location === 'number'));
    }

    static _classes() {
        if (!QnStateReader._cache) {
            const calibration = [];
            for (let channel = 1; channel <= 16; channel++) {
                for (const part of ['CH_ACTION_ID_', 'CH_ACTION_SLOPE_', 'CH_ACTION_OFFSET_']) {
                    const suffixes = part === 'CH_ACTION_ID_' ? [''] : ['A', 'B'];
                    calibration.push(...suffixes.map((suffix) => `${part}${channel}${suffix}`));
                }
            }
            const immutable = QnStateReader._named(QnStateReader.IMMUTABLE_NAMES);
            for (const location of QnStateReader.HARDWARE_LOCATIONS) {
                immutable.add(location);
            }
            QnStateReader._cache = {
                immutable,
                calibration: QnStateReader._named(calibration),
                clone: QnStateReader._named(QnStateReader.CLONE_NAMES),
            };
        }
        return QnStateReader._cache;
    }

    static immutableEeprom(location) {
        return QnStateReader._classes().immutable.has(location);
    }

    // Words the node keeps up itself (where its datalog goes on, how many sessions it holds): a file's older
    // values would rewind the log over sessions recorded since.
    static nodeMaintainedEeprom(location) {
        return QnStateReader.NODE_MAINTAINED_LOCATIONS.includes(location);
    }

    static calibrationEeprom(location) {
        return QnStateReader._classes().calibration.has(location);
    }

    static cloneEeprom(location) {
        return QnStateReader._classes().clone.has(location);
    }
}
QnStateReader.MAX_EEPROM_LOCATION = 1130;
QnStateReader.MAX_FAILURES = 10;
QnStateReader._cache = null;
QnStateReader.IMMUTABLE_NAMES = Object.freeze([
    'CYCLE_POWER', 'MIN_SOFT_VER_MAJOR', 'MIN_SOFT_VER_MINOR', 'FIRMWARE_UPGRADE_FLAGS', 'FIRMWARE_VER',
    'FIRMWARE_VER2', 'FW_ARCH_VER', 'BOOTLOADER_FLASH_ADDRESS', 'BOOTLOADER_VER', 'LEGACY_BOOTLOADER_COUNTER',
    'LEGACY_BOOTLOADER_OPTIONS', 'LEGACY_BOOTLOADER_VER', 'LEGACY_BOOTLOAD_CHECKSUM', 'LEGACY_BOOTLOAD_ENABLE_FLAG',
    'LEGACY_BOOTLOAD_PAGE']);
// Both words of the bootloader's two-word address, and words the hardware itself sets (memory size, radio and
// reset counters): writing another node's values there would misreport or break the node.
QnStateReader.HARDWARE_LOCATIONS = Object.freeze([1036, 1038, 116, 120, 124, 126, 136, 246]);
// Datalog page index, page offset, session count, and the node's own counter at 1040.
QnStateReader.NODE_MAINTAINED_LOCATIONS = Object.freeze([0, 2, 4, 1040]);
QnStateReader.CLONE_NAMES = Object.freeze([
    'NODE_ADDRESS', 'SERIAL_ID', 'SERIAL_ID2', 'LEGACY_SERIAL_ID', 'MODEL_NUMBER', 'MODEL_OPTION',
    'LEGACY_MODEL_NUMBER']);

// A wireless node's state, read through its base station.
class QnNodeStateReader extends QnStateReader {
    constructor(sensor, baseStation, nodeInfo = null) {
        super();
        this.sensor = sensor;
        this.baseStation = baseStation;
        this.nodeInfo = nodeInfo; // {modelNumber, firmware, address}: written beside the words
    }

    _readNextEeprom(location) {
        return this.sensor.api_readEeprom(location, QN.EepromFormat.uint16, this.baseStation);
    }

    _baseXml() {
        const doc = document.implementation.createDocument(null, 'Node_State', null);
        if (this.nodeInfo) {
            const info = doc.createElement(QnStateParser.INFO_ELEMENT);
            const add = (name, value) => {
                const element = doc.createElement(name);
                element.textContent = String(value);
                info.append(element);
            };
            add('Model', this.nodeInfo.modelNumber);
            add('Firmware', `${this.nodeInfo.firmware.major}.${this.nodeInfo.firmware.minor}`);
            add('Address', this.nodeInfo.address);
            add('Version', quennix.version);
            doc.documentElement.append(info);
        }
        return doc;
    }
}
Object.freeze(QnNodeStateReader);
