// Pop-out windows beside the main window: the controller protocol that the byte monitor, the status quick view and
// the external measurements window share (open, hand over the device object, forward events, unregister on close),
// and the byte monitor itself. Every request still leaves from the main page: the content calls its device object.
'use strict';

// The main page's side of a pop-out. Subclasses give `static get PAGE()`:
// {path, suffix, registry (name of the quennix member), global (the content's name in the pop-out),
//  failTitle, failText}.
class PopoutWindowManager {
    constructor(sensor, features, theme) {
        this.sensor = sensor;
        this.features = features;
        this.theme = theme || 'skin-vantor';
        const page = this.constructor.PAGE;
        this.windowUrl = `${cloudConfig.quennix_server}/Quennix/${page.path}`;
        this.windowName = sensor.prettyName + page.suffix;
        this.window = null;
        this.content = null;
        this.reconnectButton = null;
        this.closed = false;
        try {
            this.window = window.open(this.windowUrl, this.windowName, 'status=0, toolbar=0;');
            if (!this.window) {
                throw new Error('the window did not open');
            }
            this.window.addEventListener('load', () => this.windowLoad());
        } catch (error) {
            console.error(error);
            Utils.createGritterError(page.failTitle, page.failText);
            throw error;
        }
    }

    static registry() {
        return quennix[this.PAGE.registry];
    }

    // Theme, then the constant tables, before the content starts.
    provideGlobals(win) {
        win.VEXA = VEXA;
        win.VEXA_LABELS = VEXA_LABELS;
        win.QN = QN;
    }

    windowLoad() {
        const win = this.window;
        if (this.closed || !win) {
            return;
        }
        this.provideGlobals(win);
        this.content = win[this.constructor.PAGE.global];
        if (!this.content) {
            console.error(`${this.windowName}: the page has no content object`);
            return;
        }
        // A window closed by its own frame, or by the browser, may go without its before-unload.
        for (const type of ['beforeunload', 'pagehide']) {
            win.addEventListener(type, () => this.close());
        }
        this.content.changeTheme(this.theme);
        this.startContent();
        const doc = win.document;
        this.reconnectButton = doc.getElementById('reconnect-byte-monitor-button');
        if (this.reconnectButton) {
            this.reconnectButton.addEventListener('click', () => this.reconnect());
        }
        this.content.bindClose(window);
        this.afterLoad();
    }

    startContent() {
        this.content.windowLoad(this.sensor, this.features);
    }

    afterLoad() {}

    changeTheme(theme) {
        this.theme = theme;
        if (this.content) {
            this.content.changeTheme(theme);
        }
    }

    disconnectedSensor() {
        if (this.content) {
            this.content.disconnectedSensor();
        }
    }

    reconnectedSensor() {
        if (this.content) {
            this.content.reconnectedSensor();
        }
    }

    // The overlay goes once the backend reports the device connected again.
    reconnect() {
        const button = this.reconnectButton;
        if (button) {
            button.disabled = true;
            button.classList.add('reconnecting');
        }
        return Promise.resolve()
            .then(() => this.sensor.api_reactivateConnection())
            .catch(() => Utils.createGritterError('Failed to reconnect', 'Could not reconnect to device.'))
            .then(() => {
                if (button) {
                    button.disabled = false;
                    button.classList.remove('reconnecting');
                }
            });
    }

    // The shell brings the window titled with the rest of the name to the front.
    focus() {
        window.open(this.windowUrl, `FOCUS${this.windowName}`, 'status=0, toolbar=0;');
    }

    // Runs on the window's before-unload, and from the main page to close the window, whose before-unload then
    // finds the work done.
    close() {
        if (this.closed) {
            return;
        }
        this.closed = true;
        try {
            this.cleanup();
        } finally {
            const registry = this.constructor.registry();
            if (registry && registry[this.sensor.name] === this) {
                delete registry[this.sensor.name];
            }
            if (this.window && !this.window.closed) {
                this.window.close();
            }
        }
    }

    cleanup() {}
}
Object.freeze(PopoutWindowManager);

// A pop-out whose content follows the device: disconnects, reconnects and firmware upgrades are handed on to it.
class DevicePopoutManager extends PopoutWindowManager {
    onFirmwareUpgradeStart() {
        if (this.content) {
            this.content.disableForUpgrade();
        }
    }

    onFirmwareUpgradeComplete() {
        if (this.content) {
            this.content.enableAfterUpgrade();
        }
    }

    disconnectedSensor() {
        if (this.content) {
            this.content.disableForDisconnect();
        }
    }

    reconnectedSensor() {
        if (this.content) {
            this.content.enableForReconnect();
        }
    }

    cleanup() {
        if (this.content) {
            this.content.beforeClose();
        }
    }
}
Object.freeze(DevicePopoutManager);

class ByteMonitoringManager extends PopoutWindowManager {
    constructor(sensor, theme) {
        super(sensor, undefined, theme);
    }

    static get PAGE() {
        return {
            path: 'Scripts/ui/windows/ByteMonitoringPopout.html', suffix: ' byte monitoring', registry: 'rawBytePopups',
            global: 'monitor', failTitle: 'Set to Debug Mode Failed', failText: 'Failed to set the Node to debug mode.',
        };
    }

    provideGlobals(win) {
        win.VEXA = { ...VEXA, LABELS: VEXA_LABELS, API: QN };
    }

