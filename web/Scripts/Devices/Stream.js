// The page's streams of a channel (time series, histogram, matrix) and the units of a time series. A stream takes
// the backend's live pushes and hands them to the widgets that watch it, turns the backend's flow on for the first
// watcher and off after the last, and reads its routes' replies: partitions, latest value and units.
'use strict';

// A time series' unit from a timestamp on: the stored and preferred unit codes and the equation between them.
class Unit {
    constructor(stored, preferred, timestamp, slope = 1, offset = 0, logged = false) {
        this.stored = stored;
        this.preferred = preferred;
        this.timestamp = timestamp instanceof NerimTimestamp ? timestamp : new NerimTimestamp(timestamp);
        this.slope = slope;
        this.offset = offset;
        this.logged = logged === true;
        Object.seal(this);
    }

    static identity() {
        const none = VEXA.WirelessTypes.CalCoef_Unit.none;
        return new Unit(none, none, NerimTimestamp.sot, 1, 0);
    }

    calibrate(value) {
        if (this.stored === this.preferred) {
            return this.slope * value + this.offset;
        }
        return this.slope * UnitConversion.convertValue(value, this.stored, this.preferred).value + this.offset;
    }

    static _row(code, column) {
        const key = VEXA.WirelessTypes.CalCoef_Unit[Number(code)];
        const row = typeof key === 'string' ? Unit.NAMES[key] : undefined;
        return row ? row[column] : '';
    }

    static calCoef_Unit2string(code) {
        return Unit._row(code, 0);
    }

