// The FFT gauge's programs: lines (one strip per stream, x from the bin number, y from the amplitude's three
// parts, optionally as its base-10 logarithm), points (the hover marker), the overlay (the selection box in clip
// coordinates) and the graph's chrome program for frames and boxes in canvas pixels.
'use strict';

const FFTGaugeWebGl = {};

// The spectrum and the hover marker show an amplitude the same way (shownAmplitude); the marker is the graph's
// disc (discAlpha).
FFTGaugeWebGl.SOURCES = (() => {
    const GLSL = Widgets.WebGl.GLSL;
    const shader = Widgets.WebGl.shader;
    return Object.freeze({
        1: {
            linesVertex: shader(1, `attribute float aIndex; attribute vec3 aVertexCoordY;
                uniform mat4 uProjectionMatrix; uniform int uLogScale; uniform float uXScale; uniform float uOffsetX;`, GLSL.shownAmplitude,
                                `void main() {
                    float y = shownAmplitude(aVertexCoordY, uLogScale == 1);
                    gl_Position = uProjectionMatrix * vec4(aIndex * uXScale + uOffsetX, y, 0.0, 1.0);
                }`),
            linesFragment: 'PRECISION uniform vec4 uColor; void main() { gl_FragColor = uColor; }',
            overlayVertex: `attribute float aVertexPositionX; attribute float aVertexPositionY;
                void main() { gl_Position = vec4(aVertexPositionX, aVertexPositionY, 0.0, 1.0); }`,
            overlayFragment: 'PRECISION uniform vec4 uColor; void main() { gl_FragColor = uColor; }',
            pointsVertex: shader(1, `attribute vec4 aVertexCoord; uniform mat4 uProjectionMatrix;
                uniform float uPointSize; uniform int uLogScale;`, GLSL.shownAmplitude, `void main() {
                    float y = shownAmplitude(aVertexCoord.yzw, uLogScale == 1);
                    gl_Position = uProjectionMatrix * vec4(aVertexCoord.x, y, 0.0, 1.0);
                    gl_PointSize = uPointSize;
                }`),
            pointsFragment: shader(1, 'PRECISION uniform vec4 uColor; uniform float uPointSize;', GLSL.discAlpha,
                                   'void main() { gl_FragColor = vec4(uColor.rgb, discAlpha(uPointSize)); }'),
        },
        2: {
            linesVertex: shader(2, `in float a_index; in vec3 a_vertexCoordY; uniform mat4 u_projectionMatrix;
                uniform uint u_logScale; uniform float u_xScale; uniform float u_OffsetX;`, GLSL.shownAmplitude,
                                `void main() {
                    float y = shownAmplitude(a_vertexCoordY, u_logScale == 1u);
                    gl_Position = u_projectionMatrix * vec4(a_index * u_xScale + u_OffsetX, y, 0.0, 1.0);
                }`),
            linesFragment: `#version 300 es
                PRECISION uniform vec4 u_color; out vec4 color; void main() { color = u_color; }`,
            overlayVertex: `#version 300 es
                in float a_vertexPositionX; in float a_vertexPositionY;
                void main() { gl_Position = vec4(a_vertexPositionX, a_vertexPositionY, 0.0, 1.0); }`,
            overlayFragment: `#version 300 es
                PRECISION uniform vec4 u_color; out vec4 color; void main() { color = u_color; }`,
            pointsVertex: shader(2, `in vec4 a_vertexCoord; uniform mat4 u_projectionMatrix; uniform float u_pointSize;
                uniform uint u_logScale;`, GLSL.shownAmplitude, `void main() {
                    float y = shownAmplitude(a_vertexCoord.yzw, u_logScale == 1u);
                    gl_Position = u_projectionMatrix * vec4(a_vertexCoord.x, y, 0.0, 1.0);
                    gl_PointSize = u_pointSize;
                }`),
            pointsFragment: shader(2, 'PRECISION uniform vec4 u_color; uniform float u_pointSize; out vec4 color;',
                                   GLSL.discAlpha,
                                   'void main() { color = vec4(u_color.rgb, discAlpha(u_pointSize)); }'),
        },
    });
})();

