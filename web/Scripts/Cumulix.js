// The cloud service account of the page, `quennix.cumulix`: the sign-in form (two-factor included), the account's
// devices beside the local ones with their sensors and channels, the base stations among them registered with the
// backend, the periodic refresh of cloud streams shown in widgets, and the e-mail and phone-number helpers of the
// cloud forms. The program keeps the session: the page's calls carry no cookie of their own, and a call that
// never reached the service comes back as a 502 marked with X-Cloud-Failure and the cause in its JSON.
'use strict';

class Cumulix {
    constructor() {
        this._authenticated = false;
        this._twoFactorMode = false;
        this.loggedInUser = null;
        const find = (selector) => (typeof jQuery === 'function' ? jQuery(selector) : null);
        this.loginForm = find('#qnLogin');
        this.emailPass = find('#qnLoginEmailPass');
        this.twoFactorGroup = find('#twoFactorGroup');
        this.signupText = find('#signupText');
        this.usernameInput = find('#qnLogin .username');
        this.passwordInput = find('#qnLogin .password');
        this.tokenInput = find('#qnLogin .twoFactor');
        this.signInButton = Cumulix._progressButton(find('#qnLogin #signinButton'));
        this.signOutButton = Cumulix._progressButton(find('#qnLogin #signoutButton'));
        this.alert = find('#qnLogin .alert');
        this.qnDevices = {};
        this.activeStreams = new Map();
        this.cloudRefresh = null;
        this.refreshHandler = () => this.refreshStreams();
        this.config = cloudConfig;
        this.username = null;
        this.admin = false;
        this.support = false;
        this.calvex = false;
        this.two_factor = false;
        this.registered = false;
        this.offline_billing = false;
        this.public_billing_key = null;
        this.account_code = null;
        this.billing_end = null;
        this.custom_planID = null;
        this.viewAs = null;
        this.viewAsLocked = true;
        this.viewTransitionLock = false;
        Object.seal(this);
        this._bindForm();
    }

    static _progressButton(element) {
        if (!element || element.length === 0) {
            return null;
        }
        return { element: element, progress: typeof Ladda === 'object' ? Ladda.create(element[0]) : null };
    }

    static _spin(button, on) {
        if (button && button.progress) {
            if (on) {
                button.progress.start();
            } else {
                button.progress.stop();
            }
        }
    }

    get hasForm() {
        return this.loginForm !== null && this.loginForm.length > 0;
    }

    _bindForm() {
        if (!this.hasForm) {
            return;
        }
        this.loginForm.on('submit', (event) => {
            event.preventDefault();
            this.signIn();
        });
        this.signOutButton.element.on('click', () => this.logOut());
    }

    // ---- Form state ----

    get authenticated() {
        return this._authenticated;
    }

    set authenticated(value) {
        this._authenticated = Boolean(value);
        if (!this._authenticated) {
            this.loggedInUser = null;
        }
        if (!this.hasForm) {
            return;
        }
        if (this._authenticated) {
            this.signupText.hide();
            this.usernameInput.val(this.loggedInUser).prop('disabled', true);
            this.passwordInput.prop('disabled', true);
            this.signInButton.element.prop('disabled', true).hide();
            this.signOutButton.element.show();
        } else {
            // What the form said while signed in is no longer true; a failure says its own after this.
            this.alert.hide().empty();
            this.emailPass.show();
            this.signupText.show();
            this.usernameInput.prop('disabled', false);
            this.passwordInput.prop('disabled', false);
            this.signInButton.element.prop('disabled', false).show();
            this.signOutButton.element.hide();
        }
    }

    get twoFactorMode() {
        return this._twoFactorMode;
    }

    set twoFactorMode(value) {
        this._twoFactorMode = Boolean(value);
        if (!this.hasForm) {
            return;
        }
        if (this._twoFactorMode) {
            this.alert.hide();
            this.emailPass.hide();
            this.twoFactorGroup.show();
            this.tokenInput.trigger('focus');
        } else {
            this.tokenInput.val('');
            this.twoFactorGroup.hide();
            this.emailPass.show();
        }
    }

