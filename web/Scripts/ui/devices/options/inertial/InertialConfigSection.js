// The tabs of the inertial configuration screen: the section base that owns the widgets of one area, builds the
// tab's pane and passes the frame's read, settle and write calls on to them, and the "Installation" and
// "IMU-AHRS" tabs with their widgets.
'use strict';

class InertialConfigSection {
    // widgetTypes: lookups of the widget classes in order; a class whose script is not there is left out.
    constructor(parent, name, id, widgetTypes) {
        this.parent = parent;
        this.manager = parent.manager;
        this.features = parent.features;
        this.name = name;
        this.id = id;
        this.changes = 0;
        this.errors = 0;
        this.widgets = new Set();
        this.tabPane = null;
        this.tabHeader = null;
        this.tabStatus = null;
        this.content = null;
        const types = widgetTypes.map((lookup) => (typeof lookup === 'function' && !lookup.prototype
            ? ConfigArea.pageClass(lookup) : lookup)).filter(Boolean);
        if (types.length > 0 && !InertialConfigSection.applicable_static(this.features, types)) {
            return;
        }
        this.tabStatus = jQuery('<i class="icon tab-status"></i>').hide();
        this.tabHeader = jQuery('<li></li>').append(jQuery('<a data-toggle="tab"></a>').attr('href', `#${id}`)
            .append(jQuery('<span></span>').text(name), this.tabStatus));
        this.headerText = jQuery('<h2 class="section-header"></h2>').text(name);
        this.headerStatus = jQuery('<i class="icon section-status"></i>').hide();
        this.headerText.append(this.headerStatus);
        this.tabPane = jQuery('<div class="tab-pane config-section" role="tabpanel"></div>').attr('id', id)
            .append(this.headerText);
        this.content = this.tabPane;
        if (parent.tabHeaders) {
            parent.tabHeaders.append(this.tabHeader);
        }
        if (typeof parent.appendTabPane === 'function') {
            parent.appendTabPane(this.tabPane);
        } else if (parent.content) {
            parent.content.append(this.tabPane);
        }
        for (const Type of types) {
            if (Type.applicable(this.features)) {
                this.widgets.add(new Type(this));
            }
        }
    }

    static applicable_static(features, widgetTypes) {
        return widgetTypes.some((Type) => Type.applicable(features));
    }

    appendTabContent(element) {
        this.tabPane.append(element);
    }

    get active() {
        return this.tabPane ? this.tabPane.hasClass('active') : false;
    }

    set active(on) {
        if (this.tabPane) {
            this.tabPane.toggleClass('active', Boolean(on));
            this.tabHeader.toggleClass('active', Boolean(on));
        }
    }

    get changed() {
        return this.changes + [...this.widgets].reduce((sum, widget) => sum + Number(widget.changed), 0);
    }

    set changed(value) {
        this.changes = value;
        for (const widget of this.widgets) {
            widget.changed = value;
        }
    }

    get errorCount() {
        return this.errors + [...this.widgets].reduce((sum, widget) => sum + widget.errorCount, 0);
    }

    set errorCount(value) {
        this.errors = value;
        for (const widget of this.widgets) {
            widget.errorCount = value;
        }
    }

    changedWidgets() {
        return [...this.widgets].filter((widget) => Number(widget.changed) > 0);
    }

    // The names of what changed, for the applied notice.
    changedNames() {
        return this.changedWidgets().flatMap((widget) => (typeof widget.changedNames === 'function'
            ? widget.changedNames() : [widget.name])).filter(Boolean);
    }

    updateHeaderError() {
        for (const widget of this.widgets) {
            widget.updateHeaderError();
        }
    }

    updateTabHeaderError() {
        if (!this.tabPane) {
            return;
        }
        const errors = this.errorCount > 0;
        const changes = !errors && this.changed > 0;
        this.headerText.toggleClass('error', errors);
        for (const icon of [this.tabStatus, this.headerStatus]) {
            icon.removeClass('icon-exclamation-circle icon-pencil7 error warning');
            if (errors) {
                icon.addClass('icon-exclamation-circle error').show();
            } else if (changes) {
                icon.addClass('icon-pencil7 warning').show();
            } else {
                icon.hide();
            }
        }
        this.updateHeaderError();
    }

