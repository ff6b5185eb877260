// On-board calibration of a structural-health node's three strain channels: the node measures each channel's zero
// (and on the 201 model its slope) and answers them with a status per channel and the board temperature.
'use strict';

class NimboAutoCalibration extends OptionScreen {
    constructor(element, parent, sensor, baseStation, calType, features) {
        super(element, 'Auto Calibration', 'Automatically calibrates the Wireless Node.');
        this.parentScreen = parent;
        this.sensor = sensor;
        this.baseStation = baseStation;
        this.calType = calType;
        this.supportsNumActiveGauges = Boolean(features && features.supports && features.supports.numActiveGauges);
        this.numActiveGaugesVal = null;
        this.ui = {};
        this.progress = null;
    }

    get baseName() {
        return this.baseStation && typeof this.baseStation === 'object' ? this.baseStation.name : this.baseStation;
    }

    get withSlope() {
        return this.calType === QN.WirelessAutoCalType.nimbo201;
    }

    static statusLabel(flag) {
        const name = VEXA.WirelessTypes.AutoCalErrorFlag[Number(flag)];
        return (typeof name === 'string' && NimboAutoCalibration.STATUS_LABELS[name]) || '';
    }

    // The text shown for the typed number of gauges, or null when it may be used.
    static gaugesError(text) {
        const trimmed = String(text).trim();
        if (!Quennix.regex.integer.test(trimmed)) {
            return 'Invalid entry.';
        }
        const value = Number(trimmed);
        const { MIN_GAUGES: min, MAX_GAUGES: max } = NimboAutoCalibration;
        if (value < min || value > max) {
            return `Out of range (${min} - ${max}).`;
        }
        return null;
    }

    async beforeShow() {
        if (this.supportsNumActiveGauges) {
            const key = QN.WirelessNodeConfigKey.numActiveGauges;
            const config = await this.sensor.api_getConfig(this.baseName, [key]);
            this.numActiveGaugesVal = config.get(key);
        }
    }

    showUI() {
        const wrapper = jQuery('<div class="nimbo-autocal-wrapper"></div>');
        this.createOuterGrid().append(wrapper);
        if (!this.withSlope) {
            wrapper.append(jQuery('<div class="alert alert-info nimbo-autocal-note"></div>').append(
                jQuery('<strong></strong>').text('Note: '),
                'Auto Calibration must be performed after changing Sample Rates.'));
        }
        this.ui.temperature = jQuery('<span class="nimbo-autocal-temperature"></span>');
        wrapper.append(jQuery('<div class="nimbo-autocal-temperature-line"></div>').append('Temperature: ',
                                                                                          this.ui.temperature));
        const columns = this.withSlope ? ['Channel', 'Slope', 'Offset', 'Status'] : ['Channel', 'Offset', 'Status'];
        const table = jQuery('<table class="table table-striped nimbo-autocal-table"><thead><tr></tr></thead>' +
                             '<tbody></tbody></table>');
        table.find('thead tr').append(columns.map((c) => jQuery('<th></th>').text(c)));
        this.ui.rows = {};
        for (const channel of [1, 2, 3]) {
            const row = jQuery(`<tr data-channel="${channel}"></tr>`).append(jQuery('<td></td>').text(channel));
            const cells = { slope: jQuery('<td class="nimbo-slope"></td>'),
                            offset: jQuery('<td class="nimbo-offset"></td>'),
                            status: jQuery('<td class="nimbo-status"></td>') };
            row.append(this.withSlope ? [cells.slope, cells.offset, cells.status] : [cells.offset, cells.status]);
            this.ui.rows[channel] = cells;
            table.find('tbody').append(row);
        }
        wrapper.append(table);
        this.ui.calibrate = jQuery('<button type="button" class="btn btn-vantor-teal ladda-button nimbo-calibrate" ' +
                                   'data-style="expand-right"><span class="ladda-label">Calibrate</span></button>');
        if (this.withSlope && this.supportsNumActiveGauges) {
            const cell = jQuery('<div class="nimbo-gauges"></div>');
            this.gaugesInput = new QnNumberInput(cell, { label: 'Number of Active Gauges', min: 1, max: 255, step: 1,
                                                         createErrorElement: true,
                                                         onChange: () => this.gaugesChanged() });
            this.gaugesInput.input.val(this.numActiveGaugesVal ?? '');
            wrapper.append(cell);
        }
        wrapper.append(this.ui.calibrate);
        this.parent.append(this.element);
        this.progress = typeof Ladda !== 'undefined' ? Ladda.create(this.ui.calibrate[0]) : null;
        this.ui.calibrate.on('click', () => this.calibrate());
    }

    gaugesChanged() {
        const input = this.gaugesInput;
        input.validate();
        const error = NimboAutoCalibration.gaugesError(input.val());
        if (error !== null) {
            input.invalidate(error);
            this.ui.calibrate.prop('disabled', true);
            return;
        }
        this.numActiveGaugesVal = Number(input.val());
        this.ui.calibrate.prop('disabled', false);
    }

    async calibrate() {
        this.progress?.start();
        this.ui.calibrate.prop('disabled', true);
        try {
            if (this.withSlope && this.supportsNumActiveGauges) {
                const changes = new Map([[QN.WirelessNodeConfigKey.numActiveGauges, this.numActiveGaugesVal]]);
                await this.sensor.api_setConfig(this.baseName, Wireless.Node.generateConfigXdr(changes));
            }
            const result = await this.sensor.api_autoCal(this.baseName);
            this.progress?.stop();
            this.showResult(result);
            await this.sensor.api_refreshCalCoefficients(this.baseName);
        } catch (error) {
            this.progress?.stop();
            if (error instanceof QuennixError && error.apiErrorCode === QN.ApiErrorCode.VexaCommunication) {
                jQuery.gritter.add({ title: 'Calibration Failed', text: 'Failed to run the automatic calibration.',
                                     class_name: 'danger', sticky: true });
            } else if (error instanceof QuennixError) {
                error.showError();
            } else {
                throw error;
            }
        } finally {
            this.ui.calibrate.prop('disabled', false);
        }
    }

    showResult(result) {
        this.ui.temperature.text(`${result.temperature.toFixed(1)} \u00b0C`);
        for (const channel of [1, 2, 3]) {
            const values = result[`ch${channel}`];
            const cells = this.ui.rows[channel];
            cells.offset.text(values.offset.toFixed(4));
            cells.status.text(NimboAutoCalibration.statusLabel(values.error));
            if (this.withSlope) {
                cells.slope.text(values.slope.toFixed(4));
            }
        }
    }

    clean() {
        this.progress?.stop();
        super.clean();
    }
}
NimboAutoCalibration.MIN_GAUGES = 1;
NimboAutoCalibration.MAX_GAUGES = 255;
NimboAutoCalibration.STATUS_LABELS = Object.freeze({
    none: 'Success', sensorDetached: 'Sensor Detached', sensorShorted: 'Sensor Shorted',
    unsupportedChannel: 'Unsupported Channel', baseHighRail: 'Baseline data railed high',
    baseLowRail: 'Baseline data railed low', shuntHighRail: 'Shunted data railed high',
    shuntLowRail: 'Shunted data railed low', ramp: 'Unexpected slope to the data', noShunt: 'No shunt detected',
    timeout: 'Timed out',
});
Object.freeze(NimboAutoCalibration);
