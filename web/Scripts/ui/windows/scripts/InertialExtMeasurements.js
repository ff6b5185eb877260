// The external measurements window of an inertial or RTK device: commanded aiding measurements re-sent each second
// with a fresh GPS time, and NMEA relayed from another port. The main page builds the content into the pop-out's
// document, so the configuration widgets and the device object stay the main page's own.
'use strict';

class InertialExtMeasurementsManager extends DevicePopoutManager {
    constructor(sensor, features, theme) {
        super(sensor, features, theme);
    }

    static get PAGE() {
        return {
            path: 'Scripts/ui/windows/InertialExtMeasurementsPopout.html', suffix: ' External Measurements Update',
            registry: 'extMeasurementsPopouts', global: 'content', failTitle: 'Failed to Initialize Window',
            failText: 'Failed to initialize the external measurements window.',
        };
    }

    provideGlobals(win) {
        super.provideGlobals(win);
        win.content = new InertialExtMeasurementsPopout(win);
    }

    cleanup() {
        super.cleanup();
        if (this.content) {
            this.content.clean();
        }
    }
}
Object.freeze(InertialExtMeasurementsManager);

// The time row of the GPS time update; the manager sends it whole.
class GpsTimeUpdateRow extends NumberUnitInputRow {
    constructor(parent, gps) {
        // Both go to the device as 32-bit words.
        const whole = { lower: GenericLimits.atLeast(0), step: 1, integer: 'uint32' };
        super(VEXA.GyxTypes.Command.GPS_TIME_UPDATE, parent, 'GPS Time Update', 'ext-gps-time-update', [
            { id: 'week', label: 'Week:', unitText: '', default: gps.week, ...whole },
            { id: 'time', label: 'Time:', unitText: 's', default: gps.time, ...whole }],
        { sigDigits: 20 });
        this.title.hide();
    }

    // What is shown is what is sent, whatever was sent before.
    setTime(time) {
        this.setValues({ week: time.week, time: time.time }, false);
        this.markAllChanged();
    }

    setReadOnly(readOnly) {
        for (const field of this.fields.values()) {
            field.input.prop('readonly', readOnly);
        }
    }

    addConfig(changes) {
        const values = this.getValues();
        changes.set(this.configKey, { week: values.week, time: values.time });
    }

    updateTabHeaderError() {}
}
Object.freeze(GpsTimeUpdateRow);

// An aiding measurement: its frame, a hidden time tag set on each tick, its values and their uncertainties. It is
// always sent whole.
class AidingMeasurementBase extends GenericWidgetTable {
    constructor(parent) {
        const [commandName, values, uncertainties, sigDigits = 4] = AidingMeasurementBase.rows()[new.target.name];
        const key = VEXA.GyxTypes.Command[commandName];
        const id = `ext-${commandName.toLowerCase().replace(/_/g, '-')}`;
        super(key, parent, VEXA_LABELS.GyxTypes.Command[key], id, null, true, true);
        this.sensor = parent.sensor;
        this.frameSelect = this.addWidget(key, new DropdownOptionSelect(
            key, this, 'Frame ID:', `${id}-frame`, AidingMeasurementBase.defaultFrames(this.features), 'sensorId',
            { width: '20em' }));
        const gps = Utils.currentGpsTime();
        this.timeRow = this.addWidget(key, new NumberUnitInputRow(key, this, '', `${id}-time`, [
            { id: 'week', label: 'Week:', default: gps.week, step: 1 },
            { id: 'time', label: 'Time:', unitText: 's', default: gps.time }], { sigDigits: 20 }));
        this.timeRow.element.hide();
        this.frameSelect.restoreDefaultValues();
        this.valueRow = this.addWidget(key, new NumberUnitInputRow(key, this, '', `${id}-values`, values, { sigDigits }));
        this.uncRow = this.addWidget(key, new NumberUnitInputRow(key, this, '', `${id}-unc`, uncertainties.map(
            (entry, i) => ({ default: 2.5, step: 0.05, lower: GenericLimits.atLeast(0), ...entry,
                             label: i === 0 ? 'unc:' : '' }))));
    }

