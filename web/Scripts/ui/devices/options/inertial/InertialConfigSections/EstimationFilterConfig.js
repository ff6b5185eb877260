// The "Estimation Filter" tab of the inertial configuration screen, and the installation groups (sensor to vehicle
// offset and rotation, antenna offsets, the reference point lever arm) with the one-shot commands that make the
// device capture a value itself (gyro bias, magnetometer auto-calibration, orientation tare).
'use strict';

function efCommandLabel(key) {
    const labels = (typeof VEXA_LABELS !== 'undefined' && VEXA_LABELS.GyxTypes && VEXA_LABELS.GyxTypes.Command) || {};
    return typeof labels[key] === 'string' ? labels[key] : GenericConfig.hex(key);
}

function efHelp(title, text, commands) {
    return GyxDevice.formatGyxTooltip(title, text, commands);
}

function efOffsetRow(parent, key, title, id, help = null) {
    return new NumberUnitInputRow(key, parent, title, id, inertialXyzEntries('displacement_meters', { step: 0.1 }),
                                  { validation: (values) => Utils.offsetValidation_mag10_valuesMap(values), helpHtml: help });
}

// ---- one-shot commands ----

class InertialConfigEfCaptureGyroBias extends AutoConfigWidget {
    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.CAP_GYRO_BIAS);
    }

    constructor(parent, affected) {
        super(InertialCommands.CAP_GYRO_BIAS, parent, 'Capture Gyro Bias', 'ic-capture-gyro-bias');
        this.affected = affected;
        this.duration = new NumberUnitInputRow(null, this, 'Sampling Duration', 'ic-capture-gyro-bias-duration', [{
            id: 'seconds', label: '', unitText: 's', default: 20, step: 1,
            upper: GenericLimits.atMost(30), lower: GenericLimits.atLeast(1) }], { validation: ({ seconds }) => ({
            isValid: Number.isInteger(InertialConfigEfCaptureGyroBias.milliseconds(seconds)),
            invalidReason: 'The sampling duration must be a whole number of milliseconds.' }) });
        this.controls.append(this.duration.element);
        this.addTooltip(this.configKey, 'Sample sensor for specified interval to initialize orientation and estimate gyro ' +
                        'bias error. This estimate will be automatically written to the Gyro Bias vector.', ['Gyro Bias'],
                        null, ['The device must be stationary while this command is run.']);
    }

    verifyConfig() {
        this.button.prop('disabled', this.duration.errorCount > 0);
    }

    timeInputValue() {
        return this.duration.getValues().seconds;
    }

    // Only the devices that stay busy while they sample make the page wait.
    pauseAfterRun() {
        const manager = GenericConfig.manager(this);
        const model = manager && manager.vexaInfo ? String(manager.vexaInfo.modelName ?? manager.vexaInfo.modelNumber ?? '')
            : '';
        return model.includes('EY7');
    }

    // The device takes whole milliseconds; a finer duration is refused rather than rounded. Seconds times 1000
    // can miss a whole number by a binary fraction, which 15 digits take away.
    static milliseconds(seconds) {
        return Number((Number(seconds) * 1000).toPrecision(15));
    }

    writePayload(xdr) {
        xdr.writeUint(InertialConfigEfCaptureGyroBias.milliseconds(this.timeInputValue()));
    }

    affectedWidgets() {
        return this.affected;
    }
}

class InertialConfigEfCaptureMagnetometerAutoCal extends AutoConfigWidget {
    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.EF_MAG_CAPTURE_AUTO_CAL);
    }

    constructor(parent, affected) {
        super(InertialCommands.EF_MAG_CAPTURE_AUTO_CAL, parent, 'Capture Auto Mag Calibration', 'ic-capture-mag-auto-cal');
        this.affected = affected;
        this.addTooltip(this.configKey, 'Capture the current magnetometer hard and soft iron auto-calibration values and ' +
                        'write them to the fixed calibration coefficients.', affected.map((widget) => widget.name), [
            'Hard and soft iron auto-calibration enabled in the estimation control flags.',
            '"Use Magnetometer" selected for heading update control.',
            'The estimation filter running with a valid attitude.'],
                        ['Subject the device to its expected use conditions for about 10 minutes first.']);
    }

    affectedWidgets() {
        return this.affected;
    }
}

class InertialConfigEfTareOrientation extends AutoConfigWidget {
    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.EF_TARE_ORIENT);
    }

    constructor(parent, section) {
        super(InertialCommands.EF_TARE_ORIENT, parent, 'Tare Orientation', 'ic-tare-orientation', { buttonText: 'Tare' });
        this.section = section;
        this.addTooltip(this.configKey, 'Capture the device\u2019s current orientation and write it to the Sensor to ' +
                        'Vehicle Frame Transformation angles.', ['Sensor to Vehicle Frame Rotation'],
                        ['The estimation filter running with a valid attitude output.']);
    }

    writePayload(xdr) {
        for (let axis = 0; axis < 3; ++axis) {
            xdr.writeBool(true);
        }
    }

    affectedNames() {
        return ['Sensor to Vehicle Frame Rotation'];
    }

    affectedWidgets() {
        return this.section ? [...this.section.widgets] : [];
    }
}

// ---- installation groups ----

class ICEFMountingSetup extends GenericWidgetContainer {
    constructor(parent) {
        const c = InertialCommands;
        super(null, parent, 'Mounting Setup', 'ic-ef-mounting-setup', null, true, true);
        const supports = (key) => GenericConfig.supports(this.features, key);
        if (supports(c.EF_SENS_VEHIC_FRAME_OFFSET)) {
            this.addWidget(c.EF_SENS_VEHIC_FRAME_OFFSET, efOffsetRow(this, c.EF_SENS_VEHIC_FRAME_OFFSET,
                efCommandLabel(c.EF_SENS_VEHIC_FRAME_OFFSET), 'ic-ef-sensor-vehicle-offset',
                efHelp(null, 'Set the sensor to vehicle frame offset, expressed in the sensor frame.',
                       [c.EF_SENS_VEHIC_FRAME_OFFSET])));
        }
        const rotations = [c.EF_SENS_VEHIC_FRAME_ROTATION_EULER, c.EF_SENS_VEHIC_FRAME_ROTATION_QUAT,
                           c.EF_SENS_VEHIC_FRAME_ROTATION_DCM];
        if (rotations.some(supports)) {
            const rotation = new InputFormatSwitcher(c.EF_SENS_VEHIC_FRAME_ROTATION_EULER, this,
                                                     'Sensor to Vehicle Frame Rotation', 'ic-ef-rotation',
                                                     efHelp(null, 'All formats update the same value stored on the device. ' +
                                                            'On apply the current Euler, quaternion and DCM values are ' +
                                                            'read back; they may be adjusted on save but are ' +
                                                            'functionally equivalent.', rotations));
            InertialRotationFormats.add(rotation, { euler: rotations[0], quaternion: rotations[1], dcm: rotations[2] },
                                        'ic-ef-rotation');
            this.rotation = this.addWidget(c.EF_SENS_VEHIC_FRAME_ROTATION_EULER, rotation);
        }
        if (InertialConfigEfTareOrientation.applicable(this.features)) {
            this.tare = this.addWidget('tare', new InertialConfigEfTareOrientation(this, parent));
        }
        if (supports(c.EF_ANTENNA_OFFSET)) {
            const title = supports(c.AIDING_FRAME_CONFIG) ? 'NMEA Frame Offset' : efCommandLabel(c.EF_ANTENNA_OFFSET);
            this.addWidget(c.EF_ANTENNA_OFFSET, efOffsetRow(this, c.EF_ANTENNA_OFFSET, title, 'ic-ef-antenna-offset',
                efHelp(null, 'Set the sensor to GNSS antenna offset, expressed in the sensor frame.<br><br><i>Possibly ' +
                       'affected measurements:</i><br>Internal GNSS<br>NMEA input (via main port or GPIO)<br>' +
                       efCommandLabel(c.EF_EXTERN_GNSS_UPDATE), [c.EF_ANTENNA_OFFSET])));
        }
    }

    static applicable(features) {
        const c = InertialCommands;
        return [c.EF_ANTENNA_OFFSET, c.EF_SENS_VEHIC_FRAME_OFFSET, c.EF_SENS_VEHIC_FRAME_ROTATION_EULER,
                c.EF_SENS_VEHIC_FRAME_ROTATION_DCM, c.EF_SENS_VEHIC_FRAME_ROTATION_QUAT]
            .some((key) => GenericConfig.supports(features, key));
    }
}

class ICEFRefPointLeverArmOffset extends GenericWidgetContainer {
    constructor(parent) {
        const key = InertialCommands.EF_LEVER_ARM_OFFSET_REF;
        const help = efHelp(null, 'The reference point lever arm moves the estimated LLH position, NED velocity, ECEF ' +
                            'position, ECEF velocity and NED relative position to the vehicle reference point.', [key]);
        super(key, parent, 'Vehicle Reference Point Lever Arm', 'ic-ef-ref-point-lever-arm', help, true, true);
        this.addWidget(key, efOffsetRow(this, key, '', 'ic-ef-ref-point-lever-arm-offset'));
    }

    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.EF_LEVER_ARM_OFFSET_REF);
    }
}

