// The inertial configuration frame: the manager that reads the keys its widgets ask for in one GET, settles
// their changes into one change set and writes it in one POST, and the "Inertial Node Configuration" screen
// that hosts the tabs, their sidebar and the Apply button. The frame never knows what a setting means.
'use strict';

class InertialConfigManager {
    constructor(sensor, staticInfo = {}) {
        this.sensor = sensor;
        this.features = staticInfo.features || {};
        if (staticInfo.eventFeatures) {
            Object.assign(this.features, staticInfo.eventFeatures);
        }
        this.vexaInfo = staticInfo.vexaInfo || null;
        this.configChanges = new Map();
        this.widgets = new Map();
        this.readValues = new Map();
        this.suppressAppliedNotice = false;
    }

    get changed() {
        return [...this.widgets.values()].reduce((sum, widget) => sum + Number(widget.changed), 0);
    }

    get errorCount() {
        return [...this.widgets.values()].reduce((sum, widget) => sum + widget.errorCount, 0);
    }

    getVexaInfo() {
        return this.sensor.api_vexaInfo().then((info) => {
            this.vexaInfo = Object.seal({ ...info });
            return this.vexaInfo;
        });
    }

    // Merged into the record the widgets already hold.
    getFeatures() {
        return this.sensor.api_features().then((features) => Object.assign(this.features, features));
    }

    getEventFeatures() {
        return this.sensor.api_eventFeatures().then((features) => Object.assign(this.features, features));
    }

    registerWidget(widget) {
        this.widgets.set(widget.name, widget);
    }

    // Asked by a screen before it closes over changes not applied.
    confirmDiscard(modal) {
        if (this.changed > 0 && typeof modal === 'function') {
            return modal('Unsaved Changes', 'Are you sure you want to discard unsaved changes?', 'Discard', 'Keep Editing');
        }
        return Promise.resolve();
    }

    unregisterWidget(widget) {
        this.widgets.delete(widget.name);
    }

    // Reads the keys from the device, each once, and keeps what it read for the screen's life.
    getConfigKeys(keys) {
        return this.sensor.api_getConfig([...new Set(keys.map(Number))]).then((map) => {
            for (const [key, value] of map) {
                this.readValues.set(Number(key), value);
            }
            return map;
        });
    }

    // Keys read before on this screen come from what was read; only the others reach the device.
    cachedConfigKeys(keys) {
        const wanted = [...new Set(keys.map(Number))];
        const missing = wanted.filter((key) => !this.readValues.has(key));
        return (missing.length > 0 ? this.getConfigKeys(missing) : Promise.resolve(new Map())).then(() => new Map(
            wanted.filter((key) => this.readValues.has(key)).map((key) => [key, this.readValues.get(key)])));
    }

    getConfig() {
        const keys = [];
        for (const widget of this.widgets.values()) {
            widget.addUrlParams(keys);
        }
        if (keys.length === 0) {
            const text = 'No supported configuration options available';
            Utils.createGritterError('Configuration unavailable', text);
            return Promise.reject(new Error(text));
        }
        return this.cachedConfigKeys(keys).then((map) => {
            this.clearError();
            for (const widget of this.widgets.values()) {
                widget.readConfig(map);
            }
            this.verifyConfig();
            return map;
        });
    }

    // Settles the change set: widgets may react to each other's changes until none answers that it changed more.
    verifyConfig() {
        if (this.errorCount > 0) {
            return false;
        }
        this.clearError();
        let again = true;
        while (again) {
            this.configChanges = new Map();
            for (const widget of this.widgets.values()) {
                if (widget.errorCount === 0 && Number(widget.changed) > 0) {
                    widget.addConfig(this.configChanges);
                }
            }
            again = false;
            if (this.configChanges.size > 0) {
                for (const widget of this.widgets.values()) {
                    const answer = widget.onConfigChanged(this.configChanges);
                    if (typeof answer !== 'boolean') {
                        throw new Error('onConfigChanged must return boolean');
                    }
                    again = again || answer;
                }
            }
        }
        return this.configChanges.size > 0;
    }

