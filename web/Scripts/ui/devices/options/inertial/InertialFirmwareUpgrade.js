// The inertial firmware upgrade screen: one row per device with its processors and their versions, a firmware
// package read in the page, the images sorted into upgrades, downgrades and unchanged ones, and the upgrade run of
// the backend followed until it ends. The status bar and the file chooser are shared with the base-station and
// node screens, whose scripts load after this one.
//
// Screen states: no package (Start disabled) -> package read (`packageRead`: rows classified) -> upgrading
// (`startUpgrades`: one active row, controls disabled) -> finished (`finishUpgrades`: rows read again) -> a new
// package may be chosen. Row: read (`beforeShow`) -> classified (`setUpgradeFiles`) -> upgrading (`upgrade`,
// polling every 200 ms) -> resolved (success) or rejected (failed, canceled, or a failed request).
'use strict';

// The Status cell: a progress bar whose width and text follow an activity's state.
class FirmwareStatusBar {
    static STYLES = 'initializing notComplete success failed canceled finalizing applying error';

    constructor() {
        this.bar = jQuery('<div class="progress-bar" role="progressbar" aria-valuemin="0" aria-valuemax="100"></div>');
        this.text = jQuery('<span class="firmware-status-text"></span>');
        this.element = jQuery('<div class="progress firmware-progress"></div>').append(this.bar, this.text);
        this.setWidth(0);
    }

    // Status value -> [text, style]; the paused state only comes from inertial upgrades.
    static format(status, withPaused = false) {
        const statuses = QN.StatefulStatus;
        const table = new Map([
            [statuses.uninitialized, ['', '']],
            [statuses.initializing, ['Initializing...', 'initializing']],
            [statuses.notComplete, ['Uploading...', 'notComplete']],
            [statuses.success, ['Complete', 'success']],
            [statuses.failed, ['Failed', 'failed']],
            [statuses.canceled, ['Canceled', 'canceled']],
            [statuses.finalizing, ['Finalizing...', 'finalizing']],
            [statuses.applying, ['Bootloading...', 'applying']],
        ]);
        if (withPaused) {
            table.set(statuses.paused, ['Paused: disconnect/reconnect device', 'applying']);
        }
        if (!table.has(status)) {
            throw new Error(`unexpected Quennix::StatefulStatus value - ${status}`);
        }
        return table.get(status);
    }

    setWidth(percent) {
        const shown = Math.max(0, Math.min(100, Number(percent) || 0));
        this.bar.css('width', `${shown}%`).attr('aria-valuenow', shown);
    }

    // A message without progress; `error` shows it as a fault.
    message(text, error = false) {
        this.bar.removeClass(FirmwareStatusBar.STYLES);
        this.setWidth(0);
        this.text.text(text).toggleClass('error', error);
    }

    // An activity's reply: the status text and the percentage with two decimals (none for -1).
    show(reply, withPaused = false) {
        this.bar.removeClass(FirmwareStatusBar.STYLES);
        this.text.removeClass('error');
        if (!reply) {
            this.text.text('');
            this.setWidth(0);
            return;
        }
        const [text, style] = FirmwareStatusBar.format(reply.status, withPaused);
        const percent = reply.percentComplete === -1 ? null : Number(reply.percentComplete);
        const percentText = percent === null ? '' : `${percent.toFixed(2)}%`;
        this.text.text(`${text} ${percentText}`.trim());
        this.setWidth(percent === null ? 0 : percent);
        this.bar.addClass(style);
    }

    // A run that ended without a state from the backend: its message in the failed style.
    fail(text) {
        this.bar.removeClass(FirmwareStatusBar.STYLES).addClass('failed');
        this.setWidth(100);
        this.text.text(text).removeClass('error');
    }

    static errorText(error) {
        if (error && typeof error === 'object') {
            return String(error.description || error.message || error);
        }
        return String(error);
    }
}
Object.freeze(FirmwareStatusBar);

// The package chooser and the Start button of a firmware screen.
class FirmwareFileChooser {
    static UPLOAD_LABEL = '<span class="glyphicon glyphicon-upload"></span> Start Upgrade';

