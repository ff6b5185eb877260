// Shunt calibration of nodes that cannot do it on board: the page sets the node up through EEPROM words, the base
// station streams one channel's raw readings, and the page finds the shunt-off and shunt-on levels in them.
//
// idle --Start--> configuring --POST shuntCal--> streaming (GET every 500 ms) --success--> levels, result
//                                                                          --failed/canceled/error--> idle
// The node's words 12, 16, 56 and 100, its input range and its offset are put back on every way out.
'use strict';

class LegacyShuntCal extends CalibrationCalculator {
    constructor(title, sensor, modelNumber, baseStation, firmware, channel, channelName, calibration, masks,
                inputRange, hardwareOffset, successCallback) {
        super(title, sensor, baseStation, 1 << (channel - 1), channelName, calibration, successCallback);
        this.modelNumber = modelNumber;
        this.firmware = firmware;
        this.channel = channel;
        this.masks = masks;
        this.inputRange = inputRange;
        this.hardwareOffset = hardwareOffset;
        this.inputs = {};
        this.readings = [];
        this.graphPoints = [];
        this.pending = [];
        this.levels = null;
        this.saved = null;
        this.pollTimer = null;
        this.redrawRequested = false;
        this.progress = null;
        this.running = false;
    }

    static defaults(modelNumber) {
        if (Number(modelNumber) === VEXA.WirelessModels.NodeModel.nimbo) {
            return { gauges: 1, gaugeFactor: '2.04', gaugeResistance: 3000, shuntResistance: 1500000 };
        }
        return { gauges: 4, gaugeFactor: '2.0', gaugeResistance: 1000, shuntResistance: 499000 };
    }

    // The two levels of a stream: after the first 100 readings, split the sorted rest at its largest gap and take
    // each side's median. The shunt raised the reading when the stream began near the low level. Null when there
    // is too little to tell.
    static findLevels(readings) {
        const rest = readings.slice(LegacyShuntCal.DISCARDED);
        if (rest.length < 2) {
            return null;
        }
        const first = rest[0];
        const sorted = rest.slice().sort((a, b) => a - b);
        let split = 1;
        let gap = -1;
        for (let i = 1; i < sorted.length; ++i) {
            const d = Math.abs(sorted[i] - sorted[i - 1]);
            if (d > gap) {
                gap = d;
                split = i;
            }
        }
        const low = Utils.median(sorted.slice(0, split));
        const high = Utils.median(sorted.slice(split));
        const positive = Math.abs(first - low) < Math.abs(first - high);
        return positive ? { shuntOn: high, shuntOff: low } : { shuntOn: low, shuntOff: high };
    }

    // Null when the levels are equal: there was no shunt step, and no calibration follows from it.
    static calibrationFrom(strain, shuntOn, shuntOff) {
        if (!Number.isFinite(shuntOn) || !Number.isFinite(shuntOff) || shuntOn === shuntOff) {
            return null;
        }
        const slope = strain / (shuntOn - shuntOff);
        return { slope, offset: -shuntOff * slope };
    }

    // External mode draws every 14 readings as their minimum and maximum, in the order they came.
    static decimate(readings) {
        const points = [];
        const size = LegacyShuntCal.DECIMATION;
        for (let start = 0; start + size <= readings.length; start += size) {
            const block = readings.slice(start, start + size);
            let min = 0;
            let max = 0;
            block.forEach((value, index) => {
                if (value < block[min]) {
                    min = index;
                }
                if (value > block[max]) {
                    max = index;
                }
            });
            points.push(...(min <= max ? [block[min], block[max]] : [block[max], block[min]]));
        }
        return points;
    }

    get internal() {
        return this.modeSelect.getValue() === 'auto';
    }

