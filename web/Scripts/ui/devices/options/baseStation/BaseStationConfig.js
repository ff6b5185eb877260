// The configuration screen of a base station: transmit power, the analog outputs that mirror node channels, and
// what each hardware button does. Every change is verified by the base station's configuration route; Apply
// writes the changed values in one request.
'use strict';

// A configuration item: the key (setting with its button or port number) and its value's words.
class BaseConfigItems {
    constructor() {
        this.items = [];
    }

    add(key, write) {
        this.items.push({ key, write });
    }

    get count() {
        return this.items.length;
    }

    // Why a typed text cannot be the whole number of a value of `type` (a node address, a channel), or '': a plain
    // decimal number that is whole and fits, never cut or wrapped to one.
    static wholeMessage(text, type) {
        return /^[-+]?[0-9]*\.?[0-9]+$/.test(String(text)) ? Utils.integerEntryMessage(text, type, 'Invalid entry.')
            : 'Invalid entry.';
    }

    writeTo(xdr) {
        for (const item of this.items) {
            xdr.writeUint(item.key);
            item.write(xdr);
        }
    }
}
Object.freeze(BaseConfigItems);

class BaseConfigTransmitPower {
    constructor(parent, powers, onChange) {
        this.value = null;
        this.changed = false;
        this.errored = false;
        this.readValue = null;
        this.powers = powers;
        this.select = jQuery('<select class="form-control base-transmit-power" disabled></select>');
        const labels = VEXA_LABELS.WirelessTypes.TransmitPower;
        for (const power of powers) {
            this.select.append(jQuery('<option></option>').val(power).text(labels[power] || `${power} dBm`));
        }
        this.unreadable = jQuery('<span class="help-block base-transmit-power-unreadable"></span>');
        this.group = jQuery('<div class="form-group"></div>')
            .append(jQuery('<label>Transmit Power</label>'), this.select, this.unreadable);
        this.select.on('change', () => {
            this.value = Number(this.select.val());
            this.changed = this.value !== this.readValue;
            this.showUnreadable('');
            onChange();
        });
        jQuery(parent).append(this.group);
        this.showUnreadable('');
    }

    // A stored power the box cannot show (null: the base station's word names no power) leaves the box empty and
    // says so; the other settings stay usable, and picking a power writes one.
    setFromDevice(value) {
        const shown = value !== null && this.powers.includes(value);
        this.value = shown ? value : null;
        this.readValue = this.value;
        this.changed = false;
        if (shown) {
            this.select.val(String(value));
        } else {
            this.select.prop('selectedIndex', -1);
        }
        this.select.prop('disabled', false);
        if (shown) {
            this.showUnreadable('');
        } else if (value === null) {
            this.showUnreadable('The stored transmit power could not be read. Choose one to set it.');
        } else {
            this.showUnreadable(`The stored transmit power (${value} dBm) is not one this base station offers. ` +
                                'Choose one to set it.');
        }
    }

    showUnreadable(text) {
        this.group.toggleClass('has-error', text !== '');
        this.unreadable.text(text).toggle(text !== '');
    }
}
Object.freeze(BaseConfigTransmitPower);

// The tabs: each has a title, counts its changes and errors, and gives the items of its changed values.
class BaseConfigPower {
    constructor(pane, features, onChange) {
        this.title = 'Power';
        this.power = new BaseConfigTransmitPower(pane, features.transmitPowerModes, onChange);
        this.message = jQuery('<div class="base-option-status text-danger"></div>');
        jQuery(pane).append(this.message);
    }

    get changedCount() {
        return this.power.changed ? 1 : 0;
    }

    get erroredCount() {
        return this.power.errored ? 1 : 0;
    }

    // The power is picked from a list: nothing typed to refuse.
    get inputErrorCount() {
        return 0;
    }

    keys() {
        return [QN.BaseStationConfigKey.transmitPower];
    }

    setConfig(config) {
        const key = QN.BaseStationConfigKey.transmitPower;
        if (config.has(key)) {
            this.power.setFromDevice(config.get(key));
        }
    }

    getConfigItemsXdr(items) {
        if (this.power.changed) {
            items.add(QN.BaseStationConfigKey.transmitPower, (xdr) => xdr.writeUint(this.power.value));
        }
    }

    configError(text) {
        this.power.errored = Boolean(text);
        this.message.text(text || '');
    }

    resetChanged() {
        this.power.readValue = this.power.value;
        this.power.changed = false;
    }
}
Object.freeze(BaseConfigPower);

