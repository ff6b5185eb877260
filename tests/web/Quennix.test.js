'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('./support/page.js');

function application() {
    return pageEval(loadPageScripts(['Scripts/Quennix.js']), 'new Quennix()');
}

test('the WebGL context pool refuses the 17th context and never grows past 16', () => {
    const quennix = application();
    for (let i = 0; i < 16; ++i) {
        quennix.requestWebGLContext();
    }
    assert.throws(() => quennix.requestWebGLContext(), /^Error: MAX_WEBGL_CONTEXTS$/);
    quennix.releaseWebGLContext();
    quennix.requestWebGLContext();
    for (let i = 0; i < 20; ++i) {
        quennix.releaseWebGLContext();
    }
    assert.equal(quennix.webglSemaphore, 16);
});

test('worker requests beyond the pool wait and are served in order', () => {
    const quennix = application();
    const served = [];
    for (let i = 0; i < 19; ++i) {
        quennix.requestWorker(() => served.push(i));
    }
    assert.equal(served.length, 16);
    quennix.releaseWorker();
    quennix.releaseWorker();
    assert.deepEqual(served.slice(16), [16, 17]);
    quennix.releaseWorker();
    quennix.releaseWorker();
    assert.deepEqual(served.slice(16), [16, 17, 18]);
    assert.equal(quennix.workerSemaphore, 1);
});