    constructor(onFile, onStart) {
        this.onFile = onFile;
        this.onStart = onStart;
        this.input = jQuery('<input type="file" id="open-file-button" accept=".zhex" disabled>');
        this.browse = jQuery('<span class="btn btn-default firmware-browse disabled">Browse&hellip;</span>')
            .append(this.input);
        this.nameBox = jQuery('<input type="text" id="firmware-filename-box" class="form-control" readonly>');
        this.start = jQuery('<button type="button" id="upgrade-start" class="btn btn-vantor-teal" disabled></button>')
            .html(FirmwareFileChooser.UPLOAD_LABEL);
        this.element = jQuery('<div class="firmware-file"></div>').append(
            jQuery('<label class="firmware-filename-label" for="firmware-filename-box">Filename: </label>'),
            jQuery('<div class="firmware-file-buttons"></div>').append(this.browse, ' ', this.start),
            jQuery('<div class="firmware-filename"></div>').append(this.nameBox));
        this.input.on('change', () => this.fileSelected());
        this.start.on('click', () => {
            if (!this.start.prop('disabled') && this.onStart) {
                this.onStart();
            }
        });
    }

    fileSelected() {
        const files = this.input[0].files;
        if (!files || files.length !== 1) {
            this.input.val('');
            return;
        }
        const file = files[0];
        this.nameBox.val(file.name);
        // The same file chosen again is read again.
        this.input.val('');
        this.onFile(file);
    }

    enableInput(enabled) {
        this.input.prop('disabled', !enabled);
        this.browse.toggleClass('disabled', !enabled);
    }

    enableStart(enabled) {
        this.start.prop('disabled', !enabled);
    }

    busy() {
        this.start.prop('disabled', true).addClass('busy')
            .html('<span class="glyphicon glyphicon-refresh firmware-spinner"></span> Upgrading...');
    }

    idle() {
        this.start.removeClass('busy').html(FirmwareFileChooser.UPLOAD_LABEL);
    }

    clean() {
        this.input.off();
        this.start.off();
        this.element.remove();
    }
}
Object.freeze(FirmwareFileChooser);

// What every firmware row shares: the outcome of its run, the status poll every 200 ms, stopping and leaving.
// A row names its requests: `statusUpgrade` and `terminateUpgrade`, and reads replies in `statefulApiHandler`.
class FirmwareUpgradeRow {
    static POLL_MS = 200;

    constructor() {
        this.pending = null;
        this.stopping = false;
        this.timeoutId = null;
        this.statusBar = new FirmwareStatusBar();
    }

    // Resolves when the backend reports success; rejects on failure, cancellation or a failed request.
    run(start) {
        return new Promise((resolve, reject) => {
            this.pending = { resolve, reject };
            this.stopping = false;
            start().then((reply) => this.statefulApiHandler(reply), (error) => this.requestFailed(error));
        });
    }

    cancelPoll() {
        if (this.timeoutId !== null) {
            clearTimeout(this.timeoutId);
            this.timeoutId = null;
        }
    }

    runEnded() {}

    finish(success, error = null) {
        const pending = this.pending;
        this.pending = null;
        this.cancelPoll();
        if (pending) {
            this.runEnded();
            if (success) {
                pending.resolve();
            } else {
                pending.reject(error);
            }
        }
    }

    // A failed request ends the run with its message; `what` says which step failed.
    requestFailed(error, what = null) {
        const reason = FirmwareStatusBar.errorText(error);
        this.statusBar.fail(what ? `${what}: ${reason}` : reason);
        this.finish(false, error);
    }

    schedulePoll() {
        // A poll and a cancel may both answer with a running state: one timer only.
        this.cancelPoll();
        this.timeoutId = setTimeout(() => {
            this.timeoutId = null;
            this.statusUpgrade().then((next) => this.statefulApiHandler(next), (error) => {
                // A cancel on its way ends the activity this poll asked about; the cancel's own answer tells how
                // the run ended.
                if (!this.pending || this.stopping) {
                    return;
                }
                console.error('Status update failed:', error);
                Utils.createGritterError('Failed to update status', Utils.escapeHtml(FirmwareStatusBar.errorText(error)));
                this.requestFailed(error);
            });
        }, FirmwareUpgradeRow.POLL_MS);
    }

    stopUpgrade() {
        if (!this.pending) {
            return Promise.resolve();
        }
        this.cancelPoll();
        this.stopping = true;
        return this.terminateUpgrade().then((reply) => this.statefulApiHandler(reply),
                                            (error) => this.requestFailed(error, 'Cancel failed'));
    }

    clean() {
        this.cancelPoll();
    }
}
Object.freeze(FirmwareUpgradeRow);

