// The FFT gauge's fetch of one stream's samples (SampleFetch) written as three floats per value, and its run in
// the fetch worker. Needs TimeSeriesFetch and SampleFetch loaded before it.
'use strict';

// Three floats per value, growing by doubling from 262,140 values.
class FFTFloatSink {
    constructor() {
        this.floats = FFTWorker.allocate(Float32Array, FFTWorker.BUFFER_VALUES * 3);
        this.index = 0; // floats written
    }

    write(timestamp, value) {
        if (this.index + 3 > this.floats.length) {
            const grown = FFTWorker.allocate(Float32Array, this.floats.length * 2);
            grown.set(this.floats);
            this.floats = grown;
        }
        const parts = Utils.doubleToFloats(value);
        this.floats[this.index] = parts[0];
        this.floats[this.index + 1] = parts[1];
        this.floats[this.index + 2] = parts[2];
        this.index += 3;
    }
}

class FFTWorker extends SampleFetch {
    // options: as SampleFetch's; the sink is FFTFloatSink unless one is given.
    constructor(request, post, fetchBlock, options = {}) {
        super(request, post, fetchBlock, { ...options, sink: options.sink || new FFTFloatSink() });
    }

    // The spectrum worker's run: posts progress, then "complete" with the three-float values, or "failed".
    async run() {
        try {
            const { tooMuch } = await this.collect();
            if (tooMuch) {
                this.post({ result: 'complete', message: SampleFetch.cloudLimitMessage('FFT'), index: 0,
                            interval: this.level1Interval, min: Infinity, max: -Infinity, failed: 0, buffer: null });
                return;
            }
            const buffer = this.sink.floats.buffer;
            this.post({ result: 'complete', message: '', index: this.sink.index,
                        interval: Number.isFinite(this.lastInterval) ? this.lastInterval : this.level1Interval,
                        min: this.min, max: this.max, failed: this.failedBlocks, buffer }, [buffer]);
        } catch (error) {
            this.post({ result: 'failed', message: String(error && error.message ? error.message : error) });
        }
    }
}
FFTWorker.BUFFER_VALUES = 262140;
