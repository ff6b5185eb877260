// The notes, 3D model, principal strain and map view widgets' logic: the notes' export text, durations and
// statistics display; the model's roles, rotation and model choice; strain angles; map points and scene.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { loadWidgets, point, same } = require('../support/widgets.js');

const THREE_JS = path.join(__dirname, '..', '..', '..', 'node_modules', 'three', 'build', 'three.min.js');

function load(globals = {}) {
    return loadWidgets(['Notes', 'ThreeDimModel', 'PrincipalStrain', 'MapView'], globals);
}

test('notes export: the content in a page, "https:" before the first protocol-relative source only', () => {
    const { g } = load();
    const N = g('Notes');
    const videos = '<p>a</p><iframe src="//video.example/1"></iframe><iframe src="//video.example/2"></iframe>';
    assert.equal(N.exportBody(videos), '<html><body><p>a</p><iframe src="https://video.example/1"></iframe>' +
                 '<iframe src="//video.example/2"></iframe></body></html>');
    assert.equal(N.exportBody("<img src='//x/y.png'>"), "<html><body><img src='https://x/y.png'></body></html>");
    assert.equal(N.exportBody('<a href="//x">l</a>'), '<html><body><a href="//x">l</a></body></html>',
                 'only sources change');
    assert.equal(N.exportBody('<img src="http://x/y.png">'), '<html><body><img src="http://x/y.png"></body></html>');
});

test('notes durations in their units, three decimals', () => {
    const { g } = load();
    const d = g('Notes').durationText;
    same([90e3, 999, 59e3, 59 * 60e3, 25 * 3600e3, 0].map(d),
         ['1.500 minutes', '999.000 milliseconds', '59.000 seconds', '59.000 minutes', '1.042 days',
          '0.000 milliseconds']);
    same([1000, 60e3, 3600e3, 86400e3].map(d), ['1.000 seconds', '1.000 minutes', '1.000 hours', '1.000 days']);
});

test('a statistics result lists each stream with points, names as text; none with points says so', () => {
    const { g } = load();
    const N = g('Notes');
    const T = g('NerimTimestamp');
    const start = new T(Date.UTC(2026, 0, 1, 0, 0, 0) * 1e6);
    const end = new T(Date.UTC(2026, 0, 1, 0, 1, 30) * 1e6);
    const stats = (count, more = {}) => ({ data: { result: 'complete', stats: {
        count, average: 2, min: 1, minTS: { msw: 0, lsw: 5 }, max: 3, maxTS: { msw: 0, lsw: 7 }, rms: 2.1602,
        stdDev: 0.8165, peakToPeak: 2, nanCount: 0, ...more } } });
    const html = N.statsContent([{ sensor: '<b>imu</b>', channel: 'accel & x', ...stats(3, { nanCount: 2 }) },
                                 { sensor: 'imu', channel: 'empty', ...stats(0) }], start, end, null);
    assert.match(html, /Time Range:<\/b> 1\.500 minutes/);
    assert.match(html, /<u>&lt;b&gt;imu&lt;\/b&gt; - accel &amp; x<\/u>/, 'names go in as text');
    assert.doesNotMatch(html, /empty/, 'a stream without points is left out');
    for (const label of ['Number of Points: 3', 'Average: 2', 'Max: 3 (', 'Min: 1 (', 'Peak To Peak: 2',
                         'RMS: 2.1602', 'Standard Deviation: 0.8165', 'NaN values left out: 2']) {
        assert.ok(html.includes(label), label);
    }
    assert.match(html, /Max: 3 \(Jan 01 1970 00:00:00\.000000007\)/);
    const none = N.statsContent([{ sensor: 'imu', channel: 'a', ...stats(0) }], start, end, null);
    assert.match(none, /No data found for the selected channel\(s\) within this time range\./);
    assert.doesNotMatch(N.statsContent([{ sensor: 's', channel: 'c', ...stats(1) }], start, end, null), /NaN/,
                        'no NaN line without NaN values');
});