// One offset row per GNSS receiver; the baseline between antennas 1 and 2 must be usable.
class ICEFMultiAntennaOffset extends GenericWidgetContainer {
    constructor(parent) {
        const key = InertialCommands.EF_MULTI_ANTENNA_OFFSET;
        super(key, parent, efCommandLabel(key), 'ic-ef-multi-antenna-offset', null, true, true);
        this.baselineMessage = '';
        this.baselineElement = jQuery('<div class="input-error-message"></div>').hide();
        for (const receiver of this.features.gnssReceivers || []) {
            this.addWidget(receiver.id, efOffsetRow(this, receiver.id, `GNSS Antenna ${receiver.id} Offset`,
                                                    `ic-ef-antenna-${receiver.id}-offset`));
        }
        this.element.append(this.baselineElement);
    }

    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.EF_MULTI_ANTENNA_OFFSET) &&
            features.gnssReceivers && features.gnssReceivers.size > 0;
    }

    // The rows read the key's map as theirs: receiver id to vector.
    readConfig(map) {
        const value = GenericConfig.readValue(map, this.configKey);
        if (GenericConfig.isMap(value)) {
            super.readConfig(value);
        }
        // What the device holds is shown as it is: only an edit is checked, so stored offsets never block
        // the other settings.
        this.showBaseline(true);
    }

    addConfig(changes, force = false) {
        const offsets = new Map();
        for (const [receiver, rows] of this.widgets) {
            if (force || rows.some((row) => Number(row.changed) > 0)) {
                offsets.set(receiver, rows[0].getValues());
            }
        }
        if (offsets.size > 0) {
            changes.set(this.configKey, offsets);
        }
    }

    addUrlParams(keys) {
        keys.push(this.configKey);
    }

    static baselineValid(first, second) {
        const squared = (vector) => vector.reduce((sum, v) => sum + v * v, 0);
        if (squared(first) === 0 || squared(second) === 0) {
            return true;
        }
        const baseline = second.map((v, i) => Utils.fixed(v - first[i], 4));
        const length = Utils.fixed(squared(baseline), 4);
        return length >= 0.25 * 0.25 && length <= 5 * 5;
    }

    checkBaseline() {
        const rows = [1, 2].map((id) => (this.widgets.get(id) || [])[0]);
        let valid = true;
        if (rows.every(Boolean) && rows.some((row) => Number(row.changed) > 0)) {
            const vector = (row) => ['x', 'y', 'z'].map((id) => Number(row.field(id).text));
            valid = ICEFMultiAntennaOffset.baselineValid(vector(rows[0]), vector(rows[1]));
        }
        this.showBaseline(valid);
    }

    showBaseline(valid) {
        this.errors = valid ? 0 : 1;
        this.baselineMessage = valid ? '' : 'The baseline vector between the antennas must be between 0.25 and 5 meters.';
        this.baselineElement.text(this.baselineMessage).toggle(!valid);
    }

    verifyConfig() {
        this.checkBaseline();
        super.verifyConfig();
    }
}

// ---- estimation filter groups ----

// Labels of the enumerations this tab offers, by value.
const EF_LABELS = Object.freeze({
    headingAlignment: { 1: 'Dual-Antenna GNSS', 2: 'GNSS Kinematic', 4: 'Magnetometer Heading', 8: 'External Heading' },
    referenceFrame: { 1: 'Earth-Centered, Earth-Fixed', 2: 'LLH, NED', 3: 'Local' },
    vehicleMode: { 1: 'Portable', 2: 'Automotive', 3: 'Airborne', 4: 'Airborne (High G)' },
    geographicSource: { 1: 'None', 2: 'World Magnetic Model', 3: 'Manual' },
    adaptiveMode: { 0: 'Disabled', 1: 'Manual Adaptive', 2: 'Auto Adaptive' },
    filterLevel: { 0: 'Off', 1: 'Conservative', 2: 'Moderate', 3: 'Aggressive' },
    aidingSource: { 0: 'GNSS Position and Velocity Aiding', 1: 'GNSS Heading Aiding', 2: 'Altimeter Aiding',
                    3: 'Odometer Aiding', 4: 'Magnetometer Aiding', 5: 'External Heading Aiding',
                    6: 'External Altimeter Aiding', 7: 'External Magnetometer Aiding', 8: 'Body Frame Velocity Aiding' },
    estimationControl: [[1, 'gyroBias', 'Enable Gyro Bias Estimation'], [2, 'accelBias', 'Enable Accel Bias Estimation'],
                        [4, 'gyroSF', 'Enable Gyro Scale Factor Estimation'],
                        [8, 'accelSF', 'Enable Accel Scale Factor Estimation'],
                        [16, 'gnssAnt', 'Enable GNSS Antenna Offset Estimation'],
                        [32, 'hardIron', 'Enable Hard Iron Auto Calibration'],
                        [64, 'softIron', 'Enable Soft Iron Auto Calibration']],
});

// The GNSS source labels of the constants document, else the value.
function efGnssSourceLabel(value) {
    const labels = (typeof VEXA_LABELS !== 'undefined' && VEXA_LABELS.InertialTypes &&
        VEXA_LABELS.InertialTypes.GNSS_Source) || {};
    return labels[value] ?? `Source ${value}`;
}

function efOptions(values, labels) {
    return [...values].map(Number).sort((a, b) => a - b).map((value) => ({ id: value, text: labels[value] ?? String(value) }));
}

// Position labels by reference frame: LLH/NED in degrees and metres, others all in metres.
function efApplyReferenceFrame(frame, positionRow, velocityRow, ids) {
    const llh = Number(frame) === 2;
    const degrees = inertialUnit('angDisplacement_degrees');
    const meters = inertialUnit('displacement_meters');
    positionRow.updateUnits(llh ? degrees : meters, ids.slice(0, 2));
    positionRow.updateUnits(meters, ids.slice(2));
    positionRow.updateLabels(Object.fromEntries(ids.map((id, i) => [id, llh ? ['Lat: ', 'Long: ', 'Height: '][i]
        : ['X: ', 'Y: ', 'Z: '][i]])));
    if (velocityRow) {
        velocityRow.updateLabels(Object.fromEntries(['velocityX', 'velocityY', 'velocityZ'].map(
            (id, i) => [id, llh ? ['North: ', 'East: ', 'Down: '][i] : ['X: ', 'Y: ', 'Z: '][i]])));
    }
}

// 1: how the filter initialises its attitude, position and velocity.
class ICEFInitializationConfig extends GenericWidgetContainer {
    constructor(parent) {
        const key = InertialCommands.EF_INITIALIZATION_CONFIG;
        super(key, parent, 'Initialization Configuration', 'ic-ef-initialization-config');
        const refresh = () => this.applyChain();
        const box = (id, label, inverted = false) => {
            const widget = new CheckboxWidget(key, this, label, `ic-ef-init-${id}`, id, { onChange: refresh });
            widget.inverted = inverted;
            if (inverted) {
                InvertedCheckbox.wrap(widget);
            }
            return this.addWidget(key, widget);
        };
        this.autoInitialize = box('autoInitialize', 'Auto-Initialize Filter');
        this.autoHeading = box('manualHeading', 'Auto-Initialize Heading', true);
        const methods = BitfieldSelectWidget.optionsFromVexaLabelsEnum(EF_LABELS.headingAlignment)
            .filter((option) => ((this.features.headingAligmentMethodsBitfield ?? 0) & option.value) !== 0);
        this.alignment = this.addWidget(key, new BitfieldSelectWidget(key, this, 'Heading Alignment Method',
                                                                      'ic-ef-init-alignment', 'autoHeadingAlignmentMethod',
                                                                      methods, null));
        this.autoAttitude = box('manualAttitude', 'Auto-Initialize Pitch and Roll', true);
        const degrees = inertialUnit('angDisplacement_degrees');
        this.attitude = this.addWidget(key, new NumberUnitInputRow(key, this, 'Initial Attitude', 'ic-ef-init-attitude', [
            { id: 'heading', label: 'Heading:', unit: degrees }, { id: 'pitch', label: 'Pitch:', unit: degrees },
            { id: 'roll', label: 'Roll:', unit: degrees }]));
        this.autoPosition = box('manualPositionVelocity', 'Auto-Initialize Position and Velocity', true);
        this.frame = this.addWidget(key, new DropdownOptionSelect(key, this, 'Reference Frame: ', 'ic-ef-init-frame',
            efOptions(Object.keys(EF_LABELS.referenceFrame), EF_LABELS.referenceFrame), 'referenceFrame',
            { onChange: () => this.relabel() }));
        // The position travels in doubles, but the device's command holds floats: it is checked as floats.
        this.position = this.addWidget(key, new NumberUnitInputRow(key, this, 'Position', 'ic-ef-init-position', [
            { id: 'positionX', label: 'Latitude:', unit: degrees },
            { id: 'positionY', label: 'Longitude:', unit: degrees },
            { id: 'positionZ', label: 'Height:', unit: inertialUnit('displacement_meters') }]));
        const mps = inertialUnit('velocity_metersPerSec');
        this.velocity = this.addWidget(key, new NumberUnitInputRow(key, this, 'Velocity', 'ic-ef-init-velocity', [
            { id: 'velocityX', label: 'North:', unit: mps }, { id: 'velocityY', label: 'East:', unit: mps },
            { id: 'velocityZ', label: 'Down:', unit: mps }]));
    }

    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.EF_INITIALIZATION_CONFIG);
    }

    // Auto heading locks auto pitch/roll on, which locks auto position/velocity on.
    applyChain() {
        this.autoAttitude.setEnabled(true);
        this.autoPosition.setEnabled(true);
        if (this.autoHeading.value) {
            this.autoAttitude.setChecked(true);
            this.autoAttitude.setEnabled(false);
        }
        if (this.autoAttitude.value) {
            this.autoPosition.setChecked(true);
            this.autoPosition.setEnabled(false);
        }
        this.alignment.element.toggle(this.autoHeading.value);
        this.attitude.element.toggle(!(this.autoHeading.value && this.autoAttitude.value));
        if (this.autoAttitude.value) {
            this.attitude.disableFields(['pitch', 'roll']);
            this.attitude.enableFields(['heading']);
        } else {
            this.attitude.enableFields();
        }
        const manualPosition = !this.autoPosition.value;
        for (const widget of [this.frame, this.position, this.velocity]) {
            widget.element.toggle(manualPosition);
        }
    }

    relabel() {
        efApplyReferenceFrame(this.frame.value, this.position, this.velocity, ['positionX', 'positionY', 'positionZ']);
    }

    readConfig(map) {
        super.readConfig(map);
        if (map.has(this.configKey)) {
            this.relabel();
        }
        this.applyChain();
    }

    onConfigChanged(changes) {
        if (changes.has(this.configKey)) {
            this.relabel();
        }
        return false;
    }

    showHide() {
        this.applyChain();
    }
}

