// The Labels screen of a cloud device: the device's label, the picked sensor's and its channels'. Every saved
// label reloads the page's channel tree, so that widgets and menus show it.
'use strict';

class CumulixLabelOptions extends CumulixOptionScreen {
    constructor(parent, device) {
        super(parent, device, 'Labels', 'Set labels for Devices, Sensors, and Channels.');
        this.deviceLabel = null;
        this.sensorMenu = null;
        this.sensorLabel = null;
        this.sensorArea = null;
        this.channels = null;
    }

    beforeShow() {
        return this.loadSensors().catch(CumulixOptionScreen.loadFailed(CumulixOptionScreen.DATA_LOAD_FAILED));
    }

    static section(parent, title, classes) {
        const section = jQuery('<div class="cloudConfigSection"></div>').addClass(classes)
            .append(jQuery('<h4></h4>').text(title));
        jQuery(parent).append(section);
        return section;
    }

    showUI() {
        const body = this.createSavingGrid();
        const deviceSection = CumulixLabelOptions.section(body, 'Device', 'cloud-device-label');
        this.deviceLabel = new QnInput(deviceSection, {
            label: 'Label',
            onChange: () => this.debounce.schedule('device', () => this.saveStatus.run(() => this.saveDeviceLabel())
                .catch(() => {})),
        });
        this.deviceLabel.val(this.device.label || '');
        const row = jQuery('<div class="cloud-label-nodes"></div>');
        const menuColumn = jQuery('<div class="cloud-sensor-menu"></div>');
        const right = jQuery('<div class="cloud-sensor-settings"></div>');
        row.append(menuColumn, right);
        body.append(row);
        this.sensorArea = CumulixLabelOptions.section(right, 'Sensor', 'cloud-sensor-label')
            .append('<p class="sensor-not-selected">Sensor Not Selected</p>');
        this.channels = new ChannelTableLabels(CumulixLabelOptions.section(right, 'Channels', 'cloud-channel-labels'),
                                               this.saveStatus, () => CumulixLabelOptions.reloadTree());
        this.sensorMenu = new SensorMenu(menuColumn, this.device, (sensor) => this.pickSensor(sensor));
        this.sensorMenu.initialize();
    }

    static reloadTree() {
        if (quennix.dataWidgetArea && typeof quennix.dataWidgetArea.reloadChannelTree === 'function') {
            quennix.dataWidgetArea.reloadChannelTree();
        }
    }

    saveDeviceLabel() {
        const label = String(this.deviceLabel.val());
        return this.deviceRequest('info/').post({ label }).then(() => {
            this.device.label = label;
            if (quennix.configArea && quennix.configArea.header) {
                quennix.configArea.header.setTitle(this.device.prettyName);
            }
            quennix.deviceMenu.refreshDeviceLabel(this.device);
            CumulixLabelOptions.reloadTree();
        });
    }

    pickSensor(sensor) {
        this.debounce.cancel('sensor');
        Utils.clean(this.sensorLabel);
        this.sensorArea.find('.sensor-not-selected').hide();
        this.sensorLabel = new QnInput(this.sensorArea, {
            label: 'Label',
            onChange: () => this.debounce.schedule('sensor', () => this.saveStatus.run(() => this.saveSensorLabel(sensor))
                .catch(() => {})),
        });
        this.sensorLabel.val(sensor.label || '');
        return this.channels.loadSensor(sensor).catch(() => {});
    }

    saveSensorLabel(sensor) {
        const label = String(this.sensorLabel.val());
        return this.deviceRequest('', `${this.device.baseUrl(true)}/sensors/${sensor.name}`).post({ label }).then(() => {
            sensor.label = label;
            this.sensorMenu.refreshSensorLabel(sensor);
            CumulixLabelOptions.reloadTree();
        });
    }

    clean() {
        Utils.clean([this.deviceLabel, this.sensorLabel, this.sensorMenu, this.channels]);
        super.clean();
    }
}
Object.freeze(CumulixLabelOptions);
