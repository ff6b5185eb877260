// The wireless firmware upgrade screens: a package read in the page, one image per device posted to the base
// station's upgrade activity, which is polled until it ends. The base-station screen (loaded after this script)
// shares the row and screen below; the node screen backs the node's state up before each upgrade.
//
// Screen: idle (file input enabled unless a device is too old) -> upgrading (`startUpgrades`: one active row,
// input disabled) -> idle (`finishUpgrades`). Row: "Firmware Found" or "No Firmware Found" (`setUpgradeFile`) ->
// the texts of its run (`statefulApiHandler`) -> Complete, Failed or Canceled, kept until another file is chosen.
'use strict';

class WirelessFirmwareUpgradeRow extends FirmwareUpgradeRow {
    constructor(device, screen) {
        super();
        this.device = device;
        this.screen = screen;
        this.vexaInfo = null;
        this.modelName = '';
        this.fwver = null;
        this.upgradeFwVer = null;
        this.firmwareFile = null;
        this.firmwareChecksum = null;
        this.serialCell = jQuery('<td class="firmware-serial"></td>').text('-');
        this.typeCell = jQuery('<td class="firmware-type"></td>').text('-');
        this.currentCell = jQuery('<td class="firmware-current"></td>').text('-');
        this.newCell = jQuery('<td class="firmware-new"></td>').text('-');
        this.statusCell = jQuery('<td class="firmware-status"></td>').append(this.statusBar.element);
        this.element = jQuery('<tr class="firmware-row"></tr>').attr('data-device', device.name);
    }

    get key() {
        return this.device.name;
    }

    static versionText(version) {
        return version ? `${version.major}.${version.minor}` : '-';
    }

    // The information the screen opens on.
    readShownInfo() {
        return this.readInfo(false);
    }

    async beforeShow() {
        this.vexaInfo = await this.readShownInfo();
        this.fwver = { ...this.vexaInfo.firmware };
        this.modelName = this.modelNameOf(this.vexaInfo.modelNumber);
        this.serialCell.text(this.vexaInfo.serialNumber);
        this.typeCell.text(this.modelName);
        this.currentCell.text(WirelessFirmwareUpgradeRow.versionText(this.fwver));
        this.newCell.text('-');
        if (this.incompatible) {
            this.showIncompatible();
        }
    }

    showIncompatible() {}

    setUpgradeFile(bytes, version, checksum, failReason = null) {
        this.upgradeFwVer = version;
        this.newCell.text(WirelessFirmwareUpgradeRow.versionText(version));
        if (typeof bytes !== 'object' || bytes === null || typeof version !== 'object' || version === null ||
            typeof checksum !== 'string') {
            this.firmwareFile = null;
            this.firmwareChecksum = null;
            this.statusBar.message(failReason ? `Invalid image (${failReason})` : 'No Firmware Found', true);
            return;
        }
        this.firmwareFile = bytes;
        this.firmwareChecksum = checksum;
        const now = this.fwver;
        let text = 'Firmware Found: No Change';
        if (version.major !== now.major) {
            text = version.major > now.major ? 'Firmware Found: Major Upgrade' : 'Firmware Found: Major Downgrade';
        } else if (version.minor !== now.minor) {
            text = version.minor > now.minor ? 'Firmware Found: Upgrade' : 'Firmware Found: Downgrade';
        }
        this.statusBar.message(text);
    }

    upgrade() {
        this.statusBar.show(null);
        return this.run(() => this.initUpgrade());
    }

    statefulApiHandler(reply) {
        if (!this.pending) {
            return;
        }
        const statuses = QN.StatefulStatus;
        this.statusBar.show(reply);
        switch (reply.status) {
        case statuses.failed:
        case statuses.canceled:
            if (reply.reason) {
                this.statusBar.text.text(`Failed: ${reply.reason}`);
            }
            this.finish(false, reply);
            break;
        case statuses.success:
            this.onUpgradeComplete().then(() => this.finish(true));
            break;
        case statuses.notComplete:
        case statuses.initializing:
        case statuses.uninitialized:
        case statuses.finalizing:
        case statuses.applying:
            this.schedulePoll();
            break;
        default:
            throw new Error(`unexpected StatefulStatus value: ${reply.status}`);
        }
    }

