// The RF Traffic Analyzer of a base station: starts the base station's RF sweep (over the radio standard's
// channels, or a custom range) and draws each pushed sweep as current value, exponential average and peak
// hold per frequency bin.
'use strict';

// The spectrum of the sweeps so far: frequencies in Hz, values in dBm.
class RfSweepSpectrum {
    static AVERAGE_STEP = 0.05;

    constructor() {
        this.fmin = null;
        this.fmax = null;
        this.fint = null;
        this.current = [];
        this.average = [];
        this.peak = [];
    }

    static expectedCount(fmin, fmax, fint, length) {
        return fint > 0 ? Math.floor((fmax - fmin) / fint + 1) : length;
    }

    reset() {
        this.average = this.current.slice();
        this.peak = this.current.slice();
    }

    // Returns true when the frequencies or the bin count changed, so that the axes need rebuilding.
    update(record) {
        const fmin = record.beginFreq * 1000;
        const fmax = record.endFreq * 1000;
        const fint = record.interval * 1000;
        const values = Array.from(record.values || [], Number);
        const count = RfSweepSpectrum.expectedCount(fmin, fmax, fint, values.length);
        const samples = values.slice(0, count);
        while (samples.length < count) {
            samples.push(NaN);
        }
        this.current = samples;
        const changed = fmin !== this.fmin || fmax !== this.fmax || fint !== this.fint ||
            count !== this.peak.length;
        if (changed) {
            this.fmin = fmin;
            this.fmax = fmax;
            this.fint = fint;
            this.reset();
            return true;
        }
        for (let i = 0; i < count; ++i) {
            this.peak[i] = Math.max(this.peak[i], samples[i]);
            this.average[i] += RfSweepSpectrum.AVERAGE_STEP * (samples[i] - this.average[i]);
        }
        return false;
    }
}

class BaseStationRfSweep extends OptionScreen {
    static FIRST_CHANNEL = 11;
    static LAST_CHANNEL = 26;
    static CHANNEL_BASE_HZ = 2.405e9;
    static CHANNEL_STEP_HZ = 5e6;
    static LOWEST_DRAWN_DBM = -256;
    static MARGIN = Object.freeze({ top: 20, right: 30, bottom: 70, left: 60 });

    constructor(element, baseStation, features) {
        super(element, 'RF Traffic Analyzer', 'Gain insight into the best operating frequencies to use by analyzing ' +
              'the RF traffic in your environment.');
        this.baseStation = baseStation;
        this.features = features || {};
        this.spectrum = new RfSweepSpectrum();
        this.running = false;
        this.startButton = null;
        this.resetButton = null;
        this.limitBox = null;
        this.chart = null;
        this.plot = null;
        this.onResize = () => this.buildPlot();
    }

    showUI() {
        const grid = this.createOuterGrid().addClass('rf-sweep');
        const bar = jQuery('<div class="rf-sweep-controls"></div>');
        this.resetButton = jQuery('<button type="button" class="btn btn-default rf-reset">Reset</button>');
        this.startButton = jQuery('<button type="button" class="btn btn-vantor-teal rf-start">Start</button>');
        const boxHolder = jQuery('<span class="rf-limit"></span>');
        bar.append(boxHolder, this.resetButton, this.startButton);
        this.chart = jQuery('<div class="rf-sweep-chart"></div>');
        grid.append(bar, this.chart);
        this.limitBox = new QnCheckbox(boxHolder, {
            label: 'Limit sweep to 802.15.4 supported channels', checked: true,
            disabled: this.features.supportsCustomRfSweepMode === false,
            onChange: () => {
                if (this.running) {
                    this.stop().then(() => this.start());
                }
            },
        });
        this.resetButton.on('click', () => {
            this.spectrum.reset();
            this.redraw();
        });
        this.startButton.on('click', () => (this.running ? this.stop() : this.start()));
        jQuery(window).on('resize', this.onResize);
        this.buildPlot();
    }

    failed(mode, status) {
        Utils.createGritterError('RF Sweep Failed', `Failed to ${mode} the RF sweep.` +
            (status === undefined ? '' : ` Status: ${status}`));
    }

    start() {
        this.spectrum.reset();
        const standard = !this.limitBox || this.limitBox.isChecked();
        const started = standard ? this.baseStation.api_initRfSweep()
            : this.baseStation.api_initCustomRfSweep(1e9, 3e9, 1e6, 0);
        return started.then((reply) => {
            const statuses = QN.StatefulStatus;
            if ([statuses.notComplete, statuses.initializing, statuses.success].includes(reply.status)) {
                this.running = true;
                this.startButton.text('Stop');
                this.baseStation.setRfSweepCallback((records) => this.receive(records));
            } else {
                this.failed('start', reply.status);
            }
        }, () => this.failed('start'));
    }

