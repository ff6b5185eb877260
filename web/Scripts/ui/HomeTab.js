// The home tab: the table of the user's data repositories (each holds a device list, dashboards and sampled data)
// with the dialogs that create, import, activate, locate and delete them. The backend work goes through the
// application object's repository calls; making a repository active rebuilds the page for it.
'use strict';

class HomeTab {
    constructor() {
        this.reposTableBody = jQuery('#data-repos tbody');
        this.dataReposTable = jQuery('#data-repos').DataTable({
            scrollY: '291px',
            scrollCollapse: true,
            paging: false,
            searching: false,
            info: false,
            order: [],
            language: { emptyTable: 'No Data Repositories Found' },
            columnDefs: [{ orderable: false, targets: [0, 4, 5] }, { type: 'date', targets: [2, 3] }],
        });
        this.dataRepos = new Map();
        this.currentDataRepo = null;
        this.modalDialog = null;
        Object.seal(this);

        jQuery('#home-link').on('shown.bs.tab', () => this.onShow()).on('hidden.bs.tab', () => this.onHide());
        jQuery('#new-data-repo-btn').on('click', () => this.showNewDataRepoModal());
        jQuery('#import-data-repo-btn').on('click', () => this.showImportDataRepoModal());
        Popover.addClickTop(jQuery('.home-title .icon'), `${HomeTab.TEXT.about}<br>${HomeTab.TEXT.usage}`, false,
                            'md-large');
    }

    // ---- The table ----

    onShow() {
        const body = this.reposTableBody;
        body.block({ message: '<h4>Processing</h4>', css: { border: '3px solid #a00' } });
        body.find('.qn-popover-target').each((index, cell) => Popover.clear(cell));
        this.dataReposTable.clear().draw();
        return Promise.all([quennix.api_fetchDataRepos(), quennix.api_getDataRepo()])
            .then(([repositories, current]) => {
                this.dataRepos = repositories;
                this.currentDataRepo = current;
                for (const repository of repositories.values()) {
                    if (!repository.toDelete) {
                        this.dataReposTable.row.add(this._row(repository));
                    }
                }
                this.dataReposTable.draw();
                this.dataReposTable.columns.adjust();
            })
            .catch((error) => HomeTab.showFailure(error))
            .then(() => body.unblock());
    }

    onHide() {}

    static _date(date) {
        return strftime('%Y/%m/%d %X', date);
    }

    static _icon(glyph) {
        return jQuery('<i class="icon"></i>').addClass(glyph);
    }

    _row(repository) {
        const active = repository.id === this.currentDataRepo;
        const row = jQuery('<tr></tr>').attr('data-repo-id', repository.id).toggleClass('active-repo', active);
        const cells = [0, 1, 2, 3, 4, 5].map(() => jQuery('<td></td>'));
        row.append(cells);

        if (active) {
            cells[0].append(HomeTab._icon('icon-checkbox-checked'));
        } else if (repository.missing) {
            const missing = HomeTab._icon('icon-warning color-vantor-red').addClass('repo-missing');
            Popover.addHoverTop(missing, `The ${Utils.escapeHtml(repository.name)} Repository is missing. ` +
                                         'Click to find it.', true);
            cells[0].append(missing);
        } else {
            cells[0].append(HomeTab._icon('icon-checkbox-unchecked'));
        }
        if (!active) {
            cells[0].addClass('repo-select').on('click', () => (repository.missing ? this.showFindDataRepoModal(repository)
                                                                            : this.showChangeDataRepoModal(repository)));
        }

        const name = jQuery('<span class="repo-name"></span>').text(repository.name);
        Popover.addHoverTop(name, Utils.escapeHtml(repository.path));
        cells[1].append(name);
        cells[2].text(HomeTab._date(repository.creation));
        cells[3].text(HomeTab._date(repository.used));

        if (repository.missing) {
            const find = HomeTab._icon('icon-search').addClass('repo-find');
            find.on('click', () => this.showFindDataRepoModal(repository));
            cells[4].append(find);
        } else {
            const open = HomeTab._icon('icon-folder-open').addClass('repo-open');
            Popover.addHoverTop(open, 'Open with Explorer');
            open.on('click', () => quennix.api_externalUrl(repository.path).catch((error) => HomeTab.showFailure(error)));
            cells[4].append(open);
        }
        if (!active) {
            const remove = HomeTab._icon('icon-trash').addClass('repo-delete');
            Popover.addHoverTop(remove, 'Delete Repository');
            cells[5].append(remove).on('click', () => this.showDeleteDataRepoModal(repository));
        }
        return row[0];
    }

