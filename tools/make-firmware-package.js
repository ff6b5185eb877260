#!/usr/bin/env node
// Writes a firmware package (.zhex) for the simulated base stations and nodes: one image for a model number and
// firmware architecture, which carries its version as "QNXFW M.m.p" (the simulators report that version after
// taking it). `--hex` writes the image as Intel HEX, for the base stations with a microcontroller bootloader and
// for nodes below firmware 10.
//
//   node tools/make-firmware-package.js --model 63071070 --arch 0 --version 5.40000.0 --out v5.40000.zhex
'use strict';
const { writeFileSync } = require('node:fs');
const zhex = require('../tests/web/support/zhex.js');

function options(argv) {
    const given = { arch: '0', size: '3000', hex: false };
    for (let i = 0; i < argv.length; ++i) {
        const name = argv[i].replace(/^--/, '');
        if (name === 'hex') {
            given.hex = true;
        } else if (['model', 'arch', 'version', 'size', 'out'].includes(name) && i + 1 < argv.length) {
            given[name] = argv[++i];
        } else {
            throw new Error(`unknown option ${argv[i]}`);
        }
    }
    for (const required of ['model', 'version', 'out']) {
        if (!given[required]) {
            throw new Error(`--${required} is missing`);
        }
    }
    if (!/^\d+\.\d+\.\d+$/.test(given.version)) {
        throw new Error('--version is M.m.p');
    }
    return given;
}

try {
    const given = options(process.argv.slice(2));
    const bytes = zhex.image(given.version, Number(given.size));
    const image = given.hex ? zhex.hexImage(bytes) : bytes;
    const file = given.hex ? 'fw.hex' : 'fw.bin';
    writeFileSync(given.out, zhex.zhexOf([[{ Model: given.model, ArchVersion: given.arch, File: file,
                                             Type: 'Wireless', FwVersion: given.version }, image]]));
    console.log(`${given.out}: ${file} ${given.version} for model ${given.model}, architecture ${given.arch}`);
} catch (error) {
    console.error(`make-firmware-package: ${error.message}`);
    console.error('usage: make-firmware-package.js --model N [--arch N] --version M.m.p [--hex] [--size BYTES] ' +
                  '--out FILE.zhex');
    process.exit(2);
}
