// "Perform Magnetic Calibration": the user turns the device while the screen collects magnetometer points, fits a
// sphere or an ellipsoid to them for a hard-iron offset and a soft-iron matrix, checks a calibration with fresh
// points, and writes it to the device and its startup settings.
//
// Data mode: the device's data mode is 1 while the screen is open, so that the points are not stored; every way
// out (closing, a failed start-up, leaving the page) sets it back to 0.
//
// A calibration maps a raw measurement r to c = S (r - h). The device sends calibrated values m, so the raw
// value is r = S^-1 m + h with the device's current calibration.
'use strict';

const MagCalMath = Object.freeze({
    MIN_ANGLE_DEG: 5,
    MAX_MAGNITUDE: 5,
    OFFSET_LIMIT: 5,
    POLAR_BANDS: 6,
    SECTORS: 12,

    norm(v) {
        return Math.hypot(v[0], v[1], v[2]);
    },

    angleDeg(a, b) {
        const cos = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (MagCalMath.norm(a) * MagCalMath.norm(b));
        return Math.acos(Math.min(1, Math.max(-1, cos))) * 180 / Math.PI;
    },

    // The first point is always taken; later ones only at least 5 degrees from every point of the list.
    isUnique(point, list) {
        return list.every((other) => !(MagCalMath.angleDeg(point, other) < MagCalMath.MIN_ANGLE_DEG));
    },

    identity() {
        return [[1, 0, 0], [0, 1, 0], [0, 0, 1]];
    },

    multiply(matrix, v) {
        return matrix.map((row) => row[0] * v[0] + row[1] * v[1] + row[2] * v[2]);
    },

    raw(m, calibration) {
        const inverse = numeric.inv(calibration.softIron);
        const r = MagCalMath.multiply(inverse, m);
        return r.map((value, i) => value + calibration.hardIron[i]);
    },

    apply(r, calibration) {
        return MagCalMath.multiply(calibration.softIron, r.map((value, i) => value - calibration.hardIron[i]));
    },

    // Mean (the field offset), mean distance from it (field strength) and the share of the 72 cells hit.
    statistics(points) {
        if (points.length === 0) {
            return { mean: [0, 0, 0], strength: 0, coverage: 0 };
        }
        const mean = [0, 1, 2].map((i) => points.reduce((sum, p) => sum + p[i], 0) / points.length);
        const strength = points.reduce((sum, p) => sum + MagCalMath.norm(p.map((v, i) => v - mean[i])), 0) / points.length;
        const cells = new Set();
        const step = Math.PI / MagCalMath.POLAR_BANDS;
        for (const p of points) {
            const [x, y, z] = p.map((v, i) => v - mean[i]);
            const length = Math.hypot(x, y, z);
            const polar = length === 0 ? 0 : Math.acos(Math.min(1, Math.max(-1, y / length)));
            const azimuth = Math.atan2(x, z);
            const band = Math.min(Math.floor(polar / step), MagCalMath.POLAR_BANDS - 1);
            const sector = Math.min(Math.floor((azimuth + Math.PI) / (Math.PI / 6)), MagCalMath.SECTORS - 1);
            cells.add(band * MagCalMath.SECTORS + sector);
        }
        return { mean, strength, coverage: cells.size / (MagCalMath.POLAR_BANDS * MagCalMath.SECTORS) * 100 };
    },

    rmse(residuals) {
        return Math.sqrt(residuals.reduce((sum, r) => sum + r * r, 0)) / Math.sqrt(residuals.length);
    },

    invalid() {
        return { softIron: MagCalMath.identity(), hardIron: [0, 0, 0], rmse: NaN, valid: false };
    },

    // y = k |x - b|^2 against R^2. k is held at (R/F)^2 unless the field strength is overridden, and then kept
    // between 1 and (R/F)^2; each offset within +-5 gauss.
    sphericalFit(points, radius, strength, overridden) {
        if (points.length === 0 || !(radius > 0) || !(strength > 0)) {
            return MagCalMath.invalid();
        }
        const k0 = (radius / strength) ** 2;
        const [kLow, kHigh] = [Math.min(1, k0), Math.max(1, k0)];
        const clamp = (v, low, high) => Math.min(high, Math.max(low, v));
        const limit = MagCalMath.OFFSET_LIMIT;
        const mean = MagCalMath.statistics(points).mean;
        const unpack = (params) => (overridden
            ? { k: clamp(params[0], kLow, kHigh), b: params.slice(1).map((v) => clamp(v, -limit, limit)) }
            : { k: k0, b: params.map((v) => clamp(v, -limit, limit)) });
        const model = (x, params) => {
            const { k, b } = unpack(params);
            return k * ((x[0] - b[0]) ** 2 + (x[1] - b[1]) ** 2 + (x[2] - b[2]) ** 2);
        };
        const start = mean.map((v) => 0.75 * v);
        try {
            const result = jsfit.fit(model, [points, points.map(() => radius * radius)], overridden ? [k0, ...start] : start);
            const { k, b } = unpack(result.params);
            const s = Math.sqrt(k);
            if (!Number.isFinite(s) || !b.every(Number.isFinite)) {
                return MagCalMath.invalid();
            }
            return { softIron: [[s, 0, 0], [0, s, 0], [0, 0, s]], hardIron: b, rmse: MagCalMath.rmse(result.residuals),
                     valid: true, scale: s };
        } catch (error) {
            return MagCalMath.invalid();
        }
    },

    // y = (x - b)^T A (x - b) against R^2; the soft iron is the symmetric square root of A.
    ellipsoidFit(points, radius) {
        if (points.length === 0 || !(radius > 0)) {
            return MagCalMath.invalid();
        }
        const model = (x, p) => {
            const d = [x[0] - p[6], x[1] - p[7], x[2] - p[8]];
            return p[0] * d[0] * d[0] + p[3] * d[1] * d[1] + p[5] * d[2] * d[2] +
                2 * (p[1] * d[0] * d[1] + p[2] * d[0] * d[2] + p[4] * d[1] * d[2]);
        };
        const mean = MagCalMath.statistics(points).mean;
        try {
            const result = jsfit.fit(model, [points, points.map(() => radius * radius)], [1, 0, 0, 1, 0, 1, ...mean]);
            const p = result.params;
            const a = [[p[0], p[1], p[2]], [p[1], p[3], p[4]], [p[2], p[4], p[5]]];
            const root = MagCalMath.symmetricSqrt(a);
            if (root === null) {
                return MagCalMath.invalid();
            }
            return { softIron: root, hardIron: [p[6], p[7], p[8]], rmse: MagCalMath.rmse(result.residuals), valid: true };
        } catch (error) {
            return MagCalMath.invalid();
        }
    },

    // E diag(sqrt(lambda)) E^T; null unless A is positive definite.
    symmetricSqrt(a) {
        const eig = numeric.eig(a);
        const lambda = eig.lambda.x;
        if (eig.lambda.y && eig.lambda.y.some((v) => Math.abs(v) > 1e-12)) {
            return null;
        }
        if (!lambda.every((v) => Number.isFinite(v) && v > 0)) {
            return null;
        }
        const e = eig.E.x;
        return numeric.dot(numeric.dot(e, numeric.diag(lambda.map(Math.sqrt))), numeric.transpose(e));
    },

    // The geomagnetic service's total intensity (nanotesla) in gauss, or null when the reply holds no finite value
    // inside the field-strength limits.
    fieldStrengthFromReply(reply) {
        const entry = reply && Array.isArray(reply.result) ? reply.result[0] : null;
        const nanotesla = entry ? Number(entry.totalintensity) : NaN;
        const gauss = nanotesla / 100000;
        return Number.isFinite(gauss) && gauss > 0 && gauss <= 10 ? gauss : null;
    },
});