// One analog output port: the node channel it mirrors, how, and what its 0 V and 3 V outputs stand for.
class BaseConfigAnalogPairing {
    constructor(tbody, port, owner) {
        this.port = port;
        this.owner = owner;
        this.value = { enabled: false, nodeAddress: 0xffff, channel: 0xff,
                       dataFormat: VEXA.WirelessTypes.DataFormat.raw_uint16, output0v: 0, output3v: 4096 };
        this.changed = false;
        this.errored = false;
        const formats = VEXA.WirelessTypes.DataFormat;
        this.enable = jQuery('<input type="checkbox" class="analog-port-enable">');
        this.node = jQuery('<input type="text" class="form-control input-sm analog-port-node" min="1" max="65534">');
        this.channel = jQuery('<input type="text" class="form-control input-sm analog-port-channel" min="1" ' +
                              'max="16">');
        this.format = jQuery('<select class="form-control input-sm analog-port-format"></select>')
            .append(jQuery('<option>Raw</option>').val(formats.raw_uint16),
                    jQuery('<option>Calibrated</option>').val(formats.cal_float));
        this.output0v = jQuery('<input type="text" class="form-control input-sm analog-port-0v">');
        this.output3v = jQuery('<input type="text" class="form-control input-sm analog-port-3v">');
        this.status = jQuery('<span class="base-option-status analog-port-status"></span>');
        this.row = jQuery('<tr class="analog-port"></tr>').attr('port', port).append(
            jQuery('<td></td>').text(port), jQuery('<td></td>').append(this.enable),
            jQuery('<td></td>').append(this.node), jQuery('<td></td>').append(this.channel),
            jQuery('<td></td>').append(this.format), jQuery('<td></td>').append(this.output0v),
            jQuery('<td></td>').append(this.output3v), jQuery('<td></td>').append(this.status));
        jQuery(tbody).append(this.row);
        this.enable.on('change', () => {
            this.showEnabled(this.enable.prop('checked'));
            this.edited();
        });
        this.row.find('input[type!="checkbox"]').on('input', () => this.edited());
        this.format.on('change', () => this.edited());
        this.showEnabled(false);
    }

    get paired() {
        return this.value.nodeAddress !== 0xffff && this.value.channel !== 0xff;
    }

    get isCalibrated() {
        return Number(this.format.val()) === VEXA.WirelessTypes.DataFormat.cal_float;
    }

    // The fields follow the check box, and the check box follows the analog pairing switch.
    showEnabled(enabled) {
        const pairingOn = this.owner.value.enabled;
        this.enable.prop('checked', enabled).prop('disabled', !pairingOn);
        const on = enabled && pairingOn;
        if (on) {
            if (this.node.val() === '') {
                this.node.val(this.value.nodeAddress === 0xffff ? 1 : this.value.nodeAddress);
            }
            if (this.channel.val() === '') {
                this.channel.val(this.value.channel === 0xff ? 1 : this.value.channel);
            }
        } else {
            this.node.val('');
            this.channel.val('');
        }
        this.node.prop('disabled', !on);
        this.channel.prop('disabled', !on);
        this.format.prop('disabled', !on);
        const outputs = on && this.isCalibrated;
        this.output0v.prop('disabled', !outputs);
        this.output3v.prop('disabled', !outputs);
    }

    reevaluate() {
        this.showEnabled(this.enable.prop('checked'));
    }

    setFromDevice(pairing) {
        const formats = VEXA.WirelessTypes.DataFormat;
        this.value = { enabled: false, nodeAddress: pairing.nodeAddress, channel: pairing.channel,
                       dataFormat: pairing.dataFormat, output0v: pairing.output0v, output3v: pairing.output3v };
        this.value.enabled = this.paired;
        this.changed = false;
        this.format.val(String(pairing.dataFormat === formats.cal_float ? formats.cal_float : formats.raw_uint16));
        const calibrated = pairing.dataFormat === formats.cal_float;
        this.output0v.val(calibrated ? pairing.output0v : '');
        this.output3v.val(calibrated ? pairing.output3v : '');
        this.node.val(this.value.enabled ? pairing.nodeAddress : '');
        this.channel.val(this.value.enabled ? pairing.channel : '');
        this.showEnabled(this.value.enabled);
    }

