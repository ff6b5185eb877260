// Downloads what nodes logged into their own memory into the data repository, one node after another through
// the base station's datalog-download activity, and clears their logged sessions.
'use strict';

// One node of the table: its information, its download's progress bar, and its status.
class DatalogDownloadRow {
    static BAR_CLASSES = 'initializing notComplete success failed canceled finalizing applying';
    static POLL_MS = 100;

    constructor(sensor, baseStation) {
        this.sensor = sensor;
        this.baseStation = baseStation;
        this.lastStatus = null;
        this.pollTimer = null;
        this.finish = null;
        this.element = jQuery('<tr class="datalog-row"></tr>').attr('data-node', sensor.name);
        this.typeCell = jQuery('<td class="datalog-type"></td>').text('-');
        this.serialCell = jQuery('<td class="datalog-serial"></td>').text('-');
        this.bar = jQuery('<div class="progress-bar" role="progressbar" style="width: 0%"></div>');
        this.barText = jQuery('<span class="datalog-status-text"></span>');
        this.sessionsCell = jQuery('<td class="datalog-sessions"></td>').text('-');
        this.fullCell = jQuery('<td class="datalog-full"></td>').text('-');
        const nameText = typeof sensor.nameSerial === 'function' ? sensor.nameSerial() : sensor.name;
        this.element.append(jQuery('<td class="datalog-node"></td>').text(nameText), this.typeCell, this.serialCell,
                            jQuery('<td></td>').append(jQuery('<div class="progress"></div>')
                                .append(this.bar.append(this.barText))),
                            this.sessionsCell, this.fullCell);
    }

    fetchInfo() {
        return this.sensor.api_vexaInfo(this.baseStation).then((info) => {
            this.typeCell.text(WirelessSensor.modelName(info.modelNumber));
            this.serialCell.text(info.serialNumber);
        }).then(() => this.fetchSessions());
    }

    fetchSessions() {
        return Promise.all([this.sensor.api_numDatalogSessions(this.baseStation),
                            this.sensor.api_percentFull(this.baseStation)]).then(([sessions, full]) => {
            this.sessionsCell.text(sessions);
            this.fullCell.text(`${Number(full).toFixed(2)}%`);
        });
    }

    resetBar() {
        this.bar.css('width', '0%').removeClass(DatalogDownloadRow.BAR_CLASSES)
            .removeClass('progress-bar-striped active');
        this.barText.text('');
    }

    // Resolves when the download succeeded; rejects with the final status when it failed or was canceled.
    download() {
        this.resetBar();
        this.lastStatus = QN.StatefulStatus.initializing;
        return new Promise((resolve, reject) => {
            this.finish = { resolve, reject };
            this.baseStation.api_initDatalogDownload(this.sensor.name)
                .then((reply) => this.handle(reply), (error) => this.failWith(error));
        });
    }

    finishWith(outcome) {
        const finish = this.finish;
        this.finish = null;
        if (this.pollTimer !== null) {
            clearTimeout(this.pollTimer);
            this.pollTimer = null;
        }
        if (!finish) {
            return;
        }
        if (outcome === true) {
            finish.resolve();
        } else {
            finish.reject(outcome);
        }
    }

    // A request of the download that was not answered (a lost link, say): the row shows it failed, and why.
    failWith(error) {
        if (this.finish === null) {
            return;
        }
        this.lastStatus = QN.StatefulStatus.failed;
        const width = parseFloat(this.bar[0].style.width) || 0;
        this.bar.removeClass(DatalogDownloadRow.BAR_CLASSES).addClass('failed');
        this.barText.text(`Failed to Complete Download (${width.toFixed(2)}%)`);
        this.finishWith(DatalogDownloadError.failed(error));
    }

    handle(reply) {
        // A poll answered after the download ended (a cancel passing it on the way) must not undo its end.
        if (this.finish === null) {
            return;
        }
        const statuses = QN.StatefulStatus;
        const percent = reply.percentComplete;
        this.bar.css('width', `${Math.max(percent, 0)}%`);
        const percentText = percent === -1 ? '' : `${Number(percent).toFixed(2)}%`;
        this.lastStatus = reply.status;
        this.bar.removeClass(DatalogDownloadRow.BAR_CLASSES);
        switch (reply.status) {
        case statuses.success:
            this.bar.addClass('success').css('width', '100%');
            this.barText.text('Complete (100%)');
            this.finishWith(true);
            break;
        case statuses.canceled:
            this.bar.addClass('canceled');
            this.barText.text(`Canceled (${percentText})`);
            this.finishWith(new DatalogDownloadError(reply.status));
            break;
        case statuses.failed:
            this.bar.addClass('failed');
            this.barText.text(`Failed to Complete Download (${percentText})`);
            // The backend says why when it knows (a lost link, a node that cannot log).
            this.finishWith(DatalogDownloadError.failed(reply.reason ? new Error(reply.reason) : null));
            break;
        case statuses.notComplete:
        case statuses.initializing:
            this.bar.addClass('notComplete');
            this.barText.text(`Downloading... ${percentText}`);
            this.pollTimer = setTimeout(() => {
                this.pollTimer = null;
                this.baseStation.api_statusDatalogDownload().then((next) => this.handle(next),
                                                                   (error) => this.failWith(error));
            }, DatalogDownloadRow.POLL_MS);
            break;
        default:
            throw new Error(`unexpected StatefulStatus value: ${reply.status}`);
        }
    }

