// A sample rate with its kind (hertz, seconds between samples, decimation, on event), its texts and its order.
'use strict';

class SampleRate {
    constructor(rateType, samples) {
        this.m_rateType = rateType;
        this.m_samples = samples;
        Object.seal(this);
    }

    get rateType() {
        return this.m_rateType;
    }

    get rate() {
        return this.m_samples;
    }

    get samples() {
        return this.m_samples;
    }

    static _unknownText(kind) {
        console.error('Unknown Sample Rate Type: ' + kind);
        return 'Unknown';
    }

    get rateTypeString() {
        switch (this.m_rateType) {
        case SampleRate.RateType.hertz:
            return 'hertz';
        case SampleRate.RateType.seconds:
            return 'seconds';
        case SampleRate.RateType.decimation:
            return 'decimation';
        case SampleRate.RateType.event:
            return 'event';
        default:
            return SampleRate._unknownText(this.m_rateType);
        }
    }

    // A decimation is taken against a base rate of 1 Hz.
    samplesPerSecond() {
        switch (this.m_rateType) {
        case SampleRate.RateType.seconds:
        case SampleRate.RateType.decimation:
            return 1 / this.m_samples;
        case SampleRate.RateType.event:
            return 1;
        case SampleRate.RateType.hertz:
            return this.m_samples;
        default:
            throw new Error('Unknown Sample Rate Type: ' + this.m_rateType);
        }
    }

    toString() {
        switch (this.m_rateType) {
        case SampleRate.RateType.hertz:
            return this.m_samples + '-hertz';
        case SampleRate.RateType.seconds:
            return this.m_samples + '-seconds';
        case SampleRate.RateType.decimation:
            return this.m_samples + '-decimation';
        case SampleRate.RateType.event:
            return 'Event';
        default:
            return SampleRate._unknownText(this.m_rateType);
        }
    }

    static fromString(text) {
        const kinds = [['-hertz', SampleRate.RateType.hertz], ['-seconds', SampleRate.RateType.seconds],
                       ['-decimation', SampleRate.RateType.decimation]];
        for (const [suffix, kind] of kinds) {
            if (text.endsWith(suffix)) {
                return new SampleRate(kind, parseInt(text, 10));
            }
        }
        if (text.endsWith('Event')) {
            return SampleRate.newEvent();
        }
        throw new Error('Invalid sample rate string');
    }

    toPrettyString(forceHertz = false) {
        const samples = this.m_samples;
        const asHertz = () => 1 / (samples <= 0 ? 0.001 : samples) + 'Hz';
        switch (this.m_rateType) {
        case SampleRate.RateType.hertz:
            return samples < 1000 ? samples + 'Hz' : samples / 1000 + 'kHz';
        case SampleRate.RateType.seconds:
            if (forceHertz) {
                return asHertz();
            }
            if (samples < 60) {
                return 'Every ' + samples + ' sec';
            }
            if (samples < 3600) {
                return 'Every ' + samples / 60 + ' min';
            }
            return 'Every ' + samples / 3600 + ' hr';
        case SampleRate.RateType.decimation:
            if (forceHertz) {
                return asHertz();
            }
            return samples <= 1 ? 'Every sample' : 'Every ' + samples + ' samples';
        case SampleRate.RateType.event:
            return 'On Event';
        default:
            return SampleRate._unknownText(this.m_rateType);
        }
    }

    eq(other) {
        return this.samplesPerSecond() === other.samplesPerSecond();
    }

    ne(other) {
        return this.samplesPerSecond() !== other.samplesPerSecond();
    }

    lt(other) {
        return this.samplesPerSecond() < other.samplesPerSecond();
    }

    lte(other) {
        return this.samplesPerSecond() <= other.samplesPerSecond();
    }

    gt(other) {
        return this.samplesPerSecond() > other.samplesPerSecond();
    }

    gte(other) {
        return this.samplesPerSecond() >= other.samplesPerSecond();
    }

    static newHertz(n) {
        return new SampleRate(SampleRate.RateType.hertz, n);
    }

    static newKiloHertz(k) {
        return new SampleRate(SampleRate.RateType.hertz, k * 1000);
    }

    static newSeconds(s) {
        return new SampleRate(SampleRate.RateType.seconds, s);
    }

