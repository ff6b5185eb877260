// The packet builder's row rules and reply decoder, and the request and reply of the packet route, without a
// document.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { constants } = require('../support/constants.js');

function load() {
    const context = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/utils/Xdr.js', 'Scripts/utils/ApiRequest.js',
                                     'Scripts/utils/QuennixError.js', 'Scripts/Devices/Device.js',
                                     'Scripts/Devices/Sensor.js', 'Scripts/Devices/GyxDevice.js',
                                     'Scripts/Devices/InertialSensor.js',
                                     'Scripts/ui/devices/options/inertial/InertialPacketBuilder.js'],
                                    { ...constants(), OptionScreen: class {} });
    return { context, PacketBuilder: pageEval(context, 'PacketBuilder') };
}

test('descriptor set, field descriptor, selector and response descriptor follow the row rules', () => {
    const { PacketBuilder } = load();
    const sets = new Map([['(0x0C) 3DM', 0x0C]]);
    const commands = new Map([['(0x01) Poll IMU', 0x0C01]]);
    const cases = [
        ['set listed', () => PacketBuilder.descriptorSetOf('(0x0C) 3DM', sets), 0x0C],
        ['set number', () => PacketBuilder.descriptorSetOf('13', sets), 13],
        ['set typed hex', () => PacketBuilder.descriptorSetOf('7f', sets), 0x7F],
        ['set nonsense', () => PacketBuilder.descriptorSetOf('zz', sets), 0],
        ['field listed: the whole id', () => PacketBuilder.fieldDescriptorOf('(0x01) Poll IMU', commands), 0x0C01],
        ['field typed', () => PacketBuilder.fieldDescriptorOf('41', commands), 0x41],
        ['field nonsense', () => PacketBuilder.fieldDescriptorOf('xyz', commands), 0],
        ['selector none', () => PacketBuilder.functionSelectorOf('none'), 0],
        ['selector read', () => PacketBuilder.functionSelectorOf('2'), 2],
        ['response unchecked', () => PacketBuilder.responseDescriptorOf('81', false), 0],
        ['response without prefix', () => PacketBuilder.responseDescriptorOf('81', true), 0x81],
        ['response with prefix', () => PacketBuilder.responseDescriptorOf('0x82', true), 0x82],
        ['response nonsense', () => PacketBuilder.responseDescriptorOf('q', true), 0],
    ];
    for (const [name, run, expected] of cases) {
        assert.equal(run(), expected, name);
    }
});

test('field values: hex split at blanks or in pairs, no values while a box is empty', () => {
    const { PacketBuilder } = load();
    const cases = [
        [[{ type: 'hex', text: '0a0B ff' }], [{ type: 'hex', value: [0x0A0B, 0xFF] }]],
        [[{ type: 'hex', text: '0a0b0c' }], [{ type: 'hex', value: [0x0A, 0x0B, 0x0C] }]],
        [[{ type: 'hex', text: '01  zz 02' }], [{ type: 'hex', value: [0x01, 0x02] }]],
        [[{ type: 'uint16', text: '70000.9' }, { type: 'bool', text: 'false' }],
         [{ type: 'uint16', value: 70000.9 }, { type: 'bool', value: 0 }]],
        [[{ type: 'uint8', text: '1' }, { type: 'float', text: '' }], []],
    ];
    for (const [entries, expected] of cases) {
        assert.deepEqual(JSON.parse(JSON.stringify(PacketBuilder.fieldValuesOf(entries))), expected);
    }
});