    edited() {
        this.reevaluate();
        if (!this.enable.prop('checked')) {
            this.value.enabled = false;
            this.changed = true;
            this.setError(false);
            this.owner.verify();
            return;
        }
        const calibrated = this.isCalibrated;
        // The base station keeps a 16-bit node address and an 8-bit channel, and the outputs as floats.
        const entryError = [[this.node, 'uint16'], [this.channel, 'uint8']]
            .map(([input, type]) => BaseConfigItems.wholeMessage(input.val(), type)).find(Boolean) ||
            (calibrated ? [this.output0v, this.output3v]
                .map((input) => Utils.floatEntryMessage(input.val(), 'Invalid entry.')).find(Boolean) : '');
        if (entryError) {
            this.setError(entryError);
            this.owner.verify();
            return;
        }
        this.value = { enabled: true, nodeAddress: Number(this.node.val()), channel: Number(this.channel.val()),
                       dataFormat: Number(this.format.val()),
                       output0v: calibrated ? Number(this.output0v.val()) : this.value.output0v,
                       output3v: calibrated ? Number(this.output3v.val()) : this.value.output3v };
        this.changed = true;
        this.setError(false);
        this.owner.verify();
    }

    setError(text) {
        this.errored = Boolean(text);
        this.row.toggleClass('config-error', this.errored);
        this.status.text(text || '');
    }

    writeItem(items) {
        const key = QN.BaseStationConfigKey.analogPairing | this.port;
        const enabled = this.enable.prop('checked');
        const value = { ...this.value };
        const dataFormat = Number(this.format.val());
        items.add(key, (xdr) => {
            xdr.writeUint(enabled ? value.nodeAddress : 0xffff);
            xdr.writeUint(enabled ? value.channel : 0xff);
            xdr.writeUint(dataFormat);
            if (dataFormat === VEXA.WirelessTypes.DataFormat.cal_float) {
                xdr.writeFloat(Number(value.output0v));
                xdr.writeFloat(Number(value.output3v));
            }
        });
    }
}
Object.freeze(BaseConfigAnalogPairing);

class BaseConfigAnalogPairings {
    constructor(pane, features, onChange) {
        this.title = 'Analog';
        this.onChange = onChange;
        this.value = { enabled: false, enableAnalogTimeout: false, timeoutTime: 0, timeoutVoltage: 0,
                       enableExceedance: false };
        this.changed = { enabled: false, timeoutTime: false, timeoutVoltage: false, enableExceedance: false };
        this.errored = { enabled: false, timeoutTime: false, timeoutVoltage: false, enableExceedance: false };
        this.enable = jQuery('<input type="checkbox" class="analog-pairing-enable">');
        this.timeoutEnable = jQuery('<input type="checkbox" class="analog-timeout-enable">');
        this.timeout = jQuery('<input type="text" class="form-control analog-timeout" value="1" disabled>');
        this.timeoutError = jQuery('<div class="text-danger analog-timeout-error"></div>');
        this.voltage = jQuery('<input type="text" class="form-control analog-timeout-voltage" value="1" disabled>');
        this.voltageError = jQuery('<div class="text-danger analog-timeout-voltage-error"></div>');
        this.exceedance = jQuery('<input type="checkbox" class="analog-exceedance-enable">');
        this.message = jQuery('<div class="base-option-status text-danger"></div>');
        const tbody = jQuery('<tbody></tbody>');
        const check = (box, text) => jQuery('<div class="checkbox"></div>').append(jQuery('<label></label>')
            .append(box, ` ${text}`));
        const columns = ['Port', 'Enable', 'Node', 'Channel', 'Data Format', '0V Output', '3V Output', 'Status'];
        const field = (text, input) => jQuery('<div class="form-group"></div>')
            .append(jQuery('<label></label>').text(text), input);
        jQuery(pane).append(check(this.enable, 'Enable Analog Pairing'),
                            jQuery('<table class="table table-condensed analog-pairing-table"></table>').append(
                                jQuery('<thead></thead>').append(jQuery('<tr></tr>')
                                    .append(columns.map((title) => jQuery('<th></th>').text(title)))), tbody),
                            check(this.timeoutEnable, 'Enable Analog Timeout'),
                            field('Timeout', this.timeout).append(this.timeoutError),
                            field('Voltage on Timeout', this.voltage).append(this.voltageError),
                            check(this.exceedance, 'Enable Exceedance'), this.message);
        this.ports = [];
        for (let port = 1; port <= features.analogPortCount; ++port) {
            this.ports.push(new BaseConfigAnalogPairing(tbody, port, this));
        }
        this.enable.on('change', () => {
            this.value.enabled = this.enable.prop('checked');
            this.changed.enabled = true;
            this.showPairingEnabled();
            this.verify();
        });
        this.timeoutEnable.on('change', () => {
            this.takeTimeout();
            this.showTimeoutFields();
            this.verify();
        });
        this.timeout.on('input', () => {
            this.takeTimeout();
            this.verify();
        });
        this.voltage.on('input', () => {
            // A float of the base station that its outputs can put out: any other text is refused here, not sent.
            const message = BaseConfigAnalogPairings.voltageMessage(this.voltage.val());
            this.errored.timeoutVoltage = message !== '';
            this.voltageError.text(message);
            if (!message) {
                this.value.timeoutVoltage = Number(this.voltage.val());
            }
            this.changed.timeoutVoltage = true;
            this.verify();
        });
        this.exceedance.on('change', () => {
            this.value.enableExceedance = this.exceedance.prop('checked');
            this.changed.enableExceedance = true;
            this.verify();
        });
        this.showPairingEnabled();
    }

