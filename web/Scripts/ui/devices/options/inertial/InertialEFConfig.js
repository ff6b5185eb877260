// "Initialize/Reset Estimation Filter": the filter's initialisation settings on the left, its polled state and
// estimates, the reset and run buttons and the initial attitude on the right. The state is polled continuously
// under the owner "ef-init-reset" from the end of the start-up chain until the screen closes.
'use strict';

class InertialEFConfig extends OptionScreen {
    constructor(parent, sensor) {
        super(parent, 'Initialize/Reset Estimation Filter', 'Auto or manually initialize the Kalman Filter.');
        this.sensor = sensor;
        this.vexaInfo = null;
        this.features = null;
        this.configWidgets = new Map();
        this.stateWidgets = new Map();
        this.configChanges = new Map();
        this.stateChanges = new Map();
        this.polledFields = new Set();
        this.closed = false;
        this.polling = false;
        this.left = jQuery('<div class="ef-config-half ef-config-left"></div>')
            .append(jQuery('<h3></h3>').text('Configuration'));
        this.leftContent = jQuery('<div class="ef-config-widgets"></div>');
        this.message = jQuery('<div class="alert alert-danger ef-config-message" role="alert"></div>').hide();
        this.applyButton = jQuery('<button type="button" class="btn btn-primary ef-apply-config"></button>')
            .text('Apply Configuration').prop('disabled', true);
        this.applyButton.on('click', () => this.applyConfig().catch(() => undefined));
        this.left.append(this.leftContent, this.message, this.applyButton);
        this.right = jQuery('<div class="ef-config-half ef-config-right"></div>')
            .append(jQuery('<h3></h3>').text('Current State Info'));
        this.rightContent = jQuery('<div class="ef-state-widgets"></div>');
        this.launchButton = jQuery('<button type="button" class="btn btn-default ef-launch-external"></button>')
            .text('Launch External Measurements').hide();
        this.launchButton.on('click', () => DeviceMenu.openWindow('ExtMeasurements', this.sensor));
        this.right.append(this.rightContent, this.launchButton);
        this.body = jQuery('<div class="ef-config-screen"></div>').append(this.left, this.right);
        // The widgets put their elements here; state widgets go right.
        this.content = this.leftContent;
    }

    static configWidgetClasses() {
        return [() => InertialConfigEfAutoInitializationControl, () => ICEFAidingControl, () => ICEFInitializationConfig]
            .map((lookup) => ConfigArea.pageClass(lookup)).filter(Boolean);
    }

    static stateWidgetClasses() {
        return [() => ICEstimationFilterStatus, () => ICEFActualValues, () => ICEFSetInitialValues]
            .map((lookup) => ConfigArea.pageClass(lookup)).filter(Boolean);
    }

    appendTabContent(element, widget) {
        (widget && this.stateWidgets.has(widget.constructor.name) ? this.rightContent : this.leftContent).append(element);
    }

    beforeShow() {
        return this.sensor.api_vexaInfo()
            .then((info) => {
                this.vexaInfo = info;
                return this.sensor.api_features();
            })
            .then((features) => {
                this.features = features;
                this.createWidgets();
                this.readWidgets();
                return this.startPolling();
            })
            .catch((error) => {
                if (error && error.apiErrorCode === QuennixError.API_ERROR_CODES.MissingInputParameter) {
                    error.message = 'Filter configuration not currently supported.';
                }
                this.apiExceptionHandler(error);
                throw error;
            });
    }

    createWidgets() {
        this.content = this.leftContent;
        for (const Type of InertialEFConfig.configWidgetClasses()) {
            if (Type.applicable(this.features)) {
                this.configWidgets.set(Type.name, new Type(this));
            }
        }
        this.content = this.rightContent;
        for (const Type of InertialEFConfig.stateWidgetClasses()) {
            if (Type.applicable(this.features)) {
                this.stateWidgets.set(Type.name, new Type(this));
            }
        }
        this.content = this.leftContent;
        const external = typeof DeviceMenu !== 'undefined' && DeviceMenu.WINDOWS && DeviceMenu.WINDOWS.ExtMeasurements
            ? ConfigArea.pageClass(DeviceMenu.WINDOWS.ExtMeasurements.manager) : null;
        const applies = external && (typeof external.applicable !== 'function' || external.applicable(this.features));
        this.launchButton.toggle(Boolean(applies));
        this.left.toggle(this.configWidgets.size > 0);
        this.right.toggle(this.stateWidgets.size > 0 || Boolean(applies));
        this.body.toggleClass('single-half', this.configWidgets.size === 0 || this.stateWidgets.size === 0);
    }

    allWidgets() {
        return [...this.configWidgets.values(), ...this.stateWidgets.values()];
    }