test('reply decoding by the response format, most significant byte first', () => {
    const { PacketBuilder } = load();
    const bytes = [0x01, 0x02, 0x03, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x00, 0x3F, 0xC0, 0x00, 0x00];
    const texts = (results) => results.map((result) => (result.failed ? '!' : result.text));
    const cases = [
        [['Uint8', 'Uint16'], ['1', '515']],
        [['Uint32'], ['16909121']],
        [['Uint16', 'Uint8', 'String - 8', 'Bool', 'Float'], ['258', '3', 'ABCDEFGH', 'False', '1.5']],
        // The bytes run out: the entry that failed and every one after it are marked.
        [['Uint64', 'Uint64', 'Uint8'], ['72624122810811461', '5064095471908159488', '!']],
        [['String - 32', 'Uint8'], ['!', '!']],
        [['Bool'], ['True']],
    ];
    for (const [formats, expected] of cases) {
        assert.deepEqual(texts(PacketBuilder.decodeReply(bytes, formats)), expected, formats.join(','));
    }
    assert.deepEqual(texts(PacketBuilder.decodeReply([], ['Uint8'])), ['!']);
    assert.equal(PacketBuilder.hexText([0x0A, 0xFF, 0x00]), '0A FF 00');
    assert.equal(PacketBuilder.valueHex(1, 'Uint16'), '00 01');
    assert.equal(PacketBuilder.valueHex(0x1234, 'Uint32'), '00 00 12 34');
    assert.equal(PacketBuilder.valueHex(0x123, 'Uint8'), '01 23');
});

test('the packet request and reply as the route reads and writes them', async () => {
    const { context } = load();
    const requests = [];
    context.fetch = (url, options) => {
        requests.push({ url, body: new Uint8Array(options.body.buffer ?? options.body) });
        const reply = new (pageEval(context, 'XdrEncode'))();
        reply.writeUint(4);
        reply.writeUint(0);
        reply.writeString('The GYX command has failed. (Error Code: 3)');
        reply.writeOpaqueData(new (pageEval(context, 'Uint8Array'))([0x0B, 0xFF]));
        const buffer = reply.payload.buffer ?? reply.payload;
        return Promise.resolve({ status: 200, arrayBuffer: () => Promise.resolve(buffer) });
    };
    const InertialSensor = pageEval(context, 'InertialSensor');
    const sensor = Object.create(InertialSensor.prototype);
    sensor.name = 'x';
    sensor.device = { baseUrl: () => 'https://host/Quennix/devices/local' };
    const reply = await sensor.api_sendPacket({ rowID: 4, descriptorSet: 0x0C, fieldDescriptor: 0x0C52, functionSelector: 1,
                                                responseDescriptor: 0, fields: [{ type: 'hex', value: [0x0A0B, 0xFF] },
                                                                                { type: 'uint16', value: 70000.9 }] });
    assert.match(requests[0].url, /\/packetBuilder\?/);
    const decode = new (pageEval(context, 'XdrDecode'))(requests[0].body.buffer);
    assert.deepEqual([1, 2, 3, 4, 5, 6].map(() => decode.readUint()), [4, 0x0C, 0x0C52, 1, 0, 2]);
    assert.equal(decode.readString(), 'hex');
    assert.deepEqual([decode.readUint(), decode.readUint(), decode.readUint()], [2, 0x0A0B, 0xFF]);
    assert.equal(decode.readString(), 'uint16');
    assert.ok(Math.abs(decode.readFloat() - 70000.9) < 0.01);
    assert.equal(reply.rowID, 4);
    assert.equal(reply.ackNack, false);
    assert.equal(reply.errorMsg, 'The GYX command has failed. (Error Code: 3)');
    assert.deepEqual(Array.from(reply.replyData), [0x0B, 0xFF]);
    assert.deepEqual([...reply.displayBytes], ['0B', 'FF']);
});

// The table over the stateful element stand-in.
function builder() {
    const { makeJquery } = require('../support/dom.js');
    const jQuery = makeJquery();
    const context = loadPageScripts(['Scripts/utils/Utils.js', 'Scripts/Quennix.js',
                                     'Scripts/ui/devices/options/inertial/InertialPacketBuilder.js'],
                                    { ...constants(), OptionScreen: class {}, jQuery });
    return { jQuery, PacketBuilder: pageEval(context, 'PacketBuilder') };
}

