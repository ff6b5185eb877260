'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadPageScripts, pageEval } = require('../support/page.js');

function load() {
    const notifications = [];
    const page = loadPageScripts(['Scripts/utils/QuennixError.js'], {
        $: { gritter: { add: (options) => notifications.push(options) } },
    });
    return { QuennixError: pageEval(page, 'QuennixError'), notifications };
}

const reply = (status, statusText, body) => new Response(body, { status, statusText });

test('a failed reply becomes an error titled from the code table, else by its status text', async () => {
    const { QuennixError } = load();
    const cases = [
        [500, 'Internal Server Error', '500-006', 'Command Failure'],
        [500, 'Internal Server Error', '500-013', 'Node Communication Failed'],
        [503, 'Service Unavailable', '503-002', 'Currently Locked'],
        [404, 'Not Found', '404-001', 'Not Found'],
        [503, 'Service Unavailable', '503-003', 'Service Unavailable'],
        [400, 'Bad Request', '999-999', 'Bad Request'],
    ];
    for (const [status, statusText, code, title] of cases) {
        const body = `{\n    "errorcode" : "${code}",\n    "message" : "the backend's text"\n}`;
        const error = await QuennixError.FromApiResponse(reply(status, statusText, body));
        assert.ok(error instanceof QuennixError);
        assert.strictEqual(error.title, title, code);
        assert.strictEqual(error.message, "the backend's text");
        assert.strictEqual(error.apiErrorCode, code);
    }
});

test('a reply that is no JSON rejects with the parser error', async () => {
    const { QuennixError } = load();
    await assert.rejects(QuennixError.FromApiResponse(reply(500, 'Internal Server Error', 'oops')),
        (error) => error.name === 'SyntaxError');
});

test('message is the description, showError raises a sticky notification', () => {
    const { QuennixError, notifications } = load();
    const error = new QuennixError('Title', 'first');
    assert.strictEqual(error.apiErrorCode, null);
    error.message = 'second';
    assert.strictEqual(error.description, 'second');
    error.showError();
    assert.deepStrictEqual(notifications.map((n) => ({ ...n })), [{ title: 'Title', text: 'second', class_name: 'danger', time: '' }]);
});

test('the code tables are frozen and agree with each other', () => {
    const { QuennixError } = load();
    assert.ok(Object.isFrozen(QuennixError) && Object.isFrozen(QuennixError.prototype));
    assert.ok(Object.isFrozen(QuennixError.ERROR_CODE) && Object.isFrozen(QuennixError.API_ERROR_CODES));
    const codes = QuennixError.API_ERROR_CODES;
    assert.strictEqual(codes.VexaInertialCmdFailed, '500-006');
    assert.strictEqual(codes.VexaInvalidtcpServer, '500-010');
    assert.strictEqual(codes.MissingHistogramStream, '404-010');
    assert.deepStrictEqual(Object.values(codes).sort(), Object.keys(QuennixError.ERROR_CODE).sort());
    assert.strictEqual(QuennixError.ERROR_CODE['503-003'], undefined);
    assert.ok(Object.values(QuennixError.ERROR_CODE).every((entry) => entry.desc === undefined));
});
