// An object layer over WebGL 1 and 2: shaders, programs with their attributes and uniforms, buffers, vertex
// arrays and the context itself (`Process`), with version-neutral bases in WebGl.vN and the versions in WebGl.v1
// and WebGl.v2; the mix-in `WebGl.implementation` gives a widget these through its own methods. In debug mode
// the context is wrapped so that every GL error throws.
'use strict';

const WebGl = {};

// The setter of each uniform kind, by the WebGL function of its shape.
WebGl.UniformType = Object.freeze({
    Float: 'uniform1f', FloatArray: 'uniform1fv', Vec2: 'uniform2fv', Vec2Array: 'uniform2fv', Vec3: 'uniform3fv',
    Vec3Array: 'uniform3fv', Vec4: 'uniform4fv', Vec4Array: 'uniform4fv', Mat2: 'uniformMatrix2fv',
    Mat3: 'uniformMatrix3fv', Mat4: 'uniformMatrix4fv', Int: 'uniform1i', IntArray: 'uniform1iv', IVec2: 'uniform2iv',
    IVec2Array: 'uniform2iv', IVec3: 'uniform3iv', IVec3Array: 'uniform3iv', IVec4: 'uniform4iv',
    IVec4Array: 'uniform4iv', Sampler2D: 'uniform1i', Sampler2DArray: 'uniform1iv', SamplerCube: 'uniform1i',
    SamplerCubeArray: 'uniform1iv', UnsignedInt: 'uniform1ui', UnsignedIntArray: 'uniform1uiv',
    UnsignedInt2: 'uniform2uiv', UnsignedInt2Array: 'uniform2uiv', UnsignedInt3: 'uniform3uiv',
    UnsignedInt3Array: 'uniform3uiv', UnsignedInt4: 'uniform4uiv', UnsignedInt4Array: 'uniform4uiv',
});

// The context a widget draws with: in debug mode wrapped so that every GL error throws.
WebGl.wrap = (gl, debug) => {
    if (!debug || typeof WebGLDebugUtils === 'undefined') {
        return gl;
    }
    const onError = (error, name) => {
        // A lost context is no fault of the call: the widget pauses until it is restored.
        if (error === gl.CONTEXT_LOST_WEBGL) {
            return;
        }
        throw new Error(`${WebGLDebugUtils.glEnumToString(error)} was caused by call to ${name}`);
    };
    const onCall = (name, args) => {
        for (const arg of args) {
            if (arg === undefined) {
                console.error(`undefined passed to ${name}(${WebGLDebugUtils.glFunctionArgsToString(name, args)})`);
            }
        }
    };
    return WebGLDebugUtils.makeDebugContext(gl, onError, onCall);
};

// The precision line of fragment shaders: high where the platform has it.
WebGl.precision = (gl) => {
    const format = gl.getShaderPrecisionFormat(gl.FRAGMENT_SHADER, gl.HIGH_FLOAT);
    return format && format.precision > 0 ? 'precision highp float;' : 'precision mediump float;';
};

// The context of a version, or null: a live context of that version's kind, with what the layer needs of it
// (vertex arrays; in version 1 through their extension).
WebGl.init = (gl, version, debug) => {
    if (!gl || (version !== 1 && version !== 2) || (debug !== undefined && typeof debug !== 'boolean')) {
        return null;
    }
    const kind = version === 2 ? globalThis.WebGL2RenderingContext : globalThis.WebGLRenderingContext;
    const base = gl.canvas && typeof gl.getExtension === 'function' ? gl : null;
    if (!base || (typeof kind === 'function' && !(gl instanceof kind) && !debug) || gl.isContextLost()) {
        return null;
    }
    if (version === 1 && !gl.getExtension('OES_vertex_array_object')) {
        return null;
    }
    return new WebGl[`v${version}`].Process(WebGl.wrap(gl, debug === true), version);
};

WebGl.vN = {};

WebGl.vN.Shader = class {
    constructor(process, type, source) {
        this.process = process;
        this.type = type;
        this.source = source;
        this.shader = null;
    }

    make() {
        const gl = this.process.gl;
        if (!this.source) {
            throw new Error('Shader has no source content');
        }
        this.delete();
        this.shader = gl.createShader(this.type);
        gl.shaderSource(this.shader, this.source);
        gl.compileShader(this.shader);
        if (!gl.getShaderParameter(this.shader, gl.COMPILE_STATUS) && !gl.isContextLost()) {
            const log = gl.getShaderInfoLog(this.shader);
            this.delete();
            throw new Error(`An error occured compiling the shader: ${log}`);
        }
        return this.shader;
    }

    delete() {
        if (this.shader) {
            this.process.gl.deleteShader(this.shader);
            this.shader = null;
        }
    }

    getShader() {
        return this.shader;
    }

    getShaderType() {
        return this.type;
    }
};

