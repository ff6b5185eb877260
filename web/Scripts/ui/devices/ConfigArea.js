// The configuration area of the Devices tab: for the device picked in the device menu, a header (picture, name,
// information table, connection controls) over the options menu, or an option screen in the menu's place.
'use strict';

// The device picture, by model number, or the picture of its kind (the fallback) for a model without one: only
// pictures the program has are asked for.
class ConfigImage {
    constructor(parent) {
        this.element = jQuery('<img class="config-image" alt="">');
        jQuery(parent).append(this.element);
    }

    // A base station's model number names its picture by the model's name; anything else is a picture's name.
    static pictureName(key) {
        if (key === null || key === undefined) {
            return '';
        }
        const text = String(key);
        const models = typeof VEXA === 'object' && VEXA.WirelessModels ? VEXA.WirelessModels.BaseModel : null;
        const model = /^[0-9]+$/.test(text) && models ? models[Number(text)] : undefined;
        return typeof model === 'string' ? model : text;
    }

    static source(image, fallback = 'local') {
        const name = [image, fallback].map(ConfigImage.pictureName)
            .find((key) => ConfigImage.PICTURES.has(key)) || 'local';
        return `/img/devices/${name}.png`;
    }

    set(image, fallback = 'local') {
        this.element.attr('src', ConfigImage.source(image, fallback));
    }
}
// The pictures of res/img/devices (tools/images/make-images.py draws them): base stations by model, and one for
// each kind of device.
ConfigImage.PICTURES = new Set(['local', 'node', 'baseStation', 'kivoBase_101_analog', 'kivoBase_102_rs232',
                                'kivoBase_104_usb', 'kivoBase_200_legacy', 'kivoBase_200', 'kivoBase_200_extAntenna',
                                'kivoBase_mini', 'utz_104', 'kivo_1000', 'kivo_1500', 'kivo_2000']);
Object.freeze(ConfigImage);

// The header's title; editing hands the new text to the area's title handler when focus leaves.
class ConfigTitle {
    constructor(parent, onChange = null) {
        this.element = jQuery('<h2 class="config-title"></h2>');
        this.text = jQuery('<span class="config-title-text"></span>');
        this.editIcon = jQuery('<i class="glyphicon glyphicon-pencil config-title-edit"></i>').hide();
        this.element.append(this.text, ' ', this.editIcon);
        this.onChange = onChange;
        jQuery(parent).append(this.element);
        this.editIcon.on('click', () => this.edit());
    }

    set(text) {
        this.text.text(text);
    }

    showEdit(show) {
        this.editIcon.toggle(Boolean(show && this.onChange));
    }

    edit() {
        const input = jQuery('<input type="text" class="form-control config-title-input">').val(this.text.text());
        this.text.hide();
        this.element.prepend(input);
        input.trigger('focus').on('blur', () => {
            const value = String(input.val());
            input.remove();
            this.text.text(value).show();
            if (this.onChange) {
                this.onChange(value);
            }
        });
    }
}
Object.freeze(ConfigTitle);

// Label and value pairs; a value may be a list or an element (a progress bar).
class ConfigInfoTable {
    constructor(parent) {
        this.element = jQuery('<table class="table table-condensed config-info-table"><tbody></tbody></table>');
        jQuery(parent).append(this.element);
    }

    populate(table) {
        const body = this.element.find('tbody').empty();
        for (const [label, value] of Object.entries(table || {})) {
            const cell = jQuery('<td class="config-info-value"></td>');
            if (Array.isArray(value)) {
                cell.append(value.map((item) => jQuery('<div></div>').text(item)));
            } else if (value instanceof jQuery) {
                cell.append(value);
            } else {
                cell.text(value === undefined || value === null ? '' : String(value));
            }
            body.append(jQuery('<tr></tr>').append(jQuery('<th></th>').text(label), cell));
        }
    }
}
Object.freeze(ConfigInfoTable);