    // The POST goes first; every changed widget's hook then sees its outcome, in registration order, and the
    // frame's own handling runs once all hooks have settled.
    applyConfig() {
        if (this.changed === 0 || this.widgets.size === 0) {
            return Promise.resolve();
        }
        // The settle below stops at a refused entry and would leave the change set of an earlier edit.
        if (this.errorCount > 0) {
            return Promise.reject(new Error('An entry is refused: correct it before applying.'));
        }
        // Settled here as well: a change set left from an earlier edit would write something else.
        this.verifyConfig();
        const changes = this.configChanges;
        const changedWidgets = [...this.widgets.values()].filter((widget) => Number(widget.changed) > 0);
        if (changes.size === 0) {
            return Promise.reject(new Error(`Nothing to write for: ${changedWidgets.map((w) => w.name).join(', ')}`));
        }
        const written = this.sensor.api_setConfig(InertialConfigManager.generateConfigXdr(changes));
        written.catch(() => undefined); // handled below, once the hooks have seen it
        const hooks = changedWidgets.reduce((chain, widget) => chain.then(
            () => Promise.resolve(widget.applyPromise(written, this.sensor)).catch(() => undefined)), Promise.resolve());
        return hooks.then(() => written).then(() => this.applyConfigHandler(changes, changedWidgets));
    }

    applyConfigHandler(changes, changedWidgets) {
        const names = [];
        for (const widget of changedWidgets) {
            if (typeof widget.changedNames === 'function') {
                names.push(...widget.changedNames());
            } else if (widget.name) {
                names.push(widget.name);
            }
        }
        // What was written and was read by this screen is read back, so the screen shows what the device holds.
        const reread = [...changes.keys()].map(Number).filter((key) => this.readValues.has(key));
        for (const widget of changedWidgets) {
            widget.changed = 0;
            widget.updateTabHeaderError();
        }
        for (const widget of this.widgets.values()) {
            widget.onConfigApplied(changes, reread);
        }
        this.clearError();
        this.configChanges = new Map();
        const keys = [...new Set(reread.map(Number))];
        const readBack = keys.length === 0 ? Promise.resolve(new Map()) : this.getConfigKeys(keys).then((map) => {
            for (const widget of this.widgets.values()) {
                widget.readConfig(map);
            }
            return map;
        });
        return readBack.then((map) => {
            if (!this.suppressAppliedNotice) {
                const text = names.length > 0
                    ? `Settings have been updated for:${names.map((n) => `<br>${Utils.escapeHtml(n)}`).join('')}`
                    : 'Settings have been updated.';
                Utils.createGritterSuccess('Settings Applied', text);
            }
            return map;
        });
    }

    saveAsStartup(cmdIds = null, saveAllDeviceSettings = false) {
        if (this.widgets.size === 0 && !saveAllDeviceSettings) {
            return Promise.resolve();
        }
        let ids = cmdIds;
        if (ids === null && !saveAllDeviceSettings) {
            ids = [];
            for (const widget of this.widgets.values()) {
                widget.addUrlParams(ids);
            }
            ids = [...new Set(ids)];
        }
        return this.sensor.api_saveSettingsAsStartup(ids).then(() => Utils.createGritterSuccess(
            'Settings Saved as Startup', 'The Inertial Node settings have saved as startup settings.'));
    }

    clearError() {
        for (const widget of this.widgets.values()) {
            widget.clearAllErrors();
        }
    }

    showHide() {
        for (const widget of this.widgets.values()) {
            widget.showHide();
        }
    }

    updateTabHeaderError() {
        for (const widget of this.widgets.values()) {
            widget.updateTabHeaderError();
        }
    }

    showError(error) {
        if (error instanceof QuennixError) {
            error.showError();
            return;
        }
        console.error(error);
        throw error;
    }

    clean() {
        for (const widget of this.widgets.values()) {
            if (typeof widget.clean === 'function') {
                widget.clean();
            }
        }
        this.widgets.clear();
    }

    // The configuration route's POST body: the number of keys, then each key and its fields as the page writes
    // them. A key the page has no writer for cannot be encoded: nothing tells its length.
    static generateConfigXdr(changes) {
        const writers = InertialConfigManager.configWriters();
        const xdr = new XdrEncode();
        xdr.writeUint(changes.size);
        for (const [key, value] of changes) {
            const write = writers.get(Number(key));
            if (!write) {
                throw new Error(`No writer for configuration key ${GenericConfig.hex(key)}`);
            }
            xdr.writeUint(Number(key));
            write(xdr, value);
        }
        return xdr.payload;
    }

