// The "GPIO" tab: a drawing of the device's connector on which the user picks a pin and sets its feature,
// behaviour, pin mode and serial baud rate; the PPS source; and the odometer group the frame puts on the
// "Installation" tab. Two pins of one UART pair both receiving or both transmitting block the write; every other
// clash between pins, PPS source and odometer is only a warning.
'use strict';

function gpioLabels(name) {
    const labels = typeof VEXA_LABELS !== 'undefined' && VEXA_LABELS.InertialTypes ? VEXA_LABELS.InertialTypes[name] : null;
    return labels || {};
}

// The rules shared by the three groups, as plain functions over pin values.
const GpioRules = Object.freeze({
    FEATURE: Object.freeze({ UNUSED: 0, GPIO: 1, PPS: 2, ENCODER: 3, EVENT_TIMESTAMP: 4, UART: 5 }),
    FEATURE_NAMES: Object.freeze({ 1: 'GPIO_FEATURE', 2: 'PPS_FEATURE', 3: 'ENCODER_FEATURE', 4: 'EVENT_TIMESTAMP_FEATURE',
                                   5: 'UART_FEATURE' }),
    PPS_INPUT: 1,
    PPS_SOURCE_GPIO: 3,
    TRANSMIT: Object.freeze([0x21, 0x31]),
    RECEIVE: Object.freeze([0x22, 0x32]),
    UART_PAIRS: Object.freeze([[1, 2], [3, 4]]),
    BAUD_RATES: Object.freeze([9600, 19200, 115200, 230400, 460800, 921600]),
    UART_PORT_TYPE: 1,

    featureLabel(feature) {
        return gpioLabels('GpioFeature')[feature] ?? String(feature);
    },

    behaviorLabel(feature, behavior) {
        const table = gpioLabels('Behavior')[GpioRules.FEATURE_NAMES[feature]] || {};
        return table[behavior] ?? String(behavior);
    },

    // A UART behaviour names its port: 0x21 and 0x22 port 2, 0x31 and 0x32 port 3. On the configuration route a
    // port is one byte, its type times 16 plus its number.
    uartPortByte(behavior) {
        const number = Number(behavior) >> 4;
        return number > 0 ? GpioRules.UART_PORT_TYPE * 16 + number : null;
    },

    // Blocking errors: pin id -> message, over the pins' current values (pin id -> {feature, behavior}).
    uartPairErrors(pins) {
        const errors = new Map();
        const role = (value) => (!value || value.feature !== GpioRules.FEATURE.UART ? null
            : (GpioRules.TRANSMIT.includes(value.behavior) ? 'Transmit' : 'Receive'));
        for (const [a, b] of GpioRules.UART_PAIRS) {
            const roleA = role(pins.get(a));
            if (roleA !== null && roleA === role(pins.get(b))) {
                errors.set(a, `Only one pin can be set to ${roleA} per UART port pair (Pin ${a}, Pin ${b})`);
                errors.set(b, `Only one pin can be set to ${roleA} per UART port pair (Pin ${b}, Pin ${a})`);
            }
        }
        return errors;
    },

    // Warnings over the latest known values: {pins: Map id -> {feature, behavior, offers: Set of features},
    // ppsSource, odometerEnabled, hasErrors}. Returns {pins: Map id -> [messages], pps: [...], odometer: [...]}.
    warnings(state) {
        const F = GpioRules.FEATURE;
        const pinWarnings = new Map([...state.pins.keys()].map((id) => [id, []]));
        const add = (ids, text) => ids.forEach((id) => pinWarnings.get(id).push(text));
        const entries = [...state.pins];
        const ids = (test) => entries.filter(([, pin]) => test(pin)).map(([id]) => id);
        const ppsInputs = ids((pin) => pin.feature === F.PPS && pin.behavior === GpioRules.PPS_INPUT);
        const odometerPins = ids((pin) => pin.feature === F.ENCODER);
        const pps = [];
        const odometer = [];
        if (ppsInputs.length > 1) {
            add(ppsInputs, 'Only one GPIO pin may be set to PPS Input');
            pps.push('Only one GPIO pin may be set to PPS Input');
        }
        if (ppsInputs.length > 0 && state.ppsSource !== undefined && state.ppsSource !== GpioRules.PPS_SOURCE_GPIO) {
            add(ppsInputs, 'PPS Source must be set to GPIO or GPIO PPS Input pins will be unused');
            pps.push('PPS Source must be set to GPIO or GPIO PPS Input pins will be unused');
        }
        if (state.ppsSource === GpioRules.PPS_SOURCE_GPIO && ppsInputs.length === 0) {
            const text = 'To use GPIO as PPS Source, select the PPS Input feature for one pin';
            add(ids((pin) => pin.offers.has(F.PPS) && pin.feature !== F.ENCODER), text);
            pps.push(text);
        }
        const offersOdometer = ids((pin) => pin.offers.has(F.ENCODER));
        if (state.odometerEnabled && odometerPins.length === 0) {
            const text = 'To use Odometer input, select the Odometer feature for two GPIO pins';
            add(offersOdometer, text);
            odometer.push(text);
        }
        if (!state.odometerEnabled && odometerPins.length > 0 && state.odometerEnabled !== undefined) {
            const text = 'Odometer input must be enabled or GPIO Odometer pins will be unused';
            add(odometerPins, text);
            odometer.push(text);
        }
        if (state.odometerEnabled && odometerPins.length < 2) {
            add(offersOdometer, 'Odometer feature requires two GPIO pins');
            if (odometerPins.length > 0) {
                odometer.push('Odometer feature requires two GPIO pins');
            }
        } else if (odometerPins.length === 2 &&
                   state.pins.get(odometerPins[0]).behavior === state.pins.get(odometerPins[1]).behavior) {
            add(odometerPins, 'Odometer pins may not be set to same Encoder identifier');
            odometer.push('Odometer pins may not be set to same Encoder identifier');
        }
        const receiving = ids((pin) => pin.feature === F.UART && GpioRules.RECEIVE.includes(pin.behavior));
        if (!state.hasErrors && receiving.length > 1) {
            add(receiving, 'This device only supports receiving NMEA over one pin.');
        }
        return { pins: pinWarnings, pps, odometer };
    },

    // The odometer's scaling (pulses per metre) and the wheel it comes from.
    scalingFromWheel({ resolution, radius, reverse }) {
        const r = Number(radius);
        if (!Number.isFinite(r) || r === 0 || !Number.isFinite(Number(resolution))) {
            return { scaling: 0 };
        }
        const scaling = Number(resolution) / (r * 2 * Math.PI);
        return { scaling: reverse ? -scaling : scaling };
    },

    wheelFromScaling({ scaling }) {
        const s = Number(scaling);
        if (scaling === undefined || scaling === null || !Number.isFinite(s)) {
            return { resolution: 0, radius: 0, reverse: false };
        }
        return { resolution: Math.abs(s * 2 * Math.PI), radius: 1, reverse: s < 0 };
    },
});

