// Puts the listed nodes of a base station into idle: one after another through the set-to-idle activity, or
// with one broadcast to every node on the frequency followed by pings of the listed ones. All waiting and
// retrying happens here; a node that does not go idle is skipped and tried again after the others.
'use strict';

class SetNodesToIdle extends OptionScreen {
    static MAX_TIME_PER_NODE = 20000;
    static MAX_BROADCAST_TIME = 10250;
    static CHECK_STATUS_TIMER = 250;
    static FIRST_BROADCAST_WAIT = 3000;
    static BROADCAST_WAIT_STEP = 750;
    static START_RETRIES = 3;
    static IdleStatus = Object.freeze({ waiting: 0, settingIdle: 1, pinging: 2, skipped: 3, complete: 4 });
    static STATUS_TEXT = Object.freeze(['Waiting', 'Setting to Idle...', 'Pinging Node...', 'Skipped',
                                        'Complete. Successfully Set to Idle.']);

    constructor(element, sensors, baseStation) {
        super(element, 'Set Nodes to Idle', 'Set multiple Wireless Nodes into their idle state so that they can be ' +
              'communicated with.');
        this.baseStation = baseStation;
        this.sensors = new Map(Array.from(sensors || [], (sensor) => [sensor.name, sensor]));
        this.sensorKeys = Array.from(this.sensors.keys());
        this.rowStatus = new Map();
        this.pending = [];
        this.running = false;
        this.canceled = false;
        this.timer = 0;
        this.broadcastCheckTime = SetNodesToIdle.FIRST_BROADCAST_WAIT;
        this.broadcastBox = null;
        this.warning = null;
        this.table = null;
        this.tableBody = null;
        this.startButton = null;
        this.spinner = null;
        this.cancelLink = null;
        this.stopWaiting = null;
    }

    get broadcasting() {
        return Boolean(this.broadcastBox && this.broadcastBox.isChecked());
    }

    showUI() {
        const grid = this.createOuterGrid().addClass('set-nodes-idle');
        const frequency = this.baseStation.frequency;
        const boxHolder = jQuery('<div class="broadcast-idle"></div>');
        this.warning = jQuery('<div class="alert alert-warning broadcast-warning"></div>').append(
            jQuery('<strong></strong>').text('Warning! '), 'This will broadcast to ',
            jQuery('<b></b>').text('ALL'), ` nodes on Frequency ${frequency}, not just those listed below.`).hide();
        grid.append(boxHolder, this.warning);
        this.broadcastBox = new QnCheckbox(boxHolder, {
            label: `Broadcast to all Nodes on Frequency ${frequency} (faster)`, checked: false,
            onChange: (checked) => {
                this.warning.toggle(checked);
                this.updateStartButton();
            },
        });
        this.table = jQuery('<table class="table table-condensed idle-nodes" width="100%"><thead><tr><th></th><th>Node</th>' +
                            '<th>Status</th></tr></thead><tbody></tbody></table>');
        this.tableBody = this.table.find('tbody');
        grid.append(jQuery('<div class="idle-nodes-holder"></div>').append(this.table));
        this.startButton = jQuery('<button type="button" class="btn btn-vantor-teal ladda-button start-idle" ' +
                                  'data-style="expand-right"><span class="ladda-label">Set Nodes to Idle</span></button>');
        this.cancelLink = jQuery('<a href="#" class="cancel-idle">Cancel</a>').hide();
        grid.append(jQuery('<div class="idle-controls"></div>').append(this.startButton, ' ', this.cancelLink));
        this.spinner = Ladda.create(this.startButton[0]);
        this.startButton.on('click', () => this.start());
        this.cancelLink.on('click', (event) => {
            event.preventDefault();
            this.cancel();
        });
        this.buildRows();
        if (typeof this.table.DataTable === 'function') {
            this.table.DataTable({ scrollY: '300px', paging: false, searching: false, info: false, ordering: false,
                                   language: { emptyTable: 'No Nodes available' } });
        }
    }

