// The "Fatigue" tab: how the node turns the strain of its rosette into fatigue damage (the mode, the material, the
// damage angles as a list or as a spread range, and the S-N curve), with plots of the angles.
'use strict';

class ComponentFatigue extends NodeConfigWidget {
    constructor(parent, model) {
        super(QN.WirelessNodeConfigKey.fatigueOptions, parent, 'Fatigue', 'node-config-fatigue');
        this.model = model;
        const features = parent.features;
        const modes = VEXA.WirelessTypes.FatigueMode;
        this.offersDistributed = features.fatigueModes.has(modes.distributedAngle);
        this.value = null;
        this.inputErrors = 0;
        this.issueErrors = 0;
        this.blocks = [];
        this.inputs = [];

        this.mode = jQuery('<select class="form-control fatigue-mode"></select>').css('width', '150px')
            .prop('disabled', features.fatigueModes.size <= 1).on('change', () => {
                this.userChanged();
                this.showHide();
            });
        for (const mode of features.fatigueModes) {
            this.mode.append(jQuery('<option></option>').val(String(mode))
                .text((VEXA_LABELS.WirelessTypes.FatigueMode || {})[mode] || String(mode)));
        }
        this.modeRow = this.row('Mode', 10, this.mode);

        const number = (cls, rule, unit = '') => this.input(cls, rule, unit);
        this.numAngles = number('fatigue-num-angles', 'numAngles');
        this.lowerBound = number('fatigue-lower-bound', 'bound', 'degrees');
        this.upperBound = number('fatigue-upper-bound', 'bound', 'degrees');
        for (const entry of [this.numAngles, this.lowerBound, this.upperBound]) {
            entry.input.prop('disabled', !this.offersDistributed);
        }
        const distributedInputs = jQuery('<div class="col-sm-6 fatigue-distributed-inputs"></div>').append(
            this.labelled('# of Angles', this.numAngles), this.labelled('Lower Bound', this.lowerBound),
            this.labelled('Upper Bound', this.upperBound));
        const distributedPlot = jQuery('<div class="col-sm-6"></div>');
        this.distributedBlock = this.block('Damage Angles', 14, [distributedInputs, distributedPlot])
            .addClass('fatigue-distributed');
        this.distributedPlot = new StrainAngleInput(distributedPlot);
        this.distributedPlot.minSize = 230;

        this.angleInputs = [];
        const angleTable = jQuery('<table class="table table-condensed fatigue-angles"></table>').append(
            '<thead><tr><th>Angle</th><th>Degrees</th></tr></thead>');
        for (let i = 0; i < features.numDamageAngles; i++) {
            const entry = number('fatigue-angle', 'angle');
            this.angleInputs.push(entry);
            angleTable.append(jQuery('<tr></tr>').append(jQuery('<td></td>').text(String(i + 1)),
                                                         jQuery('<td></td>').append(entry.input, entry.error)));
        }
        const distinctPlot = jQuery('<div class="col-sm-6"></div>');
        this.distinctBlock = this.block('Damage Angles', 18, [jQuery('<div class="col-sm-6"></div>').append(angleTable),
                                                              distinctPlot]).addClass('fatigue-distinct');
        this.distinctPlot = new StrainAngleInput(distinctPlot);
        this.distinctPlot.minSize = 230;

        this.segmentInputs = [];
        const segmentTable = jQuery('<table class="table table-condensed fatigue-segments"></table>').append(
            '<thead><tr><th>Segment</th><th>m</th><th>log a</th></tr></thead>');
        for (let i = 0; i < features.numSnCurveSegments; i++) {
            const m = number('fatigue-m', 'rational');
            const logA = number('fatigue-log-a', 'rational');
            this.segmentInputs.push({ m, logA });
            segmentTable.append(jQuery('<tr></tr>').append(jQuery('<td></td>').text(String(i + 1)),
                                                           jQuery('<td></td>').append(m.input, m.error),
                                                           jQuery('<td></td>').append(logA.input, logA.error)));
        }
        this.segmentBlock = this.block('S-N Curve Segments', 20, [segmentTable]);

        this.youngsModulus = number('fatigue-youngs-modulus', 'rational', 'TPa');
        this.youngsModulus.input.prop('disabled', !features.supports.youngsModConfig);
        this.youngsRow = this.row("Young's Modulus", 25, this.youngsModulus);
        this.poissonsRatio = number('fatigue-poissons-ratio', 'rational');
        this.poissonsRatio.input.prop('disabled', !features.supports.poissonsRatioConfig);
        this.poissonsRow = this.row("Poisson's Ratio", 30, this.poissonsRatio);
        this.threshold = number('fatigue-threshold', 'threshold', 'micro-strain, µε');
        this.thresholdRow = this.row('Peak Valley Threshold', 35, this.threshold);
        this.debugMode = jQuery('<input type="checkbox" class="fatigue-debug-mode">')
            .prop('disabled', !features.supports.fatigueDebugModeConfig).on('change', () => this.userChanged());
        this.debugRow = this.row('Fatigue Debug Mode', 100, this.debugMode);
    }