    addConfig(changes) {
        for (const widget of this.changedWidgets()) {
            widget.addConfig(changes);
        }
    }

    applyPromise(promise, sensor) {
        return this.changedWidgets().reduce((chain, widget) => widget.applyPromise(chain, sensor) || chain, promise);
    }

    readConfig(map) {
        for (const widget of this.widgets) {
            widget.readConfig(map);
        }
        this.updateTabHeaderError();
    }

    onConfigChanged(changes) {
        let further = false;
        for (const widget of this.widgets) {
            further = widget.onConfigChanged(changes) === true || further;
        }
        return further;
    }

    onConfigApplied(changes, reread) {
        for (const widget of this.widgets) {
            if (typeof widget.onConfigApplied === 'function') {
                widget.onConfigApplied(changes, reread);
            }
        }
        this.updateTabHeaderError();
    }

    showHide() {
        for (const widget of this.widgets) {
            if (typeof widget.showHide === 'function') {
                widget.showHide();
            }
        }
    }

    matchConfigIssue(issue) {
        return [...this.widgets].some((widget) => typeof widget.matchConfigIssue === 'function' &&
            widget.matchConfigIssue(issue));
    }

    matchesConfigKey(key) {
        return [...this.widgets].some((widget) => widget.matchesConfigKey(key));
    }

    // Asks the screen to settle the change set and refresh every tab's marker.
    verifyConfig() {
        this.updateTabHeaderError();
        if (typeof this.parent.verifyConfig === 'function') {
            this.parent.verifyConfig(this);
        }
    }

    clearAllErrors() {
        this.errors = 0;
        for (const widget of this.widgets) {
            widget.clearAllErrors();
        }
    }

    addUrlParams(keys) {
        for (const widget of this.widgets) {
            widget.addUrlParams(keys);
        }
    }

    clean() {
        for (const widget of this.widgets) {
            if (typeof widget.clean === 'function') {
                widget.clean();
            }
        }
        this.widgets.clear();
        if (this.tabPane) {
            this.tabPane.remove();
            this.tabHeader.remove();
        }
    }
}

const InertialCommands = new Proxy({}, { get: (target, name) => VEXA.GyxTypes.Command[name] });

// Help pop-up text with the commands it names.
function inertialHelp(title, lines, commands) {
    return GyxDevice.formatGyxTooltip(title, [].concat(lines).join('<br>'), commands);
}

function inertialUnit(name) {
    return GenericConfig.unitCode(name);
}

// A vector row x, y, z of one unit.
function inertialXyzEntries(unit, extra = {}) {
    return ['x', 'y', 'z'].map((id) => ({ id, label: `${id.toUpperCase()}:`, unit: inertialUnit(unit), ...extra }));
}

class InertialConfigMagIronCalibration extends GenericWidgetContainer {
    constructor(parent) {
        const c = InertialCommands;
        super(null, parent, 'Iron Calibration', 'ic-iron-calibration');
        this.title.css('font-size', '13px');
        if (GenericConfig.supports(this.features, c.MAG_HARD_IRON_OFFSET)) {
            this.hardIron = this.addWidget(c.MAG_HARD_IRON_OFFSET, new NumberUnitInputRow(
                c.MAG_HARD_IRON_OFFSET, this, 'Hard Iron Offset', 'ic-hard-iron-offset',
                inertialXyzEntries('magneticFlux_gauss')));
        }
        if (GenericConfig.supports(this.features, c.MAG_SOFT_IRON_MATRIX)) {
            this.softIron = this.addWidget(c.MAG_SOFT_IRON_MATRIX, new NumberInputMatrix(
                c.MAG_SOFT_IRON_MATRIX, this, 'Soft Iron Matrix', 'ic-soft-iron-matrix', 3, 3));
            const Capture = ConfigArea.pageClass(() => InertialConfigEfCaptureMagnetometerAutoCal);
            if (Capture && Capture.applicable(this.features)) {
                this.capture = this.addWidget('capture', new Capture(this, [this.hardIron, this.softIron].filter(Boolean)));
            }
        }
    }

    static applicable(features) {
        const c = InertialCommands;
        return GenericConfig.supports(features, c.MAG_HARD_IRON_OFFSET) ||
            GenericConfig.supports(features, c.MAG_SOFT_IRON_MATRIX);
    }
}