    static calCoef_Unit2symbol(code) {
        return Unit._row(code, 1);
    }
}
Unit.UNICODE = Object.freeze({ SQUARED: '\u00b2', CUBED: '\u00b3', DEGREE: '\u00b0', MICRO: '\u00b5', OHM: '\u2126' });
// Unit key of the constants document to [display name, symbol].
Unit.NAMES = (() => {
    const { SQUARED, CUBED, DEGREE, MICRO, OHM } = Unit.UNICODE;
    return Object.freeze({
        accel_ftPerSec2: ['Feet/Second Squared', `ft/s${SQUARED}`],
        accel_g: ['g', 'g'],
        accel_milliG: ['Milli-g', 'mg'],
        accel_mPerSec2: ['Meters/Second Squared', `m/s${SQUARED}`],
        angDisplacement_degrees: ['Degrees', DEGREE],
        angDisplacement_radians: ['Radians', 'rad'],
        angVelocity_degreesPerSec: ['Degrees/Second', `${DEGREE}/s`],
        angVelocity_radiansPerSec: ['Radians/Second', 'rad/s'],
        current_ampere: ['Ampere', 'A'],
        current_microampere: ['Microampere', `${MICRO}A`],
        current_milliampere: ['Milliampere', 'mA'],
        density_kgPerMeter3: ['Kilograms/Cubic Meter', `kg/m${CUBED}`],
        displacement_centimeters: ['Centimeters', 'cm'],
        displacement_feet: ['Feet', 'ft'],
        displacement_hundInch: ['Hundredths of an Inch', 'in/100'],
        displacement_inches: ['Inches', 'in'],
        displacement_kilometers: ['Kilometers', 'km'],
        displacement_meters: ['Meters', 'm'],
        displacement_micrometers: ['Micrometers', `${MICRO}m`],
        displacement_miles: ['Miles', 'mi'],
        displacement_millimeters: ['Millimeters', 'mm'],
        displacement_nautMiles: ['Nautical Miles', 'nmi'],
        displacement_thouInch: ['Thousandths of an Inch', 'mil'],
        displacement_yards: ['Yards', 'yd'],
        energy_kiloWattHour: ['Kilowatt Hour', 'kWh'],
        energy_wattHour: ['Watt Hour', 'Wh'],
        flowRate_cubicFtPerSec: ['Cubic Feet/Second', `ft${CUBED}/s`],
        flowRate_cubicMetersPerSec: ['Cubic Meters/Second', `m${CUBED}/s`],
        force_kiloNewtons: ['Kilonewtons', 'kN'],
        force_kgf: ['Kilogram-force', 'kgf'],
        force_lbf: ['Pound-force', 'lbf'],
        force_newtons: ['Newtons', 'N'],
        freq_hertz: ['Hertz', 'Hz'],
        freq_kiloHertz: ['Kilohertz', 'kHz'],
        freq_rpm: ['Revolutions Per Minute', 'rpm'],
        irradiance_wattsPerSqMeter: ['Watts/Square Meter', `W/m${SQUARED}`],
        magneticFlux_gauss: ['Gauss', 'G'],
        mass_tonne: ['Tonne', 't'],
        mass_kilograms: ['Kilograms', 'kg'],
        mass_grams: ['Grams', 'g'],
        mass_ton: ['Ton', 'ton'],
        mass_pound: ['Pound', 'lb'],
        none: ['None', ''],
        other_bits: ['Bits', 'bits'],
        other_count: ['Count', 'count'],
        other_gSec: ['G*Seconds', 'g sec'],
        other_mVperV: ['Millivolts/Volt', 'mV/V'],
        other_percent: ['Percent', '%'],
        other_percentLife: ['Percent Lifetime', '% life'],
        other_secsPerSec: ['Seconds/Second', 's/s'],
        other_unitless: ['unitless', ''],
        other_value: ['Value', 'value'],
        par_microEinstein: ['Micro-Einstein', `${MICRO}E`],
        power_horsepower: ['Horsepower', 'hp'],
        power_milliwatt: ['Milliwatt', 'mW'],
        power_watt: ['Watt', 'W'],
        pressure_atm: ['Atmosphere', 'atm'],
        pressure_bar: ['Bar', 'bar'],
        pressure_inHg: ['Inches of Mercury', 'inHg'],
        pressure_kiloPascal: ['Kilopascal', 'kPa'],
        pressure_megaPascal: ['Megapascal', 'MPa'],
        pressure_millibar: ['Millibar', 'mbar'],
        pressure_mmHg: ['Millimeters of Mercury', 'mmHg'],
        pressure_pascal: ['Pascal', 'Pa'],
        pressure_psi: ['Pound Per Square Inch', 'PSI'],
        rawVoltage_microvolts: ['Raw Microvolts', `${MICRO}V`],
        rawVoltage_millivolts: ['Raw Millivolts', 'mV'],
        rawVoltage_volts: ['Raw Volts', 'Volts'],
        reactiveEnergy_kVARh: ['Kilovolt-Ampere Reactive Hour', 'kVARh'],
        reactiveEnergy_VARh: ['Volt-Ampere Reactive Hour', 'VARh'],
        reactivePower_var: ['Volt-Ampere Reactive', 'var'],
        resistance_ohm: ['Ohm', OHM],
        resistance_milliohm: ['Milliohm', `m${OHM}`],
        resistance_kiloohm: ['Kiloohm', `k${OHM}`],
        rh_percentRh: ['Relative Humidity', 'RH'],
        rssi_dBHz: ['Decibel-Hertz', 'dB-Hz'],
        rssi_dBm: ['Decibel-Milliwatts', 'dBm'],
        strain_micro: ['Microstrain', `${MICRO}strain`],
        strain_strain: ['Strain', 'strain'],
        temp_celsius: ['Celsius', `${DEGREE}C`],
        temp_fahrenheit: ['Fahrenheit', `${DEGREE}F`],
        temp_kelvin: ['Kelvin', 'K'],
        time_days: ['Days', 'd'],
        time_hours: ['Hours', 'h'],
        time_microsecs: ['Microseconds', `${MICRO}s`],
        time_millisecs: ['Milliseconds', 'ms'],
        time_minutes: ['Minutes', 'min'],
        time_nanosecs: ['Nanoseconds', 'ns'],
        time_secs: ['Seconds', 's'],
        time_weeks: ['Weeks', 'Wk'],
        torque_footPounds: ['Foot-Pounds', 'ft-lb'],
        torque_inchPounds: ['Inch-Pounds', 'in-lb'],
        torque_newtonMeter: ['Newton Meters', 'N-m'],
        velocity_inchesPerSec: ['Inches/Second', 'in/s'],
        velocity_kilometersPerHr: ['Kilometers/Hour', 'km/h'],
        velocity_kilometersPerSec: ['Kilometers/Second', 'km/s'],
        velocity_knots: ['Knots', 'Kn'],
        velocity_metersPerSec: ['Meters/Second', 'm/s'],
        velocity_mmPerSec: ['Millimeters/Second', 'mm/s'],
        velocity_milesPerHr: ['Miles/Hour', 'mph'],
        volts_microvolts: ['Microvolts', `${MICRO}V`],
        volts_millivolts: ['Millivolts', 'mV'],
        volts_volts: ['Volts', 'V'],
        volume_cubicFt: ['Cubic Feet', `ft${CUBED}`],
        volume_cubicMeter: ['Cubic Meters', `m${CUBED}`],
        volume_gallon: ['Gallons', 'gal'],
        volume_liters: ['Liters', 'L'],
    });
})();
Object.freeze(Unit);
Object.freeze(Unit.prototype);