    verify() {
        this.onChange();
    }

    // Why a typed voltage on timeout cannot be sent, or ''.
    static voltageMessage(text) {
        const { low, high } = BaseConfigAnalogPairings.OUTPUT_VOLTS;
        const message = Utils.floatEntryMessage(text, 'Invalid entry.');
        const volts = Utils.numberOf(text);
        return message || (volts >= low && volts <= high ? '' : `The input value must be from ${low} to ${high} V.`);
    }

    // The timeout the check box and the field give; the base station keeps it in 16 bits, so a text that is no
    // such whole number is refused here rather than cut. Off, it is 0 whatever the field holds.
    takeTimeout() {
        const on = this.timeoutEnable.prop('checked');
        const message = on ? Utils.integerEntryMessage(this.timeout.val(), 'uint16', 'Invalid entry.') : '';
        this.errored.timeoutTime = message !== '';
        this.timeoutError.text(message);
        if (!message) {
            this.value.timeoutTime = on ? Number(String(this.timeout.val()).trim()) : 0;
        }
        this.changed.timeoutTime = true;
    }

    showTimeoutFields() {
        // A refused timeout stays open to be corrected.
        const on = this.value.enabled && (this.value.timeoutTime !== 0 || this.errored.timeoutTime);
        this.timeout.prop('disabled', !on);
        this.voltage.prop('disabled', !on);
    }

    showPairingEnabled() {
        this.enable.prop('checked', this.value.enabled);
        this.timeoutEnable.prop('disabled', !this.value.enabled);
        this.exceedance.prop('disabled', !this.value.enabled);
        this.showTimeoutFields();
        for (const port of this.ports) {
            port.reevaluate();
        }
    }

    get changedCount() {
        return Object.values(this.changed).filter(Boolean).length + this.ports.filter((port) => port.changed).length;
    }

    get erroredCount() {
        return Object.values(this.errored).filter(Boolean).length + this.ports.filter((port) => port.errored).length;
    }

    // What the user typed wrong, as against the issues the base station reported.
    get inputErrorCount() {
        return [this.errored.timeoutTime, this.errored.timeoutVoltage].filter(Boolean).length +
            this.ports.filter((port) => port.errored).length;
    }

    keys() {
        const keys = QN.BaseStationConfigKey;
        return [keys.analogPairingEnable, keys.analogTimeoutTime, keys.analogTimeoutVoltage,
                keys.analogExceedanceEnable].concat(this.ports.map((port) => keys.analogPairing | port.port));
    }

    setConfig(config) {
        const keys = QN.BaseStationConfigKey;
        for (const port of this.ports) {
            const key = keys.analogPairing | port.port;
            if (config.has(key)) {
                port.setFromDevice(config.get(key));
            }
        }
        if (config.has(keys.analogTimeoutTime)) {
            this.value.timeoutTime = config.get(keys.analogTimeoutTime);
            this.changed.timeoutTime = false;
            this.errored.timeoutTime = false;
            this.timeoutError.text('');
            this.timeoutEnable.prop('checked', this.value.timeoutTime !== 0);
            if (this.value.timeoutTime !== 0) {
                this.timeout.val(this.value.timeoutTime);
            }
        }
        if (config.has(keys.analogTimeoutVoltage)) {
            this.value.timeoutVoltage = config.get(keys.analogTimeoutVoltage);
            this.changed.timeoutVoltage = false;
            this.errored.timeoutVoltage = false;
            this.voltageError.text('');
            this.voltage.val(this.value.timeoutVoltage);
        }
        if (config.has(keys.analogExceedanceEnable)) {
            this.value.enableExceedance = config.get(keys.analogExceedanceEnable);
            this.changed.enableExceedance = false;
            this.exceedance.prop('checked', this.value.enableExceedance);
        }
        if (config.has(keys.analogPairingEnable)) {
            this.value.enabled = config.get(keys.analogPairingEnable);
            this.changed.enabled = false;
        }
        this.showPairingEnabled();
    }

