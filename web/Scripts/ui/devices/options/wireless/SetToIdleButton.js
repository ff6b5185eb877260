// The node menu's "Set to Idle" tile: starts the base station's set-to-idle activity for the node, polls it
// until it ends and offers a cancel meanwhile; after ten minutes of polling the operation is cancelled.
//
// States: ready -> starting (setToIdle) -> polling (poll) -> stopped (stop), with cancelling (cancel) from
// polling; leaving the page while polling cancels (menuClosed). The tile stays clickable while running (a second
// click cancels), so its animation is a class of its own rather than the menu's loading state.
'use strict';

class SetToIdleButton {
    constructor(tile, parent) {
        this.tile = tile;
        this.parent = parent;
        this.sensor = null;
        this.baseStation = null;
        this.gritterId = null;
        this.gritterCancelBtn = null;
        this.canceled = false;
        this.running = false;
        this.callback = null;
        this.timeout = SetToIdleButton.TIMEOUT_MS;
        this.timer = 0;
        this.pollTimer = null;
        Object.seal(this);
        parent.menu.subscribeToClose('set_to_idle', this);
    }

    setSensor(sensor, baseStation) {
        this.sensor = sensor;
        this.baseStation = baseStation;
        this.tile.handler = () => (this.running ? this.cancel() : this.setToIdle());
    }

    setSuccessCallback(callback) {
        this.callback = callback;
    }

    _otherTiles(enable) {
        for (const tile of Object.values(this.parent.menu.buttonMap)) {
            if (tile !== this.tile) {
                if (enable) {
                    tile.enable();
                } else {
                    tile.disable();
                }
            }
        }
    }

    // A communication failure to start is retried; any other API error is taken as started.
    _start(retries) {
        return this.baseStation.api_initSetToIdle(this.sensor).catch((error) => {
            if (!(error instanceof QuennixError)) {
                throw error;
            }
            if (error.apiErrorCode === QuennixError.API_ERROR_CODES.VexaCommunication) {
                if (retries > 0) {
                    return this._start(retries - 1);
                }
                throw error;
            }
            return undefined;
        });
    }

    setToIdle() {
        this.tile.element.addClass('set-idle-running');
        this.timer = 0;
        this.canceled = false;
        this.running = true;
        this._otherTiles(false);
        return this._start(SetToIdleButton.START_RETRIES).then(() => {
            if (!this.running) {
                return;
            }
            this._showNotice();
            this._schedule();
        }, (error) => {
            if (!(error instanceof QuennixError)) {
                this.stop();
                throw error;
            }
            this.stop();
            Utils.createGritterError('Set to Idle Failed', 'Failed to set the Node to idle.');
        });
    }

    _showNotice() {
        this.gritterId = jQuery.gritter.add({
            title: 'Setting Node to Idle', class_name: 'info set-to-idle-notice', sticky: false,
            time: this.timeout + 1000,
            text: 'This may take a few seconds...<br><button type="button" class="btn btn-default btn-xs ' +
                  'set-to-idle-cancel">Cancel</button>',
        });
        this.gritterCancelBtn = jQuery(`#gritter-item-${this.gritterId} .set-to-idle-cancel`);
        this.gritterCancelBtn.on('click', () => this.cancel());
    }

    _schedule() {
        this.pollTimer = setTimeout(() => this.poll(), SetToIdleButton.POLL_MS);
    }

    poll() {
        this.pollTimer = null;
        if (!this.running || this.canceled) {
            return Promise.resolve();
        }
        this.timer += SetToIdleButton.POLL_MS;
        if (this.timer >= this.timeout) {
            return this.cancel();
        }
        const statuses = QN.StatefulStatus;
        return this.baseStation.api_statusSetToIdle().then(({ status }) => {
            if (!this.running || this.canceled) {
                return;
            }
            if (status === statuses.notComplete) {
                this._schedule();
            } else if (status === statuses.success) {
                this.stop();
                Utils.createGritterSuccess('Node Set to Idle', 'The Node was successfully set to idle.');
                if (this.callback) {
                    this.callback();
                }
            } else if (status === statuses.canceled) {
                this.stop();
                Utils.createGritterError('Set to Idle Canceled', 'The set to idle operation was canceled.');
            } else {
                this.stop();
                Utils.createGritterError('Set to Idle Failed', 'Failed to set the Node to idle.');
            }
        }, () => {
            if (this.running && !this.canceled) {
                this.stop();
                Utils.createGritterError('Set to Idle Failed', 'Failed to set the Node to idle.');
            }
        });
    }

    cancel(text = 'The set to idle operation was canceled.') {
        if (this.canceled || !this.running) {
            return Promise.resolve();
        }
        this.canceled = true;
        if (this.gritterCancelBtn) {
            this.gritterCancelBtn.prop('disabled', true).addClass('in-progress');
        }
        const done = () => {
            this.stop();
            Utils.createGritterError('Set to Idle Canceled', text);
        };
        return this.baseStation.api_terminateSetToIdle().then(done, done);
    }

    stop() {
        clearTimeout(this.pollTimer);
        this.pollTimer = null;
        this.running = false;
        if (this.gritterId !== null) {
            jQuery.gritter.remove(this.gritterId, { fade: false });
            this.gritterId = null;
        }
        this.gritterCancelBtn = null;
        this.tile.element.removeClass('set-idle-running');
        this._otherTiles(true);
        if (this.parent.commProtocolMismatch) {
            this.parent.menu.disableBtnsForMismatch();
        }
    }

    // The page is left: a running operation is cancelled.
    menuClosed() {
        if (this.running && this.gritterId !== null) {
            this.cancel('The Set to Idle operation was canceled.');
        }
    }

    clean() {
        clearTimeout(this.pollTimer);
        this.pollTimer = null;
    }
}
SetToIdleButton.TIMEOUT_MS = 600000;
SetToIdleButton.POLL_MS = 500;
SetToIdleButton.START_RETRIES = 3;
Object.freeze(SetToIdleButton);