    static applicable(features) {
        return GenericConfig.supports(features, VEXA.GyxTypes.Command[AidingMeasurementBase.rows()[this.name][0]]);
    }

    static defaultFrames(features) {
        const frames = [];
        for (let id = 1; id <= ((features && features.maxAidingRefFrameId) || 0); ++id) {
            frames.push({ id, text: String(id) });
        }
        return frames;
    }

    // The configured frames replace the numbers. A native list cannot wrap a choice, so each frame's summary
    // follows it as lines that cannot be chosen; the chosen frame shows by its name alone.
    setFrames(frames) {
        if (!GenericConfig.isMap(frames) || frames.size === 0) {
            return;
        }
        const ids = [...frames.keys()].sort((a, b) => a - b);
        this.frameSelect.updateOptions(ids.map((id) => ({ id, text: `Frame ${id}` })));
        if (!ids.includes(this.frameSelect.value)) {
            this.frameSelect.setValue(ids[0]);
        }
        this.frameSelect.select.find('option').each((index, option) => {
            let last = jQuery(option);
            for (const line of InertialAidingFrame.summary(frames.get(Number(last.attr('value'))))) {
                const row = jQuery('<option class="frame-summary"></option>').prop('disabled', true)
                    .text(`\u00a0\u00a0\u00a0${line}`);
                last.after(row);
                last = row;
            }
        });
    }

    updateTime(time) {
        this.timeRow.setValues({ week: time.week, time: time.time }, false);
        for (const row of [this.timeRow, this.valueRow, this.uncRow]) {
            row.markAllChanged();
        }
    }

    setCollapsed(collapsed) {
        super.setCollapsed(collapsed);
        this.timeRow.element.hide();
    }

    get changed() {
        return 1;
    }

    set changed(value) {
        super.changed = value;
    }

    addUrlParams() {}

    readConfig() {}

    addConfig(changes) {
        super.addConfig(changes, true);
    }