// Where the field strength is asked for: an outside service, so its address and key are settings.
const GeomagneticService = Object.freeze({
    DEFAULTS: Object.freeze({ address: 'https://www.ngdc.noaa.gov', key: 'PJN4c' }),
    PATH: 'geomag-web/calculators/calculateIgrfwmm',

    settings() {
        const stored = (name) => {
            try {
                return typeof localStorage !== 'undefined' ? localStorage.getItem(`quennix.geomagneticService.${name}`) : null;
            } catch (error) {
                return null;
            }
        };
        return { address: stored('address') || GeomagneticService.DEFAULTS.address,
                 key: stored('key') || GeomagneticService.DEFAULTS.key };
    },

    url(latitude, longitude, date = new Date(), settings = GeomagneticService.settings()) {
        const url = new URL(GeomagneticService.PATH, settings.address.endsWith('/') ? settings.address : `${settings.address}/`);
        const day = { Year: date.getFullYear(), Month: date.getMonth() + 1, Day: date.getDate() };
        const params = [['key', settings.key], ['lat1', latitude], ['lon1', longitude], ['elevation', 0], ['model', 'WMM']];
        for (const prefix of ['start', 'end']) {
            for (const [part, value] of Object.entries(day)) {
                params.push([`${prefix}${part}`, value]);
            }
        }
        params.push(['resultFormat', 'json']);
        for (const [name, value] of params) {
            url.searchParams.set(name, String(value));
        }
        return url.toString();
    },

    // Gauss, or null after any failure.
    fetchFieldStrength(latitude, longitude) {
        return fetch(GeomagneticService.url(latitude, longitude))
            .then((response) => (response.status === 200 ? response.json() : null))
            .then((reply) => MagCalMath.fieldStrengthFromReply(reply))
            .catch(() => null);
    },
});