class Stream {
    constructor(channel, hasData = false) {
        this.channel = channel;
        this.hasData = Boolean(hasData);
        this.streamingDWs = new Set();
        this.local = Boolean(channel.sensor.device.local);
        this.fetchedUnits = false;
    }

    get globalId() {
        return this.channel.globalId + this.type;
    }

    baseUrl(canUseCloudUrl = false) {
        return `${this.channel.baseUrl(canUseCloudUrl)}/streams/${this.type}`;
    }

    _request(route, version = 1, canUseCloudUrl = false) {
        return new ApiRequest(this.baseUrl(canUseCloudUrl), route, version);
    }

    // Hands the prepared arguments to every watching widget still in the registry.
    jsonHandler(...args) {
        for (const index of this.streamingDWs) {
            const widget = quennix.dataWidgetRepo[index];
            if (widget && typeof widget.jsonHandler === 'function') {
                widget.jsonHandler(this.globalId, ...args);
            }
        }
    }

    api_startStreaming(index) {
        if (this.streamingDWs.has(index)) {
            return Promise.resolve();
        }
        this.streamingDWs.add(index);
        if (this.streamingDWs.size > 1) {
            return Promise.resolve();
        }
        if (!this.local) {
            quennix.cumulix.registerStream(this);
            return Promise.resolve();
        }
        return this._request('flow/').post();
    }

    api_stopStreaming(index) {
        if (!this.streamingDWs.has(index)) {
            return Promise.resolve();
        }
        this.streamingDWs.delete(index);
        if (this.streamingDWs.size > 0) {
            return Promise.resolve();
        }
        if (!this.local) {
            quennix.cumulix.deregisterStream(this);
            return Promise.resolve();
        }
        return this._request('flow/').delete();
    }

    api_dataLatest() {
        const version = this.local ? 2 : 1;
        return this._request('data/latest/', version, true).get().then((xdr) => this.parseDataLatest(version, xdr));
    }

    parseDataLatest() {
        throw new Error('Stream::parseDataLatest is pure virtual');
    }

    api_getPartitionInfo() {
        return this._request('partitions/', 1, true).get().then((xdr) => Stream.parseGetPartitionInfo(xdr));
    }

    // The cloud service's refresh: non-graph widgets get the newest points, graphs redraw from their history.
    cloudRefresh() {
        const widgets = Array.from(this.streamingDWs, (index) => quennix.dataWidgetRepo[index]).filter((w) => w);
        const isGraph = (widget) => widget.type && widget.type.key === 'NerimGraph';
        for (const graph of widgets.filter(isGraph)) {
            if (typeof graph.clearPartitionInfo === 'function') {
                graph.clearPartitionInfo(this);
            }
            setTimeout(() => graph.maskableRedraw && graph.maskableRedraw(), 1);
        }
        const others = widgets.filter((widget) => !isGraph(widget));
        if (others.length === 0) {
            return Promise.resolve();
        }
        const highLow = this instanceof TimeseriesStream ? this.highLow() : Promise.resolve(null);
        return Promise.all([highLow, this.api_dataLatest()]).then(([extremes, latest]) => {
            const data = [];
            if (extremes && extremes.high && extremes.low) {
                const [first, second] = extremes.high.timestamp.lte(extremes.low.timestamp)
                    ? [extremes.high, extremes.low] : [extremes.low, extremes.high];
                data.push(first);
                if (!second.timestamp.eq(first.timestamp)) {
                    data.push(second);
                }
            }
            if (data.length === 0 || !data[data.length - 1].timestamp.eq(latest.timestamp)) {
                data.push(latest);
            }
            let minIndex = 0;
            let maxIndex = 0;
            data.forEach((point, i) => {
                if (point.value < data[minIndex].value) {
                    minIndex = i;
                }
                if (point.value > data[maxIndex].value) {
                    maxIndex = i;
                }
            });
            for (const widget of others) {
                widget.jsonHandler(this.globalId, data, null, minIndex, maxIndex);
            }
        });
    }

