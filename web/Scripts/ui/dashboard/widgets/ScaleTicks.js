// Evenly spaced ticks and their labels for the widgets that draw a scale (gauges, the FFT gauge's frequency axis,
// the histogram, the graph's fixed ticks). Each tick is worked out from its index, never by adding the interval
// again and again: the sum drifts (-1 + 2/3 + 2/3 + 2/3 is 0.9999999999999998) and the scale gets a tick too many.
'use strict';

var ScaleTicks = class ScaleTicks {
    // count ticks from min to max, the first exactly min and the last exactly max; fewer than 2 are 2.
    static even(min, max, count) {
        const n = Math.max(2, Math.round(count) || 2);
        const ticks = [min];
        for (let i = 1; i < n - 1; ++i) {
            ticks.push(min + ((max - min) * i) / (n - 1));
        }
        ticks.push(max);
        return ticks;
    }

    // The labels write(value, digits) gives, with digits raised from the first while two different values would
    // read as the same number (12.001 Hz and 12.002 Hz at 2 decimals). Every label of a scale gets the same digits.
    static distinct(values, digits, write, most = 100) {
        const wanted = new Set(values).size;
        for (let d = digits; ; ++d) {
            const labels = values.map((value) => write(value, d));
            if (d >= most || new Set(labels.map((label) => parseFloat(label))).size >= wanted) {
                return labels;
            }
        }
    }

    // The zeros right after the decimal point of a positive number in decimal form: 0.004 and 4e-3 have two.
    static zerosAfterPoint(value) {
        if (!(value > 0) || value >= 1 || !Number.isFinite(value)) {
            return 0;
        }
        const text = value.toFixed(100);
        return /^0\.(0*)/.exec(text)[1].length;
    }
};