FFTGaugeWebGl.byVersion = Widgets.WebGl.byVersion;
FFTGaugeWebGl.sources = (program) => Widgets.WebGl.sourcesOf(FFTGaugeWebGl.SOURCES, program);
FFTGaugeWebGl.PROJECTION = { key: 'projection', names: FFTGaugeWebGl.byVersion('uProjectionMatrix', 'u_projectionMatrix'),
                              type: 'Mat4' };
FFTGaugeWebGl.COLOR = { key: 'color', names: FFTGaugeWebGl.byVersion('uColor', 'u_color'), type: 'Vec4' };
FFTGaugeWebGl.LOG_SCALE = { key: 'logScale', names: FFTGaugeWebGl.byVersion('uLogScale', 'u_logScale'),
                            type: { 1: 'Int', 2: 'UnsignedInt' } };

// (the chrome program is the graph's, added when the gauge asks for its table)

// A stream's spectrum as one line strip: four floats a bin (amplitude parts, bin number).
class FFTLinesProgram extends Widgets.WebGl.Base {
    static get SOURCES() {
        return FFTGaugeWebGl.sources('lines');
    }

    static get ATTRIBUTES() {
        return [{ key: 'index', names: FFTGaugeWebGl.byVersion('aIndex', 'a_index') },
                { key: 'y', names: FFTGaugeWebGl.byVersion('aVertexCoordY', 'a_vertexCoordY') }];
    }

    static get UNIFORMS() {
        return [FFTGaugeWebGl.PROJECTION, FFTGaugeWebGl.COLOR, FFTGaugeWebGl.LOG_SCALE,
                { key: 'xScale', names: FFTGaugeWebGl.byVersion('uXScale', 'u_xScale'), type: 'Float' },
                { key: 'offsetX', names: FFTGaugeWebGl.byVersion('uOffsetX', 'u_OffsetX'), type: 'Float' }];
    }

    // The stream's buffer is filled again each frame.
    draw(object, projection, xScale, offsetX, logScale) {
        const gl = this.gl;
        if (!object.glBuffer) {
            object.glBuffer = this.widget.createBuffer(FFTGaugeStream.FFT_STRIDE);
        }
        this.setProjectionMatrix(projection);
        this.uniforms.color.setInProgram(new Float32Array(object.color));
        this.uniforms.xScale.setInProgram(xScale);
        this.uniforms.offsetX.setInProgram(offsetX);
        this.uniforms.logScale.setInProgram(logScale ? 1 : 0);
        object.glBuffer.sendDataDynamic(object.freqData);
        this.attach(object.glBuffer, { y: { type: gl.FLOAT, numComponents: 3, stride: 16, offset: 0 },
                                       index: { type: gl.FLOAT, numComponents: 1, stride: 16, offset: 12 } });
        this.widget.draw(gl.LINE_STRIP, 0, object.binCount);
        this.off();
    }
}

// A hover marker: one vertex (fraction, amplitude parts), an anti-aliased disc above 2 px.
class FFTPointProgram extends Widgets.WebGl.Base {
    static get SOURCES() {
        return FFTGaugeWebGl.sources('points');
    }

    static get ATTRIBUTES() {
        return [{ key: 'coord', names: FFTGaugeWebGl.byVersion('aVertexCoord', 'a_vertexCoord') }];
    }

    static get UNIFORMS() {
        return [FFTGaugeWebGl.PROJECTION, FFTGaugeWebGl.COLOR, FFTGaugeWebGl.LOG_SCALE,
                { key: 'pointSize', names: FFTGaugeWebGl.byVersion('uPointSize', 'u_pointSize'), type: 'Float' }];
    }

    static get BUFFERS() {
        return [{ key: 'point', itemSize: 4 }];
    }

