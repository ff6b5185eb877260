// Loads the page's plain scripts into a fresh context, the way the browser loads them: one shared global
// scope, scripts run in the given order. Returns the context, whose properties are the page's globals.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const webRoot = path.join(__dirname, '..', '..', '..', 'web');

function loadPageScripts(scripts, globals = {}) {
    const context = vm.createContext({
        console,
        setTimeout,
        clearTimeout,
        setInterval,
        clearInterval,
        queueMicrotask,
        TextEncoder,
        TextDecoder,
        URL,
        URLSearchParams,
        ...globals,
    });
    context.window = context;
    context.self = context;
    context.globalThis = context;
    for (const script of scripts) {
        const file = path.isAbsolute(script) ? script : path.join(webRoot, script);
        // Top-level const/let/class stay script-scoped in a browser too; expose them as the page sees them.
        vm.runInContext(fs.readFileSync(file, 'utf8'), context, { filename: file });
    }
    return context;
}

// Evaluates an expression inside the context, for names declared with const, let or class.
function pageEval(context, expression) {
    return vm.runInContext(expression, context);
}

module.exports = { loadPageScripts, pageEval, webRoot };