    static applicable(features) {
        return Boolean(features.supports.fatigueConfig);
    }

    input(cls, rule, unit) {
        const entry = { input: jQuery('<input type="text" class="form-control">').addClass(cls).css('width', '8em')
            .on('input', () => this.userChanged()), error: jQuery('<div class="node-option-error text-danger"></div>'),
                        rule, unit };
        this.inputs.push(entry);
        return entry;
    }

    labelled(label, entry) {
        return jQuery('<div class="form-group"></div>').append(jQuery('<label class="control-label"></label>')
            .text(label), jQuery('<div></div>').append(entry.input, entry.unit ? ` ${entry.unit}` : '', entry.error));
    }

    row(label, order, control) {
        const content = control.input ? [control.input, control.unit ? ` ${control.unit}` : '', control.error]
            : [control];
        const row = jQuery('<div class="form-group node-option"></div>').attr('sort-order', order).append(
            jQuery('<label class="col-sm-4 control-label"></label>').text(label),
            jQuery('<div class="col-sm-8"></div>').append(...content));
        this.blocks.push(row);
        this.parent.appendTabContent(row);
        return row;
    }

    block(title, order, content) {
        const fieldset = jQuery('<fieldset class="node-option fatigue-block"></fieldset>').attr('sort-order', order)
            .append(jQuery('<legend></legend>').text(title), jQuery('<div class="row"></div>').append(...content));
        this.blocks.push(fieldset);
        this.parent.appendTabContent(fieldset);
        return fieldset;
    }

    get errorCount() {
        return this.inputErrors + this.issueErrors;
    }

    set errorCount(value) {
        if (value === 0) {
            this.inputErrors = 0;
            this.issueErrors = 0;
        }
    }

    static outOfRange(min, max) {
        return `Out of range (${min} - ${max})`;
    }

    // The message for one input's text, or ''.
    check(entry) {
        const text = String(entry.input.val()).trim();
        // A rational text is a float the node must hold: a number beyond a float's range is refused too.
        const floatMessage = Utils.floatEntryMessage(text);
        const rational = floatMessage === '';
        const integer = Quennix.regex.integer.test(text);
        const within = (min, max) => (Number(text) < min || Number(text) > max ? ComponentFatigue.outOfRange(min, max)
            : '');
        switch (entry.rule) {
        case 'rational':
        case 'bound':
            return floatMessage;
        case 'threshold':
            return integer ? within(0, 65535) : 'Invalid Entry';
        case 'numAngles':
            return integer ? within(4, 16) : 'Invalid Entry';
        case 'angle':
            if (this.model === VEXA.WirelessModels.NodeModel.nimbo) {
                return integer ? within(0, 360) : 'Value must be an integer.';
            }
            return rational ? within(0, 360) : floatMessage;
        default:
            return '';
        }
    }

    findInputErrors() {
        this.inputErrors = 0;
        for (const entry of this.inputs) {
            const skip = (entry.rule === 'numAngles' || entry.rule === 'bound') && !this.offersDistributed;
            const message = skip ? '' : this.check(entry);
            entry.error.text(message);
            if (message) {
                this.inputErrors += 1;
            }
        }
        return this.inputErrors;
    }

    static float(entry) {
        return Number(String(entry.input.val()).trim());
    }

    takeValue() {
        const float = ComponentFatigue.float;
        this.value = {
            youngsModulus: float(this.youngsModulus), poissonsRatio: float(this.poissonsRatio),
            peakValleyThreshold: float(this.threshold), debugMode: this.debugMode.prop('checked'),
            damageAngles: this.angleInputs.map(float),
            snCurveSegments: this.segmentInputs.map(({ m, logA }) => ({ m: float(m), logA: float(logA) })),
            fatigueMode: Number(this.mode.val()), distributedAngleNumAngles: float(this.numAngles),
            distributedAngleLowerBound: float(this.lowerBound), distributedAngleUpperBound: float(this.upperBound),
        };
    }

