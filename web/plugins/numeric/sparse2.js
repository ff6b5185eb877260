// This part of the numeric library (sparse2) is contained in numeric.js 1.2.6, loaded before this file.