    cancel() {
        if (this.lastStatus !== QN.StatefulStatus.notComplete && this.lastStatus !== QN.StatefulStatus.initializing) {
            return Promise.resolve();
        }
        if (this.pollTimer !== null) {
            clearTimeout(this.pollTimer);
            this.pollTimer = null;
        }
        return this.baseStation.api_terminateDatalogDownload().then((reply) => this.handle(reply),
                                                                     (error) => this.failWith(error));
    }

    clearSessions() {
        this.bar.removeClass(DatalogDownloadRow.BAR_CLASSES).css('width', '100%')
            .addClass('progress-bar-striped active');
        this.barText.text('Clearing...');
        return this.sensor.api_clearDatalogSessions(this.baseStation).then(() => this.pingUntilAnswered())
            .then(() => {
                this.bar.removeClass('progress-bar-striped active').addClass('success');
                this.barText.text('Clear Complete');
            });
    }

    // The node restarts after clearing; it is back when it answers a ping.
    pingUntilAnswered() {
        return this.baseStation.api_nodePing(this.sensor.name, this.baseStation.frequency).then((reply) => {
            if (reply.success === true) {
                return null;
            }
            if (reply.success !== false) {
                this.barText.text('Error Clearing');
                throw new Error(`unexpected ping result success value: ${reply.success}`);
            }
            return Utils.delayedPromise(DatalogDownloadRow.POLL_MS).then(() => this.pingUntilAnswered());
        }, () => Utils.delayedPromise(DatalogDownloadRow.POLL_MS).then(() => this.pingUntilAnswered()));
    }
}

// The final status a row's download ended with.
class DatalogDownloadError extends Error {
    constructor(status, cause = null) {
        super(`datalog download ended with status ${status}`);
        this.status = status;
        this.cause = cause;
    }

    static failed(cause) {
        return new DatalogDownloadError(QN.StatefulStatus.failed, cause);
    }
}

class DatalogDownload extends OptionScreen {
    constructor(element, sensors, baseStation) {
        super(element, 'Wireless Node Datalog Download',
              'Download logged data from the Wireless Node into Quennix\'s data repository.');
        this.baseStation = baseStation;
        this.rows = Array.from(sensors || [], (sensor) => new DatalogDownloadRow(sensor, baseStation));
        this.downloading = false;
        this.canceled = false;
        this.downloadButton = null;
        this.clearButton = null;
    }

    beforeShow() {
        return Promise.all(this.rows.map((row) => row.fetchInfo())).catch((error) => {
            Utils.createGritterError('Datalog Download', `The operation failed: ${DatalogDownload.errorText(error)}`);
            throw error;
        });
    }

    static errorText(error) {
        return error && (error.description || error.message) ? error.description || error.message : String(error);
    }

    showUI() {
        const grid = this.createOuterGrid().addClass('datalog-download');
        grid.append(jQuery('<p></p>').text('Data that has been logged internally to a Node\'s on-board storage, ' +
            'can be downloaded into Quennix\'s data repository. Once complete, you can view your data on the Data ' +
            'tab.'));
        const head = jQuery('<tr></tr>');
        for (const [title, width] of [['Node', 10], ['Type', 15], ['Serial', 15], ['Status', 40], ['Sessions', 10],
                                      ['Percent Full', 10]]) {
            head.append(jQuery('<th></th>').text(title).css('width', `${width}%`));
        }
        const table = jQuery('<table class="table table-condensed datalog-table"><thead></thead><tbody></tbody></table>');
        table.find('thead').append(head);
        table.find('tbody').append(this.rows.map((row) => row.element));
        this.downloadButton = jQuery('<button type="button" class="btn btn-vantor-teal datalog-start">Download</button>');
        this.clearButton = jQuery('<button type="button" class="btn btn-default datalog-clear">Clear Sessions</button>');
        grid.append(table, jQuery('<div class="datalog-controls"></div>').append(this.downloadButton, ' ',
                                                                               this.clearButton));
        this.downloadButton.on('click', () => (this.downloading ? this.cancel() : this.download()));
        this.clearButton.on('click', () => this.confirmClear());
    }