    buildDialogHTML() {
        const body = jQuery('<div class="legacy-shunt-cal"></div>');
        const columns = jQuery('<div class="shunt-cal-columns"></div>');
        const left = jQuery('<div class="shunt-cal-inputs"></div>');
        const right = jQuery('<div class="shunt-cal-graph-column"></div>');
        this.ui.mode = jQuery('<select class="shunt-mode"><option value="auto">Internal</option>' +
                              '<option value="manual">External</option></select>');
        left.append(CalibrationCalculator.row('Calibration Mode', this.ui.mode));
        for (const [key, label] of [['gauges', '# Active Gauges'], ['gaugeFactor', 'Gauge Factor'],
            ['gaugeResistance', 'Gauge Resistance'], ['shuntResistance', 'Shunt Resistance']]) {
            this.ui[key] = jQuery(`<span class="shunt-${key}"></span>`);
            left.append(CalibrationCalculator.row(label, this.ui[key]));
        }
        this.ui.strain = jQuery('<span class="shunt-strain"></span>');
        left.append(CalibrationCalculator.row('Simulated Strain', this.ui.strain));
        this.ui.graph = jQuery('<div class="shunt-cal-graph"></div>');
        this.ui.baselineCell = jQuery('<span class="shunt-cal-off"></span>');
        this.ui.shuntCell = jQuery('<span class="shunt-cal-on"></span>');
        this.ui.levels = jQuery('<div class="shunt-cal-levels"></div>').append('Baseline ', this.ui.baselineCell,
                                                                               'Shunt ', this.ui.shuntCell).hide();
        this.ui.start = jQuery('<button type="button" class="btn btn-vantor-teal ladda-button shunt-start" ' +
                               'data-style="expand-right"><span class="ladda-label">Start Shunt Cal</span></button>');
        right.append(this.ui.graph, this.ui.levels, this.ui.start);
        this.ui.slope = jQuery('<span class="cal-slope"></span>');
        this.ui.offset = jQuery('<span class="cal-offset"></span>');
        this.ui.error = jQuery('<div class="shunt-cal-error"></div>');
        this.ui.results = jQuery('<div class="shunt-cal-result"></div>').append(
            jQuery('<label class="shunt-cal-slope-label">Slope: </label>'), this.ui.slope,
            jQuery('<label class="shunt-cal-offset-label">Offset: </label>'), this.ui.offset).hide();
        return body.append(columns.append(left, right), this.ui.results, this.ui.error);
    }

    initializeUI() {
        const defaults = LegacyShuntCal.defaults(this.modelNumber);
        this.modeSelect = new QnSelect(this.ui.mode, { width: '8em' });
        const number = (key, options, value) => {
            this.inputs[key] = CalibrationCalculator.numberInput(this.ui[key], value, () => this.inputsChanged(),
                                                                 options);
        };
        number('gauges', { min: 1, max: 8 }, defaults.gauges);
        number('gaugeFactor', { rational: true }, defaults.gaugeFactor);
        number('gaugeResistance', { min: 0, unitLabel: 'ohm' }, defaults.gaugeResistance);
        number('shuntResistance', { min: 0, unitLabel: 'ohm' }, defaults.shuntResistance);
        const level = (cell) => new QnNumberInput(cell, { rational: true, float: true, step: null,
                                                          classes: 'shunt-cal-baseline-input',
                                                          onChange: () => this.levelsEdited() });
        this.baselineInput = level(this.ui.baselineCell);
        this.shuntInput = level(this.ui.shuntCell);
        this.calibration.updateUnit(NodeCalibration.unitCode('strain_micro'), true);
        this.progress = typeof Ladda !== 'undefined' ? Ladda.create(this.ui.start[0]) : null;
        this.ui.start.on('click', () => this.start());
        this.inputsChanged();
    }

    _valid() {
        return CalibrationCalculator.shuntInputsValid(this.inputs);
    }

    get strain() {
        const v = (key) => this.inputs[key].val();
        return CalibrationCalculator.simulatedStrain(v('gaugeResistance'), v('shuntResistance'), v('gaugeFactor'),
                                                     parseInt(v('gauges'), 10));
    }

    inputsChanged() {
        const valid = this._valid();
        this.ui.start.prop('disabled', !valid || this.running);
        if (!valid) {
            return;
        }
        this.ui.strain.text(`${Utils.fixed(this.strain, 2).toFixed(2)} ` +
                            Unit.calCoef_Unit2symbol(NodeCalibration.unitCode('strain_micro')));
        if (this.levels) {
            this.showResult();
        }
    }

    levelsEdited() {
        const on = CalibrationCalculator.numberOrNaN(this.shuntInput.val());
        const off = CalibrationCalculator.numberOrNaN(this.baselineInput.val());
        if (Number.isFinite(on) && Number.isFinite(off)) {
            this.levels = { shuntOn: on, shuntOff: off };
            this.showResult();
        }
    }

    showResult() {
        const result = LegacyShuntCal.calibrationFrom(this.strain, this.levels.shuntOn, this.levels.shuntOff);
        this.ui.results.show();
        this.ui.levels.show();
        if (result === null) {
            this.ui.slope.text('');
            this.ui.offset.text('');
            this.ui.error.text('No shunt step detected');
            this.validate(false);
        } else {
            this.calibration.updateSlope(result.slope);
            this.calibration.updateOffset(result.offset);
            this.ui.slope.text(result.slope.toFixed(5));
            this.ui.offset.text(result.offset.toFixed(5));
            this.ui.error.text('');
            this.validate(!this.running);
        }
        this.redraw();
    }

