// The histogram: the latest histogram of one histogram stream as an SVG bar chart, bars moving when only the
// counts change and the whole plot redrawn when the bins do.
'use strict';

var Histogram = class Histogram extends ValueWidget {
    constructor(index, grid, gridster, placement) {
        super(index, grid, gridster, placement, quennix.widgetTypes.Histogram);
        this.config = { title: 'Histogram', userSetTitle: false, autoRange: true, yMax: 0, color: '#D57E00',
                        highlightColor: '#C07100' };
        this.titleElement.text(this.config.title);
        this.histogram = null;
        this.timestamp = null; // the newest histogram time seen
        this.shape = null; // bins start, size and count of the drawn plot
        this.plot = null;
        this.exportModal = null;
        this.chart = jQuery('<div class="histogram-chart"></div>');
        this.body.addClass('histogram-body').append(this.chart);
        this.addTask(new WidgetTask(this, 'icon-download', 'Export Data', () => this.exportData(), 'export'));
    }

    defaultSize() {
        return { width: 18, height: 12, minWidth: 12, minHeight: 6 };
    }

    get streamKinds() {
        return { kinds: ['HistogramStream'], refusal: 'cannot add non HistogramStream' };
    }

    get configFormat() {
        return {
            range: { label: 'Range', disable: { id: 'autoRange', label: 'Auto Range' },
                     elements: [{ id: 'yMax', label: 'Maximum', type: 'Number', min: 0 }] },
            color: { label: 'Color', elements: [
                { id: 'color', label: 'Bar Color', type: 'ColorPickOpaque' },
                { id: 'highlightColor', label: 'Hover Color', type: 'ColorPickOpaque' }] },
        };
    }

    configure(config) {
        const report = super.configure(config);
        this.shape = null;
        this.requestDraw(true);
        return report;
    }

    streamRemoved() {
        this.histogram = null;
        this.timestamp = null;
    }

    refreshed(stream, extremes, latest) {
        if (latest) {
            this.take(latest);
        }
    }

    jsonHandler(globalId, histograms) {
        this.ownStream(globalId, 'cannot handle data from stream:');
        for (const histogram of histograms || []) {
            this.take(histogram);
        }
        this.requestDraw();
    }

    take(histogram) {
        if (this.timestamp && histogram.timestamp && histogram.timestamp.lt(this.timestamp)) {
            return;
        }
        this.histogram = histogram;
        this.timestamp = histogram.timestamp || this.timestamp;
    }

    // ---- Scales ----

    static boundaries(start, size, count) {
        return Array.from({ length: count + 1 }, (v, i) => start + size * i);
    }

    static tickLabels(start, size, count) {
        return ScaleTicks.labels(Histogram.boundaries(start, size, count));
    }

    // A label at every bin boundary: each moved inside the plot's box, and only as many drawn as keep apart.
    static fitLabels(texts, svg) {
        if (!svg || texts.length === 0 || typeof svg.getBoundingClientRect !== 'function') {
            return;
        }
        const frame = svg.getBoundingClientRect();
        if (frame.width === 0) {
            return; // not laid out: nothing to measure
        }
        const bounds = { left: frame.left, right: frame.right, top: frame.top, bottom: frame.bottom };
        const boxes = texts.map((text) => {
            const box = text.getBoundingClientRect();
            const shift = ScaleTicks.inward(box, bounds);
            text.setAttribute('dx', String(shift.x));
            return { left: box.left + shift.x, right: box.right + shift.x, top: box.top, bottom: box.bottom };
        });
        const keep = ScaleTicks.apart(boxes, 4);
        texts.forEach((text, i) => {
            text.style.display = keep[i] ? '' : 'none';
        });
    }

    static autoYMax(bins) {
        return Math.round(Math.max(0, ...bins) * 1.1 * 10000) / 10000;
    }

    // ---- Drawing ----

    draw(forced) {
        const histogram = this.histogram;
        const drawable = histogram && histogram.histogramBinsSize > 0 && histogram.bins.length > 0;
        if (!drawable || typeof d3 === 'undefined') {
            this.chart.empty();
            this.shape = null;
            this.plot = null;
            return;
        }
        const margin = Histogram.MARGIN;
        const width = Math.floor(this.body.width() || 0) - margin.left - margin.right;
        const height = Math.floor(this.body.height() || 0) - margin.top - margin.bottom;
        if (width < 1 || height < 1) {
            return;
        }
        const start = histogram.histogramBinsStart;
        const size = histogram.histogramBinsSize;
        const count = histogram.bins.length;
        const yMax = this.config.autoRange ? Histogram.autoYMax(histogram.bins) : Number(this.config.yMax) || 0;
        const shape = JSON.stringify([start, size, count, width, height, yMax]);
        if (forced || this.shape !== shape || !this.plot) {
            this.buildPlot(start, size, count, width, height, yMax);
            this.shape = shape;
        }
        const { x, y, bars } = this.plot;
        const barWidth = Math.max(width / count - 2, 1);
        const data = histogram.bins.map((value, bin) => ({ value, bin }));
        bars.data(data).transition().duration(200)
            .attr('x', (d) => x(start + size * d.bin) + 1)
            .attr('width', barWidth)
            .attr('y', (d) => y(Math.min(d.value, yMax)))
            .attr('height', (d) => height - y(Math.min(d.value, yMax)));
    }

    buildPlot(start, size, count, width, height, yMax) {
        const margin = Histogram.MARGIN;
        this.chart.empty();
        const svg = d3.select(this.chart[0]).append('svg')
            .attr('width', width + margin.left + margin.right).attr('height', height + margin.top + margin.bottom)
            .append('g').attr('transform', `translate(${margin.left},${margin.top})`);
        const x = d3.scale.linear().domain([start, start + size * count]).range([0, width]);
        const y = d3.scale.linear().domain([0, yMax || 1]).range([height, 0]);
        const labels = Histogram.tickLabels(start, size, count);
        const ticks = Histogram.boundaries(start, size, count);
        const xAxis = d3.svg.axis().scale(x).orient('bottom').tickValues(ticks)
            .tickFormat((value) => labels[ticks.indexOf(value)] || String(value));
        const yAxis = d3.svg.axis().scale(y).orient('left').tickFormat(d3.format('s'));
        const axis = svg.append('g').attr('class', 'x axis').attr('transform', `translate(0,${height})`).call(xAxis);
        Histogram.fitLabels(axis.selectAll('.tick text')[0] || [], this.chart[0].querySelector('svg'));
        svg.append('g').attr('class', 'y axis').call(yAxis);
        const hover = svg.append('text').attr('class', 'bar-hover').attr('text-anchor', 'middle');
        const bars = svg.selectAll('.bar').data(Array.from({ length: count }, (v, bin) => ({ value: 0, bin })))
            .enter().append('rect').attr('class', 'bar').attr('fill', this.config.color)
            .attr('x', (d) => x(start + size * d.bin) + 1).attr('y', height).attr('height', 0)
            .attr('width', Math.max(width / count - 2, 1));
        const color = this.config.color;
        const highlight = this.config.highlightColor;
        bars.on('mouseover', function over(d) {
            d3.select(this).attr('fill', highlight);
            const middle = Number(this.getAttribute('x')) + Number(this.getAttribute('width')) / 2;
            hover.text(String(d.value)).attr('x', middle)
                .attr('y', Number(this.getAttribute('y')) - 10);
        }).on('mouseout', function out() {
            d3.select(this).attr('fill', color);
            hover.text('');
        });
        this.plot = { svg, x, y, bars };
    }

    // ---- Export at the shown histogram's time ----

    exportData() {
        const stream = this.streams[0];
        if (!stream || !this.timestamp) {
            return Promise.resolve();
        }
        return stream.api_getPartitionInfo().then((partitions) => {
            let earliest = null;
            let latest = null;
            for (const partition of partitions) {
                earliest = earliest === null || partition.startTime.lt(earliest) ? partition.startTime : earliest;
                latest = latest === null || partition.endTime.gt(latest) ? partition.endTime : latest;
            }
            this.exportModal = new DataExportModal([stream], this.timestamp, this.timestamp, {
                changeTimeRange: true, minStartTime: earliest, maxEndTime: latest });
            this.exportModal.show();
        }).catch((error) => console.error(error));
    }

    // ---- Saved form ----

    toJSON() {
        return { ...super.toJSON(), timestamp: this.timestamp ? this.timestamp.toJSON() : null };
    }

    restoreJSON(data) {
        if (data && data.timestamp) {
            this.timestamp = new NerimTimestamp(data.timestamp);
        }
        return super.restoreJSON(data);
    }
};
Histogram.MARGIN = Object.freeze({ top: 10, right: 20, bottom: 30, left: 40 });
