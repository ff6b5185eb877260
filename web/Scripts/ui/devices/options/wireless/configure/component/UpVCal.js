// A voltage-output sensor's calibration, entered either as two points (voltage at a measured quantity) or as a
// sensitivity with output and measurement ranges and one point. Both tabs edit one record; after a good update
// the other tab shows what the record now holds.
'use strict';

class UpVCal extends CalibrationCalculator {
    constructor(sensor, baseStation, channelMask, channelName, calibration, successCallback) {
        super('mV/Unit Calibration', sensor, baseStation, channelMask, channelName, calibration.makeCopy(),
              successCallback);
        this.tabs = {};
    }

    static _pointRow(prefix) {
        const row = jQuery(`<div class="cal-row cal-point ${prefix}"></div>`);
        const ui = { v: jQuery('<span class="cal-point-v"></span>'),
                     vLabel: jQuery('<span class="cal-v-at">mV at</span>'),
                     u: jQuery('<span class="cal-point-u"></span>'),
                     uLabel: jQuery('<span class="cal-u-label">lbs</span>') };
        row.append(ui.v, ui.vLabel, ui.u, ui.uLabel);
        return { row, ui };
    }

    static _info(text, formula) {
        const icon = jQuery('<span class="glyphicon glyphicon-info-sign cal-info"></span>');
        icon.data('tip', `<p>${Utils.escapeHtml(text)}</p><i>${Utils.escapeHtml(formula)}</i>`);
        return icon;
    }

    _tab(name) {
        const tab = { body: jQuery(`<div class="upv-tab upv-${name}"></div>`),
                      unitSelect: jQuery('<select class="cal-unit"></select>'),
                      vUnitSelect: jQuery('<select class="cal-vunit"></select>') };
        tab.body.append(CalibrationCalculator.row('Measurement unit:', tab.unitSelect),
                        CalibrationCalculator.row('Voltage output unit:', tab.vUnitSelect));
        return tab;
    }

    buildDialogHTML() {
        const body = jQuery('<div class="upv-cal"></div>');
        const nav = jQuery('<ul class="nav nav-tabs"><li class="active"><a href="#" data-tab="twoPoint">Two-Point</a>' +
                           '</li><li><a href="#" data-tab="range">Range</a></li></ul>');
        const twoPoint = this._tab('twoPoint');
        twoPoint.points = [UpVCal._pointRow('cal-point1'), UpVCal._pointRow('cal-point2')];
        twoPoint.body.append(twoPoint.points.map((p) => p.row));
        const range = this._tab('range');
        range.sensitivityCell = jQuery('<span class="cal-sensitivity"></span>');
        range.sensitivityLabel = jQuery('<span class="cal-sensitivity-label">mV/lbs</span>');
        range.vRangeCell = jQuery('<span class="cal-vrange"></span>');
        range.vRangeLabel = jQuery('<span class="cal-vrange-label">mV</span>');
        range.uRangeCell = jQuery('<span class="cal-urange"></span>');
        range.uRangeLabel = jQuery('<span class="cal-urange-label">lbs</span>');
        range.points = [UpVCal._pointRow('cal-point1')];
        range.body.append(
            CalibrationCalculator.row('Sensitivity:', range.sensitivityCell, range.sensitivityLabel, UpVCal._info(
                'Sensitivity is the change in raw voltage output by the sensor when the unit measurement is ' +
                'increased by 1 unit.',
                '(VoltageOutput2 - VoltageOutput1) / (UnitsMeasured2 - UnitsMeasured1) = Sensitivity')),
            CalibrationCalculator.row('Voltage output range:', range.vRangeCell, range.vRangeLabel, UpVCal._info(
                'The voltage output range is the difference between the sensor\'s maximum and minimum voltage ' +
                'outputs.', 'VoltageOutputMax - VoltageOutputMin = Voltage Output Range')),
            CalibrationCalculator.row('Measurement range:', range.uRangeCell, range.uRangeLabel, UpVCal._info(
                'The measurement range is the difference between the sensor\'s maximum and minimum measurement ' +
                'limits.', 'MeasurementLimitMax - MeasurementLimitMin = Measurement Range')),
            range.points[0].row);
        range.body.hide();
        this.tabs = { twoPoint, range };
        this.ui.nav = nav;
        this.ui.slope = jQuery('<span class="cal-slope"></span>');
        this.ui.offset = jQuery('<span class="cal-offset"></span>');
        this.ui.range = jQuery('<span class="cal-range"></span>');
        body.append(nav, jQuery('<div class="tab-content"></div>').append(twoPoint.body, range.body),
                    CalibrationCalculator.row('Slope:', this.ui.slope),
                    CalibrationCalculator.row('Offset:', this.ui.offset),
                    CalibrationCalculator.row('Effective Range:', this.ui.range));
        return body;
    }