    stop() {
        return this.baseStation.api_terminateRfSweep().then((reply) => {
            if (reply.status === QN.StatefulStatus.canceled) {
                this.running = false;
                if (this.startButton) {
                    this.startButton.text('Start');
                }
            } else {
                this.failed('stop', reply.status);
            }
        }, () => this.failed('stop'))
            .then(() => Utils.delayedPromise(50))
            .then(() => this.baseStation.clearRfSweepCallback());
    }

    receive(records) {
        records.forEach((record, index) => {
            const rebuilt = this.spectrum.update(record);
            if (rebuilt) {
                this.buildPlot();
            } else if (index === records.length - 1) {
                this.redraw();
            }
        });
    }

    static channelTicks() {
        const ticks = [];
        for (let channel = BaseStationRfSweep.FIRST_CHANNEL; channel <= BaseStationRfSweep.LAST_CHANNEL; ++channel) {
            ticks.push({ channel, hz: BaseStationRfSweep.CHANNEL_BASE_HZ +
                (channel - BaseStationRfSweep.FIRST_CHANNEL) * BaseStationRfSweep.CHANNEL_STEP_HZ });
        }
        return ticks;
    }

    buildPlot() {
        if (!this.chart || typeof d3 === 'undefined') {
            return;
        }
        const margin = BaseStationRfSweep.MARGIN;
        const width = Math.max((this.chart.width() || 800) - margin.left - margin.right, 100);
        const height = 400 - margin.top - margin.bottom;
        const spectrum = this.spectrum;
        const fmin = spectrum.fmin === null ? 2.4e9 : spectrum.fmin;
        const fmax = spectrum.fmax === null ? 2.48e9 : spectrum.fmax;
        const fint = spectrum.fint || 0;
        this.chart.empty();
        const svg = d3.select(this.chart[0]).append('svg')
            .attr('width', width + margin.left + margin.right).attr('height', height + margin.top + margin.bottom)
            .append('g').attr('transform', `translate(${margin.left},${margin.top})`);
        const x = d3.scale.linear().domain([fmin - fint / 2, fmax + fint / 2]).range([0, width]);
        const y = d3.scale.linear().domain([0, -100]).range([0, height]);
        const ticks = BaseStationRfSweep.channelTicks();
        svg.append('g').attr('class', 'x axis').attr('transform', `translate(0,${height})`)
            .call(d3.svg.axis().scale(x).orient('bottom').ticks(8).tickFormat(d3.format('s')));
        svg.append('g').attr('class', 'x axis channels').attr('transform', `translate(0,${height + 20})`)
            .call(d3.svg.axis().scale(x).orient('bottom').tickValues(ticks.map((tick) => tick.hz))
                .tickFormat((hz) => `ch${ticks.find((tick) => tick.hz === hz).channel}`));
        svg.append('g').attr('class', 'y axis').call(d3.svg.axis().scale(y).orient('left'));
        svg.append('text').attr('class', 'axis-label').attr('x', width / 2).attr('y', height + 55)
            .attr('text-anchor', 'middle').text('Frequency [Hz], Channel');
        svg.append('text').attr('class', 'axis-label').attr('transform', 'rotate(-90)').attr('x', -height / 2)
            .attr('y', -45).attr('text-anchor', 'middle').text('RF Energy [dBm]');
        const layers = {};
        for (const layer of ['peak', 'average', 'current']) {
            layers[layer] = svg.append('g').attr('class', `rf-bars rf-${layer}`);
        }
        this.plot = { x, y, width, height, layers };
        this.redraw();
    }

    redraw() {
        if (!this.plot) {
            return;
        }
        const { x, y, width, height, layers } = this.plot;
        const spectrum = this.spectrum;
        const count = spectrum.current.length;
        const barWidth = count > 0 ? Math.max(width / count - 1, 0.5) : 0;
        for (const layer of ['peak', 'average', 'current']) {
            const data = spectrum[layer].map((value, bin) => ({ value, bin }));
            const bars = layers[layer].selectAll('rect').data(data);
            bars.enter().append('rect').attr('class', `rf-bar rf-${layer}-bar`);
            bars.exit().remove();
            bars.attr('x', (d) => x(spectrum.fmin + d.bin * (spectrum.fint || 0)) - barWidth / 2)
                .attr('width', barWidth)
                .attr('y', (d) => (Number.isFinite(d.value) ? y(Math.min(d.value, 0)) : height))
                .attr('height', (d) => (Number.isFinite(d.value) && d.value >= BaseStationRfSweep.LOWEST_DRAWN_DBM
                    ? Math.max(height - y(Math.min(d.value, 0)), 0) : 0));
        }
    }

    beforeClose() {
        return this.running ? this.stop() : Promise.resolve();
    }

    clean() {
        jQuery(window).off('resize', this.onResize);
        if (this.running) {
            this.stop();
        }
        super.clean();
    }
}