    static _readPoint(xdr, format) {
        const timestamp = new NerimTimestamp([xdr.readUint(), xdr.readUint()]);
        let value;
        switch (format) {
        case Partition.Format.float:
        case Partition.Format.floatWithValidFlag:
            value = xdr.readFloat();
            break;
        case Partition.Format.double:
        case Partition.Format.doubleWithValidFlag:
            value = xdr.readDouble();
            break;
        case Partition.Format.uint32:
        case Partition.Format.uint32WithValidFlag:
            value = xdr.readUint();
            break;
        default:
            throw new Error(`unsupported partitionFormat: ${format}`);
        }
        let valid = Stream.ValidFlag.unknown;
        if (format === Partition.Format.floatWithValidFlag || format === Partition.Format.doubleWithValidFlag ||
            format === Partition.Format.uint32WithValidFlag) {
            valid = xdr.readBool() ? Stream.ValidFlag.valid : Stream.ValidFlag.invalid;
        }
        return { timestamp, value, valid };
    }

    static _readPartition(xdr, version) {
        const format = version === 1 ? Partition.Format.float : xdr.readUint();
        const record = {
            format: format,
            startTime: new NerimTimestamp([xdr.readUint(), xdr.readUint()]),
            endTime: new NerimTimestamp([xdr.readUint(), xdr.readUint()]),
            stepSize: xdr.readUint(),
            binSize: xdr.readUint(),
            rateType: Partition.rateTypeText(xdr.readUint()),
            rate: xdr.readUint(),
            partitionType: version === 1 ? QN.SampleRatePartitionType.standard : xdr.readUint(),
            pendingPointSets: {},
        };
        const sets = xdr.readUint();
        for (let set = 0; set < sets; ++set) {
            const count = xdr.readUint();
            const points = [];
            for (let i = 0; i < count; ++i) {
                points.push(Stream._readPoint(xdr, format));
            }
            record.pendingPointSets[set + 2] = points;
        }
        return record;
    }

    static parseGetPartitionInfo(xdr) {
        const version = xdr.readUint();
        if (version !== 1 && version !== 2) {
            throw new Error(`unexpected api version: ${version}`);
        }
        const partitions = new Set();
        const count = xdr.readUint();
        for (let i = 0; i < count; ++i) {
            partitions.add(Stream._readPartition(xdr, version));
        }
        return partitions;
    }
}
Stream.TYPE_TIMESERIES = 'timeseries';
Stream.TYPE_HISTOGRAM = 'histogram';
Stream.TYPE_MATRIX = 'matrix';
Stream.ValidFlag = Object.freeze({ invalid: 0, valid: 1, unknown: 2 });
Object.freeze(Stream);

class TimeseriesStream extends Stream {
    constructor(channel, type = Stream.TYPE_TIMESERIES, hasData = false) {
        super(channel, hasData);
        this.type = type;
        this.units = [Unit.identity()];
        Object.seal(this);
    }