    updateTabHeaderError() {}
}
// The aiding widgets by class name: command, values, uncertainties and significant digits. The positions start
// at the reference the external GNSS update starts at (0° N, 0° E, 0 m; in ECEF on the equator's prime meridian).
AidingMeasurementBase.rows = () => {
    const unit = (name) => GenericConfig.unitCode(name);
    const xyz = (labels, unitName, extra = {}) => ['x', 'y', 'z'].map((id, i) => (
        { id, label: labels[i], unit: unit(unitName), default: 0, step: 0.1, ...(extra[id] || {}) }));
    const unc3 = (unitName) => ['uncX', 'uncY', 'uncZ'].map((id) => ({ id, unit: unit(unitName) }));
    const unc1 = (unitName) => [{ id: 'unc', unit: unit(unitName) }];
    const one = (id, label, unitName, step) => [{ id, label, unit: unit(unitName), default: 0, step }];
    const llh = ExternalGNSSUpdate.DEFAULT_POSITION;
    const ecef = AidingMeasurementBase.REFERENCE_ECEF;
    const velocity = (labels) => xyz(labels, 'velocity_metersPerSec');
    return {
        AidingMeasurementTrueHeading: ['AIDING_HEADING_TRUE', one('heading', 'Heading:', 'angDisplacement_radians', 0.01),
                                       unc1('angDisplacement_radians'), 5],
        AidingMeasurementMagField: ['AIDING_MAGNETIC_FIELD', xyz(['X:', 'Y:', 'Z:'], 'magneticFlux_gauss'),
                                    unc3('magneticFlux_gauss')],
        AidingMeasurementPressure: ['AIDING_PRESSURE', one('pressure', 'Pressure:', 'pressure_millibar', 0.01),
                                    unc1('pressure_millibar')],
        AidingMeasurementPositionLLH: ['AIDING_POS_LLH', [
            { id: 'x', label: 'Lat:', unit: unit('angDisplacement_degrees'), default: llh.latitude, step: 0.000001,
              lower: GenericLimits.atLeast(-90), upper: GenericLimits.atMost(90), double: true },
            { id: 'y', label: 'Long:', unit: unit('angDisplacement_degrees'), default: llh.longitude, step: 0.000001,
              lower: GenericLimits.atLeast(-180), upper: GenericLimits.atMost(180), double: true },
            { id: 'z', label: 'Alt:', unit: unit('displacement_meters'), default: llh.altitude, step: 0.1, double: true }],
        unc3('displacement_meters'), 12],
        AidingMeasurementHeightAboveEllipsoid: ['AIDING_HEIGHT_ABOVE_ELLIPSOID',
                                                one('height', 'Height:', 'displacement_meters', 0.01),
                                                unc1('displacement_meters')],
        AidingMeasurementVelocityNED: ['AIDING_VEL_NED', velocity(['North:', 'East:', 'Down:']),
                                       unc3('velocity_metersPerSec')],
        AidingMeasurementPositionECEF: ['AIDING_POS_ECEF', xyz(['X:', 'Y:', 'Z:'], 'displacement_meters', {
            x: { default: ecef[0], step: 0.000001, double: true }, y: { default: ecef[1], step: 0.000001, double: true },
            z: { default: ecef[2], double: true } }),
        unc3('displacement_meters'), 12],
        AidingMeasurementVelocityECEF: ['AIDING_VEL_ECEF', velocity(['X:', 'Y:', 'Z:']), unc3('velocity_metersPerSec')],
        AidingMeasurementVelocityOdom: ['AIDING_VEL_BODY_FRAME', velocity(['X:', 'Y:', 'Z:']),
                                        unc3('velocity_metersPerSec')],
    };
};
AidingMeasurementBase.REFERENCE_ECEF = Object.freeze([6378137, 0, 0]);

class AidingMeasurementTrueHeading extends AidingMeasurementBase {}
class AidingMeasurementMagField extends AidingMeasurementBase {}
class AidingMeasurementPressure extends AidingMeasurementBase {}
class AidingMeasurementPositionLLH extends AidingMeasurementBase {}
class AidingMeasurementHeightAboveEllipsoid extends AidingMeasurementBase {}
class AidingMeasurementVelocityNED extends AidingMeasurementBase {}
class AidingMeasurementPositionECEF extends AidingMeasurementBase {}
class AidingMeasurementVelocityECEF extends AidingMeasurementBase {}
class AidingMeasurementVelocityOdom extends AidingMeasurementBase {}