    // Refused before anything is touched while this page upgrades a device's firmware (the backend refuses it from
    // any window as well).
    static _refuseDuringUpgrade(action) {
        const text = `A firmware upgrade is running. Wait for it to end before you ${action}: an upgrade cut short ` +
                     'can leave the device without firmware.';
        jQuery.gritter.add({ title: 'Data Repo Failure', text: Utils.escapeHtml(text), class_name: 'danger',
                             time: HomeTab.FAILURE_DISPLAY_MS });
        return Promise.reject(new Error(text));
    }

    static showFailure(error) {
        console.error(error);
        const message = error && error.message !== undefined ? error.message : String(error);
        jQuery.gritter.add({ title: 'Data Repo Failure', text: Utils.escapeHtml(message), class_name: 'danger',
                             time: HomeTab.FAILURE_DISPLAY_MS });
    }

    // ---- Dialogs ----

    // A modal dialog with a static backdrop, removed once hidden. `confirm.run` does the work and resolves when
    // the dialog may close; while it runs the confirm button shows its progress and the others are disabled.
    _showModal({ title, body, confirm, cancelLabel = 'Cancel', modalClass }) {
        const dialog = jQuery('<div class="modal fade data-repo-modal" tabindex="-1" role="dialog"></div>')
            .addClass(modalClass);
        const content = jQuery('<div class="modal-content"></div>');
        dialog.append(jQuery('<div class="modal-dialog" role="document"></div>').append(content));
        const close = jQuery('<button type="button" class="close" data-dismiss="modal">&times;</button>');
        content.append(jQuery('<div class="modal-header"></div>').append(close,
            jQuery('<h4 class="modal-title"></h4>').text(title)));
        const bodyElement = jQuery('<div class="modal-body"></div>');
        bodyElement.append(jQuery('<p></p>').text(HomeTab.TEXT.about), body);
        content.append(bodyElement);
        const cancel = jQuery('<button type="button" class="btn btn-default modal-cancel" data-dismiss="modal"></button>')
            .text(cancelLabel);
        const ok = jQuery('<button type="button" class="btn ladda-button modal-confirm" data-style="expand-right">' +
                          '<span class="ladda-label"></span></button>').addClass(confirm.classes || 'btn-vantor-teal');
        ok.find('.ladda-label').append(confirm.label);
        content.append(jQuery('<div class="modal-footer"></div>').append(cancel, ok));

        const progress = Ladda.create(ok[0]);
        ok.on('click', () => {
            progress.start();
            cancel.prop('disabled', true);
            close.prop('disabled', true);
            Promise.resolve().then(() => confirm.run()).then(() => {
                progress.stop();
                dialog.modal('hide');
            }, (error) => {
                progress.stop();
                cancel.prop('disabled', false);
                close.prop('disabled', false);
                if (confirm.closeOnFailure) {
                    dialog.modal('hide');
                }
                return error;
            });
        });
        dialog.on('hidden.bs.modal', () => {
            progress.remove();
            dialog.find('.qn-popover-target').each((index, element) => Popover.clear(element));
            dialog.remove();
            if (this.modalDialog === dialog) {
                this.modalDialog = null;
            }
        });
        this.modalDialog = dialog;
        jQuery('body').append(dialog);
        dialog.modal({ backdrop: 'static', show: true });
        return { dialog, ok, body: bodyElement };
    }