WebGl.vN.Program = class {
    constructor(process) {
        this.process = process;
        this.shaders = new Map();
        this.program = null;
    }

    // A program of both sources, compiled and linked.
    static make(process, vertexSource, fragmentSource) {
        const gl = process.gl;
        const Kind = WebGl[`v${process.version}`];
        const program = new Kind.Program(process);
        program.attachShader(new Kind.Shader(process, gl.VERTEX_SHADER, vertexSource));
        program.attachShader(new Kind.Shader(process, gl.FRAGMENT_SHADER, fragmentSource));
        program.compile();
        return program;
    }

    attachShader(shader) {
        if (this.shaders.has(shader.getShaderType())) {
            throw new Error(`Program already contains shader of type ${shader.getShaderType()}`);
        }
        this.shaders.set(shader.getShaderType(), shader);
    }

    // Attach, link, detach; the compiled shaders are deleted and their sources kept.
    compile() {
        const gl = this.process.gl;
        this.program = gl.createProgram();
        for (const shader of this.shaders.values()) {
            gl.attachShader(this.program, shader.make());
        }
        gl.linkProgram(this.program);
        for (const shader of this.shaders.values()) {
            gl.detachShader(this.program, shader.getShader());
            shader.delete();
        }
        if (!gl.getProgramParameter(this.program, gl.LINK_STATUS) && !gl.isContextLost()) {
            throw new Error('Could not initialize shader program');
        }
        return this;
    }

    bind() {
        this.process.gl.useProgram(this.program);
    }

    unbind() {
        this.process.gl.useProgram(null);
    }

    bindFor(callback) {
        this.bind();
        try {
            return callback();
        } finally {
            this.unbind();
        }
    }

    getAttribute(name) {
        return new WebGl[`v${this.process.version}`].Program.Attribute(this, name);
    }

    getUniform(name, type) {
        return new WebGl.vN.Program.Uniform(this, name, type);
    }

    delete() {
        if (this.program && !this.process.gl.isContextLost()) {
            this.process.gl.deleteProgram(this.program);
        }
        this.program = null;
    }
};

WebGl.vN.Program.Attribute = class {
    constructor(program, name) {
        this.process = program.process;
        this.name = name;
        this.location = this.process.gl.getAttribLocation(program.program, name);
        this.details = null;
        if (this.location < 0) {
            console.warn(`Could not locate attribute ${name} in program`);
        }
    }

    get present() {
        return this.location >= 0;
    }

    enableAsArray() {
        if (!this.present) {
            return false;
        }
        this.process.gl.enableVertexAttribArray(this.location);
        return true;
    }

    disableAsArray() {
        if (!this.present) {
            return false;
        }
        this.process.gl.disableVertexAttribArray(this.location);
        return true;
    }

    // type: a GL data type; numComponents per vertex; stride and offset in elements of the type's size times
    // sizeFactor (1 when bytes are given).
    setAttributeDetails({ type, numComponents, stride = 0, offset = 0, normalized = false, sizeFactor = 1 }) {
        if (!numComponents) {
            throw new Error('Invalid size (numComponents)');
        }
        this.details = { type, numComponents, stride: stride * sizeFactor, offset: offset * sizeFactor, normalized };
        return this.present;
    }

    // Points the attribute at the bound buffer (or binds the one given first) with the details set.
    setBuffer(buffer) {
        if (!this.present) {
            return false;
        }
        if (buffer) {
            buffer.bind();
        }
        const { type, numComponents, stride, offset, normalized } = this.details;
        try {
            this.pointer(type, numComponents, stride, offset, normalized);
        } catch (error) {
            console.warn(error);
        }
        return true;
    }

    pointer(type, numComponents, stride, offset, normalized) {
        this.process.gl.vertexAttribPointer(this.location, numComponents, type, normalized, stride, offset);
    }
};

WebGl.vN.Program.Uniform = class {
    constructor(program, name, type) {
        if (!Object.prototype.hasOwnProperty.call(WebGl.UniformType, type)) {
            throw new Error(`Unknown uniform type ${type}`);
        }
        this.process = program.process;
        this.name = name;
        this.type = type;
        this.location = this.process.gl.getUniformLocation(program.program, name);
    }

    // Sets the value in the bound program; matrices are not transposed.
    setInProgram(...values) {
        if (this.location === null) {
            return false;
        }
        const gl = this.process.gl;
        const setter = WebGl.UniformType[this.type];
        if (setter.startsWith('uniformMatrix')) {
            gl[setter](this.location, false, values[0]);
        } else {
            gl[setter](this.location, ...values);
        }
        return true;
    }
};

