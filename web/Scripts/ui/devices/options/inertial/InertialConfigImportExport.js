// The "Save/Load Settings" screen: the device's whole configuration exported to a file and imported from one, and
// the device-level save and load of startup and factory settings. A file is checked in full before anything is
// sent: one that does not parse, is too large, names another model or holds no usable command is refused here.
'use strict';

// The outcome of an import or export as its status section and notice show it.
class InertialConfigImportExportStatus {
    // word "Import" or "Export"; lists of display names; extra: the export's file note.
    static outcome(word, failed, notSupported, notInFile, total, extra = '') {
        const w = word.toLowerCase();
        const selected = word === 'Import' ? 'selected ' : '';
        const seeStatus = `<br/>See ${w} status section for details.`;
        if (failed.length > 0 && failed.length === total) {
            return { cls: 'danger', title: `${word} Failed.`, text: `All ${selected}settings failed to ${w}.${seeStatus} ${extra}` };
        }
        if (failed.length > 0) {
            return { cls: 'warning', title: `${word} Completed With Errors.`, text: `Some settings failed to ${w}.${seeStatus} ${extra}` };
        }
        if (notSupported.length > 0 || notInFile.length > 0) {
            return { cls: 'info', title: `${word} Completed With Warnings.`,
                     text: `${word} succeeded. Some settings missing from file or not supported by the device.${seeStatus} ${extra}` };
        }
        return { cls: 'success', title: `${word} Completed.`, text: `All ${selected}settings ${w}ed successfully. ${extra}` };
    }

    static notify(outcome) {
        const kind = { danger: 'Error', warning: 'Warning', info: 'Info', success: 'Success' }[outcome.cls];
        Utils[`createGritter${kind}`](outcome.title, outcome.text);
    }

    constructor(parent, word) {
        this.word = word;
        this.element = jQuery('<div class="import-export-status"></div>').hide();
        parent.append(jQuery('<h4></h4>').text('Status'), this.element);
    }

    clear() {
        this.element.empty().hide();
    }

    // Shows the outcome and returns it for the notice.
    show(failed, notSupported, notInFile, total, extra = '') {
        const outcome = InertialConfigImportExportStatus.outcome(this.word, failed, notSupported, notInFile, total, extra);
        this.element.empty().append(jQuery('<div class="alert status-title"></div>').addClass(`alert-${outcome.cls}`).text(outcome.title));
        const lists = [[`Failed to ${this.word.toLowerCase()}:`, failed], ['Not Supported:', notSupported], ['Not in File:', notInFile]];
        for (const [title, names] of lists) {
            if (names.length > 0) {
                this.element.append(jQuery('<b></b>').text(title),
                                    jQuery('<ul></ul>').append(names.map((name) => jQuery('<li></li>').text(name))));
            }
        }
        this.element.show();
        if (this.element[0].scrollIntoView) {
            this.element[0].scrollIntoView();
        }
        return outcome;
    }
}
Object.freeze(InertialConfigImportExportStatus);

// The name of a command for the lists: the constants document's label, else its id.
function inertialCommandName(id) {
    const labels = (typeof VEXA_LABELS !== 'undefined' && VEXA_LABELS.GyxTypes && VEXA_LABELS.GyxTypes.Command) || {};
    return typeof labels[id] === 'string' ? labels[id] : `0x${id.toString(16).toUpperCase().padStart(4, '0')}`;
}

// Which of the device's commands a settings file can hold, and how the command selector groups them: by command
// set (category) and by purpose (group). A file holds the settings that can be written and read back; the time
// updates are left out, and commands the page does not know unless the developer mode is on.
class InertialCommandSelection {
    // [{id, category, group, unknown}] of the ids in their order.
    static commandList(ids, developerMode) {
        const selectors = VEXA.GyxTypes.FunctionSelector;
        return GyxDevice.getCommandList(ids, !developerMode,
                                        [selectors.USE_NEW_SETTINGS, selectors.READ_BACK_CURRENT_SETTINGS], [],
                                        [GyxDevice.CMD_GROUP_TIME_UPDATE]);
    }