    _enableInputs(enabled) {
        CalibrationCalculator.setEnabled([...Object.values(this.inputs), this.baselineInput, this.shuntInput], enabled);
        this.ui.mode.prop('disabled', !enabled);
    }

    onData(values) {
        for (const value of values) {
            this.readings.push(value);
            this.pending.push(value);
        }
        if (this.internal) {
            this.graphPoints.push(...this.pending);
            this.pending = [];
        } else {
            const whole = this.pending.length - (this.pending.length % LegacyShuntCal.DECIMATION);
            this.graphPoints.push(...LegacyShuntCal.decimate(this.pending.slice(0, whole)));
            this.pending = this.pending.slice(whole);
        }
        if (!this.redrawRequested) {
            this.redrawRequested = true;
            requestAnimationFrame(() => {
                this.redrawRequested = false;
                this.redraw();
            });
        }
    }

    redraw() {
        if (this.closed || typeof MG === 'undefined') {
            return;
        }
        const target = this.ui.graph[0];
        if (this.graphPoints.length === 0) {
            MG.data_graphic({ chart_type: 'missing-data', missing_text: '', target, width: 500, height: 250 });
            return;
        }
        const data = this.graphPoints.map((y, x) => ({ x, y }));
        const ys = this.graphPoints;
        const options = { data, target, width: 490, height: 250, interpolate: d3.curveLinear || 'linear',
                          area: false, x_accessor: 'x', y_accessor: 'y', min_y: Math.min(...ys) - 100,
                          max_y: Math.max(...ys) + 100, max_x: this.internal ? 1000 : 7500,
                          transition_on_update: false };
        if (this.levels && !this.running) {
            options.baselines = [{ value: this.levels.shuntOn, label: 'Avg Shunt' },
                                 { value: this.levels.shuntOff, label: 'Avg Baseline' }];
        }
        MG.data_graphic(options);
    }

    _configKeys() {
        const K = QN.WirelessNodeConfigKey;
        return [(K.inputRange | this.masks.inputRange) >>> 0, (K.hardwareOffset | this.masks.hardwareOffset) >>> 0];
    }

    // What the calibration changes, read before it does.
    async _save() {
        const F = QN.EepromFormat;
        const words = new Map();
        for (const location of Object.values(LegacyShuntCal.EEPROM_WORDS)) {
            words.set(location, (await this.sensor.api_readEeprom(location, F.uint16, this.baseName)).value);
        }
        const config = await this.sensor.api_getConfig(this.baseName, this._configKeys());
        this.saved = { words, config };
    }

    async _configure() {
        const F = QN.EepromFormat;
        const W = LegacyShuntCal.EEPROM_WORDS;
        const write = (location, value) => this.sensor.api_writeEeprom(location, F.uint16, value, this.baseName);
        await write(W.autoShunt, this.internal ? this.channel : 0);
        await write(W.activeChannels, this.channelMask);
        if (!this.internal) {
            await write(W.sweeps, LegacyShuntCal.EXTERNAL_SWEEPS_HUNDREDS);
            await write(W.continuous, 0);
        }
        const [rangeKey, offsetKey] = this._configKeys();
        await this.sensor.api_setConfig(this.baseName, Wireless.Node.generateConfigXdr(
            new Map([[rangeKey, this.inputRange], [offsetKey, this.hardwareOffset]])));
    }

    // Puts back what _save read: every step is tried, the first error is thrown afterwards.
    async _restore() {
        if (!this.saved) {
            return;
        }
        const { words, config } = this.saved;
        const F = QN.EepromFormat;
        let firstError = null;
        const attempt = async (step) => {
            for (let tries = 0; tries < 2; ++tries) {
                try {
                    await step();
                    return;
                } catch (error) {
                    if (tries === 1 && firstError === null) {
                        firstError = error;
                    }
                }
            }
        };
        for (const [location, value] of words) {
            await attempt(() => this.sensor.api_writeEeprom(location, F.uint16, value, this.baseName));
        }
        await attempt(() => this.sensor.api_setConfig(this.baseName, Wireless.Node.generateConfigXdr(config)));
        this.saved = null;
        if (firstError !== null) {
            throw firstError;
        }
    }

