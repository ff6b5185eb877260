// Statistics of one stream's level-1 points over a time box, computed in a worker.
// Result (the reply's `stats`): {average, min, minTS, max, maxTS, rms, stdDev, count, peakToPeak, nanCount,
// failedBlocks}. count is the points read, NaN values included; NaN values are left out of every other field and
// counted in nanCount. minTS and maxTS are the NerimTimestamps ({msw, lsw}) of the first smallest and first
// largest value. With no value to use, every value field is "No Data" and both timestamps are null.
// failedBlocks: block requests that failed and were counted as empty.
'use strict';

class StatsProcessor {
    static compute(buffer, failedBlocks = 0) {
        const reader = new TimeSeriesViewReader(buffer);
        const n = reader.numberOfPoints;
        let used = 0;
        let sum = 0;
        let squares = 0;
        let min = null;
        let max = null;
        for (let i = 0; i < n; ++i) {
            const { timestamp, value } = reader.readPoint();
            if (Number.isNaN(value)) {
                continue;
            }
            used += 1;
            sum += value;
            squares += value * value;
            if (min === null || value < min.value) {
                min = { value, timestamp };
            }
            if (max === null || value > max.value) {
                max = { value, timestamp };
            }
        }
        if (used === 0) {
            const none = StatsProcessor.NO_DATA;
            return { average: none, min: none, minTS: null, max: none, maxTS: null, rms: none, stdDev: none, count: n,
                     peakToPeak: none, nanCount: n, failedBlocks };
        }
        const average = sum / used;
        let deviations = 0;
        reader.resetPointer();
        for (let i = 0; i < n; ++i) {
            const { value } = reader.readPoint();
            if (!Number.isNaN(value)) {
                deviations += (value - average) * (value - average);
            }
        }
        return { average, min: min.value, minTS: { msw: min.timestamp.msw, lsw: min.timestamp.lsw }, max: max.value,
                 maxTS: { msw: max.timestamp.msw, lsw: max.timestamp.lsw }, rms: Math.sqrt(squares / used),
                 stdDev: Math.sqrt(deviations / used), count: n, peakToPeak: max.value - min.value,
                 nanCount: n - used, failedBlocks };
    }
}
StatsProcessor.NO_DATA = 'No Data';

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
    importScripts('../../../utils/WorkerImport.js', 'CalvexFetch.js');
    self.onmessage = (event) => CalvexWorker.serve(event, StatsProcessor.compute);
}
