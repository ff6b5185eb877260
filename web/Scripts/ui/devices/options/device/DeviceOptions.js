// The repository's own view in the configuration area (a cloud device's settings screens by its permission), and
// the tiles that keep controls of their own while a long job of a device runs: recording the device's received
// bytes to a file, and the NTRIP client that feeds RTK corrections into an inertial device.
'use strict';

class DeviceConfig {
    constructor(header, menu, deviceName) {
        this.header = header;
        this.menu = menu;
        this.device = quennix.deviceHierarchy[deviceName] || null;
        header.hideEdit();
        if (this.device && !this.device.local) {
            this._buildCloudMenu(this.device);
            return;
        }
        header.populate(deviceName, ['local', 'local'], { Serial: deviceName });
        // The repository has no data options of its own: hidden flags and limits are the cloud service's.
        menu.buildButton('csv_download', (tile) => DeviceConfig.exportData(tile, this.device));
        menu.finish();
    }

    // A cloud device's screens, as far as its permission reaches: shown and enabled, shown disabled, or absent.
    static cloudTiles(device) {
        const column = { owner: 0, manage: 1, view: 2 }[device.permission];
        const tiles = [];
        for (const [type, screen, permissions, applies] of DeviceConfig.CLOUD_TILES) {
            const state = column === undefined ? 'off' : permissions[column];
            if (state !== null && (!applies || applies(device))) {
                tiles.push({ type, screen, enabled: state === 'on' });
            }
        }
        return tiles;
    }

    _buildCloudMenu(device) {
        this.header.populate(device.prettyName, [device.type || 'cloud', 'local'], { Serial: device.name });
        for (const { type, screen, enabled } of DeviceConfig.cloudTiles(device)) {
            let handler = null;
            if (screen) {
                handler = (tile) => {
                    const ScreenClass = ConfigArea.pageClass(screen);
                    return ScreenClass ? quennix.configArea.optionClick(tile, ScreenClass, device) : null;
                };
            } else if (type === 'kivo_control_panel') {
                // The cloud reaches the aggregator securely, by its device name.
                const url = () => BaseStationOptions.controlPanelUrl(device.name, true);
                handler = () => BaseStationOptions.openControlPanel(url());
            }
            this.menu.buildButton(type, handler, !enabled);
        }
        this.menu.finish();
    }

    // The export dialog with the repository's stored channels, every one chosen, over the time they span.
    static exportData(tile, device) {
        tile.startLoadingAnim();
        return DataExportModal.forRepository(device).then((dialog) => dialog.show())
            .catch((error) => (error instanceof QuennixError ? error.showError() : console.error(error)))
            .then(() => tile.stopLoadingAnim());
    }

    initialize() {
        this.header.hideRetryBtn();
        this.header.setDevice(this.device);
        return Promise.resolve();
    }

    beforeClose() {
        return Promise.resolve();
    }

    clean() {}
}
// Tile, screen, and its state for owner, manager and viewer ("on", "off" = shown disabled, null = not shown);
// the last member, when given, says whether the device has the tile at all.
DeviceConfig.CLOUD_TILES = Object.freeze([
    ['cloud_labels', () => CumulixLabelOptions, ['on', 'on', 'off']],
    ['cloud_alerts', () => CumulixAlertOptions, ['on', 'on', 'off']],
    ['cloud_units', () => CumulixUnitOptions, ['on', 'on', 'off']],
    ['cloud_permissions', () => CumulixPermissionOptions, ['on', 'on', 'off']],
    ['cloud_api', () => CumulixAPIOptions, ['on', 'off', 'off']],
    ['cloud_options', () => CumulixDataOptions, ['on', 'on', 'off']],
    ['cloud_usage_alerts', () => CumulixUsageAlertOptions, ['on', null, null]],
    ['cloud_notes', () => CumulixDeviceNotes, ['on', 'on', 'on']],
    ['kivo_control_panel', null, ['on', 'on', null], (device) => device.type === 'kivo'],
    ['cloud_upload_interval', () => CumulixUploadInterval, ['on', 'on', null],
        (device) => device.type === 'kivo' && device.uploadIntervalKind !== null],
]);
Object.freeze(DeviceConfig);