class InertialConfigBias extends GenericWidgetContainer {
    constructor(parent) {
        const c = InertialCommands;
        super(null, parent, 'Accelerometer/Gyro Bias', 'ic-accel-gyro-bias');
        if (GenericConfig.supports(this.features, c.ACCEL_BIAS)) {
            this.addWidget(c.ACCEL_BIAS, new NumberUnitInputRow(c.ACCEL_BIAS, this, 'Accelerometer Bias', 'ic-accel-bias',
                                                                 inertialXyzEntries('accel_g')));
        }
        if (GenericConfig.supports(this.features, c.GYRO_BIAS)) {
            this.gyroBias = this.addWidget(c.GYRO_BIAS, new NumberUnitInputRow(
                c.GYRO_BIAS, this, 'Gyroscope Bias', 'ic-gyro-bias', inertialXyzEntries('angVelocity_radiansPerSec')));
            const Capture = ConfigArea.pageClass(() => InertialConfigEfCaptureGyroBias);
            if (Capture && Capture.applicable(this.features)) {
                this.capture = this.addWidget('capture', new Capture(this, [this.gyroBias]));
            }
        }
    }

    static applicable(features) {
        const c = InertialCommands;
        return GenericConfig.supports(features, c.ACCEL_BIAS) || GenericConfig.supports(features, c.GYRO_BIAS);
    }
}

class ComplementaryFilterSettings extends GenericWidgetContainer {
    constructor(parent) {
        const key = InertialCommands.COMPLEMENTARY_FILTER_SETTINGS;
        super(key, parent, 'Complementary Filter Settings', 'ic-complementary-filter-settings');
        const seconds = (id) => [{ id, label: '', unitText: 's', upper: GenericLimits.atMost(1000),
                                   lower: GenericLimits.atLeast(1) }];
        const pair = (enabledId, secondsId, label, rowTitle, idPart) => {
            const row = new NumberUnitInputRow(key, this, rowTitle, `ic-cf-${idPart}`, seconds(secondsId));
            const box = new CheckboxWidget(key, this, label, `ic-cf-${idPart}-enabled`, enabledId,
                                           { onChange: (checked) => row.element.toggle(checked) });
            this.addWidget(key, box);
            this.addWidget(key, row);
            return { box, row };
        };
        this.up = pair('upEnabled', 'upSeconds', 'Enable Up Compensation', 'Gravity Correction (Up)', 'up');
        this.north = this.features.supportsNorthCompensation
            ? pair('northEnabled', 'northSeconds', 'Enable North Compensation', 'Heading Correction (North)', 'north')
            : null;
        this.readNorthSeconds = 0;
    }

    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.COMPLEMENTARY_FILTER_SETTINGS);
    }

    readConfig(map) {
        super.readConfig(map);
        const value = GenericConfig.readValue(map, this.configKey);
        if (value) {
            this.readNorthSeconds = value.northSeconds ?? 0;
        }
        this.showHide();
    }

    showHide() {
        for (const pair of [this.up, this.north].filter(Boolean)) {
            pair.row.element.toggle(pair.box.value);
        }
    }

    // A device without north compensation keeps it off.
    addConfig(changes, force = false) {
        super.addConfig(changes, force);
        if (!this.north && changes.has(this.configKey)) {
            GenericConfig.writeValue(changes, this.configKey, 'northEnabled', false);
            GenericConfig.writeValue(changes, this.configKey, 'northSeconds', this.readNorthSeconds);
        }
    }
}

class InertialConfigAccelConingAndScullingEnable extends GenericWidgetContainer {
    constructor(parent) {
        const key = InertialCommands.CONING_SCULLING;
        super(key, parent, 'Coning and Sculling', 'ic-coning-sculling');
        this.addWidget(key, new CheckboxWidget(key, this, 'Enable Coning & Sculling', 'ic-coning-sculling-enabled'));
    }

    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.CONING_SCULLING);
    }
}

