// Evenly spaced ticks, their labels and where the labels go, for the widgets that draw a scale (gauges, the FFT
// gauge's axes, the histogram, the graph's axes). Each tick is worked out from its index, never by adding the
// interval again and again: the sum drifts (-1 + 2/3 + 2/3 + 2/3 is 0.9999999999999998) and the scale gets a tick
// too many.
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

    // Labels that name their ticks: each is its tick's value rounded, so within half a unit of its last digit,
    // with as few digits as keep every label apart and each within a hundredth of the tick spacing of its tick (on
    // a scale 5.26 apart a tick at 5.26 reads 5.3, not 5: a label 5 would stand for a tick a tenth of a spacing
    // away). A label has no trailing zeros. Exponential form is taken when its longest label is at least 3
    // characters shorter than the plain form's (1e-5 against 0.00001); far from zero the plain form keeps the
    // labels apart (1000000000000001 and 1000000000000002).
    static labels(values) {
        const known = [...new Set(values.filter(Number.isFinite))].sort((a, b) => a - b);
        let spacing = Infinity;
        for (let i = 1; i < known.length; ++i) {
            spacing = Math.min(spacing, known[i] - known[i - 1]);
        }
        if (!Number.isFinite(spacing)) {
            spacing = Math.abs(known[0] || 0) || 1;
        }
        const near = (label, value) => !Number.isFinite(value) ||
            Math.abs(Number(label) - value) <= spacing / 100 + Math.abs(value) * Number.EPSILON;
        const fewest = (write) => {
            for (let digits = 0; ; ++digits) {
                const labels = values.map((value) => write(value, digits));
                if (digits >= 100 || (new Set(labels.map(Number)).size >= known.length &&
                                      labels.every((label, i) => near(label, values[i])))) {
                    return labels;
                }
            }
        };
        const plain = fewest(ScaleTicks.plain);
        const exponential = fewest(ScaleTicks.exponential);
        const longest = (labels) => Math.max(...labels.map((label) => label.length));
        return longest(exponential) + 3 <= longest(plain) ? exponential : plain;
    }

    // value with `digits` decimals, trailing zeros dropped; a value that reads as zero is 0.
    static plain(value, digits) {
        if (!Number.isFinite(value)) {
            return String(value);
        }
        const text = ScaleTicks.trimmed(value.toFixed(digits));
        return text === '-0' ? '0' : text;
    }

    // value in exponential form with `digits` decimals in the mantissa, trailing zeros dropped; zero is 0.
    static exponential(value, digits) {
        if (!Number.isFinite(value)) {
            return String(value);
        }
        if (value === 0) {
            return '0';
        }
        const [mantissa, exponent] = value.toExponential(digits).split('e');
        return `${ScaleTicks.trimmed(mantissa)}e${exponent}`;
    }

    static trimmed(text) {
        return text.includes('.') ? text.replace(/\.?0+$/, '') : text;
    }

    // Which labels to draw so that none overlaps another: boxes ({left, right, top, bottom}, in drawing order
    // along the scale) at least `gap` apart. The first and the last stay (the last goes when it lies on the first,
    // as on a full circle); between them every k-th, the smallest k that keeps them apart; the one before the last
    // goes when it would touch it.
    static apart(boxes, gap = 2) {
        const n = boxes.length;
        const clear = (a, b) => a.right + gap <= b.left || b.right + gap <= a.left || a.bottom + gap <= b.top ||
            b.bottom + gap <= a.top;
        if (n > 1 && !clear(boxes[0], boxes[n - 1])) {
            return [...ScaleTicks.apart(boxes.slice(0, n - 1), gap), false];
        }
        for (let step = 1; step < n - 1; ++step) {
            const keep = boxes.map((box, i) => i % step === 0 || i === n - 1);
            const beforeLast = n - 1 - ((n - 1) % step || step);
            if (beforeLast > 0 && !clear(boxes[beforeLast], boxes[n - 1])) {
                keep[beforeLast] = false;
            }
            const kept = boxes.filter((box, i) => keep[i]);
            if (kept.every((box, i) => i === 0 || clear(kept[i - 1], box))) {
                return keep;
            }
        }
        return boxes.map((box, i) => i === 0 || i === n - 1);
    }

    // How far to move a box ({left, right, top, bottom}) so that it lies within bounds ({left, right, top,
    // bottom}): {x, y}, 0 for a box inside. A box larger than the bounds is aligned with their left or top.
    static inward(box, bounds) {
        const shift = (low, high, from, to) => {
            if (low < from || high - low > to - from) {
                return from - low;
            }
            return high > to ? to - high : 0;
        };
        return { x: shift(box.left, box.right, bounds.left, bounds.right),
                 y: shift(box.top, box.bottom, bounds.top, bounds.bottom) };
    }

    // The box of a text drawn at (x, y) with the canvas's alignment and base line: width and font size in pixels.
    static textBox(x, y, width, size, align = 'left', baseline = 'alphabetic') {
        const left = align === 'center' ? x - width / 2 : align === 'right' || align === 'end' ? x - width : x;
        const top = baseline === 'middle' ? y - size / 2 : baseline === 'top' || baseline === 'hanging' ? y
            : baseline === 'bottom' || baseline === 'ideographic' ? y - size : y - 0.8 * size;
        return { left, right: left + width, top, bottom: top + size };
    }

    // Draws scale labels with a CanvasText, each {string, maxHeight, maxWidth, offset, justify, color} as
    // drawString takes it: every one moved into bounds ({left, right, top, bottom}), and only as many as keep apart
    // (the first and the last stay). Returns what it drew ({string, box}).
    static drawLabels(text, items, bounds, gap = 4) {
        const placed = items.map((item) => {
            const size = text.calculateTextSize({ textData: [item.string], maxHeight: item.maxHeight,
                                                  maxWidth: item.maxWidth });
            const justify = item.justify || {};
            const box = ScaleTicks.textBox(item.offset.x, item.offset.y, size.maxLength, size.height, justify.x,
                                           justify.y);
            const shift = ScaleTicks.inward(box, bounds);
            return { item, shift, box: { left: box.left + shift.x, right: box.right + shift.x, top: box.top + shift.y,
                                         bottom: box.bottom + shift.y } };
        });
        const keep = ScaleTicks.apart(placed.map((label) => label.box), gap);
        return placed.filter((label, i) => keep[i]).map(({ item, shift, box }) => {
            text.drawString({ ...item, offset: { x: item.offset.x + shift.x, y: item.offset.y + shift.y } });
            return { string: item.string, box };
        });
    }

    // The largest scale (at most 1) of the texts ({x, y, box} with the box drawn around its anchor x, y) that keeps
    // every one within bounds, when each grows and shrinks about its anchor.
    static fittingScale(texts, bounds) {
        let scale = 1;
        const fit = (room, extent) => (extent > 0 ? Math.max(0, room) / extent : Infinity);
        for (const { x, y, box } of texts) {
            scale = Math.min(scale, fit(x - bounds.left, x - box.left), fit(bounds.right - x, box.right - x),
                             fit(y - bounds.top, y - box.top), fit(bounds.bottom - y, box.bottom - y));
        }
        return scale;
    }
};
