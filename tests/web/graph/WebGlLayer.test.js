// The WebGL object layer on a recording stand-in context: what init accepts, how programs compile and fail, how
// attributes point at buffers in each version, the uniform setters, buffer size checks, the widget mix-in, and
// the program tables the graph and the FFT gauge hand to it.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');

class FakeContext {
    constructor({ lost = false, vao = true, compiles = true, links = true, attributes = ['a_x', 'aX'] } = {}) {
        Object.assign(this, { lost, vao, compiles, links, attributes, calls: [], canvas: {} });
        Object.assign(this, { VERTEX_SHADER: 1, FRAGMENT_SHADER: 2, COMPILE_STATUS: 3, LINK_STATUS: 4, ARRAY_BUFFER: 5,
                              STREAM_DRAW: 6, STATIC_DRAW: 7, DYNAMIC_DRAW: 8, FLOAT: 9, UNSIGNED_INT: 10, INT: 11,
                              BYTE: 12, UNSIGNED_BYTE: 13, SHORT: 14, UNSIGNED_SHORT: 15, TRIANGLES: 16, HIGH_FLOAT: 17 });
        return new Proxy(this, {
            get: (target, name) => {
                if (name in target) {
                    return target[name];
                }
                return (...args) => {
                    target.calls.push([name, ...args]);
                    return { name, args };
                };
            },
        });
    }

    isContextLost() {
        return this.lost;
    }

    getExtension(name) {
        if (name === 'OES_vertex_array_object') {
            return this.vao ? { createVertexArrayOES: () => ({}), bindVertexArrayOES: () => {},
                                deleteVertexArrayOES: () => {} } : null;
        }
        return null;
    }

    getShaderParameter() {
        return this.compiles;
    }

    getShaderInfoLog() {
        return 'syntax error';
    }

    getProgramParameter() {
        return this.links;
    }

    getAttribLocation(program, name) {
        return this.attributes.indexOf(name);
    }

    getUniformLocation(program, name) {
        return { uniform: name };
    }

    getShaderPrecisionFormat() {
        return { precision: 23 };
    }
}

function load() {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/WebGl.js',
                                  'Scripts/ui/dashboard/widgets/Widgets-WebGl.js',
                                  'Scripts/ui/dashboard/widgets/TimeSeries-WebGl.js',
                                  'Scripts/ui/dashboard/widgets/FFTGauge-WebGl.js'], { quennix: { DEBUG_MODE: false } });
    return (name) => pageEval(page, name);
}

test('init accepts only a live context of the version asked, with vertex arrays in version 1', () => {
    const WebGl = load()('WebGl');
    assert.equal(WebGl.init(null, 1, false), null);
    assert.equal(WebGl.init(new FakeContext(), 3, false), null);
    assert.equal(WebGl.init(new FakeContext({ lost: true }), 2, false), null);
    assert.equal(WebGl.init(new FakeContext({ vao: false }), 1, false), null);
    assert.equal(WebGl.init({ isContextLost: () => false }, 2, false), null, 'not a context');
    const process = WebGl.init(new FakeContext(), 2, false);
    assert.ok(process instanceof WebGl.v2.Process);
    assert.equal(process.version, 2);
    assert.ok(WebGl.init(new FakeContext({ vao: true }), 1, false) instanceof WebGl.v1.Process);
});

test('programs compile, link and report their failures; missing attributes do nothing', (t) => {
    const WebGl = load()('WebGl');
    const gl = new FakeContext();
    const process = WebGl.init(gl, 2, false);
    const program = process.makeProgram('vertex', 'fragment');
    const names = gl.calls.map(([name]) => name);
    assert.deepEqual(names.filter((n) => /shader|program/i.test(n) && !/Parameter$/.test(n)),
                     ['createProgram', 'createShader', 'shaderSource', 'compileShader', 'attachShader', 'createShader',
                      'shaderSource', 'compileShader', 'attachShader', 'linkProgram', 'detachShader', 'deleteShader',
                      'detachShader', 'deleteShader']);
    assert.throws(() => process.makeProgram('', 'fragment'), /^Error: Shader has no source content$/);
    const twice = new WebGl.v2.Program(process);
    twice.attachShader(new WebGl.v2.Shader(process, gl.VERTEX_SHADER, 'a'));
    assert.throws(() => twice.attachShader(new WebGl.v2.Shader(process, gl.VERTEX_SHADER, 'b')),
                  /Program already contains shader of type 1/);
    assert.throws(() => WebGl.init(new FakeContext({ compiles: false }), 2, false).makeProgram('v', 'f'),
                  /An error occured compiling the shader: syntax error/);
    assert.throws(() => WebGl.init(new FakeContext({ links: false }), 2, false).makeProgram('v', 'f'),
                  /Could not initialize shader program/);
    // a lost context reports neither
    const lost = new FakeContext({ links: false, compiles: false });
    const lostProcess = WebGl.init(lost, 2, false);
    lost.lost = true;
    lostProcess.makeProgram('v', 'f');
    const warn = t.mock.method(console, 'warn', () => {});
    const missing = program.getAttribute('a_missing');
    assert.equal(warn.mock.calls[0].arguments[0], 'Could not locate attribute a_missing in program');
    assert.deepEqual([missing.enableAsArray(), missing.setBuffer(null)], [false, false]);
    assert.throws(() => program.getAttribute('a_x').setAttributeDetails({ type: gl.FLOAT }), /Invalid size \(numComponents\)/);
});

