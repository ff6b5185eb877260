// Vectors and matrices with 1-based element access ($V, $M, Vector, Matrix), the part of the Sylvester
// interface the page uses. The browser build of that library is not in the package registry.
(function (window) {
    'use strict';
    const Sylvester = { version: 'page', precision: 1e-6 };

    class Vector {
        static create(elements) {
            return new Vector().setElements(elements);
        }

        static Zero(n) {
            return Vector.create(new Array(n).fill(0));
        }

        static Random(n) {
            return Vector.create(Array.from({ length: n }, () => Math.random()));
        }

        setElements(elements) {
            this.elements = Array.from(elements.elements || elements);
            return this;
        }

        e(i) {
            return i < 1 || i > this.elements.length ? null : this.elements[i - 1];
        }

        dimensions() {
            return this.elements.length;
        }

        modulus() {
            return Math.sqrt(this.dot(this));
        }

        eql(vector) {
            const other = vector.elements || vector;
            return other.length === this.elements.length &&
                   this.elements.every((x, i) => Math.abs(x - other[i]) <= Sylvester.precision);
        }

        dup() {
            return Vector.create(this.elements);
        }

        map(fn) {
            return Vector.create(this.elements.map((x, i) => fn(x, i + 1)));
        }

        each(fn) {
            this.elements.forEach((x, i) => fn(x, i + 1));
        }

        toUnitVector() {
            const r = this.modulus();
            return r === 0 ? this.dup() : this.map((x) => x / r);
        }

        angleFrom(vector) {
            const product = this.modulus() * vector.modulus();
            return product === 0 ? null : Math.acos(Math.max(-1, Math.min(1, this.dot(vector) / product)));
        }

        add(vector) {
            const other = vector.elements || vector;
            return other.length !== this.elements.length ? null : this.map((x, i) => x + other[i - 1]);
        }

        subtract(vector) {
            const other = vector.elements || vector;
            return other.length !== this.elements.length ? null : this.map((x, i) => x - other[i - 1]);
        }

        multiply(k) {
            return this.map((x) => x * k);
        }

        x(k) {
            return this.multiply(k);
        }

        dot(vector) {
            const other = vector.elements || vector;
            if (other.length !== this.elements.length) {
                return null;
            }
            return this.elements.reduce((sum, x, i) => sum + x * other[i], 0);
        }

        cross(vector) {
            const b = vector.elements || vector;
            if (this.elements.length !== 3 || b.length !== 3) {
                return null;
            }
            const a = this.elements;
            return Vector.create([a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]);
        }

        max() {
            return this.elements.reduce((m, x) => (Math.abs(x) > Math.abs(m) ? x : m), 0);
        }

        round() {
            return this.map((x) => Math.round(x));
        }

        toDiagonalMatrix() {
            return Matrix.Diagonal(this.elements);
        }

        inspect() {
            return '[' + this.elements.join(', ') + ']';
        }
    }

    class Matrix {
        static create(elements) {
            return new Matrix().setElements(elements);
        }

        static Identity(n) {
            return Matrix.create(Array.from({ length: n }, (_, i) => Array.from({ length: n }, (_, j) => (i === j ? 1 : 0))));
        }

        static Zero(n, m) {
            return Matrix.create(Array.from({ length: n }, () => new Array(m).fill(0)));
        }

        static Diagonal(elements) {
            const m = Matrix.Zero(elements.length, elements.length);
            elements.forEach((x, i) => {
                m.elements[i][i] = x;
            });
            return m;
        }

        // Rotation by theta about the axis a (3 dimensions) or in the plane (2 dimensions without an axis).
        static Rotation(theta, a) {
            const c = Math.cos(theta);
            const s = Math.sin(theta);
            if (!a) {
                return Matrix.create([[c, -s], [s, c]]);
            }
            const [x, y, z] = Vector.create(a.elements || a).toUnitVector().elements;
            const t = 1 - c;
            return Matrix.create([[t * x * x + c, t * x * y - s * z, t * x * z + s * y],
                                  [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
                                  [t * x * z - s * y, t * y * z + s * x, t * z * z + c]]);
        }

        static RotationX(t) {
            return Matrix.Rotation(t, [1, 0, 0]);
        }

        static RotationY(t) {
            return Matrix.Rotation(t, [0, 1, 0]);
        }

        static RotationZ(t) {
            return Matrix.Rotation(t, [0, 0, 1]);
        }

        setElements(elements) {
            const rows = elements.elements || elements;
            this.elements = Array.isArray(rows[0]) ? rows.map((row) => Array.from(row)) : rows.map((x) => [x]);
            return this;
        }

        e(i, j) {
            const row = this.elements[i - 1];
            return row === undefined || j < 1 || j > row.length ? null : row[j - 1];
        }

        row(i) {
            return i < 1 || i > this.elements.length ? null : Vector.create(this.elements[i - 1]);
        }

        col(j) {
            return j < 1 || j > this.cols() ? null : Vector.create(this.elements.map((row) => row[j - 1]));
        }

        rows() {
            return this.elements.length;
        }

        cols() {
            return this.elements.length === 0 ? 0 : this.elements[0].length;
        }

        dimensions() {
            return { rows: this.rows(), cols: this.cols() };
        }

        eql(matrix) {
            const other = matrix.elements || matrix;
            return other.length === this.rows() && this.elements.every((row, i) =>
                row.length === other[i].length && row.every((x, j) => Math.abs(x - other[i][j]) <= Sylvester.precision));
        }

        dup() {
            return Matrix.create(this.elements);
        }

        map(fn) {
            return Matrix.create(this.elements.map((row, i) => row.map((x, j) => fn(x, i + 1, j + 1))));
        }

        isSameSizeAs(matrix) {
            const other = matrix.elements ? matrix : Matrix.create(matrix);
            return this.rows() === other.rows() && this.cols() === other.cols();
        }

        add(matrix) {
            const other = matrix.elements ? matrix : Matrix.create(matrix);
            return this.isSameSizeAs(other) ? this.map((x, i, j) => x + other.elements[i - 1][j - 1]) : null;
        }

        subtract(matrix) {
            const other = matrix.elements ? matrix : Matrix.create(matrix);
            return this.isSameSizeAs(other) ? this.map((x, i, j) => x - other.elements[i - 1][j - 1]) : null;
        }

        canMultiplyFromLeft(matrix) {
            const other = matrix.elements ? matrix : Matrix.create(matrix);
            return this.cols() === other.rows();
        }

        // By a number, a Matrix, or a Vector (giving a Vector).
        multiply(operand) {
            if (typeof operand === 'number') {
                return this.map((x) => x * operand);
            }
            const isVector = operand instanceof Vector;
            const other = isVector ? Matrix.create(operand.elements) : operand.elements ? operand : Matrix.create(operand);
            if (!this.canMultiplyFromLeft(other)) {
                return null;
            }
            const product = Matrix.create(this.elements.map((row) => other.elements[0].map((_, j) =>
                row.reduce((sum, x, k) => sum + x * other.elements[k][j], 0))));
            return isVector ? product.col(1) : product;
        }

        x(operand) {
            return this.multiply(operand);
        }

        transpose() {
            return Matrix.create(this.elements[0].map((_, j) => this.elements.map((row) => row[j])));
        }

        isSquare() {
            return this.rows() === this.cols();
        }

        max() {
            return this.elements.flat().reduce((m, x) => (Math.abs(x) > Math.abs(m) ? x : m), 0);
        }

        trace() {
            return this.isSquare() ? this.elements.reduce((sum, row, i) => sum + row[i], 0) : null;
        }

        augment(matrix) {
            const other = matrix.elements ? matrix : Matrix.create(matrix);
            return this.rows() !== other.rows() ? null
                                                : Matrix.create(this.elements.map((row, i) => row.concat(other.elements[i])));
        }

        // Gaussian elimination with partial pivoting.
        toRightTriangular() {
            const m = this.dup().elements;
            const n = m.length;
            let swaps = 0;
            for (let i = 0; i < Math.min(n, m[0].length); ++i) {
                let pivot = i;
                for (let r = i + 1; r < n; ++r) {
                    if (Math.abs(m[r][i]) > Math.abs(m[pivot][i])) {
                        pivot = r;
                    }
                }
                if (pivot !== i) {
                    [m[i], m[pivot]] = [m[pivot], m[i]];
                    swaps += 1;
                }
                if (m[i][i] === 0) {
                    continue;
                }
                for (let r = i + 1; r < n; ++r) {
                    const factor = m[r][i] / m[i][i];
                    for (let c = i; c < m[r].length; ++c) {
                        m[r][c] -= factor * m[i][c];
                    }
                }
            }
            const result = Matrix.create(m);
            result.swaps = swaps;
            return result;
        }

        determinant() {
            if (!this.isSquare()) {
                return null;
            }
            const triangle = this.toRightTriangular();
            const product = triangle.elements.reduce((p, row, i) => p * row[i], 1);
            return triangle.swaps % 2 ? -product : product;
        }

        det() {
            return this.determinant();
        }

        isSingular() {
            return this.isSquare() && Math.abs(this.determinant()) <= Sylvester.precision * Sylvester.precision;
        }

        // Gauss-Jordan on [M | I]; null for a singular matrix.
        inverse() {
            if (!this.isSquare() || this.isSingular()) {
                return null;
            }
            const n = this.rows();
            const m = this.augment(Matrix.Identity(n)).elements;
            for (let i = 0; i < n; ++i) {
                let pivot = i;
                for (let r = i + 1; r < n; ++r) {
                    if (Math.abs(m[r][i]) > Math.abs(m[pivot][i])) {
                        pivot = r;
                    }
                }
                [m[i], m[pivot]] = [m[pivot], m[i]];
                const p = m[i][i];
                m[i] = m[i].map((x) => x / p);
                for (let r = 0; r < n; ++r) {
                    if (r !== i) {
                        const factor = m[r][i];
                        m[r] = m[r].map((x, c) => x - factor * m[i][c]);
                    }
                }
            }
            return Matrix.create(m.map((row) => row.slice(n)));
        }

        inv() {
            return this.inverse();
        }

        round() {
            return this.map((x) => Math.round(x));
        }

        inspect() {
            return this.elements.map((row) => '[' + row.join(', ') + ']').join('\n');
        }
    }

    window.Sylvester = Sylvester;
    window.Vector = Vector;
    window.Matrix = Matrix;
    window.$V = Vector.create;
    window.$M = Matrix.create;
})(window);
