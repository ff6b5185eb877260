// The "GYX Packet Builder" screen: rows of hand-built commands, each sent as it is, with the device's raw reply
// shown in hexadecimal or as characters and decoded by a response format the user lays out. The static functions
// of PacketBuilder hold the row rules and the reply decoder, so that they can be tested without a document.
'use strict';

class PacketBuilder {
    // Descriptor set: a listed entry's id, else the text as a number, else as hexadecimal, else 0.
    static descriptorSetOf(text, listed = new Map()) {
        const trimmed = String(text).trim();
        if (listed.has(trimmed)) {
            return listed.get(trimmed);
        }
        return PacketBuilder._number(trimmed, () => PacketBuilder._hex(trimmed));
    }

    // Field descriptor: a listed command's whole id, else "0x" + the text as a number, else the text as
    // hexadecimal, else 0.
    static fieldDescriptorOf(text, listed = new Map()) {
        const trimmed = String(text).trim();
        if (listed.has(trimmed)) {
            return listed.get(trimmed);
        }
        const prefixed = trimmed === '' ? NaN : Number(`0x${trimmed}`);
        return Number.isNaN(prefixed) ? PacketBuilder._hex(trimmed) : prefixed;
    }

    static functionSelectorOf(value) {
        const number = value === 'none' || value === '' ? NaN : Number(value);
        return Number.isNaN(number) ? 0 : number;
    }

    static responseDescriptorOf(text, checked) {
        const trimmed = String(text).trim();
        if (!checked || trimmed === '') {
            return 0;
        }
        const number = Number(trimmed.toLowerCase().startsWith('0x') ? trimmed : `0x${trimmed}`);
        return Number.isNaN(number) ? 0 : number;
    }

    // [{type, text}] of a row's field data -> [{type, value}] as sent; none at all while any text is empty.
    static fieldValuesOf(entries) {
        if (entries.some((entry) => String(entry.text).trim() === '')) {
            return [];
        }
        return entries.map(({ type, text }) => {
            if (type === 'hex') {
                return { type, value: PacketBuilder.hexPieces(String(text)).map((piece) => parseInt(piece, 16)) };
            }
            if (type === 'bool') {
                return { type, value: text === true || text === 'true' || text === 'True' ? 1 : 0 };
            }
            return { type, value: parseFloat(text) };
        });
    }

    // Why a typed value cannot be sent, or '' (an empty one sends no values at all): a float or double value
    // travels as a float, so it must be a finite number within a float's range; an integer one a whole number its
    // type holds that a float carries exactly; each hexadecimal piece one byte. Nothing is cut to the digits in
    // front or to its low bits.
    static fieldMessage(type, text) {
        const trimmed = String(text ?? '').trim();
        if (trimmed === '') {
            return '';
        }
        if (type === 'float' || type === 'double') {
            return Utils.floatEntryMessage(trimmed, 'Invalid entry.');
        }
        if (type === 'hex') {
            return PacketBuilder.hexSplit(trimmed).every((piece) => /^(0x)?[0-9a-f]{1,2}$/i.test(piece)) ? ''
                : 'Each hexadecimal value must be one byte, 00 to FF.';
        }
        if (!Object.hasOwn(Utils.INTEGER_TYPES, type)) {
            return '';
        }
        // Whole numbers travel as floats too, which hold each one exactly only up to 2^24.
        const message = Utils.integerEntryMessage(trimmed, type, 'Invalid entry.');
        const value = Utils.numberOf(trimmed);
        return message || (Math.fround(value) === value ? ''
            : `The input value cannot be sent exactly: a float carries it as ${Math.fround(value)}.`);
    }

    // Split at single blanks; a text without blanks in pairs of characters.
    static hexSplit(text) {
        const pieces = text.includes(' ') ? text.split(' ') : text.match(/.{1,2}/g) || [];
        return pieces.filter((piece) => piece !== '');
    }