    // Points arrive raw; each is calibrated by the unit of its kind (transmitted, or logged for a packet of a
    // logged partition) in force at its time, as the stored data's history and export have it, and a unit
    // change inside the packet takes effect from the first point at or after it.
    jsonHandler(json) {
        for (const unit of json.units || []) {
            this.addUnit(new Unit(unit.stored, unit.preferred, new NerimTimestamp(unit.timestamp), unit.slope,
                                  unit.offset, unit.logged));
        }
        const points = json.timeseries || [];
        if (points.length === 0) {
            return;
        }
        const logged = typeof json.partition === 'string' && json.partition.startsWith('l-');
        let index = this.getUnitIndex(new NerimTimestamp(points[0].timestamp), logged);
        for (const point of points) {
            point.timestamp = new NerimTimestamp(point.timestamp);
            for (let next = index + 1; next < this.units.length && this.units[next].timestamp.lte(point.timestamp);
                ++next) {
                if (this.units[next].logged === logged) {
                    index = next;
                }
            }
            point.value = point.value === null ? NaN : this.units[index].calibrate(point.value);
        }
        super.jsonHandler(points, json.interval, json.minIndex, json.maxIndex);
    }

    parseDataLatest(version, xdr) {
        const timestamp = new NerimTimestamp({ msw: xdr.readUint(), lsw: xdr.readUint() });
        if (version === 1) {
            const value = this.applyCalibration(timestamp, xdr.readFloat());
            return { timestamp, value, valid: Stream.ValidFlag.unknown, stream: this };
        }
        const value = this.applyCalibration(timestamp, xdr.readDouble());
        return { timestamp, value, valid: xdr.readUint(), stream: this };
    }

    highLow() {
        return Promise.all([this.api_getUnitInfo(), this.api_getPartitionInfo()]).then(([, partitions]) => {
            let high = { timestamp: NerimTimestamp.sot, value: -Infinity };
            let low = { timestamp: NerimTimestamp.sot, value: Infinity };
            for (const partition of partitions) {
                for (const points of Object.values(partition.pendingPointSets)) {
                    for (const point of points) {
                        const value = this.applyCalibration(point.timestamp, point.value);
                        if (value < low.value) {
                            low = { timestamp: point.timestamp, value, valid: point.valid };
                        }
                        if (value > high.value) {
                            high = { timestamp: point.timestamp, value, valid: point.valid };
                        }
                    }
                }
            }
            return { high, low, stream: this };
        });
    }

    // A logged and a transmitted unit of one time both stay; one of the same kind replaces the other.
    addUnit(unit) {
        let at = this.units.findIndex((existing) => !existing.timestamp.lt(unit.timestamp));
        if (at === -1) {
            at = this.units.length;
        }
        for (let i = at; i < this.units.length && this.units[i].timestamp.eq(unit.timestamp); ++i) {
            if (this.units[i].logged === unit.logged) {
                this.units[i] = unit;
                return;
            }
        }
        this.units.splice(at, 0, unit);
    }

    hasUnit(timestamp) {
        return this.units.some((unit) => unit.timestamp.eq(timestamp));
    }

    removeUnit(unit) {
        const at = this.units.findIndex((existing) => existing.timestamp.eq(unit.timestamp));
        if (at !== -1) {
            this.units.splice(at, 1);
        }
    }

    // The newest unit of the transmitted data.
    get unit() {
        return this.units[this.getUnitIndex(NerimTimestamp.eot)];
    }

    getUnit(timestamp) {
        if (timestamp instanceof NerimTimestamp) {
            return this.units[this.getUnitIndex(timestamp)];
        }
        return this.unit;
    }

    applyCalibration(timestamp, value) {
        return this.getUnit(timestamp).calibrate(value);
    }

    // The last unit of the kind (transmitted or logged) that starts at or before the time; a transmitted point
    // never takes a logged unit. The first unit when there is none.
    getUnitIndex(timestamp, logged = false) {
        let found = 0;
        for (let lower = 0, upper = this.units.length - 1; lower <= upper;) {
            const middle = (lower + upper) >> 1;
            if (this.units[middle].timestamp.lte(timestamp)) {
                found = middle;
                lower = middle + 1;
            } else {
                upper = middle - 1;
            }
        }
        for (let i = found; i >= 0; --i) {
            if (this.units[i].logged === logged) {
                return i;
            }
        }
        return 0;
    }