    static _constants(name) {
        const root = name === 'VEXA' ? (typeof VEXA !== 'undefined' ? VEXA : null)
            : (typeof VEXA_LABELS !== 'undefined' ? VEXA_LABELS : null);
        return (root && root.GyxTypes) || {};
    }

    static categoryName(category) {
        const labels = InertialCommandSelection._constants('VEXA_LABELS').CommandSet || {};
        return typeof labels[category] === 'string' ? labels[category] : 'Other';
    }

    // Selected commands the file lacks; the newer low-pass anti-aliasing filter stands in for the older filter.
    static notInFile(selectedIds, fileIds) {
        const command = InertialCommandSelection._constants('VEXA').Command || {};
        return selectedIds.filter((id) => !fileIds.has(id) &&
            !(id === command.LOWPASS_FILTER_SETTINGS && fileIds.has(command.LOWPASS_ANTIALIASING_FILTER)));
    }

    constructor(list) {
        this.commands = new Map(list.map((entry) => [entry.id, { ...entry, checked: true, enabled: true }]));
        this.categories = new Map(list.map((entry) => [entry.category, true]));
        this.groups = new Map(list.map((entry) => [entry.group, true]));
    }

    // Commands the file does not hold cannot be chosen; without a file (null) every one can.
    markFile(fileIds) {
        for (const [id, command] of this.commands) {
            command.enabled = fileIds === null || fileIds.has(id);
        }
    }

    categoryEnabled(category) {
        return [...this.commands.values()].some((command) => command.category === category && command.enabled);
    }

    // Unchecking a category leaves the commands that their group still selects, and the other way round.
    setCategory(category, checked) {
        this.categories.set(category, checked);
        for (const command of this.commands.values()) {
            if (command.category === category && (checked || !this.groups.get(command.group))) {
                command.checked = checked;
            }
        }
    }

    setGroup(group, checked) {
        this.groups.set(group, checked);
        for (const command of this.commands.values()) {
            if (command.group === group && (checked || !this.categories.get(command.category))) {
                command.checked = checked;
            }
        }
    }

    setCommand(id, checked) {
        this.commands.get(id).checked = checked;
    }

    selected() {
        return [...this.commands.values()].filter((command) => command.checked).map((command) => command.id);
    }

    // What an import sends: selected and in the file.
    chosen() {
        return [...this.commands.values()].filter((command) => command.checked && command.enabled)
            .map((command) => command.id);
    }
}
Object.freeze(InertialCommandSelection);

// The import's "Advanced Settings Selection": a box per command, one per category above its commands and one per
// group, collapsed at first.
class InertialCommandSelector {
    constructor(parent, list) {
        this.selection = new InertialCommandSelection(list);
        const body = jQuery('<div class="command-selector-body"></div>').hide();
        const toggle = jQuery('<a href="#" class="command-selector-toggle">Advanced Settings Selection</a>')
            .on('click', (event) => {
                event.preventDefault();
                body.toggle();
            });
        body.append(jQuery('<p class="help-block"></p>').text('Select which device settings commands should be applied.'),
                    jQuery('<p class="help-block"></p>')
                        .text('If a command checkbox is disabled, this command is not included in the selected file.'));
        const box = (cls, key, label) => jQuery('<div class="checkbox"></div>').append(jQuery('<label></label>').append(
            jQuery('<input type="checkbox" checked>').addClass(cls).attr('data-key', key), ' ', label));
        const categories = jQuery('<div class="col-sm-8 command-categories"></div>');
        for (const category of this.selection.categories.keys()) {
            const commands = list.filter((entry) => entry.category === category)
                .map((entry) => box('command-selector-command', entry.id, inertialCommandName(entry.id)));
            categories.append(jQuery('<div class="command-category"></div>').append(
                box('command-selector-category', category, jQuery('<b></b>').text(InertialCommandSelection.categoryName(category))),
                jQuery('<div class="command-category-commands"></div>').append(commands)));
        }
        const groups = jQuery('<div class="col-sm-4 command-groups"></div>').append(jQuery('<b>Groups</b>'));
        for (const group of [...this.selection.groups.keys()].sort((a, b) => a - b)) {
            groups.append(box('command-selector-group', group, GyxDevice.getCommandGroupDisplayText(group)));
        }
        body.append(jQuery('<div class="row"></div>').append(categories, groups));
        body.on('change', 'input[type="checkbox"]', (event) => {
            const input = jQuery(event.currentTarget);
            const key = Number(input.attr('data-key'));
            const checked = input.prop('checked');
            if (input.hasClass('command-selector-category')) {
                this.selection.setCategory(key, checked);
            } else if (input.hasClass('command-selector-group')) {
                this.selection.setGroup(key, checked);
            } else {
                this.selection.setCommand(key, checked);
            }
            this.render();
        });
        this.body = body;
        parent.append(jQuery('<h4></h4>').append(toggle), body);
    }

