// The page's partitions of a stream: a run of points at one sample rate, in one value format, with its level
// pyramid's step and block sizes.
'use strict';

class Partition {
    constructor(channel, info = {}) {
        this.channel = channel;
        this.sensor = channel ? channel.sensor : null;
        this.device = this.sensor ? this.sensor.device : null;
        this.startTime = info.startTime || 0;
        this.endTime = info.endTime || 0;
        this.stepSize = info.stepSize === undefined ? null : info.stepSize;
        this.binSize = info.binSize === undefined ? null : info.binSize;
        this.rateType = info.rateType || 'hertz';
        this.rate = info.rate === undefined ? null : info.rate;
        this.partitionType = info.partitionType === undefined ? null : info.partitionType;
        this.pendingPoints = info.pendingPointSets || {};
        this.xhrs = new Set();
    }

    // The backend codes event partitions 2; cloud replies code them 4.
    static rateTypeText(code) {
        switch (code) {
        case 0:
            return 'seconds';
        case 1:
            return 'hertz';
        case 2:
        case 4:
            return 'event';
        case 3:
            return 'decimation';
        default:
            return 'hertz';
        }
    }

    // The name of the partition in level URLs: "100-hertz", "l-100-hertz", "<rate>-Event".
    get rateText() {
        const prefix = this.partitionType === 1 ? 'l-' : '';
        return `${prefix}${this.rate}-${this.rateType === 'event' ? 'Event' : this.rateType}`;
    }

    _interval(levelFactor) {
        const truncated = Utils.truncateToThreePlaces;
        switch (this.rateType) {
        case 'seconds':
        case 'decimation':
            return truncated(this.rate * 1000000) * levelFactor;
        case 'event':
            return truncated(1000000) * levelFactor;
        default:
            return truncated(1000000 / this.rate) * levelFactor;
        }
    }
}
Partition.Format = Object.freeze({ float: 1, double: 2, floatWithValidFlag: 3, doubleWithValidFlag: 4, uint32: 5,
                                   uint32WithValidFlag: 6 });
Object.freeze(Partition);

class TimeSeriesPartition extends Partition {
    constructor(channel, info = {}) {
        super(channel, info);
        this.format = info.format || Partition.Format.float;
        Object.seal(this);
    }

    // Microseconds between two records of the level.
    calculateIntervalBetweenSamples(level) {
        return this._interval(Math.pow(this.stepSize, level - 1));
    }
}
Object.freeze(TimeSeriesPartition);

class HistogramPartition extends Partition {
    constructor(channel, info = {}) {
        super(channel, info);
        this.histogramInfo = info.histogramInfo || {};
        Object.seal(this);
    }

    calculateIntervalBetweenSamples() {
        return this._interval(1);
    }
}
Object.freeze(HistogramPartition);

class MatrixPartition extends Partition {
    constructor(channel, info = {}) {
        super(channel, info);
        this.matrixInfo = info.matrixInfo || {};
        Object.seal(this);
    }

    calculateIntervalBetweenSamples() {
        return this._interval(1);
    }
}
Object.freeze(MatrixPartition);
Object.freeze(Partition.prototype);
