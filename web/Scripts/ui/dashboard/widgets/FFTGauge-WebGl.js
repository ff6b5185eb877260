// The FFT gauge's spectrum programs: lines (one strip per stream, x from the bin number, y from the amplitude's
// three parts, optionally as its base-10 logarithm) and points (the hover marker). The frame and text use the
// graph's chrome program and text drawer.
'use strict';

const FFTGaugeWebGl = {};

FFTGaugeWebGl.SOURCES = Object.freeze({
    1: {
        linesVertex: `attribute float aIndex; attribute vec3 aVertexCoordY; uniform mat4 uProjectionMatrix;
            uniform int uLogScale; uniform float uXScale; uniform float uOffsetX;
            void main() {
                float y = aVertexCoordY.x + aVertexCoordY.y + aVertexCoordY.z;
                if (uLogScale == 1) { y = log(max(y, 1.0e-37)) / log(10.0); }
                gl_Position = uProjectionMatrix * vec4(aIndex * uXScale + uOffsetX, y, 0.0, 1.0);
            }`,
        linesFragment: 'uniform vec4 uColor; void main() { gl_FragColor = uColor; }',
        pointsVertex: `attribute vec4 aVertexCoord; uniform mat4 uProjectionMatrix; uniform float uPointSize;
            uniform int uLogScale;
            void main() {
                float y = aVertexCoord.y + aVertexCoord.z + aVertexCoord.w;
                if (uLogScale == 1) { y = log(max(y, 1.0e-37)) / log(10.0); }
                gl_Position = uProjectionMatrix * vec4(aVertexCoord.x, y, 0.0, 1.0);
                gl_PointSize = uPointSize;
            }`,
        pointsFragment: `uniform vec4 uColor; uniform float uPointSize;
            void main() {
                float alpha = 1.0;
                if (uPointSize > 2.0) {
                    float d = length(gl_PointCoord - vec2(0.5)) * uPointSize;
                    alpha = 1.0 - clamp((d - uPointSize * 0.5 + 0.5) * 1.5, 0.0, 1.0);
                }
                gl_FragColor = vec4(uColor.rgb, alpha);
            }`,
    },
    2: {
        linesVertex: `#version 300 es
            in float a_index; in vec3 a_vertexCoordY; uniform mat4 u_projectionMatrix; uniform uint u_logScale;
            uniform float u_xScale; uniform float u_OffsetX;
            void main() {
                float y = a_vertexCoordY.x + a_vertexCoordY.y + a_vertexCoordY.z;
                if (u_logScale == 1u) { y = log(max(y, 1.0e-37)) / log(10.0); }
                gl_Position = u_projectionMatrix * vec4(a_index * u_xScale + u_OffsetX, y, 0.0, 1.0);
            }`,
        linesFragment: `#version 300 es
            PRECISION uniform vec4 u_color; out vec4 color; void main() { color = u_color; }`,
        pointsVertex: `#version 300 es
            in vec4 a_vertexCoord; uniform mat4 u_projectionMatrix; uniform float u_pointSize; uniform uint u_logScale;
            void main() {
                float y = a_vertexCoord.y + a_vertexCoord.z + a_vertexCoord.w;
                if (u_logScale == 1u) { y = log(max(y, 1.0e-37)) / log(10.0); }
                gl_Position = u_projectionMatrix * vec4(a_vertexCoord.x, y, 0.0, 1.0);
                gl_PointSize = u_pointSize;
            }`,
        pointsFragment: `#version 300 es
            PRECISION uniform vec4 u_color; uniform float u_pointSize; out vec4 color;
            void main() {
                float alpha = 1.0;
                if (u_pointSize > 2.0) {
                    float d = length(gl_PointCoord - vec2(0.5)) * u_pointSize;
                    alpha = 1.0 - clamp((d - u_pointSize * 0.5 + 0.5) * 1.5, 0.0, 1.0);
                }
                color = vec4(u_color.rgb, alpha);
            }`,
    },
});

FFTGaugeWebGl.NAMES = Object.freeze({
    1: { index: 'aIndex', y: 'aVertexCoordY', coord: 'aVertexCoord', projection: 'uProjectionMatrix', color: 'uColor',
         logScale: 'uLogScale', xScale: 'uXScale', offsetX: 'uOffsetX', pointSize: 'uPointSize' },
    2: { index: 'a_index', y: 'a_vertexCoordY', coord: 'a_vertexCoord', projection: 'u_projectionMatrix',
         color: 'u_color', logScale: 'u_logScale', xScale: 'u_xScale', offsetX: 'u_OffsetX', pointSize: 'u_pointSize' },
});

