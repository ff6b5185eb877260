// The status quick view of an inertial device, a pop-out window: the controller in the main page, the content in
// the pop-out with its sections (estimation filter, sensor data, GNSS, RTK), the device and RTK LEDs and the
// streaming view. Data come from a continuous poll request whose points the device object pushes to `updateUI`.
'use strict';

class InertialQuickviewManager extends DevicePopoutManager {
    constructor(sensor, features, theme) {
        super(sensor, features, theme);
    }

    static get PAGE() {
        return {
            path: 'Scripts/ui/windows/InertialQuickviewPopout.html', suffix: ' Status Quickview',
            registry: 'quickviewPopouts', global: 'content', failTitle: 'Failed to Initialize Window',
            failText: 'Failed to initialize the status quickview window.',
        };
    }

    // The page model's classes the content uses come from the main page.
    provideGlobals(win) {
        super.provideGlobals(win);
        Object.assign(win, { InertialSensor, GyxDevice, Channel, Utils });
    }
}
Object.freeze(InertialQuickviewManager);

// Names of the constant tables, resolved when used: the pop-out receives them after its scripts ran.
const QuickviewNames = Object.freeze({
    field: (name) => VEXA.GyxTypes.ChannelField[name],
    qualifier: (name) => VEXA.GyxTypes.ChannelQualifier[name],
    identifierType: (name) => VEXA.GyxTypes.AdditionalIdentifiers.Type[name],
    aiding: (name) => VEXA.GyxTypes.AdditionalIdentifiers.AidingMeasurements[name],
    // The identifier string of a qualifier with additional identifiers [{type, value, specifier}].
    identifier: (qualifier, extra = []) => InertialSensor.buildStdFieldValueIdentifierStr(
        QuickviewNames.qualifier(qualifier), extra.map((id) => ({ ...id }))),
});

// One shown value: label, field and the qualifiers of its parts; "---" until data and again once stale.
class QuickviewRow {
    constructor(label, fieldName, parts, unit, settings = {}) {
        this.label = label;
        this.fieldName = fieldName;
        this.parts = parts; // [{qualifier, extra}]
        this.unit = unit;
        this.keepLast = Boolean(settings.keepLast);
        this.format = settings.format || ((value) => (typeof value === 'number' ? Number(value.toFixed(4)).toString()
            : String(value)));
        this.frame = settings.frame || null;
        this.lastUpdate = null;
        this.values = null;
        this.element = jQuery('<tr class="quickview-row"></tr>');
        this.valueCells = parts.map(() => jQuery('<td class="quickview-value"></td>').text(QuickviewRow.EMPTY));
        this.element.append(jQuery('<td class="quickview-label"></td>').text(label), ...this.valueCells,
                            jQuery('<td class="quickview-unit"></td>').text(unit || ''));
        if (settings.title) {
            this.element.find('.quickview-label').attr('title', settings.title);
        }
    }

    get field() {
        return QuickviewNames.field(this.fieldName);
    }

    supported(fields) {
        return this.field !== undefined && fields.has(this.field);
    }

    keys() {
        return this.parts.map((part) => QuickviewNames.identifier(part.qualifier, part.extra));
    }

    update(data, now) {
        const entry = data[this.field];
        if (!entry) {
            return false;
        }
        const values = this.keys().map((key) => entry[key]);
        if (values.every((value) => value === undefined)) {
            return false;
        }
        this.values = values;
        this.lastUpdate = now;
        this.valueCells.forEach((cell, i) => cell.text(values[i] === undefined ? QuickviewRow.EMPTY
            : this.format(values[i])));
        return true;
    }

    clearIfStale(now, interval) {
        if (!this.keepLast && this.lastUpdate !== null && now - this.lastUpdate >= interval) {
            this.lastUpdate = null;
            this.values = null;
            for (const cell of this.valueCells) {
                cell.text(QuickviewRow.EMPTY);
            }
        }
    }
}
QuickviewRow.EMPTY = '---';
Object.freeze(QuickviewRow);

// The LED of a device model: a state number from the sources, shown by its label and colour.
class QuickviewLed {
    constructor(title) {
        this.state = null;
        this.lastUpdate = null;
        this.element = jQuery('<div class="quickview-led"></div>');
        this.circle = jQuery('<span class="led-circle"></span>');
        this.text = jQuery('<span class="led-label"></span>');
        this.element.append(jQuery('<div class="led-title"></div>').text(title), this.circle, this.text);
    }

    show(state, now) {
        const shown = state === null ? null : this.constructor.STATES[state];
        this.circle.removeClass('led-red led-yellow led-green led-teal led-blue led-grey');
        this.state = shown ? state : null;
        if (shown) {
            this.circle.addClass(`led-${shown.colour}`);
            this.text.text(shown.label);
            this.lastUpdate = now;
        } else {
            this.text.text('');
        }
    }

    clearIfStale(now, interval) {
        if (this.lastUpdate !== null && now - this.lastUpdate >= interval) {
            this.lastUpdate = null;
            this.show(null, now);
        }
    }
}

// Filter states, labels and colours shared by the device LEDs.
const QuickviewFilterLed = Object.freeze({
    label: (name) => VEXA_LABELS.InertialTypes.FilterStateElbran[VEXA.InertialTypes.FilterStateElbran[name]],
    states: () => ({
        0: { label: 'Filter Initializing', colour: 'yellow' },
        1: { label: QuickviewFilterLed.label('VERT_GYRO'), colour: 'yellow' },
        2: { label: QuickviewFilterLed.label('AHRS'), colour: 'yellow' },
        3: { label: QuickviewFilterLed.label('FULL_NAV'), colour: 'green' },
    }),
    // 0 to 3 from the filter state; null for none of the listed states.
    byFilter: (filterState) => {
        const states = VEXA.InertialTypes.FilterStateElbran;
        switch (filterState) {
        case states.STARTUP:
        case states.INIT:
            return 0;
        case states.VERT_GYRO:
            return 1;
        case states.AHRS:
            return 2;
        case states.FULL_NAV:
            return 3;
        default:
            return null;
        }
    },
});