test('a float or double value beyond a float is marked with its message, and Send waits until it is corrected', () => {
    const { jQuery, PacketBuilder } = builder();
    const floatRange = 'The input value is beyond the range of a float (±3.4028234663852886e+38).';
    const cases = [
        ['float', '1e40', floatRange],
        ['double', '-3.5e38', floatRange],
        ['float', '3.4028234663852886e38', ''],
        ['double', '2.5', ''],
        ['float', '', ''],
        ['float', '12abc', 'Invalid entry.'],
    ];
    for (const [type, text, message] of cases) {
        assert.equal(PacketBuilder.fieldMessage(type, text), message, `${type} ${text}`);
    }

    const table = new PacketBuilder(jQuery('<div>'), {});
    table.rows[0].select.prop('checked', true);
    const entry = table.rows[0].fieldData.children().first();
    entry.find('.packet-field-type').val('float').trigger('change');
    const box = entry.find('.packet-field-value');
    box.val('1e40').trigger('input');
    assert.ok(entry.hasClass('has-error'));
    assert.equal(entry.find('.packet-field-error').text(), floatRange);
    assert.equal(table.sendButton.prop('disabled'), true);
    box.val('1.5').trigger('input');
    assert.ok(!entry.hasClass('has-error'));
    assert.equal(table.sendButton.prop('disabled'), false);
});

test('an integer value must be a whole number its type holds, a hexadecimal one a byte; Send sends no row that is not', () => {
    const { jQuery, PacketBuilder } = builder();
    const range = (high) => `The input value must be a whole number from 0 to ${high}.`;
    const hexByte = 'Each hexadecimal value must be one byte, 00 to FF.';
    const inexact = (carried) => `The input value cannot be sent exactly: a float carries it as ${carried}.`;
    const cases = [
        // [type, text, message]
        ['uint8', '256', range(255)], ['uint8', '-1', range(255)], ['uint8', '1.5', range(255)],
        ['uint8', '255', ''], ['uint8', '2.55e2', ''], ['uint8', '12abc', 'Invalid entry.'],
        ['uint16', '70000.9', range(65535)], ['uint16', '65535', ''], ['uint16', '1e3', ''],
        ['uint32', '4294967296', range(4294967295)], ['uint32', '4294967040', ''], ['uint32', '16777216', ''],
        // A float carries whole numbers exactly only up to 2^24: these would reach the device as others.
        ['uint32', '4294967295', inexact(4294967296)], ['uint32', '16777217', inexact(16777216)],
        ['uint64', '18446744073709551616', range('18446744073709551615')], ['uint64', '1.5', range('18446744073709551615')],
        ['hex', '0a0B ff', hexByte], ['hex', '1z', hexByte], ['hex', '0x', hexByte], ['hex', '0a0b0c', ''],
        // A piece that is no byte refuses the whole text: none is dropped to send the rest.
        ['hex', '0x1F ff', ''], ['hex', 'zz 01', hexByte], ['hex', '01 -2', hexByte],
    ];
    for (const [type, text, message] of cases) {
        assert.equal(PacketBuilder.fieldMessage(type, text), message, `${type} ${text}`);
    }

    const sent = [];
    const table = new PacketBuilder(jQuery('<div>'), { api_sendPacket: (packet) => { sent.push(packet); return new Promise(() => {}); } });
    table.rows[0].select.prop('checked', true);
    const entry = table.rows[0].fieldData.children().first();
    entry.find('.packet-field-type').val('uint16').trigger('change');
    const box = entry.find('.packet-field-value');
    box.val('70000').trigger('input');
    assert.equal(entry.find('.packet-field-error').text(), range(65535));
    assert.equal(table.sendButton.prop('disabled'), true);
    table.send();
    assert.deepEqual(sent, []);
    box.val('7e4').trigger('input');
    assert.equal(table.sendButton.prop('disabled'), true, '70000 is beyond 16 bits in any form');
    box.val('6.5535e4').trigger('input');
    assert.equal(table.sendButton.prop('disabled'), false);
    table.send();
    assert.deepEqual(sent.map((packet) => [...packet.fields].map(({ type, value }) => [type, value])), [[['uint16', 65535]]]);
});