    // Not waited for: polling starts meanwhile.
    readWidgets() {
        const keys = [];
        for (const widget of this.allWidgets()) {
            widget.addUrlParams(keys);
        }
        if (keys.length === 0) {
            return Promise.resolve();
        }
        return this.sensor.api_getConfig([...new Set(keys)]).then((map) => {
            for (const widget of [...this.configWidgets.values(), ...this.stateWidgets.values()]) {
                widget.readConfig(map);
            }
            this.verifyConfig();
        }).catch((error) => this.apiExceptionHandler(error));
    }

    startPolling() {
        for (const widget of this.stateWidgets.values()) {
            for (const field of widget.polledFields()) {
                this.polledFields.add(field);
            }
        }
        return this.sensor.api_addContinuousPollRequest(InertialEFConfig.POLL_OWNER, [...this.polledFields])
            .then(() => { this.polling = true; }, () => {
                for (const widget of this.stateWidgets.values()) {
                    widget.pollingFailed();
                }
            });
    }

    showUI() {
        this.createOuterGrid().append(this.body);
        this.element.show();
    }

    countErrors(widgets) {
        return widgets.reduce((sum, widget) => sum + widget.errorCount, 0);
    }

    verifyConfig() {
        const config = [...this.configWidgets.values()];
        const errors = this.countErrors(config);
        if (errors > 0) {
            this.message.text(efCorrectMessage(errors)).show();
        } else {
            this.message.text('').hide();
            for (const widget of config) {
                widget.clearAllErrors();
            }
        }
        let again = true;
        while (again) {
            this.configChanges = new Map();
            this.stateChanges = new Map();
            for (const widget of config) {
                if (widget.errorCount === 0 && Number(widget.changed) > 0) {
                    widget.addConfig(this.configChanges);
                }
            }
            for (const widget of this.stateWidgets.values()) {
                if (widget.errorCount === 0 && Number(widget.changed) > 0) {
                    widget.addConfig(this.stateChanges);
                }
            }
            again = false;
            const union = new Map([...this.configChanges, ...this.stateChanges]);
            if (union.size > 0) {
                for (const widget of this.allWidgets()) {
                    again = widget.onConfigChanged(union) === true || again;
                }
            }
        }
        for (const widget of this.allWidgets()) {
            widget.updateHeaderError();
        }
        this.applyButton.prop('disabled', !this.canApply);
    }

    get canApply() {
        const config = [...this.configWidgets.values()];
        return config.some((widget) => Number(widget.changed) > 0) && this.countErrors(config) === 0;
    }

    applyConfig() {
        const changes = this.configChanges;
        if (!this.canApply || changes.size === 0) {
            return Promise.resolve();
        }
        this.applyButton.prop('disabled', true).addClass('spinning');
        return this.sensor.api_setConfig(InertialConfigManager.generateConfigXdr(changes)).then(() => {
            Utils.createGritterSuccess('Settings Applied', 'The Inertial Node settings have been updated.');
            this.applyButton.removeClass('spinning').prop('disabled', true);
            for (const widget of this.allWidgets()) {
                widget.changed = 0;
            }
            for (const widget of this.allWidgets()) {
                if (typeof widget.onConfigApplied === 'function') {
                    widget.onConfigApplied(changes, []);
                }
            }
        }, (error) => {
            this.applyButton.removeClass('spinning');
            this.apiExceptionHandler(error);
            this.applyButton.prop('disabled', !this.canApply);
        });
    }

    apiExceptionHandler(error) {
        const codes = QuennixError.API_ERROR_CODES;
        if (error && (error.apiErrorCode === codes.VexaInvalidConfig || error.apiErrorCode === codes.VexaInvalidNodeConfig)) {
            this.verifyConfig();
            return;
        }
        if (error && typeof error.showError === 'function') {
            error.showError();
        } else {
            Utils.createGritterError('Estimation Filter', Utils.escapeHtml(error && error.message ? error.message : String(error)));
        }
    }

    beforeClose(modal) {
        const changed = this.allWidgets().some((widget) => !(widget instanceof ICEFSetInitialValues) &&
            !(widget instanceof ICEstimationFilterStatus) && Number(widget.changed) > 0);
        const asked = changed && typeof modal === 'function'
            ? modal('Unsaved Changes', 'Are you sure you want to discard unsaved changes?', 'Discard', 'Keep Editing')
            : Promise.resolve();
        return Promise.resolve(asked).then(() => this.stopPolling());
    }

    stopPolling() {
        if (!this.polling) {
            return Promise.resolve();
        }
        this.polling = false;
        return this.sensor.api_removeContinuousPollRequest(InertialEFConfig.POLL_OWNER).catch(() => undefined);
    }

    onClose() {
        this.clean();
    }

    clean() {
        if (this.closed) {
            return;
        }
        this.closed = true;
        this.launchButton.off('click').remove();
        for (const widget of this.allWidgets()) {
            widget.clean();
        }
        this.stopPolling();
        super.clean();
    }
}
InertialEFConfig.POLL_OWNER = 'ef-init-reset';