class InertialSensorRangeConfig extends GenericWidgetContainer {
    // A modal body passes its own sensor and feature record and has no title or help.
    constructor(parent, modal = null) {
        const key = InertialCommands.SENSOR_RANGE;
        const help = modal ? null : inertialHelp('Configurable Sensor Ranges', 'Change the gain for the indicated ' +
            'sensor(s) to optimize accuracy, performance and minimize sensor overrange events.', [key]);
        super(key, parent, modal ? null : 'Sensor Ranges', 'ic-sensor-range', help);
        if (modal) {
            this.features = modal.features;
            this.sensor = modal.sensor;
        }
        const labels = (typeof VEXA_LABELS !== 'undefined' && VEXA_LABELS.InertialTypes &&
            VEXA_LABELS.InertialTypes.SensorRanges) || {};
        const units = (VEXA.InertialTypes && VEXA.InertialTypes.SensorRanges && VEXA.InertialTypes.SensorRanges.Unit) || {};
        for (const [type, ranges] of this.features.sensorRanges || new Map()) {
            if (ranges.size < 2) {
                continue;
            }
            const symbol = GenericConfig.unitSymbol(units[type]);
            const options = [...ranges].map((range) => ({
                id: range.id, text: `${Utils.precision(range.range, 6)}${symbol ? ` ${symbol}` : ''}` }));
            this.addWidget(type, new DropdownOptionSelect(key, this, `${labels[type] ?? `Sensor ${type}`}:`,
                                                          `ic-sensor-range-${type}`, options, type, { width: '8em' }));
        }
    }

    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.SENSOR_RANGE);
    }
}

// One channel field's low-pass filter: on or off, and a cutoff of its own or the default.
class InertialLowPassFilterBlock extends NodeConfigWidget {
    constructor(parent, field, limit, wholeNumbers) {
        super(parent.configKey, parent, InertialLowPassFilterBlock.title(field), `ic-low-pass-${field}`);
        this.field = field;
        this.limit = limit;
        this.element = jQuery('<div class="low-pass-block"></div>').attr('id', this.id);
        this.element.append(jQuery('<h5></h5>').text(this.name));
        this.content = this.element;
        this.initial = null;
        const refresh = () => {
            this.showHide();
            GenericConfig.verifyParent(this);
        };
        this.apply = new QnCheckbox(this.element, { label: 'Apply low-pass filter', checked: false, onChange: refresh });
        this.manual = new QnCheckbox(this.element, { label: 'Manually configure cutoff frequency', checked: false,
                                                     onChange: refresh });
        this.note = jQuery('<div class="low-pass-note"></div>').text('The cutoff frequency will default to half the ' +
                                                                      'sampling rate.');
        this.element.append(this.note);
        const validation = wholeNumbers ? (values) => ({
            isValid: values.cutoffFrequency === undefined || Number.isInteger(values.cutoffFrequency),
            invalidReason: 'The cutoff frequency must be a whole number.' }) : null;
        this.cutoff = new NumberUnitInputRow(this.configKey, this, 'Cutoff Frequency', `${this.id}-cutoff`, [{
            id: 'cutoffFrequency', label: '', unit: inertialUnit('freq_hertz'),
            upper: GenericLimits.atMost(limit), lower: GenericLimits.above(0) }], { validation });
        GenericConfig.attach(parent, this.element);
    }

    static title(field) {
        const labels = (typeof VEXA_LABELS !== 'undefined' && VEXA_LABELS.GyxTypes) || {};
        const dataClass = field >> 8;
        const classLabel = dataClass === VEXA.GyxTypes.DataClass.AHRS_IMU ? 'AHRS/IMU' : 'Estimation Filter';
        const fieldLabel = labels.ChannelField && labels.ChannelField[field] ? labels.ChannelField[field]
            : GenericConfig.hex(field);
        return `${classLabel}: ${fieldLabel}`;
    }

    read(value) {
        this.apply.setChecked(Boolean(value.applyLowPassFilter));
        this.manual.setChecked(Boolean(value.manualBandwidthConfig));
        const cutoff = Number.isFinite(value.cutoffFrequency) ? value.cutoffFrequency : this.limit;
        this.cutoff.setValues({ cutoffFrequency: cutoff }, true);
        this.initial = { apply: this.apply.isChecked(), manual: this.manual.isChecked() };
        this.showHide();
    }

    showHide() {
        const on = this.apply.isChecked();
        this.manual.setEnabled(on);
        this.note.toggle(on && !this.manual.isChecked());
        this.cutoff.element.toggle(on && this.manual.isChecked());
    }