// Last communication, last known state and the connect button of a device with a connection of its own.
class ConnectionHeader {
    constructor(parent, area) {
        this.area = area;
        this.device = null;
        this.connected = false;
        this.element = jQuery('<div class="connection-header"></div>');
        this.lastComm = jQuery('<span class="last-communication">Unknown</span>');
        this.lastState = jQuery('<span class="last-known-state">Unknown</span>');
        this.button = jQuery('<button type="button" class="btn btn-default btn-sm connect-button">Disconnect</button>');
        this.element.append(jQuery('<div></div>').append('Last Communication: ', this.lastComm),
                            jQuery('<div></div>').append('Last Known State: ', this.lastState), this.button);
        jQuery(parent).append(this.element);
        this.button.on('click', () => this.toggleConnection());
    }

    static stateText(state) {
        const states = typeof VEXA !== 'undefined' && VEXA.DeviceState ? VEXA.DeviceState : {};
        const texts = new Map([[states.idle, 'Idle'], [states.sleep, 'Sleep'], [states.sampling, 'Sampling'],
                               [states.sampling_lostBeacon, 'Sampling - lost beacon'],
                               [states.sampling_inactive, 'Sampling - inactive (activity detect)']]);
        return state !== undefined && state !== null && texts.has(state) ? texts.get(state) : 'Unknown';
    }

    setConnected(connected) {
        this.connected = Boolean(connected);
        this.button.text(this.connected ? 'Disconnect' : 'Reconnect');
    }

    updateLastCommTime(time) {
        this.lastComm.text(time ? moment(time).fromNow() : 'Unknown');
    }

    updateLastKnownState(state) {
        this.lastState.text(ConnectionHeader.stateText(state));
    }

    toggleConnection() {
        const device = this.device;
        if (!device) {
            return Promise.resolve();
        }
        const request = this.connected ? device.api_inactivateConnection() : device.api_reactivateConnection();
        const connected = !this.connected;
        this.button.prop('disabled', true);
        return request.then(() => {
            this.setConnected(connected);
            this.area.deviceConnectionEvent(this.area.configDeviceName, connected);
        }, (error) => {
            if (error instanceof QuennixError) {
                error.showError();
            } else {
                console.error(error);
            }
        }).then(() => this.button.prop('disabled', false));
    }
}
Object.freeze(ConnectionHeader);

class ConfigHeader {
    constructor(area) {
        this.area = area;
        this.element = jQuery('#config_content section.content-header').empty();
        const picture = jQuery('<div class="config-header-image"></div>');
        const body = jQuery('<div class="config-header-body"></div>');
        this.element.append(picture, body);
        this.image = new ConfigImage(picture);
        this.title = new ConfigTitle(body, (text) => area.titleChanged(text));
        this.table = new ConfigInfoTable(body);
        this.connection = new ConnectionHeader(body, area);
        this.spinner = jQuery('<div class="config-header-spinner"><span class="glyphicon glyphicon-refresh"></span></div>').hide();
        this.retryButton = jQuery('<button type="button" class="btn btn-default btn-sm retry-button">Retry</button>').hide();
        body.append(this.spinner, this.retryButton);
        this.device = null;
        this.connected = true;
        this.updateTimer = null;
        this.updateGeneration = 0;
        this.refreshSelector = null;
        this.cleaned = false;
        this.optionsMenuMode = true;
    }

    populate(title, image, table) {
        this.title.set(title);
        const [picture, fallback] = Array.isArray(image) ? image : [image, 'local'];
        this.image.set(picture, fallback);
        this.table.populate(table);
    }

    setDevice(device) {
        this.device = device;
        this.connection.device = device;
        this.connection.element.toggle(Boolean(device && typeof device.api_inactivateConnection === 'function'));
    }

    setOptionsMenuMode(on) {
        this.optionsMenuMode = on;
        this.element.toggleClass('options-menu-mode', on);
    }

    // Runs `fn` now and again 5 s after each run has ended, so that slow runs never overlap; only while connected,
    // ignoring its errors, until the header is cleaned.
    setUpdateLoop(fn) {
        clearTimeout(this.updateTimer);
        const generation = ++this.updateGeneration;
        const run = () => {
            const ran = this.connected ? Promise.resolve().then(fn).catch(() => {}) : Promise.resolve();
            ran.then(() => {
                if (generation === this.updateGeneration) {
                    this.updateTimer = setTimeout(run, ConfigHeader.UPDATE_MS);
                }
            });
        };
        run();
    }

