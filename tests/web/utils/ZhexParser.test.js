'use strict';
// The firmware package reader over small archives built here: which images fit a device, what is refused and why,
// the HEX check and the version texts.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const crypto = require('node:crypto');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { zipOf, sha, image, hexRecord, description } = require('../support/zhex.js');

// Enough of the browser's XML parser for descriptions: elements, their attributes, and balanced tags.
class SmallXmlParser {
    parseFromString(text) {
        const elements = [];
        const open = [];
        let wellFormed = true;
        for (const [, closing, name, attributes, empty] of text.matchAll(/<(\/?)([A-Za-z]\w*)([^>]*?)(\/?)>/g)) {
            if (closing) {
                wellFormed = wellFormed && open.pop() === name;
                continue;
            }
            const attrs = new Map(Array.from(attributes.matchAll(/(\w+)="([^"]*)"/g), ([, key, value]) => [key, value]));
            elements.push({ tagName: name, getAttribute: (key) => (attrs.has(key) ? attrs.get(key) : null) });
            if (!empty) {
                open.push(name);
            }
        }
        wellFormed = wellFormed && open.length === 0 && !/<[^>]*$/.test(text);
        const all = wellFormed ? elements : [{ tagName: 'parsererror' }];
        return { getElementsByTagName: (tag) => all.filter((element) => element.tagName === tag) };
    }
}

const modules = path.join(__dirname, '..', '..', '..', 'node_modules');
const page = loadPageScripts([path.join(modules, 'zip-js', 'WebContent', 'zip.js'),
                              path.join(modules, 'zip-js', 'WebContent', 'inflate.js'),
                              path.join(modules, 'sjcl', 'sjcl.js'), 'Scripts/utils/ZhexParser.js'],
                             { DOMParser: SmallXmlParser, Blob });
pageEval(page, 'zip.useWebWorkers = false');
const ZhexParser = pageEval(page, 'ZhexParser');

const goodHex = Buffer.from(`${hexRecord(0, [1, 2, 3, 4])}\r\n${hexRecord(0, [5, 6], 4)}\n${hexRecord(1)}\r\n`);

const wireless = (file, bytes, extra = {}) => ({ Model: '63104100', ArchVersion: '8', File: file, Type: 'Wireless',
                                                  Checksum: sha(bytes), FwVersion: '12.1.0', ...extra });
const blob = (bytes) => new Blob([bytes]);
const node = () => new Map([['node1', { modelNumber: '63104100', firmwareArchitectureVersion: 8 }]]);

const read = (bytes, devices = node()) => new ZhexParser().readFile(blob(bytes), devices);
const refusal = (bytes) => read(bytes).then(() => 'accepted', (reason) => String(reason));

test('a package gives each fitting device its image, bytes, checksum and version', async () => {
    const bin = image('12.1.0');
    const other = image('9.9.9');
    const archive = zipOf([['description.xml', description([
        wireless('fw.bin', bin, { Group: 'g', Changelog: 'notes' }),
        wireless('other.bin', other, { ArchVersion: '7' }),
        wireless('other.bin', other, { Model: '1111' })])], ['fw.bin', bin], ['other.bin', other, { stored: true }]]);
    const results = await read(archive);
    assert.equal(results.length, 1);
    const { deviceKey, result } = results[0];
    assert.equal(deviceKey, 'node1');
    assert.equal(result.valid, true);
    assert.equal(result.failReason, null);
    assert.deepEqual(Buffer.from(result.fileUint8Array), bin);
    assert.equal(result.checksum, sha(bin).toLowerCase());
    assert.deepEqual([result.version, result.group, result.changelog, result.file], ['12.1.0', 'g', 'notes', 'fw.bin']);
});

test('inertial images: the hardware id is not matched, bootloader images are skipped', async () => {
    const app = image('1.5.0');
    const boot = image('1.0.0');
    const inertial = (file, bytes, extra) => ({ Model: '6251', ArchVersion: '50331649', File: file, Type: 'Inertial',
                                                Checksum: sha(bytes), FwVersion: '1.5.0', ...extra });
    const archive = zipOf([['description.xml', description([inertial('app.bin', app, {}),
                                                             inertial('boot.bin', boot, { ImageType: 'Bootloader' }),
                                                             inertial('app2.bin', app, { ImageType: 'Application' })])],
                           ['app.bin', app], ['boot.bin', boot], ['app2.bin', app]]);
    const results = await read(archive, new Map([['imu', { modelNumber: '6251-0000', zhexModel: '6251' }]]));
    assert.deepEqual(Array.from(results, (r) => [r.deviceKey, r.result.file, r.result.valid]),
                     [['imu', 'app.bin', true], ['imu', 'app2.bin', true]]);
});

test('packages that are refused as a whole say why', async () => {
    const bin = image('12.1.0');
    const good = description([wireless('fw.bin', bin)]);
    const truncated = zipOf([['description.xml', good], ['fw.bin', bin]]);
    const many = [['description.xml', good], ...Array.from({ length: 64 }, (_, i) => [`f${i}.bin`, 'x'])];
    const cases = [
        ['a raw image', bin, ZhexParser.NOT_A_PACKAGE],
        ['a truncated archive', truncated.subarray(0, truncated.length - 30), ZhexParser.NOT_A_PACKAGE],
        ['no description', zipOf([['fw.bin', bin]]), 'Invalid zhex'],
        ['a description that is no XML', zipOf([['description.xml', '<FirmwareUpdates']]), 'Invalid zhex'],
        ['zhex version 3', zipOf([['description.xml', description([wireless('fw.bin', bin)], 3)]]),
         'This version of Quennix does not support zhex version 3'],
        ['more than 64 entries', zipOf(many), 'The firmware package holds more than 64 files.'],
        ['an entry over 32 MB inflated', zipOf([['description.xml', good], ['fw.bin', Buffer.alloc(32 * 1024 * 1024 + 1)]]),
         'A file in the firmware package is larger than 32 MB.'],
        ['an entry that inflates past its declared size', zipOf([['description.xml', good],
                                                                 ['fw.bin', bin, { declaredSize: 10 }]]),
         'A file in the firmware package is larger than it claims.'],
    ];
    for (const [name, bytes, reason] of cases) {
        assert.equal(await refusal(bytes), reason, name);
    }
    const huge = { size: 64 * 1024 * 1024 + 1, arrayBuffer: () => assert.fail('a file over 64 MB is never read') };
    await assert.rejects(new ZhexParser().readFile(huge, node()), (reason) =>
        reason === 'The firmware package is larger than 64 MB.');
});

test('images that fail their checks come back invalid, without bytes', async () => {
    const bin = image('12.1.0');
    const badHex = Buffer.from(`${hexRecord(0, [1, 2])}\n`);
    const badSum = Buffer.from(goodHex.toString().replace(':0400000001020304F2', ':0400000001020304F3'));
    const cases = [
        ['lower-case checksum', wireless('fw.bin', bin, { Checksum: sha(bin).toLowerCase() }), 'Invalid checksum'],
        ['HEX without end record', wireless('no-end.hex', badHex), 'Invalid hex format'],
        ['HEX record with a bad sum', wireless('bad-sum.hex', badSum), 'Invalid hex format'],
        ['missing entry', wireless('absent.bin', bin), 'No matching file found'],
        ['good HEX', wireless('good.hex', goodHex), null],
    ];
    const archive = zipOf([['description.xml', description(cases.map(([, firmware]) => firmware))], ['fw.bin', bin],
                           ['no-end.hex', badHex], ['bad-sum.hex', badSum], ['good.hex', goodHex]]);
    const results = await read(archive);
    assert.deepEqual(Array.from(results, (r) => r.result.failReason), cases.map(([, , reason]) => reason));
    for (const { result } of results.slice(0, 4)) {
        assert.equal(result.valid, false);
        assert.equal(result.fileUint8Array, null);
        assert.equal(result.checksum, null);
    }
    assert.equal(results[4].result.valid, true);
});

test('the HEX check', () => {
    const cases = [
        ['CR LF, LF and CR between records', `${hexRecord(0, [1])}\r\n${hexRecord(0, [2])}\r${hexRecord(1)}`, true],
        ['no line ends', `${hexRecord(0, [1])}${hexRecord(1)}`, true],
        ['lower-case digits', `${hexRecord(0, [0xab])}\n${hexRecord(1)}`.toLowerCase(), true],
        ['no end record', `${hexRecord(0, [1])}\n`, false],
        ['bad sum', `${hexRecord(0, [1]).slice(0, -2)}00\n${hexRecord(1)}`, false],
        ['no colon', `${hexRecord(0, [1]).slice(1)}\n${hexRecord(1)}`, false],
        ['record cut short', hexRecord(0, [1, 2, 3, 4]).slice(0, 14), false],
        ['not hexadecimal', `:0G000001FF`, false],
        ['empty', '', false],
    ];
    for (const [name, text, valid] of cases) {
        assert.equal(ZhexParser.validateHex(new Uint8Array(Buffer.from(text))), valid, name);
    }
});

test('the hash is SHA-256 in lower-case hexadecimal, for every length', () => {
    for (const size of [0, 1, 3, 4, 5, 63, 64, 65, 1000]) {
        const bytes = crypto.randomBytes(size);
        assert.equal(ZhexParser.computeHash(new Uint8Array(bytes)), sha(bytes).toLowerCase(), `size ${size}`);
    }
});

test('version texts', () => {
    const cases = [
        [{ major: 1, minor: 2, patch: 3 }, '1.2.03'],
        [{ major: 1, minor: 12, patch: 3 }, '1.12.3'],
        [{ major: 1, minor: 9, patch: 10 }, '1.9.10'],
        [{ major: 2, minor: 0, patch: 0 }, '2.0.00'],
        [{ major: 7, minor: 12 }, '7.12'],
        [{ major: 3 }, '3'],
        [null, '-'],
    ];
    for (const [version, text] of cases) {
        assert.equal(ZhexParser.versionText(version), text, JSON.stringify(version));
    }
});