// Texts one to a line; the box is hidden while there are none.
function gpioShowLines(box, texts) {
    box.empty();
    texts.forEach((text, index) => {
        if (index > 0) {
            box.append(jQuery('<br>'));
        }
        box.append(jQuery('<span></span>').text(text));
    });
    box.toggle(texts.length > 0);
}

// Finds the GPIO, PPS and odometer groups of one screen, wherever the frame put them, for the cross-checks.
function gpioCrossCheckGroups(widget) {
    const manager = GenericConfig.manager(widget);
    const groups = [];
    const visit = (item) => {
        if (!item) {
            return;
        }
        if (item instanceof ICGPIOConfig || item instanceof InertialConfigPpsSettings ||
            item instanceof ICEFOdometerConfiguration) {
            groups.push(item);
        }
        const children = item.widgets instanceof Map ? [...item.widgets.values()].flat()
            : (item.widgets instanceof Set ? [...item.widgets] : []);
        children.forEach(visit);
    };
    if (manager) {
        [...manager.widgets.values()].forEach(visit);
    } else {
        visit(widget.parent);
    }
    return groups;
}

// The latest known values of pins, PPS source and odometer: what was read, overlaid by pending changes.
class GpioKnownValues {
    constructor() {
        this.ppsSource = undefined;
        this.odometerEnabled = undefined;
        this.pins = new Map();
    }

