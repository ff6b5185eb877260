// The FFT gauge's fetch of one stream's level-1 samples over its time box (FFTWorker over SampleFetch).
'use strict';

importScripts('../../../utils/WorkerImport.js');

self.onmessage = (event) => {
    import_scripts(['../../../utils/Utils', '../../../utils/Xdr', '../../../utils/NerimTimestamp',
                    '../../../Devices/Partition', '../../../Devices/Stream', 'TimeSeriesFetch', 'SampleFetch',
                    'FFTWorker', '../../../utils/SampleRate', '../../../utils/UnitConversion']);
    self.QN = self.QN || {};
    self.QN.SampleRatePartitionType = Object.freeze({ standard: 0, logged: 1 });
    self.VEXA = event.data.vexa;
    self.VEXA_LABELS = event.data.vexa_labels;
    const fetchBlock = (url) => fetch(url, { headers: { Accept: 'application/xdr' }, credentials: 'include' })
        .then((reply) => (reply.status === 200 ? reply.arrayBuffer() : null));
    new FFTWorker(event.data, (message, transfer) => self.postMessage(message, transfer || []), fetchBlock,
                  { progress: true }).run();
};
