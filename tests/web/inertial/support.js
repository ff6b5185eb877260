// The page's inertial, RTK and displacement models in a fresh context, with the part of the constants document
// that the program serves (tests/fixtures/inertial/page-constants.json, checked against the program's own
// document by backend_tests), a fetch that answers from a table, and a console that keeps what is logged.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { loadPageScripts, pageEval } = require('../support/page.js');

const fixtures = path.join(__dirname, '..', '..', 'fixtures', 'inertial');
const constants = JSON.parse(fs.readFileSync(path.join(fixtures, 'page-constants.json'), 'utf8'));

const scripts = ['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/ApiRequest.js',
                 'Scripts/utils/QuennixError.js', 'Scripts/utils/SampleRate.js', 'Scripts/utils/NerimTimestamp.js',
                 'Scripts/Devices/Device.js', 'Scripts/Devices/Sensor.js', 'Scripts/Devices/GyxDevice.js',
                 'Scripts/Devices/InertialSensor.js', 'Scripts/Devices/DisplacementSensor.js',
                 'Scripts/Devices/RTKDevice.js'];

// replies: a function (method, url, body bytes) -> {status, bytes | json}. Every request is kept in `requests`.
// `more` names page scripts loaded after the models, with the globals they need.
function loadModels(replies = () => ({ status: 200, bytes: [] }), more = { scripts: [], globals: {} }) {
    const logged = [];
    const requests = [];
    const fakeConsole = { ...console, error: (...args) => logged.push(args.join(' ')),
                          log: (...args) => logged.push(args.join(' ')) };
    const fetch = async (url, options) => {
        const body = options.body === undefined ? [] : Array.from(new Uint8Array(options.body));
        requests.push({ method: options.method, url, body });
        const reply = replies(options.method, url, body);
        const bytes = reply.json ? new TextEncoder().encode(JSON.stringify(reply.json)) : Uint8Array.from(reply.bytes);
        return new Response(bytes, { status: reply.status ?? 200 });
    };
    const context = loadPageScripts([...scripts, ...more.scripts], {
        ...structuredClone(constants), console: fakeConsole, fetch, Response, ...more.globals,
        quennix: { version: { major: 3, minor: 2, patch: 1 } },
        cloudConfig: { quennix_server: 'http://127.0.0.1:1' } });
    const g = (name) => pageEval(context, name);
    const device = new (g('Device'))('local', true);
    return { context, g, device, logged, requests, VEXA: context.VEXA, QN: context.QN };
}

// XDR bytes of [['Uint', 1], ['String', 'a'], ...] written with the page's own encoder.
function xdrBytes(context, items) {
    const xdr = new (pageEval(context, 'XdrEncode'))();
    // Opaque data must be a byte array of the page's own realm.
    const PageBytes = pageEval(context, 'Uint8Array');
    for (const [type, value] of items) {
        xdr[`write${type}`](type === 'OpaqueData' ? PageBytes.from(value) : value);
    }
    return Array.from(new Uint8Array(xdr.payload));
}

function hex(bytes) {
    return Buffer.from(bytes).toString('hex');
}

function fromHex(text) {
    return Array.from(Buffer.from(text.replace(/\s+/g, ''), 'hex'));
}

// A plain copy in which sets and maps become arrays and objects, for deepEqual against a JSON fixture.
// Tags, not instanceof: the page's objects come from another realm.
function plain(value) {
    const tag = Object.prototype.toString.call(value);
    if (tag === '[object Set]' || Array.isArray(value)) {
        return [...value].map(plain);
    }
    if (tag === '[object Uint8Array]') {
        return Array.from(value);
    }
    if (tag === '[object Map]') {
        return Object.fromEntries([...value].map(([key, item]) => [String(key), plain(item)]));
    }
    if (value && typeof value === 'object') {
        if (typeof value.rateType === 'number' && typeof value.samples === 'number') {
            return { rateType: value.rateType, samples: value.samples };
        }
        if (value.msw !== undefined && value.lsw !== undefined) {
            return { msw: value.msw, lsw: value.lsw };
        }
        return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, plain(item)]));
    }
    return value;
}

module.exports = { loadModels, xdrBytes, hex, fromHex, plain, fixtures, constants };