class Ins7LedIndicator extends QuickviewLed {
    constructor() {
        super('LED State');
    }

    static get STATES() {
        return QuickviewFilterLed.states();
    }

    static state(filterState) {
        return typeof filterState === 'number' ? QuickviewFilterLed.byFilter(filterState) : null;
    }

    static get MODEL_LINES() {
        return 'For the PW7- and JP7-INS this is based on the Estimation Filter status:<br>' +
            'Yellow: Filter is not in Full Navigation mode (Initialization, Vertical Gryo, AHRS)<br>' +
            'Green: Filter is in Full Navigation mode';
    }
}
Object.freeze(Ins7LedIndicator);

class Ey7LedIndicator extends QuickviewLed {
    constructor() {
        super('LED State');
    }

    static get STATES() {
        return { ...QuickviewFilterLed.states(),
                 4: { label: `${QuickviewFilterLed.label('FULL_NAV')} + RTK`, colour: 'blue' } };
    }

    // Nothing until the filter state and at least one receiver's aiding status are numbers.
    static state(filterState, receiverStatuses) {
        const numbers = receiverStatuses.filter((status) => typeof status === 'number');
        if (typeof filterState !== 'number' || numbers.length === 0) {
            return null;
        }
        const state = QuickviewFilterLed.byFilter(filterState);
        const differential = VEXA.InertialTypes.GnssAidingStatus.DIFFERENTIAL;
        if (state === 3 && numbers.some((status) => (status & differential) !== 0)) {
            return 4;
        }
        return state;
    }

    static get MODEL_LINES() {
        return 'For the EY7 this is based on Filter and RTK corrections status:<br>' +
            'Yellow: Filter is not in Full Navigation mode (Initialization, Vertical Gryo, AHRS)<br>' +
            'Green: Filter is in Full Navigation mode<br>' +
            'Blue: Full Navigation mode and processing differential corrections';
    }
}
Object.freeze(Ey7LedIndicator);

class RtkLedIndicator extends QuickviewLed {
    constructor() {
        super('LED Display');
        this.version = null;
    }

    static get STATES() {
        const modem = (name) => VEXA_LABELS.InertialTypes.RtkModemState[VEXA.InertialTypes.RtkModemState[name]];
        return {
            0: { label: 'Modem Off', colour: 'grey' },
            1: { label: modem('NO_NETWORK'), colour: 'yellow' },
            2: { label: modem('NETWORK_CONNECTED'), colour: 'green' },
            3: { label: modem('CONFIGURING_DATA_CONTEXT'), colour: 'green' },
            4: { label: modem('ACTIVATING_DATA_CONTEXT'), colour: 'green' },
            5: { label: modem('CONFIGURING_SOCKET'), colour: 'green' },
            6: { label: modem('WAITING_ON_SERVER_HANDSHAKE'), colour: 'green' },
            7: { label: modem('CONNECTED_AND_IDLE'), colour: 'blue' },
            8: { label: modem('CONNECTED_AND_STREAMING'), colour: 'blue' },
            9: { label: 'Connecting', colour: 'green' },
            10: { label: 'Disconnecting', colour: 'green' },
            11: { label: 'Connected, signal weak', colour: 'teal' },
            12: { label: 'Connected', colour: 'blue' },
            13: { label: 'Connection Error', colour: 'red' },
            14: { label: 'Device Error', colour: 'red' },
            15: { label: 'Connected, out of range', colour: 'teal' },
            16: { label: 'Connected, out of range', colour: 'blue' },
        };
    }

    static version(flags) {
        return (flags >>> 30) & 0x3;
    }

    // The value of a bit field of `flags` by its mask.
    static bits(flags, mask) {
        const low = mask & -mask;
        return ((flags >>> 0) & mask) / low;
    }

    static state(flags) {
        if (typeof flags !== 'number') {
            return null;
        }
        const types = VEXA.InertialTypes;
        if (RtkLedIndicator.version(flags) !== 0) {
            return RtkLedIndicator.bits(flags, types.RtkStatusFlags.MODEM_STATE);
        }
        const masks = types.RtkStatusFlags_v1;
        const platform = types.RtkPlatformState_v1;
        const state = RtkLedIndicator.bits(flags, masks.PLATFORM_STATE);
        const groups = [
            [['MODEM_OFF'], () => 0],
            [['MODEM_POWERING_ON', 'MODEM_CONFIGURE', 'MODEM_READY', 'MODEM_CONNECTING'], () => 9],
            [['MODEM_POWERING_DOWN', 'MODEM_DISCONNECTING'], () => 10],
            [['MODEM_CONNECTED', 'SERVICE_CONNECTING', 'SERVICE_DISCONNECTING', 'SERVICE_CONNECTED'], () => {
                const outOfRange = RtkLedIndicator.bits(flags, masks.CONTROLLER_STATUS_CODE) ===
                    types.RtkControllerStatusCode_v1.RTK_UNAVAILABLE;
                const weak = RtkLedIndicator.bits(flags, masks.SIGNAL_QUALITY) < 5;
                return weak ? (outOfRange ? 15 : 11) : (outOfRange ? 16 : 12);
            }],
            [['SERVICE_CONNECTION_FAILED', 'SERVICE_CONNECTION_CANCELED'], () => 13],
            [['PLATFORM_ERROR', 'RESET_MODEM'], () => 14],
        ];
        const group = groups.find(([names]) => names.some((name) => platform[name] === state));
        return group ? group[1]() : null;
    }

    static hoverText(version) {
        const lines = version === 0
            ? ['Red: Connection failure or device error', 'Green: Network connection pending',
               'Teal: Network connected, degraded signal quality', 'Blue: Network connected, good signal quality']
            : ['Yellow: Network not connected', 'Green: Network connected or configuring',
               'Blue: Network connected, data is streaming or idle'];
        return GyxDevice.formatGyxTooltip('LED Status Indicator',
                                          ['This duplicates the operating behavior of the device\'s LED status indicator.',
                                           'For the RTK this is based on the modem status flags:', ...lines,
                                           'See documentation for more information.'].join('<br>'));
    }
}
Object.freeze(RtkLedIndicator);

