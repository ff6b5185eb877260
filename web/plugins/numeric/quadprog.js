// Quadratic programming (numeric.solveQP) is part of numeric.js 1.2.6, loaded before this file.
