// The dialog that exports a widget's streams to a CSV file: time range and time format, the file asked for with
// the desktop's save dialog, the repository's export job started, followed every 100 ms, and cancelled on request
// or when the dialog closes. Opened for the repository itself, it offers the stored channels in a channel tree.
//
// States of the dialog:
//   idle (button "Export") --export--> choosing a file --startExport--> exporting (button "Cancel", a status
//   request every 100 ms) --handleStatus: success, failed or canceled / cancel / an error reply--> idle.
//   A cancelled file dialog or an empty stream set goes back to idle without a request.
'use strict';

class DataExportModal {
    constructor(streams, startTime, endTime, options = {}) {
        this.streams = new Set(streams);
        this.options = Object.assign({ changeTimeRange: false, configureTimeFormat: true,
                                       timeFormat: DataExportModal.TimeFormat.STANDARD, minStartTime: null,
                                       maxEndTime: null, functionOption: DataExportModal.ExportFunction.NONE,
                                       chooseChannels: false }, options);
        const { minStartTime, maxEndTime } = this.options;
        this.startTime = minStartTime && startTime.lt(minStartTime) ? minStartTime : startTime;
        this.endTime = maxEndTime && endTime.gt(maxEndTime) ? maxEndTime : endTime;
        this.timeUnit = this.options.timeFormat;
        this.exportFunction = this.options.functionOption;
        this.filePath = null;
        this.fileName = null;
        this.exporting = false;
        this.pollTimer = null;
        this.modal = null;
        this.progressBar = null;
        this.exportButton = null;
        // With chooseChannels: the streams on offer by channel, and the tree that picks among them.
        this.offered = new Map();
        this.channelTree = null;
        Object.seal(this);
    }

    // The repository's stored streams, all chosen, over the whole time they span.
    static forRepository(device) {
        const streams = [];
        for (const sensor of Object.values(device.sensors)) {
            for (const channel of Object.values(sensor.channels)) {
                if (!channel.hidden) {
                    streams.push(...Object.values(channel.streams).filter((stream) => stream.hasData));
                }
            }
        }
        return Promise.all(streams.map((stream) => stream.api_getPartitionInfo())).then((lists) => {
            let earliest = null;
            let latest = null;
            for (const partition of lists.flatMap((partitions) => Array.from(partitions))) {
                earliest = earliest === null || partition.startTime.lt(earliest) ? partition.startTime : earliest;
                latest = latest === null || partition.endTime.gt(latest) ? partition.endTime : latest;
            }
            const now = NerimTimestamp.now();
            return new DataExportModal(streams, earliest || now, latest || now, {
                changeTimeRange: true, minStartTime: earliest, maxEndTime: latest, chooseChannels: true });
        });
    }

    static _timeText(timestamp) {
        return `${timestamp.strftime('%Y/%m/%d %H:%M:%S.')}${timestamp.milliRemainderStr}`;
    }

    show() {
        const modal = jQuery('<div class="modal fade data-export-modal" tabindex="-1" role="dialog">' +
            '<div class="modal-dialog" role="document"><div class="modal-content">' +
            '<div class="modal-header"><button type="button" class="close" data-dismiss="modal">&times;</button>' +
            '<h4 class="modal-title">CSV Export</h4></div>' +
            '<div class="modal-body"><p class="export-description"></p></div>' +
            '<div class="modal-footer"></div></div></div></div>');
        const body = modal.find('.modal-body');
        body.find('.export-description').text(this.options.chooseChannels
            ? 'This will export the stored data of the chosen channels to a CSV file.'
            : 'This will export the data in your widget to a CSV file.');
        if (this.options.chooseChannels) {
            body.append(this._channelChoice());
        }
        const range = jQuery('<div class="export-time-range"><label>Time Range:</label> </div>');
        if (this.options.changeTimeRange) {
            range.append(this._rangePicker());
        } else {
            range.append(jQuery('<span class="export-range-text"></span>').text(
                `${DataExportModal._timeText(this.startTime)} - ${DataExportModal._timeText(this.endTime)}`));
        }
        body.append(range);
        if (this.options.configureTimeFormat) {
            const format = jQuery('<div class="export-time-format"><label>Time Format:</label> </div>');
            for (const value of Object.values(DataExportModal.TimeFormat)) {
                const input = jQuery('<input type="radio" name="exportTimeFormat">').val(value)
                    .prop('checked', value === this.timeUnit).on('change', () => {
                        this.timeUnit = value;
                    });
                format.append(jQuery('<label class="radio-inline"></label>').append(input, ` ${value}`));
            }
            const help = jQuery('<i class="icon icon-help export-format-help"></i>');
            format.append(help);
            if (typeof Popover === 'function' && typeof Popover.addHoverLeft === 'function') {
                Popover.addHoverLeft(help, 'Standard: the full human-readable date.<br>' +
                                           'Unix: nanoseconds since the Unix epoch.<br>' +
                                           'Relative: seconds relative to the first point.');
            }
            body.append(format);
        }
        this.progressBar = jQuery('<div class="progress-bar" role="progressbar" style="width: 0%;">0%</div>');
        body.append(jQuery('<div class="progress export-progress"></div>').append(this.progressBar));
        this.exportButton = jQuery('<button type="button" class="btn btn-vantor-teal export-button">Export</button>')
            .on('click', () => (this.exporting ? this.cancel() : this.export()));
        modal.find('.modal-footer').append(this.exportButton,
                                           jQuery('<button type="button" class="btn btn-default" data-dismiss="modal">Done</button>'));
        modal.on('hide.bs.modal', () => {
            if (this.exporting) {
                this.cancel();
            }
        });
        modal.on('hidden.bs.modal', () => this.clean());
        this.modal = modal;
        jQuery('body').append(modal);
        modal.modal({ backdrop: 'static', show: true });
        return this;
    }