// What every firmware screen shares: the package reader and chooser, the active row, and leaving while it runs.
// A screen lists its rows in `rowList` and reads packages in `fileSelected`, runs them in `startUpgrades`.
class FirmwareUpgradeScreen extends OptionScreen {
    constructor(parent, title, description) {
        super(parent, title, description);
        this.zhexParser = new ZhexParser();
        this.activeRow = null;
        this.cleaned = false;
        this.chooser = new FirmwareFileChooser((file) => this.fileSelected(file), () => this.startUpgrades());
    }

    get rowList() {
        return [];
    }

    // A refusal rejects, which keeps the screen open and the run going.
    beforeClose(confirm) {
        if (!this.activeRow || typeof confirm !== 'function') {
            return Promise.resolve();
        }
        return confirm('Upgrade still in progress', FirmwareUpgradeScreen.LEAVE_TEXT, 'Leave and Cancel the Upgrade',
                       'Keep Upgrading');
    }

    // Leaving mid-run cancels the run in the backend.
    clean() {
        this.cleaned = true;
        if (this.activeRow) {
            this.activeRow.stopUpgrade().catch(() => {});
        }
        for (const row of this.rowList) {
            row.clean();
        }
        this.chooser.clean();
        super.clean();
    }
}
// Leaving ends the run: the user is told so, and what it can do to the device.
FirmwareUpgradeScreen.LEAVE_TEXT = 'The firmware upgrade is still in progress. Leaving this screen cancels the ' +
    'upgrade, which can leave the device without working firmware. Are you sure you want to leave?';
Object.freeze(FirmwareUpgradeScreen);

class InertialFirmwareUpgradeRow extends FirmwareUpgradeRow {
    static RECEIVER_MODES = ['GNSS1', 'GNSS2'];
    static RECEIVER_IDS = ['CM_ELBRAN_GNSS1', 'CM_ELBRAN_GNSS2'];

    constructor(sensor, screen) {
        super();
        this.sensor = sensor;
        this.screen = screen;
        this.vexaInfo = null;
        this.communicationInfo = null;
        this.completeFirmwareInfo = new Map();
        this.firmwareFiles = [];
        this.invalidFiles = [];
        this.upgrades = InertialFirmwareUpgradeRow.emptyMaps();
        this.receiverUpgrades = InertialFirmwareUpgradeRow.emptyMaps();
        this.incoming = new Map();
        this.unmatched = [];
        this.deselected = new Set();
        this.invalidByMode = new Map();
        this.canUpgrade = false;
        this.packageChosen = false;
        this.keepStatus = false;
        this.serialCell = jQuery('<td class="firmware-serial"></td>').text('-');
        this.typeCell = jQuery('<td class="firmware-type"></td>');
        this.currentCell = jQuery('<td class="firmware-current"></td>').text('-');
        this.newCell = jQuery('<td class="firmware-new"></td>').text('-');
        this.element = jQuery('<tr class="firmware-row"></tr>').attr('data-device', sensor.name).append(
            this.serialCell, this.typeCell, jQuery('<td class="firmware-status"></td>').append(this.statusBar.element),
            this.currentCell, this.newCell);
    }

    static emptyMaps() {
        return { upgrades: new Map(), downgrades: new Map(), noChange: new Map() };
    }

    get inBootloader() {
        return Boolean(this.communicationInfo && this.communicationInfo.inBootloader);
    }

    // The device's entry of QN.InertialCommunicationMode: number -> category text and back.
    get modelObject() {
        return this.vexaInfo ? GyxDevice.findModelNumberEntry(QN.InertialCommunicationMode, this.vexaInfo.modelNumber)
            : null;
    }

    labelOf(key) {
        const model = this.modelObject;
        return model && Object.prototype.hasOwnProperty.call(model, String(key)) ? model[key] : null;
    }

    isReceiverMode(mode) {
        return InertialFirmwareUpgradeRow.RECEIVER_MODES.some((name) => QN.CommunicationMode[name] === Number(mode));
    }

    static isReceiverId(hardwareId) {
        return InertialFirmwareUpgradeRow.RECEIVER_IDS.some((name) => QN.HardwareId[name] === Number(hardwareId));
    }