// A "Browse to folder" link in a notice opens the folder through the backend.
jQuery(document).on('click', 'a.browse-to-folder', (event) => {
    event.preventDefault();
    quennix.api_externalUrl(jQuery(event.currentTarget).attr('data-folder'))
        .catch((error) => (error instanceof QuennixError ? error.showError() : console.error(error)));
});

class RecordBinaryButton {
    constructor(tile, sensor = null) {
        this.tile = tile;
        this.sensor = null;
        this.state = { fileOpen: false, recording: false, filepath: '' };
        this.toggleButton = jQuery('<button type="button" class="btn btn-default btn-xs record-toggle"></button>');
        this.stopButton = jQuery('<button type="button" class="btn btn-default btn-xs record-stop" title="Stop">' +
                                 '<i class="glyphicon glyphicon-stop"></i></button>');
        tile.controls.append(this.toggleButton, this.stopButton);
        tile.recordButton = this;
        tile.handler = () => this.start();
        this.toggleButton.on('click', () => RecordBinaryButton.toggleRecording(this.sensor).then(() => this.refresh()));
        this.stopButton.on('click', () => RecordBinaryButton.closeFile(this.sensor).then(() => this.refresh()));
        if (sensor) {
            this.setSensor(sensor);
        }
    }

    setSensor(sensor) {
        this.sensor = sensor;
        return this.refresh();
    }

    start() {
        return RecordBinaryButton.startRecordingClick(this.sensor).then(() => this.refresh());
    }

    // While a file is open the tile shows its controls instead of its icon, and stays usable while disconnected.
    refresh() {
        if (!this.sensor) {
            return Promise.resolve();
        }
        return this.sensor.api_saveRawByteState().then((state) => {
            this.state = state;
            this.tile.showControls(state.fileOpen);
            this.tile.keepEnabledOnDisconnect = state.fileOpen;
            if (state.fileOpen) {
                this.tile.enable();
            }
            this.toggleButton.empty().append(state.recording
                ? '<i class="glyphicon glyphicon-pause"></i>' : '<i class="glyphicon glyphicon-record"></i>')
                .attr('title', state.recording ? 'Pause' : 'Resume');
        }).catch((error) => console.error(error));
    }

    static _isBaseStation(sensor) {
        return sensor.nodeType === 'baseStation';
    }

    // "Base-Station.<serial>" or "<model name>_<model number>.<serial>", then the UTC time of the start.
    static defaultFileName(sensor, now = new Date()) {
        const serial = sensor.name.replace(/^[a-z]+-/, '');
        const model = (sensor.nameModelNumber && sensor.nameModelNumber()) || '';
        const stem = RecordBinaryButton._isBaseStation(sensor) ? `Base-Station.${serial}`
            : `${sensor.modelName || sensor.type || 'Device'}_${model}.${serial}`;
        const time = now.toISOString().replace(/\.\d+Z$/, 'Z').replace(/[-:]/g, '');
        return `${stem}_${time}.bin`;
    }

    static _folderLink(path) {
        const name = Utils.filenameFromPath(path);
        const folder = path.substring(0, path.length - name.length);
        return `<br><a href="#" class="browse-to-folder" data-folder="${Utils.escapeHtml(folder)}">Browse to folder</a>`;
    }

    static chooseFile(sensor) {
        return quennix.api_fileSaveDialog('Save Binary Data to File', 'Save', RecordBinaryButton.defaultFileName(sensor),
                                          '*.bin', [{ filterLabel: 'bin files', filterExtension: '*.bin' }], 0);
    }

    static startRecordingClick(sensor) {
        return sensor.api_saveRawByteState().then((state) => {
            if (state.fileOpen) {
                Utils.createGritterWarning('File Open', Utils.escapeHtml(
                    `${sensor.prettyName} already has a binary file open. Stop recording before saving a new file.`));
                return undefined;
            }
            if (sensor.nodeType === 'inertial') {
                return new RecordBinarySettingsDialog(sensor).show();
            }
            return RecordBinaryButton.chooseFile(sensor).then((choice) => {
                if (!choice.canceled) {
                    return RecordBinaryButton.startRecording(sensor, choice.filePath);
                }
                return undefined;
            });
        }).catch((error) => Utils.createGritterError('Could Not Record to File', Utils.escapeHtml(error.message)));
    }

