// Text on the transparent 2D canvas above a WebGL view: strings fitted to a width by shrinking the font, and the
// few shapes the graphs draw with it.
'use strict';

class CanvasText {
    constructor(canvas) {
        this.canvas = canvas;
        this.context = canvas.getContext('2d');
        this.ratio = 1;
    }

    static font(size, fixedWidth) {
        return fixedWidth ? `${size}px "Roboto Mono", monospace` : `${size}px "Open Sans", sans-serif`;
    }

    // The font size to draw at: maxHeight when it fits, else a fractional size that fits while one pixel more
    // does not; 0 when nothing fits.
    static fitSize(fits, maxHeight) {
        if (fits(maxHeight)) {
            return maxHeight;
        }
        let l = 0;
        let r = maxHeight;
        let best = 0;
        for (let round = 0; round < 64 && l <= r; ++round) {
            const m = (l + r) / 2;
            const now = fits(m);
            const more = fits(m + 1);
            if (now && !more) {
                return m;
            }
            if (now) {
                best = m;
                l = m + 1;
            } else {
                r = m - 1;
            }
        }
        return best;
    }

    _widthAt(strings, size, fixedWidth) {
        this.context.font = CanvasText.font(size, fixedWidth);
        return Math.max(0, ...strings.map((text) => this.context.measureText(text).width));
    }

    _fit(strings, maxHeight, maxWidth, fixedWidth) {
        if (maxWidth === undefined || maxWidth === null) {
            return maxHeight;
        }
        return CanvasText.fitSize((size) => this._widthAt(strings, size, fixedWidth) <= maxWidth, maxHeight);
    }

    scale(ratio) {
        this.ratio = ratio;
        this.context.setTransform(ratio, 0, 0, ratio, 0, 0);
    }

    clear() {
        this.context.save();
        this.context.setTransform(1, 0, 0, 1, 0, 0);
        this.context.clearRect(0, 0, this.canvas.width, this.canvas.height);
        this.context.restore();
    }

    drawString({ string, maxHeight, maxWidth, offset = { x: 0, y: 0 }, justify = {}, fixedWidth = false,
                 color = '#000' }) {
        const text = String(string);
        const size = this._fit([text], maxHeight, maxWidth, fixedWidth);
        if (size <= 0) {
            return { width: 0, height: 0 };
        }
        const context = this.context;
        context.font = CanvasText.font(size, fixedWidth);
        context.textAlign = justify.x || 'left';
        context.textBaseline = justify.y || 'alphabetic';
        context.fillStyle = color;
        context.fillText(text, offset.x, offset.y);
        return { width: context.measureText(text).width, height: size };
    }

    calculateTextSize({ textData, maxHeight, maxWidth, fixedWidth = false }) {
        const strings = textData.map(String);
        const height = this._fit(strings, maxHeight, maxWidth, fixedWidth);
        return { maxLength: this._widthAt(strings, height, fixedWidth), height };
    }

    drawRect({ x, y, width, height, color = '#000' }) {
        this.context.fillStyle = color;
        this.context.fillRect(x, y, width, height);
    }

    customRect({ x, y, width, height, lineWidth = 2, color = '#000', fill = '#FFF' }) {
        const context = this.context;
        context.beginPath();
        context.rect(x, y, width, height);
        context.fillStyle = fill;
        context.fill();
        context.lineWidth = lineWidth;
        context.strokeStyle = color;
        context.stroke();
    }

    drawCircle({ radius, centerX, centerY, color = '#FFF', lineColor = '#000' }) {
        const context = this.context;
        context.beginPath();
        context.arc(centerX, centerY, radius, 0, 2 * Math.PI);
        context.fillStyle = color;
        context.fill();
        context.strokeStyle = lineColor;
        context.stroke();
    }
}
Object.freeze(CanvasText);
