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
    // A host that cannot settle would leave the edit out of the next write, so it is a fault, not a no-op.
    verifyConfig() {
        this.updateTabHeaderError();
        if (typeof this.parent.verifyConfig !== 'function') {
            throw new Error(`The section ${this.name} has no screen to settle its changes`);
        }
        this.parent.verifyConfig(this);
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

// The installation in 3D: the vehicle, sensor, antenna, odometer and aiding frames placed by the values read and
// by the pending changes, with their lever arms. It writes nothing itself.
class InstallationVisualization extends NodeConfigWidget {
    constructor(parent, settings = {}) {
        super(null, parent, 'Visualization', 'ic-installation-visualization');
        const c = InertialCommands;
        const supports = (key) => GenericConfig.supports(this.features, key);
        this.element = jQuery('<fieldset class="installation-visualization"></fieldset>').attr('id', this.id)
            .append(jQuery('<legend></legend>').text(this.name));
        this.view = jQuery('<div class="installation-view"></div>').css({ position: 'relative', height: '400px' });
        this.element.append(this.view);
        this.hideLabels = new QnCheckbox(this.element, { label: 'Hide Labels', checked: false,
                                                         onChange: (hidden) => this.setLabelsHidden(hidden) });
        GenericConfig.attach(parent, this.element);
        this.scene = new THREE.Scene();
        this.camera = new THREE.PerspectiveCamera(45, 1, 0.1, 1000);
        this.camera.up.set(0, 0, -1);
        this.renderer = InstallationVisualization.makeRenderer(settings.rendererFactory);
        this.labelRenderer = typeof THREE.CSS2DRenderer === 'function' && this.renderer ? new THREE.CSS2DRenderer() : null;
        if (this.renderer) {
            this.view.append(this.renderer.domElement);
        }
        if (this.labelRenderer) {
            jQuery(this.labelRenderer.domElement).css({ position: 'absolute', top: 0, left: 0, pointerEvents: 'none' });
            this.view.append(this.labelRenderer.domElement);
        }
        this.controls = this.renderer && typeof THREE.OrbitControls === 'function'
            ? new THREE.OrbitControls(this.camera, this.renderer.domElement) : null;
        if (this.controls) {
            this.controls.enablePan = true;
            this.controls.minDistance = 1;
            this.controls.maxDistance = 15;
        }
        for (const position of [[5, 5, -5], [-5, -5, -5], [0, 0, 5]]) {
            const light = new THREE.PointLight(0xffffff, 1);
            light.position.set(...position);
            this.scene.add(light);
        }
        this.grids = [];
        this.leverArms = [];
        this.labels = [];
        this.labelsHidden = false;
        // Older devices give the offsets from the sensor: the vehicle frame and the first antenna hang under it.
        this.sensorReferenced = supports(c.EF_SENS_VEHIC_FRAME_OFFSET) || supports(c.EF_SENS_VEHIC_FRAME_ROTATION_EULER);
        this.vehicle = this.makeFrame('Vehicle Frame', InstallationVisualization.STYLES.origin, 0.35);
        this.sensorFrame = this.makeFrame('Sensor Frame', InstallationVisualization.STYLES.default);
        this.frames = new Map();
        this.scene.add(this.vehicle);
        const root = this.sensorReferenced ? this.sensorFrame : this.vehicle;
        if (this.sensorReferenced) {
            this.scene.add(this.sensorFrame);
            this.scene.remove(this.vehicle);
            this.sensorFrame.add(this.vehicle);
        } else {
            this.vehicle.add(this.sensorFrame);
        }
        this.addLeverArm(this.sensorFrame, this.vehicle);
        if (supports(c.EF_MULTI_ANTENNA_OFFSET) || supports(c.EF_ANTENNA_OFFSET)) {
            this.frames.set('gnss1', this.makeFrame('GNSS 1', InstallationVisualization.STYLES.default));
            root.add(this.frames.get('gnss1'));
            this.addLeverArm(this.frames.get('gnss1'), root);
        }
        if (supports(c.EF_MULTI_ANTENNA_OFFSET)) {
            this.frames.set('gnss2', this.makeFrame('GNSS 2', InstallationVisualization.STYLES.default));
            this.vehicle.add(this.frames.get('gnss2'));
            this.addLeverArm(this.frames.get('gnss2'), this.vehicle);
            this.addLeverArm(this.frames.get('gnss1'), this.frames.get('gnss2'));
        }
        if (supports(c.EF_SPEED_MEASUREMENT_OFFSET)) {
            this.frames.set('odometer', this.makeFrame('Odometer', InstallationVisualization.STYLES.default));
            this.vehicle.add(this.frames.get('odometer'));
            this.addLeverArm(this.frames.get('odometer'), this.vehicle);
        }
        this.cameraPlaced = false;
        this.size = { width: 0, height: 0 };
        this.applyTheme();
        this.onTheme = () => this.applyTheme();
        window.addEventListener('threeJsThemeChange', this.onTheme);
        this.redraw = setInterval(() => this.render(), 20);
        this.updateScene();
    }

    // Without the 3D library there is nothing to show.
    static applicable(features) {
        const c = InertialCommands;
        return typeof THREE !== 'undefined' && [c.EF_LEVER_ARM_OFFSET_REF, c.EF_SENS_VEHIC_FRAME_OFFSET, c.EF_MULTI_ANTENNA_OFFSET, c.EF_ANTENNA_OFFSET,
                c.EF_SENS_VEHIC_FRAME_TRANSFORM_EULER, c.EF_SENS_VEHIC_FRAME_TRANSFORM_QUAT,
                c.EF_SENS_VEHIC_FRAME_TRANSFORM_DCM, c.EF_SENS_VEHIC_FRAME_ROTATION_EULER,
                c.EF_SENS_VEHIC_FRAME_ROTATION_QUAT, c.EF_SENS_VEHIC_FRAME_ROTATION_DCM, c.EF_SPEED_MEASUREMENT_OFFSET]
            .some((key) => GenericConfig.supports(features, key));
    }

    // A page without WebGL still keeps the scene; it only draws nothing.
    static makeRenderer(factory) {
        try {
            return factory ? factory() : new THREE.WebGLRenderer({ antialias: true });
        } catch (error) {
            console.error(error);
            return null;
        }
    }

    makeFrame(name, style, labelLift = 0) {
        const frame = new THREE.Group();
        frame.name = name;
        const axes = [[0xff0000, [0, 0, -Math.PI / 2]], [0x00ff00, [0, 0, 0]], [0x0000ff, [Math.PI / 2, 0, 0]]];
        for (const [color, rotation] of axes) {
            const material = new THREE.MeshBasicMaterial({ color, transparent: style.opacity < 1, opacity: style.opacity });
            const axis = new THREE.Mesh(new THREE.CylinderGeometry(style.thickness / 2, style.thickness / 2, style.length, 12),
                                        material);
            axis.rotation.set(...rotation);
            axis.position.set(...[0, 1, 2].map((i) => (rotation === axes[i][1] ? style.length / 2 : 0)));
            frame.add(axis);
        }
        frame.add(new THREE.Mesh(new THREE.SphereGeometry(style.thickness, 12, 12),
                                 new THREE.MeshBasicMaterial({ color: 0x808080 })));
        const label = this.makeLabel(name);
        label.position.set(0, 0, -labelLift);
        frame.add(label);
        frame.userData.label = label;
        return frame;
    }

    makeLabel(text) {
        const element = document.createElement('div');
        element.className = 'installation-label';
        element.textContent = text;
        const label = typeof THREE.CSS2DObject === 'function' ? new THREE.CSS2DObject(element) : new THREE.Object3D();
        label.userData.text = text;
        label.userData.element = element;
        this.labels.push(label);
        return label;
    }

    addLeverArm(from, to) {
        const geometry = new THREE.Geometry();
        geometry.vertices.push(new THREE.Vector3(), new THREE.Vector3());
        const line = new THREE.Line(geometry, new THREE.LineBasicMaterial({ color: 0x7f7f7f }));
        const label = this.makeLabel('');
        this.scene.add(line);
        this.scene.add(label);
        this.leverArms.push({ from, to, line, label, length: 0 });
    }

    setLabelsHidden(hidden) {
        this.labelsHidden = hidden;
        this.updateScene();
    }

    applyTheme() {
        const dark = jQuery('body').hasClass('skin-vantor-dark');
        const colors = dark ? { background: 0x000000, grids: [0x404040, 0x202020], arm: 0x808080 }
            : { background: 0xffffff, grids: [0xbfbfbf, 0xdfdfdf], arm: 0x7f7f7f };
        this.scene.background = new THREE.Color(colors.background);
        for (const grid of this.grids) {
            this.scene.remove(grid);
        }
        this.grids = [[10, 1, colors.grids[0]], [50, 1.05, colors.grids[1]]].map(([divisions, height, color]) => {
            const grid = new THREE.GridHelper(10, divisions, color, color);
            grid.rotation.x = Math.PI / 2;
            grid.position.z = height;
            this.scene.add(grid);
            return grid;
        });
        for (const arm of this.leverArms) {
            arm.line.material.color.setHex(colors.arm);
        }
    }

    static vector(value) {
        return value ? new THREE.Vector3(Number(value.x) || 0, Number(value.y) || 0, Number(value.z) || 0) : null;
    }

    static matrixQuaternion(rows, transpose = false) {
        const m = new THREE.Matrix4();
        const at = (i, j) => Number(transpose ? rows[j][i] : rows[i][j]);
        m.set(at(0, 0), at(0, 1), at(0, 2), 0, at(1, 0), at(1, 1), at(1, 2), 0, at(2, 0), at(2, 1), at(2, 2), 0, 0, 0, 0, 1);
        return new THREE.Quaternion().setFromRotationMatrix(m);
    }

    // Places the frames by whatever keys the map holds.
    applyValues(map) {
        const c = InertialCommands;
        const value = (key) => GenericConfig.readValue(map, key);
        if (value(c.EF_LEVER_ARM_OFFSET_REF)) {
            this.sensorFrame.position.copy(InstallationVisualization.vector(value(c.EF_LEVER_ARM_OFFSET_REF)).negate());
        } else if (value(c.EF_SENS_VEHIC_FRAME_OFFSET)) {
            this.vehicle.position.copy(InstallationVisualization.vector(value(c.EF_SENS_VEHIC_FRAME_OFFSET)));
        }
        const antennas = value(c.EF_MULTI_ANTENNA_OFFSET);
        if (antennas && GenericConfig.isMap(antennas)) {
            for (const [id, offset] of antennas) {
                const frame = this.frames.get(`gnss${id}`);
                if (frame) {
                    frame.position.copy(InstallationVisualization.vector(offset));
                }
            }
        } else if (value(c.EF_ANTENNA_OFFSET) && this.frames.has('gnss1')) {
            this.frames.get('gnss1').position.copy(InstallationVisualization.vector(value(c.EF_ANTENNA_OFFSET)));
        }
        const euler = value(c.EF_SENS_VEHIC_FRAME_TRANSFORM_EULER);
        const quat = value(c.EF_SENS_VEHIC_FRAME_TRANSFORM_QUAT);
        const dcm = value(c.EF_SENS_VEHIC_FRAME_TRANSFORM_DCM);
        const oldEuler = value(c.EF_SENS_VEHIC_FRAME_ROTATION_EULER);
        const oldDcm = value(c.EF_SENS_VEHIC_FRAME_ROTATION_DCM);
        const oldQuat = value(c.EF_SENS_VEHIC_FRAME_ROTATION_QUAT);
        if (euler) {
            this.sensorFrame.rotation.set(euler.roll, euler.pitch, euler.yaw, 'ZYX');
        } else if (quat) {
            this.sensorFrame.quaternion.set(-quat[1], -quat[2], -quat[3], quat[0]);
        } else if (dcm) {
            this.sensorFrame.quaternion.copy(InstallationVisualization.matrixQuaternion(dcm));
        } else if (oldEuler) {
            this.sensorFrame.rotation.set(-oldEuler.roll, -oldEuler.pitch, -oldEuler.yaw, 'XYZ');
        } else if (oldDcm) {
            this.sensorFrame.quaternion.copy(InstallationVisualization.matrixQuaternion(oldDcm, true));
        } else if (oldQuat) {
            this.sensorFrame.quaternion.set(oldQuat[1], oldQuat[2], oldQuat[3], oldQuat[0]);
            // The vehicle frame under the sensor turns back, so that it stays level.
            this.vehicle.quaternion.copy(this.sensorFrame.quaternion).inverse();
        }
        const odometer = value(c.EF_SPEED_MEASUREMENT_OFFSET);
        if (odometer && this.frames.has('odometer')) {
            this.frames.get('odometer').position.copy(InstallationVisualization.vector(odometer));
        }
        const aiding = value(c.AIDING_FRAME_CONFIG);
        if (aiding && GenericConfig.isMap(aiding)) {
            for (const [id, frameValue] of aiding) {
                this.placeAidingFrame(id, frameValue);
            }
        }
        this.updateScene();
    }

    placeAidingFrame(id, value) {
        const key = `aiding${id}`;
        if (!this.frames.has(key)) {
            const frame = this.makeFrame(`Aiding ${id}`, InstallationVisualization.STYLES.aiding);
            this.frames.set(key, frame);
            this.vehicle.add(frame);
            this.addLeverArm(frame, this.vehicle);
        }
        const frame = this.frames.get(key);
        frame.position.set(value.translation_x, value.translation_y, value.translation_z);
        if (Number(value.format) === 1) {
            frame.rotation.set(value.euler_roll, value.euler_pitch, value.euler_yaw, 'ZYX');
        } else {
            frame.quaternion.set(value.quat_x, value.quat_y, value.quat_z, value.quat_w);
        }
    }

    // Frames at the origin without a turn are hidden; lever arms get their lengths.
    updateScene() {
        for (const frame of this.frames.values()) {
            const turned = Math.abs(frame.quaternion.w) < 1 - 1e-9;
            frame.visible = frame.position.lengthSq() > 0 || turned;
        }
        this.scene.updateMatrixWorld(true);
        for (const arm of this.leverArms) {
            const from = new THREE.Vector3().setFromMatrixPosition(arm.from.matrixWorld);
            const to = new THREE.Vector3().setFromMatrixPosition(arm.to.matrixWorld);
            arm.line.geometry.vertices[0].copy(from);
            arm.line.geometry.vertices[1].copy(to);
            arm.line.geometry.verticesNeedUpdate = true;
            arm.length = from.distanceTo(to);
            arm.line.visible = arm.from.visible && arm.to.visible && arm.length > 0;
            arm.label.position.copy(from).add(to).multiplyScalar(0.5);
            arm.label.userData.text = `${arm.length.toFixed(2)}m`;
            arm.label.userData.element.textContent = arm.label.userData.text;
            arm.label.visible = arm.line.visible && arm.length >= 0.25;
        }
        // The label renderer draws every label: a hidden frame's label is hidden here.
        const shown = (object) => !object || (object.visible && shown(object.parent));
        for (const label of this.labels) {
            label.userData.element.style.display = this.labelsHidden || !shown(label) ? 'none' : '';
        }
    }

    placeCamera() {
        let extent = 1;
        this.scene.traverse((object) => {
            if (object.isGroup && object.visible) {
                extent = Math.max(extent, new THREE.Vector3().setFromMatrixPosition(object.matrixWorld).length());
            }
        });
        const distance = extent / Math.tan(THREE.Math.degToRad(this.camera.fov / 2));
        this.camera.position.set(-1, -1, -1).normalize().multiplyScalar(distance);
        this.camera.lookAt(new THREE.Vector3());
        this.cameraPlaced = true;
    }

    render() {
        if (!this.renderer) {
            return;
        }
        const width = this.view.width() || 1;
        const height = this.view.height() || 1;
        // Resizing clears and reallocates the drawing buffer: only when the view's size changed.
        if (width !== this.size.width || height !== this.size.height) {
            this.size = { width, height };
            this.camera.aspect = width / height;
            this.camera.updateProjectionMatrix();
            this.renderer.setSize(width, height);
            if (this.labelRenderer) {
                this.labelRenderer.setSize(width, height);
            }
        }
        this.renderer.render(this.scene, this.camera);
        if (this.labelRenderer) {
            this.labelRenderer.render(this.scene, this.camera);
        }
    }

    readConfig(map) {
        this.applyValues(map);
        if (!this.cameraPlaced) {
            this.placeCamera();
        }
    }

    onConfigChanged(changes) {
        this.applyValues(changes);
        return false;
    }

    get changed() {
        return 0;
    }

    set changed(value) {
        this.changes = 0;
    }

    addUrlParams() {}

    addConfig() {}

    clearAllErrors() {}

    clean() {
        clearInterval(this.redraw);
        this.redraw = null;
        window.removeEventListener('threeJsThemeChange', this.onTheme);
        if (this.controls) {
            this.controls.dispose();
        }
        if (this.renderer) {
            this.renderer.dispose();
        }
        this.hideLabels.clean();
        this.element.remove();
    }
}
InstallationVisualization.STYLES = Object.freeze({
    default: Object.freeze({ length: 0.15, thickness: 0.03, opacity: 1 }),
    origin: Object.freeze({ length: 0.45, thickness: 0.0225, opacity: 0.55 }),
    aiding: Object.freeze({ length: 0.23, thickness: 0.015, opacity: 0.65 }),
});

// One aiding measurement frame: error tracking, translation and rotation, read from and written to its entry of
// the frames map. Its widgets see the entry under a key of their own.
class InertialAidingFrame extends GenericWidgetContainer {
    constructor(parent, id) {
        super(InertialAidingFrame.ENTRY, parent, `Frame ${id}`, `ic-aiding-frame-${id}`, null, true, true,
              (values) => InertialAidingFrame.summary(values.get(InertialAidingFrame.ENTRY)));
        this.frameId = id;
        const key = InertialAidingFrame.ENTRY;
        const meters = inertialUnit('displacement_meters');
        const radians = inertialUnit('angDisplacement_radians');
        this.addWidget(key, new CheckboxWidget(key, this, 'Enable Frame Error Tracking', `${this.id}-tracking`,
                                               'enableErrorTracking'));
        this.addWidget(key, new NumberUnitInputRow(key, this, 'Translation', `${this.id}-translation`,
            ['x', 'y', 'z'].map((axis) => ({ id: `translation_${axis}`, label: `${axis.toUpperCase()}:`, unit: meters,
                                             step: 0.1 })),
            { validation: (values) => Utils.offsetValidation_mag10_valuesMap(values) }));
        this.rotation = new InputFormatSwitcher(key, this, 'Rotation', `${this.id}-rotation`, null, true, false, null,
                                                { selectorLabel: 'Format:', width: '200px' });
        this.rotation.addWidget(1, new NumberUnitInputRow(key, this.rotation, '', `${this.id}-euler`,
            ['roll', 'pitch', 'yaw'].map((axis) => ({ id: `euler_${axis}`, label: `${axis[0].toUpperCase()}${axis.slice(1)}:`,
                                                      unit: radians, step: 0.1 })),
            { validation: (values) => Utils.eulerValidation(values) }), 'Euler Angles');
        this.rotation.addWidget(2, new NumberUnitInputRow(key, this.rotation, '', `${this.id}-quaternion`,
            ['w', 'x', 'y', 'z'].map((axis) => ({ id: `quat_${axis}`, label: `${axis.toUpperCase()}:`, step: 0.1 })),
            { validation: (values) => Utils.quaternionValidation_valuesMap(values) }), 'Quaternion');
        this.addWidget(key, this.rotation);
    }

    static summary(frame) {
        if (!frame || frame.translation_x === undefined) {
            return ['Cannot generate summary.'];
        }
        const two = (v) => Number(v).toFixed(2);
        const rotation = Number(frame.format) === 1
            ? `Euler Angles (${[frame.euler_roll, frame.euler_pitch, frame.euler_yaw].map(two).join(', ')})`
            : `Quaternion (${[frame.quat_w, frame.quat_x, frame.quat_y, frame.quat_z].map(two).join(', ')})`;
        return [`Error Tracking: ${frame.enableErrorTracking ? 'Enabled' : 'Disabled'}`,
                `Translation: ( ${[frame.translation_x, frame.translation_y, frame.translation_z].map(two).join(', ')} )`,
                `Rotation: ${rotation}`];
    }

    addUrlParams() {}

    // The selected format is the user's: a read does not change it.
    readFrame(frame) {
        super.readConfig(new Map([[InertialAidingFrame.ENTRY, frame]]));
    }

    frameValue(force) {
        if (!force && this.changed === 0) {
            return null;
        }
        const values = new Map();
        super.addConfig(values, true);
        return { ...values.get(InertialAidingFrame.ENTRY), format: this.rotation.currentFormat };
    }

    getValues() {
        const value = this.frameValue(true);
        return new Map([[InertialAidingFrame.ENTRY, value]]);
    }
}
InertialAidingFrame.ENTRY = 'frame';

class InertialAidingReferenceFrames extends GenericWidgetContainer {
    // A modal body passes its own sensor and feature record and has no title or help.
    constructor(parent, modal = null) {
        const key = InertialCommands.AIDING_FRAME_CONFIG;
        const features = modal ? modal.features : parent.features;
        super(key, parent, modal ? null : 'Aiding Measurement Frames', 'ic-aiding-ref-frame',
              modal ? null : InertialAidingReferenceFrames.help(features));
        if (modal) {
            this.features = modal.features;
            this.sensor = modal.sensor;
        }
        this.frames = [];
        for (let id = 1; id <= (this.features.maxAidingRefFrameId || 0); ++id) {
            this.frames.push(this.addWidget(id, new InertialAidingFrame(this, id)));
        }
    }

    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.AIDING_FRAME_CONFIG);
    }

    static help(features) {
        const c = InertialCommands;
        const commands = [c.AIDING_POS_ECEF, c.AIDING_POS_LLH, c.AIDING_HEIGHT_ABOVE_ELLIPSOID, c.AIDING_VEL_ECEF,
                          c.AIDING_VEL_NED, c.AIDING_VEL_BODY_FRAME, c.AIDING_HEADING_TRUE, c.AIDING_MAGNETIC_FIELD,
                          c.AIDING_PRESSURE].filter((command) => !features || GenericConfig.supports(features, command));
        const labels = (typeof VEXA_LABELS !== 'undefined' && VEXA_LABELS.GyxTypes && VEXA_LABELS.GyxTypes.Command) || {};
        const used = commands.length === 0 ? '' : '<br><br><i>Used with aiding measurement commands:</i>' +
            commands.map((command) => `<br>${labels[command] ?? ''} ${GyxDevice.formatGyxDescriptorStr(command)}`).join('');
        return inertialHelp('Configure Aiding Measurement Frames', `Set the transformation and rotation values for ` +
                            `each external aiding measurement relative to the vehicle frame.${used}`, [c.AIDING_FRAME_CONFIG]);
    }

    addUrlParams(keys) {
        keys.push(this.configKey);
    }

    readConfig(map) {
        const value = GenericConfig.readValue(map, this.configKey);
        if (GenericConfig.isMap(value)) {
            for (const frame of this.frames) {
                if (value.has(frame.frameId)) {
                    frame.readFrame(value.get(frame.frameId));
                }
            }
        }
        this.updateHeaderError();
    }

    // A frame whose widgets changed is written whole.
    addConfig(changes, force = false) {
        const frames = new Map();
        for (const frame of this.frames) {
            const value = frame.frameValue(force);
            if (value) {
                frames.set(frame.frameId, value);
            }
        }
        if (frames.size > 0) {
            changes.set(this.configKey, frames);
        }
    }

    changedNames() {
        return this.frames.filter((frame) => frame.changed > 0).map((frame) => `${this.name} ${frame.name}`);
    }
}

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