    // Step 4 of a start: the recording itself. Rejects on failure (the caller shows it).
    static startRecording(sensor, path) {
        return sensor.api_startSaveRawBytes(path).then(() => {
            const name = Utils.filenameFromPath(path);
            let text = Utils.escapeHtml(`Writing binary data to ${name}`) + RecordBinaryButton._folderLink(path);
            if (sensor.nodeType === 'inertial') {
                text += '<br>' + Utils.escapeHtml(`Exported device configuration to ${RecordBinaryButton.jsonPath(name)}`);
            }
            Utils.createGritterSuccess('Recording to File', text);
        });
    }

    static jsonPath(path) {
        return path.replace(/\.[^./\\]*$/, '') + '.json';
    }

    static toggleRecording(sensor) {
        return sensor.api_saveRawByteState().then((state) => {
            if (!state.fileOpen) {
                Utils.createGritterWarning('Not Recording', Utils.escapeHtml(
                    `Binary recording has not been started on ${sensor.prettyName}.`));
                return undefined;
            }
            if (state.recording) {
                return sensor.api_pauseSaveRawBytes().then(() => Utils.createGritterInfo('Paused Binary Recording'),
                    () => Utils.createGritterError('Record Binary Command Failed', 'Failed to pause binary recording.'));
            }
            return sensor.api_resumeSaveRawBytes().then(() => Utils.createGritterInfo('Resumed Binary Recording'),
                () => Utils.createGritterError('Record Binary Command Failed', 'Failed to resume binary recording.'));
        }).catch((error) => Utils.createGritterError('Record Binary Command Failed', Utils.escapeHtml(error.message)));
    }

    static closeFile(sensor) {
        return sensor.api_saveRawByteState().then((state) => {
            if (!state.fileOpen) {
                Utils.createGritterWarning('Not Recording', Utils.escapeHtml(
                    `${sensor.prettyName} is not recording binary data.`));
                return undefined;
            }
            return sensor.api_stopSaveRawBytes().then(() => Utils.createGritterSuccess('File Closed',
                Utils.escapeHtml(`Stopped writing binary data and closed file ${Utils.filenameFromPath(state.filepath)}`) +
                RecordBinaryButton._folderLink(state.filepath)));
        }).catch((error) => Utils.createGritterError('Record Binary Command Failed', Utils.escapeHtml(error.message)));
    }
}
Object.freeze(RecordBinaryButton);

// The settings asked before an inertial device records: whether to apply the support channels, save them as
// startup settings, raise the baud rate and start streaming. The file is chosen first; a cancel keeps the dialog.
class RecordBinarySettingsDialog {
    constructor(sensor) {
        this.sensor = sensor;
        this.dialog = null;
        this.readiness = null;
        this.boxes = {};
    }

    static message(readiness) {
        const lines = [];
        if (!readiness.configured) {
            lines.push('Message format is not configured on the device. Please go to the sampling screen to configure ' +
                       `channels${readiness.factoryStreaming ? ' or select Apply Support Channels below.' : '.'}`);
        } else if (readiness.anyDisabled || readiness.idle) {
            lines.push('One or more streams are not started or the device is currently idle.');
        }
        if (readiness.factoryStreaming || readiness.configured) {
            lines.push('Please pick the options below so that all the data you want is recorded. Continuing without ' +
                       'support channels or streaming may give a file with insufficient data for support.');
        }
        return lines;
    }

    _box(name, label, tooltip = null) {
        const input = jQuery('<input type="checkbox">').attr('name', name);
        const row = jQuery('<div class="checkbox"></div>').append(jQuery('<label></label>').append(input, ' ', label));
        if (tooltip) {
            row.attr('title', tooltip);
        }
        this.boxes[name] = input;
        return row;
    }