    setConnected(connected) {
        this.connected = Boolean(connected);
        this.connection.setConnected(connected);
        this.element.toggleClass('disconnected', !this.connected);
    }

    enableConnectionControls(enable) {
        this.connection.button.prop('disabled', !enable);
    }

    updateLastCommTime(time) {
        this.connection.updateLastCommTime(time);
    }

    updateLastKnownState(state) {
        this.connection.updateLastKnownState(state);
    }

    hideEdit() {
        this.title.showEdit(false);
    }

    setTitle(text) {
        this.title.set(text);
    }

    showRetryBtn(callback) {
        this.retryButton.off('click').on('click', () => callback()).show();
    }

    hideRetryBtn() {
        this.retryButton.hide();
    }

    showSpinner() {
        this.spinner.show();
    }

    hideSpinner(duration = 200) {
        this.spinner.fadeOut(duration);
    }

    loadFail(retry) {
        this.hideSpinner();
        if (this.connected) {
            this.showRetryBtn(retry);
        }
    }

    enableRefreshOption(fn) {
        this.disableRefreshOption();
        // A screen left while it loaded ends its load on this header after another device's header has replaced
        // it: its menu would sit on the new header's picture and refresh the device no longer shown.
        if (this.cleaned) {
            return;
        }
        this.refreshSelector = '#config_content section.content-header .config-header-image';
        context.attach(this.refreshSelector, [{ text: 'Refresh info (clear cache)', action: fn }]);
    }

    disableRefreshOption() {
        if (this.refreshSelector) {
            context.destroy(this.refreshSelector);
            this.refreshSelector = null;
        }
    }

    clean() {
        this.cleaned = true;
        clearTimeout(this.updateTimer);
        this.updateGeneration += 1;
        this.disableRefreshOption();
        this.element.empty();
    }
}
ConfigHeader.UPDATE_MS = 5000;
Object.freeze(ConfigHeader);

class ConfigArea {
    constructor(selector) {
        this.element = jQuery(selector);
        this.header = null;
        this.childConfig = null;
        this.deviceView = null; // the device's own view, under the screens opened from its menu
        this.loadingScreen = null; // the screen of childConfig while it loads
        this.menu = null;
        this.deviceBreadcrumb = null;
        this.visible = false;
        this.configDeviceName = null;
        this.configParentName = null; // the device of the menu whose screen or whose part's screen is shown
        this.confirmResolve = null;
        this.confirmReject = null;
        this.confirmDialog = null;
        Object.seal(this);
    }

    get headerSection() {
        return this.element.children('section.content-header');
    }

    get menuSection() {
        return this.element.children('section.config-menu');
    }

    get windowSection() {
        return this.element.children('section.config-window');
    }

    // Closes what is shown (the user may choose to stay: then this rejects), then builds the header, the menu and
    // the device's own view.
    launch(type, name, parentCrumb, options = {}) {
        return this.purgeConfigObjects().then(() => {
            this.deviceBreadcrumb = parentCrumb;
            this.header = new ConfigHeader(this);
            this.menu = new ConfigMenu(this, parentCrumb);
            this.headerSection.show();
            this.menuSection.show();
            this.windowSection.hide();
            this.header.setOptionsMenuMode(true);
            this.visible = true;
            this.configDeviceName = name;
            this.configParentName = options.deviceName || name;
            this.childConfig = this.createView(type, name, options);
            this.deviceView = this.childConfig;
            if (this.childConfig) {
                return this.childConfig.initialize(false);
            }
            return undefined;
        });
    }

