// The graph's programs: chrome (frames, ticks, boxes in canvas pixels), lines and points of the streams' vertex
// records. Times reach the shaders in three exact float parts (or two words in WebGL 2) and are offset part by
// part before scaling, so single precision keeps nanoseconds.
'use strict';

const TimeSeriesWebGl = {};

TimeSeriesWebGl.SOURCES = Object.freeze({
    1: {
        chromeVertex: `attribute vec2 aVertexCoord; attribute vec4 aVertexColor; uniform mat4 uProjectionMatrix;
            varying vec4 vColor;
            void main() { gl_Position = uProjectionMatrix * vec4(aVertexCoord, 0.0, 1.0); vColor = aVertexColor; }`,
        chromeFragment: 'varying vec4 vColor; void main() { gl_FragColor = vColor; }',
        linesVertex: `attribute vec3 aVertexPositionX; attribute vec3 aVertexPositionY; attribute float aLineAlpha;
            uniform vec3 uOffsetX; uniform vec3 uOffsetY; uniform vec2 uScale; uniform mat4 uProjectionMatrix;
            uniform float uPointSize; varying float vAlpha;
            void main() {
                float x = (aVertexPositionX.x - uOffsetX.x) * uScale.x + (aVertexPositionX.y - uOffsetX.y) * uScale.x
                        + (aVertexPositionX.z - uOffsetX.z) * uScale.x - 1.0;
                float y = (aVertexPositionY.x - uOffsetY.x) * uScale.y + (aVertexPositionY.y - uOffsetY.y) * uScale.y
                        + (aVertexPositionY.z - uOffsetY.z) * uScale.y - 1.0;
                gl_Position = uProjectionMatrix * vec4(x, y, 0.0, 1.0);
                gl_PointSize = uPointSize;
                vAlpha = aLineAlpha;
            }`,
        linesFragment: `uniform vec4 uColor; uniform float uPointSize; uniform float uIsPoint; varying float vAlpha;
            void main() {
                float alpha = uIsPoint > 0.5 ? 1.0 : vAlpha;
                if (uIsPoint > 0.5 && uPointSize > 2.0) {
                    float d = length(gl_PointCoord - vec2(0.5)) * uPointSize;
                    alpha = 1.0 - clamp((d - uPointSize * 0.5 + 0.5) * 1.5, 0.0, 1.0);
                }
                gl_FragColor = vec4(uColor.rgb, alpha);
            }`,
    },
    2: {
        chromeVertex: `#version 300 es
            in vec2 a_vertexCoord; in vec4 a_vertexColor; uniform mat4 u_projectionMatrix; out vec4 v_color;
            void main() { gl_Position = u_projectionMatrix * vec4(a_vertexCoord, 0.0, 1.0); v_color = a_vertexColor; }`,
        chromeFragment: `#version 300 es
            PRECISION in vec4 v_color; out vec4 color; void main() { color = v_color; }`,
        linesVertex: `#version 300 es
            in uvec2 a_vertexPositionX; in vec3 a_vertexPositionY; in float a_lineAlpha;
            uniform vec3 u_offsetX; uniform vec3 u_offsetY; uniform vec2 u_scale; uniform mat4 u_projectionMatrix;
            uniform float u_pointSize; flat out float v_alpha;
            void main() {
                uint hi = a_vertexPositionX.x; uint lo = a_vertexPositionX.y;
                vec3 t = vec3(float(hi >> 10u) * 4398046511104.0,
                              float(((hi & 0x3ffu) << 12u) | (lo >> 20u)) * 1048576.0, float(lo & 0xfffffu));
                float x = (t.x - u_offsetX.x) * u_scale.x + (t.y - u_offsetX.y) * u_scale.x
                        + (t.z - u_offsetX.z) * u_scale.x - 1.0;
                vec3 v = a_vertexPositionY;
                float y = (v.x - u_offsetY.x) * u_scale.y + (v.y - u_offsetY.y) * u_scale.y
                        + (v.z - u_offsetY.z) * u_scale.y - 1.0;
                gl_Position = u_projectionMatrix * vec4(x, y, 0.0, 1.0);
                gl_PointSize = u_pointSize;
                v_alpha = a_lineAlpha;
            }`,
        linesFragment: `#version 300 es
            PRECISION uniform vec4 u_color; uniform float u_pointSize; uniform float u_isPoint; flat in float v_alpha;
            out vec4 color;
            void main() {
                float alpha = u_isPoint > 0.5 ? 1.0 : v_alpha;
                if (u_isPoint > 0.5 && u_pointSize > 2.0) {
                    float d = length(gl_PointCoord - vec2(0.5)) * u_pointSize;
                    alpha = 1.0 - clamp((d - u_pointSize * 0.5 + 0.5) * 1.5, 0.0, 1.0);
                }
                color = vec4(u_color.rgb, alpha);
            }`,
    },
});

