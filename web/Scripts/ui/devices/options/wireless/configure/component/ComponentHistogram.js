// The "Histogram" tab: where the node's 21 bins start, how wide each is and how often the node sends them.
'use strict';

class ComponentHistogram extends NodeConfigWidget {
    constructor(parent, model) {
        super(QN.WirelessNodeConfigKey.histogramOptions, parent, 'Histogram', 'node-config-histogram');
        const features = parent.features;
        this.value = null;
        this.inputErrors = 0;
        this.issueErrors = 0;
        const locked = model === VEXA.WirelessModels.NodeModel.nimbo200;
        const number = (cls, min) => ({ input: jQuery('<input type="text" class="form-control">').addClass(cls)
            .css('width', '8em').prop('disabled', locked).on('input', () => this.userChanged()),
                                        error: jQuery('<div class="node-option-error text-danger"></div>'), min });
        this.binStart = number('histogram-bin-start', 0);
        this.binSize = number('histogram-bin-size', 1);
        const labelled = (label, entry, unit) => jQuery('<div class="form-group"></div>').append(
            jQuery('<label class="col-sm-5 control-label"></label>').text(label),
            jQuery('<div class="col-sm-7"></div>').append(entry.input, ` ${unit}`, entry.error));
        const inputs = jQuery('<div class="col-sm-5 histogram-inputs"></div>').append(
            jQuery('<div class="form-group"></div>').append(
                jQuery('<label class="col-sm-5 control-label">#&nbsp;of Bins</label>'),
                jQuery('<div class="col-sm-7 histogram-bin-count"></div>').text(String(ComponentHistogram.BIN_COUNT))),
            labelled('Bin Start', this.binStart, 'MPa'), labelled('Bin Size', this.binSize, 'MPa'));
        const preview = jQuery('<div class="col-sm-7"></div>');
        this.element = jQuery('<fieldset class="node-option histogram-bins" sort-order="40"></fieldset>').append(
            jQuery('<legend>Bins</legend>'), jQuery('<div class="row"></div>').append(inputs, preview));
        parent.appendTabContent(this.element);
        this.display = new HistogramBinDisplay(preview);
        this.display.minHeight = 230;
        this.display.minWidth = 351;

        this.rate = jQuery('<select class="form-control histogram-rate"></select>').css('width', '21em')
            .prop('disabled', locked || !features.supports.histogramRateConfig).on('change', () => this.userChanged());
        for (const rate of features.histogramTransmitRates) {
            this.rate.append(jQuery('<option></option>').val(String(rate))
                .text((VEXA_LABELS.WirelessTypes.SampleRate || {})[rate] || String(rate)));
        }
        this.rateError = jQuery('<div class="node-option-error text-danger"></div>');
        this.rateRow = jQuery('<div class="form-group node-option histogram-rate-row" sort-order="44"></div>').append(
            jQuery('<label class="col-sm-4 control-label">Transmit Rate</label>'),
            jQuery('<div class="col-sm-8"></div>').append(this.rate, this.rateError));
        parent.appendTabContent(this.rateRow);
    }

    static applicable(features) {
        return Boolean(features.supports.histogramConfig);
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

    // One message per input, each failed test counting one error.
    findInputErrors() {
        this.inputErrors = 0;
        for (const entry of [this.binStart, this.binSize]) {
            const text = String(entry.input.val()).trim();
            let message = '';
            if (!Quennix.regex.integer.test(text)) {
                message = 'Invalid Entry';
            } else if (Number(text) < entry.min || Number(text) > ComponentHistogram.MAX) {
                message = `Out of range (${entry.min} - ${ComponentHistogram.MAX})`;
            }
            entry.error.text(message);
            this.inputErrors += message ? 1 : 0;
        }
        const rateValid = this.rate.val() !== null && this.rate.val() !== '';
        this.rateError.text(rateValid ? '' : 'Invalid selection');
        this.inputErrors += rateValid ? 0 : 1;
        return this.inputErrors;
    }

    takeValue() {
        this.value = { histogramBinsStart: Number(this.binStart.input.val()),
                       histogramBinsSize: Number(this.binSize.input.val()), transmitRate: Number(this.rate.val()) };
        this.display.setBins(this.value.histogramBinsStart, this.value.histogramBinsSize, ComponentHistogram.BIN_COUNT);
    }

    userChanged() {
        this.issueErrors = 0;
        if (this.findInputErrors() === 0) {
            this.changed = 1;
            this.takeValue();
        }
        return this.parent.verifyConfig();
    }

    readConfig(configMap) {
        if (!configMap.has(this.configKey)) {
            return;
        }
        const read = configMap.get(this.configKey);
        this.binStart.input.val(String(read.histogramBinsStart));
        this.binSize.input.val(String(read.histogramBinsSize));
        this.rate.val(String(read.transmitRate));
        this.takeValue();
        this.changed = 0;
        this.findInputErrors();
    }

    showHide() {
        this.display.resize();
    }

    addConfig(changes) {
        changes.set(this.configKey, this.value);
    }

    matchConfigIssue(issue) {
        const options = VEXA.ConfigIssue.ConfigOption;
        if (issue.id === options.HISTOGRAM) {
            this.issueErrors += 1;
            Utils.createGritterError('Node histogram config error', Utils.escapeHtml(issue.description));
            return true;
        }
        if (issue.id === options.HISTOGRAM_TX_RATE) {
            this.issueErrors += 1;
            this.rateError.text(issue.description);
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
        this.display.clean();
        this.element.remove();
        this.rateRow.remove();
    }
}
ComponentHistogram.BIN_COUNT = 21;
ComponentHistogram.MAX = 65535;
Wireless.Configure.Component.Histogram = ComponentHistogram;
Object.freeze(ComponentHistogram);
