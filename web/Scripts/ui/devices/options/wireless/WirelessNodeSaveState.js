// "Export Configuration": the whole EEPROM state of wireless nodes saved to files, one file per node.
'use strict';

// A progress bar with a text, as the status cell of the export and import tables.
class StateProgress {
    constructor(cell) {
        this.bar = jQuery('<div class="progress-bar" role="progressbar"></div>');
        this.text = jQuery('<span class="state-progress-text"></span>');
        cell.append(jQuery('<div class="progress state-progress"></div>').append(this.bar), this.text);
        this.set(0);
    }

    set(percent, text = '') {
        const shown = Math.max(0, Math.min(100, Math.round(percent)));
        this.bar.css('width', `${shown}%`).attr('aria-valuenow', shown);
        this.text.text(text);
    }

    fail(text) {
        this.bar.addClass('progress-bar-danger');
        this.text.text(text);
    }

    succeed(text) {
        this.bar.removeClass('progress-bar-danger').addClass('progress-bar-success');
        this.set(100, text);
    }
}
Object.freeze(StateProgress);

class WirelessNodeSaveStateRow {
    constructor(sensor, baseStation) {
        this.sensor = sensor;
        this.baseStation = baseStation;
        this.vexaInfo = null;
        this.address = Number(sensor.nameSerial());
        this.modelName = '';
        this.fwver = null;
        this.calibrations = jQuery('<input type="checkbox" class="state-calibrations" checked>');
        this.clone = jQuery('<input type="checkbox" class="state-clone">');
        this.reader = null;
        this.element = jQuery('<tr class="state-row"></tr>').attr('node', sensor.name);
        this.progress = null;
        this.clone.on('change', () => this.confirmClone());
    }

    async load() {
        this.vexaInfo = await this.sensor.api_vexaInfo(this.baseStation, false);
        this.modelName = WirelessSensor.modelName(this.vexaInfo.modelNumber);
        this.fwver = this.vexaInfo.firmware;
        const cell = (content) => jQuery('<td></td>').append(content);
        const status = jQuery('<td class="state-status"></td>');
        this.element.append(cell(document.createTextNode(String(this.address))),
                            cell(document.createTextNode(this.modelName)),
                            cell(document.createTextNode(this.vexaInfo.serialNumber)), status,
                            cell(this.calibrations), cell(this.clone));
        this.progress = new StateProgress(status);
    }

    // A clone file gives its node's address to every node it is loaded into.
    confirmClone() {
        if (!this.clone.prop('checked')) {
            return Promise.resolve();
        }
        const modal = new InertialSaveLoadConfirmModal('Clone Node',
            'A file exported with "Clone" holds this Node\'s address, serial number and model. Importing it into ' +
            'another Node gives that Node the same address, so that two Nodes can share an address.', 'Clone');
        return modal.show().then((confirmed) => this.clone.prop('checked', confirmed));
    }

    get fileName() {
        return `Node${this.address}_${this.modelName}.qnNodeState`;
    }

    async save() {
        this.calibrations.prop('disabled', true);
        this.clone.prop('disabled', true);
        const reader = new QnNodeStateReader(this.sensor, this.baseStation,
                                             { modelNumber: this.vexaInfo.modelNumber, firmware: this.fwver,
                                               address: this.address });
        reader.includeCalibration = this.calibrations.prop('checked');
        reader.includeClone = this.clone.prop('checked');
        reader.setProgressHandler((percent) => this.progress.set(percent));
        this.reader = reader;
        try {
            const text = await reader.readState();
            WirelessNodeSaveState.download(text, this.fileName);
            this.progress.succeed('Saved');
            Utils.createGritterSuccess('State Saved', 'The Node state has been exported successfully.');
        } catch (error) {
            this.progress.fail(error && error.message ? error.message : String(error));
            throw error;
        } finally {
            this.reader = null;
        }
    }

    cancel() {
        if (this.reader) {
            this.reader.cancel();
        }
    }
}
Object.freeze(WirelessNodeSaveStateRow);

class WirelessNodeSaveState extends OptionScreen {
    constructor(element, sensors, baseStation) {
        super(element, 'Export Wireless Node Configuration',
              'Save/backup the current state of the Wireless Node to a file so that it can be imported at a later ' +
              'time.');
        this.baseStation = baseStation;
        this.rows = [...sensors].map((sensor) => new WirelessNodeSaveStateRow(sensor, baseStation));
        this.button = null;
        this.active = null;
        this.closing = false;
    }

    async beforeShow() {
        for (const row of this.rows) {
            await row.load();
        }
    }

    showUI() {
        const grid = this.createOuterGrid().addClass('state-save-load state-export');
        const table = jQuery('<table class="table table-condensed state-table"><thead><tr>' +
            '<th style="width:8%">Node</th><th style="width:10%">Type</th><th style="width:20%">Serial</th>' +
            '<th style="width:40%">Status</th><th style="width:12%">Calibrations</th><th style="width:10%">Clone</th>' +
            '</tr></thead><tbody></tbody></table>');
        table.find('tbody').append(this.rows.map((row) => row.element));
        this.button = jQuery('<button type="button" class="btn btn-vantor-teal state-export-button">' +
                             'Export Configuration to File</button>').on('click', () => this.exportAll());
        grid.append(table, jQuery('<div class="state-buttons"></div>').append(this.button));
    }

    async exportAll() {
        this.button.prop('disabled', true).text('Exporting...');
        try {
            for (const row of this.rows) {
                if (this.closing) {
                    throw new Error('User canceled');
                }
                this.active = row;
                await row.save();
            }
            this.button.text('Complete');
        } catch (error) {
            this.button.text('Failed');
            Utils.createGritterError('Save State not complete', 'The save state operation failed or was canceled.');
        } finally {
            this.active = null;
        }
    }

    beforeClose() {
        this.closing = true;
        if (this.active) {
            this.active.cancel();
        }
        return Promise.resolve();
    }

    // Handed to the runtime's downloads.
    static download(text, fileName) {
        const url = URL.createObjectURL(new Blob([text], { type: 'text/xml' }));
        const link = jQuery('<a style="display:none"></a>').attr({ href: url, download: fileName });
        jQuery('body').append(link);
        link[0].click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(url), 60000);
    }
}
Object.freeze(WirelessNodeSaveState);
