// The add-device dialog: USB devices are found without the user; a device on another serial port or on the
// network is added here by hand, through the repository's comDevice and ipDevice routes.
'use strict';

// The connection form: TCP/IP (address and port, and the finder of network base stations) or a serial port with
// its baud rate.
class ConnectionSelect {
    constructor(parent, includeNetworkFinder = false) {
        this.element = jQuery('<form class="connection-select form-horizontal" autocomplete="off"></form>');
        this.includeNetworkFinder = includeNetworkFinder;
        this.portBaudRates = new Map();
        this.portsLoaded = null; // settles once the port list is in the box
        this.finderTimer = null;
        this.foundRows = new Map();
        const row = (label, control) => jQuery('<div class="form-group"></div>')
            .append(jQuery('<label class="col-sm-4 control-label"></label>').text(label),
                    jQuery('<div class="col-sm-8"></div>').append(control));
        this.connection = jQuery('<select class="form-control connection-type" name="connection">' +
                                 '<option value="serial" selected>Serial</option><option value="tcp">TCP/IP</option></select>');
        this.serialPort = jQuery('<select class="form-control serial-port" name="serialPort"></select>');
        this.baudRate = jQuery('<select class="form-control baud-rate" name="baudRate"></select>');
        for (const rate of ConnectionSelect.BAUD_RATES) {
            this.baudRate.append(jQuery('<option></option>').val(rate).text(rate));
        }
        this.baudRate.val('115200');
        this.ipAddress = jQuery('<input type="text" class="form-control ip-address" name="ipAddress">');
        this.ipPort = jQuery('<input type="text" class="form-control ip-port" name="ipPort" min="0" max="65535">')
            .val(5000);
        this.serialFields = jQuery('<div class="serial-fields"></div>')
            .append(row('Port:', this.serialPort), row('Baud Rate:', this.baudRate));
        this.tcpFields = jQuery('<div class="tcp-fields"></div>')
            .append(row('IP Address:', this.ipAddress), row('Port:', this.ipPort)).hide();
        this.finder = jQuery(`<div class="network-finder"><h5>Found Network Devices</h5>
            <table class="table table-condensed table-hover"><thead><tr><th>Name</th><th>IP Address</th><th>Port</th></tr>
            </thead><tbody><tr class="finder-empty"><td colspan="3">No Devices Found</td></tr></tbody></table></div>`);
        this.tcpFields.append(includeNetworkFinder ? this.finder : null);
        this.element.append(row('Connection:', this.connection), this.serialFields, this.tcpFields);
        jQuery(parent).append(this.element);
        if (typeof this.ipAddress.mask === 'function') {
            this.ipAddress.mask('099.099.099.099');
        }
        this.connection.on('change', () => this._showFields());
        this.portSelect = new QnSelect(this.serialPort, {
            data: [], tags: true, placeholder: 'Select or enter a port (/dev/ttyUSB0)',
            onChange: (port) => this._portChosen(port),
        });
        this.portsLoaded = this.loadPorts();
        if (includeNetworkFinder) {
            this.findNetworkDevices();
        }
    }

    get type() {
        return this.connection.val() === 'tcp' ? ConnectionSelect.TCP : ConnectionSelect.SERIAL;
    }

    _showFields() {
        const tcp = this.type === ConnectionSelect.TCP;
        this.tcpFields.toggle(tcp);
        this.serialFields.toggle(!tcp);
    }

