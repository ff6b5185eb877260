// A small constants document for page-logic tests: the calibration units with the device library's own codes,
// and the few label tables and models a test names. Enumerations are two-way, as the program writes them.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

function twoWay(entries) {
    const object = {};
    for (const [value, text] of entries) {
        object[value] = text;
        object[text] = Number(value);
    }
    return object;
}

function calibrationUnits() {
    const header = fs.readFileSync(path.join(__dirname, '..', '..', '..', 'vexa', 'wireless', 'WirelessTypes.h'), 'utf8');
    const entries = [];
    for (const match of header.matchAll(/^\s*unit_(\w+) = (\d+),/gm)) {
        entries.push([Number(match[2]), match[1]]);
    }
    return twoWay(entries);
}

function constants(labels = {}, names = {}) {
    return {
        VEXA: {
            WirelessTypes: { CalCoef_Unit: calibrationUnits() },
            GyxModels: { NodeModel: twoWay([[4129, 'node_opx_ey7'], [4131, 'node_opx_pw7_ahrs'],
                                            [4132, 'node_opx_pw7_ar'], [4133, 'node_opx_jp7_ahrs'],
                                            [4134, 'node_opx_jp7_ar'], [4135, 'node_opx_jp7_ins'],
                                            [4136, 'node_opx_pw7_ins'], [6284, 'node_opx_kt5_25']]) },
            InertialTypes: names,
        },
        VEXA_LABELS: labels,
        QN: { SampleRatePartitionType: twoWay([[0, 'standard'], [1, 'logged']]),
              StatefulStatus: twoWay([[0, 'success'], [1, 'canceled'], [2, 'failed'], [3, 'notComplete'],
                                      [4, 'initializing'], [5, 'finalizing']]) },
    };
}

// An enumeration of a device-library header as the constants document names it: the prefix dropped where the
// document drops it.
function headerEnumeration(file, name, prefix = '') {
    const header = fs.readFileSync(path.join(__dirname, '..', '..', '..', 'vexa', file), 'utf8');
    const block = new RegExp(`enum ${name} : [\\w:]+\\s*\\{([^}]*)\\}`).exec(header);
    if (!block) {
        throw new Error(`no enumeration ${name} in ${file}`);
    }
    const entries = [];
    for (const match of block[1].matchAll(/^\s*(\w+) = (\d+),/gm)) {
        entries.push([Number(match[2]), match[1].startsWith(prefix) ? match[1].slice(prefix.length) : match[1]]);
    }
    return twoWay(entries);
}

// The wireless enumerations the calibration pages read, and the wireless node models by name.
function wirelessConstants() {
    const types = 'wireless/WirelessTypes.h';
    const base = constants();
    Object.assign(base.VEXA.WirelessTypes, {
        ChannelType: headerEnumeration(types, 'ChannelType', 'chType_'),
        Voltage: headerEnumeration(types, 'Voltage'),
        VoltageType: headerEnumeration(types, 'VoltageType', 'voltageType_'),
        InputRange: headerEnumeration(types, 'InputRange'),
        TransducerType: headerEnumeration(types, 'TransducerType', 'transducer_'),
        ThermocoupleType: headerEnumeration(types, 'ThermocoupleType', 'tc_'),
        RtdType: headerEnumeration(types, 'RtdType', 'rtd_'),
        ThermistorType: headerEnumeration(types, 'ThermistorType', 'thermistor_'),
        AutoCalErrorFlag: headerEnumeration(types, 'AutoCalErrorFlag', 'autoCalError_'),
    });
    base.VEXA.WirelessModels = { NodeModel: headerEnumeration('core/ModelNumbers.h', 'NodeModel') };
    return base;
}

module.exports = { constants, twoWay, wirelessConstants };