    startContent() {
        this.content.windowLoad(this.sensor);
    }

    // The backend sends the bytes once told; a refusal is shown as the window's failure to start.
    afterLoad() {
        const subscribers = this.sensor.rawByteSubscribers;
        subscribers.add(this.content);
        subscribers.told.then(() => {
            if (!this.closed && subscribers.has(this.content) && !subscribers.monitored) {
                const page = this.constructor.PAGE;
                Utils.createGritterError(page.failTitle, page.failText);
            }
        });
    }

    cleanup() {
        this.sensor.rawByteSubscribers.clear();
    }
}
Object.freeze(ByteMonitoringManager);

// The content of a pop-out, in its window: the theme, closing with the main window, and the overlay that says
// why the window is disabled.
class PopoutContent {
    constructor(win) {
        this.window = win;
        this.document = win.document;
    }

    // A closed window's document has no window any more: nothing can be shown in it then (a reply that comes
    // after the close finds it so).
    static documentGone(doc) {
        return Boolean(doc) && doc.defaultView === null;
    }

    changeTheme(theme) {
        this.document.body.classList.remove('skin-vantor', 'skin-vantor-dark');
        this.document.body.classList.add(theme);
    }

    bindClose(mainWindow) {
        mainWindow.addEventListener('beforeunload', () => this.window.close());
    }

    showOverlay(title, text, reconnect) {
        const byId = (id) => this.document.getElementById(id);
        byId('disable-window-title-text').textContent = title;
        byId('disable-body-text').textContent = text;
        byId('reconnect-byte-monitor-button').style.display = reconnect ? '' : 'none';
        byId('disable-window-overlay').style.display = '';
    }
}

// The byte monitor inside its window.
class ByteMonitoringPopout extends PopoutContent {
    constructor(win) {
        super(win);
        this.sensor = null;
        this.entries = 0;
        this.content = this.document.getElementById('contentArea');
        this.incomplete = this.document.getElementById('show-incomplete');
        this.data = this.document.getElementById('show-data');
        this.overlay = this.document.getElementById('disable-window-overlay');
        this.document.getElementById('clear-byte-monitor').addEventListener('click', () => this.clear());
        this.document.addEventListener('copy', (event) => {
            const text = ByteMonitoringPopout.copyText(String(this.window.getSelection()));
            event.clipboardData.setData('text/plain', text);
            event.preventDefault();
        });
    }

    windowLoad(sensor) {
        this.sensor = sensor;
        this.document.title = sensor.prettyName + ByteMonitoringManager.PAGE.suffix;
        this.document.getElementById('nodeName').textContent = this.document.title;
        this.overlay.style.display = 'none';
    }

    disconnectedSensor() {
        this.overlay.style.display = '';
    }

    reconnectedSensor() {
        this.overlay.style.display = 'none';
    }

    clear() {
        this.content.textContent = '';
        this.entries = 0;
    }

    // Whether a packet of this type is shown with the boxes as they are.
    static shown(type, showData, showIncomplete) {
        const types = VEXA.InertialTypes.RawBytePacketType;
        switch (type) {
        case types.COMMAND_PACKET:
            return true;
        case types.DATA_PACKET:
            return showData;
        case types.INVALID_PACKET:
        case types.NO_PACKET_FOUND:
            return showIncomplete;
        default:
            return false;
        }
    }

    // Upper-case, two-digit bytes, 16 to a line.
    static byteLines(value) {
        const bytes = String(value).toUpperCase().split(/\s+/).filter(Boolean).map((b) => b.padStart(2, '0'));
        const lines = [];
        for (let at = 0; at < bytes.length; at += ByteMonitoringPopout.BYTES_PER_LINE) {
            lines.push(bytes.slice(at, at + ByteMonitoringPopout.BYTES_PER_LINE).join(' '));
        }
        return lines;
    }

    // A copied selection without headings and blanks.
    static copyText(selection) {
        return selection.split(/\r?\n/).filter((line) => !/^\s*(Write|Read)/.test(line))
            .map((line) => line.replace(/\s+/g, '')).filter(Boolean).join('\n');
    }

    updateUI(record) {
        const fromRead = VEXA.InertialTypes.RawBytePacketSource.FROM_READ;
        const showData = this.data.checked;
        const showIncomplete = this.incomplete.checked;
        for (const entry of record.data || []) {
            if (!ByteMonitoringPopout.shown(entry.type, showData, showIncomplete)) {
                continue;
            }
            if (this.entries >= ByteMonitoringPopout.MAX_ENTRIES) {
                this.clear();
            }
            const read = entry.source === fromRead;
            const packet = this.document.createElement('div');
            packet.className = 'byte-packet';
            const heading = this.document.createElement('div');
            heading.className = read ? 'read-heading' : 'write-heading';
            heading.textContent = read ? 'Read ' : 'Write ';
            packet.appendChild(heading);
            for (const line of ByteMonitoringPopout.byteLines(entry.value)) {
                const row = this.document.createElement('div');
                row.className = read ? 'read-message' : 'write-message';
                row.textContent = line;
                packet.appendChild(row);
            }
            this.content.appendChild(packet);
            this.entries += 1;
        }
        this.content.scrollTop = this.content.scrollHeight;
    }
}
ByteMonitoringPopout.MAX_ENTRIES = 1000;
ByteMonitoringPopout.BYTES_PER_LINE = 16;
Object.freeze(ByteMonitoringPopout);
