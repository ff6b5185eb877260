// The frequency screen of a base station: which known nodes sit on which radio channel, and a move of the base
// station to a channel where nodes were heard.
'use strict';

class BaseStationFrequencyConfig extends OptionScreen {
    constructor(element, baseStation, onFrequencyChange = null) {
        super(element, 'Change Frequency', 'Change the operating frequency of the BaseStation.');
        this.baseStation = baseStation;
        this.onFrequencyChange = onFrequencyChange;
        this.info = null;
        this.currentText = null;
        this.select = null;
        this.currentTable = null;
        this.selectedTable = null;
        this.button = null;
        this.progress = null;
    }

    beforeShow() {
        return this.baseStation.api_vexaInfo(false).then((info) => {
            this.info = info;
        }, () => {
            this.info = null;
        });
    }

    // Channels 25 and 26 are not allowed to older models in every region; developers may still use them.
    get allowsTopChannels() {
        if (quennix.settings && quennix.settings.developerModeActive === true) {
            return true;
        }
        if (!this.info) {
            return false;
        }
        const key = VEXA.WirelessModels.BaseModel[this.info.modelNumber];
        return typeof key === 'string' && !BaseStationFrequencyConfig.LEGACY_MODELS.includes(key);
    }

    choices() {
        const current = this.baseStation.frequency;
        const channels = new Set();
        for (const frequency of this.baseStation.unattachedSensors.keys()) {
            if (frequency >= 11 && frequency <= 26 && (frequency < 25 || this.allowsTopChannels)) {
                channels.add(frequency);
            }
        }
        channels.add(current);
        return Array.from(channels).sort((a, b) => a - b);
    }

    static fillTable(table, names) {
        const body = table.find('tbody').empty();
        const rows = names.slice().sort((a, b) => Number(a) - Number(b) || a.localeCompare(b));
        while (rows.length < BaseStationFrequencyConfig.MIN_ROWS) {
            rows.push('');
        }
        for (const name of rows) {
            body.append(jQuery('<tr></tr>').append(jQuery('<td></td>').text(name || '\u00a0')));
        }
    }

    namesOn(frequency) {
        const sensors = frequency === this.baseStation.frequency ? this.baseStation.sensors
            : this.baseStation.unattachedSensors.get(frequency) || new Set();
        return Array.from(sensors, (sensor) => sensor.name);
    }

    showUI() {
        const grid = this.createOuterGrid().addClass('base-frequency');
        this.currentText = jQuery('<span class="current-frequency"></span>');
        this.select = jQuery('<select class="form-control new-frequency"></select>');
        const table = (cls) => jQuery('<table class="table table-condensed"><thead><tr><th>Nodes</th></tr></thead>' +
                                      '<tbody></tbody></table>').addClass(cls);
        this.currentTable = table('current-nodes');
        this.selectedTable = table('selected-nodes');
        this.button = jQuery('<button type="button" class="btn btn-vantor-teal ladda-button change-frequency" ' +
                             'data-style="expand-right"><span class="ladda-label"></span></button>');
        const half = (...content) => jQuery('<div class="col-xs-6"></div>').append(...content);
        grid.append(jQuery('<div class="row"></div>').append(
            half('Current Frequency: ', this.currentText), half(jQuery('<label>New Frequency:</label>'), this.select)),
                    jQuery('<div class="row"></div>').append(half(this.currentTable), half(this.selectedTable)),
                    this.button);
        this.progress = Ladda.create(this.button[0]);
        this.select.on('change', () => this.selectionChanged());
        this.button.on('click', () => this.changeFrequency());
        this.rebuild();
    }

    rebuild() {
        const current = this.baseStation.frequency;
        this.currentText.text(current);
        BaseStationFrequencyConfig.fillTable(this.currentTable, this.namesOn(current));
        this.select.empty();
        let first = null;
        for (const channel of this.choices()) {
            const option = jQuery('<option></option>').val(channel);
            if (channel === current) {
                option.text(`${channel} (current)`).prop('disabled', true);
            } else {
                option.text(channel);
                first = first === null ? channel : first;
            }
            this.select.append(option);
        }
        this.select.val(String(first === null ? current : first));
        this.selectionChanged();
    }

    // The channel chosen, or null while only the current one (disabled) is offered and nothing can be chosen.
    selectedChannel() {
        const value = this.select.val();
        const selected = value === null || value === '' ? null : Number(value);
        return selected === null || selected === this.baseStation.frequency ? null : selected;
    }

    selectionChanged() {
        const selected = this.selectedChannel();
        BaseStationFrequencyConfig.fillTable(this.selectedTable, selected === null ? [] : this.namesOn(selected));
        this.button.find('.ladda-label').text(selected === null ? 'Change to Frequency' : `Change to Frequency ${selected}`);
        this.button.prop('disabled', selected === null);
    }

    changeFrequency() {
        const base = this.baseStation;
        const selected = this.selectedChannel();
        if (selected === null) {
            return Promise.resolve();
        }
        this.progress.start();
        return base.api_setFrequency(selected).then((frequency) => {
            this.progress.stop();
            base.frequency = frequency;
            const menu = quennix.deviceMenu;
            menu.clearBaseStation(base);
            for (const sensor of base.sensors) {
                menu.addSensor(sensor, base, base.displayDevice.name, false);
            }
            this.rebuild();
            if (typeof this.onFrequencyChange === 'function') {
                this.onFrequencyChange(frequency);
            }
            Utils.createGritterSuccess('Frequency Changed', `Frequency successfully changed to ${frequency}`);
        }, (error) => {
            this.progress.stop();
            if (error instanceof QuennixError &&
                error.apiErrorCode === QuennixError.API_ERROR_CODES.VexaCommunication) {
                Utils.createGritterError('Failed to Change Frequency',
                                         'Failed to change the frequency of the basestation.');
            } else if (error instanceof QuennixError) {
                error.showError();
            } else {
                throw error;
            }
        });
    }

    onClose() {
        this.clean();
    }
}
BaseStationFrequencyConfig.MIN_ROWS = 5;
BaseStationFrequencyConfig.LEGACY_MODELS = Object.freeze([
    'kivoBase_101_analog', 'kivoBase_102_rs232', 'kivoBase_104_usb', 'kivoBase_mini', 'utz_104', 'kivo_1000',
    'kivo_1500', 'kivoBase_200_legacy',
]);
Object.freeze(BaseStationFrequencyConfig);