// A check box whose stored flag means the opposite of what it shows.
const InvertedCheckbox = Object.freeze({
    wrap(widget) {
        const read = widget.readConfig.bind(widget);
        widget.readConfig = (map) => {
            const value = GenericConfig.readValue(map, widget.configKey, widget.valueKey);
            if (value !== undefined) {
                read(new Map([[widget.configKey, { [widget.valueKey]: !value }]]));
            }
        };
        widget.addConfig = (changes) => GenericConfig.writeValue(changes, widget.configKey, widget.valueKey, !widget.value);
    },
});

// A group built from kit widgets of single keys: every key the device supports gets its widgets.
class EFKeyedGroup extends GenericWidgetContainer {
    static keys() {
        return [];
    }

    static applicable(features) {
        return this.keys().some((key) => GenericConfig.supports(features, key));
    }

    supports(key) {
        return GenericConfig.supports(this.features, key);
    }
}

// 2
class InertialConfigEfAutoInitializationControl extends EFKeyedGroup {
    static keys() {
        return [InertialCommands.EF_AUTO_INIT_CTRL];
    }

    constructor(parent) {
        const key = InertialCommands.EF_AUTO_INIT_CTRL;
        super(key, parent, 'Auto-Initialization Control', 'ic-ef-auto-init');
        this.addWidget(key, new CheckboxWidget(key, this, 'Auto-Initialize Estimation Filter', 'ic-ef-auto-init-enabled'));
    }
}

// 3: GNSS source, heading update sources, pitch/roll and altitude aiding.
class ICEFAidingControl extends EFKeyedGroup {
    static keys() {
        const c = InertialCommands;
        return [c.EF_GNSS_SRC_CTRL, c.EF_HEADING_UPDATE_CTRL, c.EF_PITCH_ROLL_AID_CTRL, c.EF_ALTITUDE_AID_CTRL];
    }

    constructor(parent) {
        const c = InertialCommands;
        super(null, parent, 'Aiding Control', 'ic-ef-aiding-control');
        if (this.supports(c.EF_GNSS_SRC_CTRL)) {
            this.gnss = this.addWidget(c.EF_GNSS_SRC_CTRL, new DropdownOptionSelect(c.EF_GNSS_SRC_CTRL, this, 'GNSS Source',
                'ic-ef-gnss-source', [...(this.features.supportedGnssSources || [])].map((value) => ({
                    id: value, text: efGnssSourceLabel(value) })), null, { width: '200px' }));
        }
        if (this.supports(c.EF_HEADING_UPDATE_CTRL)) {
            this.heading = this.addWidget(c.EF_HEADING_UPDATE_CTRL, new EFHeadingUpdateControl(this));
        }
        if (this.supports(c.EF_PITCH_ROLL_AID_CTRL)) {
            this.pitchRoll = this.addWidget(c.EF_PITCH_ROLL_AID_CTRL, new CheckboxWidget(
                c.EF_PITCH_ROLL_AID_CTRL, this, 'Gravity Vector Aiding', 'ic-ef-pitch-roll-aiding'));
        }
        if (this.supports(c.EF_ALTITUDE_AID_CTRL)) {
            this.altitude = this.addWidget(c.EF_ALTITUDE_AID_CTRL, new CheckboxWidget(
                c.EF_ALTITUDE_AID_CTRL, this, 'Pressure Altimeter', 'ic-ef-altitude-aiding', null, { checked: true }));
        }
    }

    addUrlParams(keys) {
        const c = InertialCommands;
        keys.push(c.EF_GNSS_SRC_CTRL);
        if (this.heading) {
            this.heading.addUrlParams(keys);
        }
        for (const key of [c.EF_PITCH_ROLL_AID_CTRL, c.EF_ALTITUDE_AID_CTRL]) {
            if (this.supports(key)) {
                keys.push(key);
            }
        }
    }

    // The source, pitch/roll and altitude keys always go together; the heading key only when it changed itself.
    addConfig(changes) {
        const c = InertialCommands;
        changes.set(c.EF_GNSS_SRC_CTRL, this.gnss ? this.gnss.value : 1);
        changes.set(c.EF_PITCH_ROLL_AID_CTRL, this.pitchRoll ? this.pitchRoll.value : false);
        changes.set(c.EF_ALTITUDE_AID_CTRL, this.altitude ? this.altitude.value : false);
        if (this.heading && Number(this.heading.changed) > 0) {
            this.heading.addConfig(changes);
        }
    }
}

// Heading update sources: radios when every allowed combination holds one source, check boxes otherwise.
class EFHeadingUpdateControl extends NodeConfigWidget {
    constructor(parent) {
        super(InertialCommands.EF_HEADING_UPDATE_CTRL, parent, 'Heading', 'ic-ef-heading-update');
        const option = VEXA.InertialTypes.HeadingUpdateEnableOption;
        this.combinations = [...(this.features.headingUpdateOptions || [])].map((set) => new Set(set));
        const order = [option.INTERNAL_MAGNETOMETER, option.INTERNAL_GNSS_ALL, option.EXTERNAL_MESSAGES, option.NONE];
        const offered = [];
        for (const combination of this.combinations) {
            for (const source of order.filter((entry) => combination.has(entry))) {
                if (!offered.includes(source)) {
                    offered.push(source);
                }
            }
        }
        this.checkboxes = this.combinations.some((combination) => combination.size > 1);
        this.sources = this.checkboxes ? offered.filter((source) => source !== option.NONE) : offered;
        const labels = new Map([[option.NONE, 'None'], [option.INTERNAL_MAGNETOMETER, 'Use Magnetometer'],
                                [option.INTERNAL_GNSS_ALL, 'Use GNSS Velocity Vector'],
                                [option.EXTERNAL_MESSAGES, 'Use External Heading Messages']]);
        this.fields = new Map([[option.INTERNAL_MAGNETOMETER, ['magnetometer', 'useInternalMagnetometer']],
                               [option.INTERNAL_GNSS_ALL, ['velocity', 'useInternalGNSSVelocityVector']],
                               [option.EXTERNAL_MESSAGES, ['externalMessage', 'useExternalHeadingMessages']]]);
        this.element = jQuery('<div class="heading-update-control"></div>').attr('id', this.id);
        this.element.append(jQuery('<label class="control-label"></label>').addClass(this.errorDisplayClass).text('Heading'));
        this.errorElement = jQuery('<div class="input-error-message"></div>').hide();
        this.options = this.sources.map((source) => {
            const settings = { label: labels.get(source), checked: false, onChange: () => this.userChange() };
            const control = this.checkboxes ? new QnCheckbox(this.element, settings)
                : new QnRadio(this.element, `${this.id}-radio`, String(source), settings);
            return { source, control };
        });
        this.element.append(this.errorElement);
        this.initial = null;
        this.message = '';
        GenericConfig.attach(parent, this.element);
    }

    selected() {
        return this.options.filter((entry) => entry.control.isChecked()).map((entry) => entry.source);
    }

    // With check boxes an option stays offered while some allowed combination holds it with what is selected.
    validate() {
        this.errors = 0;
        if (!this.checkboxes) {
            return;
        }
        const selected = this.selected();
        for (const entry of this.options) {
            const others = selected.filter((source) => source !== entry.source);
            const allowed = this.combinations.some((combination) =>
                combination.has(entry.source) && others.every((source) => combination.has(source)));
            if (allowed) {
                entry.control.setEnabled(true);
                entry.control.validate();
            } else if (entry.control.isChecked()) {
                entry.control.setEnabled(true);
                entry.control.invalidate();
                this.errors = 1;
            } else {
                entry.control.setEnabled(false);
                entry.control.validate();
            }
        }
        this.message = this.errors > 0 ? 'Invalid selection.' : '';
        this.errorElement.text(this.message).toggle(this.errors > 0);
    }

    userChange() {
        this.validate();
        GenericConfig.verifyParent(this);
    }