    // Ticking a channel adds its stored streams to the export, unticking takes them out.
    _channelChoice() {
        for (const stream of this.streams) {
            const id = stream.channel.globalId;
            this.offered.set(id, [...(this.offered.get(id) || []), stream]);
        }
        const holder = jQuery('<div class="export-channel-tree"></div>');
        this.channelTree = new ChannelTree(holder);
        const ids = Array.from(this.offered.keys());
        const types = new Set(Array.from(this.streams, (stream) => stream.type));
        this.channelTree.buildTree(types, (channel) => this._choose(channel, true),
                                   (channel) => this._choose(channel, false), ids.length, ids, ids);
        return jQuery('<div class="export-channels"><label>Channels:</label></div>').append(holder);
    }

    _choose(channel, chosen) {
        for (const stream of this.offered.get(channel.globalId) || []) {
            if (chosen) {
                this.streams.add(stream);
            } else {
                this.streams.delete(stream);
            }
        }
    }

    _rangePicker() {
        const input = jQuery('<input type="text" class="form-control export-range-picker">');
        const moment = window.moment;
        const apply = (start, end) => {
            this.startTime = NerimTimestamp.fromDate(start.toDate());
            this.endTime = NerimTimestamp.fromDate(end.toDate());
        };
        if (typeof input.daterangepicker === 'function' && moment) {
            input.daterangepicker({
                timePicker: true, timePickerSeconds: true, timePicker24Hour: true, timePickerIncrement: 1,
                startDate: moment(this.startTime.date), endDate: moment(this.endTime.date),
                minDate: this.options.minStartTime ? moment(this.options.minStartTime.date) : undefined,
                maxDate: this.options.maxEndTime ? moment(this.options.maxEndTime.date) : undefined,
                locale: { format: 'YYYY/MM/DD HH:mm:ss.SSS' },
            }, apply);
        }
        const wrapper = jQuery('<span></span>').append(input);
        if (this.options.minStartTime && this.options.maxEndTime) {
            wrapper.append(jQuery('<button type="button" class="btn btn-link btn-xs">Set start to first timestamp</button>')
                .on('click', () => {
                    this.startTime = this.options.minStartTime;
                }));
            wrapper.append(jQuery('<button type="button" class="btn btn-link btn-xs">Set end to latest timestamp</button>')
                .on('click', () => {
                    this.endTime = this.options.maxEndTime;
                }));
        }
        return wrapper;
    }

    close() {
        if (this.modal) {
            this.modal.modal('hide');
        }
    }

    get device() {
        return quennix.deviceHierarchy.local;
    }

    export() {
        this.exportButton.prop('disabled', true);
        return quennix.api_fileSaveDialog('CSV Export File', 'Save', 'QuennixData.csv', '*.csv',
                                          [{ filterLabel: 'CSV files', filterExtension: '*.csv' },
                                           { filterLabel: 'All files', filterExtension: '*.*' }], 0)
            .then((reply) => {
                if (reply.canceled) {
                    this.exportButton.prop('disabled', false);
                    return undefined;
                }
                return this.startExport(reply.filePath);
            })
            .catch((error) => this._failed(error));
    }