test('3D model: roles by channel name, the Y-X-Z rotation, model choice and the default for an unknown key', async () => {
    const { g, page, channel, widget } = load();
    vm.runInContext(fs.readFileSync(THREE_JS, 'utf8'), page);
    const M = g('ThreeDimModelWidget');
    const THREE = page.THREE;
    const loads = [];
    M.loadMesh = (entry) => {
        loads.push(entry.name);
        const mesh = new THREE.Object3D();
        mesh.name = entry.name;
        return Promise.resolve({ mesh, clip: null });
    };
    const model = widget('ThreeDimModelWidget');
    await model.loading;
    const [roll, pitch, heading] = ['roll', 'pitch', 'heading'].map((name) => channel(name).streams.timeseries);
    for (const stream of [roll, pitch, heading]) {
        model.addStream(stream);
    }
    same(model.roleStreams(), { roll: roll.globalId, pitch: pitch.globalId, yaw: null });
    assert.equal(M.roleOf('estYaw', { yaw: null }), 'yaw');
    assert.equal(M.roleOf('ROLL2', { roll: 'taken' }), null, 'a role is given once');
    model.config.yawOffset = 0.5;
    model.jsonHandler(roll.globalId, [point(g, 0.1)]);
    model.jsonHandler(pitch.globalId, [point(g, 0.2)]);
    model.jsonHandler(heading.globalId, [point(g, 3)]);
    model.values.yaw = 0.3;
    model.applyOrientation();
    const r = model.view.origin.rotation;
    same([r.x, r.y, r.z, r.order], [-0.2, -0.3 - 0.5, 0.1, 'YXZ']);
    assert.equal(model.values.yaw, 0.3, 'the heading channel has no role and moves nothing');
    const euler = new THREE.Euler(-0.2, -0.8, 0.1, 'YXZ');
    const expected = new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(0, 1, 0), -0.8)
        .multiply(new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(1, 0, 0), -0.2))
        .multiply(new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(0, 0, 1), 0.1));
    assert.ok(Math.abs(new THREE.Quaternion().setFromEuler(euler).dot(expected)) > 0.999999,
              'yaw, then pitch, then roll');

    assert.equal(model.view.origin.children[0].name, 'Aircraft');
    model.configure({ model: 'helicopter' });
    await model.loading;
    same(model.view.origin.children.map((c) => c.name), ['Helicopter'], 'the mesh is replaced');
    const saved = JSON.parse(JSON.stringify(model.toJSON()));
    saved.config.model = 'no-such-model';
    const back = widget('ThreeDimModelWidget');
    back.restoreJSON(saved);
    await back.loading;
    assert.equal(back.config.model, 'aircraft');
    same(back.view.origin.children.map((c) => c.name), ['Aircraft']);
    same(back.roleStreams(), { roll: roll.globalId, pitch: pitch.globalId, yaw: null }, 'roles come back');
    same(Object.keys(M.MODELS), ['aircraft', 'helicopter', 'bird', 'node_opx_zo3', 'node_opx_ub1_45',
                                 'node_opx_kt5_45', 'node_opx_kt5_25', 'node_opx_pw5_45']);
    model.removeStream(roll);
    assert.equal(model.config.rollStream, null);
});

test('principal strain: only damage channels, angles from the names, points by angle', () => {
    const notices = [];
    const { g, page, channel, widget } = load();
    page.jQuery.gritter = { add: (notice) => notices.push([notice.title, notice.text]) };
    const S = g('PrincipalStrainWidget');
    assert.equal(S.angleOf('ch1_damage_structuralHealth_angle30'), 30);
    assert.equal(S.angleOf('damage_structuralHealth_angle120'), 120);
    assert.equal(S.angleOf('damage_structuralHealth_angle_x22.5'), 22.5);
    assert.equal(S.angleOf('scaledAccelX'), null);
    const strain = widget('PrincipalStrainWidget');
    const a30 = channel('damage_structuralHealth_angle30').streams.timeseries;
    const a120 = channel('damage_structuralHealth_angle120').streams.timeseries;
    const other = channel('scaledAccelX').streams.timeseries;
    same(S.points(strain.angles), [{ angle: 0, damage: 0 }, { angle: 50, damage: 0 }], 'no channel');
    for (const stream of [a120, a30, other]) {
        strain.addStream(stream);
    }
    same(notices, [['Failed to Parse Channel', 'Only damage channels are supported by this widget.']]);
    assert.equal(strain.streams.length, 3, 'the other channel stays in the list');
    strain.jsonHandler(a30.globalId, [point(g, 0.5)]);
    strain.jsonHandler(a120.globalId, [point(g, 0.25)]);
    strain.jsonHandler(other.globalId, [point(g, 9)]);
    same(S.points(strain.angles), [{ angle: 30, damage: 0.5 }, { angle: 120, damage: 0.25 }]);
});

test('map points: as many as the shortest series, times only where latitude and longitude times agree', () => {
    const { g } = load();
    const M = g('MapView');
    const t = (lsw) => ({ msw: 0x16000000, lsw });
    const result = (values, times) => ({ sensor: 's', channel: 'c', data: { result: 'complete',
                                                                          stats: { values, timestamps: times } } });
    const points = M.mapPoints([result([45, 45.1, 45.2], [t(1), t(2), t(3)]), result([-73, -73.1, -73.2], [t(1), t(9), t(3)]),
                                result([100, 110], [t(1), t(2)])]);
    same(points.map((p) => [p.latitude, p.longitude, p.altitude, p.time && p.time.lsw]),
         [[45, -73, 100, 1], [45.1, -73.1, 110, null]]);
    const scene = M.sceneOf(points);
    assert.equal(scene.markers.length, 2);
    same(scene.line.path, [[-73, 45, 100], [-73.1, 45.1, 110]]);
    same([scene.camera.longitude, scene.camera.latitude, scene.camera.altitude, scene.camera.tilt],
         [-73.05, 45.05, 3500, 0]);
    same(scene.markers[1].popup, { title: 'GPS Point', lines: ['Time: N/A', 'Latitude: 45.10000\u00b0',
                                                                'Longitude: -73.10000\u00b0', 'Altitude: 110.00000 m'] });
    same(scene.markers[0].color, [226, 119, 40]);
    same([scene.line.color, scene.line.width], [[51, 171, 249], 2]);
    same(M.mapPoints([result([1], [t(1)])]), [], 'without longitude nothing');
});