    readConfig(map) {
        const value = GenericConfig.readValue(map, this.configKey);
        if (value === undefined) {
            return;
        }
        const none = VEXA.InertialTypes.HeadingUpdateEnableOption.NONE;
        let any = false;
        for (const entry of this.options) {
            const names = this.fields.get(entry.source);
            const on = names ? Boolean(value[names[1]]) : false;
            entry.control.setChecked(on);
            any = any || on;
        }
        if (!any) {
            const noneEntry = this.options.find((entry) => entry.source === none);
            if (noneEntry) {
                noneEntry.control.setChecked(true);
            }
        }
        this.initial = this.selected().join(',');
        this.validate();
    }

    get changed() {
        return this.initial === null || this.selected().join(',') !== this.initial ? 1 : 0;
    }

    set changed(value) {
        if (value === 0) {
            this.initial = this.selected().join(',');
        }
    }

    addConfig(changes) {
        const selected = this.selected();
        const value = {};
        for (const [source, [name]] of this.fields) {
            value[name] = selected.includes(source);
        }
        changes.set(this.configKey, value);
    }

    clearAllErrors() {
        this.errors = 0;
        this.errorElement.hide();
    }

    clean() {
        for (const entry of this.options) {
            entry.control.clean();
        }
        this.element.remove();
    }
}

// 4
class InertialConfigEfVehicleDynamicsMode extends EFKeyedGroup {
    static keys() {
        return [InertialCommands.EF_VEHIC_DYNAMICS_MODE];
    }

    constructor(parent) {
        const key = InertialCommands.EF_VEHIC_DYNAMICS_MODE;
        super(key, parent, 'Vehicle Dynamics Mode', 'ic-ef-vehicle-dynamics');
        this.mode = this.addWidget(key, new DropdownOptionSelect(key, this, 'Mode: ', 'ic-ef-vehicle-mode',
            efOptions(this.features.vehicleModeTypes || [], EF_LABELS.vehicleMode), null,
            { width: '12em', onChange: () => this.updateHelp() }));
        this.help = jQuery('<div class="vehicle-mode-help"></div>');
        this.mode.element.append(this.help);
    }

    static modeHelp(mode) {
        const rows = {
            1: ['Applications with low acceleration', '12,000 m', '310 m/s', '50 m/s'],
            2: ['Low vertical acceleration, wheeled-vehicle dynamics', '6,000 m', '84 m/s', '15 m/s'],
            3: ['Airborne application up to 2 Gs', '50,000 m', '250 m/s', '100 m/s'],
            4: ['Airborne application up to 4 Gs', '50,000 m', '250 m/s', '100 m/s'],
        };
        const [use, altitude, horizontal, vertical] = rows[mode] || ['', '', '', ''];
        return [`${EF_LABELS.vehicleMode[mode] ?? ''}`, `Use: ${use}`, `Altitude Limits: ${altitude}`,
                `Horizontal: ${horizontal}`, `Vertical: ${vertical}`];
    }

    updateHelp() {
        this.help.empty().append(InertialConfigEfVehicleDynamicsMode.modeHelp(this.mode.value)
            .map((line) => jQuery('<div></div>').text(line)));
    }

    readConfig(map) {
        super.readConfig(map);
        this.updateHelp();
    }
}

// 5
class ICEFFixedLocationReference extends EFKeyedGroup {
    static keys() {
        return [InertialCommands.EF_SET_REF_POSITION];
    }

    constructor(parent) {
        const key = InertialCommands.EF_SET_REF_POSITION;
        super(key, parent, 'Fixed Location Reference', 'ic-ef-fixed-location');
        const degrees = inertialUnit('angDisplacement_degrees');
        this.location = new NumberUnitInputRow(key, this, '', 'ic-ef-fixed-location-values', [
            { id: 'latitude', label: 'Latitude:', unit: degrees, double: true },
            { id: 'longitude', label: 'Longitude:', unit: degrees, double: true },
            { id: 'altitude', label: 'Altitude:', unit: inertialUnit('displacement_meters'), double: true }]);
        this.enabled = this.addWidget(key, new CheckboxWidget(key, this, 'Enable fixed location reference for WMM and WGS',
                                                              'ic-ef-fixed-location-enabled', 'enabled',
                                                              { onChange: () => this.showHide() }));
        this.addWidget(key, this.location);
        this.content.append(this.location.element);
    }

    addUrlParams(keys) {
        keys.push(this.configKey);
    }

    showHide() {
        this.location.element.toggle(this.enabled.value);
    }

    readConfig(map) {
        super.readConfig(map);
        this.showHide();
    }
}

// 6
class ICEFRelativePositionConfig extends EFKeyedGroup {
    static keys() {
        return [InertialCommands.EF_RELATIVE_POSITION_REF];
    }

    constructor(parent) {
        const key = InertialCommands.EF_RELATIVE_POSITION_REF;
        super(key, parent, 'Relative Position Reference', 'ic-ef-relative-position');
        this.auto = this.addWidget(key, new CheckboxWidget(key, this, 'Auto Configure', 'ic-ef-relative-auto', 'autoConfig',
                                                           { onChange: () => this.showHide() }));
        this.frame = this.addWidget(key, new DropdownOptionSelect(key, this, 'Reference Frame: ', 'ic-ef-relative-frame',
            efOptions(Object.keys(EF_LABELS.referenceFrame), EF_LABELS.referenceFrame), 'referenceFrame',
            { onChange: () => this.relabel() }));
        const degrees = inertialUnit('angDisplacement_degrees');
        this.position = this.addWidget(key, new NumberUnitInputRow(key, this, '', 'ic-ef-relative-values', [
            { id: 'x', label: 'Latitude:', unit: degrees, double: true },
            { id: 'y', label: 'Longitude:', unit: degrees, double: true },
            { id: 'z', label: 'Height:', unit: inertialUnit('displacement_meters'), double: true }]));
    }

    relabel() {
        efApplyReferenceFrame(this.frame.value, this.position, null, ['x', 'y', 'z']);
    }

    showHide() {
        const manual = !this.auto.value;
        this.frame.element.toggle(manual);
        this.position.element.toggle(manual);
    }

    get errorCount() {
        return this.auto.value ? 0 : super.errorCount;
    }

    set errorCount(value) {
        super.errorCount = value;
    }

    readConfig(map) {
        super.readConfig(map);
        if (map.has(this.configKey)) {
            this.relabel();
        }
        this.showHide();
    }

    onConfigChanged(changes) {
        if (changes.has(this.configKey)) {
            this.relabel();
        }
        return false;
    }
}

// 7
class EFBiasEstimationControl extends EFKeyedGroup {
    static keys() {
        return [InertialCommands.EF_BIAS_EST_CTRL];
    }

    constructor(parent) {
        const key = InertialCommands.EF_BIAS_EST_CTRL;
        super(key, parent, 'Estimation Control', 'ic-ef-estimation-control');
        const offered = this.features.estimationControlOptions || new Set();
        for (const [value, id, label] of EF_LABELS.estimationControl) {
            if (offered.has(value)) {
                this.addWidget(key, new CheckboxWidget(key, this, label, `ic-ef-estimation-${id}`, id));
            }
        }
    }

    // Options the device does not offer are written off.
    addConfig(changes, force = false) {
        super.addConfig(changes, force);
        if (changes.has(this.configKey)) {
            for (const [, id] of EF_LABELS.estimationControl) {
                if (changes.get(this.configKey)[id] === undefined) {
                    GenericConfig.writeValue(changes, this.configKey, id, false);
                }
            }
        }
    }
}

// 8
class InertialConfigEfZeroUpdateControl extends EFKeyedGroup {
    static keys() {
        return [InertialCommands.EF_ZERO_VEL_UPDATE_CTRL, InertialCommands.EF_ZERO_ANG_RATE_UPDATE_CTRL];
    }

    constructor(parent) {
        super(null, parent, 'Zero Update (ZUPT) Controls', 'ic-ef-zupt');
        this.pairs = [];
        const units = [['velocity_metersPerSec', 'Enable velocity ZUPT', 'velocity'],
                       ['angVelocity_radiansPerSec', 'Enable angular rate ZUPT', 'angular-rate']];
        InertialConfigEfZeroUpdateControl.keys().forEach((key, i) => {
            if (!this.supports(key)) {
                return;
            }
            const [unit, label, idPart] = units[i];
            const threshold = new NumberUnitInputRow(key, this, '', `ic-ef-zupt-${idPart}-threshold`, [
                { id: 'threshold', label: 'Threshold:', unit: inertialUnit(unit), lower: GenericLimits.atLeast(0) }]);
            const box = new CheckboxWidget(key, this, label, `ic-ef-zupt-${idPart}`, 'enabled',
                                           { onChange: (on) => threshold.element.toggle(on) });
            this.content.append(threshold.element);
            this.addWidget(key, box);
            this.addWidget(key, threshold);
            this.pairs.push({ box, threshold });
        });
    }

    // Both keys are written whenever the group changed.
    addConfig(changes, force = false) {
        super.addConfig(changes, force || this.changed > 0);
    }

    showHide() {
        for (const { box, threshold } of this.pairs) {
            threshold.element.toggle(box.value);
        }
    }

    readConfig(map) {
        super.readConfig(map);
        this.showHide();
    }
}