    _number(cell, onChange) {
        return new QnNumberInput(cell, { rational: true, float: true, step: null, onChange });
    }

    initializeUI() {
        const cal = this.calibration;
        const read = (input) => CalibrationCalculator.numberOrNaN(input.val());
        const volts = NodeCalibration.unitCode('volts_volts');
        this.ui.nav.find('a').on('click', (event) => {
            event.preventDefault();
            const name = jQuery(event.currentTarget).data('tab');
            this.ui.nav.find('li').removeClass('active');
            jQuery(event.currentTarget).parent().addClass('active');
            for (const [key, tab] of Object.entries(this.tabs)) {
                tab.body.toggle(key === name);
            }
        });
        this.modalDialog.find('.cal-info').each((index, icon) => {
            Popover.addClickTop(icon, jQuery(icon).data('tip'));
        });
        for (const [name, tab] of Object.entries(this.tabs)) {
            tab.unitSelectControl = new QnSelect(tab.unitSelect, {
                data: CalibrationCalculator.unitItems(UnitConversion.unitSelectData()), showFilter: true,
                width: '275px',
                onChange: (value) => this._changed(name, cal.updateUnit(Number(value), false)) });
            tab.vUnitSelectControl = new QnSelect(tab.vUnitSelect, {
                data: CalibrationCalculator.unitItems(UnitConversion.getCategoryUnitData([volts])), width: '275px',
                onChange: (value) => this._changed(name, cal.updateVoltageUnit(Number(value))) });
            tab.pointInputs = tab.points.map((p) => ({
                v: this._number(p.ui.v, () => this._pointsChanged(name)),
                u: this._number(p.ui.u, () => this._pointsChanged(name)),
            }));
        }
        const range = this.tabs.range;
        range.sensitivityInput = this._number(range.sensitivityCell, () => this._changed(
            'range', cal.updateSensitivity(read(range.sensitivityInput))));
        const ranges = () => this._changed('range', cal.updateSensorRanges({ u: read(range.uRangeInput),
                                                                            v: read(range.vRangeInput) }));
        range.vRangeInput = this._number(range.vRangeCell, ranges);
        range.uRangeInput = this._number(range.uRangeCell, ranges);
        for (const name of Object.keys(this.tabs)) {
            this._refreshTab(name);
        }
        this._changed(null, true);
    }

    _pointsChanged(name) {
        const read = (input) => CalibrationCalculator.numberOrNaN(input.val());
        const points = this.tabs[name].pointInputs.map((p) => ({ u: read(p.u), v: read(p.v) }));
        this._changed(name, this.calibration.updatePoints(points[0], points[1] || null));
    }

    _labels() {
        const cal = this.calibration;
        const v = Unit.calCoef_Unit2symbol(cal.vUnit) || 'volts';
        const u = Unit.calCoef_Unit2symbol(cal.unit) || 'units';
        return { vAt: `${v} at`, u, sensitivity: `${v}/${u}`, v };
    }

    // Shows the record in one tab.
    _refreshTab(name) {
        const cal = this.calibration;
        const tab = this.tabs[name];
        const labels = this._labels();
        tab.unitSelectControl.selectValueSilent(cal.unit);
        tab.vUnitSelectControl.selectValueSilent(cal.vUnit);
        const points = [cal.inputValues.point1, cal.inputValues.point2];
        tab.pointInputs.forEach((inputs, index) => {
            inputs.v.input.val(points[index].v);
            inputs.u.input.val(points[index].u);
        });
        for (const p of tab.points) {
            p.ui.vLabel.text(labels.vAt);
            p.ui.uLabel.text(labels.u);
        }
        if (name === 'range') {
            tab.sensitivityInput.input.val(cal.sensitivity);
            tab.vRangeInput.input.val(cal.inputValues.range.v);
            tab.uRangeInput.input.val(cal.inputValues.range.u);
            tab.sensitivityLabel.text(labels.sensitivity);
            tab.vRangeLabel.text(labels.v);
            tab.uRangeLabel.text(labels.u);
        }
    }

    _changed(name, success) {
        const cal = this.calibration;
        if (success) {
            for (const other of Object.keys(this.tabs)) {
                if (other !== name) {
                    this._refreshTab(other);
                }
            }
            if (name !== null) {
                const labels = this._labels();
                for (const p of this.tabs[name].points) {
                    p.ui.vLabel.text(labels.vAt);
                    p.ui.uLabel.text(labels.u);
                }
            }
        }
        this.showResults(success);
        this.validate(success && cal.slope !== 0 && cal.v0 !== cal.vIn);
    }
}
Object.freeze(UpVCal);
