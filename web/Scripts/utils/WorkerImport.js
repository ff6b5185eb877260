// Loads a worker's scripts once, in order, relative to the worker script's folder.
'use strict';

var scripts_loaded = false;

function import_scripts(list) {
    if (scripts_loaded) {
        return;
    }
    for (const script of list) {
        importScripts(`${script}.js`);
    }
    scripts_loaded = true;
}