    markFile(fileIds) {
        this.selection.markFile(fileIds);
        this.render();
    }

    render() {
        const selection = this.selection;
        this.body.find('.command-selector-command').each((at, element) => {
            const command = selection.commands.get(Number(element.getAttribute('data-key')));
            jQuery(element).prop({ checked: command.checked, disabled: !command.enabled });
        });
        this.body.find('.command-selector-category').each((at, element) => {
            const category = Number(element.getAttribute('data-key'));
            jQuery(element).prop({ checked: selection.categories.get(category),
                                   disabled: !selection.categoryEnabled(category) });
        });
        this.body.find('.command-selector-group').each((at, element) => {
            jQuery(element).prop('checked', selection.groups.get(Number(element.getAttribute('data-key'))));
        });
    }
}
Object.freeze(InertialCommandSelector);

class InertialConfigExport {
    // deviceIds: the device's commands that a file can hold.
    constructor(parent, sensor, deviceIds) {
        this.sensor = sensor;
        this.deviceIds = deviceIds;
        this.button = jQuery('<button type="button" class="btn btn-primary config-export">Export</button>')
            .on('click', () => this.export());
        const section = jQuery('<div class="config-export-section"></div>');
        section.append(jQuery('<h3>Export Settings</h3>'), this.button);
        this.status = new InertialConfigImportExportStatus(section, 'Export');
        parent.append(section);
    }

    // The device's label, model and serial number, as a file name.
    proposedName() {
        const sensor = this.sensor;
        const name = `${sensor.prettyName || 'inertial'}_${sensor.nameModelNumber()}.${sensor.nameSerial()}`;
        return `${name.replace(/[^A-Za-z0-9_.-]/g, '_')}.json`;
    }

    export() {
        this.button.prop('disabled', true);
        return quennix.api_fileSaveDialog('Export Inertial Config File', 'Save', this.proposedName(), '*.json',
                                          [{ filterLabel: 'JSON files', filterExtension: '*.json' },
                                           { filterLabel: 'All files', filterExtension: '*.*' }], 2)
            .then((choice) => {
                this.button.prop('disabled', false);
                if (choice.canceled) {
                    return undefined;
                }
                const path = choice.filePath;
                this.status.clear();
                return this.sensor.api_exportConfigFile(path).then((flags) => this._report(path, flags));
            })
            .catch((error) => {
                this.button.prop('disabled', false);
                Utils.createGritterError('Export Failed', Utils.escapeHtml(
                    error.apiErrorCode === QuennixError.API_ERROR_CODES.VexaNodeCommunication
                        ? 'Failed to export inertial node configuration.' : error.message));
            });
    }