    show() {
        return this.sensor.readRecordingReadiness().then((readiness) => {
            this.readiness = readiness;
            const dialog = jQuery(`<div class="modal fade record-binary-dialog" tabindex="-1" role="dialog">
                <div class="modal-dialog"><div class="modal-content">
                <div class="modal-header"><h4 class="modal-title">Record Binary</h4></div>
                <div class="modal-body"><div class="record-binary-message"></div><div class="record-binary-options"></div></div>
                <div class="modal-footer"><button type="button" class="btn btn-default record-cancel">Cancel</button>
                <button type="button" class="btn btn-primary record-continue">Continue</button></div>
                </div></div></div>`);
            dialog.find('.record-binary-message').append(RecordBinarySettingsDialog.message(readiness)
                .map((line) => jQuery('<p></p>').text(line)));
            const options = dialog.find('.record-binary-options');
            options.append(this._box('startStreaming', 'Start Streaming'));
            if (readiness.factoryStreaming) {
                this.boxes.startStreaming.prop('disabled', true);
                options.append(this._box('applySupport', 'Apply Support Channels (recommended)',
                                         'Configures the message format with the channels needed when requesting ' +
                                         'support. This overwrites the current channel configuration.'));
                options.append(this._box('saveStartup', 'Save as Startup Settings'));
                this.boxes.saveStartup.prop('disabled', true);
                if (readiness.serialBaudRate && readiness.serialBaudRate < 921600) {
                    options.append(this._box('setBaud', 'Set Baudrate to 921600',
                                             '921600 may be needed for the bandwidth of the support channels, but may ' +
                                             'not work on every serial link.'));
                    this.boxes.setBaud.prop('disabled', true);
                }
                this.boxes.applySupport.on('change', () => this._applySupportChanged());
            }
            dialog.find('.record-cancel').on('click', () => this.close());
            dialog.find('.record-continue').on('click', () => this.continue());
            this.dialog = dialog;
            jQuery('body').append(dialog);
            dialog.modal({ backdrop: 'static', keyboard: false });
        });
    }

    _applySupportChanged() {
        const on = this.boxes.applySupport.prop('checked');
        for (const name of ['saveStartup', 'setBaud']) {
            if (this.boxes[name]) {
                this.boxes[name].prop('disabled', !on);
                if (!on) {
                    this.boxes[name].prop('checked', false);
                }
            }
        }
        this.boxes.startStreaming.prop('checked', on || this.boxes.startStreaming.prop('checked'))
            .prop('disabled', on || this.readiness.factoryStreaming);
        if (!on) {
            this.boxes.startStreaming.prop('disabled', false);
        }
    }

    _checked(name) {
        return Boolean(this.boxes[name] && this.boxes[name].prop('checked'));
    }

    static _step(promise, title, text) {
        return promise.catch(() => {
            Utils.createGritterError(title, Utils.escapeHtml(text));
            throw new Error(text);
        });
    }

    continue() {
        const sensor = this.sensor;
        const name = sensor.prettyName;
        return RecordBinaryButton.chooseFile(sensor).then((choice) => {
            if (choice.canceled) {
                return undefined; // the dialog stays
            }
            const path = choice.filePath;
            let chain = Promise.resolve();
            if (this._checked('applySupport')) {
                chain = chain.then(() => sensor.api_idle().catch(() => {}));
                if (this._checked('setBaud')) {
                    chain = chain.then(() => RecordBinarySettingsDialog._step(sensor.api_setUARTBaudRate(921600),
                        'Update Baud Rate Failed', `Failed to update the baudrate for ${name}.`));
                }
                chain = chain.then(() => RecordBinarySettingsDialog._step(sensor.api_setSupportMessageFormat(),
                    'Apply Settings Failed', `Failed to write channel groups to ${name}.`));
                if (this._checked('saveStartup')) {
                    chain = chain.then(() => RecordBinarySettingsDialog._step(sensor.api_saveSettingsAsStartup(),
                        'Save as Startup Failed', `Failed to save settings as startup for ${name}.`));
                }
            }
            chain = chain.then(() => RecordBinarySettingsDialog._step(
                sensor.api_exportConfigFile(RecordBinaryButton.jsonPath(path)),
                'Settings Export Failed', `Failed to export device settings for ${name}.`));
            if (this._checked('startStreaming')) {
                // The recording goes on without streaming.
                chain = chain.then(() => sensor.api_stream().catch(() => Utils.createGritterError('Streaming Failed',
                    Utils.escapeHtml(`Failed to start channel group streaming on ${name}.`))));
            }
            return chain.then(() => RecordBinaryButton.startRecording(sensor, path)).then(() => this.close());
        }).catch((error) => Utils.createGritterError('Could Not Record to File', Utils.escapeHtml(error.message)));
    }

