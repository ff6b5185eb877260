// The page's application object. Its start-up sequence, routes, menus and state saving arrive with the
// application's start-up; this file holds what widgets already rely on: the rationing of Web Worker and WebGL
// context slots among them.
'use strict';

class Quennix {
    constructor() {
        this.workerSemaphore = Quennix.MAX_WORKERS;
        this.workerRequests = [];
        this.webglSemaphore = Quennix.MAX_WEBGL_CONTEXTS;
    }

    static get MAX_WEBGL_CONTEXTS() {
        return 16;
    }

    static get MAX_WORKERS() {
        return 16;
    }

    // Calls back at once when a worker slot is free, else when one is released (first come, first served).
    requestWorker(callback) {
        if (this.workerSemaphore > 0) {
            this.workerSemaphore -= 1;
            callback();
        } else {
            this.workerRequests.push(callback);
        }
    }

    releaseWorker() {
        const next = this.workerRequests.shift();
        if (next) {
            next();
        } else {
            this.workerSemaphore = Math.min(this.workerSemaphore + 1, Quennix.MAX_WORKERS);
        }
    }

    requestWebGLContext() {
        if (this.webglSemaphore <= 0) {
            throw new Error('MAX_WEBGL_CONTEXTS');
        }
        this.webglSemaphore -= 1;
    }

    releaseWebGLContext() {
        this.webglSemaphore = Math.min(this.webglSemaphore + 1, Quennix.MAX_WEBGL_CONTEXTS);
    }
}