// The measurements sent on each tick, with the GPS time they carry.
class CommandedUpdates {
    constructor(pane, parent) {
        this.parent = parent;
        this.sensor = parent.sensor;
        this.features = parent.features;
        this.clock = parent.clock || (() => Date.now());
        this.title = 'Commanded Updates';
        this.manager = new InertialConfigManager(this.sensor, { features: this.features });
        this.manager.suppressAppliedNotice = true;
        this.timer = null;
        this.pauseTime = null;
        this.sending = null;
        this.successText = '';
        this.errorText = '';
        this.content = jQuery('<div class="commanded-updates"></div>');
        jQuery(pane).append(this.content);
        const commands = VEXA.GyxTypes.Command;
        const control = jQuery('<fieldset class="update-time-control"><legend>Update Time Control</legend></fieldset>');
        this.useSystemTimeBox = jQuery('<input type="checkbox" class="use-system-time">').prop('checked', true);
        control.append(jQuery('<label></label>').append(this.useSystemTimeBox, ' Use System Time'));
        this.sendTimeBox = null;
        if (GenericConfig.supports(this.features, commands.GPS_TIME_UPDATE)) {
            this.sendTimeBox = jQuery('<input type="checkbox" class="send-time-update">').prop('checked', true);
            const help = GyxDevice.formatGyxTooltip(null, 'Send time updates to the device alongside the other ' +
                'specified measurements.<br><br>A PPS source needs to be configured for a full valid timestamp - to ' +
                'use the internal device clock, set the PPS source to <b>Generated</b>.', [commands.GPS_TIME_UPDATE]);
            control.append(jQuery('<label class="send-time-update-label"></label>').attr('title', help)
                .append(this.sendTimeBox, ' Send Time Update Command'));
        }
        this.content.append(control);
        this.control = control;
        this.timeRow = new GpsTimeUpdateRow(this, Utils.currentGpsTime(this.clock()));
        control.append(this.timeRow.element);
        this.timeRow.setReadOnly(true);
        this.successArea = jQuery('<div id="measurements_update_success" class="alert alert-info"></div>').hide();
        this.errorArea = jQuery('<div id="measurements_update_error" class="alert alert-danger"></div>').hide();
        this.content.append(this.successArea, this.errorArea);
        this.table = jQuery('<table class="table ext-measurements-table"></table>');
        this.tableBody = jQuery('<tbody></tbody>');
        this.content.append(this.table.append(this.tableBody));
        this.widgets = [];
        for (const Widget of CommandedUpdates.widgetClasses()) {
            if (Widget.applicable(this.features)) {
                this.addMeasurement(Widget);
            }
        }
        this.useSystemTimeBox.on('change', () => this.verifyConfig(this.useSystemTimeBox));
        if (this.sendTimeBox) {
            this.sendTimeBox.on('change', () => this.verifyConfig(this.sendTimeBox));
            this.manager.registerWidget(this.timeRow);
        }
    }

    static widgetClasses() {
        return [ExternalGNSSUpdate, AidingMeasurementTrueHeading, AidingMeasurementMagField, AidingMeasurementPressure,
                AidingMeasurementPositionLLH, AidingMeasurementHeightAboveEllipsoid, AidingMeasurementVelocityNED,
                AidingMeasurementPositionECEF, AidingMeasurementVelocityECEF, AidingMeasurementVelocityOdom];
    }

    static applicable(features) {
        return CommandedUpdates.widgetClasses().some((Widget) => Widget.applicable(features));
    }

    addMeasurement(Widget) {
        const widget = Widget === ExternalGNSSUpdate ? new ExternalGNSSUpdate(this, false) : new Widget(this);
        if (typeof widget.updateTabHeaderError !== 'function') {
            widget.updateTabHeaderError = () => undefined;
        }
        const box = jQuery('<input type="checkbox" class="enable-measurement">');
        const row = jQuery('<tr class="ext-measurement-row"></tr>').attr('command', widget.configKey)
            .append(jQuery('<td class="enable-cell"></td>').append(box), jQuery('<td></td>').append(widget.element));
        this.tableBody.append(row);
        widget.setCollapsed(true);
        box.on('change', () => this.enableMeasurement(widget, box.prop('checked')));
        widget.enableBox = box;
        this.widgets.push(widget);
        return widget;
    }

    enableMeasurement(widget, enabled) {
        widget.setCollapsed(!enabled);
        if (enabled) {
            this.manager.registerWidget(widget);
        } else {
            this.manager.unregisterWidget(widget);
        }
    }

    get useSystemTime() {
        return this.useSystemTimeBox.prop('checked');
    }

    // The time-control boxes; a widget's own change needs nothing here.
    verifyConfig(source) {
        if (source === this.useSystemTimeBox) {
            this.timeRow.setReadOnly(this.useSystemTime);
            this.pauseTime = null;
        } else if (this.sendTimeBox && source === this.sendTimeBox) {
            if (this.sendTimeBox.prop('checked')) {
                this.manager.registerWidget(this.timeRow);
            } else {
                this.manager.unregisterWidget(this.timeRow);
            }
        }
    }