test('version 2 points integer data with the integer pointer, version 1 with the float one', () => {
    const WebGl = load()('WebGl');
    for (const [version, name] of [[1, 'aX'], [2, 'a_x']]) {
        const gl = new FakeContext();
        const program = WebGl.init(gl, version, false).makeProgram('v', 'f');
        const attribute = program.getAttribute(name);
        gl.calls.length = 0;
        attribute.setAttributeDetails({ type: gl.UNSIGNED_INT, numComponents: 2, stride: 7, offset: 0, sizeFactor: 4 });
        attribute.setBuffer(null);
        attribute.setAttributeDetails({ type: gl.FLOAT, numComponents: 3, stride: 28, offset: 8 });
        attribute.setBuffer(null);
        assert.deepEqual(gl.calls.map((c) => c[0]), version === 2 ? ['vertexAttribIPointer', 'vertexAttribPointer']
            : ['vertexAttribPointer', 'vertexAttribPointer'], `version ${version}`);
        assert.deepEqual(gl.calls[0].slice(-2), version === 2 ? [28, 0] : [28, 0]);
    }
});

test('uniform setters by type, buffer size checks, the widget mix-in\'s binding order', () => {
    const WebGl = load()('WebGl');
    assert.equal(Object.keys(WebGl.UniformType).length, 31);
    const gl = new FakeContext();
    const process = WebGl.init(gl, 2, false);
    const program = process.makeProgram('v', 'f');
    gl.calls.length = 0;
    program.getUniform('u_m', 'Mat4').setInProgram([1]);
    program.getUniform('u_f', 'Float').setInProgram(2);
    program.getUniform('u_u', 'UnsignedInt').setInProgram(1);
    assert.deepEqual(gl.calls.map((c) => c[0]), ['uniformMatrix4fv', 'uniform1f', 'uniform1ui']);
    assert.equal(gl.calls[0][2], false, 'not transposed');
    assert.throws(() => program.getUniform('u_x', 'Vec5'), /Unknown uniform type/);
    const buffer = process.createBuffer(2);
    assert.throws(() => buffer.setData(new Float32Array(5), 2, 3), /^Error: Size of buffer does not match passed vertexCount \* vertexSize$/);
    buffer.setData(new Float32Array(6), 2, 3);
    assert.equal(buffer.numItems, 2);

    const widget = {};
    Object.defineProperties(widget, Object.getOwnPropertyDescriptors(WebGl.implementation));
    assert.equal(widget.initWebGlImpl(new FakeContext({ lost: true }), 2, false), false);
    assert.equal(widget.initWebGlImpl(new FakeContext(), 2, false), true);
    assert.equal(widget.TRIANGLES, 16);
    const order = [];
    const layer = (name) => ({ bindFor: (run) => { order.push(name); return run(); } });
    assert.equal(widget.bindFor(layer('program'), null, layer('buffer'), () => 'drawn'), 'drawn');
    assert.deepEqual(order, ['program', 'buffer']);
});

test('the graph\'s and the FFT gauge\'s program tables, with the overlay programs, in both versions', () => {
    const g = load();
    const graph = g('TimeSeriesWebGl').PROGRAM_TYPES;
    const fft = g('FFTGaugeWebGl').PROGRAM_TYPES;
    for (const version of [1, 2]) {
        assert.deepEqual(Object.keys(graph[version]), ['chrome', 'lines', 'points', 'overlay']);
        assert.deepEqual(Object.keys(fft[version]), ['fftLines', 'fftPoint', 'overlay']);
        for (const type of [...Object.values(graph[version]), ...Object.values(fft[version])]) {
            assert.equal(type.VERSION, version);
            assert.ok(type.prototype instanceof g('Widgets').WebGl.Base);
        }
    }
    // a program builds its attributes, uniforms and buffers from its description
    const WebGl = g('WebGl');
    const widget = {};
    Object.defineProperties(widget, Object.getOwnPropertyDescriptors(WebGl.implementation));
    widget.initWebGlImpl(new FakeContext({ attributes: ['a_vertexPositionX', 'a_vertexPositionY'] }), 2, false);
    const overlay = new graph[2].overlay(widget);
    assert.deepEqual(Object.keys(overlay.attributes), ['x', 'y']);
    assert.deepEqual(Object.keys(overlay.uniforms), ['offsetX', 'offsetY', 'scale', 'projection', 'color']);
    assert.deepEqual(Object.keys(overlay.buffers), ['boxes']);
});
