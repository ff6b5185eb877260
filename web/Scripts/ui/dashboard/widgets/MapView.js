// The map view: the path of a graph's latitude, longitude and altitude streams over the graph's time box, drawn
// by a web-map service's script. That script is outside code, so it runs only in a sandboxed frame (MapFrame.html)
// whose origin is opaque, so it cannot reach the page's objects; the frame's content policy, set before the
// script loads, lets it load and connect only to the script's own host and that host's subdomains, so it cannot
// reach the program's API either. It gets the points by message.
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
        this.script = MapView.scriptUrl(MapView.scriptAddress());
        this.frame = jQuery('<iframe class="map-frame" sandbox="allow-scripts" referrerpolicy="no-referrer"></iframe>');
        if (this.script) {
            this.frame.attr('src', MapView.FRAME_PAGE);
        }
        this.body.addClass('map-body').append(this.frame, this.message);
        this.onMessage = (event) => this.frameMessage(event);
        window.addEventListener('message', this.onMessage);
        if (setOfStreams && Array.from(setOfStreams.streamSet || []).length > 0) {
            this.fetchPoints(setOfStreams);
        } else {
            this.showPoints([]);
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

    // An http or https address, or null.
    static scriptUrl(address) {
        try {
            const url = new URL(address);
            return url.protocol === 'http:' || url.protocol === 'https:' ? url : null;
        } catch (error) {
            return null;
        }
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
        if (!this.script) {
            this.showMessage('The map service cannot be reached.', true);
            return;
        }
        this.showMessage('Loading map', false);
        this.sendScene();
    }

    sendScene() {
        if (!this.scene || !this.frameReady) {
            return;
        }
        // The frame's origin is opaque, so no target origin can name it; what is sent is only the points.
        this.frame[0].contentWindow.postMessage({ type: 'show', script: this.script.href, scene: this.scene }, '*');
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
        this.state = final ? 'failed' : 'loading';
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
MapView.FRAME_PAGE = 'Scripts/ui/dashboard/widgets/MapFrame.html';
MapView.PROCESSOR = 'Scripts/ui/dashboard/widgets/MapViewProcessor.js';
// No map service is named until the user sets one.
MapView.DEFAULT_SCRIPT = '';
