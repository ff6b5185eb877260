// Reads a firmware package (a zip archive with "description.xml" and images) in the page: which images fit each
// device, their bytes, checksums and versions. Nothing of the package reaches the backend but image bytes; entry
// names are only looked up in the archive.
//
// The size limits are checked before anything is inflated, and again while inflating, since an archive may lie
// about the sizes it declares.
'use strict';

class ZhexParser {
    static SUPPORTED_VERSIONS = Object.freeze([4, 5, 6]);
    static MAX_ENTRIES = 64;
    static MAX_ENTRY_BYTES = 32 * 1024 * 1024;
    static MAX_FILE_BYTES = 64 * 1024 * 1024;
    static NOT_A_PACKAGE = 'The file is not a valid firmware package.';

    // devices: Map (or object) of device key -> vexaInfo-like object. Resolves with [{ deviceKey, result }].
    readFile(file, devices) {
        const infos = devices && typeof devices.get === 'function' ? devices : new Map(Object.entries(devices || {}));
        for (const info of infos.values()) {
            if (info.zhexModel === undefined || info.zhexModel === null) {
                info.zhexModel = info.modelNumber;
            }
        }
        if (!file || typeof file.size !== 'number') {
            return Promise.reject(ZhexParser.NOT_A_PACKAGE);
        }
        if (file.size > ZhexParser.MAX_FILE_BYTES) {
            return Promise.reject('The firmware package is larger than 64 MB.');
        }
        return ZhexParser.readBuffer(file).then((buffer) => {
            const archive = new ZhexArchive(new Uint8Array(buffer));
            return archive.open().then(() => ZhexParser.readPackage(archive, infos))
                .finally(() => archive.close());
        });
    }

    static readBuffer(file) {
        if (typeof file.arrayBuffer === 'function') {
            return file.arrayBuffer();
        }
        return new Promise((resolve, reject) => {
            const reader = new FileReader();
            reader.onload = () => resolve(reader.result);
            reader.onerror = () => reject(ZhexParser.NOT_A_PACKAGE);
            reader.readAsArrayBuffer(file);
        });
    }

    static async readPackage(archive, infos) {
        const description = archive.entry('description.xml');
        if (!description) {
            throw 'Invalid zhex';
        }
        const xml = ZhexParser.parseXml(new TextDecoder().decode(await archive.read(description)));
        if (!xml) {
            throw 'Invalid zhex';
        }
        const root = xml.getElementsByTagName('FirmwareUpdates')[0];
        const zhexVersion = Number(root ? root.getAttribute('ZhexVersion') : NaN);
        if (!ZhexParser.SUPPORTED_VERSIONS.includes(zhexVersion)) {
            throw `This version of Quennix does not support zhex version ${root ? root.getAttribute('ZhexVersion') : ''}`;
        }
        const firmwares = Array.from(xml.getElementsByTagName('Firmware'));
        const results = [];
        for (const [deviceKey, info] of infos) {
            for (const firmware of firmwares) {
                if (ZhexParser.applies(firmware, info)) {
                    results.push({ deviceKey, result: await ZhexParser.readImage(archive, firmware) });
                }
            }
        }
        return results;
    }

    static applies(firmware, info) {
        if (String(firmware.getAttribute('Model')) !== String(info.zhexModel)) {
            return false;
        }
        const inertial = firmware.getAttribute('Type') === 'Inertial';
        if (!inertial && String(firmware.getAttribute('ArchVersion')) !== String(info.firmwareArchitectureVersion)) {
            return false;
        }
        const imageType = firmware.getAttribute('ImageType');
        return !(inertial && imageType !== null && imageType !== 'Application');
    }

    static async readImage(archive, firmware) {
        const attribute = (name) => firmware.getAttribute(name);
        const result = {
            valid: false, failReason: null, modelNumber: attribute('Model'),
            firmwareArchitectureVersion: attribute('ArchVersion'), fileUint8Array: null, checksum: null,
            version: attribute('FwVersion'), type: attribute('Type'), file: attribute('File'),
            group: attribute('Group'), changelog: attribute('Changelog'),
        };
        const entry = archive.entry(result.file);
        if (!entry) {
            result.failReason = 'No matching file found';
            result.version = null;
            return result;
        }
        const bytes = await archive.read(entry);
        const hash = ZhexParser.computeHash(bytes);
        if (hash.toUpperCase() !== attribute('Checksum')) {
            result.failReason = 'Invalid checksum';
            result.version = null;
        } else if (/\.hex$/i.test(result.file) && !ZhexParser.validateHex(bytes)) {
            result.failReason = 'Invalid hex format';
            result.version = null;
        } else {
            result.valid = true;
            result.fileUint8Array = bytes;
            result.checksum = hash;
        }
        return result;
    }

    static parseXml(text) {
        const doc = new DOMParser().parseFromString(text, 'text/xml');
        return doc.getElementsByTagName('parsererror').length > 0 ? null : doc;
    }

