// The settings editor of a threshold alert: the comparison and the threshold. The service compares the stored
// value, so the threshold is posted in the channel's stored units and shown in its display units.
'use strict';

class AlertThresholdSettings extends AlertSettings {
    constructor(...args) {
        super(...args);
        this.unit = null;
        this.input = null;
        this.storedLine = null;
        this.help = null;
    }

    thresholdRows(grid) {
        const type = jQuery('<select class="form-control alert-type"></select>').css('width', '50px');
        for (const [key, symbol] of Object.entries(ThresholdAlert.TYPE_SYMBOLS)) {
            type.append(jQuery('<option></option>').val(key).text(symbol));
        }
        type.val(this.alert.type);
        type.on('change', () => this.commit(() => ({ type: String(type.val()) })));
        const cell = jQuery('<div class="alert-threshold"></div>');
        this.input = new QnNumberInput(cell, {
            rational: true,
            unitLabel: '',
            onChange: () => {
                this.showStored();
                if (this.input.isInputValid()) {
                    this.commit(() => this.thresholdChange(), 'threshold');
                }
            },
        });
        this.controls.push(this.input);
        this.storedLine = jQuery('<span class="alert-threshold-stored"></span>').hide();
        this.help = jQuery('<i class="glyphicon glyphicon-question-sign alert-threshold-help"></i>').hide();
        cell.append(this.storedLine, this.help);
        grid.append(AlertSettings.row('Type:', type), AlertSettings.row('Threshold:', cell));
        this.unit = this.alert.unit || ThresholdAlert.unitOf(this.alert.channel);
        this.showUnit();
        this.input.val(this.displayValue(this.alert.threshold));
        this.showStored();
    }

    static tidy(value) {
        return Number.isFinite(value) ? Number(value.toPrecision(12)) : value;
    }

    displayValue(stored) {
        if (stored === null || stored === undefined) {
            return '';
        }
        return AlertThresholdSettings.tidy(this.unit ? this.unit.calibrateValue(Number(stored)) : Number(stored));
    }

    storedValue() {
        const shown = parseFloat(this.input.val());
        return AlertThresholdSettings.tidy(this.unit ? this.unit.decalibrateValue(shown) : shown);
    }

    thresholdChange() {
        return this.input.isInputValid() ? { threshold: this.storedValue() } : null;
    }

    showUnit() {
        const unit = this.unit;
        this.input.setUnitLabel(unit ? unit.unitString : '');
        const differs = Boolean(unit && unit.calibrationRequired);
        this.storedLine.toggle(differs);
        this.help.toggle(differs);
        if (differs) {
            Popover.clear(this.help);
            Popover.addClickRight(this.help, Utils.escapeHtml('The threshold is compared with the stored value: ' +
                                                              unit.calibrationString()), false, 'medium');
        }
    }

    showStored() {
        if (this.storedLine && this.unit && this.unit.calibrationRequired && this.input.isInputValid()) {
            this.storedLine.text(`Stored: ${this.storedValue()}`);
        }
    }

    // A new channel brings its own units: the threshold shown stays, and is saved again in the new stored units.
    channelShown(initial) {
        if (!this.input) {
            return;
        }
        this.unit = ThresholdAlert.unitOf(this.shownChannel) || CloudNodeCalibration.fromUnitObj(null);
        this.showUnit();
        if (initial) {
            this.input.val(this.displayValue(this.alert.threshold));
        }
        this.showStored();
    }

    channelChanged() {
        super.channelChanged();
        if (this.input.isInputValid()) {
            this.commit(() => this.thresholdChange(), 'threshold');
        }
    }

    clean() {
        if (this.help) {
            Popover.clear(this.help);
        }
        super.clean();
    }
}
Object.freeze(AlertThresholdSettings);
