// WebGL helpers on the page's Sylvester matrices: flattening to column-major arrays for uniforms, and the
// usual projection and camera matrices.
(function (window) {
    'use strict';
    const { Matrix, Vector, $M, $V } = window;

    // Column-major, as WebGL's uniformMatrix calls expect.
    Matrix.prototype.flatten = function () {
        const result = [];
        for (let j = 0; j < this.cols(); ++j) {
            for (let i = 0; i < this.rows(); ++i) {
                result.push(this.elements[i][j]);
            }
        }
        return result;
    };

    Matrix.prototype.ensure4x4 = function () {
        if (this.rows() > 4 || this.cols() > 4) {
            return null;
        }
        const m = Matrix.Identity(4);
        this.elements.forEach((row, i) => row.forEach((x, j) => {
            m.elements[i][j] = x;
        }));
        return m;
    };

    Matrix.prototype.make3x3 = function () {
        return this.rows() !== 4 || this.cols() !== 4 ? null
                                                      : Matrix.create(this.elements.slice(0, 3).map((row) => row.slice(0, 3)));
    };

    Vector.prototype.flatten = function () {
        return this.elements.slice();
    };

    window.mht = (m) => m.elements.map((row) => row.join(' ')).join('\n');

    window.makeLookAt = (ex, ey, ez, cx, cy, cz, ux, uy, uz) => {
        const eye = $V([ex, ey, ez]);
        const z = eye.subtract($V([cx, cy, cz])).toUnitVector();
        const x = $V([ux, uy, uz]).cross(z).toUnitVector();
        const y = z.cross(x).toUnitVector();
        const rotation = $M([[x.e(1), x.e(2), x.e(3), 0], [y.e(1), y.e(2), y.e(3), 0], [z.e(1), z.e(2), z.e(3), 0],
                             [0, 0, 0, 1]]);
        const translation = $M([[1, 0, 0, -ex], [0, 1, 0, -ey], [0, 0, 1, -ez], [0, 0, 0, 1]]);
        return rotation.x(translation);
    };

    window.makeOrtho = (left, right, bottom, top, znear, zfar) => $M([
        [2 / (right - left), 0, 0, -(right + left) / (right - left)],
        [0, 2 / (top - bottom), 0, -(top + bottom) / (top - bottom)],
        [0, 0, -2 / (zfar - znear), -(zfar + znear) / (zfar - znear)],
        [0, 0, 0, 1],
    ]);

    window.makeFrustum = (left, right, bottom, top, znear, zfar) => $M([
        [2 * znear / (right - left), 0, (right + left) / (right - left), 0],
        [0, 2 * znear / (top - bottom), (top + bottom) / (top - bottom), 0],
        [0, 0, -(zfar + znear) / (zfar - znear), -2 * zfar * znear / (zfar - znear)],
        [0, 0, -1, 0],
    ]);

    window.makePerspective = (fovy, aspect, znear, zfar) => {
        const ymax = znear * Math.tan(fovy * Math.PI / 360);
        const xmax = ymax * aspect;
        return window.makeFrustum(-xmax, xmax, -ymax, ymax, znear, zfar);
    };
})(window);