    // A shown folder path with its chooser button; "Default Directory" stands for the backend's default folder.
    static _pathField(initialPath, buttonLabel) {
        const path = jQuery('<span class="repo-path selectableText"></span>').text(initialPath).attr('title', initialPath);
        const button = jQuery('<button type="button" class="btn btn-default btn-sm repo-browse"></button>')
            .text(buttonLabel);
        const field = jQuery('<div class="repo-path-field"></div>').append(jQuery('<label>Path:</label>'), path, button);
        return { field, path, button };
    }

    static _pathToSend(pathElement) {
        const shown = pathElement.text();
        return shown === HomeTab.DEFAULT_DIRECTORY ? HomeTab.DEFAULT_MARKER : shown;
    }

    // Opens the folder dialog for `kind`; a chosen folder replaces the shown path (and its hover text) and is
    // returned, a cancelled dialog changes nothing and gives null.
    changePath(kind, pathElement) {
        const [title, okLabel] = HomeTab.FOLDER_DIALOGS[kind];
        return quennix.api_folderPickerDialog(title, okLabel).then((reply) => {
            if (reply.canceled) {
                return null;
            }
            pathElement.text(reply.folderPath).attr('title', reply.folderPath);
            return reply.folderPath;
        }).catch((error) => {
            HomeTab.showFailure(error);
            return null;
        });
    }

    // Resolves with the name as it is stored, without blanks at either end, or marks the field with the reason it
    // cannot be and rejects: names that differ only in such blanks read the same in the table and the dialogs.
    _checkedName(input) {
        const name = input.val().trim();
        const taken = [...this.dataRepos.values()].some((repository) => !repository.toDelete &&
                                                                        repository.name.trim() === name);
        const problem = name === '' ? 'A data repository name is required.'
            : taken ? `A data repository named ${name} already exists.` : null;
        if (problem !== null) {
            input.invalidate(problem);
            return Promise.reject(new Error(problem));
        }
        input.validate();
        return Promise.resolve(name);
    }

    // The import and new dialogs: `call` (name, path to send) adds the repository, which then becomes active.
    _addRepository(call, nameInput, pathElement) {
        return this._checkedName(nameInput)
            .then((name) => HomeTab._guard(call(name, HomeTab._pathToSend(pathElement))))
            .then((id) => this.makeDataRepoActive(id));
    }

    static _nameInput(holder) {
        const input = new QnInput(holder, { label: 'Name', classes: 'repo-name-input', createErrorElement: true });
        // A changed name is checked again at the next confirm; until then it carries no old verdict.
        input.input.on('input', () => input.validate());
        return input;
    }

    // Runs a repository call; a failure is shown and passed on, so that the chain stops.
    static _guard(promise) {
        return promise.catch((error) => {
            HomeTab.showFailure(error);
            throw error;
        });
    }

    showChangeDataRepoModal(repository) {
        const body = [jQuery('<p></p>').text(HomeTab.TEXT.changeWarning),
                      jQuery('<p></p>').text('Are you sure you wish to continue?')];
        return this._showModal({
            title: 'Change Active Data Repository',
            body: body,
            modalClass: 'change-data-repo',
            cancelLabel: 'No, Cancel',
            confirm: {
                label: 'Yes, Change Data Repositories',
                closeOnFailure: true,
                run: () => this.makeDataRepoActive(repository.id),
            },
        });
    }

    showDeleteDataRepoModal(repository) {
        const checkboxHolder = jQuery('<div class="repo-delete-confirm"></div>');
        const body = [
            jQuery('<p class="text-warning"></p>').append(
                jQuery('<b></b>').text('Warning: You are about to delete the following Data Repository:')),
            jQuery('<p class="repo-delete-name"></p>').append(jQuery('<b></b>').text(repository.name)),
            jQuery('<p></p>').text('This operation cannot be undone, and your data in this Repository will be lost.'),
            checkboxHolder,
        ];
        const shown = this._showModal({
            title: 'Delete Data Repository',
            body: body,
            modalClass: 'delete-data-repo',
            confirm: {
                label: [HomeTab._icon('icon-trash'), ' Delete this Data Repository'],
                classes: 'btn-vantor-red',
                run: () => HomeTab._guard(quennix.api_deleteDataRepo(repository.id)).then(() => this.onShow()),
            },
        });
        shown.ok.prop('disabled', true);
        new QnCheckbox(checkboxHolder, {
            label: 'I want to delete my Data Repository.',
            checked: false,
            onChange: (checked) => shown.ok.prop('disabled', !checked),
        });
        return shown;
    }