    // The pieces sent: those that do not start with a hexadecimal digit go (fieldMessage refuses a text with any).
    static hexPieces(text) {
        return PacketBuilder.hexSplit(text).filter((piece) => /^[0-9a-fA-F]/.test(piece));
    }

    static hexText(bytes) {
        return Array.from(bytes, (byte) => byte.toString(16).toUpperCase().padStart(2, '0')).join(' ');
    }

    static asciiText(bytes) {
        return String.fromCharCode(...bytes);
    }

    // Decodes the bytes entry by entry, most significant byte first: [{text}] with the first entry that ran out
    // of bytes (and every one after it) as {failed: true}.
    static decodeReply(bytes, formats) {
        const view = new DataView(Uint8Array.from(bytes).buffer);
        let at = 0;
        let failed = false;
        return formats.map((format) => {
            const size = PacketBuilder.FORMAT_SIZES[format];
            if (failed || at + size > view.byteLength) {
                failed = true;
                return { failed: true };
            }
            const start = at;
            at += size;
            return { text: PacketBuilder._decodeOne(view, start, format), value: PacketBuilder._value(view, start, format) };
        });
    }

    // An unsigned value in hexadecimal: byte pairs, padded to 2 bytes for Uint16 and 4 for Uint32.
    static valueHex(value, format) {
        let hex = BigInt(value).toString(16).toUpperCase();
        if (hex.length % 2) {
            hex = `0${hex}`;
        }
        const bytes = { Uint16: 2, Uint32: 4 }[format] || 0;
        while (hex.length < bytes * 2) {
            hex = `00${hex}`;
        }
        return hex.match(/.{2}/g).join(' ');
    }

    static _decodeOne(view, at, format) {
        switch (format) {
        case 'Uint8': return String(view.getUint8(at));
        case 'Uint16': return String(view.getUint16(at));
        case 'Uint32': return String(view.getUint32(at));
        case 'Uint64': return view.getBigUint64(at).toString();
        case 'Float': return String(view.getFloat32(at));
        case 'Double': return String(view.getFloat64(at));
        case 'Bool': return view.getUint8(at) > 0 ? 'True' : 'False';
        default: return PacketBuilder.asciiText(new Uint8Array(view.buffer, at, PacketBuilder.FORMAT_SIZES[format]));
        }
    }

    static _value(view, at, format) {
        switch (format) {
        case 'Uint8': return view.getUint8(at);
        case 'Uint16': return view.getUint16(at);
        case 'Uint32': return view.getUint32(at);
        case 'Uint64': return view.getBigUint64(at);
        default: return null;
        }
    }

    static _number(text, otherwise) {
        const number = text === '' ? NaN : Number(text);
        return Number.isNaN(number) ? otherwise() : number;
    }

    static _hex(text) {
        const number = parseInt(text, 16);
        return Number.isNaN(number) ? 0 : number;
    }

    // The table: rows, the buttons, sending and the replies.
    constructor(parent, sensor) {
        this.sensor = sensor;
        this.rows = [];
        this.nextRowId = 0;
        this.sets = new Map();
        this.commands = new Map();
        this._readLabels();
        this.body = jQuery('<tbody></tbody>');
        this.selectAll = jQuery('<input type="checkbox" class="packet-select-all">')
            .on('change', () => this._selectAll(this.selectAll.prop('checked')));
        const removeAll = jQuery('<span class="glyphicon glyphicon-trash packet-remove-all" title="Remove all"></span>')
            .on('click', () => this.removeAll());
        const header = jQuery('<tr></tr>').append(jQuery('<th></th>').append(this.selectAll),
                                                 jQuery('<th></th>').append(removeAll),
                                                 ...['Descriptor Set', 'Field Descriptor', 'Function Selector',
                                                     'Response Descriptor'].map((text) => jQuery('<th></th>').text(text)));
        this.sendButton = jQuery('<button type="button" class="btn btn-primary packet-send">Send</button>')
            .on('click', () => this.send());
        const buttons = jQuery('<div class="packet-buttons"></div>').append(
            jQuery('<button type="button" class="btn btn-default packet-monitor">Monitor</button>')
                .on('click', () => DeviceMenu.openWindow('ByteMonitoring', sensor)),
            jQuery('<button type="button" class="btn btn-default packet-add">Add Packet</button>')
                .on('click', () => this.addRow()),
            this.sendButton);
        this.datalists = jQuery('<div class="packet-datalists"></div>').append(this._datalist('gyx-sets', this.sets));
        parent.append(this.datalists, jQuery('<table class="table packet-table"></table>')
            .append(jQuery('<thead></thead>').append(header), this.body), buttons);
        this.addRow();
    }

