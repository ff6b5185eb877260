// Non-linear least squares by Levenberg-Marquardt, for the magnetometer calibration's sphere and ellipsoid
// fits. jsfit.fit (model, data, initialParams, options): model (x, params) -> value; data is [xs, ys]; the
// residual of a point is y - model (x, params). Answers {params, residuals, chi2, iterations, converged}.
(function (window) {
    'use strict';

    function solve(a, b) {
        const n = b.length;
        const m = a.map((row, i) => row.concat([b[i]]));
        for (let i = 0; i < n; ++i) {
            let pivot = i;
            for (let r = i + 1; r < n; ++r) {
                if (Math.abs(m[r][i]) > Math.abs(m[pivot][i])) {
                    pivot = r;
                }
            }
            [m[i], m[pivot]] = [m[pivot], m[i]];
            if (Math.abs(m[i][i]) < 1e-300) {
                return null;
            }
            for (let r = i + 1; r < n; ++r) {
                const factor = m[r][i] / m[i][i];
                for (let c = i; c <= n; ++c) {
                    m[r][c] -= factor * m[i][c];
                }
            }
        }
        const x = new Array(n).fill(0);
        for (let i = n - 1; i >= 0; --i) {
            let sum = m[i][n];
            for (let c = i + 1; c < n; ++c) {
                sum -= m[i][c] * x[c];
            }
            x[i] = sum / m[i][i];
        }
        return x;
    }

    function residualsOf(model, xs, ys, params) {
        return xs.map((x, i) => ys[i] - model(x, params));
    }

    const sumOfSquares = (values) => values.reduce((sum, r) => sum + r * r, 0);

    function fit(model, data, initialParams, options = {}) {
        const [xs, ys] = data;
        const maxIterations = options.maxIterations || 200;
        const tolerance = options.tolerance || 1e-12;
        let lambda = options.lambda || 1e-3;
        let params = Array.from(initialParams);
        let residuals = residualsOf(model, xs, ys, params);
        let chi2 = sumOfSquares(residuals);
        let iterations = 0;
        let converged = false;
        if (!isFinite(chi2)) {
            throw new Error('jsfit: the model gives no finite value at the initial parameters');
        }
        while (iterations < maxIterations && !converged) {
            iterations += 1;
            // Jacobian of the model by central differences.
            const jacobian = xs.map(() => new Array(params.length));
            params.forEach((p, k) => {
                const step = 1e-7 * Math.max(1, Math.abs(p));
                const up = params.slice();
                const down = params.slice();
                up[k] += step;
                down[k] -= step;
                xs.forEach((x, i) => {
                    jacobian[i][k] = (model(x, up) - model(x, down)) / (2 * step);
                });
            });
            const jtj = params.map((_, a) => params.map((__, b) => jacobian.reduce((s, row) => s + row[a] * row[b], 0)));
            const jtr = params.map((_, a) => jacobian.reduce((s, row, i) => s + row[a] * residuals[i], 0));
            let improved = false;
            while (!improved && lambda < 1e16) {
                const damped = jtj.map((row, a) => row.map((v, b) => (a === b ? v * (1 + lambda) + 1e-300 : v)));
                const delta = solve(damped, jtr);
                if (delta === null) {
                    lambda *= 10;
                    continue;
                }
                const trial = params.map((p, k) => p + delta[k]);
                const trialResiduals = residualsOf(model, xs, ys, trial);
                const trialChi2 = sumOfSquares(trialResiduals);
                if (isFinite(trialChi2) && trialChi2 <= chi2) {
                    converged = chi2 - trialChi2 <= tolerance * Math.max(1, chi2);
                    params = trial;
                    residuals = trialResiduals;
                    chi2 = trialChi2;
                    lambda = Math.max(lambda / 10, 1e-12);
                    improved = true;
                } else {
                    lambda *= 10;
                }
            }
            if (!improved) {
                converged = true;
            }
        }
        return { params, residuals, chi2, iterations, converged };
    }

    window.jsfit = { fit };
})(window);