    getConfigItemsXdr(items) {
        const keys = QN.BaseStationConfigKey;
        const value = { ...this.value };
        if (this.changed.enabled) {
            items.add(keys.analogPairingEnable, (xdr) => xdr.writeBool(value.enabled));
        }
        if (this.changed.timeoutTime) {
            items.add(keys.analogTimeoutTime, (xdr) => xdr.writeUint(value.timeoutTime));
        }
        if (this.changed.timeoutVoltage) {
            items.add(keys.analogTimeoutVoltage, (xdr) => xdr.writeFloat(value.timeoutVoltage));
        }
        if (this.changed.enableExceedance) {
            items.add(keys.analogExceedanceEnable, (xdr) => xdr.writeBool(value.enableExceedance));
        }
        for (const port of this.ports.filter((candidate) => candidate.changed)) {
            port.writeItem(items);
        }
    }

    configError(text) {
        this.errored.enabled = Boolean(text);
        this.message.text(text || '');
        if (!text) {
            for (const port of this.ports) {
                port.setError(false);
            }
        }
    }

    resetChanged() {
        for (const name of Object.keys(this.changed)) {
            this.changed[name] = false;
        }
        for (const port of this.ports) {
            port.changed = false;
        }
    }
}
// What an analog output port can put out.
BaseConfigAnalogPairings.OUTPUT_VOLTS = Object.freeze({ low: 0, high: 3 });
Object.freeze(BaseConfigAnalogPairings);

// The two presses of one button: a function, and the node it addresses (or every node).
class BaseConfigButtons {
    constructor(tbody, number, onChange) {
        this.number = number;
        this.onChange = onChange;
        this.read = { shortPress: BaseConfigButtons.defaultPress(), longPress: BaseConfigButtons.defaultPress() };
        this.shortPressChanged = false;
        this.longPressChanged = false;
        // Each press's message for a node field it cannot send, or ''.
        this.refused = { shortPress: '', longPress: '' };
        this.controls = {};
        jQuery(tbody).append(jQuery('<tr class="button-group"></tr>').append(
            jQuery('<td colspan="4"></td>').text(`Button ${number}:`)));
        for (const [press, label] of [['shortPress', 'Short Press: '], ['longPress', 'Long Press: ']]) {
            const command = jQuery('<select class="form-control input-sm button-function"></select>');
            const commands = VEXA.WirelessTypes.BaseStationButtonCmd;
            const labels = VEXA_LABELS.WirelessTypes.BaseStationButtonCmd;
            for (const value of Object.values(commands).filter((code) => typeof code === 'number')) {
                command.append(jQuery('<option></option>').val(value).text(labels[value] || commands[value]));
            }
            const node = jQuery('<input type="text" class="form-control input-sm button-node" min="1" max="65534" ' +
                                'value="1">');
            const nodeError = jQuery('<div class="text-danger button-node-error"></div>');
            const broadcast = jQuery('<input type="checkbox" class="button-broadcast">');
            this.controls[press] = { command, node, nodeError, broadcast };
            jQuery(tbody).append(jQuery('<tr class="button-press"></tr>').attr('button', number).attr('press', press)
                .append(jQuery('<td></td>').text(label), jQuery('<td></td>').append(command),
                        jQuery('<td></td>').append(node, nodeError), jQuery('<td></td>').append(broadcast)));
            command.on('change', () => this.edited());
            broadcast.on('change', () => this.edited());
            node.on('input', () => this.edited());
        }
        this.reevaluate();
    }

    static defaultPress() {
        return { command: VEXA.WirelessTypes.BaseStationButtonCmd.disabled, nodeAddress: 1, broadcast: false };
    }

    static targetsNode(command) {
        const commands = VEXA.WirelessTypes.BaseStationButtonCmd;
        return [commands.nodeSleep, commands.nodeStop, commands.nodeNonSyncSampling, commands.nodeSyncSampling,
                commands.nodeArmedDatalogging].includes(command);
    }

    current(press) {
        const { command, node, broadcast } = this.controls[press];
        return { command: Number(command.val()), nodeAddress: Number(node.val()),
                 broadcast: broadcast.prop('checked') };
    }

    // A refused node field stays open to be corrected: its number goes out with any command.
    reevaluate() {
        for (const press of ['shortPress', 'longPress']) {
            const { command, node, broadcast } = this.controls[press];
            const targets = BaseConfigButtons.targetsNode(Number(command.val()));
            broadcast.prop('disabled', !targets);
            node.prop('disabled', (!targets || broadcast.prop('checked')) && !this.refused[press]);
        }
    }