    // The time row moved on by whole seconds, across the end of a week.
    static advance(time, seconds) {
        const total = Number(time.week) * CommandedUpdates.WEEK + Number(time.time) + seconds;
        return { week: Math.floor(total / CommandedUpdates.WEEK), time: total % CommandedUpdates.WEEK };
    }

    start() {
        if (this.timer === null) {
            this.timer = setInterval(() => this.sendUpdates(), CommandedUpdates.UPDATE_DISPLAY_INTERVAL);
        }
        if (!this.useSystemTime && this.pauseTime !== null) {
            const paused = Math.round((this.clock() - this.pauseTime) / 1000);
            this.timeRow.setTime(CommandedUpdates.advance(this.timeRow.getValues(), paused));
        }
        this.pauseTime = null;
        return this.readFrames();
    }

    readFrames() {
        const key = VEXA.GyxTypes.Command.AIDING_FRAME_CONFIG;
        return Promise.resolve()
            .then(() => this.sensor.api_getConfig([key]))
            .then((map) => {
                const frames = GenericConfig.readValue(map, key);
                for (const widget of this.widgets) {
                    if (typeof widget.setFrames === 'function') {
                        widget.setFrames(frames);
                    }
                }
            })
            .catch(() => undefined);
    }

    stop() {
        clearInterval(this.timer);
        this.timer = null;
        this.successText = '';
        this.errorText = '';
        this.showMessages();
        this.pauseTime = this.clock();
        return Promise.resolve();
    }

    get windowGone() {
        return PopoutContent.documentGone(this.content[0].ownerDocument);
    }

    // One tick; a tick that finds the previous one still waiting for its reply sends nothing.
    sendUpdates() {
        // The ticks run in the main page: once the window has gone, they end with it.
        if (this.windowGone) {
            clearInterval(this.timer);
            this.timer = null;
            return Promise.resolve(false);
        }
        if (this.sending) {
            return this.sending;
        }
        const registered = [...this.manager.widgets.values()];
        if (registered.some((widget) => widget.errorCount > 0)) {
            return Promise.resolve(false);
        }
        const time = this.useSystemTime ? Utils.currentGpsTime(this.clock())
            : CommandedUpdates.advance(this.timeRow.getValues(), 1);
        this.timeRow.setTime(time);
        for (const widget of this.widgets) {
            widget.updateTime(time);
        }
        this.successText = '';
        this.errorText = '';
        this.manager.verifyConfig();
        const changes = this.manager.configChanges;
        if (changes.size === 0) {
            this.showMessages();
            return Promise.resolve(false);
        }
        const lines = [...changes.keys()].map((key) => `<br>${Utils.escapeHtml(GyxDevice.getGyxDescriptorName(key))} ` +
                                                      GyxDevice.formatGyxDescriptorStr(key));
        this.sending = this.manager.applyConfig().then(() => {
            this.successText = `Commands sent:${lines.join('')}`;
            return true;
        }, (error) => {
            this.errorText = error instanceof QuennixError || (error && error.title)
                ? `${Utils.escapeHtml(error.title)}: ${Utils.escapeHtml(error.description)}`
                : Utils.escapeHtml(error && error.message ? error.message : String(error));
            return false;
        }).then((sent) => {
            this.sending = null;
            this.showMessages();
            return sent;
        });
        return this.sending;
    }

    showMessages() {
        if (this.windowGone) {
            return; // a reply that came after the window closed
        }
        this.successArea.html(this.successText).toggle(this.successText !== '');
        this.errorArea.html(this.errorText).toggle(this.errorText !== '');
    }

    finish() {
        return this.stop();
    }

    clean() {
        clearInterval(this.timer);
        this.timer = null;
        this.manager.clean();
        this.content.remove();
    }
}
CommandedUpdates.UPDATE_DISPLAY_INTERVAL = 1000;
CommandedUpdates.WEEK = 604800;
Object.freeze(CommandedUpdates);

