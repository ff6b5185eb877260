// This part of the numeric library (seedrandom) is contained in numeric.js 1.2.6, loaded before this file.
