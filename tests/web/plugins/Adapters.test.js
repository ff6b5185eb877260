'use strict';
// Our stand-ins for libraries the registry does not have: matrices, fitting, FFT and WebGL helpers.
const test = require('node:test');
const path = require('node:path');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');

const modules = path.join(__dirname, '..', '..', '..', 'node_modules');
const near = (a, b, eps = 1e-9) => assert.ok(Math.abs(a - b) <= eps, `${a} is not near ${b}`);

test('matrices: products, inverse, determinant and the WebGL flattening', () => {
    const page = loadPageScripts(['plugins/sylvester/sylvester.src.js', 'plugins/glUtils/glUtils.js']);
    const $M = pageEval(page, '$M');
    const $V = pageEval(page, '$V');
    const m = $M([[2, 0, 1], [1, 3, 2], [1, 1, 2]]);
    near(m.determinant(), 6);
    assert.ok(m.x(m.inverse()).eql(pageEval(page, 'Matrix.Identity(3)')));
    assert.equal(m.e(2, 3), 2);
    assert.equal(m.e(4, 1), null);
    assert.deepEqual(Array.from(m.x($V([1, 1, 1])).elements), [3, 6, 4]);
    assert.equal($M([[1, 2], [2, 4]]).inverse(), null);
    assert.deepEqual(Array.from($V([1, 0, 0]).cross($V([0, 1, 0])).elements), [0, 0, 1]);
    near($V([3, 4]).modulus(), 5);
    assert.deepEqual(Array.from($M([[1, 2], [3, 4]]).flatten()), [1, 3, 2, 4]);
    const rotation = pageEval(page, 'Matrix.RotationZ(Math.PI / 2)');
    assert.ok(rotation.x($V([1, 0, 0])).eql([0, 1, 0]));
    const perspective = pageEval(page, 'makePerspective(90, 1, 1, 100)');
    near(perspective.e(1, 1), 1);
    near(perspective.e(4, 3), -1);
    const lookAt = pageEval(page, 'makeLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0)');
    assert.ok(lookAt.x($V([0, 0, 0, 1])).eql([0, 0, -5, 1]));
});

test('least squares recovers the centre and radius of points on a sphere', () => {
    const page = loadPageScripts(['plugins/jsfit/jsfit.js']);
    const jsfit = pageEval(page, 'jsfit');
    const centre = [0.1, -0.2, 0.05];
    const radius = 0.5;
    const points = [];
    for (let i = 0; i < 40; ++i) {
        const theta = (i * 2.399) % Math.PI;
        const phi = i * 0.77;
        points.push([centre[0] + radius * Math.sin(theta) * Math.cos(phi),
                     centre[1] + radius * Math.sin(theta) * Math.sin(phi), centre[2] + radius * Math.cos(theta)]);
    }
    const distance = (p, [x, y, z]) => Math.hypot(p[0] - x, p[1] - y, p[2] - z);
    const result = jsfit.fit(distance, [points, points.map(() => radius)], [0, 0, 0]);
    assert.ok(result.converged);
    result.params.forEach((value, i) => near(value, centre[i], 1e-6));
    assert.ok(result.chi2 < 1e-12);
    assert.throws(() => jsfit.fit(() => NaN, [[1], [1]], [0]), /no finite value/);
});

test('the FFT face of the KISS FFT module', () => {
    const page = loadPageScripts([path.join(modules, 'kissfft-js', 'src', 'KissFFT.js'), 'plugins/kissfft-js/FFT.js']);
    const fftr = pageEval(page, 'new FFTR(8)');
    const signal = Array.from({ length: 8 }, (_, n) => Math.cos((2 * Math.PI * n) / 4));
    const spectrum = Array.from(fftr.forward(signal));
    near(spectrum[4], 4, 1e-5); // bin 2, real part
    near(spectrum[0], 0, 1e-5);
    const fft = pageEval(page, 'new FFT(4)');
    const out = Array.from(fft.forward([1, 0, 1, 0, 1, 0, 1, 0]));
    near(out[0], 4, 1e-6);
    near(out[2], 0, 1e-6);
    fft.dispose();
    fftr.dispose();
});

test('WebGL debugging names enums and reports errors after calls', () => {
    const gl = { NO_ERROR: 0, INVALID_ENUM: 0x500, TEXTURE_2D: 0x0de1, pending: [0x500],
                 getError() {
                     return this.pending.shift() || 0;
                 },
                 bindTexture() {} };
    const page = loadPageScripts(['plugins/webgl-debug/webgl-debug.js']);
    const utils = pageEval(page, 'WebGLDebugUtils');
    utils.init(gl);
    assert.equal(utils.glEnumToString(0x500), 'gl.INVALID_ENUM');
    assert.match(utils.glEnumToString(0x1234), /UNKNOWN WebGL ENUM/);
    const seen = [];
    const debug = utils.makeDebugContext(gl, (error, name, args) => seen.push([error, name, args.length]));
    debug.bindTexture(gl.TEXTURE_2D, null);
    assert.deepEqual(seen, [[0x500, 'bindTexture', 2]]);
    assert.equal(utils.glFunctionArgsToString('bindTexture', [0x0de1, null]), 'gl.TEXTURE_2D, null');
});