TimeSeriesWebGl.NAMES = Object.freeze({
    1: { coord: 'aVertexCoord', color: 'aVertexColor', x: 'aVertexPositionX', y: 'aVertexPositionY', alpha: 'aLineAlpha',
         projection: 'uProjectionMatrix', offsetX: 'uOffsetX', offsetY: 'uOffsetY', scale: 'uScale', uColor: 'uColor',
         pointSize: 'uPointSize', isPoint: 'uIsPoint' },
    2: { coord: 'a_vertexCoord', color: 'a_vertexColor', x: 'a_vertexPositionX', y: 'a_vertexPositionY',
         alpha: 'a_lineAlpha', projection: 'u_projectionMatrix', offsetX: 'u_offsetX', offsetY: 'u_offsetY',
         scale: 'u_scale', uColor: 'u_color', pointSize: 'u_pointSize', isPoint: 'u_isPoint' },
});

// The graph's programs on one context.
TimeSeriesWebGl.Programs = class {
    constructor(gl, version) {
        this.gl = gl;
        this.version = version;
        const n = TimeSeriesWebGl.NAMES[version];
        const src = TimeSeriesWebGl.SOURCES[version];
        const precision = WebGl.precision(gl);
        const fragment = (text) => (version === 1 ? `${precision}\n${text}` : text.replace('PRECISION', precision));
        this.chrome = WebGl.makeProgram(gl, src.chromeVertex, fragment(src.chromeFragment),
                                        { coord: n.coord, color: n.color }, { projection: n.projection });
        this.lines = WebGl.makeProgram(gl, src.linesVertex, fragment(src.linesFragment),
                                       { x: n.x, y: n.y, alpha: n.alpha },
                                       { projection: n.projection, offsetX: n.offsetX, offsetY: n.offsetY,
                                         scale: n.scale, color: n.uColor, pointSize: n.pointSize, isPoint: n.isPoint });
        this.chromeBuffer = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, this.chromeBuffer);
        gl.bufferData(gl.ARRAY_BUFFER, TimeSeriesWebGl.CHROME_VERTICES * 6 * 4, gl.STREAM_DRAW);
        this.bandBuffer = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, this.bandBuffer);
        gl.bufferData(gl.ARRAY_BUFFER, 6 * 28, gl.STREAM_DRAW);
    }

    // Triangles or lines in canvas pixels from the bottom left: vertices [x, y, r, g, b, a].
    drawChrome(mode, vertices, width, height) {
        const gl = this.gl;
        const count = Math.min(vertices.length / 6, TimeSeriesWebGl.CHROME_VERTICES);
        if (count === 0) {
            return;
        }
        const p = this.chrome;
        gl.useProgram(p.program);
        gl.uniformMatrix4fv(p.uniforms.projection, false, WidgetsWebGl.pixelProjection(width, height));
        gl.bindBuffer(gl.ARRAY_BUFFER, this.chromeBuffer);
        // New storage each draw: writing into storage an earlier draw of the frame still reads makes the
        // driver copy all of it first.
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(vertices.length > count * 6 ? vertices.slice(0, count * 6) : vertices),
                      gl.STREAM_DRAW);
        gl.enableVertexAttribArray(p.attributes.coord);
        gl.vertexAttribPointer(p.attributes.coord, 2, gl.FLOAT, false, 24, 0);
        gl.enableVertexAttribArray(p.attributes.color);
        gl.vertexAttribPointer(p.attributes.color, 4, gl.FLOAT, false, 24, 8);
        gl.drawArrays(mode, 0, count);
        gl.disableVertexAttribArray(p.attributes.coord);
        gl.disableVertexAttribArray(p.attributes.color);
    }

    // Binds the record layout of a stream buffer to the lines program's attributes.
    bindRecords(buffer, points) {
        const gl = this.gl;
        const a = this.lines.attributes;
        gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
        for (const key of ['x', 'y', 'alpha']) {
            if (a[key] >= 0) {
                gl.enableVertexAttribArray(a[key]);
            }
        }
        if (this.version === 1) {
            // points read one start vertex per record
            const stride = points ? 64 : 32;
            gl.vertexAttribPointer(a.x, 3, gl.FLOAT, false, stride, 0);
            gl.vertexAttribPointer(a.y, 3, gl.FLOAT, false, stride, 12);
            if (a.alpha >= 0) {
                gl.vertexAttribPointer(a.alpha, 1, gl.FLOAT, false, stride, 28);
            }
        } else {
            gl.vertexAttribIPointer(a.x, 2, gl.UNSIGNED_INT, 28, 0);
            gl.vertexAttribPointer(a.y, 3, gl.FLOAT, false, 28, 8);
            if (a.alpha >= 0) {
                gl.vertexAttribPointer(a.alpha, 1, gl.FLOAT, false, 28, 24);
            }
        }
    }

    unbindRecords() {
        const a = this.lines.attributes;
        for (const key of ['x', 'y', 'alpha']) {
            if (a[key] >= 0) {
                this.gl.disableVertexAttribArray(a[key]);
            }
        }
    }

    // Sets the view's uniforms: scale, the view's start time and minimum value as three floats, projection.
    useLines(scaleX, scaleY, startTime, minValue, projection) {
        const gl = this.gl;
        const u = this.lines.uniforms;
        gl.useProgram(this.lines.program);
        gl.uniform2f(u.scale, scaleX, scaleY);
        gl.uniform3fv(u.offsetX, new Float32Array(TimeSeriesFetch.timeFloats(startTime)));
        gl.uniform3fv(u.offsetY, new Float32Array(Utils.doubleToFloats(minValue)));
        gl.uniformMatrix4fv(u.projection, false, projection);
        gl.uniform1f(u.isPoint, 0);
        gl.uniform1f(u.pointSize, 1);
    }

    setColor(color) {
        this.gl.uniform4fv(this.lines.uniforms.color, new Float32Array(color));
    }

    setPoint(size) {
        this.gl.uniform1f(this.lines.uniforms.isPoint, size > 0 ? 1 : 0);
        this.gl.uniform1f(this.lines.uniforms.pointSize, Math.max(1, size));
    }

    // A threshold band spanning the view's time range, as a record buffer of six vertices.
    drawBand(start, end, min, max, color) {
        const gl = this.gl;
        const corners = [[start, min], [end, min], [end, max], [start, min], [end, max], [start, max]];
        const buffer = new ArrayBuffer(6 * (this.version === 1 ? 32 : 28));
        if (this.version === 1) {
            const f = new Float32Array(buffer);
            corners.forEach(([t, v], i) => {
                TimeSeriesFetch1.writeVertex(f, i * 8, t, v, 2);
                f[i * 8 + 7] = color[3];
            });
        } else {
            const views = TimeSeriesFetch2.views(buffer);
            corners.forEach(([t, v], i) => TimeSeriesFetch2.writeRecord(views, i, t, v, 2, color[3]));
        }
        gl.bindBuffer(gl.ARRAY_BUFFER, this.bandBuffer);
        gl.bufferData(gl.ARRAY_BUFFER, buffer, gl.STREAM_DRAW);
        this.setColor(color);
        const a = this.lines.attributes;
        this.bindRecords(this.bandBuffer, false);
        if (this.version === 1) {
            gl.vertexAttribPointer(a.x, 3, gl.FLOAT, false, 32, 0);
        }
        gl.drawArrays(gl.TRIANGLES, 0, 6);
        this.unbindRecords();
    }

    clean() {
        const gl = this.gl;
        if (gl.isContextLost()) {
            return;
        }
        gl.deleteProgram(this.chrome.program);
        gl.deleteProgram(this.lines.program);
        gl.deleteBuffer(this.chromeBuffer);
        gl.deleteBuffer(this.bandBuffer);
    }
};
TimeSeriesWebGl.CHROME_VERTICES = 65535;
Object.freeze(TimeSeriesWebGl);