FFTGaugeWebGl.Programs = class {
    constructor(gl, version) {
        this.gl = gl;
        this.version = version;
        this.chrome = new TimeSeriesWebGl.Programs(gl, version);
        const n = FFTGaugeWebGl.NAMES[version];
        const src = FFTGaugeWebGl.SOURCES[version];
        const precision = WebGl.precision(gl);
        const fragment = (text) => (version === 1 ? `${precision}\n${text}` : text.replace('PRECISION', precision));
        this.fftLines = WebGl.makeProgram(gl, src.linesVertex, fragment(src.linesFragment), { index: n.index, y: n.y },
                                          { projection: n.projection, color: n.color, logScale: n.logScale,
                                            xScale: n.xScale, offsetX: n.offsetX });
        this.fftPoint = WebGl.makeProgram(gl, src.pointsVertex, fragment(src.pointsFragment), { coord: n.coord },
                                          { projection: n.projection, color: n.color, logScale: n.logScale,
                                            pointSize: n.pointSize });
        this.pointBuffer = gl.createBuffer();
    }

    setLogScale(program, on) {
        if (this.version === 1) {
            this.gl.uniform1i(program.uniforms.logScale, on ? 1 : 0);
        } else {
            this.gl.uniform1ui(program.uniforms.logScale, on ? 1 : 0);
        }
    }

    // One stream's spectrum as a line strip; its buffer is filled again each frame.
    drawSpectrum(object, projection, xScale, offsetX, logScale) {
        const gl = this.gl;
        const p = this.fftLines;
        if (!object.glBuffer) {
            object.glBuffer = gl.createBuffer();
        }
        gl.useProgram(p.program);
        gl.uniformMatrix4fv(p.uniforms.projection, false, projection);
        gl.uniform4fv(p.uniforms.color, new Float32Array(object.color));
        gl.uniform1f(p.uniforms.xScale, xScale);
        gl.uniform1f(p.uniforms.offsetX, offsetX);
        this.setLogScale(p, logScale);
        gl.bindBuffer(gl.ARRAY_BUFFER, object.glBuffer);
        gl.bufferData(gl.ARRAY_BUFFER, object.freqData, gl.DYNAMIC_DRAW);
        gl.enableVertexAttribArray(p.attributes.y);
        gl.vertexAttribPointer(p.attributes.y, 3, gl.FLOAT, false, 16, 0);
        gl.enableVertexAttribArray(p.attributes.index);
        gl.vertexAttribPointer(p.attributes.index, 1, gl.FLOAT, false, 16, 12);
        gl.drawArrays(gl.LINE_STRIP, 0, object.binCount);
        gl.disableVertexAttribArray(p.attributes.y);
        gl.disableVertexAttribArray(p.attributes.index);
    }

    // A marker: a disc of the colour and size at (fraction, amplitude parts).
    drawPoint(vertex, color, size, projection, logScale) {
        const gl = this.gl;
        const p = this.fftPoint;
        gl.useProgram(p.program);
        gl.uniformMatrix4fv(p.uniforms.projection, false, projection);
        gl.uniform4fv(p.uniforms.color, new Float32Array(color));
        gl.uniform1f(p.uniforms.pointSize, size);
        this.setLogScale(p, logScale);
        gl.bindBuffer(gl.ARRAY_BUFFER, this.pointBuffer);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(vertex), gl.DYNAMIC_DRAW);
        gl.enableVertexAttribArray(p.attributes.coord);
        gl.vertexAttribPointer(p.attributes.coord, 4, gl.FLOAT, false, 16, 0);
        gl.drawArrays(gl.POINTS, 0, 1);
        gl.disableVertexAttribArray(p.attributes.coord);
    }

    clean() {
        const gl = this.gl;
        this.chrome.clean();
        if (gl.isContextLost()) {
            return;
        }
        gl.deleteProgram(this.fftLines.program);
        gl.deleteProgram(this.fftPoint.program);
        gl.deleteBuffer(this.pointBuffer);
    }
};
Object.freeze(FFTGaugeWebGl);
