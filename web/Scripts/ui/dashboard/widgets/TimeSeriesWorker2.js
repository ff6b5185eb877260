// One history fetch of one stream, written in the WebGL 2 record layout.
'use strict';

importScripts('../../../utils/WorkerImport.js');

self.onmessage = (event) => {
    import_scripts(['../../../utils/Utils', '../../../utils/Xdr', '../../../utils/NerimTimestamp',
                    '../../../Devices/Partition', '../../../Devices/Stream', 'TimeSeriesFetch', 'TimeSeriesFetch2',
                    '../../../utils/UnitConversion']);
    self.QN = self.QN || {};
    self.QN.SampleRatePartitionType = Object.freeze({ standard: 0, logged: 1 });
    self.VEXA = event.data.vexa;
    self.VEXA_LABELS = event.data.vexa_labels;
    const fetchBlock = (url) => fetch(url, { headers: { Accept: 'application/xdr' }, credentials: 'include' })
        .then((reply) => (reply.status === 200 ? reply.arrayBuffer() : null));
    const fetcher = new TimeSeriesFetch2(event.data, (message, transfer) => self.postMessage(message, transfer || []),
                                        fetchBlock);
    // A fetch that throws says so, or the page would wait for it for good.
    fetcher.run().catch((error) => self.postMessage({ result: 'failed', message: String(error && error.message || error) }));
};
