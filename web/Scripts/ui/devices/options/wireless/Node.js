// The node configuration screen: one tab per applicable group of settings, every field's keys read in one
// request, the pending changes verified by the backend after each edit (its issues shown on the fields that own
// them) and applied in one request.
//
// States: loading (beforeShow) -> clean -> changed (verifyConfig: valid enables Apply, issues or input errors
// disable it) -> applying (apply) -> clean. Leaving while changed asks first (beforeClose).
'use strict';

Wireless.Node = class Node extends OptionScreen {
    constructor(elementId, sensor, baseStation) {
        super(elementId, 'Wireless Node Configuration', 'Configure the settings of the Wireless Node.');
        this.configOptions = this.parent;
        this.closed = false;
        this.tabHeaders = jQuery('<ul class="nav nav-tabs nav-justified" role="tablist"></ul>');
        this.tabPanes = jQuery('<div class="tab-content"></div>');
        this.applyButton = jQuery('<button type="button" class="btn btn-primary ladda-button apply-config" ' +
                                  'data-style="expand-right" disabled><span class="ladda-label"></span></button>')
            .on('click', () => this.apply());
        this.applyButton.find('.ladda-label').text('Apply Configuration');
        this.applyProgress = Ladda.create(this.applyButton[0]);
        this.message = jQuery('<div class="alert alert-danger config-message"></div>').hide();
        this.sensor = sensor;
        this.baseStation = baseStation;
        this.vexaInfo = null;
        this.commProtocol = null;
        this.features = null;
        this.widgets = new Map();
        this.configChanges = new Map();
        this.verifying = null; // the last verification, for tests and for apply to wait on
    }

    get baseName() {
        return this.baseStation.name;
    }

    _tabs() {
        return [...this.widgets.values()];
    }

    appendTabHeader(item) {
        this.tabHeaders.append(item);
    }

    appendTabPane(pane) {
        this.tabPanes.append(pane);
    }

    get changed() {
        return this._tabs().reduce((total, tab) => total + tab.changed, 0);
    }

    get errorCount() {
        return this._tabs().reduce((total, tab) => total + tab.errorCount, 0);
    }

    beforeShow() {
        const sensor = this.sensor;
        // Left while a read was on its way: the screen is cleaned (no node, no base station) and reads no more.
        const unlessClosed = (step) => (value) => (this.closed ? undefined : step(value));
        return sensor.api_getCommunicationProtocol(this.baseName)
            .then(unlessClosed((protocol) => {
                this.commProtocol = protocol;
                return sensor.api_vexaInfo(this.baseStation, false);
            }))
            .then(unlessClosed((info) => {
                this.vexaInfo = { modelNumber: info.modelNumber, firmware: info.firmware,
                                  serialNumber: info.serialNumber, connectionInfo: null };
                return sensor.api_features(this.baseName);
            }))
            .then(unlessClosed((features) => {
                this.features = features;
                Wireless.Configure.Tab.Base.populateConfig(this, this.vexaInfo.modelNumber);
                return this.getConfig();
            }))
            .catch((error) => {
                this.apiExceptionHandler(error);
                throw new Error('Failed to load config');
            });
    }

    getConfig() {
        const keys = [];
        for (const tab of this._tabs()) {
            tab.addUrlParams(keys);
        }
        return this.sensor.api_getConfig(this.baseName, keys).then((configMap) => {
            this.clearError();
            for (const tab of this._tabs()) {
                tab.readConfig(configMap);
            }
            return this.verifyConfig();
        }).then(() => {
            for (const tab of this._tabs()) {
                tab.updateTabHeaderError();
            }
        });
    }

    showUI() {
        const form = jQuery('<form class="node-options-form" onsubmit="return false"></form>')
            .append(this.tabHeaders, this.tabPanes);
        const footer = jQuery('<div class="node-options-footer"></div>').append(this.message, this.applyButton);
        this.element.append(jQuery('<div class="node-options option-screen-body"></div>').append(form, footer).hide());
        this.element.children('.node-options').slideDown(1, () => {
            for (const tab of this._tabs()) {
                tab.showHide();
            }
        });
    }

    _showIssueMessage(count) {
        this.message.text(`Correct the ${count === 1 ? 'issue' : `${count} issues`} above.`).show();
        this.applyButton.prop('disabled', true);
    }

    clearError() {
        for (const tab of this._tabs()) {
            tab.clearAllErrors();
        }
        this.message.empty().hide();
        this.applyButton.prop('disabled', !(this.changed > 0));
    }

    // Gathers the changes until no field changes itself any more, then asks the backend.
    verifyConfig() {
        const run = () => this._verify();
        this.verifying = Promise.resolve(this.verifying).catch(() => {}).then(run);
        return this.verifying;
    }

    _collectChanges() {
        let again = true;
        while (again) {
            this.configChanges = new Map();
            for (const tab of this._tabs()) {
                if (tab.changed !== 0) {
                    tab.addConfig(this.configChanges);
                }
            }
            again = false;
            if (this.configChanges.size > 0) {
                for (const tab of this._tabs()) {
                    again = tab.onConfigChanged(this.configChanges) || again;
                }
            }
        }
        return this.configChanges;
    }

    _verify() {
        if (this.closed) {
            return Promise.resolve();
        }
        const changes = this._collectChanges();
        if (changes.size === 0) {
            this.applyButton.prop('disabled', true);
            return Promise.resolve();
        }
        const body = Wireless.Node.generateConfigXdr(changes, this.features);
        const errors = this.errorCount;
        if (errors > 0) {
            this._showIssueMessage(errors);
            for (const tab of this._tabs()) {
                tab.onConfigChanged(changes);
            }
            this._updateTabHeaders();
            return Promise.resolve();
        }
        return this.sensor.api_verifyConfig(this.baseName, body).then((reply) => {
            if (this.closed) {
                return;
            }
            if (reply.configValid) {
                this.clearError();
                return;
            }
            this._showIssueMessage(reply.issues.length);
            for (const issue of reply.issues) {
                if (!this._tabs().some((tab) => tab.matchConfigIssue(issue))) {
                    throw new Error('unread config issue');
                }
            }
            this._updateTabHeaders();
        }).catch((error) => this.apiExceptionHandler(error));
    }

    _updateTabHeaders() {
        for (const tab of this._tabs()) {
            tab.updateTabHeaderError();
        }
    }

    _setProgress(on) {
        this.applyButton.toggleClass('in-progress', on);
        if (on) {
            this.applyProgress.start();
        } else if (this.applyProgress.isLoading()) {
            // Stopping enables the button; the next verification decides that.
            this.applyProgress.stop();
        }
        this.applyButton.prop('disabled', true);
    }

    apply() {
        if (this.changed === 0) {
            throw new Error('apply button should not be enabled');
        }
        const sensor = this.sensor;
        const base = this.baseStation;
        const changes = this.configChanges;
        const body = Wireless.Node.generateConfigXdr(changes, this.features);
        this._setProgress(true);
        return sensor.api_setConfig(this.baseName, body)
            .then(() => this._tabs().reduce((chain, tab) => tab.applyPromise(chain, sensor, base), Promise.resolve()))
            .then(() => {
                sensor.api_refreshCalCoefficients(this.baseName);
                this.clearError();
                Utils.createGritterSuccess('Settings Applied', 'The Wireless Node settings have been updated.');
                this._setProgress(false);
                this.applyButton.prop('disabled', true);
                for (const tab of this._tabs()) {
                    tab.changed = 0;
                    tab.onConfigApplied();
                }
                this.configChanges = new Map();
            })
            .catch((error) => this.apiExceptionHandler(error));
    }

    apiExceptionHandler(exception) {
        this._setProgress(false);
        if (!(exception instanceof QuennixError)) {
            console.error(exception);
            throw exception;
        }
        const codes = QuennixError.API_ERROR_CODES;
        if (exception.apiErrorCode === codes.VexaInvalidConfig || exception.apiErrorCode === codes.VexaInvalidNodeConfig) {
            // Not awaited: this may run inside the verification it queues behind.
            this.verifyConfig();
            return undefined;
        }
        exception.showError();
        return undefined;
    }

    beforeClose(showModalFn) {
        if (this.changed > 0 && typeof showModalFn === 'function') {
            return showModalFn('Unsaved Changes', 'Are you sure you want to discard unsaved changes?', 'Discard',
                               'Keep Editing');
        }
        return Promise.resolve();
    }

    onClose() {
        console.warn(`Using ${this.constructor.name}#onClose to clean. Use Utils#clean.`);
        this.clean();
    }

    clean() {
        this.closed = true;
        for (const tab of this._tabs()) {
            tab.clean();
        }
        this.widgets.clear();
        this.sensor = null;
        this.baseStation = null;
        super.clean();
    }

    // The body of the verify and apply requests: the count, then per change its full key and value.
    static generateConfigXdr(changes, features) {
        const xdr = new XdrEncode();
        xdr.writeUint(changes.size);
        for (const [key, value] of changes) {
            xdr.writeUint(key);
            const write = Wireless.Node.writers().get(Utils.getConfigKey(key));
            if (!write) {
                throw new Error('Unhandled Config Key');
            }
            write(xdr, value, features);
        }
        return xdr.payload;
    }
};