    // Why the press's node field cannot be sent, or '': unless the press broadcasts, its number goes out as a
    // 16-bit node address.
    nodeMessage(press) {
        const { node, broadcast } = this.controls[press];
        return broadcast.prop('checked') ? '' : BaseConfigItems.wholeMessage(node.val(), 'uint16');
    }

    showRefused(press, message) {
        this.refused[press] = message;
        this.controls[press].nodeError.text(message);
    }

    get inputErrorCount() {
        return Object.values(this.refused).filter(Boolean).length;
    }

    setFromDevice(press, value) {
        const broadcast = value.nodeAddress === BaseConfigButtons.BROADCAST_NODE_ADDRESS;
        this.read[press] = { command: value.command, nodeAddress: broadcast ? 1 : value.nodeAddress, broadcast };
        const controls = this.controls[press];
        controls.command.val(String(value.command));
        controls.broadcast.prop('checked', broadcast);
        controls.node.val(broadcast ? 1 : value.nodeAddress);
        this[`${press}Changed`] = false;
        this.showRefused(press, '');
        this.reevaluate();
    }

    // A refusal that comes or goes verifies as a change does, so that Apply follows it.
    edited() {
        let refusals = false;
        for (const press of ['shortPress', 'longPress']) {
            const message = this.nodeMessage(press);
            refusals = refusals || message !== this.refused[press];
            this.showRefused(press, message);
        }
        this.reevaluate();
        let changed = false;
        for (const press of ['shortPress', 'longPress']) {
            const now = this.current(press);
            const read = this.read[press];
            this[`${press}Changed`] = now.command !== read.command || now.nodeAddress !== read.nodeAddress ||
                now.broadcast !== read.broadcast;
            changed = changed || this[`${press}Changed`];
        }
        if (changed || refusals) {
            this.onChange();
        }
    }

    writeItems(items) {
        const keys = QN.BaseStationConfigKey;
        for (const [press, key] of [['shortPress', keys.buttonShortPress], ['longPress', keys.buttonLongPress]]) {
            if (this[`${press}Changed`]) {
                const now = this.current(press);
                items.add(key | this.number, (xdr) => {
                    xdr.writeUint(now.command);
                    xdr.writeUint(now.broadcast ? BaseConfigButtons.BROADCAST_NODE_ADDRESS : now.nodeAddress);
                });
            }
        }
    }

    resetChanged() {
        for (const press of ['shortPress', 'longPress']) {
            this.read[press] = this.current(press);
            this[`${press}Changed`] = false;
        }
    }
}
BaseConfigButtons.BROADCAST_NODE_ADDRESS = 65535;
Object.freeze(BaseConfigButtons);

class BaseOptionButtons {
    constructor(pane, features, onChange) {
        this.title = 'Buttons';
        const tbody = jQuery('<tbody></tbody>');
        this.message = jQuery('<div class="base-option-status text-danger"></div>');
        jQuery(pane).append(jQuery('<table class="table table-condensed base-buttons-table"></table>').append(
            '<thead><tr><th></th><th>Function</th><th>Node</th><th>Broadcast</th></tr></thead>', tbody), this.message);
        this.buttons = [];
        for (let number = 1; number <= features.buttonCount; ++number) {
            this.buttons.push(new BaseConfigButtons(tbody, number, onChange));
        }
        this.errored = false;
    }

    get changedCount() {
        return this.buttons.reduce((sum, button) => sum + (button.shortPressChanged ? 1 : 0) +
                                   (button.longPressChanged ? 1 : 0), 0);
    }

    get erroredCount() {
        return this.errored ? 1 : 0;
    }

    get inputErrorCount() {
        return this.buttons.reduce((sum, button) => sum + button.inputErrorCount, 0);
    }

    keys() {
        const keys = QN.BaseStationConfigKey;
        const list = [];
        for (const button of this.buttons) {
            list.push(keys.buttonLongPress | button.number, keys.buttonShortPress | button.number);
        }
        return list;
    }

    setConfig(config) {
        const keys = QN.BaseStationConfigKey;
        for (const button of this.buttons) {
            for (const [press, key] of [['shortPress', keys.buttonShortPress], ['longPress', keys.buttonLongPress]]) {
                if (config.has(key | button.number)) {
                    button.setFromDevice(press, config.get(key | button.number));
                }
            }
        }
    }

    getConfigItemsXdr(items) {
        for (const button of this.buttons) {
            button.writeItems(items);
        }
    }

    configError(text) {
        this.errored = Boolean(text);
        this.message.text(text || '');
    }

    resetChanged() {
        for (const button of this.buttons) {
            button.resetChanged();
        }
    }
}
Object.freeze(BaseOptionButtons);