    // A message of the form; a cause, when there is one, goes on its own line below it.
    showAlert(kind, text, cause = null) {
        if (!this.hasForm) {
            return;
        }
        this.alert.removeClass('alert-danger alert-success').addClass(kind === 'success' ? 'alert-success'
            : 'alert-danger');
        this.alert.empty().append(jQuery('<div class="alert-text"></div>').text(text));
        if (cause) {
            this.alert.append(jQuery('<div class="alert-cause selectableText"></div>').text(cause));
        }
        this.alert.show();
    }

    // ---- Sign-in and sign-out ----

    // Errors are shown by the steps themselves; the chain just stops.
    signIn() {
        return this.login()
            .then(() => this.getDevices().catch((error) => {
                this.showAlert('error', 'The device list could not be loaded.', Cumulix.errorText(error));
                throw error;
            }))
            .then(() => quennix.dataWidgetArea.reloadChannelTree())
            .catch(() => {});
    }

    login() {
        Cumulix._spin(this.signInButton, true);
        const twoFactor = this.twoFactorMode;
        const form = new URLSearchParams();
        let url;
        if (twoFactor) {
            form.append('pinCode', String(this.tokenInput.val()));
            url = `${this.config.auth_server}/2fa/login/?`;
        } else {
            this.loggedInUser = String(this.usernameInput.val());
            form.append('user', this.loggedInUser);
            form.append('password', String(this.passwordInput.val()));
            url = `${this.config.auth_server}/login/?`;
        }
        const failed = (error) => {
            Cumulix._spin(this.signInButton, false);
            return Promise.reject(error);
        };
        return Cumulix.fetch(url, { method: 'POST', body: form }).then((response) => {
            if (!response.ok) {
                return QuennixJSONError.FromApiResponse(response).catch(() => null).then((error) => {
                    this.authenticated = false;
                    this.twoFactorMode = false;
                    this.showAlert('error', 'Log in failed', error ? Cumulix.serviceMessage(error) : null);
                    return failed(new Error('Log in failed'));
                });
            }
            return response.text().then((text) => {
                if (text.includes('incorrect')) {
                    this.authenticated = false;
                    this.twoFactorMode = false;
                    this.showAlert('error', twoFactor ? 'Invalid Email, Password, or 2FA Token'
                        : 'Invalid Email or password');
                    return failed(new Error('incorrect'));
                }
                if (text.includes('Two-Factor Authentication')) {
                    this.twoFactorMode = true;
                    return failed(new Error('two-factor token wanted'));
                }
                this.showAlert('success', 'Successfully logged in');
                Cumulix._spin(this.signInButton, false);
                this.authenticated = true;
                this.twoFactorMode = false;
                this.passwordInput.val('');
                this._rememberSignIn(this.loggedInUser);
                return undefined;
            });
        }, (error) => {
            this.showAlert('error', 'Error. Please check your connection.', error.message);
            return failed(error);
        });
    }

    _rememberSignIn(user) {
        if (typeof quennix === 'undefined' || !quennix.settings) {
            return;
        }
        quennix.settings.reconnectCumulix = user !== null;
        quennix.settings.loggedInUser = user;
        quennix.saveFrontendSettings();
    }

    logOut() {
        if (!this.authenticated) {
            return Promise.resolve();
        }
        Cumulix._spin(this.signOutButton, true);
        if (this.hasForm) {
            this.passwordInput.val('');
            this.signupText.show();
        }
        this.authenticated = false;
        this._rememberSignIn(null);
        this._removeCloudDevices();
        for (const widget of Array.from(quennix.dataWidgetRepo).filter((w) => w)) {
            if (typeof widget.removeAllCloudChannels === 'function') {
                widget.removeAllCloudChannels();
            }
        }
        const removed = Cumulix.api_removeAllCumulixDevices().catch((error) => console.error(error));
        this.qnDevices = {};
        return removed
            .then(() => Cumulix.fetch(`${this.config.auth_server}/logout/?`, { method: 'GET' }, false))
            .then(() => {
                Cumulix._spin(this.signOutButton, false);
                this.showAlert('success', 'Successfully signed out');
                quennix.dataWidgetArea.reloadChannelTree();
            }, () => Cumulix._spin(this.signOutButton, false));
    }