    _readLabels() {
        const labels = (typeof VEXA_LABELS !== 'undefined' && VEXA_LABELS.GyxTypes) || {};
        for (const [key, label] of Object.entries(labels.CommandSet || {})) {
            const id = Number(key);
            if (!Number.isNaN(id) && id !== 0 && id !== 17) {
                this.sets.set(`(0x${id.toString(16).toUpperCase().padStart(2, '0')}) ${label}`, id);
            }
        }
        this.commandLabels = labels.Command || {};
        this.selectorLabels = labels.FunctionSelector || {};
    }

    _datalist(id, entries) {
        const list = jQuery('<datalist></datalist>').attr('id', id);
        for (const text of entries.keys()) {
            list.append(jQuery('<option></option>').attr('value', text));
        }
        return list;
    }

    // The commands of a chosen set: those whose id in hexadecimal begins as the set's does.
    commandsOf(setId) {
        const commands = new Map();
        if (![...this.sets.values()].includes(setId)) {
            return commands;
        }
        const first = setId.toString(16)[0];
        for (const [key, label] of Object.entries(this.commandLabels)) {
            const id = Number(key);
            if (!Number.isNaN(id) && typeof label === 'string' && id.toString(16)[0] === first) {
                commands.set(`(0x${(id & 0xFF).toString(16).toUpperCase().padStart(2, '0')}) ${label}`, id);
            }
        }
        return commands;
    }

    addRow() {
        const row = new PacketBuilderTableRow(this, this.nextRowId++);
        this.rows.push(row);
        this.body.append(row.elements);
        this.updateSend();
        return row;
    }

    removeAll() {
        for (const row of this.rows) {
            row.elements.remove();
        }
        this.rows = [];
        this.nextRowId = 0;
        this.addRow();
    }

    _selectAll(checked) {
        for (const row of this.rows) {
            row.select.prop('checked', checked);
        }
        this.updateSend();
    }

    // Not while no row is selected or a selected row holds a value it cannot send.
    updateSend() {
        const selected = this.rows.filter((row) => row.select.prop('checked'));
        this.sendButton.prop('disabled', selected.length === 0 || selected.some((row) => row.invalid));
    }

    // Every selected row at once (none that holds a refused value); each reply finds its row by id.
    send() {
        for (const row of this.rows.filter((candidate) => candidate.select.prop('checked') && !candidate.invalid)) {
            this.sensor.api_sendPacket(row.request())
                .then((reply) => {
                    const target = this.rows.find((candidate) => candidate.id === reply.rowID);
                    if (target) {
                        target.showReply(reply);
                    }
                })
                .catch((error) => Utils.createGritterError('Failed to send packet', Utils.escapeHtml(error.message)));
        }
    }

    clean() {
        this.datalists.remove();
    }
}
PacketBuilder.FIELD_TYPES = Object.freeze({ Hex: 'hex', Uint8: 'uint8', Uint16: 'uint16', Uint32: 'uint32',
                                            Uint64: 'uint64', Float: 'float', Double: 'double', Bool: 'bool' });