class BaseStationConfig extends OptionScreen {
    constructor(element, baseStation) {
        super(element, 'BaseStation Configuration', 'Configure various settings for the BaseStation.');
        this.baseStation = baseStation;
        this.protocol = null;
        this.features = null;
        this.widgets = [];
        this.body = null;
        this.messageBox = null;
        this.applyButton = null;
        this.progress = null;
        this.closed = false;
    }

    beforeShow() {
        const base = this.baseStation;
        return base.api_getCommunicationProtocol()
            .then(({ protocol }) => {
                this.protocol = protocol;
                return this.getBaseStationFeatures();
            })
            .then(() => {
                this.populateOptions();
                return this.getConfig();
            })
            .catch((error) => {
                this.apiExceptionHandler(error);
                throw error;
            });
    }

    getBaseStationFeatures() {
        return this.baseStation.api_features().then((features) => {
            const zynt = this.protocol === VEXA.WirelessTypes.CommProtocol.zynt;
            this.features = {
                supports: { buttons: features.supportsButtons, analogPairing: features.supportsAnalogPairing,
                            beaconStatus: features.supportsBeaconStatus, rfSweepMode: features.supportsRfSweepMode,
                            customRfSweepMode: features.supportsCustomRfSweepMode },
                buttonCount: features.buttonCount,
                analogPortCount: features.analogPortCount,
                transmitPowerModes: zynt ? features.transmitPowers_zynt : features.transmitPowers_zyntPlus,
            };
        });
    }

    populateOptions() {
        const wrap = jQuery('<div id="base-options-wrap"></div>');
        const formBody = jQuery('<div id="base-options-form-body-wrap"></div>');
        const tabs = jQuery('<ul class="nav nav-tabs base-options-tabs"></ul>');
        const panes = jQuery('<div class="tab-content"></div>');
        formBody.append(tabs, panes);
        this.messageBox = jQuery('<div id="base-options-form-message" class="alert alert-danger base-option-message">' +
                                 '</div>');
        this.applyButton = jQuery('<button type="button" id="base-options-apply" class="btn btn-vantor-teal ' +
                                  'ladda-button" data-style="expand-right" disabled><span class="ladda-label">' +
                                  'Apply Configuration</span></button>');
        wrap.append(formBody);
        this.body = jQuery('<div class="base-station-config"></div>').append(
            wrap, jQuery('<div id="base-options-form-footer"></div>').append(this.messageBox, this.applyButton));
        const verify = () => this.verifyConfig();
        const kinds = [[BaseConfigPower, true], [BaseConfigAnalogPairings, this.features.supports.analogPairing],
                       [BaseOptionButtons, this.features.supports.buttons]];
        for (const [WidgetClass, wanted] of kinds.filter(([, wanted]) => wanted)) {
            const pane = jQuery('<div class="tab-pane"></div>').attr('id', `base-options-tab-${this.widgets.length}`);
            const widget = new WidgetClass(pane, this.features, verify);
            tabs.append(jQuery('<li></li>').toggleClass('active', this.widgets.length === 0).append(
                jQuery('<a data-toggle="tab"></a>').attr('href', `#${pane.attr('id')}`).text(widget.title)));
            pane.toggleClass('active', this.widgets.length === 0);
            panes.append(pane);
            this.widgets.push(widget);
        }
        this.applyButton.on('click', () => this.applyConfig());
        this.showMessage('');
    }

    getConfig() {
        const keys = [].concat(...this.widgets.map((widget) => widget.keys()));
        return this.baseStation.api_getConfig(keys).then((config) => {
            for (const widget of this.widgets) {
                widget.setConfig(config);
            }
            this.clearErrors();
        });
    }

    showUI() {
        const grid = this.createOuterGrid();
        grid.empty().append(this.body);
        this.progress = Ladda.create(this.applyButton[0]);
    }

    get changedCount() {
        return this.widgets.reduce((sum, widget) => sum + widget.changedCount, 0);
    }

    get erroredCount() {
        return this.widgets.reduce((sum, widget) => sum + widget.erroredCount, 0);
    }

    // What the user typed that cannot be sent, as against the issues the base station reported.
    get inputErrorCount() {
        return this.widgets.reduce((sum, widget) => sum + widget.inputErrorCount, 0);
    }

    showMessage(text) {
        this.messageBox.text(text).toggle(text !== '');
    }

    static issuesText(count) {
        return `Correct the ${count === 1 ? 'issue' : `${count} issues`} above.`;
    }

    clearErrors() {
        for (const widget of this.widgets) {
            widget.configError(false);
        }
        this.showMessage('');
    }