    // The device's own report after the run; a version other than the image's is shown.
    async onUpgradeComplete() {
        const info = await this.readInfoAfterUpgrade();
        if (!info) {
            return;
        }
        this.vexaInfo = info;
        this.fwver = { ...info.firmware };
        this.currentCell.text(WirelessFirmwareUpgradeRow.versionText(this.fwver));
        const wanted = this.upgradeFwVer;
        if (wanted && (info.firmware.major !== wanted.major || info.firmware.minor !== wanted.minor)) {
            this.statusBar.text.text(`Complete, but with FW v${info.firmware.major}.${info.firmware.minor}`);
        }
    }
}
Object.freeze(WirelessFirmwareUpgradeRow);

class WirelessFirmwareUpgrade extends FirmwareUpgradeScreen {
    // Where the maker offers its firmware downloads.
    static PRODUCT_PAGE = 'https://www.tessaly.com/support/wireless-downloads';

    constructor(parent, title, description, rows, refresh, legacyText) {
        super(parent, title, description);
        this.rows = new Map(rows.map((row) => [row.key, row]));
        this.refresh = typeof refresh === 'function' ? refresh : () => {};
        this.legacyText = legacyText;
    }

    get rowList() {
        return [...this.rows.values()];
    }

    async beforeShow() {
        for (const row of this.rows.values()) {
            await row.beforeShow();
        }
    }

    get columns() {
        return [];
    }

    // The title bar shows the screen's description; the paragraph adds where the firmware comes from.
    showUI() {
        const grid = this.createOuterGrid().addClass('firmware-upgrade wireless-firmware-upgrade');
        const link = jQuery('<a target="_blank" rel="noopener">product page</a>')
            .attr('href', WirelessFirmwareUpgrade.PRODUCT_PAGE);
        grid.append(jQuery('<p class="firmware-description"></p>').append(document.createTextNode(
            'Download the latest wireless firmware from the downloads section of the '), link,
                                                                           document.createTextNode('.')));
        const head = jQuery('<tr></tr>');
        for (const [title, width] of this.columns) {
            head.append(jQuery('<th></th>').text(title).css('width', `${width}%`));
        }
        const table = jQuery('<table class="table table-condensed firmware-table"><thead></thead><tbody></tbody></table>');
        table.find('thead').append(head);
        table.find('tbody').append(this.rowList.map((row) => row.element));
        grid.append(table, this.chooser.element);
        const legacy = this.rowList.some((row) => row.incompatible);
        this.chooser.enableInput(!legacy);
        if (legacy) {
            Utils.createGritterError('Legacy Firmware Version', Utils.escapeHtml(this.legacyText));
        }
    }

    fileSelected(file) {
        const devices = new Map([...this.rows].map(([key, row]) => [key, row.vexaInfo]));
        return this.zhexParser.readFile(file, devices).then((results) => this.zhexParserSuccess(results),
                                                            (error) => this.zhexParserError(error));
    }

    zhexParserSuccess(results) {
        let anyValid = false;
        let reason = null;
        const found = new Set();
        for (const { deviceKey, result } of results) {
            const row = this.rows.get(deviceKey);
            if (!row) {
                continue;
            }
            found.add(deviceKey);
            let version = null;
            if (result.valid) {
                anyValid = true;
                const parts = String(result.version).split('.');
                version = parts.length >= 2 ? { major: parseInt(parts[0], 10), minor: parseInt(parts[1], 10) } : null;
            } else {
                reason = reason || result.failReason;
            }
            row.setUpgradeFile(result.fileUint8Array, version, result.checksum, result.failReason);
        }
        for (const [key, row] of this.rows) {
            if (!found.has(key)) {
                row.setUpgradeFile(null, null, null);
            }
        }
        this.chooser.enableStart(anyValid);
        if (!anyValid && reason) {
            Utils.createGritterError('Failed to load firmware file', Utils.escapeHtml(`Invalid image (${reason})`));
        }
    }

    zhexParserError(error) {
        // The rows no longer show what an earlier package held: this file holds nothing for them.
        this.zhexParserSuccess([]);
        Utils.createGritterError('Failed to load firmware file', Utils.escapeHtml(FirmwareStatusBar.errorText(error)));
    }

    // How the Start button looks while a run goes on; the node screen turns it into Abort.
    showRunning() {
        this.chooser.busy();
    }

    // Before a row's upgrade; the node screen backs the node's state up here.
    prepare() {
        return Promise.resolve();
    }

    async startUpgrades() {
        this.showRunning();
        this.chooser.enableInput(false);
        let failed = false;
        let reason = null;
        for (const row of this.rows.values()) {
            if (!row.firmwareFile || !row.firmwareChecksum) {
                continue;
            }
            this.activeRow = row;
            try {
                await this.prepare(row);
                await row.upgrade();
            } catch (error) {
                failed = true;
                reason = error && error.reason ? error.reason : null;
                break;
            }
        }
        this.finishUpgrades(failed, reason);
    }