    static configWriters() {
        if (InertialConfigManager._writers) {
            return InertialConfigManager._writers;
        }
        // Never wrapped: a number no uint holds is refused by the writer, as its field refuses it when typed.
        const u = (xdr, v) => xdr.writeUint(Number(v));
        const b = (xdr, v) => xdr.writeBool(Boolean(v));
        const f = (xdr, v) => xdr.writeFloat(Number(v));
        const d = (xdr, v) => xdr.writeDouble(Number(v));
        const record = (...members) => (xdr, value) => {
            for (const [name, write] of members) {
                write(xdr, value[name]);
            }
        };
        const names = (write, ...list) => list.map((name) => [name, write]);
        const floats = (xdr, values) => values.forEach((v) => f(xdr, v));
        const matrix = (xdr, rows) => rows.forEach((row) => floats(xdr, row));
        const xyz = record(...names(f, 'x', 'y', 'z'));
        const listOf = (writeItem) => (xdr, items) => {
            const all = [...(items || [])];
            xdr.writeUint(all.length);
            all.forEach((item) => writeItem(xdr, item));
        };
        // A map-valued key: a Map or an object keyed by number, written in ascending key order for an object.
        const entries = (value) => (GenericConfig.isMap(value) ? [...value] : Object.keys(value).map(Number)
            .sort((a, c) => a - c).map((k) => [k, value[k]]));
        const map = (writeValue) => (xdr, value) => {
            const list = entries(value);
            xdr.writeUint(list.length);
            for (const [k, v] of list) {
                u(xdr, k);
                writeValue(xdr, v);
            }
        };
        const frame = (xdr, value) => {
            b(xdr, value.enableErrorTracking);
            u(xdr, value.format);
            floats(xdr, [value.translation_x, value.translation_y, value.translation_z]);
            if (Number(value.format) === 1) {
                floats(xdr, [value.euler_roll, value.euler_pitch, value.euler_yaw]);
            } else {
                floats(xdr, [value.quat_w, value.quat_x, value.quat_y, value.quat_z]);
            }
        };
        // One entry per data class, {inertialCategory, activeChannels: {channelField, sampleRate}}.
        const messageFormat = (xdr, classes) => {
            const list = [...classes];
            xdr.writeUint(list.length);
            for (const entry of list) {
                u(xdr, entry.inertialCategory);
                const channels = [...entry.activeChannels];
                xdr.writeUint(channels.length);
                for (const channel of channels) {
                    u(xdr, channel.channelField);
                    SampleRate.writeXdr(xdr, channel.sampleRate);
                }
            }
        };
        // Every aiding measurement starts with its time tag and frame.
        const aiding = [['time', d], ['week', u], ['sensorId', u]];
        const rows = [
            [u, 'EF_GNSS_SRC_CTRL', 'EF_VEHIC_DYNAMICS_MODE', 'PPS_SOURCE'],
            [b, 'EF_PITCH_ROLL_AID_CTRL', 'EF_ALTITUDE_AID_CTRL', 'EF_AUTO_INIT_CTRL', 'CONING_SCULLING',
             'GNSS_ASSIST_FIX_CONTROL', 'EF_VERTICAL_GYRO_CONSTRAINT', 'EF_WHEELED_VEHICLE_CONSTRAINT',
             'AIDING_ECHO_CONTROL'],
            // Read as a bare boolean, written from `enableRTK`.
            [(xdr, v) => b(xdr, v !== null && typeof v === 'object' ? v.enableRTK : v), 'GNSS_RTK_CONFIG'],
            [f, 'EF_INIT_HEADING'],
            [record(...names(f, 'roll', 'pitch', 'heading')), 'EF_INIT_ATTITUDE'],
            [record(['time', d], ['week', u], ...names(d, 'latitude', 'longitude', 'altitude'),
                    ...names(f, 'latUnc', 'longUnc', 'altUnc', 'northVelocity', 'eastVelocity', 'downVelocity',
                             'northUnc', 'eastUnc', 'downUnc')), 'EF_EXTERN_GNSS_UPDATE'],
            [map((xdr, v) => u(xdr, v !== null && typeof v === 'object' ? v.baudRate : v)), 'COMM_PORT_SPEED'],
            [map(record(...names(u, 'feature', 'behavior', 'pinMode'))), 'GPIO_CONFIGURATION'],
            [listOf(record(...names(u, 'sentenceType', 'talkerId', 'dataSource'),
                         ['sampleRate', (xdr, rate) => SampleRate.writeXdr(xdr, rate)])), 'NMEA_MESSAGE_FORMAT'],
            [record(['maxChannels', u], ['constellations', listOf(record(['id', u], ['enabled', b],
                    ['reservedChannels', u], ['maxChannels', u], ['enableL1SAIF', b]))]), 'GNSS_CONSTELLATION_SETTINGS'],
            [record(...names(b, 'enabled', 'ranging', 'correction', 'integrity'), ['satelliteList', listOf(u)]),
             'GNSS_SBAS_SETTINGS'],
            [record(...names(u, 'gps', 'glonass', 'galileo', 'beidou')), 'GNSS_SIGNAL_CONFIG'],
            [record(['enabled', b], ['maxOffsetError', f]), 'EF_GNSS_ANTENNA_LEVER_ARM_CAL'],
            [record(['noise', f]), 'EF_PRESS_ALT_NOISE_STD_DEV'],
            [xyz, 'EF_ANTENNA_OFFSET', 'EF_SENS_VEHIC_FRAME_OFFSET', 'EF_MAG_NOISE_STD_DEV', 'EF_GRAVITY_NOISE_STD_DEV',
             'EF_ACCEL_WHT_NSE_STD_DEV', 'EF_GYRO_WHT_NSE_STD_DEV', 'EF_HARD_IRON_OFFSET_PROCESS_NOISE', 'ACCEL_BIAS',
             'GYRO_BIAS', 'MAG_HARD_IRON_OFFSET', 'EF_SPEED_MEASUREMENT_OFFSET', 'EF_LEVER_ARM_OFFSET_REF'],
            [record(...names(f, 'betaX', 'betaY', 'betaZ', 'noiseX', 'noiseY', 'noiseZ')),
             'EF_ACCEL_BIAS_MODEL_PARAMS', 'EF_GYRO_BIAS_MODEL_PARAMS'],
            [record(...names(f, 'roll', 'pitch', 'yaw')), 'EF_SENS_VEHIC_FRAME_ROTATION_EULER',
             'EF_SENS_VEHIC_FRAME_TRANSFORM_EULER'],
            [floats, 'EF_SENS_VEHIC_FRAME_ROTATION_QUAT', 'EF_SENS_VEHIC_FRAME_TRANSFORM_QUAT'],
            [matrix, 'EF_SOFT_IRON_OFFSET_PROCESS_NOISE', 'MAG_SOFT_IRON_MATRIX', 'EF_SENS_VEHIC_FRAME_ROTATION_DCM',
             'EF_SENS_VEHIC_FRAME_TRANSFORM_DCM'],
            [record(['enabled', b], ['threshold', f]), 'EF_ZERO_VEL_UPDATE_CTRL', 'EF_ZERO_ANG_RATE_UPDATE_CTRL'],
            [record(['level', f], ['timeLimit', f]), 'EF_ADAPTIVE_FILTER_OPTIONS'],
            [record(['enabled', b], ['scaling', f], ['unc', f]), 'ODOMETER_SETTINGS'],
            [record(['source', u], ['fixed', f]), 'EF_INCLINATION_SRC', 'EF_DECLINATION_SRC', 'EF_FIELD_MAGNITUDE_SRC'],
            [record(...names(b, 'magnetometer', 'velocity', 'externalMessage')), 'EF_HEADING_UPDATE_CTRL'],
            [record(...names(b, 'gyroBias', 'accelBias', 'gyroSF', 'accelSF', 'gnssAnt', 'hardIron', 'softIron')),
             'EF_BIAS_EST_CTRL'],
            [record(['mode', u], ...names(f, 'lowPassFilterCutoff', 'lowLimit', 'highLimit', 'lowUncertainty',
                                          'highUncertainty', 'minUncertainty')),
             'EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE', 'EF_MAG_MAGNITUDE_ERR_ADAPT_MEASURE',
             'EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE'],
            [record(['enabled', b], ...names(d, 'latitude', 'longitude', 'altitude')), 'EF_SET_REF_POSITION'],
            [map(record(['applyLowPassFilter', b], ['manualBandwidthConfig', b], ['cutoffFrequency', f])),
             'LOWPASS_FILTER_SETTINGS', 'LOWPASS_ANTIALIASING_FILTER'],
            [record(['northEnabled', b], ['northSeconds', f], ['upEnabled', b], ['upSeconds', f]),
             'COMPLEMENTARY_FILTER_SETTINGS'],
            [map(u), 'SENSOR_RANGE'],
            [map(b), 'EF_AIDING_MEASUREMENT_ENABLE'],
            [record(...names(b, 'autoInitialize', 'manualHeading', 'manualAttitude', 'manualPositionVelocity'),
                    ['autoHeadingAlignmentMethod', u], ...names(f, 'heading', 'pitch', 'roll'), ['referenceFrame', u],
                    ...names(d, 'positionX', 'positionY', 'positionZ'),
                    ...names(f, 'velocityX', 'velocityY', 'velocityZ')),
             'EF_INITIALIZATION_CONFIG'],
            [map(xyz), 'EF_MULTI_ANTENNA_OFFSET'],
            [record(['autoConfig', b], ['referenceFrame', u], ...names(d, 'x', 'y', 'z')), 'EF_RELATIVE_POSITION_REF'],
            [map(frame), 'AIDING_FRAME_CONFIG'],
            [messageFormat, 'MESSAGE_FORMAT'],
            [record(...names(u, 'week', 'time')), 'GPS_TIME_UPDATE'],
            [record(...aiding, ...names(d, 'x', 'y', 'z'), ...names(f, 'uncX', 'uncY', 'uncZ')),
             'AIDING_POS_ECEF', 'AIDING_POS_LLH'],
            [record(...aiding, ...names(f, 'x', 'y', 'z', 'uncX', 'uncY', 'uncZ')), 'AIDING_VEL_ECEF', 'AIDING_VEL_NED',
             'AIDING_VEL_BODY_FRAME', 'AIDING_MAGNETIC_FIELD'],
            [record(...aiding, ['height', f], ['unc', f]), 'AIDING_HEIGHT_ABOVE_ELLIPSOID'],
            [record(...aiding, ['heading', f], ['unc', f]), 'AIDING_HEADING_TRUE'],
            [record(...aiding, ['pressure', f], ['unc', f]), 'AIDING_PRESSURE'],
        ];
        const writers = new Map();
        for (const [write, ...keys] of rows) {
            for (const key of keys) {
                writers.set(VEXA.GyxTypes.Command[key], write);
            }
        }
        InertialConfigManager._writers = writers;
        return writers;
    }
}
InertialConfigManager._writers = null;