    read(map) {
        const c = InertialCommands;
        const pps = GenericConfig.readValue(map, c.PPS_SOURCE);
        if (pps !== undefined) {
            this.ppsSource = Number(pps);
        }
        const odometer = GenericConfig.readValue(map, c.ODOMETER_SETTINGS);
        if (odometer !== undefined && odometer !== null) {
            this.odometerEnabled = Boolean(odometer.enabled);
        }
        const pins = GenericConfig.readValue(map, c.GPIO_CONFIGURATION);
        if (GenericConfig.isMap(pins)) {
            for (const [id, pin] of pins) {
                this.pins.set(Number(id), { feature: Number(pin.feature), behavior: Number(pin.behavior) });
            }
        }
    }

    overlaid(changes) {
        const c = InertialCommands;
        const known = { ppsSource: this.ppsSource, odometerEnabled: this.odometerEnabled, pins: new Map(this.pins) };
        if (changes && changes.has(c.PPS_SOURCE)) {
            known.ppsSource = Number(changes.get(c.PPS_SOURCE));
        }
        const odometer = changes ? changes.get(c.ODOMETER_SETTINGS) : undefined;
        if (odometer && odometer.enabled !== undefined) {
            known.odometerEnabled = Boolean(odometer.enabled);
        }
        const pins = changes ? changes.get(c.GPIO_CONFIGURATION) : undefined;
        if (pins && GenericConfig.isMap(pins)) {
            for (const [id, pin] of pins) {
                known.pins.set(Number(id), { feature: Number(pin.feature), behavior: Number(pin.behavior) });
            }
        }
        return known;
    }
}

// The pending change set of the frame's current verify round; empty outside a frame.
function gpioPendingChanges(widget) {
    const manager = GenericConfig.manager(widget);
    return manager && manager.configChanges ? manager.configChanges : new Map();
}

class InertialConfigPpsSettings extends GenericWidgetContainer {
    constructor(parent) {
        const key = InertialCommands.PPS_SOURCE;
        super(key, parent, 'PPS Configuration', 'ic-pps-settings');
        const sources = [...((this.features.ppsOptions && this.features.ppsOptions.source) || [])];
        this.source = this.addWidget(key, new DropdownOptionSelect(key, this, 'Source: ', 'ic-pps-source',
            sources.map((value) => ({ id: value, text: gpioLabels('PpsSource')[value] ?? String(value) }))));
        this.warningBox = jQuery('<div class="alert alert-warning gpio-warning-box"></div>').hide();
        this.content.append(this.warningBox);
        this.known = new GpioKnownValues();
    }

    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.PPS_SOURCE);
    }

    readConfig(map) {
        super.readConfig(map);
        this.known.read(map);
    }

    showWarnings(texts) {
        gpioShowLines(this.warningBox, texts);
        this.source.select.toggleClass('warning', texts.length > 0);
    }
}