    createView(type, name, options) {
        const hierarchy = quennix.deviceHierarchy;
        const device = hierarchy[options.deviceName] || hierarchy.local;
        const view = (className) => ConfigArea.pageClass(ConfigArea.VIEWS[className]);
        const sensor = options.sensorName ? hierarchy.local.sensors[options.sensorName] || device.sensors[options.sensorName]
            : null;
        let ViewClass = null;
        let subject = null;
        switch (type) {
        case 'device':
            return new DeviceConfig(this.header, this.menu, name);
        case 'wirelessNode':
            ViewClass = view('WirelessNodeOptions');
            return ViewClass && sensor ? new ViewClass(this.header, this.menu, sensor,
                                                      hierarchy.local.baseStations[options.baseStationName]) : null;
        case 'baseStation':
            ViewClass = view('BaseStationOptions');
            subject = hierarchy.local.baseStations[name];
            if (ViewClass && subject) {
                this.header.hideEdit();
                return new ViewClass(this.header, this.menu, subject);
            }
            return null;
        case 'inertialNode':
            ViewClass = view('InertialOptions');
            break;
        case 'displacementNode':
            ViewClass = view('DisplacementOptions');
            break;
        case 'rtkDevice':
            ViewClass = view('RTKOptions');
            break;
        default:
            return null;
        }
        return ViewClass && sensor ? new ViewClass(this.header, this.menu, sensor) : null;
    }

    // The child may ask the user whether to leave; a refusal rejects and keeps everything as it is.
    purgeConfigObjects() {
        const child = this.childConfig;
        // A screen still loading shows nothing the user could have changed yet.
        const asked = child && child !== this.loadingScreen && typeof child.beforeClose === 'function'
            ? Promise.resolve(child.beforeClose((...args) => this.showConfirmModal(...args))) : Promise.resolve();
        return asked.then(() => {
            Utils.clean([this.childConfig, this.header, this.menu]);
            this.childConfig = null;
            this.deviceView = null;
            this.header = null;
            this.menu = null;
        });
    }

    // A tile that opens a screen: the tile animates while the screen builds; the tiles are locked meanwhile.
    optionClick(tile, ScreenClass, ...screenArguments) {
        const menu = this.menu;
        tile.startLoadingAnim();
        menu.disableBtnsForLoad();
        return this.changeArea(ScreenClass, ...screenArguments).catch((error) => {
            if (error) {
                console.error(error);
            }
        }).then(() => {
            tile.stopLoadingAnim();
            // Only this screen's own tiles: those of a device shown meanwhile follow that device's load.
            if (this.menu === menu) {
                menu.reenableBtnsAfterLoad();
            }
        });
    }

    changeArea(ScreenClass, ...screenArguments) {
        const previous = this.childConfig;
        const screen = new ScreenClass(this.windowSection, ...screenArguments);
        const crumbs = [new BreadCrumb('Devices', () => this.clearActiveSensor()), this.deviceBreadcrumb];
        this.childConfig = screen;
        this.loadingScreen = screen;
        const loaded = () => {
            if (this.loadingScreen === screen) {
                this.loadingScreen = null;
            }
        };
        // Left while it loaded (the device menu cleaned it and showed another device): the menu and window now
        // belong to what the user went to, so nothing more of it is built there.
        const unlessLeft = (step) => () => (this.childConfig === screen ? step() : undefined);
        return Promise.resolve()
            .then(() => screen.beforeShow())
            .then(unlessLeft(() => screen.showUI()))
            .then(unlessLeft(() => screen.showTitleBar(crumbs)))
            .then(unlessLeft(() => screen.afterShow()))
            .then(() => {
                loaded();
                if (this.childConfig !== screen) {
                    return;
                }
                if (previous && previous !== screen && previous instanceof OptionScreen) {
                    previous.clean();
                }
                this.header.setOptionsMenuMode(false);
                this.menu.hide();
                this.windowSection.show();
                // A scrolling table made while the section was hidden measured its header at no width.
                if (jQuery.fn.dataTable && typeof jQuery.fn.dataTable.tables === 'function') {
                    jQuery.fn.dataTable.tables({ visible: true, api: true }).columns.adjust();
                }
            }, (error) => {
                loaded();
                if (this.childConfig !== screen) {
                    return;
                }
                screen.clean();
                this.childConfig = previous;
                throw error;
            });
    }