// The "Inertial Node Configuration" screen.
class InertialConfig extends OptionScreen {
    constructor(parent, sensor, staticInfo = {}) {
        super(parent, 'Inertial Node Configuration', 'Configure various settings for the Inertial Node.');
        this.sensor = sensor;
        this.manager = new InertialConfigManager(sensor, staticInfo);
        this.features = this.manager.features;
        this.vexaInfo = this.manager.vexaInfo;
        this.sections = [];
        this.closed = false;
        this.progress = null;
        this.sidebar = new Sidebar();
        this.content = jQuery('<div id="inertial-config-content"></div>');
        this.form = jQuery('<form id="node-options-form" novalidate></form>').append(this.content);
        this.form.on('submit', (event) => {
            if (event && event.preventDefault) {
                event.preventDefault();
            }
            return false;
        });
        this.message = jQuery('<div id="node-options-form-message" class="alert alert-danger" role="alert"></div>').hide();
        this.applyButton = jQuery('<button type="button" id="node-options-apply" class="btn btn-primary ladda-button" ' +
                                  'data-style="expand-right"></button>')
            .append(jQuery('<i class="icon icon-floppy-disk"></i>'), jQuery('<span class="ladda-label"> Apply Configuration</span>'))
            .prop('disabled', true);
        this.applyButton.on('click', () => this.applyConfig().catch(() => undefined));
        this.footer = jQuery('<div id="node-options-form-footer"></div>').append(this.message, this.applyButton);
        this.frame = jQuery('<div class="sidebar-grid inertial-config"></div>').append(
            jQuery('<div class="sidebar-grid-content"></div>').append(this.form, this.footer),
            jQuery('<div class="sidebar-grid-sidebar"></div>').append(this.sidebar.element));
    }