// One GPIO pin's panel: feature, baud rate (serial pins), behaviour and pin mode.
class ICGpioPinConfig extends GenericWidgetContainer {
    constructor(parent, pinId, info, portTitle) {
        const key = InertialCommands.GPIO_CONFIGURATION;
        const title = `GPIO${pinId}: ${portTitle ? `${portTitle} ` : ''}Pin ${info.physicalPinId}`;
        super(key, parent, title, `ic-gpio-pin-${pinId}`);
        this.pinId = pinId;
        this.physicalPin = info.physicalPinId;
        this.pinFeatures = info.pinFeatures || new Map();
        this.initial = null;
        this.message = jQuery('<div class="gpio-pin-message"></div>').hide();
        this.feature = new DropdownOptionSelect(key, this, 'Feature:', `${this.id}-feature`,
            [...this.pinFeatures.keys()].map((feature) => ({ id: feature, text: GpioRules.featureLabel(feature) })),
            'feature', { onChange: () => this.update() });
        // The speeds the device's serial ports were read with, port byte -> baud rate; a pin that becomes a
        // serial pin shows its port's speed until the user picks another.
        this.portSpeeds = new Map();
        this.baudPicked = false;
        this.baud = this.pinFeatures.has(GpioRules.FEATURE.UART)
            ? new DropdownOptionSelect(key, this, 'Baud Rate:', `${this.id}-baud`,
                GpioRules.BAUD_RATES.map((rate) => ({ id: rate, text: String(rate) })), 'baudRate',
                { width: '8em', onChange: () => { this.baudPicked = true; this.update(); } }) : null;
        this.behavior = new DropdownOptionSelect(key, this, 'Behavior:', `${this.id}-behavior`, [], 'behavior',
                                                 { onChange: () => this.update() });
        this.pinMode = new BitfieldSelectWidget(key, this, '', `${this.id}-pin-mode`, 'pinMode',
                                                BitfieldSelectWidget.optionsFromVexaLabelsEnum(gpioLabels('PinModes')));
        this.content.append(this.message);
        this.button = null;
        this.update();
        this.initial = this.values();
    }

    values() {
        return { pin: this.pinId, feature: this.feature.value, behavior: this.behavior.value ?? 0,
                 pinMode: this.pinMode.value, baudRate: this.baud ? this.baud.value : null };
    }

    // The panel's rules after every change inside it and after every read; the changed field then asks to verify.
    update() {
        const behaviors = this.pinFeatures.get(this.feature.value) || new Map();
        const current = this.behavior.value;
        this.behavior.updateOptions([...behaviors.keys()].map((behavior) => ({
            id: behavior, text: GpioRules.behaviorLabel(this.feature.value, behavior) })));
        if (behaviors.size > 0) {
            this.behavior.setValue(behaviors.has(current) ? current : [...behaviors.keys()][0]);
        }
        this.behavior.element.toggle(behaviors.size > 0);
        const masks = behaviors.get(this.behavior.value) || [];
        if (masks.length === 0) {
            this.pinMode.setValue(0);
            this.pinMode.element.hide();
        } else {
            this.pinMode.updateValidOptions(masks);
            this.pinMode.element.show();
        }
        if (this.baud) {
            const uart = this.feature.value === GpioRules.FEATURE.UART;
            const speed = this.portSpeeds.get(GpioRules.uartPortByte(this.behavior.value));
            if (uart && !this.baudPicked && speed !== undefined) {
                this.baud.setValue(speed);
            }
            this.baud.element.toggle(uart);
        }
        if (this.button) {
            this.button.find('.gpio-pin-label').text(this.buttonLabel());
        }
    }

    buttonLabel() {
        return `GPIO${this.pinId}: ${GpioRules.featureLabel(this.feature.value)}`;
    }

    readPin(value) {
        this.feature.setValue(Number(value.feature));
        this.update();
        this.behavior.setValue(Number(value.behavior));
        this.update();
        this.pinMode.setValue(Number(value.pinMode));
        this.initial = this.values();
    }

    readBaud(ports) {
        if (!this.baud || !GenericConfig.isMap(ports)) {
            return;
        }
        this.portSpeeds = new Map([...ports].filter(([, port]) => port && port.baudRate !== undefined)
            .map(([byte, port]) => [Number(byte), Number(port.baudRate)]));
        this.baudPicked = false;
        const speed = this.portSpeeds.get(GpioRules.uartPortByte(this.behavior.value));
        if (speed !== undefined) {
            this.baud.setValue(speed);
            if (this.initial) {
                this.initial.baudRate = this.baud.value;
            }
        }
    }

    // The port byte this pin's baud rate belongs to, when the device lists that port.
    serialPort() {
        const byte = GpioRules.uartPortByte(this.behavior.value);
        const ports = [...(this.features.commPortInfo || [])];
        return byte !== null && ports.some((port) => Number(port.type) * 16 + Number(port.id) === byte) ? byte : null;
    }