    showFindDataRepoModal(repository) {
        const path = HomeTab._pathField(repository.path, 'Find Repository');
        const body = [
            ...HomeTab.TEXT.find.map((text) => jQuery('<p></p>').text(text)),
            jQuery('<div class="repo-name-field"></div>').append(jQuery('<label>Name:</label>'),
                                                               jQuery('<span></span>').text(repository.name)),
            path.field,
        ];
        path.button.on('click', () => this.changePath('find', path.path));
        return this._showModal({
            title: 'Find Data Repository',
            body: body,
            modalClass: 'find-data-repo',
            confirm: {
                label: 'Update Repository',
                run: () => HomeTab._guard(quennix.api_updateDataRepo(repository.id, path.path.text()))
                    .then(() => this.onShow()),
            },
        });
    }

    showImportDataRepoModal() {
        const nameHolder = jQuery('<div class="repo-name-field"></div>');
        const path = HomeTab._pathField(HomeTab.DEFAULT_DIRECTORY, 'Find Repository');
        const body = [nameHolder, path.field];
        const name = HomeTab._nameInput(nameHolder);
        path.button.on('click', () => this.changePath('import', path.path).then((chosen) => {
            if (chosen !== null) {
                name.val(Utils.filenameFromPath(chosen));
            }
        }));
        return this._showModal({
            title: 'Import Data Repository',
            body: body,
            modalClass: 'import-data-repo',
            confirm: {
                label: 'Import Repository',
                run: () => this._addRepository((checked, folder) => quennix.api_importDataRepo(checked, folder), name,
                                               path.path),
            },
        });
    }

    showNewDataRepoModal() {
        const nameHolder = jQuery('<div class="repo-name-field"></div>');
        const path = HomeTab._pathField(HomeTab.DEFAULT_DIRECTORY, 'Browse...');
        const body = [jQuery('<p></p>').text('The new Data Repository will become the Active Data Repository.'),
                      jQuery('<p></p>').text('All incoming data will be stored in the new location.'),
                      nameHolder, path.field];
        const name = HomeTab._nameInput(nameHolder);
        path.button.on('click', () => this.changePath('new', path.path));
        const shown = this._showModal({
            title: 'Create New Data Repository',
            body: body,
            modalClass: 'new-data-repo',
            confirm: {
                label: 'Create New Repository',
                run: () => this._addRepository((checked, folder) => quennix.api_createDataRepo(checked, folder), name,
                                               path.path),
            },
        });
        shown.dialog.on('shown.bs.modal', () => name.focus());
        return shown;
    }

    // ---- Switching ----

    static closePopouts() {
        for (const collection of quennix.popoutCollections) {
            for (const key of Object.keys(collection)) {
                const popout = collection[key];
                if (popout && typeof popout.close === 'function') {
                    popout.close();
                }
                if (collection[key] === popout) {
                    delete collection[key];
                }
            }
        }
    }

    // Saves the page's state into the repository in use, switches the backend to `id`, initialises it and
    // rebuilds the page for it. A failure is shown and rejects before the page is rebuilt.
    makeDataRepoActive(id) {
        if (quennix.runningUpgrade) {
            return HomeTab._refuseDuringUpgrade('switch data repositories');
        }
        HomeTab.closePopouts();
        quennix.deviceMenu.stopUpdateSensors();
        // A save still waiting must not land in the next repository.
        quennix.cancelPendingSaves();
        let switched = false;
        return HomeTab._saveBeforeLeaving(() => quennix.api_setDashboardState())
            .then(() => HomeTab._saveBeforeLeaving(() => quennix.api_setDeviceHierarchyState()))
            .then(() => quennix.cumulix.changeRepoTearDown())
            .then(() => {
                switched = true;
                return quennix.api_switchDataRepo(id);
            })
            .then(() => quennix.initBackend())
            .then(() => this.onShow())
            .then(() => this.rebuildPage())
            .catch((error) => {
                HomeTab.showFailure(error);
                this._recover(switched);
                throw error;
            });
    }

