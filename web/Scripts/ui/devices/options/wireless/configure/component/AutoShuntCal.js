// On-board shunt calibration of a strain channel: the user gives the bridge and gauge data, the node measures the
// baseline and shunted levels itself and answers slope, offset and an error flag. The record is kept in
// micro-strain. Flags that carry no valid result keep Accept disabled; the rail and ramp warnings do not.
'use strict';

class AutoShuntCal extends CalibrationCalculator {
    constructor(sensor, modelNumber, baseStation, channelMask, channelName, calibration, inputRange, hardwareOffset,
                excitationVoltage, successCallback) {
        super('Shunt Calibration', sensor, baseStation, channelMask, channelName, calibration, successCallback);
        this.modelNumber = modelNumber;
        this.inputRange = inputRange;
        this.hardwareOffset = hardwareOffset;
        this.excitationVoltage = excitationVoltage;
        this.inputs = {};
        this.progress = null;
    }

    // [bridge factor, gauge resistance] of a model.
    static defaults(modelNumber) {
        for (const [bridgeFactor, resistance, names] of AutoShuntCal.MODEL_DEFAULTS) {
            if (names.some((name) => VEXA.WirelessModels.NodeModel[name] === Number(modelNumber))) {
                return { bridgeFactor, gaugeResistance: resistance };
            }
        }
        return { bridgeFactor: 4, gaugeResistance: 1000 };
    }

    // {text, valid}: the line shown for an error flag, and whether the answer is a calibration at all.
    static errorResult(flag) {
        const name = VEXA.WirelessTypes.AutoCalErrorFlag[Number(flag)];
        const entry = typeof name === 'string' ? AutoShuntCal.ERROR_TEXTS[name] : undefined;
        if (entry === undefined) {
            throw new Error(`unexpected value for vexa::WirelessTypes::AutoShuntCalErrorFlag: ${flag}`);
        }
        return { text: entry[0], valid: entry[1] };
    }

    buildDialogHTML() {
        const body = jQuery('<div class="shunt-cal-columns auto-shunt-cal"></div>');
        const left = jQuery('<div class="shunt-cal-inputs"></div>');
        const right = jQuery('<div class="shunt-cal-results"></div>');
        this.ui.mode = jQuery('<select class="shunt-mode"><option value="auto">Internal</option>' +
                              '<option value="manual">External</option></select>');
        for (const [key, label, tip] of AutoShuntCal.INPUTS) {
            const cell = jQuery(`<span class="shunt-${key}"></span>`);
            const info = jQuery('<span class="glyphicon glyphicon-info-sign cal-info"></span>').data('tip', tip);
            this.ui[key] = cell;
            left.append(CalibrationCalculator.row(label, cell, info));
        }
        left.prepend(CalibrationCalculator.row('Calibration Mode', this.ui.mode));
        this.ui.strain = jQuery('<span class="shunt-strain"></span>');
        left.append(CalibrationCalculator.row('Simulated Strain', this.ui.strain));
        this.ui.slope = jQuery('<span class="cal-slope"></span>');
        this.ui.offset = jQuery('<span class="cal-offset"></span>');
        this.ui.error = jQuery('<div class="shunt-cal-error"></div>');
        this.ui.start = jQuery('<button type="button" class="btn btn-vantor-teal ladda-button shunt-start" ' +
                               'data-style="expand-right"><span class="ladda-label">Start Shunt Cal</span></button>');
        right.append(CalibrationCalculator.row('Slope', this.ui.slope),
                     CalibrationCalculator.row('Offset', this.ui.offset),
                     this.ui.error, this.ui.start);
        return body.append(left, right);
    }

    initializeUI() {
        const defaults = AutoShuntCal.defaults(this.modelNumber);
        this.modeSelect = new QnSelect(this.ui.mode, { width: '8em' });
        const number = (key, options, value) => {
            this.inputs[key] = CalibrationCalculator.numberInput(this.ui[key], value, () => this.updateStrain(),
                                                                 options);
        };
        number('bridgeFactor', { rational: true, min: 1, max: 8 }, defaults.bridgeFactor);
        number('gaugeFactor', { rational: true }, '2.0');
        // The node takes whole ohms, the gauge's in 16 bits and the shunt's in 32: a larger one is refused here.
        number('gaugeResistance', { min: 0, unitLabel: 'ohm', integer: 'uint16' }, defaults.gaugeResistance);
        number('shuntResistance', { min: 0, unitLabel: 'ohm', integer: 'uint32' }, 499000);
        this.modalDialog.find('.cal-info').each((index, icon) => Popover.addClickTop(icon, jQuery(icon).data('tip')));
        this.calibration.updateUnit(NodeCalibration.unitCode('strain_micro'), true);
        this.progress = typeof Ladda !== 'undefined' ? Ladda.create(this.ui.start[0]) : null;
        this.ui.start.on('click', () => this.start());
        this.updateStrain();
    }

    _valid() {
        return CalibrationCalculator.shuntInputsValid(this.inputs);
    }

    updateStrain() {
        const valid = this._valid();
        this.ui.start.prop('disabled', !valid);
        if (!valid) {
            return;
        }
        const v = (key) => this.inputs[key].val();
        const strain = CalibrationCalculator.simulatedStrain(v('gaugeResistance'), v('shuntResistance'),
                                                             v('gaugeFactor'), v('bridgeFactor'));
        const symbol = Unit.calCoef_Unit2symbol(NodeCalibration.unitCode('strain_micro'));
        this.ui.strain.text(`${strain.toFixed(2)} ${symbol}`);
    }