    updatePlots() {
        const value = this.value;
        this.distributedPlot.setRange(value.distributedAngleLowerBound, value.distributedAngleUpperBound,
                                      value.distributedAngleNumAngles);
        this.distinctPlot.setDistinct(value.damageAngles);
    }

    userChanged() {
        this.issueErrors = 0;
        for (const entry of [this.numAngles, this.lowerBound, this.upperBound]) {
            entry.error.text('');
        }
        if (this.findInputErrors() === 0) {
            this.changed = 1;
            this.takeValue();
            this.updatePlots();
        }
        return this.parent.verifyConfig();
    }

    readConfig(configMap) {
        if (!configMap.has(this.configKey)) {
            return;
        }
        const read = configMap.get(this.configKey);
        const show = (entry, number) => ComponentBase.showNumber(entry.input, number, 5);
        show(this.youngsModulus, read.youngsModulus);
        show(this.poissonsRatio, read.poissonsRatio);
        this.threshold.input.val(String(read.peakValleyThreshold));
        this.debugMode.prop('checked', Boolean(read.debugMode));
        this.angleInputs.forEach((entry, i) => show(entry, read.damageAngles[i] || 0));
        this.segmentInputs.forEach(({ m, logA }, i) => {
            const segment = read.snCurveSegments[i] || { m: 0, logA: 0 };
            show(m, segment.m);
            show(logA, segment.logA);
        });
        this.mode.val(String(read.fatigueMode));
        this.numAngles.input.val(String(read.distributedAngleNumAngles));
        show(this.lowerBound, read.distributedAngleLowerBound);
        show(this.upperBound, read.distributedAngleUpperBound);
        this.takeValue();
        this.updatePlots();
        this.changed = 0;
        this.findInputErrors();
    }

    showHide() {
        for (const block of this.blocks) {
            block.hide();
        }
        this.modeRow.show();
        const modes = VEXA.WirelessTypes.FatigueMode;
        const mode = Number(this.mode.val());
        const common = [this.youngsRow, this.poissonsRow, this.thresholdRow, this.debugRow, this.segmentBlock];
        if (mode === modes.angleStrain) {
            for (const element of [...common, this.distinctBlock]) {
                element.show();
            }
            this.distinctPlot.resize();
        } else if (mode === modes.distributedAngle) {
            for (const element of [...common, this.distributedBlock]) {
                element.show();
            }
            this.distributedPlot.resize();
        } else if (mode !== modes.rawGaugeStrain) {
            throw new Error(`unexpected FatigueMode value: ${this.mode.val()}`);
        }
    }

    addUrlParams(keys) {
        keys.push(this.configKey, QN.WirelessNodeConfigKey.dataFormat);
    }

    // The angle modes need calibrated float data.
    addConfig(changes) {
        changes.set(this.configKey, this.value);
        const modes = VEXA.WirelessTypes.FatigueMode;
        if (this.value.fatigueMode === modes.angleStrain || this.value.fatigueMode === modes.distributedAngle) {
            changes.set(QN.WirelessNodeConfigKey.dataFormat, VEXA.WirelessTypes.DataFormat.cal_float);
        }
    }

    matchConfigIssue(issue) {
        const options = VEXA.ConfigIssue.ConfigOption;
        if ([options.FATIGUE, options.FATIGUE_ANGLE_ID, options.FATIGUE_SN_CURVE].includes(issue.id)) {
            this.issueErrors += 1;
            Utils.createGritterError('Node fatigue config error', Utils.escapeHtml(issue.description));
            return true;
        }
        if (issue.id === options.FATIGUE_DIST_NUM_ANGLES) {
            this.issueErrors += 1;
            this.numAngles.error.text(issue.description);
            return true;
        }
        if (issue.id === options.FATIGUE_DIST_ANGLE) {
            this.issueErrors += 1;
            this.lowerBound.error.text(issue.description);
            this.upperBound.error.text(issue.description);
            return true;
        }
        return false;
    }

    clearAllErrors() {
        this.issueErrors = 0;
        this.findInputErrors();
    }

    onConfigApplied() {
        this.changed = 0;
    }

    clean() {
        this.distributedPlot.clean();
        this.distinctPlot.clean();
        for (const block of this.blocks) {
            block.remove();
        }
    }
}
Wireless.Configure.Component.Fatigue = ComponentFatigue;
Object.freeze(ComponentFatigue);