    static computeHash(bytes) {
        const words = [];
        const whole = bytes.length - (bytes.length % 4);
        for (let i = 0; i < whole; i += 4) {
            words.push(((bytes[i] << 24) | (bytes[i + 1] << 16) | (bytes[i + 2] << 8) | bytes[i + 3]) | 0);
        }
        if (whole < bytes.length) {
            let last = 0;
            for (let i = whole; i < bytes.length; ++i) {
                last = (last << 8) | bytes[i];
            }
            words.push(sjcl.bitArray.partial((bytes.length - whole) * 8, last));
        }
        return sjcl.codec.hex.fromBits(sjcl.hash.sha256.hash(words));
    }

    // Intel HEX: records of ":" and hexadecimal byte pairs whose bytes sum to 0, up to an end record (type 1).
    static validateHex(bytes) {
        const digit = (at) => {
            const code = bytes[at];
            if (code >= 0x30 && code <= 0x39) {
                return code - 0x30;
            }
            const upper = code & ~0x20;
            return upper >= 0x41 && upper <= 0x46 ? upper - 0x37 : -1;
        };
        const byteAt = (at) => {
            const high = digit(at);
            const low = digit(at + 1);
            return high < 0 || low < 0 ? -1 : (high << 4) | low;
        };
        let at = 0;
        for (;;) {
            if (at + 9 >= bytes.length || bytes[at] !== 0x3A) {
                return false;
            }
            const count = byteAt(at + 1);
            if (count < 0 || at + 11 + count * 2 > bytes.length) {
                return false;
            }
            let sum = 0;
            for (let i = 0; i < count + 5; ++i) {
                const value = byteAt(at + 1 + i * 2);
                if (value < 0) {
                    return false;
                }
                sum += value;
            }
            if ((sum & 0xFF) !== 0) {
                return false;
            }
            if (byteAt(at + 7) === 1) {
                return true;
            }
            at += 11 + count * 2;
            while (at < bytes.length && (bytes[at] === 0x0D || bytes[at] === 0x0A)) {
                ++at;
            }
        }
    }

    // "M.m.p" as the device shows it: the patch takes two digits while the minor is a single one.
    static versionText(version) {
        if (!version) {
            return '-';
        }
        let text = String(version.major);
        if (version.minor !== undefined && version.minor !== null) {
            text += `.${version.minor}`;
        }
        if (version.patch !== undefined && version.patch !== null) {
            text += version.minor !== undefined && version.minor !== null && version.minor <= 9
                ? `.${String(version.patch).padStart(2, '0')}` : `.${version.patch}`;
        }
        return text;
    }
}
Object.freeze(ZhexParser);

// The zip archive of one package, over the bytes the user picked.
class ZhexArchive {
    constructor(bytes) {
        this.bytes = bytes;
        this.reader = null;
        this.entries = new Map();
        // zip.js reports every later error to the handler given when opening: it goes to the step waiting now.
        this.failure = () => {};
    }

    open() {
        const source = {
            size: this.bytes.length,
            init: (callback) => callback(),
            readUint8Array: (index, length, callback, onerror) => {
                if (index < 0 || length < 0 || index + length > this.bytes.length) {
                    onerror(new Error('read past the end'));
                } else {
                    callback(this.bytes.slice(index, index + length));
                }
            },
        };
        return new Promise((resolve, reject) => {
            const refuse = () => reject(ZhexParser.NOT_A_PACKAGE);
            this.failure = refuse;
            try {
                zip.createReader(source, (reader) => {
                    this.reader = reader;
                    reader.getEntries((entries) => {
                        if (entries.length > ZhexParser.MAX_ENTRIES) {
                            reject('The firmware package holds more than 64 files.');
                            return;
                        }
                        for (const entry of entries) {
                            if (entry.uncompressedSize > ZhexParser.MAX_ENTRY_BYTES) {
                                reject('A file in the firmware package is larger than 32 MB.');
                                return;
                            }
                            if (!entry.directory && !this.entries.has(entry.filename)) {
                                this.entries.set(entry.filename, entry);
                            }
                        }
                        resolve();
                    });
                }, () => this.failure());
            } catch (error) {
                refuse();
            }
        });
    }

    entry(name) {
        return typeof name === 'string' ? this.entries.get(name) || null : null;
    }

    read(entry) {
        return new Promise((resolve, reject) => {
            const limit = Math.min(entry.uncompressedSize, ZhexParser.MAX_ENTRY_BYTES);
            const chunks = [];
            let length = 0;
            let overflow = false;
            const sink = {
                init: (callback) => callback(),
                writeUint8Array: (array, callback) => {
                    length += array.length;
                    overflow = overflow || length > limit;
                    if (!overflow) {
                        chunks.push(array.slice());
                    }
                    callback();
                },
                getData: (callback) => callback(null),
            };
            this.failure = () => reject(ZhexParser.NOT_A_PACKAGE);
            try {
                entry.getData(sink, () => {
                    if (overflow) {
                        reject('A file in the firmware package is larger than it claims.');
                        return;
                    }
                    const bytes = new Uint8Array(length);
                    let at = 0;
                    for (const chunk of chunks) {
                        bytes.set(chunk, at);
                        at += chunk.length;
                    }
                    resolve(bytes);
                }, undefined, true);
            } catch (error) {
                reject(ZhexParser.NOT_A_PACKAGE);
            }
        });
    }

    close() {
        if (this.reader) {
            this.reader.close();
            this.reader = null;
        }
    }
}
Object.freeze(ZhexArchive);