PacketBuilder.FORMAT_SIZES = Object.freeze({ Uint8: 1, Uint16: 2, Uint32: 4, Uint64: 8, Float: 4, Double: 8, Bool: 1,
                                             'String - 8': 8, 'String - 16': 16, 'String - 32': 32 });
Object.freeze(PacketBuilder);

// One row: its controls, its field data and response format, and its last reply.
class PacketBuilderTableRow {
    constructor(table, id) {
        this.table = table;
        this.id = id;
        this.reply = null;
        this.commands = new Map();
        this.select = jQuery('<input type="checkbox" class="packet-select" checked>').on('change', () => table.updateSend());
        this.set = jQuery('<input class="form-control packet-set" list="gyx-sets">').on('change', () => this._setChosen());
        this.fieldList = jQuery('<datalist></datalist>').attr('id', `gyx-fields-${id}`);
        this.field = jQuery('<input class="form-control packet-field" disabled>').attr('list', `gyx-fields-${id}`)
            .on('change', () => this._enableAfterField());
        this.selector = jQuery('<select class="form-control packet-selector" disabled></select>')
            .append(jQuery('<option value="none">None</option>')).on('change', () => this._selectorChosen());
        for (const [key, label] of Object.entries(table.selectorLabels)) {
            if (!Number.isNaN(Number(key))) {
                this.selector.append(jQuery('<option></option>').val(key).text(label));
            }
        }
        this.responseCheck = jQuery('<input type="checkbox" class="packet-response-check" checked disabled>')
            .on('change', () => this._responseCheckChanged());
        this.responseDescriptor = jQuery('<input class="form-control packet-response" disabled>');
        this.fieldData = jQuery('<div class="packet-field-data"></div>');
        this.formats = jQuery('<div class="packet-formats"></div>');
        this.ack = jQuery('<div class="packet-ack"></div>');
        this.bytes = jQuery('<textarea class="form-control packet-bytes" readonly></textarea>');
        this.asAscii = false;
        this.viewButton = jQuery('<button type="button" class="btn btn-default btn-xs packet-view">View in ASCII</button>')
            .on('click', () => this._toggleView());
        const copy = jQuery('<button type="button" class="btn btn-default btn-xs packet-copy">Copy to Clipboard</button>')
            .on('click', () => navigator.clipboard && navigator.clipboard.writeText(this.bytes.val()));
        this.warning = jQuery('<div class="text-warning packet-warning"></div>');
        const remove = jQuery('<span class="glyphicon glyphicon-remove packet-remove"></span>').on('click', () => this._remove());
        const main = jQuery('<tr class="packet-row"></tr>').attr('data-row', id).append(
            jQuery('<td></td>').append(this.select), jQuery('<td></td>').append(remove),
            jQuery('<td></td>').append(this.set), jQuery('<td></td>').append(this.field, this.fieldList),
            jQuery('<td></td>').append(this.selector),
            jQuery('<td class="form-inline"></td>').append(this.responseCheck, ' ', this.responseDescriptor));
        const details = jQuery('<tr class="packet-details"></tr>').attr('data-row', id).append(
            jQuery('<td colspan="6"></td>').append(
                PacketBuilderTableRow._section('Field Data', this.fieldData, () => this.addFieldEntry()),
                PacketBuilderTableRow._section('Response Format', this.formats, () => this.addFormatEntry()),
                this.ack, this.bytes, this.viewButton, ' ', copy, this.warning));
        this.elements = main.add(details);
        this.addFieldEntry();
        this.addFormatEntry();
    }

    static _section(title, content, add) {
        const arrow = jQuery('<span class="glyphicon glyphicon-chevron-down"></span>').on('click', () => content.toggle());
        const plus = jQuery('<button type="button" class="btn btn-default btn-xs packet-plus">+</button>').on('click', add);
        return jQuery('<div class="packet-section"></div>').append(
            jQuery('<div></div>').append(arrow, ' ', jQuery('<b></b>').text(title), ' ', plus), content);
    }

