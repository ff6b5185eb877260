// The settings editor of one cloud alert: disable, label, sensor and channel, the kind's threshold rows and the
// status. Each edit is one POST of the changed members (typed ones 500 ms after the last change); in the Add Alert
// dialog it only changes the alert record, which the dialog posts whole.
'use strict';

class AlertSettings {
    constructor(element, device, alert, saveStatus, onChange = () => {}, onDuplicate = () => {}, modalDialog = false) {
        this.element = jQuery(element);
        this.device = device;
        this.alert = alert;
        this.saveStatus = saveStatus;
        this.onChange = onChange;
        this.onDuplicate = onDuplicate;
        this.modalDialog = modalDialog;
        this.debounce = new CumulixDebounce();
        this.controls = [];
        this.grid = jQuery('<div class="alert-settings-grid"></div>');
        this.sensorSelect = null;
        this.channelSelect = null;
        this.status = null;
        // What the selects show; the record changes only once the service has taken it.
        this.shownSensor = null;
        this.shownChannel = null;
    }

    static row(label, ...content) {
        return jQuery('<div class="alert-settings-row"></div>')
            .append(jQuery('<label class="alert-settings-label"></label>').text(label), ...content);
    }

    // Posts the members `make` gives when the save runs, so that a retry sends the inputs as they are then.
    commit(make, key = null) {
        const run = () => {
            const changes = make();
            if (changes === null) {
                return;
            }
            if (this.modalDialog) {
                this.alert.apply(changes);
                return;
            }
            this.saveStatus.run(() => this.alert.save(make() || changes))
                .then(() => {
                    this.refreshStatus();
                    this.onChange(this.alert);
                }, () => {});
        };
        if (key === null) {
            run();
        } else {
            this.debounce.schedule(key, run);
        }
    }

    initialize() {
        this.element.empty().append(this.grid);
        if (!this.modalDialog) {
            const disable = jQuery('<div class="alert-settings-row alert-disable-row"></div>');
            const box = new QnCheckbox(disable, {
                label: 'Disable',
                checked: this.alert.disabled,
                classes: 'alert-disable',
                onChange: () => this.commit(() => ({ disabled: box.isChecked() })),
            });
            this.controls.push(box);
            disable.append(jQuery('<button type="button" class="btn btn-default alert-duplicate">Duplicate Alert</button>')
                .on('click', () => this.onDuplicate(this.alert)));
            this.grid.append(disable);
            const label = new QnInput(jQuery('<div class="alert-label"></div>'), {
                onChange: () => this.commit(() => ({ label: String(label.val()) }), 'label'),
            });
            label.val(this.alert.label || '');
            this.controls.push(label);
            this.grid.append(AlertSettings.row('Label:', label.parent));
        }
        this.sensorSelect = jQuery('<select class="form-control alert-sensor"></select>').css('width', '240px');
        for (const sensor of Object.values(this.device.sensors)) {
            this.sensorSelect.append(jQuery('<option></option>').val(sensor.name).text(sensor.prettyName));
        }
        if (!this.alert.sensorName || !this.device.sensors[this.alert.sensorName]) {
            const first = Object.keys(this.device.sensors)[0];
            this.alert.sensorName = first || null;
            this.alert.sensor = first ? this.device.sensors[first] : null;
        }
        this.sensorSelect.val(this.alert.sensorName);
        this.shownSensor = this.alert.sensor;
        this.channelSelect = jQuery('<select class="form-control alert-channel"></select>').css('width', '240px');
        this.grid.append(AlertSettings.row('Sensor:', this.sensorSelect), AlertSettings.row('Channel:', this.channelSelect));
        this.sensorSelect.on('change', () => this.sensorChanged());
        this.channelSelect.on('change', () => this.channelChanged());
        this.fillChannels(false);
        this.thresholdRows(this.grid);
        if (!this.modalDialog) {
            this.status = jQuery('<span class="alert-status"></span>');
            this.grid.append(AlertSettings.row('Status: ', this.status));
            this.refreshStatus();
        }
    }

    // The kinds add their own rows.
    thresholdRows() {}

    refreshStatus() {
        if (!this.status) {
            return;
        }
        const alert = this.alert;
        const [text, css] = alert.disabled ? ['Disabled', 'alert-status-disabled']
            : alert.status === 'inactive' ? ['OK', 'alert-status-ok']
                : alert.status === 'active' ? ['Active', 'alert-status-active'] : [String(alert.status), ''];
        this.status.text(text).attr('class', `alert-status ${css}`);
    }

    fillChannels(save) {
        const sensor = this.shownSensor;
        if (!sensor) {
            this.channelSelect.prop('disabled', true).empty();
            return Promise.resolve();
        }
        return ChannelPicker.fill(this.channelSelect, sensor).then((channels) => {
            if (channels.length === 0) {
                this.sensorSelect.addClass('error');
                return;
            }
            this.sensorSelect.removeClass('error');
            let name = this.alert.channelName;
            if (save || !name || !sensor.channels[name]) {
                name = channels[0].name;
            }
            if (!save && !this.alert.channel) {
                this.alert.channelName = name;
                this.alert.channel = sensor.channels[name];
            }
            this.shownChannel = sensor.channels[name];
            this.channelSelect.val(name);
            if (save) {
                this.channelChanged();
            } else {
                this.channelShown(true);
            }
        }).catch(() => Utils.createGritterError('Communication Error',
                                                Utils.escapeHtml(CumulixOptionScreen.DATA_LOAD_FAILED)));
    }

    sensorChanged() {
        this.shownSensor = this.device.sensors[String(this.sensorSelect.val())] || null;
        this.fillChannels(true);
    }

    channelChanged() {
        const sensor = this.device.sensors[String(this.sensorSelect.val())];
        this.shownChannel = sensor ? sensor.channels[String(this.channelSelect.val())] || null : null;
        this.channelShown(false);
        this.commit(() => ({ sensorName: String(this.sensorSelect.val()), channelName: String(this.channelSelect.val()) }),
                    'channel');
    }

    // The kinds follow the shown channel (the threshold's unit); `initial` when it is the alert's own.
    channelShown() {}

    clean() {
        this.debounce.clean();
        Utils.clean(this.controls);
        this.controls = [];
        this.element.empty();
    }
}
Object.freeze(AlertSettings);
