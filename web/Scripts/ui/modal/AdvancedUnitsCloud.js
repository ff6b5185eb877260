// The advanced unit editor of a cloud channel: its whole unit history, each unit from its start on, added,
// edited (start, units, slope and offset) and deleted. A unit whose start moved is saved at its new start and
// then deleted at the old one, so that it does not come back at the next load.
'use strict';

class AdvancedUnitsCloud {
    constructor(sensor, channel, saveStatus, onClose = () => {}) {
        this.sensor = sensor;
        this.channel = channel;
        this.stream = ChannelTableUnits.streamOf(channel);
        this.saveStatus = saveStatus;
        this.onClose = onClose;
        this.debounce = new CumulixDebounce(AdvancedUnitsCloud.SAVE_MS);
        this.active = null; // { unit: the stream's unit shown, calibration: its edited copy }
        this.confirm = null;
        this.controls = [];
        this.dialog = jQuery(`<div class="modal fade advanced-units-cloud" tabindex="-1" role="dialog">
            <div class="modal-dialog modal-lg"><div class="modal-content">
            <div class="modal-header"><button type="button" class="close" data-dismiss="modal">&times;</button>
            <h4 class="modal-title"></h4></div>
            <div class="modal-body"></div></div></div></div>`);
        this.dialog.find('.modal-title').text(`${sensor.prettyName} - ${channel.prettyName} Units`);
        this.body = this.dialog.find('.modal-body');
        this.table = jQuery('<table class="table table-condensed unit-history"><thead><tr></tr></thead><tbody></tbody>' +
                            '</table>');
        for (const title of ['Time', 'Display Unit', 'Stored Unit', 'Slope', 'Offset', 'Delete']) {
            this.table.find('thead tr').append(jQuery('<th></th>').text(title));
        }
        this.emptyText = jQuery('<p class="unit-history-empty">No Units Found</p>');
        this.message = jQuery('<p class="unit-editor-message text-danger"></p>');
        this.addButton = jQuery('<button type="button" class="btn btn-default add-unit">Add Unit</button>')
            .on('click', () => this.addUnit());
        this.body.append(jQuery('<div class="unit-history-scroll"></div>').append(this.table), this.emptyText,
                         this.addButton, this.message, this._editors());
        this.dialog.on('hidden.bs.modal', () => {
            this.debounce.clean();
            Utils.clean([this.confirm, this.controls]);
            this.dialog.remove();
            this.onClose();
        });
    }

    static zero(timestamp) {
        return timestamp.eq(NerimTimestamp.sot);
    }

    static pad(number) {
        return String(number).padStart(2, '0');
    }