    _select(options, chosen, cls) {
        const select = jQuery('<select class="form-control input-sm"></select>').addClass(cls);
        for (const [label, value] of options) {
            select.append(jQuery('<option></option>').val(value).text(label));
        }
        return select.val(chosen);
    }

    addFieldEntry() {
        const last = this.fieldData.children().last().find('.packet-field-type').val() || 'hex';
        const entry = jQuery('<div class="form-inline packet-field-entry"></div>');
        const type = this._select(Object.entries(PacketBuilder.FIELD_TYPES), last, 'packet-field-type');
        const textBox = jQuery('<input class="form-control input-sm packet-field-value">');
        const boolBox = this._select([['True', 'true'], ['False', 'false']], 'true', 'packet-field-bool');
        const message = jQuery('<span class="help-block packet-field-error"></span>').hide();
        const showBox = () => {
            textBox.toggle(type.val() !== 'bool');
            boolBox.toggle(type.val() === 'bool');
            this.checkFields();
        };
        type.on('change', showBox);
        textBox.on('input change', () => this.checkFields());
        entry.append(type, ' ', textBox, boolBox, message);
        this.fieldData.append(entry);
        showBox();
    }

    // Marks each value the row cannot send, with its message.
    checkFields() {
        for (const element of this.fieldData.children().toArray()) {
            const entry = jQuery(element);
            const text = PacketBuilder.fieldMessage(entry.find('.packet-field-type').val(),
                                                    entry.find('.packet-field-value').val());
            entry.toggleClass('has-error', text !== '');
            entry.find('.packet-field-error').text(text).toggle(text !== '');
        }
        this.table.updateSend();
    }

    get invalid() {
        return this.fieldData.children('.has-error').length > 0;
    }

    addFormatEntry() {
        const last = this.formats.children().last().find('.packet-format-type').val() || 'Uint8';
        const entry = jQuery('<div class="form-inline packet-format-entry"></div>');
        const type = this._select(Object.keys(PacketBuilder.FORMAT_SIZES).map((name) => [name, name]), last,
                                  'packet-format-type').on('change', () => this.decode());
        const value = jQuery('<input class="form-control input-sm packet-format-value" readonly>');
        const hexButton = jQuery('<button type="button" class="btn btn-default btn-xs packet-format-hex">View in HEX</button>')
            .on('click', () => {
                const decimal = value.data('decimal');
                if (value.data('hex')) {
                    value.val(decimal).data('hex', false);
                    hexButton.text('View in HEX');
                } else if (value.data('number') !== undefined && value.data('number') !== null) {
                    value.val(PacketBuilder.valueHex(value.data('number'), type.val())).data('hex', true);
                    hexButton.text('View in Decimal');
                }
            });
        entry.append(type, ' ', value, ' ', hexButton);
        this.formats.append(entry);
        this.decode();
    }

    _setChosen() {
        const setId = PacketBuilder.descriptorSetOf(this.set.val(), this.table.sets);
        this.commands = this.table.commandsOf(setId);
        this.fieldList.empty();
        for (const text of (this.commands.size ? this.commands.keys() : [' '])) {
            this.fieldList.append(jQuery('<option></option>').attr('value', text));
        }
        this.field.prop('disabled', String(this.set.val()).trim() === '');
    }

    _enableAfterField() {
        this.selector.prop('disabled', false);
        this._selectorChosen();
    }

    // Only a read, or no selector, waits for a data field.
    _selectorChosen() {
        const value = this.selector.val();
        const readable = value === 'none' || Number(value) === 2;
        this.responseCheck.prop('checked', readable).prop('disabled', !readable);
        this._responseCheckChanged();
    }

    _responseCheckChanged() {
        this.responseDescriptor.prop('disabled', !this.responseCheck.prop('checked') || this.responseCheck.prop('disabled'));
    }

