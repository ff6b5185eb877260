// The graph's programs: chrome (frames, ticks, boxes in canvas pixels), lines and points of the streams' vertex
// records, and the overlay (boxes in time and value). Times reach the shaders in three exact float parts (or two
// words in WebGL 2) and are offset part by part before scaling, so single precision keeps nanoseconds.
'use strict';

const TimeSeriesWebGl = {};

// Every record program places its vertices with the same function (viewPosition), from three float parts of
// time in version 1 and from two time words in version 2 (timeParts).
TimeSeriesWebGl.SOURCES = (() => {
    const GLSL = Widgets.WebGl.GLSL;
    const shader = Widgets.WebGl.shader;
    const VIEW_1 = 'uniform vec3 uOffsetX; uniform vec3 uOffsetY; uniform vec2 uScale; uniform mat4 uProjectionMatrix;';
    const VIEW_2 = 'uniform vec3 u_offsetX; uniform vec3 u_offsetY; uniform vec2 u_scale; '
        + 'uniform mat4 u_projectionMatrix;';
    const PLACE_1 = 'gl_Position = uProjectionMatrix * viewPosition(aVertexPositionX, aVertexPositionY, uOffsetX, '
        + 'uOffsetY, uScale);';
    const placeAt2 = (t) => `gl_Position = u_projectionMatrix * viewPosition(${t}, a_vertexPositionY, u_offsetX, `
        + 'u_offsetY, u_scale);';
    return Object.freeze({
        1: {
            chromeVertex: `attribute vec2 aVertexCoord; attribute vec4 aVertexColor; uniform mat4 uProjectionMatrix;
                varying vec4 vColor;
                void main() { gl_Position = uProjectionMatrix * vec4(aVertexCoord, 0.0, 1.0); vColor = aVertexColor; }`,
            chromeFragment: 'PRECISION varying vec4 vColor; void main() { gl_FragColor = vColor; }',
            linesVertex: shader(1, `attribute vec3 aVertexPositionX; attribute vec3 aVertexPositionY;
                attribute float aLineAlpha; ${VIEW_1} varying float vAlpha;`, GLSL.viewPosition,
                                `void main() { ${PLACE_1} vAlpha = aLineAlpha; }`),
            linesFragment: `PRECISION uniform vec4 uColor; varying float vAlpha;
                void main() { gl_FragColor = vec4(uColor.rgb, vAlpha); }`,
            pointsVertex: shader(1, `attribute vec3 aVertexPositionX; attribute vec3 aVertexPositionY; ${VIEW_1}
                uniform float uPointSize;`, GLSL.viewPosition, `void main() { ${PLACE_1} gl_PointSize = uPointSize; }`),
            pointsFragment: shader(1, 'PRECISION uniform vec4 uColor; uniform float uPointSize;', GLSL.discAlpha,
                                   'void main() { gl_FragColor = vec4(uColor.rgb, discAlpha(uPointSize)); }'),
            overlayVertex: shader(1, `attribute vec3 aVertexPositionX; attribute vec3 aVertexPositionY; ${VIEW_1}`,
                                  GLSL.viewPosition, `void main() { ${PLACE_1} }`),
            overlayFragment: 'PRECISION uniform vec4 uColor; void main() { gl_FragColor = uColor; }',
        },
        2: {
            chromeVertex: `#version 300 es
                in vec2 a_vertexCoord; in vec4 a_vertexColor; uniform mat4 u_projectionMatrix; out vec4 v_color;
                void main() {
                    gl_Position = u_projectionMatrix * vec4(a_vertexCoord, 0.0, 1.0); v_color = a_vertexColor;
                }`,
            chromeFragment: `#version 300 es
                PRECISION in vec4 v_color; out vec4 color; void main() { color = v_color; }`,
            linesVertex: shader(2, `in uvec2 a_vertexPositionX; in vec3 a_vertexPositionY; in float a_lineAlpha;
                ${VIEW_2} flat out float v_alpha;`, GLSL.timeParts, GLSL.viewPosition,
                                `void main() { ${placeAt2('timeParts(a_vertexPositionX)')} v_alpha = a_lineAlpha; }`),
            linesFragment: `#version 300 es
                PRECISION uniform vec4 u_color; flat in float v_alpha; out vec4 color;
                void main() { color = vec4(u_color.rgb, v_alpha); }`,
            pointsVertex: shader(2, `in uvec2 a_vertexPositionX; in vec3 a_vertexPositionY; ${VIEW_2}
                uniform float u_pointSize;`, GLSL.timeParts, GLSL.viewPosition,
                                 `void main() { ${placeAt2('timeParts(a_vertexPositionX)')}
                                     gl_PointSize = u_pointSize; }`),
            pointsFragment: shader(2, 'PRECISION uniform vec4 u_color; uniform float u_pointSize; out vec4 color;',
                                   GLSL.discAlpha,
                                   'void main() { color = vec4(u_color.rgb, discAlpha(u_pointSize)); }'),
            overlayVertex: shader(2, `in vec3 a_vertexPositionX; in vec3 a_vertexPositionY; ${VIEW_2}`,
                                  GLSL.viewPosition, `void main() { ${placeAt2('a_vertexPositionX')} }`),
            overlayFragment: `#version 300 es
                PRECISION uniform vec4 u_color; out vec4 color; void main() { color = u_color; }`,
        },
    });
})();