    get changed() {
        const now = this.values();
        return this.changes + (this.initial && Object.keys(now).some((k) => now[k] !== this.initial[k]) ? 1 : 0);
    }

    set changed(value) {
        this.changes = 0;
        if (value === 0) {
            this.initial = this.values();
        }
    }

    get errorCount() {
        return this.errors;
    }

    set errorCount(value) {
        this.errors = value;
    }

    addUrlParams() {}

    readConfig() {}

    addConfig(changes) {
        const c = InertialCommands;
        const pins = GenericConfig.isMap(changes.get(c.GPIO_CONFIGURATION)) ? changes.get(c.GPIO_CONFIGURATION) : new Map();
        const { pin, feature, behavior, pinMode } = this.values();
        pins.set(this.pinId, { pin, feature, behavior, pinMode });
        changes.set(c.GPIO_CONFIGURATION, pins);
        const port = feature === GpioRules.FEATURE.UART ? this.serialPort() : null;
        if (port !== null && this.baud) {
            const ports = GenericConfig.isMap(changes.get(c.COMM_PORT_SPEED)) ? changes.get(c.COMM_PORT_SPEED) : new Map();
            ports.set(port, { baudRate: this.baud.value });
            changes.set(c.COMM_PORT_SPEED, ports);
        }
    }

    showMessage(lines, style) {
        gpioShowLines(this.message, lines);
        this.message.removeClass('error warning').addClass(lines.length > 0 ? style : '');
        if (this.button) {
            this.button.removeClass('error warning').addClass(lines.length > 0 ? style : '');
        }
    }
}

