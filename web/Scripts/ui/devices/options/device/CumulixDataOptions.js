// The Data Options screen of a cloud device: the picked sensor's hidden flag and its channels' hidden flags and
// display limits.
'use strict';

class CumulixDataOptions extends CumulixOptionScreen {
    constructor(parent, device) {
        super(parent, device, 'Data Options', 'Configure various options for your data.');
        this.sensorMenu = null;
        this.sensorArea = null;
        this.hidden = null;
        this.channels = null;
        this.note = null;
    }

    beforeShow() {
        return this.loadSensors().catch(CumulixOptionScreen.loadFailed(CumulixOptionScreen.DATA_LOAD_FAILED));
    }

    showUI() {
        const body = this.createSavingGrid();
        const menuColumn = jQuery('<div class="cloud-sensor-menu"></div>');
        const right = jQuery('<div class="cloud-sensor-settings"></div>');
        body.append(jQuery('<div class="cloud-data-options"></div>').append(menuColumn, right));
        this.sensorArea = CumulixLabelOptions.section(right, 'Sensor Options', 'cloud-sensor-options')
            .append('<p class="sensor-not-selected">Sensor Not Selected</p>');
        const channelSection = CumulixLabelOptions.section(right, 'Channel Options', 'cloud-channel-options');
        this.note = jQuery('<p class="cloud-limits-note"></p>').text(CumulixDataOptions.LIMITS_NOTE).hide();
        channelSection.append(this.note);
        this.channels = new ChannelTableOptions(channelSection, this.saveStatus, () => CumulixLabelOptions.reloadTree());
        this.sensorMenu = new SensorMenu(menuColumn, this.device, (sensor) => this.pickSensor(sensor));
        this.sensorMenu.initialize();
    }

    pickSensor(sensor) {
        Utils.clean(this.hidden);
        this.sensorArea.find('.sensor-not-selected').hide();
        this.hidden = new QnCheckbox(this.sensorArea, {
            label: 'Hidden',
            checked: Boolean(sensor.hidden),
            classes: 'sensor-hidden',
            onChange: () => this.saveStatus.run(() => this.saveHidden(sensor)).catch(() => {}),
        });
        this.note.show();
        return this.channels.loadSensor(sensor).catch(() => {});
    }

    saveHidden(sensor) {
        const value = this.hidden.isChecked();
        return this.deviceRequest(`sensors/${sensor.name}/attributes/hidden/`).post({ type: 'BOOL', value }).then(() => {
            sensor.hidden = value;
            CumulixLabelOptions.reloadTree();
        });
    }

    clean() {
        Utils.clean([this.sensorMenu, this.hidden, this.channels]);
        super.clean();
    }
}
CumulixDataOptions.LIMITS_NOTE = 'Limits only affect data plotted in a time-series widget and alert threshold ' +
    'evaluation.  All data uploaded is stored regardless of limit exceedance.';
Object.freeze(CumulixDataOptions);