// Shader variables by version.
TimeSeriesWebGl.byVersion = Widgets.WebGl.byVersion;
TimeSeriesWebGl.VIEW_UNIFORMS = Object.freeze([
    { key: 'offsetX', names: TimeSeriesWebGl.byVersion('uOffsetX', 'u_offsetX'), type: 'Vec3' },
    { key: 'offsetY', names: TimeSeriesWebGl.byVersion('uOffsetY', 'u_offsetY'), type: 'Vec3' },
    { key: 'scale', names: TimeSeriesWebGl.byVersion('uScale', 'u_scale'), type: 'Vec2' },
    { key: 'projection', names: TimeSeriesWebGl.byVersion('uProjectionMatrix', 'u_projectionMatrix'), type: 'Mat4' },
    { key: 'color', names: TimeSeriesWebGl.byVersion('uColor', 'u_color'), type: 'Vec4' },
]);
TimeSeriesWebGl.RECORD_ATTRIBUTES = Object.freeze([
    { key: 'x', names: TimeSeriesWebGl.byVersion('aVertexPositionX', 'a_vertexPositionX') },
    { key: 'y', names: TimeSeriesWebGl.byVersion('aVertexPositionY', 'a_vertexPositionY') },
]);
TimeSeriesWebGl.sources = (program) => Widgets.WebGl.sourcesOf(TimeSeriesWebGl.SOURCES, program);

// Frames, ticks and boxes: [x, y, r, g, b, a] vertices in canvas pixels from the bottom left.
class TimeSeriesChromeProgram extends Widgets.WebGl.Base {
    static get SOURCES() {
        return TimeSeriesWebGl.sources('chrome');
    }

    static get ATTRIBUTES() {
        return [{ key: 'coord', names: TimeSeriesWebGl.byVersion('aVertexCoord', 'a_vertexCoord') },
                { key: 'color', names: TimeSeriesWebGl.byVersion('aVertexColor', 'a_vertexColor') }];
    }

    static get UNIFORMS() {
        return [{ key: 'projection', names: TimeSeriesWebGl.byVersion('uProjectionMatrix', 'u_projectionMatrix'), type: 'Mat4' }];
    }

    static get BUFFERS() {
        return [{ key: 'vertices', itemSize: 6, bytes: TimeSeriesWebGl.CHROME_VERTICES * 6 * 4 }];
    }

    draw(mode, vertices, width, height) {
        const count = Math.min(Math.floor(vertices.length / 6), TimeSeriesWebGl.CHROME_VERTICES);
        if (count === 0) {
            return;
        }
        this.setProjectionMatrix(WidgetsWebGl.pixelProjection(width, height));
        // New storage each draw: writing into storage an earlier draw of the frame still reads makes the
        // driver copy all of it first.
        const buffer = this.buffers.vertices;
        buffer.sendData(new Float32Array(vertices.length > count * 6 ? vertices.slice(0, count * 6) : vertices));
        const float = this.gl.FLOAT;
        this.attach(buffer, { coord: { type: float, numComponents: 2, stride: 24, offset: 0 },
                              color: { type: float, numComponents: 4, stride: 24, offset: 8 } });
        this.widget.draw(mode, 0, count);
        this.off();
    }