    static timeText(timestamp) {
        if (AdvancedUnitsCloud.zero(timestamp)) {
            return 'Start of Data';
        }
        const d = timestamp.date;
        const p = AdvancedUnitsCloud.pad;
        return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ` +
               `${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
    }

    static fromMilliseconds(ms) {
        const ns = BigInt(Math.floor(ms)) * 1000000n;
        return new NerimTimestamp([Number(ns >> 32n), Number(ns & 0xffffffffn)]);
    }

    // "Add Unit": the current minute, or the first later minute that has no unit yet.
    static firstFreeMinute(stream, nowMs) {
        let ms = Math.floor(nowMs / 60000) * 60000;
        while (stream.hasUnit(AdvancedUnitsCloud.fromMilliseconds(ms))) {
            ms += 60000;
        }
        return AdvancedUnitsCloud.fromMilliseconds(ms);
    }

    _editors() {
        const editors = jQuery('<div class="unit-editors"></div>');
        this.startInput = jQuery('<input type="datetime-local" step="1" class="form-control unit-start">');
        this.startText = jQuery('<span class="unit-start-text">Start of Data</span>').hide();
        this.storedSelect = ChannelTableUnits.unitSelect('unit-editor-stored', 'No Unit');
        this.displaySelect = ChannelTableUnits.unitSelect('unit-editor-display', 'No Unit');
        const slopeCell = jQuery('<div class="unit-slope"></div>');
        const offsetCell = jQuery('<div class="unit-offset"></div>');
        this.slope = new QnNumberInput(slopeCell, { label: 'Slope', rational: true, forceValid: true, unitLabel: '',
                                                    onChange: () => this.slopeOffsetChanged() });
        this.offset = new QnNumberInput(offsetCell, { label: 'Offset', rational: true, forceValid: true, unitLabel: '',
                                                      onChange: () => this.slopeOffsetChanged() });
        this.combined = new QnCheckbox(editors, {
            label: 'Specified slope and offset includes unit conversion',
            checked: false,
            classes: 'unit-combined',
            helperTooltip: 'When set, the slope and offset convert the stored value straight into the display unit; ' +
                'otherwise they are applied after the unit conversion.',
            onChange: () => this.showActive(),
        });
        this.controls.push(this.slope, this.offset, this.combined);
        this.equation = jQuery('<p class="unit-editor-equation"></p>');
        editors.prepend(jQuery('<div class="unit-editor-row"></div>').append('<label>Start:</label>', this.startInput,
                                                                           this.startText),
                        jQuery('<div class="unit-editor-row"></div>').append('<label>Stored Unit:</label>',
                                                                           this.storedSelect),
                        jQuery('<div class="unit-editor-row"></div>').append('<label>Display Unit:</label>',
                                                                           this.displaySelect),
                        slopeCell, offsetCell);
        editors.append(this.equation);
        this.startInput.on('change', () => this.startChanged());
        this.storedSelect.on('change', () => this.unitChanged('stored'));
        this.displaySelect.on('change', () => this.unitChanged('display'));
        this._enableEditors(false);
        return editors;
    }

    _enableEditors(on) {
        for (const element of [this.startInput, this.storedSelect, this.displaySelect]) {
            element.prop('disabled', !on);
        }
        for (const input of [this.slope, this.offset]) {
            if (on) {
                input.enable();
            } else {
                input.disable();
            }
        }
        this.combined.setEnabled(on);
    }

    show() {
        this.fillTable();
        jQuery('body').append(this.dialog);
        this.dialog.modal({ backdrop: 'static' });
        return this;
    }

    units() {
        return this.stream.units.filter((unit) => !unit.logged);
    }

    fillTable() {
        const body = this.table.find('tbody').empty();
        for (const unit of this.units()) {
            body.append(this._row(unit));
        }
        this.emptyText.toggle(this.units().length === 0);
        if (this.active) {
            this._rowOf(this.active.unit).addClass('active');
        }
    }

    _rowOf(unit) {
        return this.table.find('tbody tr').filter((index, row) => jQuery(row).attr('start') === unit.timestamp.toString());
    }

    _row(unit) {
        const trash = jQuery('<button type="button" class="btn btn-link unit-delete" title="Delete">' +
                             '<i class="glyphicon glyphicon-trash"></i></button>')
            .prop('disabled', AdvancedUnitsCloud.zero(unit.timestamp));
        const row = jQuery('<tr class="unit-row"></tr>').attr('start', unit.timestamp.toString()).append(
            jQuery('<td class="unit-time"></td>').text(AdvancedUnitsCloud.timeText(unit.timestamp)),
            jQuery('<td></td>').text(Unit.calCoef_Unit2string(unit.preferred)),
            jQuery('<td></td>').text(Unit.calCoef_Unit2string(unit.stored)),
            jQuery('<td></td>').text(Utils.formatNumberString(unit.slope)),
            jQuery('<td></td>').text(Utils.formatNumberString(unit.offset)),
            jQuery('<td></td>').append(trash));
        row.on('click', () => this.select(unit));
        trash.on('click', (event) => {
            event.stopPropagation();
            Utils.clean(this.confirm);
            this.confirm = new ConfirmMenu(trash, 'unit-delete-confirm', () => this.deleteUnit(unit));
        });
        return row;
    }

    select(unit) {
        this.debounce.clean();
        this.active = { unit, calibration: CloudNodeCalibration.fromUnitObj(unit) };
        this.table.find('tbody tr').removeClass('active');
        this._rowOf(unit).addClass('active');
        this.message.text('');
        this._enableEditors(true);
        this.showActive(true);
    }

    static localInputValue(timestamp) {
        const d = timestamp.date;
        const p = AdvancedUnitsCloud.pad;
        return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}:` +
               `${p(d.getSeconds())}`;
    }

    showActive(fillNumbers = false) {
        if (!this.active) {
            return;
        }
        const calibration = this.active.calibration;
        const atZero = AdvancedUnitsCloud.zero(calibration.effectiveTimestamp);
        this.startInput.toggle(!atZero);
        this.startText.toggle(atZero);
        if (!atZero) {
            this.startInput.val(AdvancedUnitsCloud.localInputValue(calibration.effectiveTimestamp));
        }
        this.storedSelect.val(String(calibration.outputUnit));
        this.displaySelect.val(String(calibration.unit));
        const convertible = calibration.conversion.convertible;
        if (!convertible) {
            this.combined.setChecked(false);
        }
        this.combined.setEnabled(convertible);
        const combined = this.combined.isChecked();
        if (fillNumbers || this._combinedShown !== combined) {
            const conversion = calibration.conversion;
            const slope = combined ? calibration.slope * conversion.slope : calibration.slope;
            const offset = combined ? calibration.offset + calibration.slope * conversion.offset : calibration.offset;
            this.slope.val(AdvancedUnitsCloud.tidy(slope));
            this.offset.val(AdvancedUnitsCloud.tidy(offset));
        }
        this._combinedShown = combined;
        this.offset.setUnitLabel(calibration.unitString);
        this.slope.setUnitLabel(combined ? `${calibration.unitString} / ${calibration.conversion.outputUnitString()}` : '');
        this.equation.text(calibration.calibrationString());
    }

    static tidy(value) {
        return Number.isFinite(value) ? Number(value.toPrecision(12)) : value;
    }

    slopeOffsetChanged() {
        if (!this.active || !this.slope.isInputValid() || !this.offset.isInputValid()) {
            return;
        }
        const slope = parseFloat(this.slope.val());
        const offset = parseFloat(this.offset.val());
        const calibration = this.active.calibration;
        const accepted = this.combined.isChecked() ? calibration.updateCombinedSlopeOffset(slope, offset)
            : calibration.updateSlope(slope) && calibration.updateOffset(offset);
        if (!accepted) {
            this.slope.invalidate('Invalid entry.');
            return;
        }
        this.slope.validate();
        this.equation.text(calibration.calibrationString());
        this.scheduleSave();
    }

    unitChanged(which) {
        if (!this.active) {
            return;
        }
        const calibration = this.active.calibration;
        const select = which === 'stored' ? this.storedSelect : this.displaySelect;
        if (select.val() !== '') {
            if (which === 'stored') {
                calibration.updateOutputUnit(Number(select.val()));
            } else {
                calibration.updateUnit(Number(select.val()));
            }
        }
        this.showActive();
        this.scheduleSave();
    }

    startChanged() {
        if (!this.active) {
            return;
        }
        const ms = new Date(String(this.startInput.val())).getTime();
        if (!Number.isFinite(ms)) {
            return;
        }
        const start = AdvancedUnitsCloud.fromMilliseconds(ms);
        if (!start.eq(this.active.unit.timestamp) && this.stream.hasUnit(start)) {
            this.message.text('Unit with this time already exists.');
            this.showActive();
            return;
        }
        this.message.text('');
        this.active.calibration.effectiveTimestamp = start;
        this.scheduleSave();
    }

    scheduleSave() {
        const active = this.active;
        this.debounce.schedule('unit', () => this.saveStatus.run(() => this.save(active)).catch(() => {}));
    }

    // Saved at its (new) start; a moved unit is then deleted at its old start, where a 404 means already gone.
    save(active) {
        const calibration = active.calibration;
        if (calibration.slope === 0 || !Number.isFinite(calibration.slope) || !Number.isFinite(calibration.offset)) {
            return Promise.resolve();
        }
        const old = active.unit;
        const moved = !calibration.effectiveTimestamp.eq(old.timestamp);
        return ChannelTableUnits.postUnit(this.channel, calibration, true).then(() => {
            if (!moved) {
                return undefined;
            }
            return new ApiRequestJSON(this.channel.baseUrl(true), ChannelTable.unitPath(old.timestamp)).delete()
                .catch((error) => {
                    if (!(error && error.errorCode === 404)) {
                        throw error;
                    }
                })
                .then(() => this.stream.removeUnit(old));
        }).then(() => {
            const saved = this.stream.units.find((unit) => !unit.logged && unit.timestamp.eq(calibration.effectiveTimestamp));
            if (this.active === active && saved) {
                this.active = { unit: saved, calibration: CloudNodeCalibration.fromUnitObj(saved) };
            }
            this.fillTable();
        });
    }

    addUnit() {
        const start = AdvancedUnitsCloud.firstFreeMinute(this.stream, Date.now());
        const none = CloudNodeCalibration.NONE;
        const calibration = new CloudNodeCalibration(none, none, 1, 0, start);
        return ChannelTableUnits.postUnit(this.channel, calibration).then(() => {
            this.fillTable();
            const unit = this.stream.units.find((each) => !each.logged && each.timestamp.eq(start));
            if (unit) {
                this.select(unit);
            }
        }, (error) => this.saveStatus.showCustomErrorState(Cumulix.errorText(error)));
    }

    deleteUnit(unit) {
        return this.saveStatus.run(() => new ApiRequestJSON(this.channel.baseUrl(true),
                                                            ChannelTable.unitPath(unit.timestamp)).delete()
            .then(() => {
                this.stream.removeUnit(unit);
                if (this.active && this.active.unit === unit) {
                    this.active = null;
                    this._enableEditors(false);
                }
                this.fillTable();
            })).catch(() => {});
    }
}
AdvancedUnitsCloud.SAVE_MS = 250;
Object.freeze(AdvancedUnitsCloud);
