// The modal frame every calibration dialog of a channel shares: title, the node and channel line, the dialog's own
// body, and "Accept Calibration" (which hands the edited record to the opener) and "Cancel". Subclasses fill in
// buildDialogHTML, initializeUI, validate and cleanup; late API answers after closing are dropped through `closed`.
'use strict';

class CalibrationCalculator {
    constructor(title, sensor, baseStation, channelMask, channelName, calibration, successCallback) {
        this.title = title;
        this.sensor = sensor;
        this.baseStation = baseStation;
        this.channelMask = channelMask;
        this.channelName = channelName;
        this.calibration = calibration;
        this.successCallback = successCallback;
        this.modalDialog = null;
        this.ui = { acceptCalButton: null };
        this.closed = false;
    }

    get baseName() {
        return this.baseStation && typeof this.baseStation === 'object' ? this.baseStation.name : this.baseStation;
    }

    buildDialogHTML() {
        return jQuery('<div></div>');
    }

    initializeUI() {}

    footerButtonHtml() {
        return jQuery('<div></div>').append(
            '<button type="button" class="btn btn-vantor-teal cal-accept" disabled>Accept Calibration</button>',
            '<button type="button" class="btn btn-default cal-cancel">Cancel</button>');
    }

    // A calculated slope or offset may be beyond a float even from inputs that are not: the node and the stored
    // unit hold floats, so such a calibration is not offered.
    validate(success) {
        const fits = [this.calibration.slope, this.calibration.offset]
            .every((number) => Utils.numberFieldMessage(number) === '');
        this.ui.acceptCalButton.prop('disabled', !(success && fits));
    }

    _build() {
        const sensorName = this.sensor ? this.sensor.name : '';
        const dialog = jQuery(
            '<div class="modal fade shunt-cal-modal" tabindex="-1" role="dialog"><div class="modal-dialog">' +
            '<div class="modal-content"><div class="modal-header">' +
            '<button type="button" class="close" aria-label="Close"><span aria-hidden="true">&times;</span></button>' +
            '<h4 class="modal-title"></h4><div class="cal-channel-line"></div></div>' +
            '<div class="modal-body"></div><div class="modal-footer"></div></div></div></div>');
        dialog.find('.modal-title').text(this.title);
        dialog.find('.cal-channel-line').text(
            `Node: ${sensorName}, Channel: ${Channel.mask2id(this.channelMask)} - ${this.channelName}`);
        dialog.find('.modal-body').append(this.buildDialogHTML());
        dialog.find('.modal-footer').append(this.footerButtonHtml());
        this.modalDialog = dialog;
        this.ui.acceptCalButton = dialog.find('.cal-accept');
        this.initializeUI();
        this.ui.acceptCalButton.on('click', () => this.onAccept());
        this.registerDialogCloseButtons();
    }

    registerDialogCloseButtons() {
        this.modalDialog.find('.cal-cancel, .modal-header .close').on('click', () => this.onCloseDialog());
    }

    show() {
        if (!this.modalDialog) {
            this._build();
        }
        this.modalDialog.on('hidden.bs.modal', () => this.modalDialog.remove());
        jQuery('body').append(this.modalDialog);
        this.modalDialog.modal({ backdrop: 'static', show: true });
        return this;
    }

    onAccept() {
        if (this.successCallback) {
            this.successCallback(this.calibration);
        }
        this.onCloseDialog();
    }

    cleanup() {}

    onCloseDialog() {
        if (this.closed) {
            return;
        }
        this.closed = true;
        this.ui.acceptCalButton.off('click');
        this.cleanup();
        this.modalDialog.modal('hide');
    }

    // A labelled row of the dialog's form.
    static row(label, ...content) {
        return jQuery('<div class="cal-row"></div>').append(jQuery('<label class="cal-label"></label>').text(label),
                                                             ...content);
    }

    // Micro-strain a shunt across one arm simulates: resistances as whole ohms, over the gauge factor and the
    // bridge's share (bridge factor or number of active gauges).
    static simulatedStrain(gaugeResistance, shuntResistance, gaugeFactor, bridgeShare) {
        const rg = parseInt(gaugeResistance, 10);
        const rs = parseInt(shuntResistance, 10);
        return rg / ((rg + rs) * Number(gaugeFactor) * Number(bridgeShare)) * 1000000;
    }

    // The slope, offset and range lines of a calculator, or what is shown when the update failed.
    showResults(success) {
        const cal = this.calibration;
        this.ui.slope.text(success ? cal.slopeString : 'Cannot calculate Slope');
        this.ui.offset.text(success ? cal.offsetString : 'Cannot calculate Offset');
        this.ui.range.text(success ? cal.effectiveRangeString : 'Cannot calculate Effective Range');
    }

    // A number input of the shunt dialogs, filled with `value`.
    static numberInput(cell, value, onChange, options = {}) {
        const input = new QnNumberInput(cell, { step: null, createErrorElement: true, float: true, onChange, ...options });
        input.input.val(value);
        return input;
    }

    // The shunt dialogs' inputs: each by its own rules, and a gauge factor whose whole part is 0 is refused.
    static shuntInputsValid(inputs) {
        const gf = inputs.gaugeFactor;
        gf.refresh();
        if (gf.isInputValid() && Math.trunc(Number(gf.val())) === 0) {
            gf.invalidate('Invalid entry.');
        } else {
            gf.validate();
        }
        return Object.values(inputs).every((input) => {
            input.refresh();
            return input.isAllValid();
        });
    }

    static setEnabled(inputs, enabled) {
        for (const input of inputs) {
            if (enabled) {
                input.enable();
            } else {
                input.disable();
            }
        }
    }

    // The units of unit-selection groups as the items of a selection box, which takes no groups.
    static unitItems(groups) {
        return groups.flatMap((group) => group.children || []);
    }

    // The whole typed text as the float the node and the stored unit keep: NaN for a text that is no number
    // ("0x10", "1,5") or one that no float holds (1e40, and 1e-50, which it would keep as 0).
    static numberOrNaN(text) {
        return Utils.floatEntryMessage(text) ? NaN : Utils.numberOf(text);
    }

    // An API failure of ours is shown; anything else is a fault and goes on.
    static showApiError(error) {
        if (error instanceof QuennixError) {
            error.showError();
            return;
        }
        throw error;
    }
}
Object.freeze(CalibrationCalculator);