class InertialMagCal extends OptionScreen {
    constructor(parent, sensor) {
        super(parent, 'Perform Magnetic Calibration', 'Interactive Magnetic Calibration Tool');
        this.sensor = sensor;
        this.features = null;
        this.vexaInfo = null;
        this.mode = 'none';
        this.collected = [];
        this.verification = [];
        this.stats = MagCalMath.statistics([]);
        this.override = { on: false, value: 0.5 };
        this.current = { softIron: MagCalMath.identity(), hardIron: [0, 0, 0], valid: false };
        this.computed = MagCalMath.invalid();
        this.calType = 'current';
        this.polling = false;
        this.closed = false;
        this.dataModeSet = false;
        this.lastRefreshCount = 0;
        this.pollRequest = new Map([[InertialMagCal.DATA_CLASS, [InertialMagCal.FIELD]]]);
        this.onPageHide = () => this.restoreDataMode();
        this.scene = null;
        this.redraw = null;
        this.subscribed = false;
    }

    static applicable(features) {
        const c = VEXA.GyxTypes.Command;
        const supports = (key) => GenericConfig.supports(features, key);
        const category = [...((features && features.supportedCategories) || [])].find(
            (entry) => entry.inertialCategory === InertialMagCal.DATA_CLASS);
        return supports(c.MAG_HARD_IRON_OFFSET) && supports(c.MAG_SOFT_IRON_MATRIX) && Boolean(category) &&
            category.channelFields.has(InertialMagCal.FIELD);
    }

    beforeShow() {
        return this.sensor.api_vexaInfo()
            .then((info) => {
                this.vexaInfo = info;
                return this.sensor.api_features();
            })
            .then((features) => {
                this.features = features;
                this.buildGroups();
                return this.readCurrentCalibration();
            })
            .then(() => this.sensor.api_idle())
            .then(() => {
                Utils.createGritterWarning('Node Set to Idle', 'The Node was set to idle during the calibration process.');
                this.dataModeSet = true;
                if (typeof window !== 'undefined' && window.addEventListener) {
                    window.addEventListener('pagehide', this.onPageHide);
                }
                return this.sensor.api_dataMode(1);
            })
            .then(() => {
                this.buildScene();
                this.sensor.monitoredDataSubscribers.add(this);
                this.subscribed = true;
            })
            .catch((error) => {
                this.restoreDataMode();
                GyxDeviceOptions.refuseScreen('Magnetic Calibration')(error);
            });
    }

    readCurrentCalibration() {
        const c = VEXA.GyxTypes.Command;
        return this.sensor.api_getConfig([c.MAG_HARD_IRON_OFFSET, c.MAG_SOFT_IRON_MATRIX]).then((map) => {
            const hard = map.get(c.MAG_HARD_IRON_OFFSET);
            const soft = map.get(c.MAG_SOFT_IRON_MATRIX);
            const valid = Boolean(hard && soft);
            this.current = { softIron: valid ? soft.map((row) => Array.from(row, Number)) : MagCalMath.identity(),
                             hardIron: valid ? [hard.x, hard.y, hard.z].map(Number) : [0, 0, 0], valid };
            this.refreshGroups();
            return map;
        });
    }

    // ---- the two groups ----