    async beforeShow() {
        const sensor = this.sensor;
        this.communicationInfo = null;
        try {
            this.vexaInfo = await sensor.api_vexaInfo();
            this.serialCell.text(this.vexaInfo.serialNumber);
            this.communicationInfo = await sensor.api_getCommunicationMode();
            if (this.communicationInfo.inBootloader) {
                this.completeFirmwareInfo = new Map([[this.communicationInfo.communicationMode, null]]);
            } else {
                await sensor.api_idle();
                Utils.createGritterSuccess('Node Set to Idle', 'The Node was set to idle for firmware upgrade.');
                sensor.features = await sensor.api_features();
                this.completeFirmwareInfo = await sensor.api_completeFirmwareInfo();
            }
        } catch (error) {
            Utils.createGritterError('Failed to read sensor info', Utils.escapeHtml(FirmwareStatusBar.errorText(error)));
            if (!this.communicationInfo) {
                this.communicationInfo = { communicationMode: -1, inBootloader: false, receiverRecoveryNeeded: false };
            }
        }
        this.classify();
    }

    get receiverFirmwareSupported() {
        const gnss = this.completeFirmwareInfo.get(QN.CommunicationMode.GNSS);
        if (gnss === undefined) {
            return true;
        }
        if (!gnss || !gnss.valid) {
            return false;
        }
        return gnss.major > 0 ? gnss.minor > 0 || gnss.patch > 10 : gnss.minor > 6 || gnss.patch > 0;
    }

    // The files of this device from the package: { uint8Array, hardwareId, version, checksum, failReason }.
    setUpgradeFiles(files) {
        this.firmwareFiles = files.filter((file) => file.uint8Array);
        this.invalidFiles = files.filter((file) => !file.uint8Array);
        this.deselected.clear();
        this.packageChosen = true;
        this.keepStatus = false;
        this.classify();
    }

    static compare(a, b) {
        for (const part of ['major', 'minor', 'patch']) {
            if (a[part] !== b[part]) {
                return a[part] > b[part] ? 'upgrades' : 'downgrades';
            }
        }
        return 'noChange';
    }

    // Sorts the row's files against its processors and shows the outcome.
    classify() {
        this.upgrades = InertialFirmwareUpgradeRow.emptyMaps();
        this.receiverUpgrades = InertialFirmwareUpgradeRow.emptyMaps();
        this.incoming = new Map();
        this.unmatched = [];
        const model = this.modelObject;
        this.canUpgrade = !this.inBootloader;
        let bootloaderMatched = false;
        let majorUp = false;
        let majorDown = false;
        const invalid = new Map();
        for (const file of this.invalidFiles) {
            for (const mode of this.completeFirmwareInfo.keys()) {
                if (model && this.labelOf(file.hardwareId) !== null && this.labelOf(mode) === this.labelOf(file.hardwareId)) {
                    invalid.set(mode, file.failReason);
                }
            }
        }
        for (const file of this.firmwareFiles) {
            if (!model || this.labelOf(file.hardwareId) === null) {
                continue;
            }
            const label = this.labelOf(file.hardwareId);
            const maps = InertialFirmwareUpgradeRow.isReceiverId(file.hardwareId) ? this.receiverUpgrades : this.upgrades;
            const selected = !this.deselected.has(String(file.hardwareId));
            let matched = false;
            for (const [mode, version] of this.completeFirmwareInfo) {
                if (this.labelOf(mode) !== label) {
                    continue;
                }
                matched = true;
                this.incoming.set(mode, file.version);
                if (this.inBootloader) {
                    bootloaderMatched = true;
                }
                const kind = version && version.valid ? InertialFirmwareUpgradeRow.compare(file.version, version)
                    : 'upgrades';
                maps[kind].set(String(file.hardwareId), selected);
                majorUp = majorUp || (kind === 'upgrades' && (!version || !version.valid ||
                                                               file.version.major > version.major));
                majorDown = majorDown || (kind === 'downgrades' && file.version.major < version.major);
            }
            if (!matched) {
                maps.upgrades.set(String(file.hardwareId), selected);
                this.unmatched.push(file);
            }
        }
        if (bootloaderMatched) {
            this.canUpgrade = true;
        }
        this.invalidByMode = invalid;
        this.renderProcessors();
        if (!this.packageChosen) {
            this.statusBar.message('');
        } else if (!this.keepStatus) {
            this.statusBar.message(...this.statusText(majorUp, majorDown, invalid));
        }
    }

