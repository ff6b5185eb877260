'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('./support/page.js');

function configFor(hostname, bodyClasses = []) {
    const document = { body: { classList: { contains: (name) => bodyClasses.includes(name) } } };
    const page = loadPageScripts(['Scripts/CumulixConfig.js'], { location: { hostname }, document });
    return { config: pageEval(page, 'new CumulixConfig()'), CumulixConfig: pageEval(page, 'CumulixConfig') };
}

test('the environment follows the page host and falls back to production', () => {
    const { CumulixConfig } = configFor('localhost');
    for (const [host, environment] of Object.entries(CumulixConfig.HOSTS)) {
        assert.equal(configFor(host).config.environment, environment);
    }
    assert.deepEqual([...new Set(Object.values(CumulixConfig.HOSTS))].sort(),
                     ['dev', 'govdev', 'itar', 'oem', 'production', 'test']);
    for (const host of ['localhost', '127.0.0.1', 'example.org', '']) {
        const { config } = configFor(host);
        assert.equal(config.environment, 'production');
        assert.equal(config.version, 'production');
    }
});

test('servers of the production page and of the partner environment', () => {
    const { config, CumulixConfig } = configFor('cumulix.tessaly.com');
    assert.equal(config.isCloud, false);
    assert.equal(config.onServer, false);
    assert.equal(config.quennix_server, 'https://cumulix.tessaly.com');
    assert.match(config.auth_server, /^https:\/\/[^/]+\/Cumulix$/);
    assert.match(config.api_server, /^https:\/\/[^/]+\/Cumulix$/);
    assert.match(config.calvex, /^https:\/\//);
    assert.equal(config.base_path, 'Cumulix');
    const oemHost = Object.keys(CumulixConfig.HOSTS).find((h) => CumulixConfig.HOSTS[h] === 'oem');
    const oem = configFor(oemHost).config;
    assert.equal(oem.calvex, null);
    assert.equal(oem.base_path, 'OEM');
    assert.equal(oem.auth_server, `https://${oemHost}/OEM`);
    assert.ok(Object.isFrozen(CumulixConfig) && Object.isFrozen(CumulixConfig.SERVERS.production));
    assert.throws(() => {
        CumulixConfig.SERVERS.production.quennix = 'https://elsewhere';
    });
});

test('cache time is fixed for the page session; onServer follows the body class', () => {
    const { config } = configFor('localhost', ['onServer']);
    assert.equal(config.onServer, true);
    const first = config.cache_time;
    assert.ok(Number.isInteger(first) && Math.abs(first - Date.now() / 1000) < 2);
    assert.equal(config.cache_time, first);
    assert.throws(() => {
        config.extra = 1;
    });
});