    buildGroups() {
        const button = (text) => jQuery('<button type="button" class="btn btn-default btn-xs"></button>').text(text);
        const row = (label, ...items) => jQuery('<div class="magcal-row"></div>')
            .append(jQuery('<label></label>').text(label), ...items);
        this.ui = {};
        const ui = this.ui;
        ui.numPoints = jQuery('<span class="magcal-num-points"></span>');
        ui.strength = jQuery('<span class="magcal-strength"></span>');
        ui.coverage = jQuery('<span class="magcal-coverage"></span>');
        ui.collectStart = button('Start').on('click', () => this.toggleMode('collect'));
        ui.collectHide = button('Hide').on('click', () => this.toggleHidden('collected'));
        ui.collectClear = button('Clear').on('click', () => this.clearPoints('collected'));
        ui.deletePoint = button('Delete Point').prop('disabled', true).on('click', () => this.deletePicked());
        ui.verifyStart = button('Start').on('click', () => this.toggleMode('verify'));
        ui.verifyHide = button('Hide').on('click', () => this.toggleHidden('verification'));
        ui.verifyClear = button('Clear').on('click', () => this.clearPoints('verification'));
        const data = jQuery('<fieldset class="generic-widget-container magcal-data-controls"></fieldset>').append(
            jQuery('<legend></legend>').text('Data Controls'),
            row('Num Points:', ui.numPoints), row('Measured Field Strength:', ui.strength),
            row('Spatial Coverage:', ui.coverage),
            row('Collect Data:', ui.collectStart, ui.collectHide, ui.collectClear, ui.deletePoint),
            row('Verify Data:', ui.verifyStart, ui.verifyHide, ui.verifyClear));
        ui.type = jQuery('<select class="form-control magcal-type"></select>').css('width', '11em');
        for (const [value, text] of [['current', 'Current Cal'], ['spherical', 'Spherical Fit'], ['ellipsoidal', 'Ellipsoidal Fit']]) {
            ui.type.append(jQuery('<option></option>').attr('value', value).text(text));
        }
        ui.type.val('current').on('change', () => this.chooseType(ui.type.val()));
        ui.rerun = button('').addClass('magcal-rerun').append(jQuery('<i class="icon icon-reload-alt"></i>'))
            .on('click', () => this.chooseType(this.calType));
        ui.specify = new QnCheckbox(jQuery('<div></div>'), { label: 'Specify Field Strength', checked: false,
                                                              onChange: () => this.updateOverride() });
        ui.gauss = jQuery('<input type="text" class="form-control magcal-gauss" step="0.01">').val('0.5')
            .on('input change', () => this.updateOverride());
        ui.lat = jQuery('<input type="text" class="form-control magcal-lat">').val('0').on('input change', () => this.updateGet());
        ui.lon = jQuery('<input type="text" class="form-control magcal-lon">').val('0').on('input change', () => this.updateGet());
        ui.get = button('Get').on('click', () => this.getFieldStrength());
        ui.fieldInputs = jQuery('<div class="magcal-field"></div>').append(row('Gauss:', ui.gauss),
            jQuery('<div class="magcal-web"></div>').text('Get From the Web'), row('Lat:', ui.lat), row('Long:', ui.lon), ui.get).hide();
        ui.status = jQuery('<span class="magcal-status"></span>');
        ui.rmse = jQuery('<span class="magcal-rmse"></span>');
        ui.matrix = jQuery('<table class="magcal-matrix"></table>');
        ui.offset = jQuery('<table class="magcal-offset"></table>');
        ui.write = button('Write').addClass('btn-primary').prop('disabled', true).on('click', () => this.confirmWrite(false));
        ui.reset = button('Reset').on('click', () => this.confirmWrite(true));
        const calibration = jQuery('<fieldset class="generic-widget-container magcal-device-calibration"></fieldset>').append(
            jQuery('<legend></legend>').text('Device Calibration'), jQuery('<div></div>').append(ui.type, ui.rerun),
            ui.specify.element, ui.fieldInputs, row('Status:', ui.status), row('RMSE:', ui.rmse),
            row('Matrix', ui.matrix), row('Offset', ui.offset), jQuery('<div></div>').append(ui.write, ui.reset));
        this.view = jQuery('<div class="magcal-view"></div>');
        this.body = jQuery('<div class="magcal-screen"></div>').append(
            jQuery('<div class="magcal-left"></div>').css('width', '340px').append(data, calibration), this.view);
        this.refreshGroups();
    }

