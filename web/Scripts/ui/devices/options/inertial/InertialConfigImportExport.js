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

class InertialConfigExport {
    constructor(parent, sensor) {
        this.sensor = sensor;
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
                return Promise.all([this.sensor.api_exportConfigFile(path),
                                    this.sensor.api_supportedCommands().catch(() => null)])
                    .then(([flags, listed]) => this._report(path, flags, listed));
            })
            .catch((error) => {
                this.button.prop('disabled', false);
                Utils.createGritterError('Export Failed', Utils.escapeHtml(
                    error.apiErrorCode === QuennixError.API_ERROR_CODES.VexaNodeCommunication
                        ? 'Failed to export inertial node configuration.' : error.message));
            });
    }

    _report(path, flags, listed) {
        const failed = [...flags].filter(([, read]) => !read).map(([id]) => inertialCommandName(id));
        const file = path.split('/').pop();
        const outcome = this.status.show(failed, [], [], flags.size, `Exported to ${Utils.escapeHtml(file)}.`);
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

    constructor(parent, sensor) {
        this.sensor = sensor;
        this.file = null;
        this.input = jQuery('<input type="file" accept=".json" class="config-import-file">')
            .on('change', () => this.read(this.input[0].files[0]));
        this.details = jQuery('<dl class="dl-horizontal config-import-details"></dl>');
        this.selector = jQuery('<div class="config-import-commands"></div>');
        this.button = jQuery('<button type="button" class="btn btn-primary config-import" disabled>Import</button>')
            .on('click', () => this.import());
        const section = jQuery('<div class="config-import-section"></div>').append(
            jQuery('<h3>Import Settings</h3>'), this.input, jQuery('<h4>File Details</h4>'), this.details,
            jQuery('<h4>Advanced Settings Selection</h4>'), this.selector, this.button);
        this.status = new InertialConfigImportExportStatus(section, 'Import');
        parent.append(section);
    }

    read(file) {
        this.file = null;
        this.button.prop('disabled', true);
        if (!file) {
            return Promise.resolve();
        }
        if (file.size > InertialConfigImport.MAX_BYTES) {
            Utils.createGritterError('Failed to read file', 'The file is larger than any settings file (1 MiB).');
            return Promise.resolve();
        }
        return file.text().then((text) => {
            const read = InertialConfigImport.readDocument(text, this.sensor.nameModelNumber());
            if (read instanceof Error) {
                Utils.createGritterError('Failed to read file', Utils.escapeHtml(read.message));
                return;
            }
            this.file = read;
            this.details.empty().append(...[['Model', read.details.model], ['Serial Number', read.details.serial],
                                             ['Firmware Version', read.details.firmware]]
                .flatMap(([term, value]) => [jQuery('<dt></dt>').text(term), jQuery('<dd></dd>').text(value)]));
            this.selector.empty().append([...read.commands.keys()].map((id) => jQuery('<div class="checkbox"></div>')
                .append(jQuery('<label></label>').append(
                    jQuery('<input type="checkbox" class="config-import-command" checked>').attr('data-id', id),
                    ' ', inertialCommandName(id)))));
            this.button.prop('disabled', false);
        });
    }

    import() {
        if (!this.file) {
            return Promise.resolve();
        }
        this.button.prop('disabled', true);
        this.status.clear();
        const chosen = new Set(this.selector.find('.config-import-command:checked').toArray()
            .map((box) => Number(box.getAttribute('data-id'))));
        return this.sensor.api_supportedCommands().then((listed) => {
            const supported = new Set(listed);
            const commands = new Map([...this.file.commands].filter(([id]) => chosen.has(id) && supported.has(id)));
            const notSupported = [...this.file.commands.keys()].filter((id) => chosen.has(id) && !supported.has(id));
            return this.sensor.api_importConfigFile(commands).then((flags) => {
                const failed = [...flags].filter(([, accepted]) => !accepted).map(([id]) => inertialCommandName(id));
                InertialConfigImportExportStatus.notify(
                    this.status.show(failed, notSupported.map(inertialCommandName), [], flags.size));
            });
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

class InertialSaveStartupConfirmModal extends InertialSaveLoadConfirmModal {
    constructor() {
        super('Save as Startup Settings',
              'Are you sure you want to save current settings as startup settings?<br/>Current startup configuration will be lost.',
              'Save');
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
    constructor(parent, sensor) {
        this.sensor = sensor;
        const serialNote = '<br/>Current settings will be lost.<br/><br/>If the baud rate is changed, devices connected ' +
            'via serial will need to be re-added through the Add Device menu.';
        const button = (text, cls, run) => jQuery('<button type="button" class="btn btn-default"></button>')
            .addClass(cls).text(text).on('click', run);
        parent.append(jQuery('<div class="save-load-section"></div>').append(
            button('Save as Startup Settings', 'save-startup', () => this._run(new InertialSaveStartupConfirmModal(),
                () => sensor.api_saveSettingsAsStartup(), ['Saved Startup Settings',
                    'Successfully saved current settings as node startup settings.'], 'Failed to Save Startup Settings')),
            button('Load Startup Settings', 'load-startup', () => this._run(new InertialSaveLoadConfirmModal(
                'Load Startup Settings', `Are you sure you want to load startup settings?${serialNote}`, 'Load'),
            () => sensor._post('loadStartupSettings'), ['Loaded Startup Settings',
                'Successfully restored node to startup settings.'], 'Failed to Load Startup Settings')),
            button('Load Factory Default Settings', 'load-factory', () => this._run(new InertialSaveLoadConfirmModal(
                'Load Factory Default Settings', `Are you sure you want to load factory default settings?${serialNote}`, 'Load'),
            () => sensor._post('loadFactoryDefaultSettings'), ['Loaded Factory Default Settings',
                'Successfully restored node to factory default settings.'], 'Failed to Load Factory Default Settings'))));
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
    }

    beforeShow() {
        return this.sensor.api_idle().then(() => Utils.createGritterSuccess('Node Set to Idle',
                                                                         'The Node was set to idle for save/load settings.'));
    }

    showUI() {
        const grid = this.createOuterGrid();
        this.saveLoad = new InertialSaveLoadSettings(grid, this.sensor);
        this.exportSection = new InertialConfigExport(grid, this.sensor);
        this.importSection = new InertialConfigImport(grid, this.sensor);
    }
}
Object.freeze(InertialConfigImportExport);
