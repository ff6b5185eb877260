// One stream of an FFT gauge: its colour, its spectrum, and the live (FFTContinuous) and fetch (FFTChunked)
// pipelines that make it.
// freqData: a Float32Array of four floats per bin: the amplitude in three-float form, then the bin number.
'use strict';

class FFTGaugeStream extends WidgetStream {
    constructor(fftGauge, stream) {
        super(stream);
        this.fftGauge = fftGauge;
        this.colorIndex = fftGauge.takeColor();
        this.freqData = null;
        this.minMaxPower = { min: Infinity, max: -Infinity };
        this.hoverValue = null;
        this.interval = null; // microseconds between samples
        this.timeBoxFrozen = false;
        this.failedBlocks = 0;
        this.glBuffer = null;
        this.typeContinuous = new FFTContinuous(this);
        this.typeChunked = new FFTChunked(this);
    }

    get fftSize() {
        return this.fftGauge.config.fftSize;
    }

    get windowFunction() {
        return this.fftGauge.config.windowFunction;
    }

    get isContinuous() {
        return this.fftGauge.config.method !== true;
    }

    // Half the sample rate, in hertz; 0 before the interval is known.
    get maxFreq() {
        return this.interval > 0 ? 500000 / this.interval : 0;
    }

    get binCount() {
        return this.freqData ? this.freqData.length / FFTGaugeStream.FFT_STRIDE : 0;
    }

    get color() {
        return GraphTimeSeries.COLOR[this.colorIndex];
    }

    amplitude(bin) {
        const at = bin * FFTGaugeStream.FFT_STRIDE;
        return this.freqData[at] + this.freqData[at + 1] + this.freqData[at + 2];
    }

    initFFT() {
        this.typeContinuous.init(this.fftSize);
    }

    // amplitudes: three floats per bin.
    setSpectrum(amplitudes) {
        const bins = Math.floor(amplitudes.length / FFTGaugeStream.FFT_VALUE_SIZE);
        const data = new Float32Array(bins * FFTGaugeStream.FFT_STRIDE);
        let min = Infinity;
        let max = -Infinity;
        for (let k = 0; k < bins; ++k) {
            data[k * 4] = amplitudes[k * 3];
            data[k * 4 + 1] = amplitudes[k * 3 + 1];
            data[k * 4 + 2] = amplitudes[k * 3 + 2];
            data[k * 4 + 3] = k;
            const value = amplitudes[k * 3] + amplitudes[k * 3 + 1] + amplitudes[k * 3 + 2];
            min = Math.min(min, value);
            max = Math.max(max, value);
        }
        this.freqData = data;
        this.minMaxPower = { min, max };
        this.uploaded = false;
    }

    onLiveSpectrum(data) {
        if (!this.isContinuous) {
            return;
        }
        this.setSpectrum(new Float32Array(data.buffer));
        this.minMaxPower = { min: data.minMaxPower.min, max: data.minMaxPower.max };
        this.fftGauge.frameRequest();
    }

    fetch(onComplete) {
        if (this.isContinuous) {
            return Promise.resolve();
        }
        return this.typeChunked.fetch(onComplete, !this.timeBoxFrozen);
    }

    setTimeBox(start, end) {
        this.typeChunked.setTimeBox(start, end);
    }

    setTimeBoxFrozen(flag) {
        this.timeBoxFrozen = flag === true;
    }

    jsonHandler(points, interval) {
        if (this.isContinuous) {
            this.typeContinuous.jsonHandler(points, interval);
        }
    }

    startStreaming(repoIndex) {
        this.stream.api_startStreaming(repoIndex).catch((error) => console.error(error));
    }

    stopStreaming(repoIndex) {
        this.stream.api_stopStreaming(repoIndex).catch((error) => console.error(error));
    }

    // The bin under the pointer: visible {min, max} fractions of the whole axis, the pointer's fraction of the
    // graph width, the axis' maximum frequency. Bin k of M sits at k / M of the stream's maximum frequency.
    hoverBin(visible, pointer, overallMax) {
        const bins = this.binCount;
        if (bins === 0 || !(this.maxFreq > 0) || !(overallMax > 0)) {
            return null;
        }
        const frequencyScale = this.maxFreq / overallMax;
        const scale = (visible.max - visible.min) / frequencyScale;
        const offset = visible.min / frequencyScale;
        const bin = Math.min(bins - 1, Math.round(bins * (pointer * scale + offset)));
        return bin < 0 ? null : { bin, fraction: (bin / bins - offset) / scale };
    }

    // The legend text: sensor - channel : hovered amplitude and unit.
    legendLabel() {
        const channel = this.stream.channel;
        const sensor = channel.sensor;
        let text = `${sensor.prettyName || sensor.name} - ${channel.prettyName || channel.name} : `;
        if (this.hoverValue !== null && this.hoverValue !== undefined) {
            const unit = this.stream.units?.length ? this.stream.unit : null;
            const symbol = unit ? Unit.calCoef_Unit2symbol(unit.preferred) || '' : '';
            text += `${FFTGaugeStream.amplitudeText(this.hoverValue)}${symbol ? ` ${symbol}` : ''}`;
        }
        return text;
    }

    static amplitudeText(value) {
        if (Number.isInteger(value)) {
            return String(value);
        }
        const precise = String(Number(value.toPrecision(6)));
        return precise.length < 12 ? precise : value.toExponential(5);
    }

    terminate() {
        this.fftGauge.releaseColor(this.colorIndex);
    }

    clean() {
        this.typeContinuous.terminate();
        this.typeChunked.abortFetch();
        if (this.glBuffer) {
            this.glBuffer.delete();
        }
        this.glBuffer = null;
    }
}
FFTGaugeStream.FFT_VALUE_SIZE = 3;
FFTGaugeStream.FFT_INDEX_SIZE = 1;
FFTGaugeStream.FFT_STRIDE = 4;