    drawLegendBackground(width, height, color, canvasWidth, canvasHeight) {
        const quad = [];
        GraphTimeSeries.quad(quad, 0, 0, width, height, canvasHeight, color);
        this.draw(this.gl.TRIANGLES, quad, canvasWidth, canvasHeight);
    }
}

// A view's streams: time and value of each record, offset by the view's start and minimum and scaled.
class TimeSeriesRecordProgram extends Widgets.WebGl.Base {
    static get UNIFORMS() {
        return TimeSeriesWebGl.VIEW_UNIFORMS;
    }

    setView({ scaleX, scaleY, startTime, minValue, projection }) {
        this.bind();
        this.uniforms.scale.setInProgram(new Float32Array([scaleX, scaleY]));
        this.uniforms.offsetX.setInProgram(new Float32Array(TimeSeriesFetch.timeFloats(startTime)));
        this.uniforms.offsetY.setInProgram(new Float32Array(Utils.doubleToFloats(minValue)));
        this.uniforms.projection.setInProgram(projection);
    }

    setColor(color) {
        this.uniforms.color.setInProgram(new Float32Array(color));
    }

    // Points the attributes at a stream's record buffer (a GL buffer): variant 1 records are two vertices of 8
    // floats, of which points read the first; variant 2 records one vertex of 7 words.
    bindRecords(glBuffer, points) {
        const gl = this.gl;
        gl.bindBuffer(gl.ARRAY_BUFFER, glBuffer);
        const details = this.constructor.VERSION === 1
            ? { x: { type: gl.FLOAT, numComponents: 3, stride: points ? 64 : 32, offset: 0 },
                y: { type: gl.FLOAT, numComponents: 3, stride: points ? 64 : 32, offset: 12 },
                alpha: { type: gl.FLOAT, numComponents: 1, stride: 32, offset: 28 } }
            : { x: { type: gl.UNSIGNED_INT, numComponents: 2, stride: 28, offset: 0 },
                y: { type: gl.FLOAT, numComponents: 3, stride: 28, offset: 8 },
                alpha: { type: gl.FLOAT, numComponents: 1, stride: 28, offset: 24 } };
        for (const key of Object.keys(this.attributes)) {
            const attribute = this.attributes[key];
            if (attribute.enableAsArray()) {
                attribute.setAttributeDetails(details[key]);
                attribute.setBuffer(null);
            }
        }
    }
}

class TimeSeriesLinesProgram extends TimeSeriesRecordProgram {
    static get SOURCES() {
        return TimeSeriesWebGl.sources('lines');
    }

    static get ATTRIBUTES() {
        return [...TimeSeriesWebGl.RECORD_ATTRIBUTES, { key: 'alpha', names: TimeSeriesWebGl.byVersion('aLineAlpha', 'a_lineAlpha') }];
    }

    // the threshold bands' six vertices
    static get BUFFERS() {
        return [{ key: 'band', itemSize: 1, bytes: 6 * 32 }];
    }

    // A threshold band over the view's time range: two triangles with the colour's alpha as opacity.
    drawBand(start, end, min, max, color) {
        const corners = [[start, min], [end, min], [end, max], [start, min], [end, max], [start, max]];
        const version = this.constructor.VERSION;
        const bytes = new ArrayBuffer(6 * (version === 1 ? 32 : 28));
        if (version === 1) {
            const f = new Float32Array(bytes);
            corners.forEach(([t, v], i) => {
                TimeSeriesFetch1.writeVertex(f, i * 8, t, v, 2);
                f[i * 8 + 7] = color[3];
            });
        } else {
            const views = TimeSeriesFetch2.views(bytes);
            corners.forEach(([t, v], i) => TimeSeriesFetch2.writeRecord(views, i, t, v, 2, color[3]));
        }
        this.buffers.band.sendData(new Uint8Array(bytes));
        this.setColor(color);
        this.bindRecords(this.buffers.band.buffer, false);
        this.widget.draw(this.gl.TRIANGLES, 0, 6);
        this.off();
    }
}