// The aiding-measurement rows and their summaries.
const QuickviewAiding = Object.freeze({
    // [summary id, title, row names]; rows are {label, type, hover, command}.
    GROUPS: Object.freeze([
        ['gnss_pos', 'GNSS Position', 'GNSS position', ['GNSS', 'AIDING_POS_ECEF', 'AIDING_POS_LLH',
                                                        'AIDING_HEIGHT_ABOVE_ELLIPSOID']],
        ['gnss_vel', 'GNSS Velocity', 'GNSS velocity', ['GNSS', 'AIDING_VEL_ECEF', 'AIDING_VEL_NED']],
        [null, null, null, ['DUAL_ANTENNA']],
        ['heading', 'Heading', 'heading', ['HEADING', 'AIDING_HEADING_TRUE']],
        ['pressure', 'Pressure', 'pressure', ['PRESSURE', 'AIDING_PRESSURE']],
        ['mag', 'Magnetometer', 'magnetic field', ['MAGNETOMETER', 'AIDING_MAGNETIC_FIELD']],
        ['vehicle_vel', 'Vehicle Velocity', 'vehicle velocity', ['SPEED', 'AIDING_VEL_BODY_FRAME']],
    ]),
    ROWS: Object.freeze({
        GNSS: ['GNSS', 'Measurements from internal GNSS receiver or GNSS Update command.', 'EF_EXTERN_GNSS_UPDATE'],
        AIDING_POS_ECEF: ['ECEF Position', 'Measurements from ECEF Position aiding command.', 'AIDING_POS_ECEF'],
        AIDING_POS_LLH: ['LLH Position', 'Measurements from LLH Position aiding command.', 'AIDING_POS_LLH'],
        AIDING_HEIGHT_ABOVE_ELLIPSOID: ['Height', 'Measurements from Height Above Ellipsoid aiding command.',
                                        'AIDING_HEIGHT_ABOVE_ELLIPSOID'],
        AIDING_VEL_ECEF: ['ECEF Velocity', 'Measurements from ECEF Velocity aiding command.', 'AIDING_VEL_ECEF'],
        AIDING_VEL_NED: ['NED Velocity', 'Measurements from NED Velocity aiding command.', 'AIDING_VEL_NED'],
        DUAL_ANTENNA: ['Dual Ant.', 'Combined measurements from both internal receivers.', null],
        HEADING: ['Heading', 'Measurements from the Heading Update command.', 'EF_EXTERN_HEADING_UPDATE'],
        AIDING_HEADING_TRUE: ['True Heading', 'Measurements from True Heading aiding command.', 'AIDING_HEADING_TRUE'],
        PRESSURE: ['Pressure', 'Measurements from the internal pressure sensor.', null],
        AIDING_PRESSURE: ['Ext Pressure', 'Measurements from the Pressure aiding command.', 'AIDING_PRESSURE'],
        MAGNETOMETER: ['Magnetometer', 'Measurements from the internal magnetometer.', null],
        AIDING_MAGNETIC_FIELD: ['Ext Magnetometer', 'Measurements from the Magnetic Field aiding command.',
                                'AIDING_MAGNETIC_FIELD'],
        SPEED: ['Speed', 'Speed measurements from odometer GPIO input or Speed Update command.',
                'EF_EXTERN_SPEED_UPDATE'],
        AIDING_VEL_BODY_FRAME: ['Body Velocity', 'Measurements from Body Frame Velocity aiding command.',
                                'AIDING_VEL_BODY_FRAME'],
    }),

    // Groups of the device's summary output types: {id, title, hover, rows: [{name, label, specifier, ...}]};
    // a group gets its summary only when two or more of the device's types belong to it.
    layout(outputTypes, twoReceivers) {
        const has = (name) => outputTypes.has(QuickviewNames.aiding(name));
        const groups = [];
        for (const [id, title, hoverName, names] of QuickviewAiding.GROUPS) {
            const rows = [];
            for (const name of names.filter(has)) {
                const [label, hover, command] = QuickviewAiding.ROWS[name];
                if (name === 'GNSS' && twoReceivers) {
                    rows.push({ name, label: 'GNSS 1', specifier: 1, hover, command });
                    rows.push({ name, label: 'GNSS 2', specifier: 2, hover: 'Measurements from internal GNSS 2 receiver.',
                                command });
                } else {
                    rows.push({ name, label, specifier: -1, hover, command });
                }
            }
            if (rows.length === 0) {
                continue;
            }
            const summary = id !== null && names.filter(has).length > 1;
            // The GNSS rows come again under velocity only when that group has its summary.
            const shown = id === 'gnss_vel' && !summary ? rows.filter((row) => row.name !== 'GNSS') : rows;
            if (shown.length > 0) {
                groups.push({ id, title, hover: summary ? `Combined status of all <b>${hoverName}</b> aiding sources.` +
                    '<br/>Click to expand.' : null, summary, rows: shown });
            }
        }
        return groups;
    },

    // A summary shows the bitwise OR of its rows' values; null while none has a value.
    combine(values) {
        const numbers = values.filter((value) => typeof value === 'number');
        return numbers.length === 0 ? null : numbers.reduce((all, value) => all | value, 0);
    },
});

