// Slope, offset and unit typed directly.
'use strict';

class ManualCal extends CalibrationCalculator {
    constructor(sensor, baseStation, channelMask, channelName, calibration, successCallback) {
        super('Manual Calibration', sensor, baseStation, channelMask, channelName, calibration.makeShallowCopy(),
              successCallback);
    }

    buildDialogHTML() {
        const body = jQuery('<div class="manual-cal"></div>');
        this.ui.equation = jQuery('<i class="cal-equation"></i>');
        this.ui.unitSelect = jQuery('<select class="cal-unit"></select>');
        this.ui.slopeCell = jQuery('<span class="cal-slope"></span>');
        this.ui.slopeUnit = jQuery('<span class="cal-slope-unit">units/bit</span>');
        this.ui.offsetCell = jQuery('<span class="cal-offset"></span>');
        this.ui.offsetUnit = jQuery('<span class="cal-offset-unit">unit(s)</span>');
        this.ui.range = jQuery('<span class="cal-range"></span>');
        body.append(jQuery('<div class="cal-row"></div>').append(this.ui.equation),
                    CalibrationCalculator.row('Unit', this.ui.unitSelect),
                    CalibrationCalculator.row('Slope', this.ui.slopeCell, this.ui.slopeUnit),
                    CalibrationCalculator.row('Offset', this.ui.offsetCell, this.ui.offsetUnit),
                    jQuery('<div class="cal-row"></div>').append('Effective Range: ', this.ui.range));
        return body;
    }

    initializeUI() {
        const cal = this.calibration;
        this.ui.equation.text(`output = (slope x ${cal.outputUnitString()}) + offset`);
        this.unitSelect = new QnSelect(this.ui.unitSelect, {
            data: CalibrationCalculator.unitItems(UnitConversion.unitSelectData()), showFilter: true,
            placeholder: 'not applicable', width: '295px', onChange: (value) => this._unitChanged(value) });
        if (cal.unit === null || cal.unit === undefined || !this.unitSelect.contains(cal.unit)) {
            cal.updateUnit(NodeCalibration.unitCode('none'), false);
        }
        this.unitSelect.selectValueSilent(cal.unit);
        this.slopeInput = new QnNumberInput(this.ui.slopeCell, {
            rational: true, float: true, step: null,
            onChange: (text) => this._changed(cal.updateSlope(CalibrationCalculator.numberOrNaN(text))) });
        this.slopeInput.input.val(1);
        this.offsetInput = new QnNumberInput(this.ui.offsetCell, { rational: true, float: true, step: null,
                                                                   onChange: (text) => this._offsetChanged(text) });
        this.slopeInput.input.val(cal.slope);
        this.offsetInput.input.val(cal.offset);
        this._changed(true);
    }

    _offsetChanged(text) {
        this._changed(this.calibration.updateOffset(CalibrationCalculator.numberOrNaN(text)));
    }

    _unitChanged(value) {
        const ok = this.calibration.updateUnit(Number(value), true);
        this.slopeInput.input.val(this.calibration.slope);
        this.offsetInput.input.val(this.calibration.offset);
        this._changed(ok);
    }

    _changed(success) {
        const cal = this.calibration;
        // The record takes a blank offset; such a record is not accepted.
        const ok = success && Number.isFinite(cal.offset);
        this.ui.range.text(success ? cal.effectiveRangeString : 'Cannot calculate Effective Range');
        this.ui.slopeUnit.text(cal.slopeUnitString);
        this.ui.offsetUnit.text(cal.unitString);
        this.validate(ok);
    }
}
Object.freeze(ManualCal);