WebGl.vN.Buffer = class {
    constructor(process, itemSize = 1) {
        this.process = process;
        this.buffer = process.gl.createBuffer();
        this.itemSize = itemSize;
        this.numItems = 0;
    }

    bind() {
        this.process.gl.bindBuffer(this.process.gl.ARRAY_BUFFER, this.buffer);
    }

    unbind() {
        this.process.gl.bindBuffer(this.process.gl.ARRAY_BUFFER, null);
    }

    bindFor(callback) {
        this.bind();
        try {
            return callback();
        } finally {
            this.unbind();
        }
    }

    // Allocates (a byte size) or fills (typed data) the buffer's storage.
    sendDataRaw(data, usage) {
        this.bind();
        this.process.gl.bufferData(this.process.gl.ARRAY_BUFFER, data, usage);
        if (typeof data !== 'number' && data.length !== undefined) {
            this.numItems = data.length / this.itemSize;
        }
    }

    sendData(data) {
        this.sendDataRaw(data, this.process.gl.STREAM_DRAW);
    }

    sendDataStatic(data) {
        this.sendDataRaw(data, this.process.gl.STATIC_DRAW);
    }

    sendDataDynamic(data) {
        this.sendDataRaw(data, this.process.gl.DYNAMIC_DRAW);
    }

    setData(data, vertexCount, vertexSize, usage = this.process.gl.STREAM_DRAW) {
        if (data.length !== vertexCount * vertexSize) {
            throw new Error('Size of buffer does not match passed vertexCount * vertexSize');
        }
        this.itemSize = vertexSize;
        this.sendDataRaw(data, usage);
    }

    // Writes data at a byte offset of the storage.
    setDataSub(offset, data, srcOffset, length) {
        this.bind();
        this.subData(offset, data, srcOffset, length);
    }

    subData(offset, data, srcOffset, length) {
        const part = srcOffset === undefined ? data : data.subarray(srcOffset, length === undefined ? undefined
            : srcOffset + length);
        this.process.gl.bufferSubData(this.process.gl.ARRAY_BUFFER, offset, part);
    }

    delete() {
        if (this.buffer && !this.process.gl.isContextLost()) {
            this.process.gl.deleteBuffer(this.buffer);
        }
        this.buffer = null;
    }
};

WebGl.vN.VertexArray = class {
    constructor(process) {
        this.process = process;
        this.vao = this.create();
    }

    bindFor(callback) {
        this.bind();
        try {
            return callback();
        } finally {
            this.unbind();
        }
    }
};

WebGl.vN.Process = class {
    constructor(gl, version) {
        this.gl = gl;
        this.version = version;
    }

    // The viewport, by default the drawing buffer.
    setSize(width = this.gl.drawingBufferWidth, height = this.gl.drawingBufferHeight) {
        this.gl.viewport(0, 0, width, height);
    }

    draw(mode, first, count) {
        if (count > 0) {
            this.gl.drawArrays(mode, first, count);
        }
    }

    createVertexArray() {
        return new WebGl[`v${this.version}`].VertexArray(this);
    }

    createBuffer(itemSize) {
        return new WebGl[`v${this.version}`].Buffer(this, itemSize);
    }

    makeProgram(vertexSource, fragmentSource) {
        return WebGl[`v${this.version}`].Program.make(this, vertexSource, fragmentSource);
    }
};

// Version 1: vertex arrays through their extension, every attribute as floats.
WebGl.v1 = {
    Shader: class extends WebGl.vN.Shader {},
    Program: class extends WebGl.vN.Program {},
    Buffer: class extends WebGl.vN.Buffer {},
    VertexArray: class extends WebGl.vN.VertexArray {
        get extension() {
            return this.process.gl.getExtension('OES_vertex_array_object');
        }

        create() {
            return this.extension.createVertexArrayOES();
        }

        bind() {
            this.extension.bindVertexArrayOES(this.vao);
        }

        unbind() {
            this.extension.bindVertexArrayOES(null);
        }

        clean() {
            if (this.vao && !this.process.gl.isContextLost()) {
                this.extension.deleteVertexArrayOES(this.vao);
            }
            this.vao = null;
        }
    },
    Process: class extends WebGl.vN.Process {},
};
WebGl.v1.Program.Attribute = class extends WebGl.vN.Program.Attribute {};

