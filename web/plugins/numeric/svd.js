// This part of the numeric library (svd) is contained in numeric.js 1.2.6, loaded before this file.