    verifyConfig() {
        GenericConfig.verifyParent(this);
    }

    get changed() {
        const boxes = this.initial === null || this.initial.apply !== this.apply.isChecked() ||
            this.initial.manual !== this.manual.isChecked() ? 1 : 0;
        return boxes + this.cutoff.changed;
    }

    set changed(value) {
        this.cutoff.changed = value;
        if (value === 0) {
            this.initial = { apply: this.apply.isChecked(), manual: this.manual.isChecked() };
        }
    }

    get errorCount() {
        return this.apply.isChecked() && this.manual.isChecked() ? this.cutoff.errorCount : 0;
    }

    set errorCount(value) {
        this.cutoff.errorCount = value;
    }

    addConfig(changes) {
        GenericConfig.writeValue(changes, this.configKey, this.field, {
            applyLowPassFilter: this.apply.isChecked(), manualBandwidthConfig: this.manual.isChecked(),
            cutoffFrequency: this.cutoff.getValues().cutoffFrequency });
    }

    clearAllErrors() {
        this.cutoff.clearAllErrors();
    }

    updateHeaderError() {
        this.cutoff.updateHeaderError();
    }

    clean() {
        this.apply.clean();
        this.manual.clean();
        this.element.remove();
    }
}

class InertialConfigAdvancedLowPassFilterSettings extends GenericWidgetContainer {
    constructor(parent) {
        const c = InertialCommands;
        const key = InertialConfigAdvancedLowPassFilterSettings.keyFor(parent.features);
        super(key, parent, 'Low-Pass Filter Settings', 'ic-low-pass-filter');
        this.wholeNumbers = key === c.LOWPASS_FILTER_SETTINGS;
        const classes = VEXA.GyxTypes.DataClass;
        this.limits = new Map([classes.AHRS_IMU, classes.ESTFILTER].map(
            (dataClass) => [dataClass, InertialConfigAdvancedLowPassFilterSettings.classLimit(this.features, dataClass)]));
    }

    static keyFor(features) {
        const c = InertialCommands;
        return GenericConfig.supports(features, c.LOWPASS_ANTIALIASING_FILTER) ? c.LOWPASS_ANTIALIASING_FILTER
            : c.LOWPASS_FILTER_SETTINGS;
    }

    // Half the highest rate the device offers for the class, 0 when none.
    static classLimit(features, dataClass) {
        const category = [...(features.supportedCategories || [])].find((entry) => entry.inertialCategory === dataClass);
        const rates = category ? [...category.sampleRates].map((rate) => rate.samplesPerSecond()) : [];
        return rates.length > 0 ? Math.max(...rates) / 2 : 0;
    }

    static applicable(features) {
        const c = InertialCommands;
        if (!GenericConfig.supports(features, c.LOWPASS_ANTIALIASING_FILTER) &&
            !GenericConfig.supports(features, c.LOWPASS_FILTER_SETTINGS)) {
            return false;
        }
        const wanted = [0x8004, 0x8005, 0x8006, 0x8017, 0x821C, 0x820E, 0x820D];
        return [...(features.supportedCategories || [])].some((category) =>
            (category.inertialCategory === VEXA.GyxTypes.DataClass.AHRS_IMU ||
             category.inertialCategory === VEXA.GyxTypes.DataClass.ESTFILTER) &&
            wanted.some((field) => category.channelFields.has(field)));
    }

    readConfig(map) {
        const value = GenericConfig.readValue(map, this.configKey);
        if (GenericConfig.isMap(value)) {
            for (const [field, filter] of value) {
                if (!this.widgets.has(field)) {
                    const limit = this.limits.get(field >> 8) ?? 0;
                    this.addWidget(field, new InertialLowPassFilterBlock(this, field, limit, this.wholeNumbers));
                }
                this.widgets.get(field)[0].read(filter);
            }
        }
        this.updateHeaderError();
    }

    // Only the blocks that changed.
    addConfig(changes, force = false) {
        for (const widget of this.allWidgets()) {
            if (force || Number(widget.changed) > 0) {
                widget.addConfig(changes);
            }
        }
    }

    changedNames() {
        return this.allWidgets().filter((widget) => Number(widget.changed) > 0).map((widget) => widget.name);
    }
}

