// The magnetometer calibration's math and its intake: point uniqueness and magnitude, coverage, the two fits,
// the geomagnetic service's reply and address, the write sequence and the data mode.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { loadConfigPage } = require('./configPage.js');

const numericSource = fs.readFileSync(path.join(__dirname, '..', '..', '..', 'node_modules', 'numeric', 'numeric-1.2.6.js'),
                                      'utf8');

function setup(sensorOverrides = {}) {
    const page = loadConfigPage(() => ({ status: 200, bytes: [] }), [
        'Scripts/ui/devices/ConfigArea.js', 'Scripts/ui/devices/options/inertial/InertialOptions.js',
        'plugins/jsfit/jsfit.js', 'Scripts/ui/devices/options/inertial/InertialMagCal.js'], {});
    require('node:vm').runInContext(numericSource, page.context);
    const g = page.g;
    const calls = [];
    const sensor = {
        monitoredDataSubscribers: new Set(),
        api_dataMode: (mode) => { calls.push(['dataMode', mode]); return Promise.resolve(); },
        api_setConfig: (body) => { calls.push(['setConfig', body]); return Promise.resolve(); },
        api_saveSettingsAsStartup: (ids) => { calls.push(['save', Array.from(ids)]); return Promise.resolve(); },
        api_getConfig: (keys) => { calls.push(['read', Array.from(keys)]); return Promise.resolve(new Map()); },
        ...sensorOverrides,
    };
    const screen = new (g('InertialMagCal'))(page.jQuery('<div></div>'), sensor);
    screen.buildGroups();
    return { page, g, math: g('MagCalMath'), screen, calls, sensor };
}

const onSphere = (count, radius = 0.5, centre = [0, 0, 0]) => Array.from({ length: count }, (unused, i) => {
    const polar = Math.acos(1 - 2 * (i + 0.5) / count);
    const azimuth = Math.PI * (1 + Math.sqrt(5)) * i;
    return [Math.sin(polar) * Math.cos(azimuth), Math.sin(polar) * Math.sin(azimuth), Math.cos(polar)]
        .map((v, k) => radius * v + centre[k]);
});

test('intake: a point 3 degrees from another is rejected; 5.2 G is not stored and the warning shows 5.20', () => {
    const { screen, page } = setup();
    screen.mode = 'collect';
    const turned = (deg) => [0.5 * Math.cos(deg * Math.PI / 180), 0.5 * Math.sin(deg * Math.PI / 180), 0];
    const cases = [[turned(0), 'stored'], [turned(3), 'duplicate'], [turned(6), 'stored'], [[0, 0, 5.2], 'outside']];
    for (const [point, outcome] of cases) {
        assert.equal(screen.takePoint(point), outcome, JSON.stringify(point));
    }
    assert.equal(screen.collected.length, 2);
    assert.match(page.notices.at(-1).text, /the last measurement was 5\.20$/);
    assert.match(page.notices.at(-1).text, /defined as 5\.00 gauss/);
});

test('coverage: one point in each of the 72 cells gives 100%, a single point about 1%', () => {
    const { math } = setup();
    const points = [];
    for (let band = 0; band < 6; ++band) {
        for (let sector = 0; sector < 12; ++sector) {
            const polar = (band + 0.5) * Math.PI / 6;
            const azimuth = -Math.PI + (sector + 0.5) * Math.PI / 6;
            points.push([Math.sin(polar) * Math.sin(azimuth), Math.cos(polar), Math.sin(polar) * Math.cos(azimuth)]);
        }
    }
    assert.equal(math.statistics(points).coverage, 100);
    assert.ok(Math.abs(math.statistics([[1, 2, 3]]).coverage - 100 / 72) < 1e-9);
    assert.deepEqual({ ...math.statistics([]) }.coverage, 0);
});

test('the spherical fit without an override keeps k = 1 and moves only the centre', () => {
    const { math } = setup();
    const points = onSphere(60, 0.5, [0.1, -0.2, 0.05]);
    const strength = math.statistics(points).strength;
    const fit = math.sphericalFit(points, strength, strength, false);
    assert.equal(fit.valid, true);
    assert.equal(fit.scale, 1);
    fit.hardIron.forEach((v, i) => assert.ok(Math.abs(v - [0.1, -0.2, 0.05][i]) < 1e-3, `offset ${i}: ${v}`));
});

test('the ellipsoid fit recovers a known soft iron and hard iron within 1e-3 G', () => {
    const { math } = setup();
    const softIron = [[1.1, 0.05, -0.02], [0.05, 0.95, 0.03], [-0.02, 0.03, 1.02]];
    const hardIron = [0.12, -0.08, 0.2];
    const inverse = require('node:vm').runInContext(`numeric.inv(${JSON.stringify(softIron)})`, setup().page.context);
    const raw = onSphere(80, 0.5).map((c) => math.multiply(inverse, c).map((v, i) => v + hardIron[i]));
    const fit = math.ellipsoidFit(raw, 0.5);
    assert.equal(fit.valid, true);
    for (let i = 0; i < 3; ++i) {
        assert.ok(Math.abs(fit.hardIron[i] - hardIron[i]) < 1e-3, `hard iron ${i}`);
        for (let j = 0; j < 3; ++j) {
            assert.ok(Math.abs(fit.softIron[i][j] - softIron[i][j]) < 1e-3, `soft iron ${i},${j}: ${fit.softIron[i][j]}`);
        }
    }
});