    api_getUnitInfo() {
        return this._request('units/', this.local ? 1 : 2, true).get().then((xdr) => {
            xdr.readUint(); // version
            const count = xdr.readUint();
            for (let i = 0; i < count; ++i) {
                const stored = xdr.readUint();
                const preferred = xdr.readUint();
                const timestamp = new NerimTimestamp([xdr.readUint(), xdr.readUint()]);
                const slope = xdr.readFloat();
                const offset = xdr.readFloat();
                const logged = this.local ? xdr.readBool() : false;
                this.addUnit(new Unit(stored, preferred, timestamp, slope, offset, logged));
            }
            this.fetchedUnits = true;
            return this.units;
        });
    }

    api_setUnit(stored, preferred, timestamp, slope, offset, alreadyApplied) {
        const xdr = new XdrEncode();
        xdr.writeUint(stored);
        xdr.writeUint(preferred);
        xdr.writeBool(Boolean(alreadyApplied));
        xdr.writeFloat(slope);
        xdr.writeFloat(offset);
        return this._request(`units/${timestamp}/`).post(xdr.payload);
    }
}
Object.freeze(TimeseriesStream);
Object.freeze(TimeseriesStream.prototype);

class HistogramStream extends Stream {
    constructor(channel, hasData = false) {
        super(channel, hasData);
        Object.seal(this);
    }

    get type() {
        return Stream.TYPE_HISTOGRAM;
    }

    jsonHandler(json) {
        const series = json.histogramseries || [];
        for (const point of series) {
            point.timestamp = new NerimTimestamp(point.timestamp);
        }
        super.jsonHandler(series);
    }

    parseDataLatest(version, xdr) {
        const timestamp = new NerimTimestamp([xdr.readUint(), xdr.readUint()]);
        const histogramBinsStart = xdr.readDouble();
        const histogramBinsSize = xdr.readDouble();
        const count = xdr.readUint();
        const bins = [];
        for (let i = 0; i < count; ++i) {
            bins.push(xdr.readUint());
        }
        return { timestamp, histogramBinsStart, histogramBinsSize, bins, stream: this };
    }

    api_getPartitionInfo() {
        const parse = this.local ? Stream.parseGetPartitionInfo : HistogramStream.parseCloudPartitionInfo;
        return this._request('partitions/', 1, true).get().then((xdr) => parse(xdr));
    }

    static parseCloudPartitionInfo(xdr) {
        const version = xdr.readUint();
        if (version !== 1) {
            throw new Error(`unexpected api version: ${version}`);
        }
        const partitions = new Set();
        const count = xdr.readUint();
        for (let i = 0; i < count; ++i) {
            partitions.add({
                format: Partition.Format.float,
                startTime: new NerimTimestamp([xdr.readUint(), xdr.readUint()]),
                endTime: new NerimTimestamp([xdr.readUint(), xdr.readUint()]),
                stepSize: xdr.readUint(),
                binSize: xdr.readUint(),
                rateType: Partition.rateTypeText(xdr.readUint()),
                rate: xdr.readUint(),
                histogramInfo: { numBins: xdr.readUint(), binsStart: xdr.readFloat(), binsSize: xdr.readFloat() },
                partitionType: QN.SampleRatePartitionType.standard,
                pendingPointSets: {},
            });
        }
        return partitions;
    }
}
Object.freeze(HistogramStream);
Object.freeze(HistogramStream.prototype);

class MatrixStream extends Stream {
    constructor(channel, hasData = false) {
        super(channel, hasData);
        Object.seal(this);
    }

    get type() {
        return Stream.TYPE_MATRIX;
    }

    jsonHandler(json) {
        const series = json.matrixseries || [];
        for (const point of series) {
            point.timestamp = new NerimTimestamp(point.timestamp);
        }
        super.jsonHandler(series);
    }

    parseDataLatest(version, xdr) {
        const timestamp = new NerimTimestamp([xdr.readUint(), xdr.readUint()]);
        const valid = xdr.readUint();
        const matrixRows = xdr.readUint();
        const matrixColumns = xdr.readUint();
        const value = [];
        for (let r = 0; r < matrixRows; ++r) {
            const row = [];
            for (let c = 0; c < matrixColumns; ++c) {
                row.push(xdr.readDouble());
            }
            value.push(row);
        }
        return { timestamp, valid, matrixRows, matrixColumns, value, stream: this };
    }
}
Object.freeze(MatrixStream);
Object.freeze(MatrixStream.prototype);
Object.freeze(Stream.prototype);