class ICGPIOConfig extends GenericWidgetContainer {
    constructor(parent) {
        const key = InertialCommands.GPIO_CONFIGURATION;
        super(key, parent, 'GPIO Configuration', 'ic-gpio-config');
        const config = this.features.gpioConfig || { physicalPinCount: 0, pins: new Map() };
        this.pinCount = Number(config.physicalPinCount) || 0;
        this.pins = new Map();
        this.known = new GpioKnownValues();
        this.pinErrors = new Map();
        this.pinWarnings = new Map();
        this.selected = null;
        const ids = [...config.pins.keys()].map(Number).sort((a, b) => a - b);
        this.ports = ICGPIOConfig.portsFor(this.pinCount, ids);
        this.connector = jQuery('<div class="gpio-connector"></div>');
        this.panels = jQuery('<div class="gpio-pin-panels"></div>');
        this.content.append(this.connector, this.panels);
        for (const id of ids) {
            const port = this.ports.find((entry) => entry.pins.includes(id));
            const panel = new ICGpioPinConfig(this, id, config.pins.get(id), this.ports.length > 1 ? port.title : '');
            this.panels.append(panel.element);
            this.pins.set(id, panel);
            this.addWidget(id, panel);
        }
        this.drawConnector(config);
        if (ids.length > 0) {
            this.selectPin(ids[0]);
        }
    }

    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.GPIO_CONFIGURATION);
    }

    // One port, or "Main" and "Aux" on a 9-pin connector with GPIO pins 3 or 4 (pins above 2 on "Aux").
    static portsFor(pinCount, ids) {
        if (pinCount === 9 && (ids.includes(3) || ids.includes(4))) {
            return [{ title: 'Main', pins: ids.filter((id) => id <= 2) }, { title: 'Aux', pins: ids.filter((id) => id > 2) }];
        }
        return [{ title: '', pins: ids }];
    }

    // The physical pins of a port's left and right column.
    static columns(pinCount) {
        const numbers = Array.from({ length: pinCount }, (unused, index) => index + 1);
        if (pinCount === 9) {
            return { left: [1, 2, 3, 4, 5], right: [6, 7, 8, 9] };
        }
        if (pinCount === 10) {
            return { left: [9, 7, 5, 3, 1], right: [10, 8, 6, 4, 2] };
        }
        const half = Math.ceil(pinCount / 2);
        return { left: numbers.slice(0, half), right: numbers.slice(half) };
    }

    drawConnector(config) {
        const { left, right } = ICGPIOConfig.columns(this.pinCount);
        let labelsLeft = false;
        const drawn = [];
        for (const port of this.ports) {
            const byPhysical = new Map(port.pins.map((id) => [Number(config.pins.get(id).physicalPinId), id]));
            const element = jQuery('<div class="gpio-port"></div>');
            if (port.title) {
                element.append(jQuery('<div class="gpio-port-title"></div>').text(port.title));
            }
            const column = (numbers, side) => {
                const list = jQuery('<div class="gpio-column"></div>').addClass(`gpio-column-${side}`);
                for (const physical of numbers) {
                    const id = byPhysical.get(physical);
                    const pin = jQuery('<div class="gpio-pin"></div>').attr('data-pin', String(physical))
                        .append(jQuery('<span class="gpio-pin-number"></span>').text(String(physical)));
                    if (id !== undefined) {
                        labelsLeft = labelsLeft || side === 'left';
                        const panel = this.pins.get(id);
                        pin.addClass('available').append(jQuery('<span class="gpio-pin-label"></span>').text(panel.buttonLabel()));
                        pin.on('click', () => this.selectPin(id));
                        panel.button = pin;
                    }
                    list.append(pin);
                }
                return list;
            };
            element.append(column(left, 'left'), column(right, 'right'));
            drawn.push(element);
        }
        // Later ports above earlier ones.
        for (const element of drawn.reverse()) {
            this.connector.append(element);
            element.toggleClass('label-margin', labelsLeft);
        }
    }

    selectPin(id) {
        this.selected = id;
        for (const [pinId, panel] of this.pins) {
            panel.element.toggle(pinId === id);
            if (panel.button) {
                panel.button.toggleClass('selected', pinId === id);
            }
        }
    }

    readConfig(map) {
        const c = InertialCommands;
        this.known.read(map);
        const pins = GenericConfig.readValue(map, c.GPIO_CONFIGURATION);
        if (GenericConfig.isMap(pins)) {
            for (const [id, value] of pins) {
                const panel = this.pins.get(Number(id));
                if (panel) {
                    panel.readPin(value);
                }
            }
        }
        const ports = GenericConfig.readValue(map, c.COMM_PORT_SPEED);
        for (const panel of this.pins.values()) {
            panel.readBaud(ports);
        }
        this.checkPins();
        gpioRefreshWarnings(this, new Map());
    }

    addUrlParams(keys) {
        const c = InertialCommands;
        keys.push(c.GPIO_CONFIGURATION);
        if (GenericConfig.supports(this.features, c.COMM_PORT_SPEED) && [...this.pins.values()].some((panel) => panel.baud)) {
            keys.push(c.COMM_PORT_SPEED);
        }
    }

    addConfig(changes) {
        for (const panel of this.pins.values()) {
            if (panel.changed > 0) {
                panel.addConfig(changes);
            }
        }
    }

    currentPins() {
        return new Map([...this.pins].map(([id, panel]) => [id, panel.values()]));
    }

    // UART pair errors over the panels' current values.
    checkPins() {
        this.pinErrors = GpioRules.uartPairErrors(this.currentPins());
        this.errors = this.pinErrors.size;
        this.legend.toggleClass('error', this.errors > 0);
        this.showPinMessages();
    }

    showPinMessages() {
        for (const [id, panel] of this.pins) {
            if (this.pinErrors.has(id)) {
                panel.showMessage([this.pinErrors.get(id)], 'error');
            } else {
                panel.showMessage(this.pinWarnings.get(id) || [], 'warning');
            }
        }
    }

    verifyConfig(source) {
        this.checkPins();
        super.verifyConfig(source);
    }

    get errorCount() {
        return this.errors;
    }

    set errorCount(value) {
        this.errors = value;
    }

    clearAllErrors() {
        // Pair errors stay until the pins change.
        this.updateHeaderError();
    }

    // A pending baud change of the selected serial pin is the one written; the other serial panels show it.
    onConfigChanged(changes) {
        const c = InertialCommands;
        const selected = this.pins.get(this.selected);
        if (changes.has(c.COMM_PORT_SPEED) && selected && selected.feature.value === GpioRules.FEATURE.UART &&
            selected.baud) {
            const port = selected.serialPort();
            if (port !== null) {
                changes.set(c.COMM_PORT_SPEED, new Map([[port, { baudRate: selected.baud.value }]]));
                for (const panel of this.pins.values()) {
                    if (panel !== selected && panel.baud && GpioRules.uartPortByte(panel.behavior.value) === port) {
                        panel.baud.setValue(selected.baud.value);
                    }
                }
            }
        }
        gpioRefreshWarnings(this, changes);
        return false;
    }

    onConfigApplied() {
        this.known.read(new Map([[InertialCommands.GPIO_CONFIGURATION, new Map([...this.pins].map(
            ([id, panel]) => [id, panel.values()]))]]));
    }
}

