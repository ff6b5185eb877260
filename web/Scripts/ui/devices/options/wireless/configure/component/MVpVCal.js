// A bridge sensor's calibration from its mV/V sensitivity, capacity and, where the node balances the bridge in
// hardware, the balance target.
'use strict';

class MVpVCal extends CalibrationCalculator {
    constructor(sensor, baseStation, channelMask, channelName, calibration, successCallback,
                supportsHardwareOffset = false) {
        super('mV/V Calibration', sensor, baseStation, channelMask, channelName, calibration.makeFullCopy(),
              successCallback);
        this.supportsHardwareOffset = supportsHardwareOffset;
    }

    buildDialogHTML() {
        const body = jQuery('<div class="mvpv-cal"></div>');
        this.ui.sensitivityCell = jQuery('<span class="cal-sensitivity"></span>');
        this.ui.capacityCell = jQuery('<span class="cal-capacity"></span>');
        this.ui.unitSelect = jQuery('<select class="cal-unit"></select>');
        this.ui.balanceSelect = jQuery('<select class="cal-balance">' +
                                       '<option value="75">High (75%)</option>' +
                                       '<option value="50" selected>Mid (50%)</option>' +
                                       '<option value="25">Low (25%)</option></select>');
        this.ui.slope = jQuery('<span class="cal-slope"></span>');
        this.ui.offset = jQuery('<span class="cal-offset"></span>');
        this.ui.range = jQuery('<span class="cal-range"></span>');
        body.append(CalibrationCalculator.row('Sensitivity:', this.ui.sensitivityCell, ' mV/V'),
                    CalibrationCalculator.row('Max Capacity:', this.ui.capacityCell, this.ui.unitSelect));
        if (this.supportsHardwareOffset) {
            body.append(CalibrationCalculator.row('Balance Target:', this.ui.balanceSelect));
        }
        body.append(CalibrationCalculator.row('Slope:', this.ui.slope),
                    CalibrationCalculator.row('Offset:', this.ui.offset),
                    CalibrationCalculator.row('Effective Range:', this.ui.range));
        return body;
    }

    initializeUI() {
        const cal = this.calibration;
        this.sensitivityInput = new QnNumberInput(this.ui.sensitivityCell, {
            rational: true, float: true, step: null,
            onChange: (text) => this._changed(cal.updateSensitivity(CalibrationCalculator.numberOrNaN(text))) });
        this.sensitivityInput.input.val(cal.sensitivity);
        this.capacityInput = new QnNumberInput(this.ui.capacityCell, {
            rational: true, float: true, step: null,
            onChange: (text) => this._changed(cal.updateCapacity(2 * CalibrationCalculator.numberOrNaN(text))) });
        this.capacityInput.input.val(cal.loadCapacity / 2);
        this.unitSelect = new QnSelect(this.ui.unitSelect, {
            data: CalibrationCalculator.unitItems(UnitConversion.unitSelectData()), showFilter: true, width: '222px',
            onChange: (value) => this._changed(cal.updateUnit(Number(value), false)) });
        this.unitSelect.selectValueSilent(cal.unit);
        if (this.supportsHardwareOffset) {
            this.balanceSelect = new QnSelect(this.ui.balanceSelect, {
                width: '12em', onChange: (value) => this._changed(cal.updateBalanceTarget(Number(value))) });
            if (cal.balanceTarget !== null && cal.balanceTarget !== undefined) {
                this.balanceSelect.selectValueSilent(Math.round(cal.balanceTarget * 100));
            } else {
                cal.updateBalanceTarget(Number(this.balanceSelect.getValue()));
            }
        }
        this._changed(true);
    }

    _changed(success) {
        this.showResults(success);
        this.validate(success && this.calibration.slope !== 0);
    }
}
Object.freeze(MVpVCal);