    statusText(majorUp, majorDown, invalid) {
        const has = (name) => this.upgrades[name].size > 0 || this.receiverUpgrades[name].size > 0;
        const nothing = !has('upgrades') && !has('downgrades') && !has('noChange');
        if (this.firmwareFiles.length === 0 && this.invalidFiles.length === 0) {
            return [this.inBootloader ? 'No Firmware Found for Current Processor' : 'No Firmware Found', true];
        }
        if (nothing && invalid.size > 0) {
            return [`Invalid image (${invalid.values().next().value})`, true];
        }
        if (!this.canUpgrade) {
            return ['No Firmware Found for Current Processor', true];
        }
        if (nothing) {
            return ['No Firmware Found', true];
        }
        if (majorUp) {
            return ['Firmware Found: Major Upgrade', false];
        }
        if (majorDown) {
            return ['Firmware Found: Major Downgrade', false];
        }
        if (has('upgrades')) {
            return ['Firmware Found: Upgrade', false];
        }
        return [has('downgrades') ? 'Firmware Found: Downgrade' : 'Firmware Found: No Change', false];
    }

    renderProcessors() {
        const developer = Boolean(quennix.settings && quennix.settings.developerModeActive === true);
        const line = (text) => jQuery('<div class="firmware-processor"></div>').text(text);
        const types = [jQuery('<div class="firmware-model"></div>').text(this.vexaInfo
            ? this.vexaInfo.modelName || GyxDevice.modelName(this.vexaInfo.modelNumber) : '-')];
        const current = [jQuery('<div class="firmware-model">&nbsp;</div>')];
        const incoming = [jQuery('<div class="firmware-model">&nbsp;</div>')];
        const entries = [...this.completeFirmwareInfo].map(([mode, version]) => ({
            key: mode, label: this.labelOf(mode), current: version, receiver: this.isReceiverMode(mode),
            incoming: this.incoming.get(mode) || null, invalid: this.invalidByMode.get(mode) || null, hardwareId: null,
        }));
        for (const file of this.unmatched) {
            entries.push({ key: file.hardwareId, label: this.labelOf(file.hardwareId), current: null, incoming: file.version,
                           receiver: InertialFirmwareUpgradeRow.isReceiverId(file.hardwareId), invalid: null,
                           hardwareId: file.hardwareId });
        }
        const known = entries.filter((entry) => entry.label !== null);
        const groups = [known.filter((entry) => !entry.receiver), known.filter((entry) => entry.receiver),
                        entries.filter((entry) => entry.label === null)];
        groups.forEach((group, index) => {
            if (group.length === 0 || (index === 1 && !this.receiverFirmwareSupported)) {
                return;
            }
            if (index === 1) {
                types.push(jQuery('<div class="firmware-receivers-heading">Receivers</div>'));
                current.push(jQuery('<div>&nbsp;</div>'));
                incoming.push(jQuery('<div>&nbsp;</div>'));
            }
            for (const entry of group) {
                const name = entry.label === null ? 'Unknown' : entry.label || (this.vexaInfo ? '' : '-');
                const typeLine = line(entry.hardwareId !== null ? `${name} (${entry.hardwareId})` : name);
                const fileId = this.fileIdFor(entry);
                if (developer && fileId !== null) {
                    const box = jQuery('<input type="checkbox" class="firmware-select">')
                        .prop('checked', !this.deselected.has(fileId))
                        .on('change', () => this.selectionChanged(fileId, box.prop('checked')));
                    typeLine.prepend(box, ' ');
                }
                types.push(typeLine);
                current.push(line(entry.current && entry.current.valid ? ZhexParser.versionText(entry.current) : '-'));
                incoming.push(this.newVersionLine(entry, developer));
            }
        });
        this.typeCell.empty().append(types);
        this.currentCell.empty().append(current);
        this.newCell.empty().append(incoming);
    }

    newVersionLine(entry, developer) {
        const line = jQuery('<div class="firmware-processor"></div>');
        if (entry.incoming) {
            return line.text(ZhexParser.versionText(entry.incoming));
        }
        if (entry.invalid) {
            return line.addClass('error').text(`Invalid image (${entry.invalid})`);
        }
        if (developer && this.inBootloader && entry.hardwareId === null) {
            return line.append(jQuery('<button type="button" class="btn btn-default btn-xs firmware-run">Run</button>')
                .on('click', () => this.runFirmware()));
        }
        return line.text('-');
    }

    // The package's hardware id shown on a processor line, when one applies to it.
    fileIdFor(entry) {
        if (entry.hardwareId !== null) {
            return String(entry.hardwareId);
        }
        const file = this.firmwareFiles.find((candidate) => this.labelOf(candidate.hardwareId) !== null &&
                                             this.labelOf(candidate.hardwareId) === entry.label);
        return file ? String(file.hardwareId) : null;
    }