    draw(vertex, color, size, projection, logScale) {
        const gl = this.gl;
        this.setProjectionMatrix(projection);
        this.uniforms.color.setInProgram(new Float32Array(color));
        this.uniforms.pointSize.setInProgram(size);
        this.uniforms.logScale.setInProgram(logScale ? 1 : 0);
        this.buffers.point.sendDataDynamic(new Float32Array(vertex));
        this.attach(this.buffers.point, { coord: { type: gl.FLOAT, numComponents: 4, stride: 16, offset: 0 } });
        this.widget.draw(gl.POINTS, 0, 1);
        this.off();
    }
}

// The selection box in clip coordinates: two triangles, then its edges.
class FFTOverlayProgram extends Widgets.WebGl.Base {
    static get SOURCES() {
        return FFTGaugeWebGl.sources('overlay');
    }

    static get ATTRIBUTES() {
        return [{ key: 'x', names: FFTGaugeWebGl.byVersion('aVertexPositionX', 'a_vertexPositionX') },
                { key: 'y', names: FFTGaugeWebGl.byVersion('aVertexPositionY', 'a_vertexPositionY') }];
    }

    static get UNIFORMS() {
        return [FFTGaugeWebGl.COLOR];
    }

    static get BUFFERS() {
        return [{ key: 'box', itemSize: 2, bytes: 4 * 6 * 4 * 4 }];
    }

    // The box between clip x0 and x1 over clip y0 to y1.
    drawBox(x0, x1, y0, y1, field, edge) {
        const gl = this.gl;
        this.bind();
        const parts = [[gl.TRIANGLES, [x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1], field],
                       [gl.LINE_LOOP, [x0, y0, x1, y0, x1, y1, x0, y1], edge]];
        for (const [mode, vertices, color] of parts) {
            this.uniforms.color.setInProgram(new Float32Array(color));
            this.buffers.box.sendData(new Float32Array(vertices));
            this.attach(this.buffers.box, { x: { type: gl.FLOAT, numComponents: 1, stride: 8, offset: 0 },
                                            y: { type: gl.FLOAT, numComponents: 1, stride: 8, offset: 4 } });
            this.widget.draw(mode, 0, vertices.length / 2);
            this.off();
        }
    }
}

FFTGaugeWebGl.PROGRAM_TYPES = Object.freeze({
    1: Object.freeze({ fftLines: Widgets.WebGl.versions(FFTLinesProgram)[1],
                       fftPoint: Widgets.WebGl.versions(FFTPointProgram)[1],
                       overlay: Widgets.WebGl.versions(FFTOverlayProgram)[1] }),
    2: Object.freeze({ fftLines: Widgets.WebGl.versions(FFTLinesProgram)[2],
                       fftPoint: Widgets.WebGl.versions(FFTPointProgram)[2],
                       overlay: Widgets.WebGl.versions(FFTOverlayProgram)[2] }),
});
Widgets.WebGl.FFT = Object.freeze({ Lines: FFTLinesProgram, Point: FFTPointProgram, Overlay: FFTOverlayProgram,
                                    types: FFTGaugeWebGl.PROGRAM_TYPES });

// How the gauge draws through its program table.
FFTGaugeWebGl.Programs = class {
    constructor(widget) {
        this.table = widget.webGlPrograms;
    }

    drawChrome(mode, vertices, width, height) {
        this.table.chrome.draw(mode, vertices, width, height);
    }

    drawSpectrum(object, projection, xScale, offsetX, logScale) {
        this.table.fftLines.draw(object, projection, xScale, offsetX, logScale);
    }

    drawPoint(vertex, color, size, projection, logScale) {
        this.table.fftPoint.draw(vertex, color, size, projection, logScale);
    }

    drawSelection(x0, x1, y0, y1, field, edge) {
        this.table.overlay.drawBox(x0, x1, y0, y1, field, edge);
    }

    clean() {
        for (const program of Object.values(this.table)) {
            program.clean();
        }
    }
};
Object.freeze(FFTGaugeWebGl);
