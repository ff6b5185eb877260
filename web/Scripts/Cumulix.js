// The cloud service account of the page, `quennix.cumulix`. This file holds what start-up and the repository
// switch use: the signed-in state and the calls made around them. Signing in, and the cloud devices it brings,
// come with the cloud pages; until then the page is never signed in and has no cloud devices.
'use strict';

class Cumulix {
    constructor() {
        this._authenticated = false;
        this.loggedInUser = null;
        this.qnDevices = {};
        this.config = cloudConfig;
        Object.seal(this);
    }

    get authenticated() {
        return this._authenticated;
    }

    set authenticated(value) {
        this._authenticated = Boolean(value);
        if (!this._authenticated) {
            this.loggedInUser = null;
        }
    }

    // The cloud device list needs a signed-in session, which this page cannot open yet.
    getDevices() {
        this.authenticated = false;
        return Promise.reject(new Error('not signed in to Cumulix'));
    }

    // Only dashboards that show cloud channels need the cloud service.
    dashboardInit(dashboards) {
        const cloudChannels = Cumulix.countCloudChannels(dashboards);
        return cloudChannels === 0 ? Promise.resolve() : this.getDevices();
    }

    static countCloudChannels(dashboards) {
        let count = 0;
        for (const dash of (dashboards && dashboards.dashes) || []) {
            const widgets = (dash.grid && dash.grid.widgets) || {};
            for (const widget of Object.values(widgets)) {
                const data = (widget && widget.data) || {};
                if (Array.isArray(data.streams)) {
                    count += data.streams.filter((stream) => stream && stream.deviceName !== 'local').length;
                } else if (data.deviceName !== undefined && data.deviceName !== null && data.deviceName !== 'local') {
                    count += 1;
                }
            }
        }
        return count;
    }

    changeRepoTearDown() {
        return Promise.resolve();
    }

    changeRepoReinit() {
        return this.authenticated ? this.getDevices().catch(() => {}) : Promise.resolve();
    }
}
Object.freeze(Cumulix);
