// The map view: the path of a graph's latitude, longitude and altitude streams over the graph's time box, drawn
// by a web-map service's script. That script is outside code, so it runs only in a sandboxed frame made from a
// data: address: its origin is opaque and its address is not the program's, so it can reach neither the page's
// objects nor the program's API (which refuses requests of other pages). It gets the points by message.
//
// The script named by the setting "mapServiceScript" must define renderMapView(container, scene), returning
// (or resolving once) the map is drawn; scene is what sceneOf gives.
'use strict';

var MapView = class MapView extends DataWidget {
    constructor(index, grid, gridster, placement, setOfStreams = null) {
        super(index, grid, gridster, placement, quennix.widgetTypes.MapView);
        this.config = { title: 'Map View', content: null };
        this.titleElement.text(this.config.title);
        this.setOfStreams = setOfStreams;
        this.calvex = null;
        this.scene = null;
        this.frameReady = false;
        this.state = 'loading';
        for (const task of this.tasks.filter((t) => t.element.attr('data-task') !== 'close')) {
            task.element.remove();
        }
        this.tasks = this.tasks.filter((t) => t.element.attr('data-task') === 'close');
        this.message = jQuery('<div class="map-message"></div>').text('Loading map data');
        this.frame = jQuery('<iframe class="map-frame" sandbox="allow-scripts" referrerpolicy="no-referrer"></iframe>')
            .attr('src', `data:text/html;charset=utf-8,${encodeURIComponent(MapView.FRAME_HTML)}`);
        this.body.addClass('map-body').append(this.frame, this.message);
        this.onMessage = (event) => this.frameMessage(event);
        window.addEventListener('message', this.onMessage);
        if (setOfStreams) {
            this.fetchPoints(setOfStreams);
        }
    }

    defaultSize() {
        return { width: 18, height: 18, minWidth: 12, minHeight: 12 };
    }

    get maxStreams() {
        return 0;
    }

    // The script address of the map service, from the settings.
    static scriptAddress() {
        const settings = (typeof quennix !== 'undefined' && quennix.settings) || {};
        return typeof settings.mapServiceScript === 'string' ? settings.mapServiceScript : MapView.DEFAULT_SCRIPT;
    }

    // ---- Points ----

    fetchPoints({ streamSet, start, end }) {
        this.calvex = new CalvexStreams(this, MapView.PROCESSOR);
        for (const stream of Array.from(streamSet).slice(0, 3)) {
            this.calvex.add(stream);
        }
        this.calvex.setTimeBox(start, end);
        return this.calvex.fetch().then((results) => this.showPoints(results)).catch((error) => {
            this.showMessage(error && error.message ? error.message : String(error), true);
        }).finally(() => {
            if (this.calvex) {
                this.calvex.clean();
                this.calvex = null;
            }
        });
    }

    // Latitude, longitude and altitude results ({data: {stats: {values, timestamps}}}) to the map's points: as
    // many as the shortest series; a point's time only where its latitude and longitude times agree.
    static mapPoints(results) {
        const series = results.slice(0, 3).map((result) => (result && result.data && result.data.stats) || null);
        const [lat, lon, alt] = series;
        if (!lat || !lon) {
            return [];
        }
        const count = Math.min(lat.values.length, lon.values.length, alt ? alt.values.length : Infinity);
        const points = [];
        for (let i = 0; i < count; ++i) {
            const a = lat.timestamps[i];
            const b = lon.timestamps[i];
            const same = a && b && a.msw === b.msw && a.lsw === b.lsw;
            points.push({ latitude: lat.values[i], longitude: lon.values[i], altitude: alt ? alt.values[i] : 0,
                          time: same ? { msw: a.msw, lsw: a.lsw } : null });
        }
        return points;
    }

    // What the frame draws: the camera over the points' average position, a marker with a pop-up per point and
    // one line through them in order.
    static sceneOf(points) {
        const mean = (key) => points.reduce((sum, p) => sum + p[key], 0) / Math.max(points.length, 1);
        const markers = points.map((p) => ({
            longitude: p.longitude, latitude: p.latitude, altitude: p.altitude, color: [226, 119, 40], size: 7,
            popup: { title: 'GPS Point', lines: [
                `Time: ${p.time ? new NerimTimestamp(p.time).strftime('%b %d %Y %H:%M:%S') : 'N/A'}`,
                `Latitude: ${p.latitude.toFixed(5)}\u00b0`, `Longitude: ${p.longitude.toFixed(5)}\u00b0`,
                `Altitude: ${p.altitude.toFixed(5)} m`] },
        }));
        return {
            basemap: 'satellite', ground: 'world-elevation', toggleBasemap: 'streets', togglePosition: 'top-right',
            camera: { longitude: mean('longitude'), latitude: mean('latitude'), altitude: 3500, tilt: 0 },
            markers,
            line: { path: points.map((p) => [p.longitude, p.latitude, p.altitude]), color: [51, 171, 249], width: 2 },
        };
    }

    showPoints(results) {
        const points = MapView.mapPoints(results);
        if (points.length === 0) {
            this.showMessage('No data found for the selected channel(s) within this time range.', true);
            return;
        }
        this.scene = MapView.sceneOf(points);
        this.showMessage('Loading map', false);
        this.sendScene();
    }

    sendScene() {
        if (!this.scene || !this.frameReady) {
            return;
        }
        // The frame's origin is opaque, so no target origin can name it; what is sent is only the points.
        this.frame[0].contentWindow.postMessage({ type: 'show', script: MapView.scriptAddress(), scene: this.scene },
                                                '*');
    }

    frameMessage(event) {
        if (!this.frame[0] || event.source !== this.frame[0].contentWindow || !event.data) {
            return;
        }
        switch (event.data.type) {
        case 'ready':
            this.frameReady = true;
            this.sendScene();
            break;
        case 'drawn':
            this.state = 'drawn';
            this.message.hide();
            break;
        case 'unreachable':
            this.showMessage('The map service cannot be reached.', true);
            this.state = 'unreachable';
            break;
        case 'failed':
            this.showMessage(`The map could not be drawn: ${String(event.data.message || '')}`, true);
            this.state = 'failed';
            break;
        default:
            break;
        }
    }

    showMessage(text, final) {
        this.message.text(text).show().toggleClass('map-error', Boolean(final));
        if (final) {
            this.state = 'failed';
        }
    }

    clean() {
        window.removeEventListener('message', this.onMessage);
        if (this.calvex) {
            this.calvex.clean();
            this.calvex = null;
        }
        this.frame.remove();
        super.clean();
    }

    // Nothing of the streams: a map view is made by its graph and not rebuilt when the dashboard is loaded.
    toJSON() {
        return { config: this.config };
    }

    restoreJSON(data) {
        if (data && data.config) {
            this.configure(data.config);
        }
        return Promise.resolve();
    }
};
// The frame's page: loads the service's script (http or https only) once the first scene arrives, hands it the
// scene, and reports back "ready", "drawn", "unreachable" (the script did not load or brought no renderMapView)
// or "failed".
MapView.FRAME_HTML = `<!DOCTYPE html><html><head><meta charset="utf-8"><meta name="referrer" content="no-referrer">
<style>html, body, #map { margin: 0; width: 100%; height: 100%; overflow: hidden; }</style></head>
<body><div id="map"></div><script>
(function () {
    'use strict';
    var loading = null;
    function post(message) { parent.postMessage(message, '*'); }
    function load(address) {
        if (!loading) {
            loading = new Promise(function (resolve, reject) {
                var url;
                try { url = new URL(address); } catch (error) { reject(error); return; }
                if (url.protocol !== 'http:' && url.protocol !== 'https:') { reject(new Error('not a web address')); return; }
                var script = document.createElement('script');
                script.src = url.href;
                script.onload = resolve;
                script.onerror = function () { reject(new Error('not loaded')); };
                document.head.appendChild(script);
            });
        }
        return loading;
    }
    window.addEventListener('message', function (event) {
        if (event.source !== parent || !event.data || event.data.type !== 'show') { return; }
        var scene = event.data.scene;
        load(event.data.script).then(function () {
            if (typeof window.renderMapView !== 'function') { post({ type: 'unreachable' }); return; }
            return Promise.resolve(window.renderMapView(document.getElementById('map'), scene)).then(function () {
                post({ type: 'drawn' });
            }, function (error) { post({ type: 'failed', message: String(error && error.message || error) }); });
        }, function () { post({ type: 'unreachable' }); });
    });
    post({ type: 'ready' });
})();
</script></body></html>`;
MapView.PROCESSOR = 'Scripts/ui/dashboard/widgets/MapViewProcessor.js';
// No service address is built in: the setting names the script of the service the user chose.
MapView.DEFAULT_SCRIPT = '';
