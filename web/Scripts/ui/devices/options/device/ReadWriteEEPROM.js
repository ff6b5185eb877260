// The Read/Write EEPROM screen of base stations and wireless nodes: read or write one value at an even address in
// one of four formats, and cycle the device's power. Values are checked before anything is sent.
'use strict';

class ReadWriteEEPROM extends OptionScreen {
    // `device` offers api_readEeprom(address, format[, baseStation]), api_writeEeprom(address, format, value[,
    // baseStation]) and api_cyclePower([baseStation]); a wireless node is reached through `baseStation`, a base
    // station itself is given none.
    constructor(parent, device, onEepromChange = null, baseStation = null) {
        super(parent, 'Read/Write EEPROM', 'Read and write single EEPROM values of the device.');
        this.device = device;
        this.onEepromChange = onEepromChange;
        this.baseStation = baseStation;
        this.address = null;
        this.format = null;
        this.value = null;
    }

    showUI() {
        const grid = this.createOuterGrid();
        this.address = jQuery('<input type="text" class="form-control eeprom-address" step="2" min="0" value="0">');
        this.format = jQuery('<select class="form-control eeprom-format"></select>');
        for (const [label, code] of Object.entries(ReadWriteEEPROM.formats())) {
            this.format.append(jQuery('<option></option>').val(code).text(label));
        }
        this.value = jQuery('<input type="text" class="form-control eeprom-value">');
        this.addressError = jQuery('<div class="text-danger eeprom-address-error"></div>');
        const field = (label, input) => jQuery('<div class="form-group"></div>')
            .append(jQuery('<label></label>').text(label), input);
        const button = (text, cls, action) => jQuery('<button type="button" class="btn btn-default"></button>')
            .addClass(cls).text(text).on('click', () => action());
        this.addressButtons = [button('Read', 'eeprom-read', () => this.read()),
                               button('Write', 'eeprom-write', () => this.write())];
        this.address.on('input', () => this.checkAddress());
        grid.append(jQuery('<p></p>').append('See the ', jQuery('<a target="_blank">wireless protocol description</a>')
                        .attr('href', ReadWriteEEPROM.PROTOCOL_LINK), ' for the EEPROM map.'),
                    field('Address', this.address).append(this.addressError), field('Format', this.format),
                    field('Value', this.value),
                    jQuery('<div class="eeprom-buttons"></div>').append(
                        ...this.addressButtons,
                        button('Cycle Power', 'eeprom-cycle-power', () => this.cyclePower())));
    }

    // Why a typed address cannot be used, or '': it must be a whole number of 16 bits, which is never cut to one; a
    // negative one is corrected to 0 instead.
    static addressMessage(text) {
        return Utils.integerEntryMessage(String(text).trim().replace(/^-/, ''), 'uint16', 'Invalid entry.');
    }

    // Read and Write are not offered while the address is refused.
    checkAddress() {
        const message = ReadWriteEEPROM.addressMessage(this.address.val());
        this.addressError.text(message);
        for (const button of this.addressButtons) {
            button.prop('disabled', message !== '');
        }
        return message === '';
    }

    // A negative address becomes 0 and an odd one the next even one; the input shows the address used. Null while
    // the address is refused.
    correctedAddress() {
        if (!this.checkAddress()) {
            return null;
        }
        let address = Number(String(this.address.val()).trim());
        if (address < 0) {
            address = 0;
        }
        if (address % 2 !== 0) {
            address += 1;
        }
        this.address.val(address);
        return address;
    }

    // The value as the format takes it, or an Error whose message says why it is refused.
    static parseValue(format, text) {
        const formats = ReadWriteEEPROM.formats();
        const trimmed = String(text).trim();
        switch (format) {
        case formats.uint16:
        case formats.uint32: {
            if (!Quennix.regex.integer.test(trimmed)) {
                return new Error('Value must be an integer');
            }
            const value = parseInt(trimmed, 10);
            if (value < 0) {
                return new Error('Value can not be negative for this data type');
            }
            const max = format === formats.uint16 ? 0xFFFF : 0xFFFFFFFF;
            return value > max ? new Error('Value is too large for this data type') : value;
        }
        case formats.int16: {
            if (!Quennix.regex.integer.test(trimmed)) {
                return new Error('Value must be an integer');
            }
            const value = parseInt(trimmed, 10);
            return value < -32768 || value > 32767 ? new Error('Value is out of range for this data type') : value;
        }
        case formats.float: {
            if (!Quennix.regex.rational.test(trimmed)) {
                return new Error('Value must be a number');
            }
            // Two words hold a float: a number beyond one would be written as infinity.
            const message = Utils.floatEntryMessage(trimmed);
            return message ? new Error(message) : Number(trimmed);
        }
        default:
            throw new Error(`unexpected value for EepromFormat:${format}`);
        }
    }

    static _communicationFailure(error) {
        const codes = QuennixError.API_ERROR_CODES;
        return error instanceof QuennixError &&
               [codes.VexaCommunication, codes.VexaNodeCommunication].includes(error.apiErrorCode);
    }

    static _fail(error, title, text) {
        if (ReadWriteEEPROM._communicationFailure(error)) {
            Utils.createGritterError(title, text);
        } else if (error instanceof QuennixError) {
            error.showError();
        } else {
            console.error(error);
        }
    }

    // The base station, when there is one, is the call's last argument.
    _call(method, ...args) {
        return this.baseStation ? this.device[method](...args, this.baseStation) : this.device[method](...args);
    }

    read() {
        const address = this.correctedAddress();
        if (address === null) {
            return Promise.resolve();
        }
        const format = Number(this.format.val());
        return this._call('api_readEeprom', address, format).then(({ value }) => {
            this.value.val(value);
            Utils.createGritterSuccess('Successful Read', 'Read the EEPROM value successfully');
        }, (error) => ReadWriteEEPROM._fail(error, 'Failed to Read Value', 'Could not read EEPROM value'));
    }

    write() {
        const address = this.correctedAddress();
        if (address === null) {
            return Promise.resolve();
        }
        const format = Number(this.format.val());
        const value = ReadWriteEEPROM.parseValue(format, this.value.val());
        if (value instanceof Error) {
            Utils.createGritterError('Failed to Write Value', Utils.escapeHtml(value.message));
            return Promise.resolve();
        }
        return this._call('api_writeEeprom', address, format, value).then(() => {
            Utils.createGritterSuccess('Successful Write', 'Wrote the EEPROM value successfully');
            if (typeof this.onEepromChange === 'function') {
                this.onEepromChange(address, value);
            }
        }, (error) => ReadWriteEEPROM._fail(error, 'Failed to Write Value', 'Could not write EEPROM value'));
    }

    cyclePower() {
        return this._call('api_cyclePower').then(
            () => Utils.createGritterSuccess('Cycle Power Success', 'The device has cycled its power.'),
            (error) => ReadWriteEEPROM._fail(error, 'Failed to Cycle Power', 'The device failed to cycle its power'));
    }
}
// The eeprom routes' format codes by the screen's names; the constants arrive after the scripts load.
ReadWriteEEPROM.formats = () => ({ uint16: QN.EepromFormat.uint16, uint32: QN.EepromFormat.uint32,
                                   int16: QN.EepromFormat.int16, float: QN.EepromFormat.binary32 });
ReadWriteEEPROM.PROTOCOL_LINK = 'https://www.tessaly.com/support/documentation/wireless-protocol';
Object.freeze(ReadWriteEEPROM);
