// The save line of a cloud settings screen: every edit goes to the cloud service at once, and this line says
// whether it got there. A failed save blocks the screen's body until its retry succeeds. With it the base of the
// cloud screens, which owns that line, the inputs' save timers and the addresses of the cloud calls.
'use strict';

class CumulixSaveStatus {
    constructor(statusElement, blockElement) {
        this.element = jQuery(statusElement).addClass('cumulix-save-status');
        this.blockElement = jQuery(blockElement);
        this.text = jQuery('<span class="save-status-text"></span>').text(CumulixSaveStatus.TEXTS.initial);
        this.retryButton = jQuery('<button type="button" class="btn btn-default btn-xs save-status-retry">' +
                                  '<i class="glyphicon glyphicon-refresh"></i> Retry</button>').hide();
        this.spinner = jQuery('<i class="glyphicon glyphicon-refresh spinning saving-status"></i>').hide();
        this.element.append(this.spinner, this.text, this.retryButton);
        this.retry = null;
        this.retryButton.on('click', () => {
            const retry = this.retry;
            if (retry) {
                retry();
            }
        });
        Object.seal(this);
    }

    _set(text, state) {
        this.text.text(text);
        this.element.removeClass('error success');
        if (state) {
            this.element.addClass(state);
        }
    }

    showSavingState() {
        this.retryButton.hide();
        this._set(CumulixSaveStatus.TEXTS.saving, null);
        this.spinner.stop(true, true).show();
    }

    showSavedState() {
        this._unblock();
        this.retry = null;
        this.retryButton.hide();
        this._set(CumulixSaveStatus.TEXTS.saved, 'success');
        this.spinner.fadeOut(400);
    }

    showErrorStateWithRetry(retry) {
        this.retry = retry;
        this._set(CumulixSaveStatus.TEXTS.error, 'error');
        this.retryButton.show();
        if (this.blockElement.length > 0 && typeof this.blockElement.block === 'function') {
            UiBlocker.blockAsDisabled(this.blockElement);
        }
        this.spinner.fadeOut(400);
    }

    showCustomErrorState(text) {
        this._set(text, 'error');
        this.spinner.fadeOut(400);
    }

    showSaveFailedState() {
        this.showCustomErrorState(CumulixSaveStatus.TEXTS.failed);
    }

    _unblock() {
        if (this.blockElement.data('blockUI.isBlocked')) {
            UiBlocker.unblock(this.blockElement);
        }
    }

    // Runs one save: saving, then saved, or the error with a retry that runs the same save again.
    run(save) {
        this.showSavingState();
        return Promise.resolve().then(save).then((result) => {
            this.showSavedState();
            return result;
        }, (error) => {
            this.showErrorStateWithRetry(() => this.run(save));
            throw error;
        });
    }

    clean() {
        this._unblock();
        this.retryButton.off('click');
        this.element.empty();
    }
}
CumulixSaveStatus.TEXTS = Object.freeze({
    initial: 'Changes will be auto-saved to Cumulix.',
    saving: 'Saving changes...',
    saved: 'All changes saved to Cumulix',
    error: 'Error Saving Changes!',
    failed: 'Save Failed!',
});
Object.freeze(CumulixSaveStatus);

// One pending save per input: each change restarts its timer, and only the last value is sent.
class CumulixDebounce {
    constructor(ms = CumulixDebounce.MS) {
        this.ms = ms;
        this.timers = new Map();
    }

    schedule(key, fn) {
        clearTimeout(this.timers.get(key));
        this.timers.set(key, setTimeout(() => {
            this.timers.delete(key);
            fn();
        }, this.ms));
    }

    cancel(key) {
        clearTimeout(this.timers.get(key));
        this.timers.delete(key);
    }

    clean() {
        for (const timer of this.timers.values()) {
            clearTimeout(timer);
        }
        this.timers.clear();
    }
}
CumulixDebounce.MS = 500;
Object.freeze(CumulixDebounce);

// A cloud settings screen of one device: its body above the save line, built into the configuration area.
class CumulixOptionScreen extends OptionScreen {
    constructor(parent, device, title, description) {
        super(parent, title, description);
        this.device = device;
        this.body = null;
        this.saveStatus = null;
        this.debounce = new CumulixDebounce();
        this.element.addClass('grid cumulix-settings');
        const plan = device && device.cloudInfo && device.cloudInfo.billing && device.cloudInfo.billing.plan;
        if (plan && plan.name) {
            this.element.addClass(`${String(plan.name).replace(/[^A-Za-z0-9_-]/g, '')}-plan`);
        }
    }

    get readOnly() {
        return this.device.permission === 'view';
    }

    // The body and, below it, the save line that blocks it while a save has failed.
    createSavingGrid() {
        const grid = this.createOuterGrid();
        this.body = jQuery('<div class="cumulix-settings-body"></div>');
        const line = jQuery('<div class="cumulix-save-line"></div>');
        grid.append(this.body, line);
        this.saveStatus = new CumulixSaveStatus(line, this.body);
        return this.body;
    }

    // A call of the device's API ("D"); `base` picks a sensor's or a channel's address instead.
    deviceRequest(path, base = this.device.baseUrl(true)) {
        return new ApiRequestJSON(base, path);
    }

    // A call of the management server ("M") about this device.
    manageRequest(path) {
        return new ApiRequestJSON(cloudConfig.auth_server, `configure/${this.device.name}/${path}`);
    }

    // A load that failed keeps the screen closed: the notice says why, the rejection stops the opening.
    static loadFailed(text) {
        return (error) => {
            Utils.createGritterError('Communication Error', Utils.escapeHtml(text));
            throw error || new Error(text);
        };
    }

    loadSensors() {
        return this.device.sensorsLoaded ? Promise.resolve(this.device.sensors)
            : quennix.cumulix.getSensors(this.device);
    }

    clean() {
        this.debounce.clean();
        Utils.clean([this.saveStatus]);
        super.clean();
    }
}
CumulixOptionScreen.DATA_LOAD_FAILED = 'Failed to load the Data Options Info.';
Object.freeze(CumulixOptionScreen);