    selectionChanged(hardwareId, selected) {
        if (selected) {
            this.deselected.delete(hardwareId);
        } else {
            this.deselected.add(hardwareId);
        }
        for (const maps of [this.upgrades, this.receiverUpgrades]) {
            for (const map of Object.values(maps)) {
                if (map.has(hardwareId)) {
                    map.set(hardwareId, selected);
                }
            }
        }
        this.screen.selectionChanged();
    }

    static anySelected(map) {
        return [...map.values()].some(Boolean);
    }

    // Which option each kind of image needs: standard upgrades need none.
    offers() {
        const any = InertialFirmwareUpgradeRow.anySelected;
        const able = this.canUpgrade;
        return {
            upgrade: able && any(this.upgrades.upgrades),
            includeNoChange: able && any(this.upgrades.noChange),
            includeDowngrade: able && any(this.upgrades.downgrades),
            includeUpgradeReceivers: able && any(this.receiverUpgrades.upgrades),
            includeNoChangeReceivers: able && any(this.receiverUpgrades.noChange),
            includeDowngradeReceivers: able && any(this.receiverUpgrades.downgrades),
        };
    }

    canApply(options) {
        const offers = this.offers();
        return offers.upgrade || Object.keys(options).some((name) => options[name] && offers[name]);
    }

    // Hardware ids to apply under the options, in the order of the row's files.
    collect(options) {
        const chosen = new Set();
        const take = (map, on) => {
            for (const [id, selected] of map) {
                if (on && selected) {
                    chosen.add(id);
                }
            }
        };
        take(this.upgrades.upgrades, true);
        take(this.upgrades.downgrades, options.includeDowngrade);
        take(this.upgrades.noChange, options.includeNoChange);
        take(this.receiverUpgrades.upgrades, options.includeUpgradeReceivers);
        take(this.receiverUpgrades.downgrades, options.includeDowngradeReceivers);
        take(this.receiverUpgrades.noChange, options.includeNoChangeReceivers);
        const images = new Map();
        for (const file of this.firmwareFiles) {
            const id = String(file.hardwareId);
            if (chosen.has(id) && this.labelOf(id) !== null && !images.has(id)) {
                images.set(id, file.uint8Array);
            }
        }
        return images;
    }

    monitors(event) {
        for (const registry of [quennix.quickviewPopouts, quennix.extMeasurementsPopouts]) {
            const window = registry ? registry[this.sensor.name] : null;
            if (window && typeof window[event] === 'function') {
                window[event]();
            }
        }
    }

    upgrade(options) {
        const images = this.collect(options);
        this.keepStatus = true;
        this.statusBar.show(null);
        this.monitors('onFirmwareUpgradeStart');
        return this.run(() => this.sensor.api_initFirmwareUpgrade(images));
    }

    runEnded() {
        this.monitors('onFirmwareUpgradeComplete');
    }

    statusUpgrade() {
        return this.sensor.api_statusFirmwareUpgrade();
    }

    terminateUpgrade() {
        return this.sensor.api_cancelFirmwareUpgrade();
    }

    statefulApiHandler(reply) {
        if (!this.pending) {
            return;
        }
        const statuses = QN.StatefulStatus;
        this.statusBar.show(reply, true);
        switch (reply.status) {
        case statuses.failed:
        case statuses.canceled:
            this.finish(false, reply);
            break;
        case statuses.success:
            this.finish(true);
            break;
        default:
            this.schedulePoll();
        }
    }

    runFirmware() {
        return this.sensor.api_runFirmware().then(
            () => Utils.createGritterSuccess('Run Firmware Successful', 'GYX communication re-established.'),
            (error) => Utils.createGritterError('Failed to update status',
                                                Utils.escapeHtml(FirmwareStatusBar.errorText(error))))
            .then(() => this.beforeShow()).then(() => this.screen.packageChanged());
    }
}
Object.freeze(InertialFirmwareUpgradeRow);

class InertialFirmwareUpgrade extends FirmwareUpgradeScreen {
    static OPTIONS = Object.freeze([
        ['includeNoChange', 'Reapply same versions', false],
        ['includeDowngrade', 'Apply downgrades', false],
        ['includeUpgradeReceivers', 'Upgrade GNSS receivers', true],
        ['includeNoChangeReceivers', 'Reapply same receiver versions', true],
        ['includeDowngradeReceivers', 'Apply receiver downgrades', true],
    ]);

