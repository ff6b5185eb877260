// "Import Configuration": a node-state file written back into wireless nodes, word by word, then their power
// cycled. A file is checked whole (size, XML, word ranges, model) before the first word is written.
'use strict';

class WirelessNodeLoadStateRow {
    constructor(sensor, baseStation) {
        this.sensor = sensor;
        this.baseStation = baseStation;
        this.vexaInfo = null;
        this.canceled = false;
        this.address = Number(sensor.nameSerial());
        this.modelName = '';
        this.fwver = null;
        this.element = jQuery('<tr class="state-row"></tr>').attr('node', sensor.name);
        this.fwCell = jQuery('<td class="state-fw">-</td>');
        this.progress = null;
    }

    async load() {
        const cell = (text) => jQuery('<td></td>').text(text);
        const status = jQuery('<td class="state-status"></td>');
        this.element.append(cell(String(this.address)), cell(''), cell(''), status, this.fwCell);
        this.progress = new StateProgress(status);
        await this.readInfo(false);
    }

    async readInfo(resetCache) {
        this.vexaInfo = await this.sensor.api_vexaInfo(this.baseStation, resetCache);
        this.modelName = WirelessSensor.modelName(this.vexaInfo.modelNumber);
        this.fwver = this.vexaInfo.firmware;
        const cells = this.element.children('td');
        cells.eq(1).text(this.modelName);
        cells.eq(2).text(this.vexaInfo.serialNumber);
        this.fwCell.text(`${this.fwver.major}.${this.fwver.minor}`);
    }

    // The words to write, or an Error saying why this file does not fit this node.
    checkFile(doc) {
        let words;
        try {
            words = QnStateParser.words(doc);
        } catch (error) {
            return error;
        }
        const info = QnStateParser.nodeInfo(doc);
        if (info && info.modelNumber !== this.vexaInfo.modelNumber) {
            const fileModel = info.modelNumber === null ? 'an unknown model'
                : WirelessSensor.modelName(info.modelNumber);
            return new Error(`The file was exported from a ${fileModel} and cannot be loaded onto a ` +
                             `${this.modelName}.`);
        }
        return words;
    }

    async _write(location, value) {
        const codes = QuennixError.API_ERROR_CODES;
        for (let attempt = 0; ; attempt++) {
            try {
                await this.sensor.api_writeEeprom(location, QN.EepromFormat.uint16, value, this.baseStation);
                return;
            } catch (error) {
                if (!(error instanceof QuennixError)) {
                    throw error;
                }
                if (error.apiErrorCode === codes.VexaNotSupported) {
                    return;
                }
                if (error.apiErrorCode !== codes.VexaNodeCommunication || attempt > 0) {
                    throw error;
                }
            }
        }
    }

    async applyState(doc) {
        try {
            const words = this.checkFile(doc);
            if (words instanceof Error) {
                throw words;
            }
            for (const [index, { location, value }] of words.entries()) {
                if (this.canceled) {
                    throw new Error('The process has been canceled.');
                }
                if (QnStateReader.immutableEeprom(location) || QnStateReader.nodeMaintainedEeprom(location)) {
                    continue;
                }
                await this._write(location, value);
                this.progress.set(100 * (index + 1) / words.length);
            }
            await this._restoreRegion();
            await this.sensor.api_cyclePower(this.baseStation);
            await this.readInfo(true);
            this.progress.succeed('State Loaded');
            Utils.createGritterSuccess('State Loaded', 'Successfully loaded node state.');
        } catch (error) {
            console.error('Status update failed:', error);
            const text = error && error.message ? error.message : String(error);
            this.progress.fail(text);
            Utils.createGritterError('Failed to Load Node State', Utils.escapeHtml(text));
            throw error;
        }
    }

    // The region route sets the transmit power the file may have put out of the region's limits back to a legal one.
    async _restoreRegion() {
        const region = await this.sensor.api_getRegion(this.baseStation);
        await this.sensor.api_setRegion(region, this.baseStation);
    }
}
Object.freeze(WirelessNodeLoadStateRow);

class WirelessNodeLoadState extends OptionScreen {
    constructor(element, sensors, baseStation) {
        super(element, 'Import Wireless Node Configuration', 'Load an exported configuration file back onto the ' +
              'Wireless Node.');
        this.baseStation = baseStation;
        this.rows = [...sensors].map((sensor) => new WirelessNodeLoadStateRow(sensor, baseStation));
        this.document = null;
        this.browse = null;
        this.fileInput = null;
        this.fileName = null;
        this.applyButton = null;
        this.active = null;
    }

    async beforeShow() {
        for (const row of this.rows) {
            await row.load();
        }
    }

    showUI() {
        const grid = this.createOuterGrid().addClass('state-save-load state-import');
        const table = jQuery('<table class="table table-condensed state-table"><thead><tr>' +
            '<th style="width:10%">Node</th><th style="width:15%">Type</th><th style="width:15%">Serial</th>' +
            '<th style="width:45%">Status</th><th style="width:15%">FW Version</th></tr></thead><tbody></tbody></table>');
        table.find('tbody').append(this.rows.map((row) => row.element));
        this.fileInput = jQuery('<input type="file" class="state-file-input" accept=".qnNodeState,.als" ' +
                                'style="display:none">').on('change', () => this.fileChosen());
        this.browse = jQuery('<button type="button" class="btn btn-default state-browse">Browse&hellip;</button>')
            .on('click', () => this.fileInput.val('').trigger('click'));
        this.fileName = jQuery('<input type="text" class="form-control state-file-name" readonly>');
        this.applyButton = jQuery('<button type="button" class="btn btn-vantor-teal state-apply" disabled>' +
                                  'Apply Node Configuration</button>').on('click', () => this.applyAll());
        grid.append(table, jQuery('<div class="state-file"></div>').append(
            jQuery('<label>Filename: </label>'), this.browse, this.fileName, this.fileInput),
                    jQuery('<div class="state-buttons"></div>').append(this.applyButton));
    }

    async fileChosen() {
        const files = this.fileInput[0].files;
        this.document = null;
        this.applyButton.prop('disabled', true);
        if (!files || files.length !== 1) {
            this.fileName.val('');
            return;
        }
        const file = files[0];
        this.browse.prop('disabled', true);
        this.fileName.val(file.name);
        try {
            this.document = await QnStateParser.readFile(file);
            this.applyButton.prop('disabled', false);
        } catch (error) {
            Utils.createGritterError('Error loading file', 'Selected file is not a valid Quennix State file.');
        } finally {
            this.browse.prop('disabled', false);
        }
    }

    async applyAll() {
        this.applyButton.prop('disabled', true);
        this.browse.prop('disabled', true);
        try {
            for (const row of this.rows) {
                this.active = row;
                await row.applyState(this.document);
            }
            this.applyButton.text('Complete');
        } catch (error) {
            this.applyButton.text('Failed');
            Utils.createGritterError('Load State not complete', 'The state load failed or was canceled.');
        } finally {
            this.active = null;
        }
    }

    beforeClose() {
        for (const row of this.rows) {
            row.canceled = true;
        }
        return Promise.resolve();
    }
}
Object.freeze(WirelessNodeLoadState);