// 9
class ICEFKinematicConstraints extends EFKeyedGroup {
    static keys() {
        return [InertialCommands.EF_VERTICAL_GYRO_CONSTRAINT, InertialCommands.EF_WHEELED_VEHICLE_CONSTRAINT];
    }

    constructor(parent) {
        super(null, parent, 'Kinematic Constraints', 'ic-ef-kinematic-constraints');
        for (const key of ICEFKinematicConstraints.keys().filter((k) => this.supports(k))) {
            this.addWidget(key, new CheckboxWidget(key, this, `Enable ${efCommandLabel(key)}`, `ic-ef-constraint-${key}`, null,
                                                   { helpHtml: efHelp(efCommandLabel(key), '', [key]) }));
        }
    }
}

// 10
class ICEFAntennaCalControl extends EFKeyedGroup {
    static keys() {
        return [InertialCommands.EF_GNSS_ANTENNA_LEVER_ARM_CAL];
    }

    constructor(parent) {
        const key = InertialCommands.EF_GNSS_ANTENNA_LEVER_ARM_CAL;
        super(key, parent, 'GNSS Antenna Lever Arm Calibration', 'ic-ef-antenna-cal');
        const maximum = new NumberUnitInputRow(key, this, '', 'ic-ef-antenna-cal-max', [{
            id: 'maxOffsetError', label: 'Maximum Offset Error:', unit: inertialUnit('displacement_meters'), default: 0.1,
            step: 0.1, upper: GenericLimits.atMost(0.5), lower: GenericLimits.atLeast(0) }], { sigDigits: 6 });
        this.enabled = this.addWidget(key, new CheckboxWidget(key, this, 'Enable Lever Arm Error Tracking',
                                                              'ic-ef-antenna-cal-enabled', 'enabled',
                                                              { onChange: (on) => maximum.element.toggle(on) }));
        this.maximum = this.addWidget(key, maximum);
        this.content.append(maximum.element);
    }

    showHide() {
        this.maximum.element.toggle(this.enabled.value);
    }

    readConfig(map) {
        super.readConfig(map);
        this.showHide();
    }
}

// 11: declination, inclination and field magnitude sources, with a manual value.
class InertialConfigEfGeographicSource extends EFKeyedGroup {
    static keys() {
        const c = InertialCommands;
        return [c.EF_DECLINATION_SRC, c.EF_INCLINATION_SRC, c.EF_FIELD_MAGNITUDE_SRC];
    }

    constructor(parent) {
        const c = InertialCommands;
        super(null, parent, 'Geographic Sources', 'ic-ef-geographic-sources');
        this.rows = [];
        for (const key of InertialConfigEfGeographicSource.keys().filter((k) => this.supports(k))) {
            const allowed = (this.features.geographicSourceOptions && this.features.geographicSourceOptions.get(key)) || [];
            const magnitude = key === c.EF_FIELD_MAGNITUDE_SRC;
            const value = new NumberUnitInputRow(key, this, '', `ic-ef-geo-${key}-value`, [{
                id: 'fixed', label: 'Value:',
                unit: inertialUnit(magnitude ? 'magneticFlux_gauss' : 'angDisplacement_radians'),
                upper: GenericLimits.atMost(magnitude ? 1 : 3.1415926),
                lower: GenericLimits.atLeast(magnitude ? 0.1 : -3.1415926) }]);
            const warning = jQuery('<div class="alert alert-warning geo-warning"></div>').text('Requires location!');
            const source = new DropdownOptionSelect(key, this, efCommandLabel(key), `ic-ef-geo-${key}`,
                                                    efOptions(allowed, EF_LABELS.geographicSource), 'source',
                                                    { width: '13em', onChange: () => this.showHide() });
            source.element.append(warning);
            this.content.append(value.element);
            this.addWidget(key, source);
            this.addWidget(key, value);
            this.rows.push({ source, value, warning });
        }
    }

    showHide() {
        for (const { source, value, warning } of this.rows) {
            warning.toggle(source.value === 2);
            value.element.toggle(source.value === 3);
        }
    }

    // A hidden value cannot hold the group back.
    get errorCount() {
        return this.rows.reduce((sum, { source, value }) => sum + (source.value === 3 ? value.errorCount : 0), 0);
    }

    set errorCount(value) {
        super.errorCount = value;
    }

    addConfig(changes, force = false) {
        super.addConfig(changes, force || this.changed > 0);
    }

    readConfig(map) {
        super.readConfig(map);
        this.showHide();
    }
}

// 12: one block per adaptive measurement key.
class InertialConfigEfAdaptiveMeasurements extends EFKeyedGroup {
    static keys() {
        const c = InertialCommands;
        return [c.EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE, c.EF_MAG_MAGNITUDE_ERR_ADAPT_MEASURE,
                c.EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE];
    }

    constructor(parent) {
        const c = InertialCommands;
        super(null, parent, 'Adaptive Measurements', 'ic-ef-adaptive-measurements');
        this.blocks = [];
        const labels = new Map([[c.EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE, 'Gravity Error:'],
                                [c.EF_MAG_MAGNITUDE_ERR_ADAPT_MEASURE, 'Magnetometer Magnitude Error:'],
                                [c.EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE, 'Magnetometer Dip Angle Error:']]);
        const accel = inertialUnit('accel_mPerSec2');
        const gauss = inertialUnit('magneticFlux_gauss');
        for (const key of InertialConfigEfAdaptiveMeasurements.keys().filter((k) => this.supports(k))) {
            const dip = key === c.EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE;
            const modes = [...(this.features.adaptiveMeasurementModes || [])].filter((mode) => !(dip && mode === 2));
            const mode = new DropdownOptionSelect(key, this, labels.get(key), `ic-ef-adaptive-${key}`,
                                                  efOptions(modes, EF_LABELS.adaptiveMode), 'mode',
                                                  { width: '13em', onChange: () => this.showHide() });
            const inputUnit = dip ? inertialUnit('angDisplacement_radians') : accel;
            const outputUnit = key === c.EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE ? accel : gauss;
            const above0 = GenericLimits.above(0);
            const inputEntries = [{ id: 'lowPassFilterCutoff', label: 'Bandwidth:', unit: inertialUnit('freq_hertz'),
                                    lower: above0 }];
            if (!dip) {
                inputEntries.push({ id: 'lowLimit', label: 'Low Limit:', unit: inputUnit });
            }
            inputEntries.push({ id: 'highLimit', label: 'High Limit:', unit: inputUnit });
            const range = new NumberUnitInputRow(key, this, 'Input Range', `ic-ef-adaptive-${key}-range`, inputEntries, {
                validation: (values) => ({
                    isValid: values.lowLimit === undefined || values.highLimit === undefined ||
                        values.highLimit > values.lowLimit,
                    invalidReason: 'The input range low limit must be below the high limit.' }) });
            const outputEntries = [{ id: 'minUncertainty', label: 'Minimum:', unit: outputUnit, lower: above0 }];
            if (!dip) {
                outputEntries.push({ id: 'lowUncertainty', label: 'Low Limit:', unit: outputUnit, lower: above0 });
            }
            outputEntries.push({ id: 'highUncertainty', label: 'High Limit:', unit: outputUnit, lower: above0 });
            const output = new NumberUnitInputRow(key, this, 'Output Uncertainty', `ic-ef-adaptive-${key}-output`,
                                                  outputEntries);
            this.content.append(range.element, output.element);
            this.addWidget(key, mode);
            this.addWidget(key, range);
            this.addWidget(key, output);
            this.blocks.push({ key, mode, range, output });
        }
    }

    manual(block) {
        return block.mode.value === 1;
    }

    showHide() {
        for (const block of this.blocks) {
            block.range.element.toggle(this.manual(block));
            block.output.element.toggle(this.manual(block));
        }
    }

    get errorCount() {
        return this.blocks.reduce((sum, block) => sum + (this.manual(block)
            ? block.range.errorCount + block.output.errorCount : 0), 0);
    }

    set errorCount(value) {
        super.errorCount = value;
    }

    // Fields without an input (the dip angle's low limits) go as zeros.
    addConfig(changes, force = false) {
        for (const block of this.blocks) {
            if (force || [block.mode, block.range, block.output].some((widget) => Number(widget.changed) > 0)) {
                changes.set(block.key, { mode: 0, lowPassFilterCutoff: 0, lowLimit: 0, highLimit: 0, lowUncertainty: 0,
                                         highUncertainty: 0, minUncertainty: 0 });
                for (const widget of [block.mode, block.range, block.output]) {
                    widget.addConfig(changes);
                }
            }
        }
    }

    readConfig(map) {
        super.readConfig(map);
        this.showHide();
    }
}

// 13
class InertialConfigEfAdaptiveFilterOptions extends EFKeyedGroup {
    static keys() {
        return [InertialCommands.EF_ADAPTIVE_FILTER_OPTIONS];
    }

    constructor(parent) {
        const key = InertialCommands.EF_ADAPTIVE_FILTER_OPTIONS;
        super(key, parent, 'Adaptive Filter Options', 'ic-ef-adaptive-filter');
        this.level = this.addWidget(key, new DropdownOptionSelect(key, this, 'Adaptive Filtering Level: ',
            'ic-ef-adaptive-filter-level', efOptions(this.features.adaptiveFilterLevels || [], EF_LABELS.filterLevel),
            'level', { onChange: () => this.showHide() }));
        this.timeLimit = this.addWidget(key, new NumberUnitInputRow(key, this, '', 'ic-ef-adaptive-filter-time', [{
            id: 'timeLimit', label: 'Time Limit:', unitText: '', default: 1, step: 1, lower: GenericLimits.atLeast(0),
            integer: 'uint16' }]));
    }

