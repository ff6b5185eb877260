// Reads a chosen state file as an XML document, with the browser's own parser; files too big for a state file are
// refused unread.
'use strict';

class QnStateParser {
    static readFile(file) {
        if (!file || file.size > QnStateParser.MAX_FILE_BYTES) {
            return Promise.reject(new Error('file too large'));
        }
        return file.text().then((text) => QnStateParser.parse(text));
    }

    static parse(text) {
        const doc = new DOMParser().parseFromString(text, 'text/xml');
        if (doc.getElementsByTagName('parsererror').length > 0 || !doc.documentElement) {
            throw new Error('not an XML document');
        }
        return doc;
    }

    // Every word of the document, in document order, as {location, value}; a word out of range throws.
    static words(doc) {
        const isInteger = (text) => /^\s*\d+\s*$/.test(text);
        return Array.from(doc.getElementsByTagName('eeprom'), (element) => {
            const child = (name) => {
                const found = element.getElementsByTagName(name)[0];
                return found ? found.textContent : '';
            };
            const number = child('Number');
            const value = child('Value');
            const location = Number(number);
            const word = Number(value);
            if (!isInteger(number) || location > QnStateReader.MAX_EEPROM_LOCATION || location % 2 !== 0) {
                throw new Error(`Invalid EEPROM location in the file: ${number.trim()}`);
            }
            if (!isInteger(value) || word > 0xffff) {
                throw new Error(`Invalid EEPROM value in the file for location ${location}: ${value.trim()}`);
            }
            return { location, value: word };
        });
    }

    // The node the file was exported from, when the file says: {modelNumber} or null.
    static nodeInfo(doc) {
        const info = doc.getElementsByTagName(QnStateParser.INFO_ELEMENT)[0];
        if (!info) {
            return null;
        }
        const model = info.getElementsByTagName('Model')[0];
        const text = model ? model.textContent : '';
        return /^\s*\d+\s*$/.test(text) ? { modelNumber: Number(text) } : { modelNumber: null };
    }
}
QnStateParser.MAX_FILE_BYTES = 1024 * 1024;
QnStateParser.INFO_ELEMENT = 'Node_Info';
Object.freeze(QnStateParser);
