// One stream's level-1 points over a time box for the map, read in a worker.
// Result (the reply's `stats`): {values: [number], timestamps: [{msw, lsw}], failedBlocks}, in time order.
'use strict';

class MapViewProcessor {
    static compute(buffer, failedBlocks = 0) {
        const reader = new TimeSeriesViewReader(buffer);
        const values = [];
        const timestamps = [];
        for (let i = 0; i < reader.numberOfPoints; ++i) {
            const { timestamp, value } = reader.readPoint();
            values.push(value);
            timestamps.push({ msw: timestamp.msw, lsw: timestamp.lsw });
        }
        return { values, timestamps, failedBlocks };
    }
}

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
    importScripts('../../../utils/WorkerImport.js', 'CalvexFetch.js');
    self.onmessage = (event) => CalvexWorker.serve(event, MapViewProcessor.compute);
}