    // Network connections (type 1) are left out; a description loses its parenthesised port name. Port names are
    // this system's ("/dev/ttyUSB0"), so the wording names them instead of COM ports.
    loadPorts() {
        return quennix.api_getSerialPorts().then((ports) => {
            const data = [];
            for (const port of ports) {
                if (port.connectionType === 1) {
                    continue;
                }
                this.portBaudRates.set(port.port, port.baudRate);
                const description = String(port.description || '').replace(/\s*\([^)]*\)\s*/g, ' ').trim();
                data.push({ id: port.port, text: description ? `${port.port} - ${description}` : port.port });
            }
            this.portSelect.populate(data, true);
        }).catch((error) => console.error(error));
    }

    _portChosen(port) {
        const rate = this.portBaudRates.get(port);
        if (ConnectionSelect.BAUD_RATES.includes(rate)) {
            this.baudRate.val(String(rate));
        }
    }

    findNetworkDevices() {
        return quennix.api_getKivos().then((found) => {
            const keys = new Set();
            for (const device of found) {
                const key = `${device.name}|${device.ipAddress}|${device.port}`;
                keys.add(key);
                if (!this.foundRows.has(key)) {
                    const row = jQuery('<tr class="finder-row"></tr>').append(jQuery('<td></td>').text(device.name),
                        jQuery('<td></td>').text(device.ipAddress), jQuery('<td></td>').text(device.port));
                    row.on('click', () => {
                        this.ipAddress.val(device.ipAddress);
                        this.ipPort.val(device.port);
                        const both = this.ipAddress.add(this.ipPort).addClass('highlight');
                        setTimeout(() => both.removeClass('highlight'), 250);
                    });
                    this.finder.find('tbody').append(row);
                    this.foundRows.set(key, row);
                }
            }
            for (const [key, row] of this.foundRows) {
                if (!keys.has(key)) {
                    row.fadeOut(200, () => row.remove());
                    this.foundRows.delete(key);
                }
            }
            this.finder.find('.finder-empty').toggle(this.foundRows.size === 0);
        }).catch(() => {}).then(() => {
            if (this.element.closest('body').length > 0) {
                this.finderTimer = setTimeout(() => this.findNetworkDevices(), ConnectionSelect.FINDER_MS);
            }
        });
    }

    getConnectionDetails() {
        if (this.type === ConnectionSelect.SERIAL) {
            const port = this.portSelect.getValue();
            return port ? { type: ConnectionSelect.SERIAL, port: String(port), baudRate: Number(this.baudRate.val()) }
                : null;
        }
        const ip = String(this.ipAddress.val()).trim();
        const port = String(this.ipPort.val()).trim();
        if (!ip) {
            throw new Error('Invalid IP Address');
        }
        // A port no request can carry is refused here; the backend names a port beyond 16 bits invalid itself.
        if (!port || !/^\d+$/.test(port) || Utils.integerFieldMessage(Number(port), 'uint32')) {
            throw new Error('Invalid Port Number');
        }
        return { type: ConnectionSelect.TCP, ip: ip, port: Number(port) };
    }

    clean() {
        clearTimeout(this.finderTimer);
        this.finderTimer = null;
        Utils.clean(this.portSelect);
        this.element.remove();
    }
}
ConnectionSelect.SERIAL = 0;
ConnectionSelect.TCP = 1;
ConnectionSelect.BAUD_RATES = Object.freeze([9600, 19200, 115200, 230400, 460800, 921600, 3000000]);
ConnectionSelect.FINDER_MS = 1000;
Object.freeze(ConnectionSelect);

class AddDeviceScreen {
    constructor(parent) {
        this.parent = jQuery(parent);
        this.element = null;
        this.connectionSelect = null;
        this.progress = null;
        this.dialogOpen = false;
    }

    show() {
        const dialog = jQuery(`<div class="modal fade add-device-modal" tabindex="-1" role="dialog">
            <div class="modal-dialog"><div class="modal-content">
            <div class="modal-header"><h4 class="modal-title">Add a Device</h4></div>
            <div class="modal-body"><p>USB devices are automatically discovered when plugged in.</p>
            <p>To add a TCP/IP or Serial device, use the form below.</p><div class="add-device-form"></div></div>
            <div class="modal-footer">
            <button type="button" class="btn btn-primary ladda-button add-device-button" data-style="expand-right">
            <span class="ladda-label">Add Device</span></button>
            <button type="button" class="btn btn-default add-device-done">Done</button></div></div></div></div>`);
        this.element = dialog;
        this.parent.append(dialog);
        this.connectionSelect = new ConnectionSelect(dialog.find('.add-device-form'), true);
        const button = dialog.find('.add-device-button');
        this.progress = Ladda.create(button[0]);
        button.on('click', () => this.addDevice());
        dialog.find('.add-device-done').on('click', () => dialog.modal('hide'));
        dialog.on('hidden.bs.modal', () => this.clean());
        this.dialogOpen = true;
        dialog.modal({ backdrop: 'static' });
        return dialog;
    }