    // `reason`: why the backend says the run failed, when it knows.
    finishUpgrades(failed, reason = null) {
        this.activeRow = null;
        if (this.cleaned) {
            return;
        }
        if (failed) {
            Utils.createGritterError('Upgrade failed', reason ? Utils.escapeHtml(`The firmware upgrade failed: ${reason}`)
                : 'The firmware upgrade failed or was canceled.');
        }
        this.chooser.enableInput(true);
        this.chooser.idle();
        this.chooser.onStart = () => this.startUpgrades();
        this.chooser.enableStart(true);
        this.refresh();
    }

    stopActive() {
        return this.activeRow ? this.activeRow.stopUpgrade() : Promise.resolve();
    }

}
Object.freeze(WirelessFirmwareUpgrade);

class NodeFirmwareUpgradeRow extends WirelessFirmwareUpgradeRow {
    constructor(sensor, baseStation, screen) {
        super(sensor, screen);
        this.baseStation = baseStation;
        this.nodeAddress = parseInt(sensor.nameSerial(), 10);
        this.stateReader = null;
        this.nodeCell = jQuery('<td class="firmware-node"></td>').text(String(this.nodeAddress));
        this.element.append(this.nodeCell, this.typeCell, this.serialCell, this.statusCell, this.currentCell,
                            this.newCell);
    }

    readInfo(resetCache) {
        return this.device.api_vexaInfo(this.baseStation, resetCache);
    }

    modelNameOf(modelNumber) {
        return WirelessSensor.modelName(modelNumber);
    }

    get incompatible() {
        const version = this.fwver;
        return Boolean(version) && (version.major < 7 || (version.major === 7 && version.minor < 12));
    }

    showIncompatible() {
        this.statusBar.fail('incompatable');
    }

    async saveNodeState() {
        const reader = new QnNodeStateReader(this.device, this.baseStation, {
            modelNumber: this.vexaInfo.modelNumber, firmware: this.fwver, address: this.nodeAddress,
        });
        reader.includeCalibration = true;
        reader.includeClone = true;
        reader.setProgressHandler((percent) => {
            this.statusBar.message('');
            this.statusBar.bar.addClass('initializing');
            this.statusBar.setWidth(percent);
            this.statusBar.text.text(`Backing up Node State... ${Math.floor(percent)}%`);
        });
        this.stateReader = reader;
        try {
            const xml = await reader.readState();
            await quennix.api_saveNodeState(this.nodeAddress, xml);
        } catch (error) {
            this.statusBar.fail(`Backup of the Node state failed: ${FirmwareStatusBar.errorText(error)}`);
            throw error;
        } finally {
            this.stateReader = null;
        }
    }

    initUpgrade() {
        return this.baseStation.api_initNodeFirmwareUpgrade(this.nodeAddress, this.firmwareFile);
    }

    statusUpgrade() {
        return this.baseStation.api_statusNodeFirmwareUpgrade();
    }

    terminateUpgrade() {
        return this.baseStation.api_terminateNodeFirmwareUpgrade();
    }

    readInfoAfterUpgrade() {
        return this.readInfo(true).catch(() => null);
    }

    stopUpgrade() {
        if (this.stateReader) {
            this.stateReader.cancel();
        }
        return super.stopUpgrade();
    }
}
Object.freeze(NodeFirmwareUpgradeRow);

class NodeFirmwareUpgrade extends WirelessFirmwareUpgrade {
    constructor(parent, sensors, baseStation, refresh = null) {
        super(parent, 'Wireless Node Firmware Upgrade', 'Upgrade the firmware of the Wireless Node.', [], refresh,
              'Quennix cannot upgrade Nodes with firmware version < 7.12.  Please use Fardosk to upgrade to 7.12 or ' +
              'greater.');
        this.baseStation = baseStation;
        for (const sensor of sensors || []) {
            const row = new NodeFirmwareUpgradeRow(sensor, baseStation, this);
            this.rows.set(row.key, row);
        }
    }

    get columns() {
        return [['Node', 5], ['Type', 10], ['Serial', 15], ['Status', 40], ['Current Version', 15],
                ['New Version', 15]];
    }

    showRunning() {
        this.chooser.start.html('<span class="glyphicon glyphicon-stop"></span> Abort');
        this.chooser.onStart = () => this.stopActive();
        this.chooser.enableStart(true);
    }

    prepare(row) {
        return row.saveNodeState();
    }
}
Object.freeze(NodeFirmwareUpgrade);