    // Tab classes in screen order: a tab whose script is not there is left out.
    static sectionClasses() {
        return [() => InertialInstallationSection, () => ICGPIOConfigSection, () => ICEstimationFilterSection,
                () => ICGNSSConfigSection, () => InertialConfigSectionIMU_AHRS]
            .map((lookup) => ConfigArea.pageClass(lookup)).filter(Boolean);
    }

    beforeShow() {
        return this.manager.getVexaInfo()
            .then(() => {
                this.vexaInfo = this.manager.vexaInfo;
                return this.manager.getFeatures();
            })
            .then(() => this.populateOptions())
            .then(() => this.manager.getConfig())
            .then(() => this.showHideErrorMessage())
            .catch((error) => {
                try {
                    this.apiExceptionHandler(error);
                } catch (logged) {
                    // already on the console
                }
                throw new Error('Failed to load config');
            });
    }

    appendTabPane(pane) {
        this.content.append(pane);
    }

    populateOptions() {
        for (const SectionClass of InertialConfig.sectionClasses()) {
            const section = new SectionClass(this);
            if (section.tabPane) {
                this.sections.push(section);
                this.manager.registerWidget(section);
            } else if (typeof section.clean === 'function') {
                section.clean();
            }
        }
        if (this.sections.length > 0) {
            this.sections[0].active = true;
        }
        this.sidebar.addItems(this.sections.map((section) => ({
            id: section.id, name: section.name,
            widgets: [...section.widgets].filter((widget) => widget.id).map((widget) => ({ id: widget.id, name: widget.name })),
        })));
    }