// The window's content: the applicable sections as tabs (no tab strip for one), the footer's pause and resume,
// and the overlay while the device is away.
class InertialExtMeasurementsPopout extends PopoutContent {
    constructor(win, clock = () => Date.now()) {
        super(win);
        this.clock = clock;
        this.sensor = null;
        this.features = null;
        this.sections = [];
        this.running = false;
        const byId = (id) => jQuery(this.document.getElementById(id));
        this.contentArea = byId('ext-measurements-content');
        this.pauseButton = byId('pause-ext-measurements-update');
        this.resumeButton = byId('resume-ext-measurements-update');
        this.overlay = byId('disable-window-overlay');
    }

    static sectionClasses() {
        return [CommandedUpdates, NmeaInput];
    }

    static applicable(features) {
        return InertialExtMeasurementsPopout.sectionClasses().some((Section) => Section.applicable(features));
    }

    windowLoad(sensor, features) {
        this.sensor = sensor;
        this.features = features || {};
        const title = sensor.prettyName + InertialExtMeasurementsManager.PAGE.suffix;
        this.document.title = title;
        jQuery(this.document.getElementById('nodeName')).text(title);
        this.overlay.hide();
        const headers = jQuery('<ul class="nav nav-tabs ext-measurements-tabs"></ul>');
        const panes = jQuery('<div class="tab-content"></div>');
        this.contentArea.empty().append(headers, panes);
        for (const Section of InertialExtMeasurementsPopout.sectionClasses()) {
            if (!Section.applicable(this.features)) {
                continue;
            }
            const pane = jQuery('<div class="tab-pane"></div>').attr('id', `ext-tab-${this.sections.length}`);
            panes.append(pane);
            const section = new Section(pane, this);
            const header = jQuery('<li></li>').append(jQuery('<a href="#"></a>').text(section.title));
            header.on('click', (event) => {
                event.preventDefault();
                headers.children().removeClass('active');
                panes.children().removeClass('active');
                header.addClass('active');
                pane.addClass('active');
            });
            headers.append(header);
            this.sections.push(section);
        }
        headers.children().first().addClass('active');
        panes.children().first().addClass('active');
        headers.toggle(this.sections.length > 1);
        return this.startUpdates();
    }

    startUpdates() {
        this.running = true;
        this.pauseButton.show().off('click').on('click', () => this.stopUpdates());
        this.resumeButton.hide();
        return Promise.all(this.sections.map((section) => section.start()));
    }

    // The sections first: on a window already gone the buttons cannot be shown, and the ticks must end anyway.
    stopUpdates() {
        this.running = false;
        const stopped = Promise.all(this.sections.map((section) => section.stop()));
        if (!PopoutContent.documentGone(this.document)) {
            this.resumeButton.show().off('click').on('click', () => this.startUpdates());
            this.pauseButton.hide();
        }
        return stopped;
    }

    disableForDisconnect() {
        this.stopUpdates();
        this.showOverlay('Device Disconnected', 'Connection to device has been lost.', true);
    }

    enableForReconnect() {
        this.overlay.hide();
        return this.startUpdates();
    }

    disableForUpgrade() {
        this.stopUpdates();
        this.showOverlay('Upgrade in Progress', 'Disabled for device firmware upgrade.', false);
    }

    enableAfterUpgrade() {
        this.overlay.hide();
        return this.startUpdates();
    }

    beforeClose() {
        if (this.running) {
            this.stopUpdates();
        }
        return Promise.all(this.sections.map((section) => section.finish()));
    }

    clean() {
        const sections = this.sections;
        this.sections = [];
        return Promise.all(sections.map((section) => Promise.resolve(section.clean()).catch(() => undefined)));
    }
}
Object.freeze(InertialExtMeasurementsPopout);