    _removeCloudDevices() {
        const area = quennix.configArea;
        for (const device of Object.values(this.qnDevices)) {
            if (area && area.showsDevice(device.name)) {
                quennix.hideConfigArea();
            }
            quennix.deviceMenu.removeDevice(device);
            delete quennix.deviceHierarchy[device.name];
        }
    }

    // ---- Requests ----

    // A fetch with the session; a 502 marked as the program's own transport failure rejects with its cause, as
    // a network failure does.
    static fetch(url, options, accept = true) {
        const headers = accept ? { Accept: 'application/json' } : {};
        return fetch(url, { credentials: 'include', ...options, headers: { ...headers, ...(options.headers || {}) } })
            .catch((error) => Promise.reject(
                new NetworkError(`The cloud service could not be reached (${error.message}).`)))
            .then((response) => ApiRequestJSON.transportFailure(response).then((failure) => (failure
                ? Promise.reject(failure) : response)));
    }

    // An OK reply signs the page in and gives its JSON; any other signs it out.
    getResponseJson(response) {
        if (!response.ok) {
            this.authenticated = false;
            return QuennixJSONError.FromApiResponse(response).then((error) => Promise.reject(error));
        }
        this.authenticated = true;
        return response.json();
    }

    _get(url) {
        return Cumulix.fetch(url, { method: 'GET' }).then((response) => this.getResponseJson(response));
    }

    _viewAsParameter() {
        return this.viewAs !== null && this.viewAs !== undefined ? `&userId=${encodeURIComponent(this.viewAs)}` : '';
    }

    getDevices() {
        return this._get(`${this.config.api_server}/dashboard/devices/?version=2${this._viewAsParameter()}`)
            .then((devices) => this.parseDevicesV2(devices));
    }

    // Removes the backend's cloud base stations first: the list replaces them, and the backend refuses one that
    // it already holds.
    parseDevicesV2(list) {
        if (!Array.isArray(list)) {
            return Promise.reject(new Error('the device list is not a list'));
        }
        const added = [];
        let chain = Cumulix.api_removeAllCumulixDevices();
        for (const entry of list) {
            const device = this.qnDevices[entry.serial] || new Device(String(entry.serial), false);
            Cumulix.fillDevice(device, entry);
            quennix.deviceHierarchy[device.name] = device;
            this.qnDevices[device.name] = device;
            added.push(device);
            if (device.type === 'kivo') {
                chain = chain.then(() => Cumulix.api_addCumulixDevice(device.name));
            }
        }
        return chain.then(() => {
            added.sort((a, b) => Utils.deviceSort(a, b));
            for (const device of added) {
                if (device.permission !== 'demo') {
                    quennix.deviceMenu.addDevice(device, true);
                }
            }
            return added;
        });
    }

    static fillDevice(device, entry) {
        device.label = entry.label || '';
        device.type = entry.type || null;
        device.permission = entry.permission || null;
        device.public = Boolean(entry.public);
        device.billingPlan = entry.paymentPlanID ?? null;
        device.uploadInterval = entry.uploadInterval ?? null;
        device.osVersion = entry.osVersion ?? null;
        device.cloudInfo = { ...(device.cloudInfo || {}), openApiEnabledForOwner: Boolean(entry.openApiEnabledForOwner) };
        device.dataTypes = (entry.dataType || []).map((code) => Cumulix.streamType(code, 'unknown data stream type'));
    }

    // The cloud API's stream codes as the page's stream types.
    static get STREAM_TYPES() {
        return { TS_V1: Stream.TYPE_TIMESERIES, HIST_V1: Stream.TYPE_HISTOGRAM, MTRX_V1: Stream.TYPE_MATRIX };
    }

    static streamType(code, failure) {
        const types = Cumulix.STREAM_TYPES;
        const type = Object.prototype.hasOwnProperty.call(types, code) ? types[code] : undefined;
        if (type === undefined) {
            throw new Error(failure);
        }
        return type;
    }

    getSensors(device) {
        return this._get(`${this.config.api_server}/dashboard/devices/${device.name}/sensors/?version=1`)
            .then((sensors) => Cumulix.parseSensors(device, sensors));
    }

    getChannels(sensor) {
        const base = `${this.config.api_server}/dashboard/devices/${sensor.device.name}/sensors/${sensor.name}`;
        return this._get(`${base}/channels/?version=1`).then((channels) => Cumulix.parseChannels(sensor, channels));
    }