class InertialConfigMountingSetup extends InputFormatSwitcher {
    constructor(parent) {
        const c = InertialCommands;
        const help = inertialHelp('Sensor to Vehicle Frame Transformation', [
            'Configure the sensor to vehicle frame transformation via either euler angles, quaternion, or direction ' +
            'cosine matrix.', 'All formats update the same value stored on the device.', '',
            'Note: On apply the current euler angle, quaternion, and DCM values will be read back and updated to ' +
            'reflect the changes made. These values may be adjusted on save, but they are functionally equivalent.'],
                                  [c.EF_SENS_VEHIC_FRAME_TRANSFORM_EULER, c.EF_SENS_VEHIC_FRAME_TRANSFORM_QUAT,
                                   c.EF_SENS_VEHIC_FRAME_TRANSFORM_DCM]);
        super(c.EF_SENS_VEHIC_FRAME_TRANSFORM_EULER, parent, 'Sensor to Vehicle Frame Transformation',
              'ic-mounting-setup', help, true, false, null, { writeAllFormats: true });
        InertialRotationFormats.add(this, {
            euler: c.EF_SENS_VEHIC_FRAME_TRANSFORM_EULER, quaternion: c.EF_SENS_VEHIC_FRAME_TRANSFORM_QUAT,
            dcm: c.EF_SENS_VEHIC_FRAME_TRANSFORM_DCM }, 'ic-transform');
    }

    static applicable(features) {
        const c = InertialCommands;
        return [c.EF_MULTI_ANTENNA_OFFSET, c.EF_SENS_VEHIC_FRAME_TRANSFORM_EULER, c.EF_SENS_VEHIC_FRAME_TRANSFORM_QUAT,
                c.EF_SENS_VEHIC_FRAME_TRANSFORM_DCM].some((key) => GenericConfig.supports(features, key));
    }
}

// The three forms of one rotation, each where the device supports its key.
const InertialRotationFormats = Object.freeze({
    add(switcher, keys, idPrefix) {
        const features = switcher.features;
        const radians = inertialUnit('angDisplacement_radians');
        if (GenericConfig.supports(features, keys.euler)) {
            switcher.addWidget(keys.euler, new NumberUnitInputRow(keys.euler, switcher, '', `${idPrefix}-euler`,
                ['roll', 'pitch', 'yaw'].map((id) => ({ id, label: `${id[0].toUpperCase()}${id.slice(1)}:`, unit: radians,
                                                        step: 0.1 })),
                { validation: (values) => Utils.eulerValidation(values) }), 'Euler Angles');
        }
        if (GenericConfig.supports(features, keys.quaternion)) {
            switcher.addWidget(keys.quaternion, new NumberInputMatrix(keys.quaternion, switcher, '', `${idPrefix}-quaternion`,
                1, 4, { step: 0.1, cellLabels: ['W:', 'X:', 'Y:', 'Z:'],
                        validation: (values) => Utils.quaternionValidation_valuesArray(values) }), 'Quaternion');
        }
        if (GenericConfig.supports(features, keys.dcm)) {
            switcher.addWidget(keys.dcm, new NumberInputMatrix(keys.dcm, switcher, '', `${idPrefix}-dcm`, 3, 3,
                { step: 0.1, validation: (values) => Utils.matrixValidation(values) }), 'Direction Cosine Matrix');
        }
    },
});

class InertialInstallationSection extends InertialConfigSection {
    constructor(parent) {
        super(parent, 'Installation', 'inertial-config-installation', [
            () => InstallationVisualization, () => InertialConfigMountingSetup, () => ICEFMountingSetup,
            () => ICEFRefPointLeverArmOffset, () => ICEFMultiAntennaOffset, () => InertialAidingReferenceFrames,
            () => ICEFOdometerConfiguration]);
    }
}

class InertialConfigSectionIMU_AHRS extends InertialConfigSection {
    constructor(parent) {
        super(parent, 'IMU-AHRS', 'inertial-config-imu-ahrs', [
            () => InertialSensorRangeConfig, () => ComplementaryFilterSettings,
            () => InertialConfigAccelConingAndScullingEnable, () => InertialConfigBias,
            () => InertialConfigMagIronCalibration, () => InertialConfigAdvancedLowPassFilterSettings]);
    }
}
