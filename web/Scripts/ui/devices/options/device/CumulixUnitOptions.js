// The Units screen of a cloud device: the picked sensor's channels with their stored and display units.
'use strict';

class CumulixUnitOptions extends CumulixOptionScreen {
    constructor(parent, device) {
        super(parent, device, 'Units', 'Configure the displayed units and apply calibration coefficients to your data.');
        this.sensorMenu = null;
        this.channels = null;
    }

    beforeShow() {
        return this.loadSensors().catch(CumulixOptionScreen.loadFailed(CumulixOptionScreen.DATA_LOAD_FAILED));
    }

    showUI() {
        const body = this.createSavingGrid();
        const menuColumn = jQuery('<div class="cloud-sensor-menu"></div>');
        const right = jQuery('<div class="cloud-sensor-settings cloud-units"></div>');
        body.append(jQuery('<div class="cloud-unit-options"></div>').append(menuColumn, right));
        this.channels = new ChannelTableUnits(right, this.saveStatus);
        this.sensorMenu = new SensorMenu(menuColumn, this.device, (sensor) => this.channels.loadSensor(sensor)
            .catch(() => {}));
        this.sensorMenu.initialize();
    }

    clean() {
        Utils.clean([this.sensorMenu, this.channels]);
        super.clean();
    }
}
Object.freeze(CumulixUnitOptions);
