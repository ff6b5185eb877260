// The stored and display unit of each channel of the picked sensor, with the conversion between them. A change
// posts the current unit again at its start; the advanced editor keeps the whole unit history.
'use strict';

class ChannelTableUnits extends ChannelTable {
    constructor(parent, saveStatus, sensorOf = () => null) {
        super(parent, saveStatus);
        this.sensorOf = sensorOf;
        this.header = null;
    }

    static streamOf(channel) {
        return channel.streams ? channel.streams[Stream.TYPE_TIMESERIES] || null : null;
    }

    // The unit with the latest start, as a calibration record.
    static currentCalibration(stream) {
        return CloudNodeCalibration.fromUnitObj(stream ? stream.unit : null);
    }

    // A selection box of the page's unit list.
    static unitSelect(classes, placeholder = 'not applicable') {
        const select = jQuery('<select class="form-control unit-select"></select>').addClass(classes).css('width', '15em');
        select.append(jQuery('<option value=""></option>').text(placeholder));
        for (const group of UnitConversion.unitSelectData()) {
            if (!group.children) {
                continue;
            }
            const optgroup = jQuery('<optgroup></optgroup>').attr('label', group.text);
            for (const child of group.children) {
                optgroup.append(jQuery('<option></option>').val(child.id).text(child.text));
            }
            select.append(optgroup);
        }
        return select;
    }

    // POSTs the unit at its start; the stream takes it once saved.
    static postUnit(channel, calibration, effective = false) {
        const body = {
            preferred: Unit.calCoef_Unit2string(calibration.unit),
            stored: Unit.calCoef_Unit2string(calibration.outputUnit),
            slope: calibration.slope,
            offset: calibration.offset,
        };
        if (effective) {
            body.effectiveTimestamp = calibration.effectiveTimestamp.toString();
        }
        return new ApiRequestJSON(channel.baseUrl(true), ChannelTable.unitPath(calibration.effectiveTimestamp)).post(body)
            .then(() => ChannelTableUnits.streamOf(channel).addUnit(calibration.toUnitObj()));
    }

    beforeRows() {
        this.header = jQuery('<li class="channel-table-header unit-table-header"></li>').append(
            ...['Channel', 'Stored Unit', 'Display Unit', 'Stored to Display', ''].map((text) =>
                jQuery('<span></span>').text(text)));
        this.list.append(this.header);
    }

    buildRow(row, channel) {
        const stream = ChannelTableUnits.streamOf(channel);
        const stored = ChannelTableUnits.unitSelect('unit-stored');
        const display = ChannelTableUnits.unitSelect('unit-display');
        const equation = jQuery('<span class="unit-equation"></span>');
        const advanced = jQuery('<a href="#" class="unit-advanced">Advanced</a>');
        row.append(jQuery('<span class="channel-table-name"></span>').text(ChannelTable.displayText(channel)),
                   stored, display, equation, advanced);
        const state = { calibration: ChannelTableUnits.currentCalibration(stream) };
        const show = () => {
            stored.val(String(state.calibration.outputUnit));
            display.val(String(state.calibration.unit));
            equation.text(state.calibration.calibrationString());
        };
        show();
        if (!stream) {
            stored.prop('disabled', true);
            display.prop('disabled', true);
            row.addClass('unit-table-item-no-stream').attr('title', 'No Time Series stream available for channel');
            return null;
        }
        const save = () => this.scheduleSave(`${channel.name}:unit`, () => {
            const calibration = state.calibration;
            if (calibration.slope === 0) {
                return undefined;
            }
            return ChannelTableUnits.postUnit(channel, calibration);
        });
        stored.on('change', () => {
            const unit = Number(stored.val());
            const wasNone = state.calibration.outputUnit === CloudNodeCalibration.NONE;
            if (stored.val() === '' || !state.calibration.updateOutputUnit(unit)) {
                show();
                return;
            }
            if (wasNone) {
                state.calibration.updateUnit(unit);
            }
            show();
            save();
        });
        display.on('change', () => {
            if (display.val() === '' || !state.calibration.updateUnit(Number(display.val()))) {
                show();
                return;
            }
            show();
            save();
        });
        advanced.on('click', (event) => {
            event.preventDefault();
            new AdvancedUnitsCloud(this.sensor, channel, this.saveStatus, () => {
                state.calibration = ChannelTableUnits.currentCalibration(stream);
                show();
            }).show();
        });
        return null;
    }

    empty() {
        super.empty();
        if (this.header) {
            this.header.remove();
            this.header = null;
        }
    }
}
Object.freeze(ChannelTableUnits);