    _enableInputs(enabled) {
        CalibrationCalculator.setEnabled(Object.values(this.inputs), enabled);
        this.ui.mode.prop('disabled', !enabled);
        this.ui.start.prop('disabled', !enabled);
    }

    async start() {
        this.validate(false);
        this._enableInputs(false);
        this.progress?.start();
        for (const key of ['slope', 'offset', 'error']) {
            this.ui[key].text('');
        }
        const v = (key) => this.inputs[key].val();
        try {
            const result = await this.sensor.api_autoShuntCal(
                this.baseName, this.channelMask, this.modeSelect.getValue() === 'auto', 1,
                parseInt(v('gaugeResistance'), 10), parseInt(v('shuntResistance'), 10),
                Number(v('gaugeFactor')) * Number(v('bridgeFactor')), this.inputRange, this.hardwareOffset,
                this.excitationVoltage);
            if (this.closed) {
                return;
            }
            this.calibration.updateSlope(result.slope);
            this.calibration.updateOffset(result.offset);
            this.ui.slope.text(result.slope.toFixed(6));
            this.ui.offset.text(result.offset.toFixed(6));
            this.progress?.stop();
            this._enableInputs(true);
            const { text, valid } = AutoShuntCal.errorResult(result.errorFlag);
            this.ui.error.text(text);
            this.validate(valid);
        } catch (error) {
            if (this.closed) {
                return;
            }
            this.progress?.stop();
            this._enableInputs(true);
            CalibrationCalculator.showApiError(error);
        }
    }

    cleanup() {
        this.progress?.stop();
    }
}

AutoShuntCal.MODEL_DEFAULTS = Object.freeze([
    [2, 1000, ['kestro200_hbridge_1K', 'kestro200_oem_hbridge_1K', 'kestro200_oem_hbridge_1K_ufl',
        'darvo200_hbridge_1K']],
    [2, 350, ['kestro200_hbridge_350', 'kestro200_oem_hbridge_350', 'kestro200_oem_hbridge_350_ufl',
        'darvo200_hbridge_350']],
    [2, 120, ['kestro200_hbridge_120', 'kestro200_oem_hbridge_120', 'kestro200_oem_hbridge_120_ufl',
        'darvo200_hbridge_120']],
    [1, 1000, ['kestro200_qbridge_1K', 'kestro200_oem_qbridge_1K', 'kestro200_oem_qbridge_1K_ufl',
        'darvo200_qbridge_1K']],
    [1, 350, ['kestro200_qbridge_350', 'kestro200_oem_qbridge_350', 'kestro200_oem_qbridge_350_ufl',
        'darvo200_qbridge_350']],
    [1, 120, ['kestro200_qbridge_120', 'kestro200_oem_qbridge_120', 'kestro200_oem_qbridge_120_ufl',
        'darvo200_qbridge_120']],
].map((row) => Object.freeze(row)));
// Flag name to [text, whether slope and offset may be accepted].
AutoShuntCal.ERROR_TEXTS = Object.freeze({
    none: ['', true],
    baseHighRail: ['Warning: Baseline data may have railed high.', true],
    baseLowRail: ['Warning: Baseline data may have railed low.', true],
    shuntHighRail: ['Warning: Shunted data may have railed high.', true],
    shuntLowRail: ['Warning: Shunted data may have railed low.', true],
    ramp: ['Warning: There was an unexpected slope to the data.', true],
    noShunt: ['Warning: No shunt was detected in the data.', false],
    timeout: ['Error: The Shunt Cal operation has timed out.', false],
    sensorDetached: ['Warning: The sensor detached during the Shunt Cal operation.', false],
    sensorShorted: ['Warning: The sensor shorted during the Shunt Cal operation.', false],
});
AutoShuntCal.INPUTS = Object.freeze([
    ['bridgeFactor', 'Bridge Factor', '<p>Bridge factor is the number of active arms in a strain gauge Wheatstone ' +
     'bridge. The simple rules are as follows:</p><ul><li>Bridge factor = 1 for &frac14; bridge circuits (1 active ' +
     'strain gauge)</li><li>Bridge factor = 2 for &frac12; bridge circuit  (2 active strain gauges)</li><li>Bridge ' +
     'factor = 4 for full bridge circuit (4 active strain gauges)</li></ul><p>The bridge factor may also be a ' +
     'fractional value depending on the physical configuration of the gauges.</p><p>For example: steel has a ' +
     'Poisson ratio of 0.3 so gauges used in a transverse configuration on steel may contribute 0.3 to the bridge ' +
     'factor instead of 1.</p>'],
    ['gaugeFactor', 'Gauge Factor', '<p>A strain gauge&rsquo;s sensitivity to strain is expressed as gauge factor ' +
     'and can be found on the strain gauge&rsquo;s data sheet or calibration document.</p><p>It is typically around ' +
     '2.0.</p>'],
    ['gaugeResistance', 'Gauge Resistance', '<p>The nominal resistance of the strain gauge and bridge completion ' +
     'resistors of the Wheatstone bridge. The most common choices will be 1000, 350, or 120 Ohms.</p><p>This ' +
     'calculator assumes that all nominal resistances in the Wheatstone bridge are equal.</p>'],
    ['shuntResistance', 'Shunt Resistance', '<p>A shunt resistor is connected in parallel to one leg of the ' +
     'Wheatstone bridge in order to simulate a known strain response. Calibration coefficients are derived by ' +
     'measuring the bridge voltage before and after the shunt is applied.</p><p>The default shunt resistance used ' +
     'on-board the node is 499 kOhms.</p>'],
].map((row) => Object.freeze(row)));
Object.freeze(AutoShuntCal);