    static parseSensors(device, list) {
        for (const entry of list || []) {
            const sensor = device.sensors[entry.name] ||
                           new Sensor(entry.name, device, entry.type, entry.label, entry.description);
            sensor.dataTypes = (entry.dataType || [])
                .map((code) => Cumulix.streamType(code, 'unknown data stream type'));
            sensor.hidden = Boolean(entry.hidden);
            device.sensors[entry.name] = sensor;
            if (entry.channelsLoaded && Array.isArray(entry.channels)) {
                Cumulix.parseChannels(sensor, entry.channels);
            }
        }
        device.sensorsLoaded = true;
        return device.sensors;
    }

    static parseChannels(sensor, list) {
        for (const entry of list || []) {
            const channel = new Channel(entry.name, sensor, entry.label, entry.description);
            channel.hidden = Boolean(entry.hidden);
            channel.lowLimit = entry.lowLimit ?? null;
            channel.highLimit = entry.highLimit ?? null;
            for (const info of entry.dataStreams || []) {
                const type = Cumulix.streamType(info.type, 'unknown stream type');
                let stream;
                if (type === Stream.TYPE_TIMESERIES) {
                    stream = new TimeseriesStream(channel, type, true);
                    for (const unit of info.units || []) {
                        stream.addUnit(new Unit(unit.storedUnitId, unit.preferredUnitId,
                                                new NerimTimestamp(unit.timestamp), unit.slope, unit.offset));
                    }
                } else if (type === Stream.TYPE_HISTOGRAM) {
                    stream = new HistogramStream(channel, true);
                } else {
                    stream = new MatrixStream(channel, true);
                }
                channel.streams[type] = stream;
            }
            sensor.channels[entry.name] = channel;
        }
        sensor.channelsLoaded = true;
        return sensor.channels;
    }

    // Only dashboards that show cloud channels ask the cloud service.
    dashboardInit(dashboards) {
        const { devices, numChannels } = Cumulix.dashboardChannels(dashboards);
        if (numChannels === 0) {
            return Promise.resolve();
        }
        const url = `${this.config.api_server}/dashboard/init/?version=1${this._viewAsParameter()}`;
        return Cumulix.fetch(url, { method: 'POST', body: JSON.stringify({ devices, numChannels }),
                                    headers: { 'Content-Type': 'application/json' } })
            .then((response) => this.getResponseJson(response))
            .then((reply) => {
                for (const [serial, entry] of Object.entries(reply || {})) {
                    const device = this.qnDevices[serial];
                    if (device) {
                        Cumulix.parseSensors(device, entry.sensors);
                    }
                }
            });
    }

    // Every cloud channel the widgets show, by device: "sensor/channel" entries, duplicates kept and counted.
    static dashboardChannels(dashboards) {
        const devices = {};
        let numChannels = 0;
        const add = (device, sensor, channel) => {
            (devices[device] = devices[device] || []).push(`${sensor}/${channel}`);
            numChannels += 1;
        };
        for (const dash of (dashboards && dashboards.dashes) || []) {
            const widgets = (dash.grid && dash.grid.widgets) || {};
            for (const widget of Object.values(widgets)) {
                const data = (widget && widget.data) || {};
                if (Array.isArray(data.streams)) {
                    for (const stream of data.streams) {
                        if (stream && stream.deviceName !== 'local') {
                            add(stream.deviceName, stream.sensorName, stream.channelName);
                        }
                    }
                } else if (data.deviceName !== undefined && data.deviceName !== null && data.deviceName !== 'local') {
                    add(data.deviceName, data.sensorName, data.channelName);
                }
            }
        }
        return { devices, numChannels };
    }

    static countCloudChannels(dashboards) {
        return Cumulix.dashboardChannels(dashboards).numChannels;
    }

    _alertsOf(device, kind, AlertClass) {
        return this._get(`${this.config.api_server}/devices/${device.name}/alerts/${kind}/?version=1`)
            .then((reply) => Promise.all(((reply && reply.alerts) || []).map((json) => {
                const alert = new AlertClass(device, json);
                return Promise.resolve(alert.init()).then(() => alert);
            })));
    }