class TimeSeriesPointsProgram extends TimeSeriesRecordProgram {
    static get SOURCES() {
        return TimeSeriesWebGl.sources('points');
    }

    static get ATTRIBUTES() {
        return TimeSeriesWebGl.RECORD_ATTRIBUTES;
    }

    static get UNIFORMS() {
        return [...TimeSeriesWebGl.VIEW_UNIFORMS, { key: 'pointSize', names: TimeSeriesWebGl.byVersion('uPointSize', 'u_pointSize'),
                                                    type: 'Float' }];
    }

    setSize(size) {
        this.uniforms.pointSize.setInProgram(size);
    }
}

// Boxes in time and value: three floats each in both versions, six floats a vertex.
class TimeSeriesOverlayProgram extends Widgets.WebGl.Base {
    static get SOURCES() {
        return TimeSeriesWebGl.sources('overlay');
    }

    static get ATTRIBUTES() {
        return TimeSeriesWebGl.RECORD_ATTRIBUTES;
    }

    static get UNIFORMS() {
        return TimeSeriesWebGl.VIEW_UNIFORMS;
    }

    static get BUFFERS() {
        return [{ key: 'boxes', itemSize: 6, bytes: 4 * 6 * 6 * 4 }];
    }

    setView(view) {
        TimeSeriesRecordProgram.prototype.setView.call(this, view);
    }

    // Vertices of {time (BigInt or number of nanoseconds), value} as six floats each.
    static vertices(points) {
        const out = new Float32Array(points.length * 6);
        points.forEach(([time, value], i) => {
            out.set(TimeSeriesFetch.timeFloats(time), i * 6);
            out.set(Utils.doubleToFloats(value), i * 6 + 3);
        });
        return out;
    }

    draw(mode, points, color) {
        const gl = this.gl;
        this.uniforms.color.setInProgram(new Float32Array(color));
        const buffer = this.buffers.boxes;
        buffer.sendData(TimeSeriesOverlayProgram.vertices(points));
        this.attach(buffer, { x: { type: gl.FLOAT, numComponents: 3, stride: 24, offset: 0 },
                              y: { type: gl.FLOAT, numComponents: 3, stride: 24, offset: 12 } });
        this.widget.draw(mode, 0, points.length);
        this.off();
    }

    // The overview's selection: everything outside the box {start, end, min, max} shaded, then its edges. The
    // box goes into the stencil as the zoom bit first, so the shade over the whole view skips it.
    drawSelection(box, whole, colors, overBit, zoomBit) {
        const gl = this.gl;
        const { start, end, min, max } = box;
        const triangles = (a) => [[a.start, a.min], [a.end, a.min], [a.end, a.max],
                                  [a.start, a.min], [a.end, a.max], [a.start, a.max]];
        gl.colorMask(false, false, false, false);
        gl.stencilMask(zoomBit);
        gl.stencilFunc(gl.NEVER, zoomBit, 0xff);
        gl.stencilOp(gl.REPLACE, gl.KEEP, gl.KEEP);
        this.draw(gl.TRIANGLES, triangles(box), [0, 0, 0, 0]);
        gl.colorMask(true, true, true, true);
        gl.stencilMask(0xff);
        gl.stencilFunc(gl.EQUAL, overBit, 0xff);
        gl.stencilOp(gl.KEEP, gl.KEEP, gl.KEEP);
        this.draw(gl.TRIANGLES, triangles(whole), colors.overSelectBoxField);
        // the edges inside the overview, whatever the box left in the stencil
        gl.stencilFunc(gl.EQUAL, overBit, overBit);
        this.draw(gl.LINES, [[start, max], [end, max], [end, max], [end, min], [end, min], [start, min],
                             [start, min], [start, max]], colors.overSelectBoxEdge);
        gl.stencilFunc(gl.EQUAL, overBit, 0xff);
    }
}

