// The inertial configuration screen's scripts in a fresh context over the stateful element stand-in, with the
// page's device models, the calibration units and a fetch that answers from a table.
'use strict';
const { loadModels, constants } = require('./support.js');
const { makeJquery } = require('../support/dom.js');
const { constants: unitConstants } = require('../support/constants.js');

const SCRIPTS = ['Scripts/utils/Popover.js', 'Scripts/utils/UnitConversion.js', 'Scripts/Devices/Stream.js',
                 'Scripts/Devices/Channel.js', 'Scripts/Elements/QnCheckbox.js', 'Scripts/Elements/QnRadio.js',
                 'Scripts/Elements/Sidebar.js', 'Scripts/ui/devices/ConfigOptions.js',
                 'Scripts/ui/devices/options/wireless/_wireless.js',
                 'Scripts/ui/devices/options/wireless/configure/_configure.js',
                 'Scripts/ui/devices/options/wireless/configure/component/Component.js',
                 'Scripts/ui/devices/options/inertial/GenericConfigWidgets.js',
                 'Scripts/ui/devices/options/inertial/InertialConfig.js'];

// more: further page scripts (the tabs) after the frame; extraGlobals: stand-ins the test watches.
function loadConfigPage(replies, more = [], extraGlobals = {}) {
    const jQuery = makeJquery();
    const VEXA = { ...structuredClone(constants.VEXA), WirelessTypes: unitConstants().VEXA.WirelessTypes };
    const page = loadModels(replies, {
        scripts: [...SCRIPTS, ...more],
        globals: { jQuery, $: jQuery, VEXA, Tipped: { create() {}, remove() {}, hideAll() {} }, ...extraGlobals },
    });
    page.jQuery = jQuery;
    page.notices = jQuery.notices;
    return page;
}

// A parent that records the verify calls of the widgets under it and holds their elements.
function fakeSection(page, supported = []) {
    const section = {
        features: { supportedCommands: new Set(supported) },
        content: page.jQuery('<div class="test-section"></div>'),
        verified: 0,
        verifyConfig() {
            this.verified += 1;
        },
    };
    return section;
}

// Types text into a number input as a user would.
function type(input, text) {
    input.val(text);
    input.trigger('input');
}

module.exports = { loadConfigPage, fakeSection, type };