    _report(path, flags) {
        const failed = [...flags].filter(([, read]) => !read).map(([id]) => inertialCommandName(id));
        const listed = new Set(this.deviceIds);
        const notSupported = [...flags.keys()].filter((id) => !listed.has(id)).map(inertialCommandName);
        const notInFile = this.deviceIds.filter((id) => !flags.has(id)).map(inertialCommandName);
        const file = path.split('/').pop();
        const outcome = this.status.show(failed, notSupported, notInFile, flags.size, `Exported to ${Utils.escapeHtml(file)}.`);
        InertialConfigImportExportStatus.notify(outcome);
        const folder = path.slice(0, path.lastIndexOf('/')) || '/';
        this.status.element.append(
            jQuery('<button type="button" class="btn btn-default btn-xs config-export-folder">Browse to folder</button>')
                .on('click', () => quennix.api_externalUrl(`file://${folder}`)),
            ' ',
            jQuery('<button type="button" class="btn btn-default btn-xs config-export-open">Open file</button>')
                .on('click', () => quennix.api_externalUrl(`file://${path}`)));
        return flags;
    }
}
Object.freeze(InertialConfigExport);

class InertialConfigImport {
    // The file's text checked for this device: {commands: Map(id -> packet texts), details}, or an Error saying why
    // it is refused.
    static readDocument(text, deviceModelNumber) {
        if (text.length > InertialConfigImport.MAX_BYTES) {
            return new Error('The file is larger than any settings file (1 MiB).');
        }
        let document;
        try {
            document = JSON.parse(text);
        } catch (error) {
            return new Error('Unable to parse inertial config file.');
        }
        if (!document || typeof document !== 'object' || !document.state || typeof document.state !== 'object') {
            return new Error('Invalid file format.');
        }
        const device = document.device && typeof document.device === 'object' ? document.device : {};
        const base = (number) => String(number || '').split('-')[0];
        if (!device.modelNumber) {
            return new Error('The file names no model.');
        }
        if (base(device.modelNumber) !== base(deviceModelNumber)) {
            return new Error(`The file is of model ${device.modelNumber}, not of this device's (${deviceModelNumber}).`);
        }
        const commands = new Map();
        for (const [key, member] of Object.entries(document.state)) {
            const id = /^[0-9a-fA-F]{1,4}$/.test(key) ? parseInt(key, 16) : NaN;
            if (!Number.isNaN(id) && member && Array.isArray(member.commands) && member.commands.length > 0 &&
                member.commands.every((packet) => typeof packet === 'string')) {
                commands.set(id, member.commands);
            }
        }
        if (commands.size === 0) {
            return new Error('Invalid file format.');
        }
        const version = device.firmwareVersion;
        const firmware = version && typeof version === 'object' && 'major' in version
            ? `${version.major}.${version.minor}.${version.patch}` : version;
        return {
            commands,
            details: {
                model: device.name || 'Could not read model from file.',
                serial: device.serialNumber || 'Could not read serial number from file.',
                firmware: firmware || 'Could not read firmware version from file.',
            },
        };
    }

    // commandList: the device's commands that a file can hold, as InertialCommandSelection.commandList gives them;
    // modelNumber: the device's, as its information gives it.
    constructor(parent, sensor, commandList, modelNumber) {
        this.sensor = sensor;
        this.modelNumber = modelNumber;
        this.file = null;
        this.deviceIds = new Set(commandList.map((entry) => entry.id));
        // Any name: an export keeps the name the user typed, whatever its extension.
        this.input = jQuery('<input type="file" class="config-import-file">')
            .on('change', () => this.read(this.input[0].files[0]));
        this.details = jQuery('<dl class="dl-horizontal config-import-details"></dl>');
        this.button = jQuery('<button type="button" class="btn btn-primary config-import" disabled>Import</button>')
            .on('click', () => this.import());
        const section = jQuery('<div class="config-import-section"></div>').append(
            jQuery('<h3>Import Settings</h3>'), this.input, jQuery('<h4>File Details</h4>'), this.details);
        this.selector = new InertialCommandSelector(section, commandList);
        section.append(this.button);
        this.status = new InertialConfigImportExportStatus(section, 'Import');
        parent.append(section);
    }

    // The names of the lists an import reports: fileIds the file's commands, selected and chosen the selector's.
    static report(flags, fileIds, deviceIds, selected) {
        return {
            failed: [...flags].filter(([, accepted]) => !accepted).map(([id]) => inertialCommandName(id)),
            notSupported: [...fileIds].filter((id) => !deviceIds.has(id)).map(inertialCommandName),
            notInFile: InertialCommandSelection.notInFile(selected, fileIds).map(inertialCommandName),
        };
    }