    static _prettyName(type, name) {
        const local = quennix.deviceHierarchy.local;
        let found;
        if (type === AddDeviceScreen.DEVICE_TYPE_BASESTATION) {
            found = local.baseStations[name];
        } else if ([AddDeviceScreen.DEVICE_TYPE_INERTIAL, AddDeviceScreen.DEVICE_TYPE_DISPLACEMENT,
                    AddDeviceScreen.DEVICE_TYPE_RTK].includes(type)) {
            found = local.sensors[name];
        } else {
            throw new Error(`invalid device type: ${type}`);
        }
        return found ? found.prettyName : name;
    }

    static _failure(error, texts) {
        if (!(error instanceof QuennixError)) {
            throw error;
        }
        const codes = QuennixError.API_ERROR_CODES;
        if (texts.codes.includes(error.apiErrorCode)) {
            Utils.createGritterError(texts.title, texts.text);
        } else if (error.apiErrorCode === codes.VexaInvalidtcpServer) {
            // The backend says what it found: the host that was not found, the connection that was refused.
            Utils.createGritterError('Unable to Connect to Device', Utils.escapeHtml(error.message));
        } else if ([codes.VexaCommunication, codes.VexaConnection, codes.NotConnected].includes(error.apiErrorCode)) {
            Utils.createGritterError('Unable to Connect to Device', texts.connect);
        } else {
            error.showError();
        }
    }

    addDevice() {
        let details;
        try {
            details = this.connectionSelect.getConnectionDetails();
        } catch (error) {
            Utils.createGritterError('Invalid Connection Info', Utils.escapeHtml(error.message));
            return Promise.resolve();
        }
        if (!details) {
            Utils.createGritterError('Invalid Connection Info', 'Unable to get connection details');
            return Promise.resolve();
        }
        const local = quennix.deviceHierarchy.local;
        this.progress.start();
        let request;
        if (details.type === ConnectionSelect.SERIAL) {
            request = local.api_connectComDevice(details.port, details.baudRate).then((added) => {
                Utils.createGritterSuccess('New Serial Connection', Utils.escapeHtml(
                    `${AddDeviceScreen._prettyName(added.type, added.name)} has been connected (${details.port})`));
            }, (error) => AddDeviceScreen._failure(error, {
                codes: [QuennixError.API_ERROR_CODES.VexaInvalidSerialPort], title: 'Invalid Serial Port',
                text: 'Invalid serial port entered (such as /dev/ttyUSB0).',
                connect: 'Please verify the device is plugged in and the correct port was entered.' }));
        } else if (details.type === ConnectionSelect.TCP) {
            request = local.api_connectIpDevice(details.ip, details.port).then((added) => {
                Utils.createGritterSuccess('New TCP Connection', Utils.escapeHtml(
                    `${AddDeviceScreen._prettyName(added.type, added.name)} has been connected ` +
                    `(${details.ip}:${details.port})`));
            }, (error) => AddDeviceScreen._failure(error, {
                codes: [QuennixError.API_ERROR_CODES.InvalidXdrData],
                title: 'Invalid IP Port',
                text: 'Invalid IP port entered.',
                connect: 'Make sure device is connected and the correct IP and port were entered.' }));
        } else {
            request = Promise.reject(new Error(`invalid connection type: ${details.type}`));
        }
        return request.catch((error) => console.error(error)).then(() => this.progress.stop());
    }

    clean() {
        this.dialogOpen = false;
        Utils.clean(this.connectionSelect);
        this.connectionSelect = null;
        if (this.element) {
            this.element.remove();
            this.element = null;
        }
    }
}
AddDeviceScreen.DEVICE_TYPE_BASESTATION = 0;
AddDeviceScreen.DEVICE_TYPE_INERTIAL = 1;
AddDeviceScreen.DEVICE_TYPE_DISPLACEMENT = 2;
AddDeviceScreen.DEVICE_TYPE_RTK = 3;
Object.freeze(AddDeviceScreen);