test('without points both fits are "Invalid" and "Write" stays disabled', () => {
    const { screen } = setup();
    for (const type of ['spherical', 'ellipsoidal']) {
        screen.chooseType(type);
        assert.equal(screen.ui.status.text(), 'Invalid', type);
        assert.equal(screen.ui.write.prop('disabled'), true, type);
        assert.equal(screen.ui.rmse.text(), '-----');
    }
});

test('the geomagnetic service on 127.0.0.1: 50,000 nT gives 0.5; any other reply gives the failure notice', async () => {
    const replies = [[200, { result: [{ totalintensity: 50000 }] }, '0.5'], [200, { result: [{ totalintensity: 'x' }] }, null],
                     [200, { result: [{ totalintensity: 2e6 }] }, null], [404, {}, null]];
    let next = 0;
    const seen = [];
    const server = http.createServer((request, response) => {
        seen.push(new URL(request.url, 'http://127.0.0.1'));
        const [status, body] = replies[next++];
        response.writeHead(status, { 'content-type': 'application/json' });
        response.end(JSON.stringify(body));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
        const { screen, page, g } = setup();
        const store = new Map([['quennix.geomagneticService.address', `http://127.0.0.1:${server.address().port}/`]]);
        page.context.localStorage = { getItem: (key) => store.get(key) ?? null };
        page.context.fetch = fetch;
        for (const [, , gauss] of replies) {
            const before = page.notices.length;
            screen.ui.gauss.val('0.3');
            await screen.getFieldStrength();
            if (gauss === null) {
                assert.equal(page.notices.at(-1).title, 'Web Request Failed');
                assert.equal(screen.ui.gauss.val(), '0.3');
            } else {
                assert.equal(page.notices.length, before);
                assert.equal(screen.ui.gauss.val(), gauss);
            }
        }
        assert.equal(seen[0].pathname, '/geomag-web/calculators/calculateIgrfwmm');
        assert.deepEqual(['key', 'elevation', 'model', 'resultFormat'].map((name) => seen[0].searchParams.get(name)),
                         ['PJN4c', '0', 'WMM', 'json']);
        assert.equal(g('GeomagneticService').DEFAULTS.key, 'PJN4c');
    } finally {
        server.close();
    }
});

test('writing: both keys in one write, the save of both, then a read; a failure anywhere gives the failure notice', async () => {
    for (const [failAt, title] of [[null, 'Magnetic Calibration'], ['save', 'Magnetic Calibration']]) {
        const overrides = failAt === 'save' ? { api_saveSettingsAsStartup: () => Promise.reject(new Error('no')) } : {};
        const { screen, calls, page } = setup(overrides);
        const C = page.VEXA.GyxTypes.Command;
        const ok = await screen.writeCalibration({ softIron: [[1, 0, 0], [0, 1, 0], [0, 0, 1]], hardIron: [0.1, 0, 0], valid: true });
        assert.equal(ok, failAt === null);
        assert.equal(page.notices.at(-1).title, title);
        if (failAt === null) {
            assert.deepEqual(calls.map(([name]) => name), ['setConfig', 'save', 'read']);
            assert.deepEqual(calls[1][1], [C.MAG_SOFT_IRON_MATRIX, C.MAG_HARD_IRON_OFFSET]);
            const payload = calls[0][1];
            const body = Buffer.from(new Uint8Array(payload.buffer || payload));
            assert.deepEqual([body.readUInt32BE(0), body.readUInt32BE(4)], [2, C.MAG_SOFT_IRON_MATRIX]);
        } else {
            assert.equal(page.notices.at(-1).text, 'Failed to write the device magnetic calibration!');
        }
    }
    const { screen, calls } = setup();
    assert.equal(await screen.writeCalibration({ valid: false }), false);
    assert.deepEqual(calls, []);
});

test('data mode goes back to 0 on closing and after a failed start-up', async () => {
    const { screen, calls } = setup();
    screen.dataModeSet = true;
    screen.clean();
    await Promise.resolve();
    assert.deepEqual(calls, [['dataMode', 0]]);
    const failing = setup({ api_vexaInfo: () => Promise.resolve({}), api_features: () => Promise.resolve({}),
                            api_idle: () => Promise.resolve() });
    failing.screen.buildScene = () => { throw new Error('no view'); };
    await assert.rejects(failing.screen.beforeShow());
    assert.deepEqual(failing.calls.filter(([name]) => name === 'dataMode'), [['dataMode', 1], ['dataMode', 0]]);
});