    showUI() {
        this.createOuterGrid().append(this.frame);
        this.element.hide().slideDown(1);
        this.manager.showHide();
    }

    afterShow() {
        const content = this.frame.find('.sidebar-grid-content');
        if (typeof content.scrollspy === 'function') {
            content.scrollspy({ target: '.bs-docs-sidebar', offset: 100 });
        }
    }

    // Called by the tabs after every edit.
    verifyConfig() {
        try {
            this.manager.verifyConfig();
        } finally {
            this.manager.updateTabHeaderError();
            this.showHideErrorMessage();
        }
    }

    get canApply() {
        return this.manager.changed > 0 && this.manager.errorCount === 0;
    }

    applyConfig() {
        if (!this.canApply) {
            return Promise.reject(new Error('apply button should not be enabled'));
        }
        this.startProgress();
        this.applyButton.prop('disabled', true);
        return this.manager.applyConfig()
            .catch((error) => this.apiExceptionHandler(error))
            .then(() => {
                this.stopProgress();
                this.manager.updateTabHeaderError();
                this.showHideErrorMessage();
            });
    }

    startProgress() {
        if (!this.progress && typeof Ladda !== 'undefined') {
            this.progress = Ladda.create(this.applyButton[0]);
        }
        if (this.progress) {
            this.progress.start();
        }
    }

    stopProgress() {
        if (this.progress) {
            this.progress.stop();
        }
    }

    apiExceptionHandler(error) {
        if (!(error instanceof QuennixError)) {
            console.error(error);
            throw error;
        }
        const codes = QuennixError.API_ERROR_CODES;
        if (error.apiErrorCode === codes.VexaInvalidConfig || error.apiErrorCode === codes.VexaInvalidNodeConfig) {
            this.verifyConfig();
            return;
        }
        error.showError();
    }

    showHideErrorMessage() {
        const errors = this.manager.errorCount;
        if (errors > 0) {
            this.setInlineError(errors === 1 ? 'Correct the issue above.' : `Correct the ${errors} issues above.`);
        } else {
            this.clearErrorMessage();
        }
        this.applyButton.prop('disabled', !this.canApply);
    }

    setInlineError(text) {
        this.message.text(text).show();
    }

    clearErrorMessage() {
        this.message.text('').hide();
    }

    enable() {
        this.applyButton.prop('disabled', !this.canApply);
    }

    disable() {
        this.applyButton.prop('disabled', true);
    }

    beforeClose(modal) {
        return this.manager.confirmDiscard(modal);
    }

    onClose() {
        this.clean();
    }

    clean() {
        if (this.closed) {
            return;
        }
        this.closed = true;
        if (this.progress) {
            this.progress.remove();
        }
        this.manager.clean();
        this.sidebar.clean();
        this.frame.remove();
        super.clean();
    }
}
