'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');

// A transport that records each request and answers with the reply the test queued.
function fakeTransport(...replies) {
    const requests = [];
    const fetch = async (url, options) => {
        requests.push({ url, options });
        const reply = replies.shift();
        if (reply instanceof Error) {
            throw reply;
        }
        return reply;
    };
    return { fetch, requests };
}

function load(transport) {
    const page = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/ApiRequest.js',
                                  'Scripts/utils/QuennixError.js', 'Scripts/utils/ApiRequestJSON.js'],
                                 { fetch: transport.fetch });
    return (name) => pageEval(page, name);
}

const base = 'https://service.example/Quennix';
const errorReply = (status, statusText, code, message) => new Response(
    JSON.stringify({ errorcode: code, message }, null, 4),
    { status, statusText, headers: { 'Content-Type': 'application/json' } });

test('the URL carries the route, the format version and added parameters', async () => {
    const transport = fakeTransport(new Response(new Uint8Array([0, 0, 0, 7])), new Response(null, { status: 201 }));
    const get = load(transport);
    const ApiRequest = get('ApiRequest');
    const xdr = await new ApiRequest(base, 'activity').get();
    assert.equal(transport.requests[0].url, `${base}/activity?version=1`);
    assert.equal(transport.requests[0].options.method, 'get');
    assert.equal(transport.requests[0].options.headers.Accept, 'application/xdr');
    assert.equal(transport.requests[0].options.credentials, 'include');
    assert.equal('body' in transport.requests[0].options, false);
    assert.equal(xdr.readUint(), 7);

    const payload = (() => {
        const encode = new (get('XdrEncode'))();
        encode.writeUint(42);
        return encode.payload;
    })();
    const request = new ApiRequest(base, 'devices/local/sensors').addUrlParameter('channels', 1, 2, 3)
        .addUrlParameter('mode', 'fast');
    await request.put(payload);
    assert.equal(transport.requests[1].url, `${base}/devices/local/sensors?version=1&channels=1,2,3&mode=fast`);
    assert.equal(transport.requests[1].options.method, 'put');
    assert.deepEqual(Array.from(transport.requests[1].options.body), [0, 0, 0, 42]);
    assert.equal(new ApiRequest(base, 17).apiParam, '');
});

test('a JSON error reply rejects with a QuennixError titled from the code table', async () => {
    const transport = fakeTransport(errorReply(404, 'Not Found', '404-001', 'A Sensor name was used that doesn\'t exist (Sensor: x).'),
                                    errorReply(500, 'Internal Server Error', '500-006', 'command failed'),
                                    new Response('<html>oops</html>', { status: 502, statusText: 'Bad Gateway' }));
    const get = load(transport);
    const ApiRequest = get('ApiRequest');
    const QuennixError = get('QuennixError');
    await assert.rejects(new ApiRequest(base, 'sensors/x/config').get(), (error) => {
        assert.ok(error instanceof QuennixError);
        assert.equal(error.title, 'Not Found');
        assert.equal(error.apiErrorCode, '404-001');
        assert.equal(error.message, 'A Sensor name was used that doesn\'t exist (Sensor: x).');
        return true;
    });
    await assert.rejects(new ApiRequest(base, 'x').post(), (error) => {
        assert.equal(error.title, 'Command Failure');
        assert.equal(error.message, 'command failed');
        assert.equal(error.apiErrorCode, QuennixError.API_ERROR_CODES.VexaInertialCmdFailed);
        return true;
    });
    await assert.rejects(new ApiRequest(base, 'x').get(), { name: 'SyntaxError' });
});

test('a 204 reply without a body resolves with nothing left to read', async () => {
    const transport = fakeTransport(new Response(null, { status: 204 }));
    const ApiRequest = load(transport)('ApiRequest');
    const xdr = await new ApiRequest(base, 'dataRepo').delete();
    assert.equal(xdr.remainingBytes, 0);
    assert.throws(() => xdr.readUint(), /Unexpected end of XDR buffer/);
    assert.equal(transport.requests[0].options.method, 'delete');
});

test('the JSON request builder: bodies, texts, errors and network failures', async () => {
    const transport = fakeTransport(
        new Response(JSON.stringify({ ok: true }), { headers: { 'Content-Type': 'application/json; charset=utf-8' } }),
        new Response('plain words', { headers: { 'Content-Type': 'text/plain' } }),
        new Response(JSON.stringify({ reason: 'expired' }),
                     { status: 401, statusText: 'Unauthorized', headers: { 'Content-Type': 'application/json' } }),
        new Response(null, { status: 204, headers: { 'Content-Type': 'application/json' } }),
        new TypeError('Failed to fetch'));
    const get = load(transport);
    const ApiRequestJSON = get('ApiRequestJSON');
    const json = await new ApiRequestJSON('https://cloud.example/Cumulix', 'devices').post({ name: 'node' });
    assert.deepEqual({ ...json }, { ok: true });
    const sent = transport.requests[0].options;
    assert.equal(sent.body, '{"name":"node"}');
    assert.equal(sent.headers['Content-Type'], 'application/json');
    assert.equal(sent.headers.Accept, 'application/json');
    assert.equal(transport.requests[0].url, 'https://cloud.example/Cumulix/devices?version=1');
    assert.equal(await new ApiRequestJSON('https://cloud.example', 'notes').get(), 'plain words');
    assert.equal('Content-Type' in transport.requests[1].options.headers, false);
    await assert.rejects(new ApiRequestJSON('https://cloud.example', 'me').get(), (error) => {
        assert.ok(error instanceof get('QuennixJSONError'));
        assert.ok(error instanceof get('QuennixError'));
        assert.equal(error.title, 'Unauthorized');
        assert.equal(error.apiErrorCode, 401);
        assert.deepEqual({ ...error.message }, { reason: 'expired' });
        return true;
    });
    assert.equal(await new ApiRequestJSON('https://cloud.example', 'x').delete(), null);
    await assert.rejects(new ApiRequestJSON('https://cloud.example', 'x').get(), (error) => {
        assert.ok(error instanceof get('NetworkError'));
        assert.equal(error.message, 'Fetch error');
        return true;
    });
});

test('the program\'s own 502 for a cloud call that never arrived is a network failure with its cause', async () => {
    const cloud502 = (body, marked) => new Response(body, {
        status: 502, statusText: 'Bad Gateway',
        headers: { 'Content-Type': 'application/json', ...(marked ? { 'X-Cloud-Failure': '1' } : {}) } });
    const cases = [
        ['marked, with its cause', cloud502('{"message":"The cloud service did not answer within 30 s."}', true),
         'NetworkError', 'The cloud service did not answer within 30 s.'],
        ['marked, body unreadable', cloud502('{"message"', true), 'NetworkError', 'The cloud service could not be reached.'],
        ['the service\'s own 502', cloud502('{"message":"upstream down"}', false), 'QuennixJSONError', null],
    ];
    for (const [name, reply, kind, message] of cases) {
        const get = load(fakeTransport(reply));
        await assert.rejects(new (get('ApiRequestJSON'))('https://cloud.example', 'x').get(), (error) => {
            assert.ok(error instanceof get(kind), name);
            if (message !== null) {
                assert.equal(error.message, message, name);
            } else {
                assert.deepEqual({ ...error.message }, { message: 'upstream down' }, name);
            }
            return true;
        });
    }
});