    refreshGroups() {
        if (!this.ui) {
            return;
        }
        const ui = this.ui;
        ui.numPoints.text(String(this.collected.length));
        ui.strength.text(`${this.stats.strength.toFixed(3)} gauss`);
        const coverage = Math.round(this.stats.coverage);
        ui.coverage.text(`${coverage}%`).removeClass('red yellow green')
            .addClass(coverage < 33 ? 'red' : (coverage < 66 ? 'yellow' : 'green'));
        const shown = this.calType === 'current' ? this.current : this.computed;
        ui.rmse.text(this.calType === 'current' ? 'N/A'
            : (shown.valid ? `${shown.rmse.toFixed(4)} gauss²` : '-----'));
        const cell = (value) => jQuery('<td></td>').text(shown.valid ? Number(value).toFixed(3) : '-----');
        ui.matrix.empty();
        for (const r of shown.softIron) {
            ui.matrix.append(jQuery('<tr></tr>').append(r.map(cell)));
        }
        ui.offset.empty();
        for (const value of shown.hardIron) {
            ui.offset.append(jQuery('<tr></tr>').append(cell(value)));
        }
        ui.reset.prop('disabled', this.calType !== 'current');
        ui.write.prop('disabled', this.calType === 'current' || !this.computed.valid);
        if (this.collected.length !== this.lastRefreshCount) {
            ui.rerun.addClass('btn-warning').attr('title', 'The collected data set has changed. Click to recalculate.');
        }
    }

    get radius() {
        return this.override.on ? this.override.value : this.stats.strength;
    }

    updateOverride() {
        this.override = { on: this.ui.specify.isChecked(), value: Utils.numberOf(this.ui.gauss.val()) };
        this.ui.fieldInputs.toggle(this.override.on);
        this.updateGet();
    }

    updateGet() {
        const lat = Utils.numberOf(this.ui.lat.val());
        const lon = Utils.numberOf(this.ui.lon.val());
        const valid = Math.abs(lat) <= 90 && Math.abs(lon) <= 180;
        this.ui.get.prop('disabled', !valid);
    }

    getFieldStrength() {
        this.ui.get.prop('disabled', true).addClass('spinning');
        return GeomagneticService.fetchFieldStrength(Utils.numberOf(this.ui.lat.val()),
                                                 Utils.numberOf(this.ui.lon.val())).then((gauss) => {
            this.ui.get.removeClass('spinning');
            this.updateGet();
            if (gauss === null) {
                Utils.createGritterError('Web Request Failed',
                                         'Could not get the Magnetic Field information from the NOAA website.');
                return null;
            }
            this.ui.gauss.val(String(gauss));
            this.updateOverride();
            return gauss;
        });
    }

    chooseType(type) {
        this.calType = type;
        this.lastRefreshCount = this.collected.length;
        this.ui.rerun.removeClass('btn-warning').removeAttr('title');
        if (type === 'current') {
            this.ui.status.text('N/A');
        } else {
            this.computed = type === 'spherical'
                ? MagCalMath.sphericalFit(this.collected, this.radius, this.stats.strength, this.override.on)
                : MagCalMath.ellipsoidFit(this.collected, this.radius);
            // The device keeps the calibration in floats: a fit beyond them is not one it can take.
            const numbers = [...this.computed.softIron.flat(), ...this.computed.hardIron];
            if (this.computed.valid && !numbers.every((value) => Utils.numberFieldMessage(Number(value)) === '')) {
                this.computed = MagCalMath.invalid();
            }
            this.ui.status.text(this.computed.valid ? 'Valid' : 'Invalid');
        }
        this.verification = [];
        this.redrawPoints();
        this.drawVerificationSphere();
        this.drawFit();
        this.refreshGroups();
    }

    // ---- points ----

    updateUI(data) {
        if (this.mode === 'none') {
            return;
        }
        const byQualifier = data[InertialMagCal.FIELD];
        if (!byQualifier) {
            return;
        }
        const newest = (qualifier) => {
            const points = [...(byQualifier[qualifier] || [])];
            if (points.length === 0) {
                return undefined;
            }
            return points.reduce((best, point) => (Number(point.collectedTime) > Number(best.collectedTime) ? point : best)).value;
        };
        const m = [1, 2, 3].map((qualifier) => newest(qualifier));
        if (m.some((value) => value === undefined || !Number.isFinite(Number(value)))) {
            return;
        }
        this.takePoint(m.map(Number));
    }