    close() {
        const dialog = this.dialog;
        this.dialog = null;
        if (dialog) {
            dialog.on('hidden.bs.modal', () => dialog.remove()).modal('hide');
        }
    }
}
Object.freeze(RecordBinarySettingsDialog);

// The NTRIP client tile: a dialog of the caster's settings, then pause, resume and stop on the tile while the
// client runs, whose state is read every second from the start until the session ends. The end of a session
// by a failure is told by the backend wherever the user is; the tile only follows it.
class NtripClientButton {
    constructor(tile, sensor) {
        this.tile = tile;
        this.sensor = sensor;
        this.timer = null;
        this.dialog = null;
        // Started, and the caster has not accepted yet.
        this.starting = false;
        this.state = { connected: false, paused: false, hasError: false, status: '' };
        this.pauseButton = jQuery('<button type="button" class="btn btn-default btn-xs ntrip-toggle" title="Pause Streaming">' +
                                  '<i class="glyphicon glyphicon-pause"></i></button>');
        this.stopButton = jQuery('<button type="button" class="btn btn-default btn-xs ntrip-stop" title="Stop Streaming">' +
                                 '<i class="glyphicon glyphicon-stop"></i></button>');
        tile.controls.append(this.pauseButton, this.stopButton);
        tile.handler = () => this.openDialog();
        this.pauseButton.on('click', () => this.togglePause());
        this.stopButton.on('click', () => this.stop());
        sensor.api_ntripClientState().then((state) => this._show(state)).catch(() => {});
    }

    static get DEFAULTS() {
        return { host: '', hostPort: '', endpoint: '', endpointList: [], username: '', passwordSet: false,
                 devicePort: '', deviceBaud: 115200 };
    }

    static get BAUD_RATES() {
        return [9600, 19200, 115200, 230400, 460800, 921600];
    }

    _show(state) {
        const running = Boolean(state.connected);
        const changed = running !== Boolean(this.state.connected) || state.paused !== this.state.paused;
        this.state = state;
        if (changed || running) {
            this.tile.showControls(running);
            this.pauseButton.attr('title', state.paused ? 'Resume Streaming' : 'Pause Streaming').find('i')
                .attr('class', state.paused ? 'glyphicon glyphicon-play' : 'glyphicon glyphicon-pause');
        }
        if ((running || this.starting) && this.timer === null) {
            this.timer = setInterval(() => this.poll(), NtripClientButton.POLL_MS);
        } else if (!running && !this.starting) {
            this._stopTimer();
        }
    }

    _connectText(text) {
        if (this.dialog) {
            this.dialog.find('.ntrip-connect').text(text);
        }
    }

    poll() {
        return this.sensor.api_ntripClientState().then((state) => {
            if (state.hasError) {
                this.starting = false;
                this._stopTimer();
                this.sensor.api_closeNtripConnection().catch(() => {});
                this._connectText('Connect');
                this.tile.showControls(false);
                this.state = { connected: false, paused: false, hasError: true, status: state.status };
                return;
            }
            if (this.starting && state.connected) {
                this.starting = false;
                Utils.createGritterSuccess('NTRIP Client Started');
                this._connectText('Connected');
            }
            this._show(state);
        }).catch((error) => console.error(error));
    }

    _stopTimer() {
        clearInterval(this.timer);
        this.timer = null;
    }

    togglePause() {
        const pause = !this.state.paused;
        const request = pause ? this.sensor.api_pauseNtripClientStreaming() : this.sensor.api_resumeNtripClientStreaming();
        return request.then(() => {
            Utils.createGritterInfo(pause ? 'Paused NTRIP Stream' : 'Resumed NTRIP Stream');
            this._show({ ...this.state, paused: pause });
        }, (error) => DeviceMenu._show(error));
    }