// A widget that can also stand alone (sensor ranges, aiding frames) in a dialog of its own, away from the
// configuration screen: it reads its keys from the device, offers "Apply" only while something changed and no
// input is in error, and writes its changes in one configuration write.
class InertialConfigModalForm {
    // notices: { applied: [title, text], failed: [title, text] }
    constructor(sensor, features, Widget, notices = {}) {
        this.sensor = sensor;
        this.features = features;
        this.notices = notices;
        this.content = jQuery('<div class="inertial-config inertial-config-modal-form"></div>');
        this.widget = new Widget(this, { sensor, features });
        this.okButton = jQuery();
    }

    // The child widgets ask their parent to settle after every edit.
    verifyConfig() {
        this.okButton.prop('disabled', !this.canApply);
    }

    get canApply() {
        return Number(this.widget.changed) > 0 && this.widget.errorCount === 0;
    }

    read() {
        const keys = [];
        this.widget.addUrlParams(keys);
        return this.sensor.api_getConfig([...new Set(keys)]).then((map) => {
            this.widget.readConfig(map);
            this.verifyConfig();
            return map;
        });
    }

    changes() {
        const changes = new Map();
        this.widget.addConfig(changes);
        return changes;
    }

    apply() {
        return this.sensor.api_setConfig(InertialConfigManager.generateConfigXdr(this.changes())).then(() => {
            this.widget.changed = 0;
            return this.read();
        });
    }