// The sections in display order: title, and the channel field names that make it apply.
const QuickviewSections = Object.freeze({
    ESTFILTER_FIELDS: Object.freeze(['ESTFILTER_FILTER_STATUS', 'ESTFILTER_ESTIMATED_ORIENT_EULER',
                                     'ESTFILTER_ESTIMATED_ATT_UNCERT_EULER', 'ESTFILTER_ESTIMATED_LLH_POS',
                                     'ESTFILTER_ESTIMATED_LLH_UNCERT', 'ESTFILTER_ECEF_POS', 'ESTFILTER_ECEF_POS_UNCERT',
                                     'ESTFILTER_NED_RELATIVE_POS', 'ESTFILTER_ESTIMATED_NED_VELOCITY',
                                     'ESTFILTER_ESTIMATED_NED_UNCERT', 'ESTFILTER_ECEF_VEL', 'ESTFILTER_ECEF_VEL_UNCERT',
                                     'ESTFILTER_AIDING_MEASURE_SUMMARY', 'ESTFILTER_POSITION_AIDING_STATUS',
                                     'ESTFILTER_GNSS_DUAL_ANTENNA_STATUS']),
    SENSOR_FIELDS: Object.freeze(['SENSOR_SCALED_ACCEL_VEC', 'SENSOR_SCALED_GYRO_VEC', 'SENSOR_SCALED_MAG_VEC',
                                  'SENSOR_ODOMETER_DATA']),
    GNSS_DESCRIPTORS: Object.freeze(['FIX_INFO', 'ECEF_POSITION']),
    RTK_FIELDS: Object.freeze(['GNSS_3_RTK_CORRECTIONS_STATUS']),

    supportedFields(features) {
        const fields = new Set();
        for (const category of features.supportedCategories || []) {
            for (const field of category.channelFields) {
                fields.add(field);
            }
        }
        return fields;
    },

    gnssFields(descriptor) {
        const id = QuickviewNames.field(`GNSS_${descriptor}`);
        return id === undefined ? [] : GyxDevice.getFieldForGnssDataSets(id);
    },

    // Which of the four sections apply to a device.
    applicable(features) {
        const fields = QuickviewSections.supportedFields(features);
        const any = (names) => names.some((name) => fields.has(QuickviewNames.field(name)));
        return {
            estimationFilter: any(QuickviewSections.ESTFILTER_FIELDS),
            sensorData: any(QuickviewSections.SENSOR_FIELDS),
            gnss: QuickviewSections.GNSS_DESCRIPTORS.some((d) => QuickviewSections.gnssFields(d)
                .some((field) => fields.has(field))),
            rtk: any(QuickviewSections.RTK_FIELDS),
        };
    },
});

// The content of the quick view window.
class InertialQuickviewPopout extends PopoutContent {
    constructor(win) {
        super(win);
        this.sensor = null;
        this.features = null;
        this.sections = [];
        this.rows = [];
        this.aidingSummaries = [];
        this.leds = [];
        this.rtkLed = null;
        this.rtkHoverVersion = null;
        this.rtkFlagsRow = null;
        this.pollingFields = new Set();
        this.pollingPaused = false;
        this.pollingSubscriberId = null;
        this.streamingTimer = null;
        this.staleTimer = null;
        this.isActiveCache = [false, false, false];
        this.streaming = false;
        this.enableOnReceiveData = false;
        this.content = jQuery(this.document.getElementById('quickview-content'));
        this.pauseButton = jQuery(this.document.getElementById('pause-quickview-poll'));
        this.resumeButton = jQuery(this.document.getElementById('resume-quickview-poll'));
        this.overlay = jQuery(this.document.getElementById('disable-window-overlay'));
        this.pauseButton.on('click', () => this.stopPolling());
        this.resumeButton.on('click', () => this.startPolling());
    }

    static applicable(features) {
        return Object.values(QuickviewSections.applicable(features)).some(Boolean);
    }

    // The streaming state after an answer: any true among the last three.
    static pushActive(cache, answer) {
        const next = [...cache, Boolean(answer)].slice(-InertialQuickviewPopout.ACTIVE_CACHE_SIZE);
        return { cache: next, streaming: next.some(Boolean) };
    }

    static ownerId(sensor) {
        return `${String(sensor.name).replace(/^inertial-/, '')}-status-quickview`;
    }

    windowLoad(sensor, features) {
        this.sensor = sensor;
        this.features = features || { supportedCategories: new Set(), aidingSummaryOutputTypes: new Set() };
        this.pollingSubscriberId = InertialQuickviewPopout.ownerId(sensor);
        const title = sensor.prettyName + InertialQuickviewManager.PAGE.suffix;
        this.document.title = title;
        jQuery(this.document.getElementById('nodeName')).text(title);
        this.overlay.hide();
        this.buildSections();
        this.buildPinned();
        this.streamingTimer = setInterval(() => this.pollStreaming(), InertialQuickviewPopout.IS_ACTIVE_UPDATE_INTERVAL);
        this.staleTimer = setInterval(() => this.clearStale(Date.now()), 250);
        this.pollStreaming();
        return this.startPolling(true);
    }

    // ---- building ----

    addRow(table, row, fields) {
        if (!row.supported(fields)) {
            return null;
        }
        table.append(row.element);
        this.rows.push(row);
        this.pollingFields.add(row.field);
        return row;
    }

    section(title) {
        const element = jQuery('<div class="quickview-section"></div>')
            .append(jQuery('<h4 class="quickview-section-title"></h4>').text(title));
        this.content.append(element);
        this.sections.push(element);
        return element;
    }

    part(section, title) {
        const table = jQuery('<table class="quickview-table"></table>');
        section.append(jQuery('<div class="quickview-part"></div>').append(
            title ? jQuery('<h5></h5>').text(title) : '', table));
        return table;
    }

    buildSections() {
        const fields = QuickviewSections.supportedFields(this.features);
        const applies = QuickviewSections.applicable(this.features);
        const xyz = ['X', 'Y', 'Z'].map((qualifier) => ({ qualifier }));
        const ned = ['NORTH', 'EAST', 'DOWN'].map((qualifier) => ({ qualifier }));
        if (applies.estimationFilter) {
            this.buildFilterSection(fields, xyz, ned);
        }
        if (applies.sensorData) {
            const table = this.part(this.section('Sensor Data'));
            this.addRow(table, new QuickviewRow('Accel:', 'SENSOR_SCALED_ACCEL_VEC', xyz, 'g'), fields);
            this.addRow(table, new QuickviewRow('Gyro:', 'SENSOR_SCALED_GYRO_VEC', xyz, 'rad/s'), fields);
            this.addRow(table, new QuickviewRow('Magnetometer:', 'SENSOR_SCALED_MAG_VEC', xyz, 'gauss'), fields);
            this.addRow(table, new QuickviewRow('Odometer:', 'SENSOR_ODOMETER_DATA', [{ qualifier: 'SPEED' }], 'm/s'),
                        fields);
        }
        if (applies.gnss) {
            this.buildGnssSection(fields);
        }
        if (applies.rtk) {
            this.buildRtkSection(fields);
        }
    }

