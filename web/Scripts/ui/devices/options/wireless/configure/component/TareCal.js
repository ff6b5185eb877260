// Re-zeroes a channel against a live reading: the node is polled, the offset moved so that the reading becomes the
// load on the sensor, and the new linear equation written to the node at once. Revert writes the calibration the
// dialog opened with; closing hands the opener whatever is on the node when it differs from that.
'use strict';

class TareCal extends CalibrationCalculator {
    constructor(sensor, baseStation, channelMask, channelName, calibration, successCallback) {
        super('Tare Offset', sensor, baseStation, channelMask, channelName, calibration.makeShallowCopy(),
              successCallback);
        this.firstCalibration = calibration.makeShallowCopy();
        this.pendingCalibration = calibration.makeShallowCopy();
        this.measurement = null;
        this.busy = false;
    }

    buildDialogHTML() {
        const body = jQuery('<div class="tare-cal"></div>');
        const ui = this.ui;
        ui.original = jQuery('<span class="cal-original"></span>');
        ui.measurement = jQuery('<span class="cal-measurement">-----------------</span>');
        ui.sampleButton = jQuery('<button type="button" class="btn btn-default cal-sample">Sample Now</button>');
        ui.loadCell = jQuery('<span class="cal-load"></span>');
        ui.loadUnit = jQuery('<select class="cal-load-unit"></select>');
        ui.applied = jQuery('<span class="cal-applied"></span>');
        ui.offset = jQuery('<span class="cal-offset"></span>');
        ui.change = jQuery('<span class="cal-offset-change"></span>');
        ui.offsetInfo = jQuery('<span class="glyphicon glyphicon-info-sign cal-info"></span>');
        ui.range = jQuery('<span class="cal-range"></span>');
        ui.applyButton = jQuery('<button type="button" class="btn btn-vantor-teal cal-apply" disabled>Apply Offset' +
                                '</button>');
        ui.revertButton = jQuery('<button type="button" class="btn btn-default cal-revert" disabled>Revert</button>');
        body.append(CalibrationCalculator.row('Original Calibration:', ui.original),
                    CalibrationCalculator.row('Current Measurement:', ui.measurement, ui.sampleButton),
                    CalibrationCalculator.row('Current Load:', ui.loadCell, ui.loadUnit),
                    CalibrationCalculator.row('Applied Calibration:', ui.applied),
                    CalibrationCalculator.row('Offset:', ui.offset, ' ', ui.change, ui.offsetInfo),
                    CalibrationCalculator.row('Effective Range:', ui.range),
                    jQuery('<div class="cal-row cal-buttons"></div>').append(ui.applyButton, ui.revertButton));
        return body;
    }

    footerButtonHtml() {
        return jQuery('<div></div>').append(
            '<button type="button" class="btn btn-default cal-accept cal-close">Close</button>');
    }

    // Close and the close button both hand back what is on the node.
    registerDialogCloseButtons() {
        this.modalDialog.find('.modal-header .close').on('click', () => this.onAccept());
    }

    validate() {}

    initializeUI() {
        const cal = this.calibration;
        this.ui.original.text(`${this.firstCalibration.unitString} ${this.firstCalibration.calibrationString()}`);
        this.loadInput = new QnNumberInput(this.ui.loadCell, { rational: true, float: true, step: null,
                                                               onChange: () => this.recalculate() });
        this.loadInput.input.val(0);
        this.loadUnit = new QnSelect(this.ui.loadUnit, {
            data: CalibrationCalculator.unitItems(UnitConversion.getCategoryUnitData([cal.unit])),
            onChange: () => this.recalculate() });
        if (this.loadUnit.contains(cal.unit)) {
            this.loadUnit.selectValueSilent(cal.unit);
        }
        Popover.addClickTop(this.ui.offsetInfo,
                            'New Offset = Configured Offset + (Current Load - Current Measurement)');
        this.ui.sampleButton.on('click', () => this.sampleNow());
        this.ui.applyButton.on('click', () => this.write(this.pendingCalibration, 'Offset Applied',
                                                         'The offset was successfuly updated for '));
        this.ui.revertButton.on('click', () => this.write(this.firstCalibration, 'Offset Reverted',
                                                          'The offset was successfuly reverted for '));
        this._showApplied();
        this.recalculate();
    }

