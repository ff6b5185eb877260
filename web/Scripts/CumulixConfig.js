// Which environment the page runs in and which servers it calls. This program's page is always served from
// the cloud service's production host, so here the environment is "production" and isCloud is false.
'use strict';

class CumulixConfig {
    constructor() {
        this.version = this.environment;
        this.isCloud = false;
        this.onServer = typeof document !== 'undefined' && document.body !== null &&
                        document.body.classList.contains('onServer');
        this.cache_time = Math.floor(Date.now() / 1000);
        Object.seal(this);
    }

    // Host name of the page to environment; any other host is production.
    static get HOSTS() {
        return CumulixConfig._hosts;
    }

    static get SERVERS() {
        return CumulixConfig._servers;
    }

    get environment() {
        const host = typeof location !== 'undefined' ? location.hostname : '';
        return Object.prototype.hasOwnProperty.call(CumulixConfig.HOSTS, host) ? CumulixConfig.HOSTS[host]
                                                                                : 'production';
    }

    get auth_server() {
        return CumulixConfig.SERVERS[this.version].auth;
    }

    get api_server() {
        return CumulixConfig.SERVERS[this.version].api;
    }

    get quennix_server() {
        return CumulixConfig.SERVERS[this.version].quennix;
    }

    get calvex() {
        return CumulixConfig.SERVERS[this.version].calvex;
    }

    get base_path() {
        return CumulixConfig.SERVERS[this.version].base;
    }
}

CumulixConfig._hosts = Object.freeze({
    'cumulix.tessaly.com': 'production',
    'dev.cumulix.tessaly.com': 'dev',
    'test.cumulix.tessaly.com': 'test',
    'govdev.cumulix.tessaly.com': 'govdev',
    'itar.cumulix.tessaly.com': 'itar',
    'oem.cumulix.tessaly.com': 'oem',
});

CumulixConfig._servers = (() => {
    const environment = (main, data, analysis) => Object.freeze({
        auth: `https://${main}/Cumulix`,
        api: `https://${data}/Cumulix`,
        quennix: `https://${main}`,
        calvex: `https://${analysis}`,
        base: 'Cumulix',
    });
    return Object.freeze({
        production: environment('cumulix.tessaly.com', 'data.cumulix.tessaly.com', 'calvex.cumulix.tessaly.com'),
        dev: environment('dev.cumulix.tessaly.com', 'data.dev.cumulix.tessaly.com', 'calvex.dev.cumulix.tessaly.com'),
        test: environment('test.cumulix.tessaly.com', 'data.test.cumulix.tessaly.com',
                          'calvex.test.cumulix.tessaly.com'),
        govdev: environment('govdev.cumulix.tessaly.com', 'data.govdev.cumulix.tessaly.com',
                            'calvex.govdev.cumulix.tessaly.com'),
        itar: environment('itar.cumulix.tessaly.com', 'data.itar.cumulix.tessaly.com',
                          'calvex.itar.cumulix.tessaly.com'),
        oem: Object.freeze({
            auth: 'https://oem.cumulix.tessaly.com/OEM',
            api: 'https://oem.cumulix.tessaly.com/OEM',
            quennix: 'https://oem.cumulix.tessaly.com',
            calvex: null,
            base: 'OEM',
        }),
    });
})();

Object.freeze(CumulixConfig);
Object.freeze(CumulixConfig.prototype);