    // Returns what became of the point: 'outside', 'duplicate' or 'stored'.
    takePoint(m) {
        const r = MagCalMath.raw(m, this.current);
        const list = this.mode === 'collect' ? this.collected : this.verification;
        const compared = this.mode === 'collect' ? r : MagCalMath.apply(r, this.selectedCalibration());
        if (list.length > 0 && !MagCalMath.isUnique(compared, list)) {
            return 'duplicate';
        }
        const magnitude = MagCalMath.norm(m);
        if (magnitude > MagCalMath.MAX_MAGNITUDE) {
            Utils.createGritterWarning('Mag measurement outside the calibration area',
                                       `The maximum calibration magnitude is defined as ${MagCalMath.MAX_MAGNITUDE.toFixed(2)}` +
                                       ` gauss, but the last measurement was ${magnitude.toFixed(2)}`);
            return 'outside';
        }
        list.push(compared);
        if (this.mode === 'collect') {
            this.stats = MagCalMath.statistics(this.collected);
            this.drawPoint(compared, InertialMagCal.COLLECT_COLOR);
            this.refreshGroups();
        } else {
            this.drawPoint(compared, InertialMagCal.VERIFY_COLOR);
        }
        return 'stored';
    }

    selectedCalibration() {
        return this.calType === 'current' ? this.current : this.computed;
    }

    toggleMode(mode) {
        const starting = this.mode !== mode;
        this.mode = starting ? mode : 'none';
        const buttons = { collect: this.ui.collectStart, verify: this.ui.verifyStart };
        for (const [name, button] of Object.entries(buttons)) {
            button.text(this.mode === name ? 'Stop' : 'Start').toggleClass('blink', this.mode === name);
        }
        if (starting) {
            this.setHidden(mode === 'collect' ? 'collected' : 'verification', false);
        }
        if (mode === 'verify' && starting) {
            this.drawVerificationSphere();
        }
        if (this.mode !== 'none') {
            this.startPolling();
        }
    }

    startPolling() {
        if (this.polling) {
            return;
        }
        this.polling = true;
        const next = () => {
            if (this.mode === 'none' || this.closed) {
                this.polling = false;
                return;
            }
            this.sensor.api_pollData(this.pollRequest).catch(() => undefined)
                .then(() => { this.pollTimer = setTimeout(next, InertialMagCal.POLL_MS); });
        };
        next();
    }

    toggleHidden(list) {
        this.setHidden(list, !(this.hidden && this.hidden[list]));
    }

    setHidden(list, hidden) {
        this.hidden = this.hidden || {};
        this.hidden[list] = hidden;
        if (this.ui) {
            const button = list === 'collected' ? this.ui.collectHide : this.ui.verifyHide;
            button.text(hidden ? 'Show' : 'Hide');
        }
        this.updateSceneVisibility();
    }

    clearPoints(list) {
        if (list === 'collected') {
            this.collected = [];
            this.stats = MagCalMath.statistics([]);
            this.unpick();
            this.clearGroup('fits');
        } else {
            this.verification = [];
        }
        this.redrawPoints();
        this.refreshGroups();
    }

    deletePoint(index) {
        this.collected.splice(index, 1);
        this.stats = MagCalMath.statistics(this.collected);
        this.unpick();
        this.redrawPoints();
        this.refreshGroups();
    }

    unpick() {
        this.picked = null;
        if (this.ui) {
            this.ui.deletePoint.prop('disabled', true);
        }
    }

    deletePicked() {
        if (this.picked !== null && this.picked !== undefined) {
            this.deletePoint(this.picked);
        }
    }

    // ---- writing ----

    confirmWrite(reset) {
        const [title, text] = reset
            ? ['Reset Device Calibration', 'Apply factory default calibration to the device and write to startup settings? ' +
               'Current calibration values will be lost.']
            : ['Write Device Calibration', 'Apply selected calibration to the device and write to startup settings? ' +
               'Current calibration values will be lost.'];
        const chosen = reset ? { softIron: MagCalMath.identity(), hardIron: [0, 0, 0], valid: true } : this.computed;
        return quennix.configArea.showConfirmModal(title, text, 'Ok', 'Cancel')
            .then(() => this.writeCalibration(chosen), () => false);
    }

