// The time-series graph: an overview of all stored data of its streams and a zoom view of the part the user
// picked, drawn with WebGL, following new data through per-edge locks.
'use strict';

class GraphTimeSeries extends DataWidget {
    // ---- Pure helpers: ticks, labels, colours, the shaders' arithmetic ----

    static fixedTicks(min, max, count) {
        const step = (max - min) / (count - 1);
        const out = [];
        for (let i = 0; i <= count - 2; ++i) {
            out.push(min + step * i);
        }
        out.push(max);
        return out;
    }

    // Labelled ticks scored on simplicity, density and coverage, with labels inside the range; the search is
    // cut off after 100 ms with the best found so far.
    static ticks({ rangeMin, rangeMax, targetCount, Q = [1, 5, 2, 2.5, 4, 3] }) {
        if (rangeMin === undefined || rangeMin === null || rangeMax === undefined || rangeMax === null ||
            Number.isNaN(rangeMin) || Number.isNaN(rangeMax)) {
            return [];
        }
        const eps = 100 * Number.EPSILON;
        const range = rangeMax - rangeMin;
        if (range < eps) {
            return GraphTimeSeries.fixedTicks(rangeMin, rangeMax, targetCount);
        }
        const best = { min: rangeMin, max: rangeMax, step: null, score: -2 };
        const deadline = Date.now() + 100;
        const overflow = (check) => {
            if (Date.now() <= deadline) {
                return false;
            }
            console.error(`ticks calculation overflow - ${check}`);
            console.info(`range min: ${rangeMin} max: ${rangeMax}`);
            return true;
        };
        const n = Q.length;
        const score = (s, d, c) => 0.25 * s + 0.5 * d + 0.2 * c;
        search: for (let skip = 1; ; ++skip) {
            for (let i = 0; i < n; ++i) {
                const q = Q[i];
                const simplicityMax = 1 - (i - 1) / (n - 1) - skip + 1;
                if (score(simplicityMax, 1, 1) < best.score) {
                    break search;
                }
                for (let count = 2; ; ++count) {
                    const densityMax = count >= targetCount ? 2 - (count - 1) / (targetCount - 1) : 1;
                    if (score(simplicityMax, densityMax, 1) < best.score) {
                        break;
                    }
                    if (overflow(1)) {
                        break search;
                    }
                    const delta = range / (count + 1) / skip / q;
                    for (let z = Math.ceil(Math.log10(delta)); ; ++z) {
                        const step = skip * q * Math.pow(10, z);
                        const span = step * (count - 1);
                        const half = (span - range) / 2;
                        const coverageMax = span > range ? 1 - 0.5 * 2 * half * half / Math.pow(0.1 * range, 2) : 1;
                        if (score(simplicityMax, densityMax, coverageMax) < best.score) {
                            break;
                        }
                        if (overflow(2)) {
                            break search;
                        }
                        const minStart = Math.floor(rangeMax / step) * skip - (count - 1) * skip;
                        const maxStart = Math.ceil(rangeMin / step) * skip;
                        if (minStart > maxStart) {
                            if (overflow(3)) {
                                break search;
                            }
                            continue;
                        }
                        for (let start = minStart; start <= maxStart; ++start) {
                            const labelMin = (start * step) / skip;
                            const labelMax = labelMin + step * (count - 1);
                            if (labelMin < rangeMin - eps * Math.abs(rangeMin) || labelMax > rangeMax + eps * Math.abs(rangeMax)) {
                                if (overflow(4)) {
                                    break search;
                                }
                                continue;
                            }
                            const multiple = Math.abs(labelMin / step - Math.round(labelMin / step)) < eps;
                            const zeroIn = labelMin <= 0 && labelMax >= 0 && multiple ? 1 : 0;
                            const simplicity = 1 - (i - 1) / (n - 1) - skip + zeroIn;
                            const coverage = 1 - 0.5 * (Math.pow(rangeMax - labelMax, 2) + Math.pow(rangeMin - labelMin, 2)) /
                                Math.pow(0.1 * range, 2);
                            const r = (count - 1) / (labelMax - labelMin);
                            const rt = (targetCount - 1) / (Math.max(labelMax, rangeMax) - Math.min(rangeMin, labelMin));
                            const density = 2 - Math.max(r / rt, rt / r);
                            const total = score(simplicity, density, coverage);
                            if (total > best.score) {
                                Object.assign(best, { min: labelMin, max: labelMax, step, score: total });
                            }
                            if (overflow(5)) {
                                break search;
                            }
                        }
                    }
                }
            }
        }
        if (best.step === null) {
            return GraphTimeSeries.fixedTicks(rangeMin, rangeMax, targetCount);
        }
        const count = Math.round((best.max - best.min) / best.step);
        const out = [];
        for (let i = 0; i < count; ++i) {
            out.push(best.min + best.step * i);
        }
        out.push(best.max);
        return out;
    }