// Recomputes the cross-check warnings of every group of the screen from the latest known values.
function gpioRefreshWarnings(widget, changes) {
    const groups = gpioCrossCheckGroups(widget);
    const gpio = groups.find((group) => group instanceof ICGPIOConfig) || null;
    const base = new GpioKnownValues();
    for (const group of groups) {
        base.ppsSource = group.known.ppsSource ?? base.ppsSource;
        base.odometerEnabled = group.known.odometerEnabled ?? base.odometerEnabled;
        for (const [id, pin] of group.known.pins) {
            base.pins.set(id, pin);
        }
    }
    const known = base.overlaid(changes && changes.size > 0 ? changes : gpioPendingChanges(widget));
    const pins = new Map();
    if (gpio) {
        for (const [id, panel] of gpio.pins) {
            const pin = known.pins.get(id) || { feature: panel.feature.value, behavior: panel.behavior.value };
            pins.set(id, { ...pin, offers: new Set(panel.pinFeatures.keys()) });
        }
    }
    const result = GpioRules.warnings({ pins, ppsSource: known.ppsSource, odometerEnabled: known.odometerEnabled,
                                        hasErrors: gpio ? gpio.errors > 0 : false });
    for (const group of groups) {
        if (group instanceof ICGPIOConfig) {
            group.pinWarnings = result.pins;
            group.showPinMessages();
        } else if (group instanceof InertialConfigPpsSettings) {
            group.showWarnings(result.pps);
        } else {
            group.showWarnings(result.odometer);
        }
    }
    return result;
}

