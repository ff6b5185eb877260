// Port passthrough: every byte that arrives on another serial port or TCP connection is relayed by the backend to
// the device. The section holds the connection chooser with its buttons and a monitor of the relayed text with
// its data rate. Built by the main page into a pop-out's content.
'use strict';

// The connection to relay from: chosen as in the add-device dialog, opened and closed through "dataPassthrough".
class SetupConnection {
    constructor(parent) {
        this.parent = parent;
        this.sensor = parent.sensor;
        this.connected = false;
        this.element = jQuery('<div class="setup-connection"></div>');
        this.heading = jQuery('<h4 class="setup-connection-heading">Connection Setup</h4>');
        this.warning = jQuery('<div id="passthrough-warning" class="alert alert-info"></div>').html(
            '<b>NMEA is not parsed from port output.</b><br/>All traffic from the selected port will be passed through ' +
            'to the device.');
        this.select = new ConnectionSelect(jQuery('<div class="passthrough-connection"></div>'));
        const button = (text, cls) => jQuery('<button type="button" class="btn btn-default btn-sm"></button>')
            .addClass(cls).text(text);
        this.refreshButton = button('Refresh', 'passthrough-refresh');
        this.connectButton = button('Connect', 'passthrough-connect');
        this.disconnectButton = button('Disconnect', 'passthrough-disconnect').hide();
        this.spinner = jQuery('<span class="glyphicon glyphicon-refresh passthrough-spinner"></span>').hide();
        this.errorArea = jQuery('<div id="setup_connection_error" class="alert alert-danger"></div>').hide();
        this.element.append(this.heading, this.warning, this.select.element,
                            jQuery('<div class="passthrough-buttons"></div>').append(
                                this.refreshButton, ' ', this.connectButton, this.disconnectButton, ' ', this.spinner),
                            this.errorArea);
        this.refreshButton.on('click', () => this.refresh());
        this.bindButtons();
    }

    bindButtons() {
        this.connectButton.off('click').on('click', () => this.connect());
        this.disconnectButton.off('click').on('click', () => this.disconnect());
    }

    refresh() {
        return this.select.loadPorts();
    }

    showError(text) {
        if (PopoutContent.documentGone(this.element[0].ownerDocument)) {
            return;
        }
        this.errorArea.text(text || '').toggle(Boolean(text));
    }

    // The port (serial) or the address (TCP) in the heading.
    static describe(details) {
        return details.type === ConnectionSelect.SERIAL ? details.port : details.ip;
    }

    begin(button) {
        button.off('click');
        this.spinner.show();
        this.showError('');
    }

    end() {
        if (PopoutContent.documentGone(this.element[0].ownerDocument)) {
            return;
        }
        this.spinner.hide();
        this.connectButton.toggle(!this.connected);
        this.disconnectButton.toggle(this.connected);
        this.bindButtons();
    }

    connect() {
        this.begin(this.connectButton);
        return Promise.resolve()
            .then(() => {
                const details = this.select.getConnectionDetails();
                if (!details) {
                    throw new Error('Select a port to pass through.');
                }
                return this.sensor.api_startPortPassthrough(details).then(() => details);
            })
            .then((details) => {
                this.connected = true;
                this.heading.text(`Connection (${SetupConnection.describe(details)})`);
            }, (error) => {
                this.showError(error && (error.description || error.message) ? error.description || error.message
                    : String(error));
            })
            .then(() => this.end());
    }

    // Sent even when nothing is connected: the backend closes whatever it holds.
    disconnect() {
        this.begin(this.disconnectButton);
        return this.sensor.api_stopPortPassthrough()
            .then(() => {
                this.connected = false;
                this.heading.text('Connection (Disconnected)');
            }, (error) => this.showError(error && error.description ? error.description : String(error)))
            .then(() => this.end());
    }

    clean() {
        Utils.clean([this.select]);
        this.element.remove();
    }
}
Object.freeze(SetupConnection);