    // Whatever the outcome, the screen no longer shows the details or the import outcome of an earlier file.
    read(file) {
        this.file = null;
        this.button.prop('disabled', true);
        this.details.empty();
        this.status.clear();
        this.selector.markFile(null);
        if (!file) {
            return Promise.resolve();
        }
        if (file.size > InertialConfigImport.MAX_BYTES) {
            Utils.createGritterError('Failed to read file', 'The file is larger than any settings file (1 MiB).');
            return Promise.resolve();
        }
        return file.text().then((text) => {
            const read = InertialConfigImport.readDocument(text, this.modelNumber);
            if (read instanceof Error) {
                Utils.createGritterError('Failed to read file', Utils.escapeHtml(read.message));
                return;
            }
            this.file = read;
            this.details.empty().append(...[['Model', read.details.model], ['Serial Number', read.details.serial],
                                             ['Firmware Version', read.details.firmware]]
                .flatMap(([term, value]) => [jQuery('<dt></dt>').text(term), jQuery('<dd></dd>').text(value)]));
            this.selector.markFile(new Set(read.commands.keys()));
            this.button.prop('disabled', false);
        });
    }

    import() {
        if (!this.file) {
            return Promise.resolve();
        }
        this.button.prop('disabled', true);
        this.status.clear();
        const chosen = new Set(this.selector.selection.chosen());
        const selected = this.selector.selection.selected();
        const fileIds = new Set(this.file.commands.keys());
        const commands = new Map([...this.file.commands].filter(([id]) => chosen.has(id)));
        return this.sensor.api_importConfigFile(commands).then((flags) => {
            const lists = InertialConfigImport.report(flags, fileIds, this.deviceIds, selected);
            InertialConfigImportExportStatus.notify(
                this.status.show(lists.failed, lists.notSupported, lists.notInFile, flags.size));
        }).catch((error) => Utils.createGritterError('Import Failed', Utils.escapeHtml(
            error.apiErrorCode === QuennixError.API_ERROR_CODES.VexaNodeCommunication
                ? 'Failed to communicate with the Node to import configuration from file.' : error.message)))
            .then(() => this.button.prop('disabled', false));
    }
}
InertialConfigImport.MAX_BYTES = 1024 * 1024;
Object.freeze(InertialConfigImport);

// A confirmation with a title, a text (HTML of fixed texts only), an action button and Cancel; resolves true when
// confirmed. `extra` adds controls above the buttons.
class InertialSaveLoadConfirmModal {
    constructor(title, html, action, extra = null) {
        this.dialog = jQuery(`<div class="modal fade save-load-confirm" tabindex="-1" role="dialog">
            <div class="modal-dialog"><div class="modal-content">
            <div class="modal-header"><h4 class="modal-title"></h4></div><div class="modal-body"></div>
            <div class="modal-footer"><button type="button" class="btn btn-default confirm-cancel">Cancel</button>
            <button type="button" class="btn btn-primary confirm-action"></button></div></div></div></div>`);
        this.dialog.find('.modal-title').text(title);
        this.dialog.find('.modal-body').html(html).append(extra);
        this.dialog.find('.confirm-action').text(action);
    }

    show() {
        return new Promise((resolve) => {
            const close = (answer) => {
                this.dialog.on('hidden.bs.modal', () => this.dialog.remove()).modal('hide');
                resolve(answer);
            };
            this.dialog.find('.confirm-cancel').on('click', () => close(false));
            this.dialog.find('.confirm-action').on('click', () => close(true));
            jQuery('body').append(this.dialog);
            this.dialog.modal({ backdrop: 'static', keyboard: false });
        });
    }
}
Object.freeze(InertialSaveLoadConfirmModal);

// Enable/Disable Device Continuous Data Stream (0x0C11) through the configuration route: data class -> streaming.
class InertialStreamControl {
    static read(sensor) {
        return sensor.api_getConfig([InertialStreamControl.ID])
            .then((config) => config.get(InertialStreamControl.ID) ?? null);
    }