    startExport(filePath) {
        this.filePath = filePath;
        this.fileName = filePath.slice(filePath.lastIndexOf('/') + 1);
        if (this.streams.size === 0) {
            Utils.createGritterError('CSV Export Failed', 'No channels are active to be exported.');
            this.exportButton.prop('disabled', false);
            return Promise.resolve();
        }
        this.exporting = true;
        this.exportButton.text('Cancel').prop('disabled', false);
        this._progress(0, 'progress-bar-striped active');
        return this.device.api_exportCSVinitialize(filePath, this.startTime, this.endTime, this.streams,
                                                   this.timeUnit, this.exportFunction)
            .then((reply) => this.handleStatus(reply))
            .catch((error) => this._failed(error));
    }

    _progress(percent, classes = '') {
        this.progressBar.removeClass('progress-bar-success progress-bar-danger progress-bar-striped active')
            .addClass(classes).css('width', `${percent}%`).text(`${percent}%`);
    }

    handleStatus(reply) {
        const status = QN.StatefulStatus;
        switch (reply.status) {
        case status.initializing:
        case status.notComplete: {
            const span = reply.endTime.sum - reply.startTime.sum;
            const done = reply.currentTime.sum - reply.startTime.sum;
            const percent = span > 0 ? Math.round((100 * done) / span) : 0;
            this._progress(Math.max(0, Math.min(100, percent)), 'progress-bar-striped active');
            if (this.exporting) {
                clearTimeout(this.pollTimer);
                this.pollTimer = setTimeout(() => {
                    this.pollTimer = null;
                    if (this.exporting) {
                        this.device.api_exportCSVstatus().then((next) => this.handleStatus(next))
                            .catch((error) => this._failed(error));
                    }
                }, DataExportModal.POLL_MS);
            }
            break;
        }
        case status.success:
            this._finish('progress-bar-success', 100);
            this._completed();
            break;
        case status.failed:
            this._finish('progress-bar-danger');
            Utils.createGritterError('CSV Export Failed', 'The CSV export operation failed to complete.');
            break;
        case status.canceled:
            this._finish('progress-bar-danger');
            Utils.createGritterWarning('CSV Export Canceled', 'The CSV export operation was canceled.');
            break;
        default:
            throw new Error(`unexpected StatefulStatus value:${reply.status}`);
        }
    }

    _finish(classes, percent = null) {
        this.exporting = false;
        clearTimeout(this.pollTimer);
        this.pollTimer = null;
        const current = parseInt(this.progressBar[0].style.width, 10) || 0;
        this._progress(percent === null ? current : percent, classes);
        this.exportButton.text('Export').prop('disabled', false);
    }

    _completed() {
        const path = this.filePath;
        const folder = path.slice(0, path.lastIndexOf('/') + 1);
        const text = jQuery('<div></div>').append(
            jQuery('<p></p>').text(`Successfully exported to ${this.fileName}.`),
            jQuery('<button type="button" class="btn btn-default btn-xs export-browse">Browse to folder</button>'),
            ' ',
            jQuery('<button type="button" class="btn btn-default btn-xs export-open">Open file</button>'));
        const id = Utils.createGritterSuccess('CSV Export Complete', text.html());
        const notice = jQuery(`#gritter-item-${id}`);
        notice.find('.export-browse').on('click', () => quennix.api_externalUrl(`file://${folder}`)
            .catch((error) => console.error(error)));
        notice.find('.export-open').on('click', () => quennix.api_externalUrl(`file://${path}`)
            .catch((error) => console.error(error)));
    }

    cancel() {
        if (!this.exporting) {
            return Promise.resolve();
        }
        this._finish('progress-bar-danger');
        return this.device.api_exportCSVterminate().then((reply) => this.handleStatus(reply))
            .catch((error) => console.error(error));
    }

    _failed(error) {
        this.exporting = false;
        clearTimeout(this.pollTimer);
        this.pollTimer = null;
        if (this.exportButton) {
            this.exportButton.text('Export').prop('disabled', false);
        }
        if (error instanceof QuennixError && typeof error.showError === 'function') {
            error.showError();
        } else {
            Utils.createGritterError(error && error.title ? error.title : 'CSV Export Failed',
                                     Utils.escapeHtml(error && error.message ? error.message : String(error)));
        }
    }

    clean() {
        clearTimeout(this.pollTimer);
        this.pollTimer = null;
        if (this.channelTree) {
            this.channelTree.clean();
            this.channelTree = null;
        }
        if (this.modal) {
            this.modal.remove();
            this.modal = null;
        }
    }
}
DataExportModal.TimeFormat = Object.freeze({ STANDARD: 'Standard', UNIX: 'Unix', RELATIVE: 'Relative' });
DataExportModal.ExportFunction = Object.freeze({ NONE: 0, FFT_BOXCAR: 1, FFT_HANN: 2, FFT_HAMMING: 3 });
DataExportModal.POLL_MS = 100;
Object.freeze(DataExportModal);