    showHide() {
        this.timeLimit.element.toggle(Boolean(this.features.supportsTimeLimitFilterLevels) && this.level.value !== 0);
    }

    readConfig(map) {
        super.readConfig(map);
        this.showHide();
    }
}

// 14, 15, 16 and 18: rows of noise values, every value above 0 unless said.
class EFNoiseGroup extends EFKeyedGroup {
    // rows: [key, title, ids, unit name or null, limited, matrix]
    constructor(parent, title, id, rows) {
        super(null, parent, title, id);
        for (const [key, rowTitle, ids, unit, limited, matrix] of rows) {
            if (!this.supports(key)) {
                continue;
            }
            const lower = limited ? GenericLimits.above(0) : null;
            if (matrix) {
                this.addWidget(key, new NumberInputMatrix(key, this, rowTitle, `${id}-${key}`, 3, 3,
                                                          { unit: unit ? inertialUnit(unit) : null, lower }));
            } else {
                this.addWidget(key, new NumberUnitInputRow(key, this, rowTitle, `${id}-${key}-${ids[0]}`, ids.map((field) => ({
                    id: field, label: ids.length > 1 ? `${field.slice(-1).toUpperCase()}:` : '',
                    unit: unit ? inertialUnit(unit) : null, lower }))));
            }
        }
    }
}

class ICEFMeasurementNoise extends EFNoiseGroup {
    static keys() {
        const c = InertialCommands;
        return [c.EF_MAG_NOISE_STD_DEV, c.EF_GRAVITY_NOISE_STD_DEV, c.EF_PRESS_ALT_NOISE_STD_DEV];
    }

    constructor(parent) {
        const c = InertialCommands;
        super(parent, 'Measurement Noise', 'ic-ef-measurement-noise', [
            [c.EF_MAG_NOISE_STD_DEV, 'Magnetometer Noise', ['x', 'y', 'z'], 'magneticFlux_gauss', true],
            [c.EF_GRAVITY_NOISE_STD_DEV, 'Gravity Noise', ['x', 'y', 'z'], 'accel_g', true],
            [c.EF_PRESS_ALT_NOISE_STD_DEV, 'Pressure Altitude Noise', ['noise'], 'displacement_meters', true]]);
    }
}

class ICEFAccelProcessNoise extends EFNoiseGroup {
    static keys() {
        return [InertialCommands.EF_ACCEL_WHT_NSE_STD_DEV, InertialCommands.EF_ACCEL_BIAS_MODEL_PARAMS];
    }

    constructor(parent) {
        const c = InertialCommands;
        super(parent, 'Accelerometer Process Noise', 'ic-ef-accel-noise', [
            [c.EF_ACCEL_WHT_NSE_STD_DEV, 'Accelerometer Noise', ['x', 'y', 'z'], 'accel_mPerSec2', true],
            [c.EF_ACCEL_BIAS_MODEL_PARAMS, 'Accel Bias Noise', ['noiseX', 'noiseY', 'noiseZ'], 'accel_mPerSec2', true],
            [c.EF_ACCEL_BIAS_MODEL_PARAMS, 'Accel Bias Beta', ['betaX', 'betaY', 'betaZ'], null, false]]);
    }
}

class ICEFGyroProcessNoise extends EFNoiseGroup {
    static keys() {
        return [InertialCommands.EF_GYRO_WHT_NSE_STD_DEV, InertialCommands.EF_GYRO_BIAS_MODEL_PARAMS];
    }

    constructor(parent) {
        const c = InertialCommands;
        super(parent, 'Gyroscope Process Noise', 'ic-ef-gyro-noise', [
            [c.EF_GYRO_WHT_NSE_STD_DEV, 'Gyroscope Noise', ['x', 'y', 'z'], 'angVelocity_radiansPerSec', true],
            [c.EF_GYRO_BIAS_MODEL_PARAMS, 'Gyro Bias Noise', ['noiseX', 'noiseY', 'noiseZ'], 'angVelocity_radiansPerSec', true],
            [c.EF_GYRO_BIAS_MODEL_PARAMS, 'Gyro Bias Beta', ['betaX', 'betaY', 'betaZ'], null, false]]);
    }
}

class ICEFMagProcessNoise extends EFNoiseGroup {
    static keys() {
        return [InertialCommands.EF_HARD_IRON_OFFSET_PROCESS_NOISE, InertialCommands.EF_SOFT_IRON_OFFSET_PROCESS_NOISE];
    }

    constructor(parent) {
        const c = InertialCommands;
        super(parent, 'Mag Process Noise', 'ic-ef-mag-noise', [
            [c.EF_HARD_IRON_OFFSET_PROCESS_NOISE, 'Hard Iron Offset Noise', ['x', 'y', 'z'], 'magneticFlux_gauss', true],
            [c.EF_SOFT_IRON_OFFSET_PROCESS_NOISE, 'Soft Iron Matrix Noise', null, null, true, true]]);
    }
}

// 17: one check box per aiding source; only the boxes the user changed are written.
class InertialConfigEfAidingSource extends EFKeyedGroup {
    static keys() {
        return [InertialCommands.EF_AIDING_MEASUREMENT_ENABLE];
    }

    constructor(parent) {
        const key = InertialCommands.EF_AIDING_MEASUREMENT_ENABLE;
        super(key, parent, 'Aiding Source Enable', 'ic-ef-aiding-sources');
        for (const source of this.features.aidingMeasurementOptions || []) {
            this.addWidget(source, new CheckboxWidget(key, this, EF_LABELS.aidingSource[source] ?? `Source ${source}`,
                                                      `ic-ef-aiding-source-${source}`, source));
        }
    }

    addConfig(changes, force = false) {
        for (const widget of this.allWidgets()) {
            if (force || Number(widget.changed) > 0) {
                widget.addConfig(changes);
            }
        }
    }
}

class ICEstimationFilterSection extends InertialConfigSection {
    constructor(parent) {
        super(parent, 'Estimation Filter', 'inertial-config-estimation-filter', [
            ICEFInitializationConfig, InertialConfigEfAutoInitializationControl, ICEFAidingControl,
            InertialConfigEfVehicleDynamicsMode, ICEFFixedLocationReference, ICEFRelativePositionConfig,
            EFBiasEstimationControl, InertialConfigEfZeroUpdateControl, ICEFKinematicConstraints, ICEFAntennaCalControl,
            InertialConfigEfGeographicSource, InertialConfigEfAdaptiveMeasurements, InertialConfigEfAdaptiveFilterOptions,
            ICEFMeasurementNoise, ICEFAccelProcessNoise, ICEFGyroProcessNoise, InertialConfigEfAidingSource,
            ICEFMagProcessNoise]);
    }
}

// ---- the filter initialisation screen's widgets ----

// The newest point of a polled field's qualifier: field -> qualifier -> points, taken by collected time.
function efNewest(data, field, qualifier) {
    const byQualifier = data ? data[field] : undefined;
    const points = byQualifier ? [...(byQualifier[qualifier] || [])] : [];
    if (points.length === 0) {
        return undefined;
    }
    return points.reduce((best, point) => (Number(point.collectedTime) > Number(best.collectedTime) ? point : best));
}

// The "Correct the ... above." summary the screen and the initial-values widget share.
function efCorrectMessage(errors) {
    return `Correct the ${errors === 1 ? 'issue' : `${errors} issues`} above.`;
}

// A device request from a button: the button spins; failures re-verify (invalid configuration) or show.
function efButtonRequest(button, request, screen) {
    button.prop('disabled', true).addClass('spinning');
    return request().then((result) => {
        button.prop('disabled', false).removeClass('spinning');
        return result;
    }, (error) => {
        button.prop('disabled', false).removeClass('spinning');
        const codes = typeof QuennixError !== 'undefined' ? QuennixError.API_ERROR_CODES : {};
        if (error && (error.apiErrorCode === codes.VexaInvalidConfig || error.apiErrorCode === codes.VexaInvalidNodeConfig)) {
            GenericConfig.verifyParent({ parent: screen });
        } else {
            Utils.createGritterError('Request Failed', Utils.escapeHtml(error && error.message ? error.message : String(error)));
        }
        return null;
    });
}

function efListedFields(features, dataClass) {
    const category = [...((features && features.supportedCategories) || [])].find(
        (entry) => entry.inertialCategory === dataClass);
    return category ? category.channelFields : new Set();
}

const EF_FIELDS = Object.freeze({ STATUS: 0x8210, LLH: 0x8201, EULER: 0x8205, CLASS: 0x82 });
const EF_QUALIFIERS = Object.freeze({ FILTER_STATE: 51, FLAGS: 37, LATITUDE: 14, LONGITUDE: 15, HEIGHT_ELLIPSOID: 16,
                                      HEIGHT_MSL: 17, ROLL: 6, PITCH: 7, YAW: 8 });
const EF_STATE_INIT = 1;