    // A state that the repository being left cannot store (its disk is full: the backend keeps it for later and
    // says so) is no reason to stay in it; any other failure stops the switch.
    static _saveBeforeLeaving(save) {
        return save().catch((error) => {
            if (!(error instanceof QuennixError) || error.apiErrorCode !== QuennixError.API_ERROR_CODES.FileSystem) {
                throw error;
            }
            Utils.createGritterWarning(HomeTab.NOT_STORED_TITLE, Utils.escapeHtml(error.message));
        });
    }

    // After a failed switch the page goes on with whichever repository the backend holds as current.
    _recover(switched) {
        const restart = switched ? quennix.initBackend().then(() => this.onShow()) : Promise.resolve();
        restart.then(() => quennix.deviceMenu.updateSensors()).catch((error) => console.error(error));
    }

    rebuildPage() {
        const menu = quennix.deviceMenu;
        quennix.dataWidgetArea.clearChannelTree();
        menu.removeDevice(quennix.deviceHierarchy.local);
        const local = new Device('local', true);
        quennix.deviceHierarchy.local = local;
        menu.addDevice(local);
        return local.initFromBackend()
            .then(() => {
                quennix.hideConfigArea();
                return quennix.api_fetchDeviceHierarchyState();
            })
            .then((state) => quennix.processDeviceHierarchyState(state))
            .then(() => quennix.cumulix.changeRepoReinit())
            .then(() => quennix.api_fetchDashboardState())
            .then((dashboards) => quennix.dataWidgetArea.fromJSON(dashboards))
            .then(() => {
                menu.clearNewMarks();
                return menu.updateSensors();
            })
            .then(() => {
                quennix.enumerateDevices();
            });
    }

    clean() {
        if (this.modalDialog) {
            this.modalDialog.modal('hide');
        }
        jQuery('#home-link').off('shown.bs.tab hidden.bs.tab');
        jQuery('#new-data-repo-btn, #import-data-repo-btn').off('click');
        Popover.clear(jQuery('.home-title .icon'));
    }
}

HomeTab.FAILURE_DISPLAY_MS = 5000;
HomeTab.NOT_STORED_TITLE = 'Not Stored';
HomeTab.DEFAULT_DIRECTORY = 'Default Directory';
HomeTab.DEFAULT_MARKER = '<:>Default<:>';
HomeTab.TEXT = Object.freeze({
    about: 'A Data Repository consists of your Device List, Dashboards, and Sensor data.',
    usage: 'Use Data Repositories to separate your data as needed. All incoming data will be collected and stored ' +
           'in the current active Repository.',
    changeWarning: 'After changing the Active Data Repository, incoming data will be stored in the new location.',
    find: Object.freeze([
        'The known path for this repository is no longer available.  If the repository has moved press the Find ' +
            'Repository button to update its known location.',
        'The current Data Repository will remain as the Active Data Repository.',
        'Only update a missing repository if you are sure of its location. If the repository has been deleted, ' +
            'instead use the delete repository option to remove it from Quennix.',
        'A repository made by another version of Quennix is not converted by this one: open it with that version.',
    ]),
});
// Title and OK label of the folder dialog, by the dialog that opens it.
HomeTab.FOLDER_DIALOGS = Object.freeze({
    find: Object.freeze(['Find Missing Data Repo', 'Update Repo location']),
    import: Object.freeze(['Import Data Repo', 'Import']),
    new: Object.freeze(['Choose the Data Repository Root Directory', 'Use as Root Directory']),
});
Object.freeze(HomeTab);