// The graph's program classes by version, as the widget's program table takes them.
TimeSeriesWebGl.PROGRAM_TYPES = Object.freeze({
    1: Object.freeze({ chrome: Widgets.WebGl.versions(TimeSeriesChromeProgram)[1],
                       lines: Widgets.WebGl.versions(TimeSeriesLinesProgram)[1],
                       points: Widgets.WebGl.versions(TimeSeriesPointsProgram)[1],
                       overlay: Widgets.WebGl.versions(TimeSeriesOverlayProgram)[1] }),
    2: Object.freeze({ chrome: Widgets.WebGl.versions(TimeSeriesChromeProgram)[2],
                       lines: Widgets.WebGl.versions(TimeSeriesLinesProgram)[2],
                       points: Widgets.WebGl.versions(TimeSeriesPointsProgram)[2],
                       overlay: Widgets.WebGl.versions(TimeSeriesOverlayProgram)[2] }),
});
Widgets.WebGl.TimeSeries = Object.freeze({ Chrome: TimeSeriesChromeProgram, Lines: TimeSeriesLinesProgram,
                                           Points: TimeSeriesPointsProgram, Overlay: TimeSeriesOverlayProgram,
                                           types: TimeSeriesWebGl.PROGRAM_TYPES });

// How the graph draws through its program table: one view's uniforms set on lines, points and overlay alike,
// then lines or points by the point size (0: lines), each with the colour last set.
TimeSeriesWebGl.Programs = class {
    constructor(widget) {
        this.widget = widget;
        this.gl = widget.gl;
        this.table = widget.webGlPrograms;
        this.current = this.table.lines;
        this.color = [0, 0, 0, 1];
    }

    get chrome() {
        return this.table.chrome;
    }

    drawChrome(mode, vertices, width, height) {
        this.table.chrome.draw(mode, vertices, width, height);
        this.current.bind();
    }

    useLines(scaleX, scaleY, startTime, minValue, projection) {
        const view = { scaleX, scaleY, startTime, minValue, projection };
        for (const key of ['overlay', 'points', 'lines']) {
            this.table[key].setView(view);
        }
        this.current = this.table.lines;
    }

    setColor(color) {
        this.color = color;
        this.current.setColor(color);
    }

    setPoint(size) {
        this.current = size > 0 ? this.table.points : this.table.lines;
        this.current.bind();
        if (size > 0) {
            this.current.setSize(size);
        }
        this.current.setColor(this.color);
    }

    bindRecords(glBuffer, points) {
        this.current.bindRecords(glBuffer, points);
    }

    unbindRecords() {
        this.current.off();
    }

    drawBand(start, end, min, max, color) {
        this.table.lines.bind();
        this.table.lines.drawBand(start, end, min, max, color);
        this.current = this.table.lines;
    }

    drawOverviewSelection(box, whole, colors) {
        this.table.overlay.bind();
        this.table.overlay.drawSelection(box, whole, colors, GraphTimeSeries.OVER_STENCIL_BIT,
                                         GraphTimeSeries.ZOOM_STENCIL_BIT);
        this.current.bind();
    }

    // A software renderer builds its code for each new mix of program and state on its first draw, which holds
    // that frame up for tens of milliseconds; the overview's selection first shows when live data begin to
    // scroll, so it is drawn once with its frame's state here, in a frame cleared at once.
    warmUp(width, height) {
        const gl = this.gl;
        const colors = GraphTimeSeries.WEBGL_COLORS;
        gl.enable(gl.STENCIL_TEST);
        gl.stencilMask(0xff);
        gl.stencilFunc(gl.EQUAL, GraphTimeSeries.OVER_STENCIL_BIT, 0xff);
        gl.stencilOp(gl.KEEP, gl.KEEP, gl.KEEP);
        const whole = { start: 0n, end: 4n, min: 0, max: 4 };
        this.useLines(2 / 4, 2 / 4, whole.start, whole.min,
                      WidgetsWebGl.viewProjection({ left: 0, top: 0, right: width, bottom: height }, width, height));
        this.drawOverviewSelection({ start: 1n, end: 3n, min: 1, max: 3 }, whole, colors);
        gl.disable(gl.STENCIL_TEST);
        gl.clear(gl.COLOR_BUFFER_BIT | gl.STENCIL_BUFFER_BIT);
    }

    clean() {
        for (const program of Object.values(this.table)) {
            program.clean();
        }
    }
};
TimeSeriesWebGl.CHROME_VERTICES = 65535;
Object.freeze(TimeSeriesWebGl);