    _remove() {
        this.elements.remove();
        this.table.rows = this.table.rows.filter((row) => row !== this);
        this.table.updateSend();
    }

    request() {
        const entries = this.fieldData.children().toArray().map((element) => {
            const type = jQuery(element).find('.packet-field-type').val();
            const text = type === 'bool' ? jQuery(element).find('.packet-field-bool').val()
                : jQuery(element).find('.packet-field-value').val();
            return { type, text };
        });
        return {
            rowID: this.id,
            descriptorSet: PacketBuilder.descriptorSetOf(this.set.val(), this.table.sets),
            fieldDescriptor: PacketBuilder.fieldDescriptorOf(this.field.val(), this.commands),
            functionSelector: PacketBuilder.functionSelectorOf(this.selector.val()),
            responseDescriptor: PacketBuilder.responseDescriptorOf(
                this.responseDescriptor.val(), this.responseCheck.prop('checked') && !this.responseCheck.prop('disabled')),
            fields: PacketBuilder.fieldValuesOf(entries),
        };
    }

    showReply(reply) {
        this.reply = reply;
        this.ack.html(reply.ackNack ? '<b>ACK</b> - Success'
            : `<b>NACK</b> - ${Utils.escapeHtml(reply.errorMsg || 'The command has failed.')}`);
        this.asAscii = false;
        this.viewButton.text('View in ASCII');
        this.bytes.val(PacketBuilder.hexText(reply.replyData));
        this.decode();
    }

    _toggleView() {
        if (!this.reply) {
            return;
        }
        this.asAscii = !this.asAscii;
        this.bytes.val(this.asAscii ? PacketBuilder.asciiText(this.reply.replyData) : PacketBuilder.hexText(this.reply.replyData));
        this.viewButton.text(this.asAscii ? 'View in HEX' : 'View in ASCII');
    }

    // The kept reply decoded again by the row's response format.
    decode() {
        const entries = this.formats.children().toArray().map((element) => jQuery(element));
        const checked = this.responseCheck.prop('checked') && !this.responseCheck.prop('disabled');
        const descriptor = String(this.responseDescriptor.val()).trim();
        const warnings = [];
        if (entries.length > 1 && checked && descriptor === '') {
            warnings.push('Missing Response Descriptor');
        }
        for (const entry of entries) {
            entry.removeClass('has-error').find('.packet-format-value').val('').data({ number: null, hex: false });
        }
        if (this.reply && this.reply.ackNack && checked && descriptor !== '') {
            const decoded = PacketBuilder.decodeReply(this.reply.replyData,
                                                      entries.map((entry) => entry.find('.packet-format-type').val()));
            decoded.forEach((result, at) => {
                const box = entries[at].find('.packet-format-value');
                if (result.failed) {
                    entries[at].addClass('has-error');
                } else {
                    box.val(result.text).data({ decimal: result.text, number: result.value, hex: false });
                }
            });
            if (decoded.some((result) => result.failed)) {
                warnings.push('Validate Response Format');
            }
        }
        this.warning.text(warnings.join(' '));
    }
}
Object.freeze(PacketBuilderTableRow);

class InertialPacketBuilder extends OptionScreen {
    constructor(parent, sensor) {
        super(parent, 'GYX Packet Builder', 'Manually create and send custom command packets to your device.');
        this.sensor = sensor;
        this.builder = null;
    }

    // A device that does not answer with its information would not answer a hand-built command either.
    beforeShow() {
        return this.sensor.api_vexaInfo().then(
            () => undefined, GyxDeviceOptions.refuseScreen('Failed to open GYX Packet Builder'));
    }

    showUI() {
        this.builder = new PacketBuilder(this.createOuterGrid(), this.sensor);
    }

    clean() {
        if (this.builder) {
            this.builder.clean();
        }
        super.clean();
    }
}
Object.freeze(InertialPacketBuilder);