// The relayed text as the device receives it, newest at the bottom, and its data rate.
class PassthroughViewer {
    constructor(parent, clock = () => Date.now()) {
        this.parent = parent;
        this.sensor = parent.sensor;
        this.clock = clock;
        this.history = []; // [unix seconds, bytes since the previous sample]
        this.byteCount = 0;
        this.element = jQuery('<div class="passthrough-viewer"></div>');
        this.rateText = jQuery('<span class="passthrough-rate">0</span>');
        const clear = jQuery('<button type="button" class="btn btn-default btn-xs passthrough-clear">Clear</button>');
        this.list = jQuery('<ul class="passthrough-list"></ul>');
        this.element.append(jQuery('<h4>Passthrough Monitor</h4>'),
                            jQuery('<div class="passthrough-options"></div>').append(
                                'Data Rate: ', this.rateText, ' bytes/s ', clear),
                            this.list);
        clear.on('click', () => this.list.empty());
        this.sensor.portPassthroughSubscribers.add(this);
        this.rateTimer = setInterval(() => this.sampleRate(), PassthroughViewer.RATE_INTERVAL);
    }

    updateUI(record) {
        while (this.list.children().length > PassthroughViewer.MAX_ENTRIES) {
            this.list.children().first().remove();
        }
        for (const chunk of (record && record.data) || []) {
            const text = String(chunk);
            this.byteCount += text.length;
            this.list.append(jQuery('<li class="passthrough-entry"></li>').text(text));
        }
        const list = this.list[0];
        if (list) {
            list.scrollTop = list.scrollHeight;
        }
    }

    // Bytes per second over the stored samples: all after the oldest, over the seconds the samples span.
    static rate(history) {
        if (history.length < 2) {
            return 0;
        }
        const span = history[history.length - 1][0] - history[0][0];
        if (span <= 0) {
            return 0;
        }
        const bytes = history.slice(1).reduce((sum, [, count]) => sum + count, 0);
        return Math.round(bytes / span);
    }

    sampleRate() {
        this.history.push([Math.round(this.clock() / 1000), this.byteCount]);
        this.byteCount = 0;
        while (this.history.length > PassthroughViewer.HISTORY) {
            this.history.shift();
        }
        this.rateText.text(String(PassthroughViewer.rate(this.history)));
    }

    clean() {
        this.sensor.portPassthroughSubscribers.delete(this);
        clearInterval(this.rateTimer);
        this.rateTimer = null;
        this.history = [];
        this.byteCount = 0;
        this.rateText.text('0');
    }
}
PassthroughViewer.RATE_INTERVAL = 2000;
PassthroughViewer.HISTORY = 5;
PassthroughViewer.MAX_ENTRIES = 1000;
Object.freeze(PassthroughViewer);

// A section of a pop-out: the connection and the monitor.
class PortPassthrough {
    constructor(pane, parent, title) {
        this.parent = parent;
        this.sensor = parent.sensor;
        this.features = parent.features;
        this.title = title;
        this.element = jQuery('<div class="port-passthrough"></div>');
        this.setup = new SetupConnection(this);
        this.viewer = new PassthroughViewer(this, parent.clock);
        this.element.append(this.setup.element, this.viewer.element);
        jQuery(pane).append(this.element);
        this.wasConnected = false;
    }

    // Whether the relay was open when updates stopped: only then does starting open it again.
    start() {
        const reconnect = this.wasConnected;
        this.wasConnected = false;
        return reconnect ? this.setup.connect() : Promise.resolve();
    }

    stop() {
        this.wasConnected = this.setup.connected;
        return this.setup.disconnect();
    }

    finish() {
        return Promise.resolve();
    }

    clean() {
        const closing = this.setup.connected ? this.setup.disconnect() : Promise.resolve();
        this.viewer.clean();
        return closing.then(() => this.setup.clean(), () => this.setup.clean());
    }
}
Object.freeze(PortPassthrough);

// NMEA from another port into the device.
class NmeaInput extends PortPassthrough {
    constructor(pane, parent) {
        super(pane, parent, 'NMEA Input');
    }

    static applicable(features) {
        return Boolean(features && features.supportsNmeaIn);
    }
}
Object.freeze(NmeaInput);
