// A thin layer over WebGL 1 and 2: shaders, programs with their attributes and uniforms, and the context setup a
// widget gets; in debug mode every GL error throws.
'use strict';

const WebGl = {
    init(gl, version, debug) {
        return gl !== null && (version === 1 || version === 2) && (debug === true || debug === false || !debug);
    },

    // The context a widget draws with: in debug mode wrapped so that every GL error throws.
    wrap(gl, debug) {
        if (!debug || typeof WebGLDebugUtils === 'undefined') {
            return gl;
        }
        const onError = (error, name) => {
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
    },

    compileShader(gl, type, source) {
        if (!source) {
            throw new Error('Shader has no source content');
        }
        const shader = gl.createShader(type);
        gl.shaderSource(shader, source);
        gl.compileShader(shader);
        if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS) && !gl.isContextLost()) {
            const log = gl.getShaderInfoLog(shader);
            gl.deleteShader(shader);
            throw new Error(`An error occured compiling the shader: ${log}`);
        }
        return shader;
    },

    // Links a program from both sources and looks up its attributes and uniforms by key.
    makeProgram(gl, vertexSource, fragmentSource, attributes, uniforms) {
        const vertex = WebGl.compileShader(gl, gl.VERTEX_SHADER, vertexSource);
        const fragment = WebGl.compileShader(gl, gl.FRAGMENT_SHADER, fragmentSource);
        const program = gl.createProgram();
        gl.attachShader(program, vertex);
        gl.attachShader(program, fragment);
        gl.linkProgram(program);
        gl.detachShader(program, vertex);
        gl.detachShader(program, fragment);
        gl.deleteShader(vertex);
        gl.deleteShader(fragment);
        if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost()) {
            throw new Error('Could not initialize shader program');
        }
        const locations = { program, attributes: {}, uniforms: {} };
        for (const [key, name] of Object.entries(attributes)) {
            const location = gl.getAttribLocation(program, name);
            if (location < 0) {
                console.warn(`Could not locate attribute ${name} in program`);
            }
            locations.attributes[key] = location;
        }
        for (const [key, name] of Object.entries(uniforms)) {
            locations.uniforms[key] = gl.getUniformLocation(program, name);
        }
        return locations;
    },

    // The precision line of fragment shaders: high where the platform has it.
    precision(gl) {
        const format = gl.getShaderPrecisionFormat(gl.FRAGMENT_SHADER, gl.HIGH_FLOAT);
        return format && format.precision > 0 ? 'precision highp float;' : 'precision mediump float;';
    },
};
Object.freeze(WebGl);