    buildFilterSection(fields, xyz, ned) {
        const section = this.section('Estimation Filter');
        const status = this.part(section, 'Status');
        const model = this.sensor.nameModelNumber ? this.sensor.nameModelNumber() : 0;
        const lookup = (channelName) => (value) => {
            const found = typeof Channel !== 'undefined' ? Channel.statusValueLookup(model, channelName, value) : null;
            return found === null || found === undefined ? String(value) : [].concat(found).join(', ');
        };
        this.filterStateRow = this.addRow(status, new QuickviewRow('State:', 'ESTFILTER_FILTER_STATUS',
            [{ qualifier: 'FILTER_STATE' }], '', { format: lookup('estFilterState') }), fields);
        this.addRow(status, new QuickviewRow('Status Flags:', 'ESTFILTER_FILTER_STATUS', [{ qualifier: 'FLAGS' }], '',
                                             { format: lookup('estFilterStatusFlags') }), fields);
        const values = this.part(section, 'Values');
        const llh = (row) => Object.assign(row, { frame: 'llh' });
        const ecef = (row) => Object.assign(row, { frame: 'ecef' });
        const rpy = ['ROLL', 'PITCH', 'YAW'].map((qualifier) => ({ qualifier }));
        const rows = [
            new QuickviewRow('Attitude:', 'ESTFILTER_ESTIMATED_ORIENT_EULER', rpy, 'rad'),
            new QuickviewRow('unc:', 'ESTFILTER_ESTIMATED_ATT_UNCERT_EULER', rpy, 'rad'),
            llh(new QuickviewRow('Position (LLH):', 'ESTFILTER_ESTIMATED_LLH_POS', ['LATITUDE', 'LONGITUDE',
                'HEIGHT_ABOVE_ELLIPSOID'].map((qualifier) => ({ qualifier })), 'deg, deg, m')),
            llh(new QuickviewRow('unc (NED):', 'ESTFILTER_ESTIMATED_LLH_UNCERT', ned, 'm')),
            ecef(new QuickviewRow('Position (ECEF):', 'ESTFILTER_ECEF_POS', xyz, 'm')),
            ecef(new QuickviewRow('unc:', 'ESTFILTER_ECEF_POS_UNCERT', xyz, 'm')),
            llh(new QuickviewRow('Relative Pos (NED):', 'ESTFILTER_NED_RELATIVE_POS', xyz, 'm')),
            llh(new QuickviewRow('Velocity (NED):', 'ESTFILTER_ESTIMATED_NED_VELOCITY', ned, 'm/s')),
            llh(new QuickviewRow('unc:', 'ESTFILTER_ESTIMATED_NED_UNCERT', ned, 'm/s')),
            ecef(new QuickviewRow('Velocity (ECEF):', 'ESTFILTER_ECEF_VEL', xyz, 'm/s')),
            ecef(new QuickviewRow('unc:', 'ESTFILTER_ECEF_VEL_UNCERT', xyz, 'm/s')),
        ].map((row) => this.addRow(values, row, fields)).filter(Boolean);
        const frames = new Set(rows.map((row) => row.frame).filter(Boolean));
        if (frames.size > 1) {
            this.buildFrameChooser(values, rows);
        }
        this.buildAiding(section, fields);
    }

    buildFrameChooser(table, rows) {
        const frames = VEXA.InertialTypes.PositionVelocityReferenceFrame || {};
        const labels = (VEXA_LABELS.InertialTypes || {}).PositionVelocityReferenceFrame || {};
        const select = jQuery('<select class="form-control input-sm quickview-frame"></select>').css('width', '200px');
        for (const [id, name] of [['llh', 'LLH'], ['ecef', 'ECEF']]) {
            select.append(jQuery('<option></option>').val(id).text(labels[frames[name]] || name));
        }
        const show = () => {
            for (const row of rows.filter((r) => r.frame)) {
                row.element.toggle(row.frame === select.val());
            }
        };
        select.on('change', show);
        table.before(jQuery('<div class="quickview-frame-chooser"></div>').append('Reference Frame: ', select));
        show();
    }