    deviceConnectionEvent(deviceName, connected) {
        if (!this.visible || deviceName !== this.configDeviceName || !this.menu) {
            return;
        }
        if (connected) {
            this.menu.reenableBtnsAfterLoad();
            const child = this.childConfig;
            if (child && typeof child.initialize === 'function') {
                const BaseView = ConfigArea.pageClass(ConfigArea.VIEWS.BaseStationOptions);
                if (BaseView && child instanceof BaseView) {
                    this.header.hideEdit();
                }
                Promise.resolve(child.initialize(false)).catch((error) => console.error(error));
            }
        } else {
            this.menu.disableBtnsForLoad();
        }
        this.header.setConnected(connected);
        // Under a screen the header shows what the device's view read last: it reads the connection again.
        const view = this.deviceView;
        if (view && view !== this.childConfig && typeof view.refreshHeader === 'function') {
            Promise.resolve(view.refreshHeader()).catch((error) => console.error(error));
        }
        // A reconnected view loads anew (above); one that lost its device, or a screen without a load of its own
        // that got it back, is told.
        const child = this.childConfig;
        if (child && typeof child.connectionChanged === 'function' &&
            (!connected || typeof child.initialize !== 'function')) {
            child.connectionChanged(connected);
        }
    }

    titleChanged(text) {
        const child = this.childConfig;
        if (child && typeof child.titleChanged === 'function') {
            child.titleChanged(text);
        }
    }

    // A static dialog: resolves on the first button, rejects on the second.
    showConfirmModal(title, content, okText = 'OK', cancelText = 'Cancel') {
        return new Promise((resolve, reject) => {
            this.confirmResolve = resolve;
            this.confirmReject = reject;
            const dialog = jQuery(`<div class="modal fade config-confirm" tabindex="-1" role="dialog">
                <div class="modal-dialog"><div class="modal-content">
                <div class="modal-header"><h4 class="modal-title"></h4></div>
                <div class="modal-body"></div>
                <div class="modal-footer"><button type="button" class="btn btn-default confirm-cancel"></button>
                <button type="button" class="btn btn-primary confirm-ok"></button></div></div></div></div>`);
            dialog.find('.modal-title').text(title);
            dialog.find('.modal-body').append(content);
            dialog.find('.confirm-ok').text(okText).on('click', () => this._closeConfirm(true));
            dialog.find('.confirm-cancel').text(cancelText).on('click', () => this._closeConfirm(false));
            this.confirmDialog = dialog;
            jQuery('body').append(dialog);
            dialog.modal({ backdrop: 'static', keyboard: false });
        });
    }

    _closeConfirm(ok) {
        const [resolve, reject, dialog] = [this.confirmResolve, this.confirmReject, this.confirmDialog];
        this.confirmResolve = this.confirmReject = this.confirmDialog = null;
        if (dialog) {
            dialog.on('hidden.bs.modal', () => dialog.remove()).modal('hide');
        }
        if (ok) {
            resolve();
        } else {
            reject();
        }
    }

    clearActiveSensor() {
        return this.purgeConfigObjects().then(() => {
            this.hide();
            quennix.deviceMenu.clearActiveMenuItem();
        }, () => {});
    }

    // Hiding drops what was shown (its timers stop with it): the device list is being rebuilt.
    hide() {
        Utils.clean([this.childConfig, this.header, this.menu]);
        this.childConfig = null;
        this.header = null;
        this.menu = null;
        this.element.children('section').hide();
        this.visible = false;
        this.configDeviceName = null;
        this.configParentName = null;
    }

    showsDevice(deviceName) {
        return this.visible && this.configParentName === deviceName;
    }

    clean() {
        this.hide();
    }
}
// A class of a page file that may not be loaded yet (later pages add them), or null.
ConfigArea.pageClass = (lookup) => {
    try {
        const found = lookup ? lookup() : null;
        return typeof found === 'function' ? found : null;
    } catch (error) {
        if (error instanceof ReferenceError) {
            return null;
        }
        throw error;
    }
};
// The device views, by the class names of their pages.
ConfigArea.VIEWS = Object.freeze({
    WirelessNodeOptions: () => WirelessNodeOptions,
    BaseStationOptions: () => BaseStationOptions,
    InertialOptions: () => InertialOptions,
    DisplacementOptions: () => DisplacementOptions,
    RTKOptions: () => RTKOptions,
});
Object.freeze(ConfigArea);