    setButtons(downloading) {
        this.downloading = downloading;
        this.downloadButton.text(downloading ? 'Cancel' : 'Download').prop('disabled', false);
        this.clearButton.prop('disabled', downloading);
    }

    // The base station runs one download at a time: the rows go one after another.
    download() {
        this.setButtons(true);
        this.canceled = false;
        let chain = Promise.resolve();
        for (const row of this.rows) {
            // A cancel also ends the rows that have not started yet.
            chain = chain.then(() => (this.canceled ? Promise.reject(new DatalogDownloadError(QN.StatefulStatus.canceled))
                : row.download()));
        }
        return chain.then(() => {
            this.setButtons(false);
            Utils.createGritterSuccess('Datalog Download', 'The Datalog download operation completed');
        }, (error) => {
            this.setButtons(false);
            const statuses = QN.StatefulStatus;
            if (error.status === statuses.failed) {
                const reason = error.cause ? ` ${Utils.escapeHtml(DatalogDownload.errorText(error.cause))}` : '';
                Utils.createGritterError('Datalog Download', `The Datalog download operation failed.${reason}`);
            } else if (error.status === statuses.canceled) {
                Utils.createGritterWarning('Datalog Download', 'The Datalog download operation was canceled.');
            } else {
                throw new Error(`unexpected StatefulStatus value: ${error.status}`);
            }
        });
    }

    cancel() {
        this.canceled = true;
        return Promise.all(this.rows.map((row) => row.cancel().catch(() => {})));
    }

    confirmClear() {
        return DatalogDownload.confirm('Clear Datalogging Sessions',
                                       ['This will delete all datalogging sessions from all Nodes in the table.',
                                        'Are you sure you wish to continue?'],
                                       'Yes, Clear all Datalogging Sessions', 'No, Cancel')
            .then((yes) => (yes ? this.clearSessions() : null));
    }

    clearSessions() {
        this.downloadButton.prop('disabled', true);
        this.clearButton.prop('disabled', true);
        return Promise.all(this.rows.map((row) => row.clearSessions())).then(() => {
            Utils.createGritterSuccess('Datalog Download', 'The Datalog clear operation completed');
        }, (error) => {
            Utils.createGritterError('Datalog Download',
                                     `The Datalog clear operation failed: ${DatalogDownload.errorText(error)}`);
        }).then(() => Promise.all(this.rows.map((row) => row.fetchSessions().catch(() => {})))).then(() => {
            this.downloadButton.prop('disabled', false);
            this.clearButton.prop('disabled', false);
        });
    }

    // A modal question; resolves true for the confirming button.
    static confirm(title, lines, yesLabel, noLabel) {
        return new Promise((resolve) => {
            const dialog = jQuery('<div class="modal fade datalog-confirm" tabindex="-1" role="dialog"></div>');
            const content = jQuery('<div class="modal-content"></div>');
            dialog.append(jQuery('<div class="modal-dialog" role="document"></div>').append(content));
            content.append(jQuery('<div class="modal-header"></div>').append(jQuery('<h4 class="modal-title"></h4>')
                .text(title)));
            content.append(jQuery('<div class="modal-body"></div>')
                .append(lines.map((line) => jQuery('<p></p>').text(line))));
            const yes = jQuery('<button type="button" class="btn btn-vantor-teal modal-yes"></button>').text(yesLabel);
            const no = jQuery('<button type="button" class="btn btn-default modal-no"></button>').text(noLabel);
            content.append(jQuery('<div class="modal-footer"></div>').append(no, yes));
            let answer = false;
            yes.on('click', () => {
                answer = true;
                dialog.modal('hide');
            });
            no.on('click', () => dialog.modal('hide'));
            dialog.on('hidden.bs.modal', () => {
                dialog.remove();
                resolve(answer);
            });
            jQuery('body').append(dialog);
            dialog.modal({ backdrop: 'static' });
        });
    }

    beforeClose() {
        if (!this.downloading) {
            return Promise.resolve();
        }
        return DatalogDownload.confirm('Still Downloading', ['Are you sure you want to cancel the download?'],
                                       'Cancel Download', 'Keep Downloading').then((yes) => {
            if (!yes) {
                throw new Error('keep downloading');
            }
            return this.cancel();
        });
    }

    clean() {
        if (this.downloading) {
            this.baseStation.api_terminateDatalogDownload().catch(() => {});
        }
        for (const row of this.rows) {
            if (row.pollTimer !== null) {
                clearTimeout(row.pollTimer);
            }
        }
        super.clean();
    }
}