    buildRows() {
        this.tableBody.empty();
        for (const name of this.sensorKeys) {
            const sensor = this.sensors.get(name);
            const remove = jQuery('<i class="icon icon-remove remove-node" role="button"></i>');
            const label = typeof sensor.nameSerial === 'function' ? `${name} (${sensor.nameSerial()})` : name;
            const status = jQuery('<td class="idle-status"></td>').text('-');
            const row = jQuery('<tr></tr>').attr('data-node', name)
                .append(jQuery('<td></td>').append(remove), jQuery('<td class="idle-node"></td>').text(label), status);
            remove.on('click', () => this.removeNode(name));
            this.tableBody.append(row);
        }
        if (this.sensorKeys.length === 0) {
            this.tableBody.append('<tr class="no-nodes"><td colspan="3">No Nodes available</td></tr>');
        }
        this.updateStartButton();
    }

    removeNode(name) {
        if (this.running) {
            return;
        }
        this.sensorKeys = this.sensorKeys.filter((key) => key !== name);
        this.rowStatus.delete(name);
        this.buildRows();
    }

    updateStartButton() {
        if (this.startButton) {
            this.startButton.prop('disabled', this.sensorKeys.length === 0 && !this.broadcasting);
        }
    }

    setStatus(name, status) {
        this.rowStatus.set(name, status);
        if (this.tableBody) {
            this.tableBody.find('tr').filter((_, row) => jQuery(row).attr('data-node') === name)
                .find('.idle-status').text(status === null ? '-' : SetNodesToIdle.STATUS_TEXT[status]);
        }
    }

    wait(ms) {
        return Utils.delayedPromise(ms);
    }

    // A start that fails to reach the node is sent again, up to three more times; another API error counts as
    // started, as the poll will tell.
    sendWithRetries(send, retriesLeft = SetNodesToIdle.START_RETRIES) {
        return send().catch((error) => {
            if (!(error instanceof QuennixError)) {
                throw error;
            }
            if (error.apiErrorCode === QN.ApiErrorCode.VexaCommunication && retriesLeft > 0) {
                return this.sendWithRetries(send, retriesLeft - 1);
            }
            if (error.apiErrorCode === QN.ApiErrorCode.VexaCommunication) {
                throw error;
            }
            return null;
        });
    }

    start() {
        if (this.running) {
            return Promise.resolve();
        }
        this.timer = 0;
        this.broadcastCheckTime = SetNodesToIdle.FIRST_BROADCAST_WAIT;
        this.running = true;
        this.canceled = false;
        const broadcast = this.broadcasting;
        if (this.spinner) {
            this.spinner.start();
        }
        if (this.broadcastBox) {
            this.broadcastBox.disable();
        }
        this.pending = this.sensorKeys.slice();
        const first = broadcast ? SetNodesToIdle.IdleStatus.settingIdle : SetNodesToIdle.IdleStatus.waiting;
        for (const name of this.pending) {
            this.setStatus(name, first);
        }
        if (this.cancelLink) {
            this.cancelLink.show();
        }
        const loop = broadcast ? this.broadcastLoop() : this.oneByOneLoop();
        return loop.catch(() => {}).then(() => this.complete());
    }

    oneByOneLoop() {
        if (this.canceled || this.pending.length === 0) {
            return Promise.resolve();
        }
        this.timer = 0;
        const name = this.pending[0];
        this.setStatus(name, SetNodesToIdle.IdleStatus.settingIdle);
        return this.sendWithRetries(() => this.baseStation.api_initSetToIdle(this.sensors.get(name)))
            // A start that failed waits one poll period, so that a last node that cannot be reached does not
            // spin the page.
            .then(() => this.pollNode(name), () => this.wait(SetNodesToIdle.CHECK_STATUS_TIMER)
                .then(() => this.skip(name)))
            .then(() => this.oneByOneLoop());
    }

    // Resolves when the node is done with, one way or the other.
    pollNode(name) {
        const step = SetNodesToIdle.CHECK_STATUS_TIMER;
        return this.wait(step).then(() => {
            if (this.canceled) {
                return null;
            }
            this.timer += step;
            if (this.timer >= SetNodesToIdle.MAX_TIME_PER_NODE) {
                this.timer = 0;
                return this.baseStation.api_terminateSetToIdle().catch(() => {}).then(() => this.skip(name));
            }
            return this.baseStation.api_statusSetToIdle().then((reply) => {
                const statuses = QN.StatefulStatus;
                if (reply.status === statuses.success) {
                    this.setStatus(name, SetNodesToIdle.IdleStatus.complete);
                    this.pending = this.pending.filter((key) => key !== name);
                    return null;
                }
                if (reply.status === statuses.notComplete || reply.status === statuses.initializing) {
                    return this.pollNode(name);
                }
                return this.canceled ? null : this.skip(name);
            }, () => (this.canceled ? null : this.skip(name)));
        });
    }