    // One write with both keys, the save as startup, then a fresh read.
    writeCalibration(calibration) {
        const c = VEXA.GyxTypes.Command;
        const failed = () => {
            Utils.createGritterError('Magnetic Calibration', 'Failed to write the device magnetic calibration!');
            return false;
        };
        if (!calibration || !calibration.valid) {
            return Promise.resolve(failed());
        }
        const changes = new Map([[c.MAG_SOFT_IRON_MATRIX, calibration.softIron],
                                 [c.MAG_HARD_IRON_OFFSET, { x: calibration.hardIron[0], y: calibration.hardIron[1],
                                                            z: calibration.hardIron[2] }]]);
        return this.sensor.api_setConfig(InertialConfigManager.generateConfigXdr(changes))
            .then(() => this.sensor.api_saveSettingsAsStartup([c.MAG_SOFT_IRON_MATRIX, c.MAG_HARD_IRON_OFFSET]))
            .then(() => this.readCurrentCalibration())
            .then(() => {
                Utils.createGritterSuccess('Magnetic Calibration', 'The device magnetic calibration has been applied to the device.');
                return true;
            }, failed);
    }

    // ---- 3D view ----

    buildScene() {
        if (typeof THREE === 'undefined' || typeof document === 'undefined') {
            return;
        }
        const scene = new THREE.Scene();
        const camera = new THREE.PerspectiveCamera(45, 1, 0.01, 100);
        camera.position.set(-3, -3, -3);
        camera.up.set(0, 0, -1);
        camera.lookAt(new THREE.Vector3());
        const grid = new THREE.GridHelper(4, 20);
        grid.rotation.x = Math.PI / 2;
        grid.position.z = 1;
        scene.add(grid);
        for (const position of [[10, 10, 10], [-10, -10, -10], [0, 0, -10]]) {
            const light = new THREE.PointLight(0xffffff, 0.6);
            light.position.set(...position);
            scene.add(light);
        }
        const Axes = THREE.AxesHelper || THREE.AxisHelper; // the older name in this release
        scene.add(new Axes(1));
        let renderer = null;
        try {
            renderer = new THREE.WebGLRenderer({ antialias: true });
        } catch (error) {
            renderer = null;
        }
        this.scene = { scene, camera, renderer, points: new THREE.Group(), checks: new THREE.Group(),
                       fits: new THREE.Group(), sphere: new THREE.Group() };
        scene.add(this.scene.points, this.scene.checks, this.scene.fits, this.scene.sphere);
        if (renderer) {
            this.view.append(renderer.domElement);
            if (THREE.OrbitControls) {
                const controls = new THREE.OrbitControls(camera, renderer.domElement);
                controls.enablePan = false;
                controls.minDistance = 1;
                controls.maxDistance = 10;
                this.scene.controls = controls;
            }
            this.onTheme = () => this.applyTheme();
            window.addEventListener('threeJsThemeChange', this.onTheme);
            this.applyTheme();
            this.view.on('dblclick', (event) => this.pick(event));
            this.redraw = setInterval(() => this.render(), InertialMagCal.REDRAW_MS);
        }
    }

    applyTheme() {
        if (this.scene && this.scene.renderer) {
            const dark = typeof document !== 'undefined' && document.body.classList.contains('skin-vantor-dark');
            this.scene.renderer.setClearColor(dark ? 0x000000 : 0xffffff);
        }
    }

    render() {
        const s = this.scene;
        const width = this.view.width() || 1;
        const height = this.view.height() || 1;
        // Resizing clears and reallocates the drawing buffer: only when the view's size changed.
        if (width !== s.width || height !== s.height) {
            s.width = width;
            s.height = height;
            s.camera.aspect = width / height;
            s.camera.updateProjectionMatrix();
            s.renderer.setSize(width, height);
        }
        s.renderer.render(s.scene, s.camera);
    }

    drawPoint(point, color) {
        if (!this.scene) {
            return;
        }
        const mesh = new THREE.Mesh(new THREE.SphereGeometry(0.02, 8, 8), new THREE.MeshLambertMaterial({ color }));
        mesh.position.set(...point);
        (color === InertialMagCal.VERIFY_COLOR ? this.scene.checks : this.scene.points).add(mesh);
    }

    clearGroup(name) {
        const group = this.scene && this.scene[name];
        while (group && group.children.length > 0) {
            const child = group.children[0];
            group.remove(child);
            child.geometry.dispose();
            child.material.dispose();
        }
    }

    redrawPoints() {
        if (!this.scene) {
            return;
        }
        this.clearGroup('points');
        this.clearGroup('checks');
        this.collected.forEach((p, index) => this.drawPoint(
            p, index === this.picked ? InertialMagCal.PICKED_COLOR : InertialMagCal.COLLECT_COLOR));
        this.verification.forEach((p) => this.drawPoint(p, InertialMagCal.VERIFY_COLOR));
    }