// Version 2: native vertex arrays; integer data reach the shader unconverted.
WebGl.v2 = {
    Shader: class extends WebGl.vN.Shader {},
    Program: class extends WebGl.vN.Program {},
    Buffer: class extends WebGl.vN.Buffer {},
    VertexArray: class extends WebGl.vN.VertexArray {
        create() {
            return this.process.gl.createVertexArray();
        }

        bind() {
            this.process.gl.bindVertexArray(this.vao);
        }

        unbind() {
            this.process.gl.bindVertexArray(null);
        }

        clean() {
            if (this.vao && !this.process.gl.isContextLost()) {
                this.process.gl.deleteVertexArray(this.vao);
            }
            this.vao = null;
        }
    },
    Process: class extends WebGl.vN.Process {},
};
WebGl.v2.Program.Attribute = class extends WebGl.vN.Program.Attribute {
    pointer(type, numComponents, stride, offset, normalized) {
        const gl = this.process.gl;
        const integers = [gl.BYTE, gl.UNSIGNED_BYTE, gl.SHORT, gl.UNSIGNED_SHORT, gl.INT, gl.UNSIGNED_INT];
        if (integers.includes(type)) {
            gl.vertexAttribIPointer(this.location, numComponents, type, stride, offset);
        } else {
            gl.vertexAttribPointer(this.location, numComponents, type, normalized, stride, offset);
        }
    }
};

// What a widget that draws with WebGL mixes in: its context as a Process and the layer's objects through it.
WebGl.implementation = {
    // Answers whether the context is usable; the widget's `gl` is then the (debug-wrapped) context.
    initWebGlImpl(context, version, debug) {
        this.glProcess = WebGl.init(context, version, debug);
        this.gl = this.glProcess ? this.glProcess.gl : null;
        return this.glProcess !== null;
    },
    getExtension(name) {
        return this.gl.getExtension(name);
    },
    createProgram(vertexSource, fragmentSource) {
        return this.glProcess.makeProgram(vertexSource, fragmentSource);
    },
    createVertexArray() {
        return this.glProcess.createVertexArray();
    },
    createBuffer(itemSize) {
        return this.glProcess.createBuffer(itemSize);
    },
    draw(mode, first, count) {
        this.glProcess.draw(mode, first, count);
    },
    drawWithBounds(mode, start, end) {
        this.glProcess.draw(mode, start, end - start);
    },
    glIsContextLost() {
        return !this.gl || this.gl.isContextLost();
    },
    // Drops the context (not in debug mode, where the wrapper would report the lost context's calls).
    glClean() {
        if (!this.gl || quennix.DEBUG_MODE) {
            return;
        }
        if (this.gl.isContextLost()) {
            console.warn('Tried to use lose_context extension, but context already lost');
            return;
        }
        const lose = this.gl.getExtension('WEBGL_lose_context');
        if (lose) {
            lose.loseContext();
        }
    },
    // Binds each of program, vertex array and buffer that is given around the next, then runs the callback.
    bindFor(program, vertexArray, buffer, callback) {
        const layers = [program, vertexArray, buffer].filter((layer) => layer);
        const run = (i) => (i === layers.length ? callback() : layers[i].bindFor(() => run(i + 1)));
        return run(0);
    },
};
for (const name of ['enable', 'disable', 'clear', 'clearColor', 'colorMask', 'stencilFunc', 'stencilOp',
                    'stencilMask', 'blendFunc']) {
    WebGl.implementation[name] = function passthrough(...args) {
        return this.gl[name](...args);
    };
}
for (const name of ['COLOR_BUFFER_BIT', 'DEPTH_BUFFER_BIT', 'STENCIL_BUFFER_BIT', 'NEVER', 'REPLACE', 'KEEP',
                    'ALWAYS', 'TRIANGLES', 'EQUAL', 'STENCIL_TEST', 'LINES', 'BLEND', 'SRC_ALPHA',
                    'ONE_MINUS_SRC_ALPHA', 'STREAM_DRAW', 'UNSIGNED_INT', 'FLOAT', 'DYNAMIC_DRAW', 'POINTS',
                    'LINE_STRIP']) {
    Object.defineProperty(WebGl.implementation, name, {
        get() {
            return this.gl[name];
        },
        enumerable: true,
    });
}

// Mixes the implementation into a widget class, leaving what the class defines itself.
WebGl.mixInto = (cls) => {
    for (const key of Object.keys(WebGl.implementation)) {
        if (!Object.prototype.hasOwnProperty.call(cls.prototype, key)) {
            Object.defineProperty(cls.prototype, key, Object.getOwnPropertyDescriptor(WebGl.implementation, key));
        }
    }
};

for (const part of [WebGl.vN, WebGl.v1, WebGl.v2]) {
    Object.freeze(part);
}
Object.freeze(WebGl.implementation);
Object.freeze(WebGl);
