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

// Shader variable names by version: {1: name, 2: name}.
Widgets.WebGl.byVersion = (v1, v2) => ({ 1: v1, 2: v2 });

// A program's sources by version from a table {1: {<program>Vertex, <program>Fragment}, 2: {...}}.
Widgets.WebGl.sourcesOf = (table, program) => ({
    1: { vertex: table[1][`${program}Vertex`], fragment: table[1][`${program}Fragment`] },
    2: { vertex: table[2][`${program}Vertex`], fragment: table[2][`${program}Fragment`] },
});

// One shader's source from its parts, for version 1 or 2 (whose version line must come first).
Widgets.WebGl.shader = (version, ...parts) => (version === 2 ? ['#version 300 es', ...parts] : parts).join('\n');

// GLSL functions the programs share, joined into their sources; each reads the same in both versions.
Widgets.WebGl.GLSL = Object.freeze({
    // A point of time and value, each in three float parts, in the view's -1..1 square: the parts are offset by
    // the view's start and minimum one by one before scaling, so single precision keeps nanoseconds.
    viewPosition: `vec4 viewPosition(vec3 t, vec3 v, vec3 offsetX, vec3 offsetY, vec2 scale) {
            float x = (t.x - offsetX.x) * scale.x + (t.y - offsetX.y) * scale.x + (t.z - offsetX.z) * scale.x - 1.0;
            float y = (v.x - offsetY.x) * scale.y + (v.y - offsetY.y) * scale.y + (v.z - offsetY.z) * scale.y - 1.0;
            return vec4(x, y, 0.0, 1.0);
        }`,
    // Version 2 only: a time's high and low words as its three exact float parts, bits 63-42, 41-20 and 19-0.
    timeParts: `vec3 timeParts(uvec2 words) {
            return vec3(float(words.x >> 10u) * 4398046511104.0,
                        float(((words.x & 0x3ffu) << 12u) | (words.y >> 20u)) * 1048576.0, float(words.y & 0xfffffu));
        }`,
    // A point marker's alpha: an anti-aliased disc above 2 px, a full square up to that.
    discAlpha: `float discAlpha(float size) {
            if (size <= 2.0) { return 1.0; }
            float d = length(gl_PointCoord - vec2(0.5)) * size;
            return 1.0 - clamp((d - size * 0.5 + 0.5) * 1.5, 0.0, 1.0);
        }`,
    // An amplitude from its three float parts, or its base-10 logarithm.
    shownAmplitude: `float shownAmplitude(vec3 parts, bool logScale) {
            float y = parts.x + parts.y + parts.z;
            return logScale ? log(max(y, 1.0e-37)) / log(10.0) : y;
        }`,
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