    _alertOf(device, kind, id, AlertClass) {
        return this._get(`${this.config.api_server}/devices/${device.name}/alerts/${kind}/${id}/?version=1`)
            .then((json) => {
                const alert = new AlertClass(device, json);
                return Promise.resolve(alert.init()).then(() => alert);
            });
    }

    getThresholdAlerts(device) {
        return this._alertsOf(device, 'threshold', ThresholdAlert);
    }

    getInactivityAlerts(device) {
        return this._alertsOf(device, 'inactivity', InactivityAlert);
    }

    getThresholdAlert(device, id) {
        return this._alertOf(device, 'threshold', id, ThresholdAlert);
    }

    getInactivityAlert(device, id) {
        return this._alertOf(device, 'inactivity', id, InactivityAlert);
    }

    // ---- Local routes ----

    static api_addCumulixDevice(serial) {
        const xdr = new XdrEncode();
        xdr.writeString(serial);
        return new ApiRequest(quennix.baseUrl, 'addCumulixDevice').post(xdr.payload);
    }

    static api_removeAllCumulixDevices() {
        return new ApiRequest(quennix.baseUrl, 'removeAllCumulixDevices').post();
    }

    // ---- Account ----

    hasApiDevice() {
        return Object.values(this.qnDevices).some((device) => device.permission === 'owner' && device.type === 'api');
    }

    hasBasicDevice() {
        return this.custom_planID === null && Object.values(this.qnDevices).some((device) =>
            device.permission === 'owner' && device.type === 'api' && Number(device.billingPlan) === 1);
    }

    // ---- Repository switch ----

    changeRepoTearDown() {
        this._removeCloudDevices();
        return Cumulix.api_removeAllCumulixDevices();
    }

    changeRepoReinit() {
        if (!this.authenticated) {
            return Promise.resolve();
        }
        return this.getDevices().then(() => quennix.dataWidgetArea.reloadChannelTree()).catch(() => {});
    }

    // ---- Cloud stream refresh ----

    registerStream(stream) {
        this.activeStreams.set(stream.globalId, stream);
        if (this.activeStreams.size === 1 && this.cloudRefresh === null) {
            this.cloudRefresh = setInterval(this.refreshHandler, Cumulix.REFRESH_MS);
        }
    }

    deregisterStream(stream) {
        this.activeStreams.delete(stream.globalId);
        if (this.activeStreams.size === 0 && this.cloudRefresh !== null) {
            clearInterval(this.cloudRefresh);
            this.cloudRefresh = null;
        }
    }

    refreshStreams() {
        for (const stream of this.activeStreams.values()) {
            Promise.resolve(stream.cloudRefresh()).catch((error) => console.error(error));
        }
    }

    // ---- Helpers of the cloud forms ----

    static validateEmail(text) {
        return Cumulix.EMAIL_PATTERN.test(String(text));
    }

    static validateSMS(text) {
        const number = Cumulix.parseSMS(text);
        return number !== undefined && number.isValid();
    }

    static formatSMS(text) {
        return new libphonenumber.AsYouType('US').input(String(text));
    }

    static parseSMS(text) {
        return libphonenumber.parsePhoneNumberFromString(String(text), 'US');
    }

    // The service's own message of a failed reply, when it sent one.
    static serviceMessage(error) {
        const body = error && error.description;
        return body && typeof body === 'object' && typeof body.message === 'string' ? body.message : null;
    }

    // The text to show of a failed cloud call: the service's message, else the error's.
    static errorText(error) {
        const message = Cumulix.serviceMessage(error);
        if (message !== null) {
            return message;
        }
        if (error && error.message !== undefined && typeof error.message !== 'object') {
            return String(error.message);
        }
        return String(error);
    }
}
Cumulix.REFRESH_MS = 15000;
Cumulix.EMAIL_PATTERN = new RegExp(
    "^[A-Za-z0-9!#$%&'*+\\-/=?^_`{|}~]+(\\.[A-Za-z0-9!#$%&'*+\\-/=?^_`{|}~]+)*@" +
    '(([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)*[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?' +
    '|\\[(25[0-5]|2[0-4]\\d|1?\\d?\\d)(\\.(25[0-5]|2[0-4]\\d|1?\\d?\\d)){3}\\])$');
Object.freeze(Cumulix);
