// What the WebGL widgets' programs share: the program base (a program with its attributes, uniforms, vertex
// arrays and buffers, built from a description when the widget's context is set up) and the projections of a
// view rectangle and of canvas pixels.
'use strict';

var Widgets = globalThis.Widgets || {};
Widgets.WebGl = {};

// The vertex arrays and buffers of a program or a drawn object: `static VERTEX_ARRAYS` lists keys,
// `static BUFFERS` {key, itemSize, bytes (allocated for streaming when given)}.
Widgets.WebGl.BaseDataHandler = class {
    constructor(widget) {
        this.widget = widget;
        this.vaos = {};
        this.buffers = {};
        for (const key of this.constructor.VERTEX_ARRAYS || []) {
            this.vaos[key] = widget.createVertexArray();
        }
        for (const { key, itemSize, bytes } of this.constructor.BUFFERS || []) {
            const buffer = widget.createBuffer(itemSize);
            if (bytes) {
                buffer.sendDataRaw(bytes, widget.STREAM_DRAW);
            }
            this.buffers[key] = buffer;
        }
    }

    clean() {
        for (const vao of Object.values(this.vaos)) {
            vao.clean();
        }
        for (const buffer of Object.values(this.buffers)) {
            buffer.delete();
        }
        this.vaos = {};
        this.buffers = {};
    }
};

// A program: `static VERSION` (1 or 2), `static SOURCES` {vertex, fragment} by version (a fragment's
// "PRECISION" becomes the platform's precision line), `static ATTRIBUTES` and `static UNIFORMS` as {key, names
// by version[, type by version or one type]}.
Widgets.WebGl.Base = class extends Widgets.WebGl.BaseDataHandler {
    constructor(widget) {
        super(widget);
        const version = this.constructor.VERSION;
        const sources = this.constructor.SOURCES[version];
        const fragment = sources.fragment.replace('PRECISION', WebGl.precision(widget.gl));
        this.program = widget.createProgram(sources.vertex, fragment);
        this.attributes = {};
        for (const { key, names } of this.constructor.ATTRIBUTES) {
            this.attributes[key] = this.program.getAttribute(names[version]);
        }
        this.uniforms = {};
        for (const { key, names, type } of this.constructor.UNIFORMS) {
            this.uniforms[key] = this.program.getUniform(names[version], typeof type === 'string' ? type : type[version]);
        }
    }

    get gl() {
        return this.widget.gl;
    }

    bind() {
        this.program.bind();
    }

    setProjectionMatrix(matrix) {
        this.program.bind();
        this.uniforms.projection.setInProgram(matrix);
    }

    // Points each attribute {key: details} at the buffer and enables it; `off` disables them again.
    attach(buffer, details) {
        buffer.bind();
        for (const [key, detail] of Object.entries(details)) {
            const attribute = this.attributes[key];
            if (attribute.enableAsArray()) {
                attribute.setAttributeDetails(detail);
                attribute.setBuffer(null);
            }
        }
    }

    off(keys = Object.keys(this.attributes)) {
        for (const key of keys) {
            this.attributes[key].disableAsArray();
        }
    }

    clean() {
        super.clean();
        this.program.delete();
    }
};

// Makes the version 1 and version 2 forms of a program class: {1: class, 2: class}.
Widgets.WebGl.versions = (Program) => ({
    1: class extends Program {
        static get VERSION() {
            return 1;
        }
    },
    2: class extends Program {
        static get VERSION() {
            return 2;
        }
    },
});

// The projections every view shares.
var WidgetsWebGl = Object.freeze({
    // Maps the shaders' -1..1 square onto the rectangle {left, right, top, bottom} of a W x H canvas.
    viewProjection(rect, width, height) {
        const glTop = height - rect.top;
        const glBottom = height - rect.bottom;
        const sx = (rect.right - rect.left) / width;
        const sy = (glTop - glBottom) / height;
        const tx = (rect.left + rect.right - width) / width;
        const ty = (glTop + glBottom - height) / height;
        return new Float32Array([sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1]);
    },

    // Canvas pixels from the bottom left onto clip space.
    pixelProjection(width, height) {
        return new Float32Array([2 / width, 0, 0, 0, 0, 2 / height, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1]);
    },
});