    // sensors: one inertial device model or several.
    constructor(parent, sensors, onFirmwareChange = null) {
        super(parent, 'GYX Firmware Upgrade', 'Upgrade the firmware of this device.');
        const list = sensors && typeof sensors[Symbol.iterator] === 'function' ? [...sensors] : [sensors];
        this.rows = list.map((sensor) => new InertialFirmwareUpgradeRow(sensor, this));
        this.onFirmwareChange = typeof onFirmwareChange === 'function' ? onFirmwareChange : () => {};
        this.anyValid = false;
        this.options = new Map(InertialFirmwareUpgrade.OPTIONS.map(([name, label, receiver]) => {
            const box = jQuery('<input type="checkbox" disabled>').attr('name', name);
            const element = jQuery('<label class="firmware-option"></label>').append(box, ` ${label}`)
                .toggleClass('firmware-receiver-option', receiver);
            box.on('change', () => this.updateStart());
            return [name, { box, element, receiver }];
        }));
        this.receiverWarning = jQuery('<div class="firmware-receiver-warning alert alert-warning"></div>').attr('title',
            'GNSS receiver upgrades will take around 5 minutes each.\n\nPlease be mindful not to interrupt the ' +
            'upgrade process during\n\nthis time as it will cause a recovery situation.\n\nIf a receiver needs to be ' +
            'recovered, it will take over 30\n\nminutes to complete for each receiver needing recovery.');
    }

    async beforeShow() {
        for (const row of this.rows) {
            await row.beforeShow();
        }
        this.showReceiverWarning();
    }

    showReceiverWarning() {
        const recovery = this.rows.some((row) => row.communicationInfo && row.communicationInfo.receiverRecoveryNeeded);
        const lines = recovery
            ? ['A GNSS receiver recovery has', 'been detected. The recovery', 'will take over 30 minutes',
               'for each receiver needing', 'to be recovered.']
            : ['GNSS receiver upgrades will', 'take about 5 minutes for', 'each receiver.'];
        this.receiverWarning.empty().append(lines.map((text) => jQuery('<div></div>').text(text)));
    }

    showUI() {
        const grid = this.createOuterGrid().addClass('firmware-upgrade inertial-firmware-upgrade');
        const notice = jQuery('<div class="firmware-notice"></div>').append(
            jQuery('<p></p>').append('<b>Important</b>', document.createTextNode(': Upgrades may take a few minutes. ' +
                'Avoid leaving this screen, closing Quennix, or disconnecting the device unless instructed to.')),
            jQuery('<p></p>').text('Throughout the upgrade, don\'t worry if the LED indicator on the device starts ' +
                'blinking as if it were sampling or turns off completely.'),
            jQuery('<p></p>').append('<b>USB only</b>', document.createTextNode(': At some point the status bar may ' +
                'indicate the upgrade is Paused and prompt to disconnect/reconnect the device - at this time a ' +
                'physical disconnect/reconnect is required. The upgrade will cancel if this is not done within 30 s.')));
        const head = jQuery('<tr></tr>');
        for (const [title, width] of [['Serial', 15], ['Type', 15], ['Status', 40], ['Current Version', 15],
                                      ['New Version', 15]]) {
            head.append(jQuery('<th></th>').text(title).css('width', `${width}%`));
        }
        const table = jQuery('<table class="table table-condensed firmware-table"><thead></thead><tbody></tbody></table>');
        table.find('thead').append(head);
        table.find('tbody').append(this.rows.map((row) => row.element));
        const options = jQuery('<div class="firmware-options"></div>')
            .append([...this.options.values()].map((option) => option.element));
        grid.append(notice, table, this.chooser.element, options, this.receiverWarning);
        this.showReceiverOptions(false);
        this.chooser.enableInput(true);
    }

    showReceiverOptions(show) {
        for (const option of this.options.values()) {
            if (option.receiver) {
                option.element.toggle(show);
            }
        }
        this.receiverWarning.toggle(show);
    }

    get selectedOptions() {
        const selected = {};
        for (const [name, option] of this.options) {
            selected[name] = option.box.prop('checked') && !option.box.prop('disabled');
        }
        return selected;
    }

