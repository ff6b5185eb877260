// A preview of the node's histogram bins: made-up counts in a triangle over the bins' real limits.
'use strict';

class HistogramBinDisplay {
    constructor(parentElement) {
        this.body = jQuery('<div class="histogram-bin-plot"></div>').css('height', '230px');
        jQuery(parentElement).append(this.body);
        this.svg = null;
        this.minHeight = 0;
        this.minWidth = 0;
        this.margin = { top: 30, right: 20, bottom: 60, left: 40 };
        this.data = { histogramBinsSize: 10, histogramBinsStart: 10, binCount: 0, bins: [] };
        this.onResize = () => this.resize();
        jQuery(window).on('resize', this.onResize);
    }

    // 10, 20, ... up to the middle bin, then down again.
    static triangle(binCount) {
        const bins = [];
        for (let bin = 0; bin < binCount; bin++) {
            const previous = bin === 0 ? 0 : bins[bin - 1].count;
            bins.push({ bin, count: bin === 0 ? 10 : previous + (bin - 1 < (binCount - 1) / 2 ? 10 : -10) });
        }
        return bins;
    }

    setBins(start, size, binCount) {
        this.data = { histogramBinsStart: start, histogramBinsSize: size, binCount,
                      bins: HistogramBinDisplay.triangle(binCount) };
        this.resize();
    }

    resize() {
        const { histogramBinsStart: start, histogramBinsSize: size, binCount, bins } = this.data;
        const width = Math.max(this.body.width() || 0, this.minWidth) - this.margin.left - this.margin.right;
        const height = Math.max(this.body.height() || 0, this.minHeight) - this.margin.top - this.margin.bottom;
        // An impossible layout keeps the last drawing.
        if (size <= 0 || width <= 0 || height <= 0 || binCount <= 0) {
            return;
        }
        this.body.empty();
        const end = start + size * binCount;
        const x = d3.scale.linear().domain([start, end]).range([10, width]);
        const top = Math.max(...bins.map((entry) => entry.count));
        const y = d3.scale.linear().domain([0, top * 1.1]).range([height, 0]);
        this.svg = d3.select(this.body[0]).append('svg')
            .attr('width', width + this.margin.left + this.margin.right)
            .attr('height', height + this.margin.top + this.margin.bottom)
            .append('g').attr('transform', `translate(${this.margin.left},${this.margin.top})`);
        const ticks = [];
        for (let tick = start; tick <= end; tick += size) {
            ticks.push(tick);
        }
        this.svg.append('g').attr('class', 'x-axis').attr('transform', `translate(0,${height})`)
            .call(d3.svg.axis().scale(x).orient('bottom').tickValues(ticks).tickFormat(d3.format('d')))
            .selectAll('text').style('text-anchor', 'end').attr('dx', '-.8em').attr('dy', '.15em')
            .attr('transform', 'rotate(-65)');
        this.svg.append('g').attr('class', 'y-axis').call(d3.svg.axis().scale(y).orient('left').ticks(5));
        const barWidth = Math.max(0, (width - 10) / binCount - 2);
        this.svg.selectAll('.bar').data(bins).enter().append('rect').attr('class', 'bar').attr('fill', '#333')
            .attr('x', (entry) => x(start + size * entry.bin)).attr('width', barWidth)
            .attr('y', (entry) => y(entry.count)).attr('height', (entry) => height - y(entry.count));
    }

    clean() {
        jQuery(window).off('resize', this.onResize);
        this.body.remove();
    }
}
Object.freeze(HistogramBinDisplay);