    // What calibrated points should lie on: a sphere of the field radius about the origin.
    drawVerificationSphere() {
        if (!this.scene) {
            return;
        }
        this.clearGroup('sphere');
        if (this.mode !== 'verify' || !(this.radius > 0)) {
            return;
        }
        this.scene.sphere.add(new THREE.Mesh(new THREE.SphereGeometry(this.radius, 24, 16),
                                             new THREE.MeshBasicMaterial({ color: InertialMagCal.VERIFY_COLOR,
                                                                           wireframe: true })));
    }

    drawFit() {
        if (!this.scene) {
            return;
        }
        this.clearGroup('fits');
        const fits = this.scene.fits;
        const shown = this.selectedCalibration();
        if (!shown.valid || !(this.radius > 0)) {
            return;
        }
        const mesh = new THREE.Mesh(new THREE.SphereGeometry(this.radius, 24, 16),
                                    new THREE.MeshBasicMaterial({ color: 0x3366ff, wireframe: true }));
        const inverse = numeric.inv(shown.softIron);
        const m = new THREE.Matrix4();
        m.set(inverse[0][0], inverse[0][1], inverse[0][2], shown.hardIron[0], inverse[1][0], inverse[1][1], inverse[1][2],
              shown.hardIron[1], inverse[2][0], inverse[2][1], inverse[2][2], shown.hardIron[2], 0, 0, 0, 1);
        mesh.applyMatrix(m);
        fits.add(mesh);
    }

    updateSceneVisibility() {
        if (this.scene) {
            const hidden = this.hidden || {};
            this.scene.points.visible = !hidden.collected;
            this.scene.fits.visible = !hidden.collected;
            this.scene.checks.visible = !hidden.verification;
            this.scene.sphere.visible = !hidden.verification;
        }
    }

    pick(event) {
        if (!this.scene || this.collected.length === 0) {
            return;
        }
        const rect = this.scene.renderer.domElement.getBoundingClientRect();
        const mouse = new THREE.Vector2(((event.clientX - rect.left) / rect.width) * 2 - 1,
                                        -((event.clientY - rect.top) / rect.height) * 2 + 1);
        const ray = new THREE.Raycaster();
        ray.setFromCamera(mouse, this.scene.camera);
        const hits = ray.intersectObjects(this.scene.points.children);
        if (hits.length === 0 || !this.scene.points.visible) {
            return;
        }
        const earlier = this.scene.points.children[this.picked];
        if (earlier) {
            earlier.material.color.setHex(InertialMagCal.COLLECT_COLOR);
        }
        this.picked = this.scene.points.children.indexOf(hits[0].object);
        hits[0].object.material.color.setHex(InertialMagCal.PICKED_COLOR);
        this.ui.deletePoint.prop('disabled', false);
    }

    // ---- showing and closing ----

    showUI() {
        this.createOuterGrid().append(this.body);
        this.element.show();
        if (this.scene && this.scene.renderer) {
            this.render();
        }
    }

    restoreDataMode() {
        if (!this.dataModeSet) {
            return Promise.resolve();
        }
        this.dataModeSet = false;
        if (typeof window !== 'undefined' && window.removeEventListener) {
            window.removeEventListener('pagehide', this.onPageHide);
        }
        return this.sensor.api_dataMode(0).catch(() => undefined);
    }

    beforeClose() {
        return Promise.resolve();
    }

    onClose() {
        this.clean();
    }

    clean() {
        if (this.closed) {
            return;
        }
        this.closed = true;
        this.mode = 'none';
        clearTimeout(this.pollTimer);
        clearInterval(this.redraw);
        if (this.onTheme) {
            window.removeEventListener('threeJsThemeChange', this.onTheme);
        }
        if (this.scene && this.scene.controls) {
            this.scene.controls.dispose();
        }
        if (this.scene && this.scene.renderer) {
            this.scene.renderer.dispose();
        }
        if (this.subscribed) {
            this.sensor.monitoredDataSubscribers.delete(this);
        }
        this.restoreDataMode();
        super.clean();
    }
}
InertialMagCal.DATA_CLASS = 0x80;
InertialMagCal.FIELD = 0x8006;
InertialMagCal.POLL_MS = 20;
InertialMagCal.REDRAW_MS = 20;
InertialMagCal.COLLECT_COLOR = 0xff0000;
InertialMagCal.VERIFY_COLOR = 0x00ff00;
InertialMagCal.PICKED_COLOR = 0xffff00;