    buildAiding(section, fields) {
        const summaryField = QuickviewNames.field('ESTFILTER_AIDING_MEASURE_SUMMARY');
        const positionField = QuickviewNames.field('ESTFILTER_POSITION_AIDING_STATUS');
        const dualField = QuickviewNames.field('ESTFILTER_GNSS_DUAL_ANTENNA_STATUS');
        if (![summaryField, positionField, dualField].some((field) => fields.has(field))) {
            return;
        }
        const part = jQuery('<div class="quickview-part"></div>').append(jQuery('<h5></h5>').text('Aiding Measurements'));
        section.append(part);
        if (fields.has(summaryField)) {
            const status = VEXA.InertialTypes.AidingMeasurementStatus;
            const table = jQuery('<table class="quickview-table quickview-aiding"></table>').append(jQuery('<tr></tr>')
                .append(jQuery('<th>Measurements Status</th>'), jQuery('<th>Enabled</th>'), jQuery('<th>Used</th>')));
            part.append(table);
            const types = this.features.aidingSummaryOutputTypes || new Set();
            const twoReceivers = (this.features.gnssReceivers || new Set()).size > 1;
            for (const group of QuickviewAiding.layout(types, twoReceivers)) {
                const groupRows = group.rows.map((entry) => {
                    const row = new QuickviewRow(entry.label, 'ESTFILTER_AIDING_MEASURE_SUMMARY', [{
                        qualifier: 'STATUS', extra: [{ type: QuickviewNames.identifierType('AIDING_MEASUREMENT_TYPE'),
                                                       value: QuickviewNames.aiding(entry.name), specifier: entry.specifier }],
                    }], '', { title: entry.hover });
                    return this.addBitRow(table, row, [status.ENABLED, status.USED], fields);
                });
                if (group.summary) {
                    this.addSummary(table, group, groupRows, [status.ENABLED, status.USED]);
                }
            }
        }
        if (fields.has(positionField)) {
            const aiding = VEXA.InertialTypes.GnssAidingStatus;
            const labels = VEXA_LABELS.InertialTypes.GnssAidingStatus;
            const masks = [aiding.TIGHT_COUPLING, aiding.DIFFERENTIAL, aiding.INTEGER_FIX];
            const table = jQuery('<table class="quickview-table quickview-position-aiding"></table>').append(
                jQuery('<tr></tr>').append(jQuery('<th>Position Aiding Status</th>'),
                                           ...masks.map((mask) => jQuery('<th></th>').text(labels[mask]))));
            part.append(table);
            this.receiverRows = [1, 2].map((value) => this.addBitRow(table, new QuickviewRow('',
                'ESTFILTER_POSITION_AIDING_STATUS', [{ qualifier: 'STATUS', extra: [{
                    type: QuickviewNames.identifierType('GNSS_RECEIVER_ID'), value, specifier: -1 }] }], ''),
            masks, fields));
        }
        if (fields.has(dualField)) {
            const table = jQuery('<table class="quickview-table quickview-dual-antenna"></table>')
                .append(jQuery('<tr><th>Dual Antenna Status</th></tr>'));
            part.append(table);
            const fix = (VEXA_LABELS.InertialTypes || {}).DualAntennaFixType || {};
            this.addRow(table, new QuickviewRow('Fix Type:', 'ESTFILTER_GNSS_DUAL_ANTENNA_STATUS',
                [{ qualifier: 'FIX_TYPE' }], '', { keepLast: true, format: (v) => fix[v] || String(v) }), fields);
            this.addRow(table, new QuickviewRow('Heading:', 'ESTFILTER_GNSS_DUAL_ANTENNA_STATUS',
                [{ qualifier: 'HEADING' }, { qualifier: 'HEADING_UNCERTAINTY' }], 'rad (value, unc)'), fields);
            const dual = VEXA.InertialTypes.DualAntennaStatus || {};
            for (const [label, name] of [['Rec 1 Data Valid', 'DATA_VALID_REC_1'], ['Rec 2 Data Valid', 'DATA_VALID_REC_2'],
                                         ['Antenna Offsets Valid', 'ANTENNA_OFFSETS_VALID']]) {
                this.addBitRow(table, new QuickviewRow(label, 'ESTFILTER_GNSS_DUAL_ANTENNA_STATUS',
                                                       [{ qualifier: 'STATUS' }], ''), [dual[name]], fields);
            }
        }
    }

    // A row whose value shows as one circle per bit mask.
    addBitRow(table, row, masks, fields) {
        row.masks = masks;
        row.valueCells.forEach((cell) => cell.remove());
        row.valueCells = [];
        row.bitCells = masks.map(() => jQuery('<td class="quickview-bit"></td>').text(QuickviewRow.EMPTY));
        row.element.find('.quickview-unit').before(row.bitCells);
        const update = row.update.bind(row);
        row.update = (data, now) => {
            if (!update(data, now)) {
                return false;
            }
            InertialQuickviewPopout.showBits(row.bitCells, masks, row.values[0]);
            return true;
        };
        const clear = row.clearIfStale.bind(row);
        row.clearIfStale = (now, interval) => {
            clear(now, interval);
            if (row.values === null) {
                row.bitCells.forEach((cell) => cell.text(QuickviewRow.EMPTY).removeClass('bit-on bit-off'));
            }
        };
        return this.addRow(table, row, fields);
    }

    static showBits(cells, masks, value) {
        masks.forEach((mask, i) => {
            const on = typeof value === 'number' && (value & mask) !== 0;
            cells[i].text(typeof value === 'number' ? '\u25CF' : QuickviewRow.EMPTY)
                .toggleClass('bit-on', on).toggleClass('bit-off', !on && typeof value === 'number');
        });
    }

    addSummary(table, group, rows, masks) {
        const present = rows.filter(Boolean);
        if (present.length === 0) {
            return;
        }
        const title = jQuery('<td class="quickview-summary-title"></td>').text(group.title).attr('title', group.hover);
        const arrow = jQuery('<span class="glyphicon glyphicon-chevron-down"></span>');
        const cells = masks.map(() => jQuery('<td class="quickview-bit"></td>').text(QuickviewRow.EMPTY));
        const element = jQuery('<tr class="quickview-summary"></tr>').attr('data-summary', group.id)
            .append(title.append(' ', arrow), ...cells, jQuery('<td></td>'));
        present[0].element.before(element);
        let expanded = false;
        const toggle = () => {
            for (const row of present) {
                row.element.toggle(expanded);
                row.element.find('.quickview-label').css('font-style', 'italic');
            }
            arrow.toggleClass('glyphicon-chevron-down', !expanded).toggleClass('glyphicon-chevron-up', expanded);
        };
        title.on('click', () => {
            expanded = !expanded;
            toggle();
        });
        toggle();
        this.aidingSummaries.push({ id: group.id, rows: present, cells, masks, element });
    }