    fileSelected(file) {
        const devices = new Map();
        for (const row of this.rows) {
            if (row.vexaInfo) {
                row.vexaInfo.zhexModel = String(GyxDevice.customBaseModelLookup(row.vexaInfo.modelNumber));
                devices.set(row.sensor.name, row.vexaInfo);
            }
        }
        return this.zhexParser.readFile(file, devices).then((results) => this.packageRead(results), (error) => {
            // The rows no longer show what an earlier package held: this file holds nothing for them.
            this.packageRead([]);
            Utils.createGritterError('Failed to load firmware file', Utils.escapeHtml(FirmwareStatusBar.errorText(error)));
        });
    }

    packageRead(results) {
        const files = new Map(this.rows.map((row) => [row.sensor.name, []]));
        this.anyValid = false;
        for (const { deviceKey, result } of results) {
            const version = result.valid ? InertialFirmwareUpgrade.parseVersion(result.version) : null;
            this.anyValid = this.anyValid || result.valid;
            if (files.has(deviceKey)) {
                files.get(deviceKey).push({ uint8Array: result.fileUint8Array, hardwareId: result.firmwareArchitectureVersion,
                                            version, checksum: result.checksum, failReason: result.failReason });
            }
        }
        for (const row of this.rows) {
            row.setUpgradeFiles(files.get(row.sensor.name));
        }
        if (!this.anyValid && results.length > 0) {
            Utils.createGritterError('Failed to load firmware file',
                                     Utils.escapeHtml(`Invalid image (${results[0].result.failReason})`));
        }
        this.packageChanged(true);
    }

    static parseVersion(text) {
        const parts = String(text || '').split('.').map((part) => parseInt(part, 10) || 0);
        return { major: parts[0] || 0, minor: parts[1] || 0, patch: parts[2] || 0 };
    }

    // Options follow what the rows offer; receiver upgrades are on whenever there are some.
    packageChanged(newPackage = false) {
        const offered = {};
        for (const [name] of this.options) {
            offered[name] = this.rows.some((row) => row.offers()[name]);
        }
        for (const [name, option] of this.options) {
            const keep = option.box.prop('checked') && offered[name];
            option.box.prop('disabled', !offered[name])
                .prop('checked', name === 'includeUpgradeReceivers' && newPackage ? offered[name] : keep);
        }
        this.showReceiverOptions(this.rows.some((row) => row.firmwareFiles.some(
            (file) => InertialFirmwareUpgradeRow.isReceiverId(file.hardwareId) && row.labelOf(file.hardwareId) !== null)));
        this.updateStart();
    }

    selectionChanged() {
        for (const [name, option] of this.options) {
            const offered = this.rows.some((row) => row.offers()[name]);
            option.box.prop('disabled', !offered).prop('checked', offered);
        }
        this.updateStart();
    }

    updateStart() {
        if (this.activeRow) {
            return;
        }
        const options = this.selectedOptions;
        this.chooser.enableStart(this.anyValid && this.rows.some((row) => row.canApply(options)));
    }

    async startUpgrades() {
        const options = this.selectedOptions;
        const enabledBefore = new Map([...this.options].map(([name, option]) => [name, !option.box.prop('disabled')]));
        this.chooser.busy();
        this.chooser.enableInput(false);
        for (const option of this.options.values()) {
            option.box.prop('disabled', true);
        }
        let failed = false;
        for (const row of this.rows) {
            if (!row.canApply(options)) {
                continue;
            }
            this.activeRow = row;
            try {
                await row.upgrade(options);
            } catch (error) {
                failed = true;
                break;
            }
        }
        this.activeRow = null;
        if (failed) {
            Utils.createGritterError('Upgrade failed', 'The firmware upgrade failed or was canceled.');
        }
        return this.finishUpgrades(failed, options, enabledBefore);
    }

    async finishUpgrades(failed, options, enabledBefore) {
        if (this.cleaned) {
            return;
        }
        for (const row of this.rows) {
            await row.beforeShow();
        }
        this.chooser.idle();
        this.chooser.enableInput(true);
        this.onFirmwareChange();
        if (failed) {
            for (const [name, option] of this.options) {
                option.box.prop('disabled', !enabledBefore.get(name));
            }
            this.updateStart();
            return;
        }
        this.packageChanged();
        for (const [name, option] of this.options) {
            if (options[name]) {
                option.box.prop('checked', false);
            }
        }
        this.chooser.enableStart(false);
    }

    get rowList() {
        return this.rows;
    }
}
Object.freeze(InertialFirmwareUpgrade);
