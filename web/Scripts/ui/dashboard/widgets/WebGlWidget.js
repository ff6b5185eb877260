// The base of the widgets that draw with WebGL on one canvas and write text on a second one above it (the
// time-series graph and the FFT gauge): the canvases' sizes, one pending animation frame at a time, the stream
// colours handed out and taken back, and the WebGL setup of the widget base with the object layer mixed in.
// A widget supplies `sizeElement` (what the canvases fill), `drawScene` and, when it has one, `afterFrame`.
'use strict';

var WebGlWidget = class WebGlWidget extends DataWidget {
    constructor(index, grid, gridster, placement, type) {
        super(index, grid, gridster, placement, type);
        this.freeColors = Array.from({ length: WebGlWidget.COLORS }, (v, i) => i);
        this.frameId = null;
        this.frameBuffered = false;
    }

    // Colours come from the end of the free list, so a widget's first stream gets the last colour.
    takeColor() {
        return this.freeColors.pop();
    }

    releaseColor(index) {
        if (index !== undefined && index !== null && !this.freeColors.includes(index)) {
            this.freeColors.push(index);
        }
    }

    get width() {
        return this.glCanvas[0].width;
    }

    get height() {
        return this.glCanvas[0].height;
    }

    // Frames are coalesced: a request while one is pending only asks for one more after it.
    frameRequest() {
        if (this.paused || typeof requestAnimationFrame === 'undefined') {
            return;
        }
        if (this.frameId !== null) {
            this.frameBuffered = true;
            return;
        }
        this.frameId = requestAnimationFrame(() => {
            try {
                this.drawScene();
            } finally {
                this.frameId = null;
                this.afterFrame();
                if (this.frameBuffered) {
                    this.frameBuffered = false;
                    this.frameRequest();
                }
            }
        });
    }

    afterFrame() {}

    cancelFrame() {
        if (this.frameId !== null) {
            cancelAnimationFrame(this.frameId);
            this.frameId = null;
        }
        this.frameBuffered = false;
    }

    resizeAndRedraw() {
        this.resize();
        this.frameRequest();
        return Promise.resolve();
    }

    // The GL canvas at the element's CSS size, the text canvas at that times the device pixel ratio.
    resize() {
        const element = this.sizeElement;
        const width = Math.max(0, Math.floor(element.clientWidth));
        const height = Math.max(0, Math.floor(element.clientHeight));
        const ratio = (typeof window !== 'undefined' && window.devicePixelRatio) || 1;
        const gl = this.glCanvas[0];
        if (gl.width !== width || gl.height !== height) {
            gl.width = width;
            gl.height = height;
        }
        const text = this.textCanvas[0];
        text.width = Math.round(width * ratio);
        text.height = Math.round(height * ratio);
        text.style.width = `${width}px`;
        text.style.height = `${height}px`;
        this.text.scale(ratio);
        if (this.gl && !this.gl.isContextLost()) {
            this.gl.viewport(0, 0, width, height);
        }
    }
};
// The WebGL setup of the widget base and the object layer, where a widget does not define its own.
for (const [key, method] of Object.entries(DataWidget.WebGl)) {
    if (!Object.prototype.hasOwnProperty.call(WebGlWidget.prototype, key)) {
        WebGlWidget.prototype[key] = method;
    }
}
WebGl.mixInto(WebGlWidget);
WebGlWidget.COLORS = 48;

// Adds the methods and static members of a part (a class body kept in a file of its own, one concern each) to a
// widget class.
WebGlWidget.addPart = (cls, part) => {
    for (const key of Object.getOwnPropertyNames(part.prototype)) {
        if (key !== 'constructor') {
            Object.defineProperty(cls.prototype, key, Object.getOwnPropertyDescriptor(part.prototype, key));
        }
    }
    for (const key of Object.getOwnPropertyNames(part)) {
        if (!['length', 'name', 'prototype'].includes(key)) {
            Object.defineProperty(cls, key, Object.getOwnPropertyDescriptor(part, key));
        }
    }
};