    static newDecimation(d) {
        return new SampleRate(SampleRate.RateType.decimation, d);
    }

    static newEvent() {
        return new SampleRate(SampleRate.RateType.event, 0);
    }

    static newFromData(object) {
        return new SampleRate(object.rateType, object.rate);
    }

    // Maps a value of the device library's wireless sample-rate enumeration by the key it has there.
    static newFromWirelessSampleRate(value) {
        const table = VEXA.WirelessTypes.SampleRate;
        const key = Object.keys(table).find((k) => SampleRate._enumValue(table[k]) === value);
        const rate = key === undefined ? null : SampleRate._fromWirelessKey(key);
        if (!rate) {
            throw new Error('Invalid VEXA.WirelessTypes.SampleRate: ' + value);
        }
        return rate;
    }

    // The device library numbers the kinds as the page does except "event" (2 there, 4 here); every rate that
    // crosses the XDR boundary goes through this, in either direction.
    static wireRateType(kind, toWire = false) {
        const [from, to] = toWire ? [SampleRate.RateType.event, 2] : [2, SampleRate.RateType.event];
        return kind === from ? to : kind;
    }

    // A rate as the backend writes it: uint kind, uint samples.
    static readXdr(xdr) {
        const kind = SampleRate.wireRateType(xdr.readUint());
        return new SampleRate(kind, xdr.readUint());
    }

    static writeXdr(xdr, rate) {
        xdr.writeUint(SampleRate.wireRateType(rate.rateType, true));
        xdr.writeUint(rate.samples);
    }

    static _enumValue(member) {
        return member !== null && typeof member === 'object' ? member.value : member;
    }

    static _fromWirelessKey(key) {
        if (!SampleRate.WIRELESS_KEYS.includes(key)) {
            return null;
        }
        const match = /^sampleRate_(\d+)(Hz|kHz|Sec|Min|Hours)$/.exec(key);
        const n = Number(match[1]);
        switch (match[2]) {
        case 'Hz':
            return SampleRate.newHertz(n);
        case 'kHz':
            return SampleRate.newKiloHertz(n);
        case 'Sec':
            return SampleRate.newSeconds(n);
        case 'Min':
            return SampleRate.newSeconds(60 * n);
        default:
            return SampleRate.newSeconds(3600 * n);
        }
    }
}

SampleRate.RateType = Object.freeze({ seconds: 0, hertz: 1, decimation: 3, event: 4 });

SampleRate.WIRELESS_KEYS = Object.freeze([
    'sampleRate_104170Hz', 'sampleRate_78125Hz', 'sampleRate_62500Hz', 'sampleRate_25000Hz', 'sampleRate_12500Hz',
    'sampleRate_3200Hz', 'sampleRate_1600Hz', 'sampleRate_800Hz', 'sampleRate_300Hz',
    'sampleRate_1kHz', 'sampleRate_2kHz', 'sampleRate_3kHz', 'sampleRate_4kHz', 'sampleRate_5kHz',
    'sampleRate_6kHz', 'sampleRate_7kHz', 'sampleRate_8kHz', 'sampleRate_9kHz', 'sampleRate_10kHz',
    'sampleRate_20kHz', 'sampleRate_30kHz', 'sampleRate_40kHz', 'sampleRate_50kHz', 'sampleRate_60kHz',
    'sampleRate_70kHz', 'sampleRate_80kHz', 'sampleRate_90kHz', 'sampleRate_100kHz',
    'sampleRate_887Hz', 'sampleRate_8192Hz', 'sampleRate_4096Hz', 'sampleRate_2048Hz', 'sampleRate_1024Hz',
    'sampleRate_512Hz', 'sampleRate_256Hz', 'sampleRate_128Hz', 'sampleRate_64Hz', 'sampleRate_32Hz',
    'sampleRate_16Hz', 'sampleRate_8Hz', 'sampleRate_4Hz', 'sampleRate_2Hz', 'sampleRate_1Hz',
    'sampleRate_2Sec', 'sampleRate_5Sec', 'sampleRate_10Sec', 'sampleRate_30Sec',
    'sampleRate_1Min', 'sampleRate_2Min', 'sampleRate_5Min', 'sampleRate_10Min', 'sampleRate_30Min',
    'sampleRate_60Min', 'sampleRate_24Hours',
]);

Object.seal(SampleRate);