    buildGnssSection(fields) {
        const section = this.section('GNSS');
        const classes = VEXA.GyxTypes.DataClass;
        const setLabel = (field) => {
            const label = VEXA_LABELS.GyxTypes.DataClass ? VEXA_LABELS.GyxTypes.DataClass[field >> 8] : null;
            return String(label || classes[field >> 8]).replace(' Receiver', '');
        };
        const fixFields = QuickviewSections.gnssFields('FIX_INFO').filter((f) => fields.has(f));
        const positionFields = QuickviewSections.gnssFields('ECEF_POSITION').filter((f) => fields.has(f));
        const fixTypes = (VEXA_LABELS.InertialTypes || {}).GnssFixType || {};
        const byField = (name, field) => Object.defineProperty(name, 'field', { get: () => field });
        if (fixFields.length > 0) {
            const table = this.part(section, 'Fix Information');
            for (const field of fixFields) {
                const label = fixFields.length > 1 ? `${setLabel(field)} ` : '';
                this.addRow(table, byField(new QuickviewRow(`${label}Fix Type`, null, [{ qualifier: 'FIX_TYPE' }], '',
                    { format: (v) => fixTypes[v] || String(v) }), field), fields);
                this.addRow(table, byField(new QuickviewRow(`${label}SV Count`, null, [{ qualifier: 'SV_COUNT' }], ''),
                                           field), fields);
            }
        }
        if (positionFields.length > 0) {
            const table = this.part(section, 'Position Uncertainty');
            for (const field of positionFields) {
                const label = fixFields.length === 0 && positionFields.length > 1 ? setLabel(field) : '';
                this.addRow(table, byField(new QuickviewRow(label, null, [{ qualifier: 'POSITION_ACCURACY' }], 'm'),
                                           field), fields);
            }
        }
    }

    buildRtkSection(fields) {
        const section = this.section('RTK');
        const corrections = this.part(section, 'Corrections Received');
        const status = VEXA.InertialTypes.RtkCorrectionsStatus || {};
        corrections.append(jQuery('<tr></tr>').append(jQuery('<th></th>'),
                                                      ...['GPS', 'GLONASS', 'Galileo', 'BeiDou'].map((t) => jQuery('<th></th>').text(t))));
        this.addBitRow(corrections, new QuickviewRow('', 'GNSS_3_RTK_CORRECTIONS_STATUS', [{ qualifier: 'STATUS' }], '',
                                                     { keepLast: true }),
                       ['GPS_RECEIVED', 'GLONASS_RECEIVED', 'GALILEO_RECEIVED', 'BEIDOU_RECEIVED'].map((n) => status[n]),
                       fields);
        const modem = this.part(section, 'Modem Status');
        this.rtkLed = new RtkLedIndicator();
        this.rtkLed.clearIfStale = () => undefined;
        modem.append(jQuery('<tr></tr>').append(jQuery('<td colspan="4"></td>').append(this.rtkLed.element)));
        this.rtkFlagsRow = this.addRow(modem, new QuickviewRow('Status Flags', 'GNSS_3_RTK_CORRECTIONS_STATUS',
                                                               [{ qualifier: 'FLAGS' }], '', { keepLast: true }), fields);
        this.setRtkHover(1);
    }

    setRtkHover(version) {
        const generation = version === 0 ? 0 : 1;
        if (this.rtkHoverVersion !== generation) {
            this.rtkHoverVersion = generation;
            this.rtkLed.element.attr('title', RtkLedIndicator.hoverText(generation));
        }
    }

    // The device LED (when its sources are there) and the streaming view.
    buildPinned() {
        const pinned = jQuery('<div class="quickview-pinned"></div>');
        this.content.append(pinned);
        const node = GyxDevice.nodeModelFromModel(this.sensor.nameModelNumber ? this.sensor.nameModelNumber() : 0);
        const models = VEXA.GyxModels.NodeModel;
        const LedClass = node === models.node_opx_ey7 ? Ey7LedIndicator
            : [models.node_opx_pw7_ins, models.node_opx_jp7_ins].includes(node) ? Ins7LedIndicator : null;
        const sources = this.filterStateRow || (this.receiverRows || []).some(Boolean);
        if (LedClass && sources) {
            this.deviceLed = new LedClass();
            this.deviceLed.element.attr('title', GyxDevice.formatGyxTooltip('LED Status Indicator',
                `This duplicates the operating behavior of the device's LED status indicator.<br>${LedClass.MODEL_LINES}`));
            this.leds.push(this.deviceLed);
            pinned.append(this.deviceLed.element);
        }
        this.streamIndicator = jQuery('<span class="quickview-streaming indicator-unknown"></span>');
        this.idleButton = jQuery('<button type="button" class="btn btn-default btn-sm quickview-idle">Set To Idle</button>')
            .hide().on('click', () => this.setToIdle());
        this.resumeStreamButton = jQuery('<button type="button" class="btn btn-default btn-sm quickview-resume">Resume</button>')
            .on('click', () => this.resumeStreaming());
        pinned.append(jQuery('<div class="quickview-streaming-view"></div>').attr('title', GyxDevice.formatGyxTooltip(
            'Streaming', 'Teal circle indicates device is streaming and data is being stored.')).append(
            jQuery('<div class="led-title">Streaming</div>'), this.streamIndicator, this.idleButton, this.resumeStreamButton));
    }

    // ---- polling ----

    startPolling(force = false) {
        if (!force && !this.pollingPaused) {
            return Promise.resolve();
        }
        this.sensor.monitoredDataSubscribers.add(this);
        this.pollingPaused = false;
        this.pauseButton.show();
        this.resumeButton.hide();
        return this.sensor.api_addContinuousPollRequest(this.pollingSubscriberId, [...this.pollingFields])
            .catch((error) => console.error(error));
    }

    stopPolling() {
        if (this.pollingPaused) {
            return Promise.resolve();
        }
        this.sensor.monitoredDataSubscribers.delete(this);
        this.pollingPaused = true;
        this.pauseButton.hide();
        this.resumeButton.show();
        return this.sensor.api_removeContinuousPollRequest(this.pollingSubscriberId)
            .catch((error) => console.error(error));
    }

    // The first point of each identifier, for the fields the sections show.
    static firstPoints(monitored, pollingFields) {
        const data = {};
        for (const key of Object.keys(monitored)) {
            const field = /^[0-9]+$/.test(key) ? Number(key) : key;
            if (!pollingFields.has(field)) {
                continue;
            }
            const entry = { validFlags: {}, displayAge: 0 };
            for (const [identifier, points] of Object.entries(monitored[key])) {
                const first = [...points][0];
                if (first) {
                    entry[identifier] = InertialQuickviewPopout.asNumber(first.value);
                    entry.validFlags[identifier] = first.valid;
                }
            }
            data[field] = entry;
        }
        return data;
    }