    payload() {
        const items = new BaseConfigItems();
        for (const widget of this.widgets.filter((candidate) => candidate.changedCount > 0)) {
            widget.getConfigItemsXdr(items);
        }
        const xdr = new XdrEncode();
        xdr.writeUint(items.count);
        items.writeTo(xdr);
        return xdr.payload;
    }

    widgetOf(option) {
        const options = VEXA.ConfigIssue.ConfigOption;
        // The route checks the power against the radio protocol as well: both issues belong to the power tab.
        const byType = { [options.BUTTON]: BaseOptionButtons, [options.ANALOG_PAIR]: BaseConfigAnalogPairings,
                         [options.TRANSMIT_POWER]: BaseConfigPower, [options.COMM_PROTOCOL]: BaseConfigPower };
        return byType[option] ? this.widgets.find((widget) => widget instanceof byType[option]) || null : null;
    }

    verifyConfig() {
        const errors = this.erroredCount;
        // A refused entry counts; a widget's own earlier issue text does not block a new check.
        const inputErrors = this.inputErrorCount;
        if (inputErrors > 0) {
            this.showMessage(BaseStationConfig.issuesText(inputErrors));
            this.applyButton.prop('disabled', true);
            return Promise.resolve();
        }
        if (this.changedCount === 0) {
            if (errors === 0) {
                this.showMessage('');
            }
            this.applyButton.prop('disabled', true);
            return Promise.resolve();
        }
        return this.baseStation.api_verifyConfig(this.payload()).then((result) => {
            // An entry refused while the check was on its way stands: the check was of the values before it.
            if (this.closed || this.inputErrorCount > 0) {
                return;
            }
            if (result.configValid) {
                this.clearErrors();
                this.applyButton.prop('disabled', this.changedCount === 0);
                return;
            }
            this.showMessage(BaseStationConfig.issuesText(result.issues.length));
            for (const issue of result.issues) {
                const options = VEXA.ConfigIssue.ConfigOption;
                if (BaseStationConfig.IGNORED_OPTIONS.some((name) => options[name] === issue.id)) {
                    continue;
                }
                const widget = this.widgetOf(issue.id);
                if (!widget) {
                    throw new Error(`unexpected ConfigOption value: ${issue.id}`);
                }
                widget.configError(issue.description);
            }
        }).catch((error) => this.apiExceptionHandler(error));
    }

    applyConfig() {
        if (this.changedCount === 0 || this.inputErrorCount > 0) {
            return Promise.resolve();
        }
        this.progress.start();
        return this.baseStation.api_setConfig(this.payload()).then(() => {
            this.clearErrors();
            Utils.createGritterSuccess('Settings Applied', 'The Base Station settings have been updated.');
            this.progress.stop();
            this.applyButton.prop('disabled', true);
            for (const widget of this.widgets) {
                widget.resetChanged();
            }
        }, (error) => this.apiExceptionHandler(error));
    }

    apiExceptionHandler(error) {
        if (this.progress) {
            this.progress.stop();
        }
        if (!(error instanceof QuennixError)) {
            throw error;
        }
        if (error.apiErrorCode === QuennixError.API_ERROR_CODES.VexaInvalidConfig) {
            return this.verifyConfig();
        }
        error.showError();
        return undefined;
    }

    beforeClose(showModalFn) {
        if (this.changedCount > 0 && typeof showModalFn === 'function') {
            return showModalFn('Unsaved Changes', 'Are you sure you want to discard unsaved changes?', 'Discard',
                               'Keep Editing');
        }
        return Promise.resolve();
    }

    onClose() {
        console.warn('BaseStationConfig closed');
        this.clean();
    }

    clean() {
        this.closed = true;
        this.widgets = [];
        super.clean();
    }
}
// Options that only nodes have: a base station's verification never points at them.
BaseStationConfig.IGNORED_OPTIONS = Object.freeze([
    'SAMPLING_MODE', 'ACTIVE_CHANNELS', 'SAMPLE_RATE', 'SWEEPS', 'UNLIMITED_DURATION', 'DATA_FORMAT',
    'DATA_COLLECTION_METHOD', 'TIME_BETWEEN_BURSTS', 'THERMOCOUPLE_TYPE', 'FILTER_SETTLING_TIME', 'INPUT_RANGE',
    'BOOT_MODE', 'LOST_BEACON_TIMEOUT', 'INACTIVITY_TIMEOUT', 'CHECK_RADIO_INTERVAL', 'TEMP_SENSOR_OPTS',
]);
Object.freeze(BaseStationConfig);