// The odometer's lever arm and settings; the frame places it on the "Installation" tab.
class ICEFOdometerConfiguration extends GenericWidgetContainer {
    constructor(parent) {
        const c = InertialCommands;
        super(null, parent, 'Odometer Configuration', 'ic-ef-odometer-config', null, true, true);
        this.known = new GpioKnownValues();
        if (GenericConfig.supports(this.features, c.EF_SPEED_MEASUREMENT_OFFSET)) {
            this.addWidget(c.EF_SPEED_MEASUREMENT_OFFSET, new NumberUnitInputRow(
                c.EF_SPEED_MEASUREMENT_OFFSET, this, 'Speed Measurement Lever Arm Offset', 'ic-ef-speed-offset',
                inertialXyzEntries('displacement_meters', { step: 0.1 }),
                { validation: (values) => ({ isValid: Math.hypot(values.x ?? 0, values.y ?? 0, values.z ?? 0) <= 10,
                                             invalidReason: 'The offset vector magnitude is limited to 10 meters.' }) }));
        }
        this.settings = null;
        if (GenericConfig.supports(this.features, c.ODOMETER_SETTINGS)) {
            const key = c.ODOMETER_SETTINGS;
            const settings = new GenericWidgetContainer(key, this, 'Odometer Settings', 'ic-odometer-settings',
                                                        inertialHelp('Odometer Settings',
                                                                     'Configure the odometer scaling and uncertainty.', [key]),
                                                        true, true);
            this.settings = settings;
            this.addWidget(key, settings);
            const notZero = (id) => (values) => ({ isValid: !this.enabled.value || Number(values[id]) !== 0,
                                                   invalidReason: 'Value cannot be 0.' });
            this.enabled = settings.addWidget(key, new CheckboxWidget(key, settings, 'Enable Odometer Input',
                'ic-odometer-enabled', 'enabled', { onChange: () => this.showHide() }));
            this.conversion = settings.addWidget(key, new MathConfigWidget(key, settings, '', 'ic-odometer-conversion',
                                                                            GpioRules.scalingFromWheel, GpioRules.wheelFromScaling));
            this.scaling = this.conversion.addWidget(key, new NumberUnitInputRow(key, this.conversion, 'Scaling:',
                'ic-odometer-scaling', [{ id: 'scaling', label: '', unitText: 'pulses/m', default: 0 }],
                { validation: notZero('scaling') }));
            this.wheel = this.conversion.addVariableWidget('wheel', new NumberUnitInputRow(null, this.conversion, '',
                'ic-odometer-wheel', [{ id: 'resolution', label: 'Resolution:', unitText: 'pulses/rev', default: 0 },
                                      { id: 'radius', label: 'Wheel Radius:', unit: inertialUnit('displacement_meters'),
                                        default: 0 }]));
            this.reverse = this.conversion.addVariableWidget('reverse', new CheckboxWidget(null, this.conversion,
                'Reverse Measurement', 'ic-odometer-reverse', 'reverse'));
            this.uncertainty = settings.addWidget(key, new NumberUnitInputRow(key, settings, 'Uncertainty:',
                'ic-odometer-unc', [{ id: 'unc', label: '', unitText: 'm/m', default: 0.01, lower: GenericLimits.above(0) }],
                { validation: notZero('unc') }));
            this.warningBox = jQuery('<div class="alert alert-warning gpio-warning-box"></div>').hide();
            settings.content.append(this.warningBox);
        }
    }

    static applicable(features) {
        const c = InertialCommands;
        return GenericConfig.supports(features, c.EF_SPEED_MEASUREMENT_OFFSET) ||
            GenericConfig.supports(features, c.ODOMETER_SETTINGS);
    }

    readConfig(map) {
        super.readConfig(map);
        this.known.read(map);
        this.showHide();
    }

    // Scaling and uncertainty count only while the input is enabled.
    showHide() {
        if (!this.settings) {
            return;
        }
        const on = this.enabled.value;
        this.conversion.element.toggle(on);
        this.uncertainty.element.toggle(on);
        if (on) {
            this.scaling.findInputErrors();
            this.uncertainty.findInputErrors();
        } else {
            this.scaling.clearAllErrors();
            this.uncertainty.clearAllErrors();
        }
    }

    get errorCount() {
        if (this.settings && !this.enabled.value) {
            return this.allWidgets().filter((widget) => widget !== this.settings)
                .reduce((sum, widget) => sum + widget.errorCount, 0);
        }
        return super.errorCount;
    }

    set errorCount(value) {
        super.errorCount = value;
    }

    verifyConfig(source) {
        this.changes = 1;
        super.verifyConfig(source);
    }

    // Any change inside writes every key of the group whole.
    addConfig(changes) {
        super.addConfig(changes, this.changes > 0);
    }

    onConfigChanged(changes) {
        gpioRefreshWarnings(this, changes);
        return super.onConfigChanged(changes);
    }

    showWarnings(texts) {
        if (!this.warningBox) {
            return;
        }
        gpioShowLines(this.warningBox, texts);
        this.enabled.element.toggleClass('warning', texts.length > 0);
    }
}

class ICGPIOConfigSection extends InertialConfigSection {
    // The sampling screen reuses it as "GPIO Config" without the heading.
    constructor(parent, name = 'GPIO', id = 'inertial-config-gpio', heading = true) {
        super(parent, name, id, [() => InertialConfigPpsSettings, () => ICGPIOConfig]);
        if (this.headerText && !heading) {
            this.headerText.hide();
        }
    }

    // Anything inside asks through here: the tab counts as changed from then on.
    verifyConfig() {
        this.changes = 1;
        super.verifyConfig();
    }
}