    static write(sensor, streams) {
        return sensor.api_setConfig(Sensor.payload((xdr) => {
            xdr.writeUint(1);
            xdr.writeUint(InertialStreamControl.ID);
            xdr.writeUint(streams.size);
            for (const [dataClass, enabled] of streams) {
                xdr.writeUint(dataClass);
                xdr.writeBool(enabled);
            }
        }));
    }

    // Saves the settings as startup settings with every class streaming or not, as `stream` says, and gives the
    // classes their own states back afterwards. `streams` are the states read before the dialog, null when there
    // are none to change.
    static saveAsStartup(sensor, streams, stream) {
        const failed = (text) => () => Utils.createGritterError('Failed to enable/disable streaming', text);
        const save = () => sensor.api_saveSettingsAsStartup().then(
            () => Utils.createGritterSuccess('Saved Startup Settings',
                                             'Successfully saved current settings as node startup settings.'),
            (error) => Utils.createGritterError('Failed to Save Startup Settings', Utils.escapeHtml(error.message)));
        if (streams === null || stream === InertialStreamControl.anyStreaming(streams)) {
            return save();
        }
        const all = new Map([...streams.keys()].map((dataClass) => [dataClass, stream]));
        return InertialStreamControl.write(sensor, all)
            .catch(failed('Failed to apply enable/disable streaming changes, saving all other startup settings.'))
            .then(save)
            .then(() => InertialStreamControl.write(sensor, streams)
                .catch(failed('Failed to reset enable/disable streaming to its original state.')))
            .then(() => sensor.api_idle().catch(() => Utils.createGritterError('Failed to set device to idle')));
    }

    static anyStreaming(streams) {
        return [...streams.values()].some(Boolean);
    }
}
InertialStreamControl.ID = 0x0C11;
Object.freeze(InertialStreamControl);

// streams: data class -> streaming, read before the dialog opens; null leaves the streaming box out.
class InertialSaveStartupConfirmModal extends InertialSaveLoadConfirmModal {
    constructor(streams = null) {
        const initial = streams !== null && InertialStreamControl.anyStreaming(streams);
        const box = jQuery('<input type="checkbox" class="stream-on-startup">').prop('checked', initial);
        const warning = jQuery('<p class="text-warning stream-warning"></p>')
            .text('This may briefly enable data streaming while settings are saved.').hide();
        const extra = streams === null ? null : jQuery('<div class="stream-startup"></div>').append(
            jQuery('<div class="checkbox"></div>').append(jQuery('<label></label>').append(box, ' Stream data on startup')),
            jQuery('<p class="help-block"></p>').text('Checking/Unchecking this will enable or disable streaming for all ' +
                'data sets prior to saving startup settings. Once command is complete the Enable/Disable Continuous ' +
                'Streaming setting will be reset to its original state.'),
            jQuery('<p class="help-block"></p>').text('Command: Enable/Disable Continuous Data Stream (0x0C, 0x11)'),
            warning);
        super('Save as Startup Settings',
              'Are you sure you want to save current settings as startup settings?<br/>Current startup configuration will be lost.',
              'Save', extra);
        box.on('change', () => warning.toggle(box.prop('checked') !== initial));
        this.box = box;
    }

    // Resolves {confirmed, stream}: stream is the box's state.
    show() {
        return super.show().then((confirmed) => ({ confirmed, stream: this.box.prop('checked') }));
    }
}
Object.freeze(InertialSaveStartupConfirmModal);

// Before the sampling screen applies the support message format: resolves {confirmed, saveAsStartup}.
class InertialSupportFormatConfirmModal extends InertialSaveLoadConfirmModal {
    constructor(title, html) {
        const box = jQuery('<input type="checkbox" class="save-startup">');
        super(title, html, 'Apply', jQuery('<div class="checkbox"></div>')
            .append(jQuery('<label></label>').append(box, ' Save as Startup Settings')));
        this.box = box;
    }

