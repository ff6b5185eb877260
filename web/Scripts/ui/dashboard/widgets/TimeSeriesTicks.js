// The graph's tick search: evenly spaced ticks, the labelling search over step lists, the time ticks and
// formats of a span, and the value labels' common form. The FFT gauge uses them too.
'use strict';

WebGlWidget.addPart(GraphTimeSeries, class {
    static fixedTicks(min, max, count) {
        return ScaleTicks.even(min, max, count);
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

    // Value labels: as the other scales write them.
    static valueLabels(ticks) {
        return ScaleTicks.labels(ticks);
    }

    // The labels of time ticks (nanoseconds) in a strftime format, each the tick's time rounded to the format's
    // last unit (a day, a minute, a second or a millisecond), with digits of the second added while two would
    // read alike.
    static timeLabels(ticks, format) {
        const times = ticks.map((tick) => BigInt(Math.round(tick)));
        const write = (t, f) => new NerimTimestamp([Number(t >> 32n), Number(t & 0xffffffffn)]).strftime(f);
        if (format === '%Y/%m/%d') {
            return times.map((t) => write(GraphTimeSeries.nearestMidnight(t), format));
        }
        if (!format.includes('%S')) {
            return times.map((t) => write(GraphTimeSeries.rounded(t, 60000000000n), format));
        }
        const clock = format.replace('.%L', '');
        for (let digits = format.endsWith('.%L') ? 3 : 0; ; ++digits) {
            const labels = times.map((t) => {
                const r = GraphTimeSeries.rounded(t, 10n ** BigInt(9 - digits));
                const stamp = new NerimTimestamp([Number(r >> 32n), Number(r & 0xffffffffn)]);
                return digits > 0 ? `${stamp.strftime(clock)}.${stamp.nanoRemainderStr.substring(0, digits)}`
                    : stamp.strftime(clock);
            });
            if (digits >= 9 || new Set(labels).size === new Set(times).size) {
                return labels;
            }
        }
    }

    // t (nanoseconds) to the nearest multiple of unit.
    static rounded(t, unit) {
        const down = t - (((t % unit) + unit) % unit);
        return t - down >= unit / 2n ? down + unit : down;
    }

    // The local midnight nearest to t (nanoseconds).
    static nearestMidnight(t) {
        const date = new Date(Number(t / 1000000n));
        const before = new Date(date.getFullYear(), date.getMonth(), date.getDate());
        const after = new Date(date.getFullYear(), date.getMonth(), date.getDate() + 1);
        const ms = Number(t / 1000000n);
        return BigInt(ms - before.getTime() < after.getTime() - ms ? before.getTime() : after.getTime()) * 1000000n;
    }
});