// Built on first use: the constants arrive after the scripts load.
Wireless.Node.writers = (() => {
    let built = null;
    return () => built || (built = Wireless.Node.buildWriters());
})();

Wireless.Node.buildWriters = () => {
    const K = QN.WirelessNodeConfigKey;
    const writers = new Map();
    const unsigned = (xdr, value) => xdr.writeUint(value);
    for (const name of ['antiAliasingFilter', 'debounceFilter', 'filterSettlingTime',
                        'highPassFilter', 'unit', 'checkRadioInterval', 'defaultMode', 'diagnosticInfoInterval',
                        'gaugeResistance', 'inactivityTimeout', 'lostBeaconTimeout', 'sensorDelay',
                        'storageLimitMode', 'sampleRate', 'lowPassFilter', 'sensorOutputMode', 'activeChannels',
                        'dataFormat', 'cfcFilterConfig', 'numActiveGauges']) {
        writers.set(K[name], unsigned);
    }
    // Signed, as the node stores it.
    writers.set(K.transmitPower, (xdr, value) => xdr.writeInt(value));
    writers.set(K.gaugeFactor, (xdr, value) => xdr.writeFloat(value));
    writers.set(K.lowBatteryThreshold, (xdr, value) => xdr.writeFloat(value));
    writers.set(K.pullUpResistor, (xdr, value) => xdr.writeBool(value));
    // The screen's fields hold records; the calibration dialogs write plain numbers.
    writers.set(K.hardwareOffset, (xdr, value) => xdr.writeUint(typeof value === 'object' ? value.offset : value));
    writers.set(K.inputRange, (xdr, value) => xdr.writeUint(typeof value === 'object' ? value.inputRange : value));
    writers.set(K.linearEq, (xdr, value) => {
        xdr.writeFloat(value.slope);
        xdr.writeFloat(value.offset);
    });
    writers.set(K.tempSensorOptions, (xdr, value) => {
        xdr.writeUint(value.transducerType);
        if (value.transducerType === VEXA.WirelessTypes.TransducerType.rtd) {
            xdr.writeUint(value.value.rtdWireType);
        }
        xdr.writeUint(value.type);
    });
    writers.set(K.thermocoupleType, (xdr, value) => xdr.writeUint(value.type));
    writers.set(K.activitySense, (xdr, value) => {
        xdr.writeBool(value.enabled);
        for (const name of ['activityThreshold', 'inactivityThreshold', 'activityTime', 'inactivityTimeout']) {
            xdr.writeFloat(value[name]);
        }
    });
    writers.set(K.excitationVoltage, (xdr, value) => xdr.writeUint(value.excitationVoltage));
    writers.set(K.fatigueOptions, (xdr, value, features) => {
        xdr.writeFloat(value.youngsModulus);
        xdr.writeFloat(value.poissonsRatio);
        xdr.writeUint(value.peakValleyThreshold);
        xdr.writeBool(value.debugMode);
        const angles = features ? features.numDamageAngles : 0;
        xdr.writeUint(angles);
        for (let i = 0; i < angles; i++) {
            xdr.writeFloat(value.damageAngles[i]);
        }
        const segments = features ? features.numSnCurveSegments : 0;
        xdr.writeUint(segments);
        for (let i = 0; i < segments; i++) {
            xdr.writeFloat(value.snCurveSegments[i].m);
            xdr.writeFloat(value.snCurveSegments[i].logA);
        }
        xdr.writeUint(value.fatigueMode);
        xdr.writeUint(value.distributedAngleNumAngles);
        xdr.writeFloat(value.distributedAngleLowerBound);
        xdr.writeFloat(value.distributedAngleUpperBound);
        const modes = VEXA.WirelessTypes.FatigueMode;
        xdr.writeBool(value.fatigueMode === modes.angleStrain || value.fatigueMode === modes.distributedAngle);
    });
    writers.set(K.histogramOptions, (xdr, value) => {
        xdr.writeUint(value.histogramBinsStart);
        xdr.writeUint(value.histogramBinsSize);
        xdr.writeUint(value.transmitRate);
    });
    return writers;
};
Object.freeze(Wireless.Node);