    // The zoom view's time ticks and their strftime format for a view of the given pixel width.
    static timeTicks(start, end, width, endLocked) {
        const count = Math.max(2, Math.ceil(width / 200));
        const values = endLocked ? GraphTimeSeries.fixedTicks(start, end, count)
            : GraphTimeSeries.ticks({ rangeMin: start, rangeMax: end, targetCount: count, Q: GraphTimeSeries.TIME_Q });
        return { values, format: GraphTimeSeries.timeFormat(end - start, count, true) };
    }

    static timeFormat(spanNs, count, withMilliseconds = false) {
        const seconds = spanNs / GraphTimeSeries.SECONDS_PER.unit;
        const per = GraphTimeSeries.SECONDS_PER;
        if (seconds >= per.year || seconds >= per.month) {
            return '%Y/%m/%d';
        }
        if (seconds >= per.day) {
            return '%m/%d %H:%M';
        }
        return withMilliseconds && seconds < count + 1 ? '%H:%M:%S.%L' : '%H:%M:%S';
    }

    // Value labels: every tick exponential with 3 decimals once any tick's plain text is much longer than its
    // shortest exponential form (0.00001 against 1e-5), else plain.
    static valueLabels(ticks) {
        const rounded = ticks.map((tick) => Number(tick.toExponential(10)));
        const exponential = rounded.some((tick) => String(tick).length - tick.toExponential().length > 2);
        return rounded.map((tick) => (exponential ? tick.toExponential(3) : String(tick)));
    }

    static thresholdColor(color) {
        return Utils.parseColorString(color, 0.75);
    }

    // What the lines shader computes for one coordinate, in single precision: the parts are subtracted before
    // scaling so that nanoseconds survive.
    static shaderCoordinate(parts, offsetParts, scale) {
        const f = Math.fround;
        let sum = 0;
        for (let i = 0; i < 3; ++i) {
            sum = f(sum + f(f(f(parts[i]) - f(offsetParts[i])) * f(scale)));
        }
        return f(sum - 1);
    }

    static hslToRgb(h, s, l) {
        const c = (1 - Math.abs(2 * l - 1)) * s;
        const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
        const m = l - c / 2;
        const table = [[c, x, 0], [x, c, 0], [0, c, x], [0, x, c], [x, 0, c], [c, 0, x]];
        const [r, g, b] = table[Math.floor(h / 60) % 6];
        return [r, g, b].map((v) => Math.round((v + m) * 255));
    }
}
GraphTimeSeries.SECONDS_PER = Object.freeze({ unit: 1000000000, minute: 60, hour: 3600, day: 86400, week: 604800,
                                              month: 2678400, year: 365.242199 * 86400 });
GraphTimeSeries.TIME_Q = Object.freeze([60000000, 3600000000, 86400000000, 604800000000, 2629743831225, 3.15569e13]);
GraphTimeSeries.COLOR = Object.freeze((() => {
    const colors = [];
    for (const s of [0.5, 0.75, 0.33, 1]) {
        for (const x of [0, 30, 60]) {
            for (const y of [0, 90, 180, 270]) {
                const rgb = GraphTimeSeries.hslToRgb(x + y, s, 0.5);
                colors.push(Object.freeze([...rgb.map((v) => v / 255), 1]));
            }
        }
    }
    return colors.reverse();
})());
GraphTimeSeries.PIXEL_WIDTH_CAP = 3276;