// A state widget of the initialisation screen: polled data come through the sensor's subscriber set.
class EFStateWidget extends GenericWidgetContainer {
    constructor(parent, name, id) {
        super(null, parent, name, id);
        this.sensor = parent.sensor;
        if (this.polledFields().length > 0 && this.sensor && this.sensor.monitoredDataSubscribers) {
            this.sensor.monitoredDataSubscribers.add(this);
        }
    }

    polledFields() {
        return [];
    }

    updateUI() {}

    pollingFailed() {}

    addUrlParams() {}

    clean() {
        if (this.sensor && this.sensor.monitoredDataSubscribers) {
            this.sensor.monitoredDataSubscribers.delete(this);
        }
        super.clean();
    }
}

class ICEstimationFilterStatus extends EFStateWidget {
    constructor(parent) {
        super(parent, 'Filter Status', 'ic-ef-filter-status');
        const c = InertialCommands;
        this.model = parent.vexaInfo ? parent.vexaInfo.modelNumber : null;
        this.state = null;
        this.flags = null;
        this.autoInitialize = true;
        this.stateText = jQuery('<div class="ef-state"></div>').text('Polling status');
        this.flagsText = jQuery('<div class="ef-flags"></div>');
        this.flagsRow = jQuery('<div class="ef-flags-row"></div>').append(jQuery('<label></label>').text('Status Flags:'),
                                                                           this.flagsText).hide();
        this.resetButton = jQuery('<button type="button" class="btn btn-default ef-reset"></button>').text('Reset');
        this.resetButton.on('click', () => this.reset());
        this.runButton = GenericConfig.supports(this.features, c.EF_RUN_FILTER)
            ? jQuery('<button type="button" class="btn btn-default ef-run"></button>').text('Initialize') : null;
        if (this.runButton) {
            this.runButton.on('click', () => this.run());
        }
        this.content.append(jQuery('<div class="ef-state-row"></div>').append(jQuery('<label></label>').text('Status:'),
                                                                               this.stateText),
                            this.flagsRow, jQuery('<div class="ef-buttons"></div>').append(this.resetButton, this.runButton));
    }

    static applicable(features) {
        const c = InertialCommands;
        return efListedFields(features, EF_FIELDS.CLASS).has(EF_FIELDS.STATUS) ||
            GenericConfig.supports(features, c.EF_RESET_FILTER) || GenericConfig.supports(features, c.EF_RUN_FILTER);
    }

    polledFields() {
        return efListedFields(this.features, EF_FIELDS.CLASS).has(EF_FIELDS.STATUS) ? [EF_FIELDS.STATUS] : [];
    }

    updateUI(data) {
        // The push carries values as text.
        const number = (point) => (point && point.value !== null && point.value !== '' && typeof point.value !== 'boolean'
            ? Number(point.value) : NaN);
        const state = number(efNewest(data, EF_FIELDS.STATUS, EF_QUALIFIERS.FILTER_STATE));
        const flags = number(efNewest(data, EF_FIELDS.STATUS, EF_QUALIFIERS.FLAGS));
        if (!Number.isFinite(state) || !Number.isFinite(flags)) {
            return false;
        }
        if (state === this.state && flags === this.flags) {
            return false;
        }
        const stateChanged = state !== this.state;
        this.state = state;
        this.flags = flags;
        this.draw();
        if (stateChanged) {
            this.changes = 1;
            this.verifyConfig();
        }
        return true;
    }

    draw() {
        const lookup = (name, value, bits) => Channel.statusValueLookup(this.model, name, value, bits, bits ? this.state : -1);
        const state = lookup('estFilterState', this.state, false);
        this.stateText.text(state ?? String(this.state));
        const lines = this.flags ? [].concat(lookup('estFilterStatusFlags', this.flags, true) ?? [String(this.flags)]) : [];
        this.flagsText.empty().append(lines.map((line) => jQuery('<div></div>').text(line)));
        this.flagsRow.toggle(lines.length > 0);
        this.updateRunWarning();
    }

    pollingFailed() {
        this.stateText.text('Unable to poll status');
        this.flagsRow.hide();
    }

    readConfig(map) {
        const init = GenericConfig.readValue(map, InertialCommands.EF_INITIALIZATION_CONFIG);
        if (init && init.autoInitialize !== undefined) {
            this.autoInitialize = Boolean(init.autoInitialize);
            this.updateRunWarning();
        }
    }

    addConfig(changes) {
        if (this.state !== null) {
            changes.set(EF_FIELDS.STATUS, this.state);
        }
    }

    onConfigApplied(changes) {
        const init = changes.get(InertialCommands.EF_INITIALIZATION_CONFIG);
        if (init !== undefined) {
            if (init && init.autoInitialize !== undefined) {
                this.autoInitialize = Boolean(init.autoInitialize);
            }
            if (this.state !== EF_STATE_INIT) {
                this.resetButton.addClass('btn-warning').attr('title', 'Configuration changes will not take effect until ' +
                    'the filter is reset. Apply the configuration, then reset the filter.')
                    .prepend(jQuery('<i class="icon icon-warning22 ef-reset-warning"></i>'));
            }
        }
        this.updateRunWarning();
    }

    get resetWarning() {
        return this.resetButton.hasClass('btn-warning');
    }

    clearResetWarning() {
        this.resetButton.removeClass('btn-warning').removeAttr('title').find('.ef-reset-warning').remove();
    }

    updateRunWarning() {
        if (!this.runButton) {
            return;
        }
        const warn = !this.autoInitialize && this.state === EF_STATE_INIT;
        this.runButton.toggleClass('btn-warning', warn);
        if (warn) {
            this.runButton.attr('title', 'The filter waits for a manual run command. "Initialize" runs it with the ' +
                                'configured initial values.');
        } else {
            this.runButton.removeAttr('title');
        }
    }

    reset() {
        return efButtonRequest(this.resetButton, () => this.sensor.api_resetFilter(), this.parent).then((result) => {
            if (result !== null) {
                Utils.createGritterSuccess('Estimation Filter Reset', 'The Inertial Node Estimation Filter has been reset.');
                this.clearResetWarning();
            }
        });
    }

    run() {
        return efButtonRequest(this.runButton, () => this.sensor.api_runFilter(), this.parent).then((result) => {
            if (result !== null) {
                Utils.createGritterSuccess('Run Estimation Filter', 'Run Estimation Filter successful.');
            }
        });
    }
}

class ICEFActualValues extends EFStateWidget {
    constructor(parent) {
        super(parent, 'Estimated Values', 'ic-ef-actual-values');
        const listed = efListedFields(this.features, EF_FIELDS.CLASS);
        this.cells = new Map();
        const row = (title, cells) => {
            const element = jQuery('<div class="ef-values-row"></div>').append(jQuery('<label></label>').text(title));
            for (const [key, label] of cells) {
                const value = jQuery('<span class="ef-value"></span>');
                this.cells.set(key, value);
                element.append(jQuery('<span class="ef-value-label"></span>').text(label), value);
            }
            this.content.append(element);
        };
        if (listed.has(EF_FIELDS.LLH)) {
            row('Position:', [['latitude', 'Latitude'], ['longitude', 'Longitude'], ['height', 'Height']]);
        }
        if (listed.has(EF_FIELDS.EULER)) {
            row('Attitude:', [['yaw', 'Heading/Yaw'], ['pitch', 'Pitch'], ['roll', 'Roll']]);
        }
    }

    static applicable(features) {
        const listed = efListedFields(features, EF_FIELDS.CLASS);
        return listed.has(EF_FIELDS.LLH) || listed.has(EF_FIELDS.EULER);
    }

    polledFields() {
        const listed = efListedFields(this.features, EF_FIELDS.CLASS);
        return [EF_FIELDS.LLH, EF_FIELDS.EULER].filter((field) => listed.has(field));
    }

    updateUI(data) {
        const Q = EF_QUALIFIERS;
        const show = (key, field, qualifier, format) => {
            const point = efNewest(data, field, qualifier);
            if (point && this.cells.has(key)) {
                this.cells.get(key).text(format(point.value));
            }
        };
        const fixed = (value) => Utils.precision(Number(value), 8);
        show('latitude', EF_FIELDS.LLH, Q.LATITUDE, (v) => `${fixed(v)}°`);
        show('longitude', EF_FIELDS.LLH, Q.LONGITUDE, (v) => `${fixed(v)}°`);
        show('height', EF_FIELDS.LLH, Q.HEIGHT_ELLIPSOID, (v) => `${fixed(v)} m`);
        show('height', EF_FIELDS.LLH, Q.HEIGHT_MSL, (v) => `${fixed(v)}`);
        show('roll', EF_FIELDS.EULER, Q.ROLL, (v) => `${fixed(v)} rad`);
        show('pitch', EF_FIELDS.EULER, Q.PITCH, (v) => `${fixed(v)} rad`);
        show('yaw', EF_FIELDS.EULER, Q.YAW, (v) => `${fixed(v)} rad`);
    }

    pollingFailed() {
        for (const cell of this.cells.values()) {
            cell.text('');
        }
    }
}