    show() {
        return super.show().then((confirmed) => ({ confirmed, saveAsStartup: this.box.prop('checked') }));
    }
}
Object.freeze(InertialSupportFormatConfirmModal);

class InertialSaveLoadSettings {
    // streamControl: whether the device lists Enable/Disable Device Continuous Data Stream.
    constructor(parent, sensor, streamControl) {
        this.sensor = sensor;
        this.streamControl = streamControl;
        const serialNote = '<br/>Current settings will be lost.<br/><br/>If the baud rate is changed, devices connected ' +
            'via serial will need to be re-added through the Add Device menu.';
        const button = (text, cls, run) => jQuery('<button type="button" class="btn btn-default"></button>')
            .addClass(cls).text(text).on('click', run);
        parent.append(jQuery('<div class="save-load-section"></div>').append(
            button('Save as Startup Settings', 'save-startup', () => this.saveAsStartup()),
            button('Load Startup Settings', 'load-startup', () => this._run(new InertialSaveLoadConfirmModal(
                'Load Startup Settings', `Are you sure you want to load startup settings?${serialNote}`, 'Load'),
            () => sensor.api_loadStartupSettings(), ['Loaded Startup Settings',
                'Successfully restored node to startup settings.'], 'Failed to Load Startup Settings')),
            button('Load Factory Default Settings', 'load-factory', () => this._run(new InertialSaveLoadConfirmModal(
                'Load Factory Default Settings', `Are you sure you want to load factory default settings?${serialNote}`, 'Load'),
            () => sensor.api_loadFactoryDefaultSettings(), ['Loaded Factory Default Settings',
                'Successfully restored node to factory default settings.'], 'Failed to Load Factory Default Settings'))));
    }

    // With the device's streaming states read first, where it has them: a device that will not tell them is still
    // saved, without the streaming box.
    saveAsStartup() {
        const read = this.streamControl ? InertialStreamControl.read(this.sensor).catch((error) => {
            console.error(error);
            return null;
        }) : Promise.resolve(null);
        return read.then((streams) => new InertialSaveStartupConfirmModal(streams).show().then(
            ({ confirmed, stream }) => confirmed && InertialStreamControl.saveAsStartup(this.sensor, streams, stream)));
    }

    _run(modal, action, [title, text], failure) {
        return modal.show().then((confirmed) => confirmed && action().then(
            () => Utils.createGritterSuccess(title, text),
            (error) => Utils.createGritterError(failure, Utils.escapeHtml(error.message))));
    }
}
Object.freeze(InertialSaveLoadSettings);

class InertialConfigImportExport extends OptionScreen {
    constructor(parent, sensor) {
        super(parent, 'Save/Load Settings',
              'Save the existing device settings to a file, or import an existing settings file back onto the Inertial Node.');
        this.sensor = sensor;
        this.deviceInfo = null;
        this.supported = [];
        this.commandList = [];
    }

    beforeShow() {
        const developerMode = Boolean(quennix.settings && quennix.settings.developerModeActive === true);
        return this.sensor.api_vexaInfo()
            .then((info) => {
                this.deviceInfo = info;
                return this.sensor.api_supportedCommands();
            })
            .then((supported) => {
                this.supported = supported;
                this.commandList = InertialCommandSelection.commandList(supported, developerMode);
                return this.sensor.api_idle();
            })
            .then(() => Utils.createGritterSuccess('Node Set to Idle', 'The Node was set to idle for save/load settings.'),
                  GyxDeviceOptions.refuseScreen('Failed to open Save/Load Settings'));
    }

    showUI() {
        const grid = this.createOuterGrid();
        this.saveLoad = new InertialSaveLoadSettings(grid, this.sensor, this.supported.includes(InertialStreamControl.ID));
        this.exportSection = new InertialConfigExport(grid, this.sensor, this.commandList.map((entry) => entry.id));
        this.importSection = new InertialConfigImport(grid, this.sensor, this.commandList, this.deviceInfo.modelNumber);
    }
}
Object.freeze(InertialConfigImportExport);