    // Reads, shows the dialog, writes on "Apply"; resolves true once written, false when cancelled or failed.
    open(title) {
        const failed = (error) => {
            const [heading, text] = this.notices.failed || ['Apply Failed', ''];
            Utils.createGritterError(heading, text || Utils.escapeHtml(String((error && error.message) || error || '')));
            return false;
        };
        return this.read().then(() => {
            const shown = quennix.configArea.showConfirmModal(title, this.content, 'Apply', 'Cancel');
            const dialog = quennix.configArea.confirmDialog;
            this.okButton = dialog ? dialog.find('.confirm-ok') : jQuery();
            this.verifyConfig();
            return shown.then(() => this.apply().then(() => {
                const [heading, text] = this.notices.applied || ['Settings Applied', 'Settings have been updated.'];
                Utils.createGritterSuccess(heading, text);
                return true;
            }, failed), () => false);
        }, failed).finally(() => this.clean());
    }

    clean() {
        if (typeof this.widget.clean === 'function') {
            this.widget.clean();
        }
    }
}

InertialSensorRangeConfig.openModal = (sensor, features) => new InertialConfigModalForm(
    sensor, features, InertialSensorRangeConfig, {
        applied: ['Sensor Ranges Updated', ''],
        failed: ['Failed to Update Sensor Ranges', 'The device sensor ranges could not be updated.'] })
    .open('Set Sensor Ranges');
InertialAidingReferenceFrames.openModal = (sensor, features) => new InertialConfigModalForm(
    sensor, features, InertialAidingReferenceFrames).open('Aiding Measurement Frames');