class ICEFSetInitialValues extends EFStateWidget {
    constructor(parent) {
        super(parent, 'Set Initial Attitude/Heading', 'ic-ef-set-initial-values');
        const c = InertialCommands;
        this.hasHeading = GenericConfig.supports(this.features, c.EF_INIT_HEADING);
        this.hasAttitude = GenericConfig.supports(this.features, c.EF_INIT_ATTITUDE);
        // With attitude but no heading command the heading input is shown too, so that no hidden 0 is sent.
        this.showHeading = this.hasHeading || this.hasAttitude;
        this.inputs = new Map();
        const input = (id, label) => {
            const field = jQuery('<input type="text" class="form-control" step="0.01">').val('0')
                .on('input change', () => this.userChange());
            this.inputs.set(id, field);
            this.content.append(jQuery('<div class="ef-initial-row"></div>').append(jQuery('<label></label>').text(label), field));
        };
        if (this.showHeading) {
            input('heading', 'Heading/Yaw (rad)');
        }
        if (this.hasAttitude) {
            input('pitch', 'Pitch (rad)');
            input('roll', 'Roll (rad)');
            this.useAccel = new QnCheckbox(this.content, { label: 'Use accelerometers to determine initial pitch and roll',
                                                           checked: false, onChange: () => this.userChange() });
        } else {
            this.useAccel = null;
        }
        this.message = jQuery('<div class="input-error-message"></div>').hide();
        this.button = jQuery('<button type="button" class="btn btn-primary ef-apply-initial"></button>')
            .text('Apply Initial Values').prop('disabled', true);
        this.button.on('click', () => this.apply());
        this.content.append(this.message, this.button);
        this.filterState = null;
        this.validate();
    }

    static applicable(features) {
        const c = InertialCommands;
        return GenericConfig.supports(features, c.EF_INIT_ATTITUDE) || GenericConfig.supports(features, c.EF_INIT_HEADING);
    }

    get accelerometers() {
        return Boolean(this.useAccel && this.useAccel.isChecked());
    }

    neededIds() {
        const ids = this.showHeading ? ['heading'] : [];
        if (this.hasAttitude && !this.accelerometers) {
            ids.push('pitch', 'roll');
        }
        return ids;
    }

    // Non-empty inputs that are checked: heading and roll within +-3.1415926, pitch within half of that.
    validate() {
        const limits = { heading: 3.1415926, roll: 3.1415926, pitch: 1.5707963 };
        const checked = this.neededIds();
        let errors = 0;
        for (const [id, field] of this.inputs) {
            const text = String(field.val() ?? '').trim();
            const value = Utils.numberOf(text);
            // Floats of the device: the whole text, a number a float holds.
            const bad = checked.includes(id) && text !== '' &&
                (Boolean(Utils.floatEntryMessage(text)) || Math.abs(value) > limits[id]);
            field.toggleClass('error', bad);
            errors += bad ? 1 : 0;
        }
        if (this.inputs.has('pitch')) {
            this.inputs.get('pitch').prop('disabled', this.accelerometers);
            this.inputs.get('roll').prop('disabled', this.accelerometers);
        }
        this.errors = errors;
        this.message.text(errors > 0 ? efCorrectMessage(errors) : '').toggle(errors > 0);
        const filled = checked.every((id) => Number.isFinite(Utils.numberOf(this.inputs.get(id).val())));
        this.filled = filled;
        this.button.prop('disabled', !(filled && errors === 0) || this.button.hasClass('spinning'));
        return errors;
    }

    userChange() {
        this.validate();
        this.verifyConfig();
    }

    get changed() {
        return this.filled ? 1 : 0;
    }

    set changed(value) {
        this.changes = value;
    }

    get errorCount() {
        return this.errors;
    }

    set errorCount(value) {
        this.errors = value;
    }

    addConfig() {}

    // Kept from the verify round, without acting on it.
    onConfigChanged(changes) {
        if (changes.has(EF_FIELDS.STATUS)) {
            this.filterState = changes.get(EF_FIELDS.STATUS);
        }
        return false;
    }

    initialChanges() {
        const c = InertialCommands;
        const number = (id) => Utils.numberOf(this.inputs.get(id).val());
        if ((!this.hasAttitude || this.accelerometers) && this.hasHeading) {
            return new Map([[c.EF_INIT_HEADING, number('heading')]]);
        }
        if (this.hasAttitude && !this.accelerometers) {
            return new Map([[c.EF_INIT_ATTITUDE, { pitch: number('pitch'), roll: number('roll'),
                                                   heading: this.showHeading ? number('heading') : 0 }]]);
        }
        return new Map();
    }

    apply() {
        const changes = this.initialChanges();
        if (changes.size === 0) {
            return Promise.resolve(null);
        }
        const body = InertialConfigManager.generateConfigXdr(changes);
        return efButtonRequest(this.button, () => this.sensor.api_setConfig(body), this.parent).then((result) => {
            if (result === null) {
                return null;
            }
            Utils.createGritterSuccess('Estimation Filter initialize settings applied',
                                       'The Inertial Node settings have been updated.');
            this.button.prop('disabled', true);
            this.changes = 0;
            this.verifyConfig();
            return changes;
        });
    }
}

// The external GNSS update: written whole under its key, from its own "Send" or by the external-measurements
// window, which supplies the time (and so hides the time row).
class ExternalGNSSUpdate extends GenericWidgetTable {
    constructor(parent, withSendButton = true) {
        const key = InertialCommands.EF_EXTERN_GNSS_UPDATE;
        super(key, parent, 'External GNSS Update', 'ic-ef-external-gnss-update', null, true, true);
        this.sensor = parent.sensor;
        this.withSend = withSendButton;
        const gps = Utils.currentGpsTime();
        const meters = inertialUnit('displacement_meters');
        const mps = inertialUnit('velocity_metersPerSec');
        const degrees = inertialUnit('angDisplacement_degrees');
        const row = (name, id, entries, sigDigits) => this.addWidget(key, new NumberUnitInputRow(key, this, name, id, entries,
                                                                                                 { sigDigits, tableRow: true }));
        const atLeast0 = GenericLimits.atLeast(0);
        this.timeRow = row('Time:', 'ic-ef-egu-time', [
            { id: 'week', label: 'Week:', default: gps.week, lower: atLeast0, step: 1 },
            { id: 'time', label: 'Time:', unitText: 's', default: gps.time, lower: atLeast0, double: true }], 20);
        const reference = ExternalGNSSUpdate.DEFAULT_POSITION;
        row('Position:', 'ic-ef-egu-position', [
            { id: 'latitude', label: 'Lat:', unit: degrees, default: reference.latitude, step: 0.000001,
              lower: GenericLimits.atLeast(-90), upper: GenericLimits.atMost(90), double: true },
            { id: 'longitude', label: 'Long:', unit: degrees, default: reference.longitude, step: 0.000001,
              lower: GenericLimits.atLeast(-180), upper: GenericLimits.atMost(180), double: true },
            { id: 'altitude', label: 'Alt:', unit: meters, default: reference.altitude, step: 0.000001, double: true }],
            12);
        row('', 'ic-ef-egu-position-unc', ['latUnc', 'longUnc', 'altUnc'].map((id, i) => ({
            id, label: i === 0 ? 'unc:' : '', unit: meters, default: 2.5, step: 0.05, lower: atLeast0 })), 4);
        row('Velocity:', 'ic-ef-egu-velocity', [
            { id: 'northVelocity', label: 'North:', unit: mps, default: 0, step: 0.1 },
            { id: 'eastVelocity', label: 'East:', unit: mps, default: 0, step: 0.1 },
            { id: 'downVelocity', label: 'Down:', unit: mps, default: 0, step: 0.1 }], 4);
        row('', 'ic-ef-egu-velocity-unc', ['northUnc', 'eastUnc', 'downUnc'].map((id, i) => ({
            id, label: i === 0 ? 'unc:' : '', unit: mps, default: 0.3, step: 0.05, lower: atLeast0 })), 4);
        this.sendButton = jQuery('<button type="button" class="btn btn-primary ef-egu-send"></button>').text('Send');
        this.sendButton.on('click', () => this.send());
        if (this.withSend) {
            this.content.append(this.sendButton);
        } else {
            this.timeRow.element.hide();
            this.sendButton.hide();
        }
    }

    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.EF_EXTERN_GNSS_UPDATE);
    }

    setCollapsed(collapsed) {
        super.setCollapsed(collapsed);
        this.sendButton.toggle(this.withSend && !collapsed);
        if (!this.withSend) {
            this.timeRow.element.hide();
        }
    }

    updateTime(gpsTime = null) {
        const time = gpsTime || Utils.currentGpsTime();
        this.timeRow.setValues({ week: time.week, time: time.time }, false);
        this.timeRow.markAllChanged();
    }

    addUrlParams() {}

    readConfig() {}

    get changed() {
        return 1;
    }

    set changed(value) {
        this.changes = value;
    }

    // Every field, always.
    addConfig(changes) {
        super.addConfig(changes, true);
    }

    verifyConfig() {
        this.sendButton.prop('disabled', this.errorCount > 0);
        super.verifyConfig();
    }

    send() {
        const changes = new Map();
        this.addConfig(changes);
        const body = InertialConfigManager.generateConfigXdr(new Map([[this.configKey, changes.get(this.configKey)]]));
        return efButtonRequest(this.sendButton, () => this.sensor.api_setConfig(body), this.parent).then((result) => {
            if (result !== null) {
                Utils.createGritterSuccess('Message Sent', 'The message has been sent.');
            }
            return result;
        });
    }
}
// A documented reference position: the origin of latitude, longitude and height.
ExternalGNSSUpdate.DEFAULT_POSITION = Object.freeze({ latitude: 0, longitude: 0, altitude: 0 });