    // Pushed values may come as text; numbers are shown and compared as numbers.
    static asNumber(value) {
        return typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value)) ? Number(value) : value;
    }

    updateUI(monitored) {
        if (this.enableOnReceiveData) {
            this.overlay.hide();
            this.enableOnReceiveData = false;
        }
        const now = Date.now();
        const data = InertialQuickviewPopout.firstPoints(monitored, this.pollingFields);
        for (const row of this.rows) {
            row.update(data, now);
        }
        for (const summary of this.aidingSummaries) {
            const value = QuickviewAiding.combine(summary.rows.map((row) => (row.values ? row.values[0] : undefined)));
            if (value !== null) {
                InertialQuickviewPopout.showBits(summary.cells, summary.masks, value);
                summary.lastUpdate = now;
            }
        }
        this.updateLeds(now);
    }

    updateLeds(now) {
        if (this.deviceLed) {
            const latest = (row) => (row && row.values ? row.values[0] : null);
            const filter = latest(this.filterStateRow);
            const receivers = (this.receiverRows || []).map(latest);
            const state = this.deviceLed instanceof Ey7LedIndicator ? Ey7LedIndicator.state(filter, receivers)
                : Ins7LedIndicator.state(filter);
            if (state !== null) {
                this.deviceLed.show(state, now);
            }
        }
        if (this.rtkLed && this.rtkFlagsRow && this.rtkFlagsRow.lastUpdate === now) {
            const flags = this.rtkFlagsRow.values[0];
            if (typeof flags === 'number') {
                this.setRtkHover(RtkLedIndicator.version(flags));
                this.rtkLed.show(RtkLedIndicator.state(flags), now);
            }
        }
    }

    clearStale(now) {
        const interval = InertialQuickviewPopout.CLEAR_DATA_INTERVAL;
        for (const row of this.rows) {
            row.clearIfStale(now, interval);
        }
        for (const summary of this.aidingSummaries) {
            if (summary.lastUpdate && now - summary.lastUpdate >= interval) {
                summary.lastUpdate = null;
                summary.cells.forEach((cell) => cell.text(QuickviewRow.EMPTY).removeClass('bit-on bit-off'));
            }
        }
        for (const led of this.leds) {
            led.clearIfStale(now, interval);
        }
    }

    // ---- streaming ----

    pollStreaming() {
        if (!this.sensor) {
            return Promise.resolve();
        }
        return this.sensor.api_isActive().then((active) => {
            const next = InertialQuickviewPopout.pushActive(this.isActiveCache, active);
            this.isActiveCache = next.cache;
            this.setStreaming(next.streaming);
        }).catch((error) => console.error(error));
    }

    setStreaming(streaming) {
        const flipped = streaming !== this.streaming;
        this.streaming = streaming;
        this.streamIndicator.toggleClass('led-teal', streaming).toggleClass('indicator-unknown', !streaming);
        if (flipped) {
            this.idleButton.toggle(streaming).prop('disabled', false).removeClass('busy');
            this.resumeStreamButton.toggle(!streaming).prop('disabled', false).removeClass('busy');
        }
    }

    setToIdle() {
        this.idleButton.addClass('busy').prop('disabled', true);
        return this.sensor.api_idle().catch((error) => {
            console.error(error);
            this.idleButton.removeClass('busy').prop('disabled', false);
        });
    }

    resumeStreaming() {
        this.resumeStreamButton.addClass('busy');
        const C = VEXA.GyxTypes.Command;
        return this.sensor.api_getConfig([C.MESSAGE_FORMAT]).then((map) => {
            const format = map.get(C.MESSAGE_FORMAT) || new Map();
            const active = [...format.values()].some((entry) => entry.streamingActive && entry.activeChannels.size > 0);
            if (!active) {
                InertialQuickviewPopout.notify('Streaming Inactive', 'Device is not configured to output any channels ' +
                    'or streaming is disabled.</br></br>Please go to the device Sampling screen to select channels and ' +
                    'start streaming.');
                this.resumeStreamButton.removeClass('busy');
                return null;
            }
            this.resumeStreamButton.prop('disabled', true);
            return this.sensor.api_resume();
        }).catch((error) => {
            console.error(error);
            this.resumeStreamButton.removeClass('busy').prop('disabled', false);
        });
    }

    // Notifications show in the main window, where the notification area lives.
    static notify(title, text) {
        const main = typeof window !== 'undefined' && window.opener && window.opener.Utils ? window.opener.Utils
            : (typeof Utils !== 'undefined' ? Utils : null);
        if (main) {
            main.createGritterWarning(title, text);
        }
    }

    // ---- lifecycle ----

    disableForDisconnect() {
        clearInterval(this.streamingTimer);
        this.streamingTimer = null;
        this.showOverlay('Device Disconnected', 'Connection to device has been lost.', true);
    }

    enableForReconnect() {
        if (this.streamingTimer === null) {
            this.streamingTimer = setInterval(() => this.pollStreaming(),
                                              InertialQuickviewPopout.IS_ACTIVE_UPDATE_INTERVAL);
        }
        if (this.pollingPaused) {
            this.startPolling();
        }
        this.overlay.hide();
    }

    disableForUpgrade() {
        this.showOverlay('Upgrade in Progress', 'Disabled for device firmware upgrade.', false);
    }

    enableAfterUpgrade() {
        this.enableOnReceiveData = true;
    }

    beforeClose() {
        clearInterval(this.streamingTimer);
        clearInterval(this.staleTimer);
        this.streamingTimer = null;
        if (this.sensor) {
            this.stopPolling();
        }
    }
}
InertialQuickviewPopout.IS_ACTIVE_UPDATE_INTERVAL = 1000;
InertialQuickviewPopout.CLEAR_DATA_INTERVAL = 3000;
InertialQuickviewPopout.ACTIVE_CACHE_SIZE = 3;
Object.freeze(InertialQuickviewPopout);