    stop() {
        return this.sensor.api_closeNtripConnection().then(() => {
            this.starting = false;
            this._stopTimer();
            this.tile.showControls(false);
            this.state = { connected: false, paused: false, hasError: false, status: '' };
            Utils.createGritterInfo('Closed NTRIP Connection');
        }, (error) => DeviceMenu._show(error));
    }

    static _field(label, input) {
        return jQuery('<div class="form-group"></div>').append(jQuery('<label></label>').text(label), input);
    }

    openDialog() {
        return Promise.all([
            this.sensor.api_loadNtripClientSettings().then((text) => (text ? JSON.parse(text) : {})).catch(() => ({})),
            quennix.api_getSerialPorts().catch(() => []),
        ]).then(([stored, ports]) => this._buildDialog({ ...NtripClientButton.DEFAULTS, ...stored },
                                                        ports.filter((port) => port.connectionType !== 1)));
    }

    _buildDialog(settings, ports) {
        const dialog = jQuery(`<div class="modal fade ntrip-dialog" tabindex="-1" role="dialog">
            <div class="modal-dialog"><div class="modal-content">
            <div class="modal-header"><h4 class="modal-title">NTRIP Client Settings</h4></div>
            <div class="modal-body"></div>
            <div class="modal-footer"><button type="button" class="btn btn-default ntrip-close">Close</button>
            <button type="button" class="btn btn-primary ntrip-connect">Connect</button></div></div></div></div>`);
        const input = (name, type = 'text') => jQuery(`<input class="form-control" type="${type}">`).attr('name', name);
        const host = input('host').val(settings.host);
        const hostPort = input('hostPort', 'number').val(settings.hostPort);
        const hostPortError = jQuery('<div class="text-danger ntrip-host-port-error"></div>');
        const endpoint = jQuery('<select class="form-control" name="endpoint"></select>');
        const reload = jQuery('<button type="button" class="btn btn-default ntrip-reload" title="Reload">' +
                              '<i class="glyphicon glyphicon-refresh"></i></button>');
        const username = input('username').val(settings.username);
        // The stored password never comes back: an empty input says that one is kept.
        const password = input('password', 'password').attr('placeholder', settings.passwordSet ? 'Saved password' : '');
        const forget = jQuery('<button type="button" class="btn btn-default ntrip-forget-password">Clear Saved Password</button>')
            .toggle(Boolean(settings.passwordSet));
        const devicePort = jQuery('<select class="form-control" name="devicePort"></select>');
        const deviceBaud = jQuery('<select class="form-control" name="deviceBaud"></select>');
        for (const rate of NtripClientButton.BAUD_RATES) {
            deviceBaud.append(jQuery('<option></option>').val(rate).text(rate));
        }
        deviceBaud.val(String(settings.deviceBaud || 115200));
        const body = dialog.find('.modal-body');
        body.append(NtripClientButton._field('Host:', host),
                    NtripClientButton._field('Port:', hostPort).append(hostPortError),
                    NtripClientButton._field('Mountpoint', jQuery('<div class="input-group"></div>')
                        .append(endpoint, jQuery('<span class="input-group-btn"></span>').append(reload))),
                    NtripClientButton._field('User Name:', username),
                    NtripClientButton._field('Password:', jQuery('<div class="input-group"></div>')
                        .append(password, jQuery('<span class="input-group-btn"></span>').append(forget))),
                    NtripClientButton._field('Device Com Port:', devicePort),
                    NtripClientButton._field('Device Baudrate:', deviceBaud));
        jQuery('body').append(dialog);
        const baudOf = new Map(ports.map((port) => [port.port, port.baudRate]));
        const endpoints = new QnSelect(endpoint, { data: settings.endpointList || [], tags: true,
                                                   placeholder: 'Select or enter a Mountpoint', onChange: () => update() });
        const portSelect = new QnSelect(devicePort, {
            data: ports.map((port) => ({ id: port.port, text: port.port })), tags: true,
            placeholder: 'Select or enter a COM Port',
            onChange: (port) => {
                if (NtripClientButton.BAUD_RATES.includes(baudOf.get(port))) {
                    deviceBaud.val(String(baudOf.get(port)));
                }
                update();
            },
        });
        if (settings.endpoint) {
            endpoints.selectValueSilent(settings.endpoint);
        }
        if (settings.devicePort) {
            portSelect.selectValueSilent(settings.devicePort);
        }
        const connect = dialog.find('.ntrip-connect');
        const values = () => ({ host: String(host.val()).trim(), hostPort: String(hostPort.val()).trim(),
                                endpoint: endpoints.getValue() || '', username: String(username.val()),
                                devicePort: portSelect.getValue() || '', deviceBaud: Number(deviceBaud.val()),
                                endpointList: endpoints.data.slice(),
                                ...(String(password.val()) ? { password: String(password.val()) } : {}) });
        // The caster's port is a TCP port: a typed one that is no whole number of 16 bits is refused here, and
        // neither reload nor connect is offered meanwhile.
        const portMessage = () => {
            const text = String(hostPort.val()).trim();
            return text ? Utils.integerEntryMessage(text, 'uint16', 'Invalid entry.') : '';
        };
        const update = () => {
            const v = values();
            const refused = portMessage();
            hostPortError.text(refused);
            reload.prop('disabled', !(v.host && v.hostPort) || refused !== '');
            connect.prop('disabled', (!(v.host && v.hostPort && v.devicePort && v.endpoint) && !this.state.connected) ||
                         refused !== '');
        };
        host.add(hostPort).on('input', () => {
            reload.addClass('btn-warning').attr('title', 'Reload the mountpoint list');
            update();
        });
        reload.on('click', () => {
            if (portMessage()) {
                return Promise.resolve();
            }
            const v = values();
            reload.find('i').addClass('spinning');
            return this.sensor.api_getNtripMountpoints(v.host, v.hostPort).then((reply) => {
                // One mountpoint is a list too: a base station of one's own offers just its own.
                if (reply.numMountpoints < 1) {
                    throw new Error("The caster's sourcetable lists no mountpoint");
                }
                endpoints.populate(reply.mountpointList.map((point) => ({ id: point, text: point })));
                update();
                reload.removeClass('btn-warning');
                Utils.createGritterSuccess('Mountpoints Updated');
            }).catch((error) => Utils.createGritterError('Error getting mountpoints!',
                                                         Utils.escapeHtml(error.message || String(error))))
                .then(() => reload.find('i').removeClass('spinning'));
        });
        connect.on('click', () => {
            if (portMessage()) {
                return Promise.resolve();
            }
            const v = values();
            const store = v.host && v.hostPort ? this.sensor.api_saveNtripClientSettings(JSON.stringify(v)).catch(() => {})
                : Promise.resolve();
            // Without a typed password the backend starts with the stored one. Started is told once the caster
            // has accepted.
            return store.then(() => this.sensor.api_startNtripClient({ password: '', ...v })).then(() => {
                this.starting = true;
                connect.text('Connecting...');
                this._show({ connected: false, paused: false, hasError: false, status: '' });
            }, (error) => DeviceMenu._show(error));
        });
        forget.on('click', () => this.forgetPassword().then((removed) => {
            if (removed) {
                password.attr('placeholder', '');
                forget.hide();
            }
        }));
        dialog.find('.ntrip-close').on('click', () => dialog.modal('hide'));
        dialog.on('hidden.bs.modal', () => {
            Utils.clean([endpoints, portSelect]);
            dialog.remove();
            this.dialog = null;
        });
        this.dialog = dialog;
        update();
        dialog.modal({ backdrop: 'static' });
    }

    // Removes the stored password (an empty one removes it) and keeps the rest of the stored settings as they
    // are; resolves whether it was removed.
    forgetPassword() {
        return this.sensor.api_loadNtripClientSettings()
            .then((text) => this.sensor.api_saveNtripClientSettings(
                JSON.stringify({ ...(text ? JSON.parse(text) : {}), password: '' })))
            .then(() => {
                Utils.createGritterSuccess('Saved Password Cleared');
                return true;
            }, (error) => {
                DeviceMenu._show(error);
                return false;
            });
    }

    menuClosed() {
        this.starting = false;
        this._stopTimer();
    }

    clean() {
        this._stopTimer();
    }
}
NtripClientButton.POLL_MS = 1000;
Object.freeze(NtripClientButton);
