// A date and time field on the daterangepicker plug-in, in and out as NerimTimestamps: one date, or a start and
// an end, shown as "YYYY/MM/DD HH:mm" with seconds and hundredths on request.
'use strict';

class QnDatePicker {
    constructor(parent, options) {
        this.options = Utils.withDefaults(QnDatePicker.DEFAULTS, options);
        const start = this.options.initDate === null ? NerimTimestamp.now() : this.options.initDate;
        this.startDate = start;
        this.endDate = this.options.initEndDate === null ? start : this.options.initEndDate;
        this.parent = jQuery(parent);
        this.input = jQuery('<input type="text" class="qnDateTime form-control">');
        this.input.prop('readonly', !this.options.allowManual);
        Object.seal(this);
        this.parent.append(this.input);
        this.input.daterangepicker(this._settings(), (first, last) => this._changed(first, last));
        if (this.options.hidden) {
            this.hide();
        }
    }

    get format() {
        let format = 'YYYY/MM/DD HH:mm';
        if (this.options.displays) {
            format += ':ss';
            if (this.options.displayms) {
                format += '.SS';
            }
        }
        return format;
    }

    static _moment(timestamp) {
        return moment(timestamp.date);
    }

    _settings() {
        const settings = {
            showDropdowns: true,
            timePicker: true,
            timePicker24Hour: true,
            timePickerSeconds: this.options.displays,
            autoApply: true,
            singleDatePicker: this.options.singleDate,
            drops: 'down',
            opens: 'center',
            startDate: QnDatePicker._moment(this.startDate),
            endDate: QnDatePicker._moment(this.endDate),
            locale: { format: this.format },
        };
        if (this.options.minDate !== null) {
            settings.minDate = QnDatePicker._moment(this.options.minDate);
        }
        if (this.options.maxDate !== null) {
            settings.maxDate = QnDatePicker._moment(this.options.maxDate);
        }
        return settings;
    }

    get picker() {
        return this.input.data('daterangepicker');
    }

    _changed(first, last) {
        this.startDate = NerimTimestamp.fromDate(first.toDate());
        this.endDate = NerimTimestamp.fromDate(last.toDate());
        if (this.options.onChange) {
            this.options.onChange(this.startDate, this.endDate);
        }
    }

    // Sets the dates without calling back.
    update(start, end = start) {
        this.startDate = start;
        this.endDate = end;
        this.picker.setStartDate(QnDatePicker._moment(start));
        this.picker.setEndDate(QnDatePicker._moment(end));
    }

    getDate() {
        return this.startDate;
    }

    getStartDate() {
        return this.startDate;
    }

    getEndDate() {
        return this.endDate;
    }

    openPicker() {
        this.picker.show();
    }

    closePicker() {
        this.picker.hide();
    }

    hide() {
        this.input.hide();
    }

    show() {
        this.input.show();
    }

    enable() {
        this.input.prop('disabled', false);
    }

    disable() {
        this.input.prop('disabled', true);
    }

    clean() {
        if (this.picker) {
            this.picker.remove();
        }
        this.input.remove();
    }

    destroy() {
        console.warn(`Using ${this.constructor.name}#destroy to clean. Use Utils#clean.`);
        this.clean();
    }
}

QnDatePicker.DEFAULTS = Object.freeze({
    onChange: null,
    initDate: null, // now
    initEndDate: null, // the start date
    maxDate: null,
    minDate: null,
    hidden: false,
    allowManual: false,
    displays: false,
    displayms: false,
    singleDate: true,
});
Object.freeze(QnDatePicker);
