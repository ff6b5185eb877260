// The 3D model widget: a model on a sphere at the origin of a small scene (sky, ground, sun), turned by the
// latest values of a roll, a pitch and a yaw stream.
'use strict';

var ThreeDimModelWidget = class ThreeDimModelWidget extends DataWidget {
    constructor(index, grid, gridster, placement) {
        super(index, grid, gridster, placement, quennix.widgetTypes.ThreeDimModelWidget);
        this.config = { title: '3D Model', model: ThreeDimModelWidget.DEFAULT_MODEL, yawOffset: 0, cameraX: -160,
                        cameraY: 20, cameraZ: 80, rollStream: null, pitchStream: null, yawStream: null,
                        colorFog: '#ffffff', colorGround: '#0d0d0d', colorSky: '#0076c7', colorDirectional: '#787878',
                        enableDirectionalBounds: false, directionalX: -40, directionalY: 100, directionalZ: -90 };
        this.titleElement.text(this.config.title);
        this.values = { roll: 0, pitch: 0, yaw: 0 };
        this.mesh = null;
        this.mixer = null;
        this.clock = null;
        this.loading = Promise.resolve();
        this.frameId = null;
        this.renderer = null;
        this.controls = null;
        this.canvas = jQuery('<canvas class="model-canvas"></canvas>');
        this.body.addClass('model-body').append(this.canvas);
        this.view = ThreeDimModelWidget.buildScene(this.config);
        this.initRenderer();
        this.loadModel(this.config.model);
    }

    defaultSize() {
        return { width: 18, height: 18, minWidth: 6, minHeight: 6 };
    }

    get maxStreams() {
        return 3;
    }

    get configFormat() {
        const models = Object.entries(ThreeDimModelWidget.MODELS).map(([id, entry]) => ({ id, text: entry.name }));
        return {
            model: { label: 'Model', elements: [{ id: 'model', label: '3D Model', type: 'Select', values: models }] },
            colors: { label: 'Colors', elements: [{ id: 'colorGround', label: 'Ground', type: 'ColorPickOpaque' },
                                                  { id: 'colorSky', label: 'Sky', type: 'ColorPickOpaque' },
                                                  { id: 'colorDirectional', label: 'Sun', type: 'ColorPickOpaque' }] },
        };
    }

    configure(config) {
        const previous = this.config.model;
        const report = super.configure(config);
        if (!ThreeDimModelWidget.MODELS[this.config.model]) {
            this.config.model = ThreeDimModelWidget.DEFAULT_MODEL;
        }
        ThreeDimModelWidget.applyColors(this.view, this.config);
        if (this.config.model !== previous) {
            this.loadModel(this.config.model);
        }
        this.requestFrame();
        return report;
    }

    // ---- Scene ----

    static buildScene(config) {
        const scene = new THREE.Scene();
        scene.fog = new THREE.Fog(config.colorFog, 1, 5000);
        const camera = new THREE.PerspectiveCamera(45, 1, 0.1, 5000);
        camera.position.set(config.cameraX, config.cameraY, config.cameraZ);
        const hemisphere = new THREE.HemisphereLight(0xffffff, 0xffffff, 0.6);
        hemisphere.position.set(0, 500, 0);
        const sun = new THREE.DirectionalLight(config.colorDirectional, 1);
        sun.position.set(config.directionalX, config.directionalY, config.directionalZ);
        sun.castShadow = true;
        sun.shadow.mapSize.width = 2048;
        sun.shadow.mapSize.height = 2048;
        Object.assign(sun.shadow.camera, { left: -100, right: 100, top: 100, bottom: -100, far: 3500 });
        sun.shadow.bias = -0.0001;
        const bounds = new THREE.CameraHelper(sun.shadow.camera);
        bounds.visible = Boolean(config.enableDirectionalBounds);
        const ground = new THREE.Mesh(new THREE.PlaneBufferGeometry(10000, 10000),
                                      new THREE.MeshPhongMaterial({ color: config.colorGround }));
        ground.rotation.x = -Math.PI / 2;
        ground.position.y = -100;
        ground.receiveShadow = true;
        const sky = new THREE.Mesh(new THREE.SphereGeometry(4000, 32, 15), new THREE.ShaderMaterial({
            uniforms: { topColor: { value: new THREE.Color(config.colorSky) },
                        bottomColor: { value: new THREE.Color(0xffffff) }, offset: { value: 33 },
                        exponent: { value: 0.6 } },
            vertexShader: ThreeDimModelWidget.SKY_VERTEX, fragmentShader: ThreeDimModelWidget.SKY_FRAGMENT,
            side: THREE.BackSide }));
        const origin = new THREE.Mesh(new THREE.SphereGeometry(1, 8, 8),
                                      new THREE.MeshBasicMaterial({ transparent: true, opacity: 0 }));
        scene.add(camera, hemisphere, sun, bounds, ground, sky, origin);
        return { scene, camera, hemisphere, sun, bounds, ground, sky, origin };
    }

    static applyColors(view, config) {
        view.ground.material.color.set(config.colorGround);
        view.sky.material.uniforms.topColor.value.set(config.colorSky);
        view.sun.color.set(config.colorDirectional);
        view.scene.fog.color.set(config.colorFog);
        view.bounds.visible = Boolean(config.enableDirectionalBounds);
    }

    initRenderer() {
        try {
            this.renderer = new THREE.WebGLRenderer({ canvas: this.canvas[0], antialias: true });
        } catch (error) {
            this.renderer = null;
            this.body.append(jQuery('<div class="model-no-webgl"></div>')
                .text('The 3D model cannot be drawn: WebGL is missing.'));
            return;
        }
        this.renderer.shadowMap.enabled = true;
        this.renderer.setPixelRatio(window.devicePixelRatio || 1);
        this.controls = new THREE.OrbitControls(this.view.camera, this.canvas[0]);
        Object.assign(this.controls, { enablePan: false, minDistance: 60, maxDistance: 600 });
        this.controls.addEventListener('change', () => {
            const p = this.view.camera.position;
            Object.assign(this.config, { cameraX: p.x, cameraY: p.y, cameraZ: p.z });
            quennix.saveDashboardState();
            this.requestFrame();
        });
    }

    // The model of the key (the default one for a key no longer known) replaces the mesh on the origin.
    loadModel(key) {
        const entry = ThreeDimModelWidget.MODELS[key] || ThreeDimModelWidget.MODELS[ThreeDimModelWidget.DEFAULT_MODEL];
        this.loading = ThreeDimModelWidget.loadMesh(entry).then((loaded) => {
            if (ThreeDimModelWidget.MODELS[this.config.model] !== entry) {
                return; // another model was chosen meanwhile
            }
            this.setMesh(loaded.mesh, loaded.clip, entry);
        }).catch((error) => console.error(`3D model ${entry.name} could not be loaded:`, error));
        return this.loading;
    }

    setMesh(mesh, clip, entry) {
        if (this.mesh) {
            this.view.origin.remove(this.mesh);
        }
        const placement = entry.placement || {};
        mesh.scale.setScalar(placement.scale || 1);
        const offset = placement.offset || [0, 0, 0];
        mesh.position.set(offset[0], offset[1], offset[2]);
        mesh.traverse((part) => {
            part.castShadow = true;
        });
        this.view.origin.add(mesh);
        this.mesh = mesh;
        this.mixer = null;
        if (clip) {
            this.mixer = new THREE.AnimationMixer(mesh);
            this.mixer.clipAction(clip).setDuration(entry.loopSeconds).play();
            this.clock = new THREE.Clock();
        }
        this.requestFrame();
    }

    // JSON models directly; OBJ models after their materials.
    static loadMesh(entry) {
        return new Promise((resolve, reject) => {
            if (entry.kind === 'json') {
                new THREE.JSONLoader().load(entry.file, (geometry, materials) => {
                    if (!geometry) {
                        reject(new Error(`unreadable model ${entry.file}`));
                        return;
                    }
                    const animated = Boolean(entry.loopSeconds && geometry.morphTargets.length);
                    const material = animated ? new THREE.MeshPhongMaterial({
                        color: materials[0].color, morphTargets: true, shininess: 20 }) : materials;
                    const mesh = new THREE.Mesh(geometry, material);
                    resolve({ mesh, clip: animated && geometry.animations ? geometry.animations[0] : null });
                }, undefined, reject);
                return;
            }
            new THREE.MTLLoader().load(entry.materials, (materials) => {
                try {
                    materials.preload();
                    const loader = new THREE.OBJLoader();
                    loader.setMaterials(materials);
                    loader.load(entry.file, (object) => resolve({ mesh: object, clip: null }), undefined, reject);
                } catch (error) {
                    reject(error);
                }
            }, undefined, reject);
        });
    }

    // ---- Streams and orientation ----

    // A channel name with "roll", else "pitch", else "yaw" takes that role while it is free.
    static roleOf(channelName, taken) {
        const name = channelName.toLowerCase();
        const role = ['roll', 'pitch', 'yaw'].find((r) => name.includes(r));
        return role && !taken[role] ? role : null;
    }

    roleStreams() {
        return { roll: this.config.rollStream, pitch: this.config.pitchStream, yaw: this.config.yawStream };
    }

    addStream(stream) {
        if (stream.constructor.name !== 'TimeseriesStream') {
            throw new Error('cannot add non TimeseriesStream');
        }
        if (!super.addStream(stream)) {
            return false;
        }
        const role = ThreeDimModelWidget.roleOf(stream.channel.name, this.roleStreams());
        if (role) {
            this.config[`${role}Stream`] = stream.globalId;
        }
        if (!this.paused) {
            this.fetchLatest(stream);
        }
        return true;
    }

    removeStream(stream) {
        if (!super.removeStream(stream)) {
            return false;
        }
        for (const [role, id] of Object.entries(this.roleStreams())) {
            if (id === stream.globalId) {
                this.config[`${role}Stream`] = null;
                this.values[role] = 0;
            }
        }
        this.requestFrame();
        return true;
    }

    roleOfStream(globalId) {
        const entry = Object.entries(this.roleStreams()).find(([, id]) => id === globalId);
        return entry ? entry[0] : null;
    }

    jsonHandler(globalId, points) {
        const stream = super.jsonHandler(globalId);
        const role = stream ? this.roleOfStream(stream.globalId) : null;
        if (!role || !points || points.length === 0) {
            return;
        }
        this.values[role] = points[points.length - 1].value;
        this.requestFrame();
    }

    fetchLatest(stream) {
        return stream.api_dataLatest().then((latest) => {
            const role = this.roleOfStream(stream.globalId);
            if (role && latest && Number.isFinite(latest.value)) {
                this.values[role] = latest.value;
                this.requestFrame();
            }
        }).catch(() => {});
    }

    unpause() {
        if (!this.paused) {
            return;
        }
        this.checkStreamsForHidden();
        super.unpause();
        for (const stream of this.streams) {
            this.fetchLatest(stream);
        }
        this.requestFrame();
    }

    pause() {
        super.pause();
        if (this.frameId !== null) {
            cancelAnimationFrame(this.frameId);
            this.frameId = null;
        }
    }

    // The origin's rotation for the values (radians): Euler order Y, X, Z.
    static orientation(values, yawOffset) {
        return { x: -values.pitch, y: -values.yaw - (Number(yawOffset) || 0), z: values.roll, order: 'YXZ' };
    }

    applyOrientation() {
        const o = ThreeDimModelWidget.orientation(this.values, this.config.yawOffset);
        this.view.origin.rotation.set(o.x, o.y, o.z, o.order);
    }

    // ---- Drawing ----

    requestFrame() {
        if (this.frameId !== null || typeof requestAnimationFrame !== 'function') {
            return;
        }
        this.frameId = requestAnimationFrame(() => {
            this.frameId = null;
            this.render();
            if (this.mixer && !this.paused) {
                this.requestFrame(); // the animated model moves on its own
            }
        });
    }

    render() {
        this.applyOrientation();
        if (!this.renderer) {
            return;
        }
        const width = Math.floor(this.body.width() || 0);
        const height = Math.floor(this.body.height() || 0);
        if (width < 1 || height < 1) {
            return;
        }
        const size = this.renderer.getSize();
        if (size.width !== width || size.height !== height) {
            this.renderer.setSize(width, height);
            this.view.camera.aspect = width / height;
            this.view.camera.updateProjectionMatrix();
        }
        if (this.mixer) {
            this.mixer.update(this.clock.getDelta());
        }
        this.renderer.render(this.view.scene, this.view.camera);
    }

    resizeAndRedraw() {
        this.requestFrame();
        return Promise.resolve();
    }

    clean() {
        if (this.controls) {
            this.controls.dispose();
            this.controls = null;
        }
        if (this.renderer) {
            this.renderer.dispose();
            if (typeof this.renderer.forceContextLoss === 'function') {
                this.renderer.forceContextLoss();
            }
            this.renderer = null;
        }
        super.clean();
    }

    // ---- Saved form ----

    toJSON() {
        const streams = ValueWidget.streamNames(this.streams);
        return { streams, config: this.config };
    }

    // The roles are given again as the streams come back.
    restoreJSON(data) {
        if (data && data.config) {
            this.configure({ ...data.config, rollStream: null, pitchStream: null, yawStream: null });
        }
        ValueWidget.restoreStreams(this, data && data.streams);
        return Promise.resolve();
    }
};
ThreeDimModelWidget.DEFAULT_MODEL = 'aircraft';
// Models made for the program (tools/models/make-models.py): key -> name, files and placement.
ThreeDimModelWidget.MODELS = Object.freeze({
    aircraft: Object.freeze({ name: 'Aircraft', kind: 'json', file: '/models/aircraft.json',
                              placement: { scale: 1.5, offset: [0, 0, 0] } }),
    helicopter: Object.freeze({ name: 'Helicopter', kind: 'json', file: '/models/helicopter.json',
                                placement: { scale: 1.5, offset: [0, 0, 0] } }),
    bird: Object.freeze({ name: 'Bird', kind: 'json', file: '/models/bird.json', loopSeconds: 1,
                          placement: { scale: 1.5 } }),
    node_opx_zo3: Object.freeze({ name: 'OPX-ZO3', kind: 'obj', file: '/models/ZO3.obj',
                                  materials: '/models/ZO3.mtl' }),
    node_opx_ub1_45: Object.freeze({ name: 'OPX-UB1-45', kind: 'obj', file: '/models/UB1.obj',
                                     materials: '/models/UB1.mtl' }),
    node_opx_kt5_45: Object.freeze({ name: 'OPX-KT5-35 / -45', kind: 'obj', file: '/models/KT5-35.obj',
                                     materials: '/models/KT5-35.mtl' }),
    node_opx_kt5_25: Object.freeze({ name: 'OPX-KT5-10 / -15 / -25', kind: 'obj', file: '/models/KT5-15.obj',
                                     materials: '/models/KT5-15.mtl' }),
    node_opx_pw5_45: Object.freeze({ name: 'OPX-PW5-10 / -15 / -25', kind: 'obj', file: '/models/PW5.obj',
                                     materials: '/models/PW5.mtl' }),
});
ThreeDimModelWidget.SKY_VERTEX = `
varying vec3 vWorldPosition;
void main() {
    vec4 worldPosition = modelMatrix * vec4(position, 1.0);
    vWorldPosition = worldPosition.xyz;
    gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}`;
// Sky colour above, white at the horizon: the height over the sphere's radius, raised to the exponent.
ThreeDimModelWidget.SKY_FRAGMENT = `
uniform vec3 topColor;
uniform vec3 bottomColor;
uniform float offset;
uniform float exponent;
varying vec3 vWorldPosition;
void main() {
    float h = normalize(vWorldPosition + vec3(0.0, offset, 0.0)).y;
    gl_FragColor = vec4(mix(bottomColor, topColor, max(pow(max(h, 0.0), exponent), 0.0)), 1.0);
}`;