    async start() {
        this.running = true;
        this.validate(false);
        this._enableInputs(false);
        this.ui.start.prop('disabled', true);
        this.progress?.start();
        this.ui.results.hide();
        this.ui.levels.hide();
        this.ui.error.text('');
        this.levels = null;
        this.readings = [];
        this.pending = [];
        this.graphPoints = [];
        this.redraw();
        try {
            await this._save();
            await this._configure();
            this.baseStation.setShuntCalDataCallback((values) => this.onData(values));
            const status = await this.baseStation.api_initNodeLegacyShuntCal(parseInt(this.sensor.name, 10),
                                                                                    this.firmware.major,
                                                                                    this.firmware.minor);
            await this.handleStatus(status);
        } catch (error) {
            await this._cancelAfter(error);
        }
    }

    // An error ends the run: the activity is cancelled and the node put back; the first error is shown.
    async _cancelAfter(error) {
        try {
            await this.cancel();
        } catch (restoreError) {
            // The first error is the one worth showing.
        }
        this._error(error);
    }

    async handleStatus({ status }) {
        const S = QN.StatefulStatus;
        if (this.closed) {
            return;
        }
        switch (status) {
            case S.failed:
            case S.canceled:
                this.baseStation.clearShuntCalDataCallback();
                jQuery.gritter.add({ title: 'Shunt Cal Failed', text: 'The Shunt Cal operation has failed.',
                                     class_name: 'danger', sticky: true });
                await this._finish();
                return;
            case S.initializing:
            case S.notComplete:
                this.pollTimer = setTimeout(() => this.poll(), LegacyShuntCal.POLL_MS);
                return;
            case S.success:
                await this.complete();
                return;
            default:
                throw new Error(`unexpected Quennix::StatfulStatus value:${status}`);
        }
    }

    async poll() {
        this.pollTimer = null;
        try {
            await this.handleStatus(await this.baseStation.api_statusNodeLegacyShuntCal());
        } catch (error) {
            await this._cancelAfter(error);
        }
    }

    async complete() {
        this.baseStation.clearShuntCalDataCallback();
        if (!this.levels) {
            this.levels = LegacyShuntCal.findLevels(this.readings);
        }
        try {
            await this._finish();
        } catch (error) {
            this._error(error);
        }
        if (!this.levels) {
            this.ui.error.text('No shunt step detected');
            return;
        }
        const all = this.readings;
        const lowest = Math.min(...all) - LegacyShuntCal.LEVEL_MARGIN;
        const highest = Math.max(...all) + LegacyShuntCal.LEVEL_MARGIN;
        for (const input of [this.baselineInput, this.shuntInput]) {
            input.input.attr({ min: lowest, max: highest });
        }
        this.baselineInput.input.val(this.levels.shuntOff);
        this.shuntInput.input.val(this.levels.shuntOn);
        this.showResult();
    }

    // The run has ended one way or another: put the node back and let the user go on.
    async _finish() {
        this.running = false;
        try {
            await this._restore();
        } finally {
            if (!this.closed) {
                this._enableInputs(true);
                this.ui.start.prop('disabled', !this._valid());
                this.progress?.stop();
                this.ui.results.show();
            }
        }
    }

    _error(error) {
        if (error instanceof QuennixError) {
            error.showError();
            return;
        }
        throw error;
    }

    async cancel() {
        if (this.pollTimer !== null) {
            clearTimeout(this.pollTimer);
            this.pollTimer = null;
        }
        this.baseStation.clearShuntCalDataCallback();
        const wasRunning = this.running;
        try {
            if (wasRunning) {
                await this.baseStation.api_terminateNodeLegacyShuntCal();
            }
        } catch (ended) {
            // The activity may have ended by itself meanwhile; the node is put back all the same.
        }
        await this._finish();
    }

    onCloseDialog() {
        const running = this.running;
        super.onCloseDialog();
        if (running) {
            this.cancel().catch((error) => this._error(error));
        } else {
            this.baseStation.clearShuntCalDataCallback();
        }
    }

    cleanup() {
        this.progress?.stop();
    }
}
LegacyShuntCal.DISCARDED = 100;
LegacyShuntCal.DECIMATION = 14;
LegacyShuntCal.POLL_MS = 500;
LegacyShuntCal.LEVEL_MARGIN = 200;
LegacyShuntCal.EXTERNAL_SWEEPS_HUNDREDS = 75;
// Node EEPROM words the calibration sets directly, past the configuration checks.
LegacyShuntCal.EEPROM_WORDS = Object.freeze({ activeChannels: 12, sweeps: 16, autoShunt: 56, continuous: 100 });
Object.freeze(LegacyShuntCal);
