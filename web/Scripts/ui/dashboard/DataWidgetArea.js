// The dashboards of the Data tab. This file holds what start-up and the state saving use: the dashboard document
// is kept as it was loaded and saved back unchanged, so nothing stored is lost before the dashboards are drawn.
'use strict';

class DataWidgetArea {
    constructor() {
        this.document = { dashes: [], activeId: 0 };
        Object.seal(this);
    }

    fromJSON(document) {
        this.document = document && Array.isArray(document.dashes) ? document : { dashes: [], activeId: 0 };
    }

    toJSON() {
        return this.document;
    }

    updateTheme(theme) {
        return theme;
    }

    clearChannelTree() {}

    clean() {}
}
Object.freeze(DataWidgetArea);
