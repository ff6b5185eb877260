#!/usr/bin/env node
// Writes a firmware package (.zhex) for the simulated base stations and nodes: one image for a model number and
// firmware architecture, which carries its version as "QNXFW M.m.p" (the simulators report that version after
// taking it). `--hex` writes the image as Intel HEX, for nodes below firmware 10; `--base-hex` as the Intel HEX a
// base station's microcontroller bootloader takes (code, EEPROM and configuration records). `--inertial` makes it
// an inertial device's application image, whose `--arch` is the processor's hardware id.
//
//   node tools/make-firmware-package.js --model 63071070 --arch 0 --version 5.40000.0 --out v5.40000.zhex
'use strict';
const { writeFileSync } = require('node:fs');
const zhex = require('../tests/web/support/zhex.js');

function options(argv) {
    const given = { arch: '0', size: '3000', hex: false, baseHex: false, inertial: false };
    for (let i = 0; i < argv.length; ++i) {
        const name = argv[i].replace(/^--/, '');
        if (name === 'hex') {
            given.hex = true;
        } else if (name === 'base-hex') {
            given.baseHex = true;
        } else if (name === 'inertial') {
            given.inertial = true;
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
    if ([given.hex, given.baseHex, given.inertial].filter(Boolean).length > 1) {
        throw new Error('--hex, --base-hex and --inertial exclude each other');
    }
    // The page compares the architecture (an inertial processor's hardware id) as a decimal number.
    if (!/^(\d+|0x[0-9a-f]+)$/i.test(given.arch)) {
        throw new Error('--arch is a number, decimal or 0x hexadecimal');
    }
    given.arch = String(Number(given.arch));
    return given;
}

try {
    const given = options(process.argv.slice(2));
    const bytes = zhex.image(given.version, Number(given.size));
    const image = given.hex ? zhex.hexImage(bytes) : given.baseHex ? zhex.microcontrollerHexImage(bytes) : bytes;
    const file = given.hex || given.baseHex ? 'fw.hex' : given.inertial ? 'app.bin' : 'fw.bin';
    writeFileSync(given.out, zhex.zhexOf([[{ Model: given.model, ArchVersion: given.arch, File: file,
                                             Type: given.inertial ? 'Inertial' : 'Wireless', FwVersion: given.version },
                                           image]]));
    console.log(`${given.out}: ${file} ${given.version} for model ${given.model}, architecture ${given.arch}`);
} catch (error) {
    console.error(`make-firmware-package: ${error.message}`);
    console.error('usage: make-firmware-package.js --model N [--arch N] --version M.m.p [--hex | --base-hex | ' +
                  '--inertial] [--size BYTES] --out FILE.zhex');
    process.exit(2);
}