    _setButtons(enabled) {
        this.busy = !enabled;
        for (const button of [this.ui.sampleButton, this.ui.applyButton, this.ui.revertButton]) {
            button.prop('disabled', !enabled);
        }
    }

    _load() {
        const load = CalibrationCalculator.numberOrNaN(this.loadInput.val());
        const unit = Number(this.loadUnit.getValue());
        if (!Number.isFinite(load) || !unit || unit === this.calibration.unit) {
            return load;
        }
        return UnitConversion.convertValue(load, unit, this.calibration.unit).value;
    }

    recalculate() {
        const applied = this.calibration;
        const pending = applied.makeShallowCopy();
        this.pendingCalibration = pending;
        const load = this._load();
        const ok = this.measurement !== null && Number.isFinite(load) && pending.tareOffset(this.measurement, load);
        this.ui.offset.text(ok ? pending.offsetString : 'Cannot calculate Offset');
        this.ui.range.text(ok ? pending.effectiveRangeString : 'Cannot calculate Effective Range');
        this.ui.change.removeClass('color-vantor-teal color-vantor-red').text('');
        if (ok) {
            const change = Utils.fixed(pending.offset - applied.offset, 4);
            this.ui.change.text(`( ${change > 0 ? '+' : ''}${Utils.formatNumberString(change)} )`);
            if (change > 0) {
                this.ui.change.addClass('color-vantor-teal');
            } else if (change < 0) {
                this.ui.change.addClass('color-vantor-red');
            }
        }
        if (!this.busy) {
            this.ui.sampleButton.prop('disabled', false);
            this.ui.applyButton.prop('disabled', !(ok && Number.isFinite(pending.slope) &&
                                                   Number.isFinite(pending.offset)));
            this.ui.revertButton.prop('disabled', NodeCalibration.areEqual(applied, this.firstCalibration));
        }
    }

    _showApplied() {
        this.ui.applied.text(`${this.calibration.unitString} ${this.calibration.calibrationString()}`);
    }

    async sampleNow() {
        this._setButtons(false);
        try {
            const values = await this.sensor.api_poll(this.baseName, this.channelMask);
            const entry = [...values].find(([channel]) => Utils.checkChannelInMask(channel, this.channelMask));
            if (!this.closed && entry) {
                this.measurement = entry[1];
                const shown = Utils.formatNumberString(this.measurement);
                this.ui.measurement.text(`${shown} ${this.calibration.unitString}`);
            }
        } catch (error) {
            CalibrationCalculator.showApiError(error);
        } finally {
            if (!this.closed) {
                this._setButtons(true);
                this.recalculate();
            }
        }
    }

    async write(calibration, title, text) {
        const written = calibration.makeShallowCopy();
        const K = QN.WirelessNodeConfigKey;
        const changes = new Map([[(K.linearEq | this.channelMask) >>> 0,
                                  { slope: written.slope, offset: written.offset }]]);
        this._setButtons(false);
        try {
            await this.sensor.api_setConfig(this.baseName, Wireless.Node.generateConfigXdr(changes));
            this.calibration = written;
            this.pendingCalibration = written.makeShallowCopy();
            this.measurement = null;
            this.ui.measurement.text('-----------------');
            jQuery.gritter.add({ title, text: Utils.escapeHtml(`${text}${this.channelName}.`),
                                 class_name: 'success' });
        } catch (error) {
            CalibrationCalculator.showApiError(error);
        } finally {
            if (!this.closed) {
                this._showApplied();
                this._setButtons(true);
                this.recalculate();
            }
        }
    }

    onAccept() {
        if (!NodeCalibration.areEqual(this.calibration, this.firstCalibration) && this.successCallback) {
            this.successCallback(this.calibration);
        }
        this.onCloseDialog();
    }
}
Object.freeze(TareCal);
