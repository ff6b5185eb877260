// The configuration area of the Devices tab. This file holds what the page object uses of it: hiding it when
// the device list is rebuilt. The option screens come with the device pages.
'use strict';

class ConfigArea {
    constructor(selector) {
        this.element = jQuery(selector);
        Object.seal(this);
    }

    hide() {
        this.element.children('section').hide();
    }

    clean() {
        this.hide();
    }
}
Object.freeze(ConfigArea);