    skip(name) {
        this.setStatus(name, SetNodesToIdle.IdleStatus.skipped);
        this.pending = this.pending.filter((key) => key !== name).concat([name]);
    }

    broadcastLoop() {
        if (this.canceled) {
            return Promise.resolve();
        }
        if (this.sensorKeys.length === 0) {
            // Nothing to check: the screen stays running until the user cancels.
            return this.sendWithRetries(() => this.baseStation.api_initBroadcastSetToIdle())
                .then(() => new Promise((resolve) => {
                    this.stopWaiting = resolve;
                }));
        }
        if (this.pending.length === 0) {
            return Promise.resolve();
        }
        for (const name of this.pending) {
            this.setStatus(name, SetNodesToIdle.IdleStatus.settingIdle);
        }
        return this.sendWithRetries(() => this.baseStation.api_initBroadcastSetToIdle())
            .then(() => this.waitBroadcast())
            .then(() => this.baseStation.api_terminateBroadcastSetToIdle().catch(() => {}))
            .then(() => this.pingPending())
            .then(() => this.broadcastLoop());
    }

    waitBroadcast() {
        if (this.canceled) {
            return Promise.resolve();
        }
        if (this.timer >= this.broadcastCheckTime) {
            this.timer = 0;
            if (this.broadcastCheckTime < SetNodesToIdle.MAX_BROADCAST_TIME) {
                this.broadcastCheckTime += SetNodesToIdle.BROADCAST_WAIT_STEP;
            }
            return Promise.resolve();
        }
        return this.wait(SetNodesToIdle.CHECK_STATUS_TIMER).then(() => {
            this.timer += SetNodesToIdle.CHECK_STATUS_TIMER;
            return this.waitBroadcast();
        });
    }

    pingPending() {
        const names = this.pending.slice();
        for (const name of names) {
            this.setStatus(name, SetNodesToIdle.IdleStatus.waiting);
        }
        const pingOne = (name, triesLeft) => this.baseStation.api_nodePing(name, this.baseStation.frequency)
            .then((reply) => reply.success, () => false)
            .then((answered) => (answered || triesLeft === 0 || this.canceled ? answered
                : pingOne(name, triesLeft - 1)));
        let chain = Promise.resolve();
        for (const name of names) {
            chain = chain.then(() => {
                if (this.canceled) {
                    return null;
                }
                this.setStatus(name, SetNodesToIdle.IdleStatus.pinging);
                return pingOne(name, 1).then((answered) => {
                    this.setStatus(name, answered ? SetNodesToIdle.IdleStatus.complete
                        : SetNodesToIdle.IdleStatus.waiting);
                });
            });
        }
        return chain.then(() => {
            const complete = SetNodesToIdle.IdleStatus.complete;
            this.pending = this.pending.filter((name) => this.rowStatus.get(name) !== complete);
        });
    }

    cancel() {
        if (!this.running) {
            return Promise.resolve();
        }
        this.canceled = true;
        if (this.cancelLink) {
            this.cancelLink.hide();
        }
        const stop = this.broadcasting ? this.baseStation.api_terminateBroadcastSetToIdle()
            : this.baseStation.api_terminateSetToIdle();
        return stop.catch(() => {}).then(() => {
            if (this.stopWaiting) {
                this.stopWaiting();
                this.stopWaiting = null;
            }
            this.complete();
        });
    }

    complete() {
        this.running = false;
        if (this.cancelLink) {
            this.cancelLink.hide();
        }
        if (this.spinner) {
            this.spinner.stop();
        }
        if (this.broadcastBox) {
            this.broadcastBox.enable();
        }
        for (const name of this.sensorKeys) {
            if (this.rowStatus.get(name) !== SetNodesToIdle.IdleStatus.complete) {
                this.setStatus(name, null);
            }
        }
    }

    beforeClose() {
        return this.cancel();
    }

    clean() {
        this.cancel();
        super.clean();
    }
}
