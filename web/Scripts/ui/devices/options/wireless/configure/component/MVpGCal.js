// An IEPE accelerometer's calibration from its mV/g sensitivity, in any acceleration unit.
'use strict';

class MVpGCal extends CalibrationCalculator {
    constructor(sensor, baseStation, channelMask, channelName, calibration, successCallback) {
        super('mV/g Calibration', sensor, baseStation, channelMask, channelName, calibration.makeFullCopy(),
              successCallback);
    }

    buildDialogHTML() {
        const body = jQuery('<div class="mvpg-cal"></div>');
        this.ui.sensitivityCell = jQuery('<span class="cal-sensitivity"></span>');
        this.ui.unitSelect = jQuery('<select class="cal-unit"></select>');
        this.ui.slope = jQuery('<span class="cal-slope"></span>');
        this.ui.offset = jQuery('<span class="cal-offset"></span>');
        this.ui.range = jQuery('<span class="cal-range"></span>');
        body.append(CalibrationCalculator.row('Sensitivity:', this.ui.sensitivityCell, ' mV/g'),
                    CalibrationCalculator.row('Output unit:', this.ui.unitSelect),
                    CalibrationCalculator.row('Slope:', this.ui.slope),
                    CalibrationCalculator.row('Offset:', this.ui.offset),
                    CalibrationCalculator.row('Effective Range:', this.ui.range));
        return body;
    }

    initializeUI() {
        const cal = this.calibration;
        const g = NodeCalibration.unitCode('accel_g');
        this.sensitivityInput = new QnNumberInput(this.ui.sensitivityCell, {
            rational: true, float: true, step: null,
            onChange: (text) => this._changed(cal.updateSensitivity(CalibrationCalculator.numberOrNaN(text))) });
        this.sensitivityInput.input.val(cal.sensitivity);
        this.unitSelect = new QnSelect(this.ui.unitSelect, {
            data: CalibrationCalculator.unitItems(UnitConversion.getCategoryUnitData([g])), width: '222px',
            onChange: (value) => this._changed(cal.updateUnit(Number(value))) });
        if (!this.unitSelect.contains(cal.unit)) {
            cal.updateUnit(g);
        }
        this.unitSelect.selectValueSilent(cal.unit);
        this._changed(true);
    }

    _changed(success) {
        this.showResults(success);
        this.validate(success && this.calibration.slope !== 0);
    }
}
Object.freeze(MVpGCal);
