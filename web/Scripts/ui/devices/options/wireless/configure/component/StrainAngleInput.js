// A polar plot of a strain rosette (gauges at 0°, 45° and 90°) with the damage angles the node computes: either
// distinct angles or `angleCount` angles spread over a range. Angles run counter-clockwise from the x axis.
'use strict';

class StrainAngleInput {
    constructor(parentElement) {
        this.angleDisplay = jQuery('<div class="strain-angle-plot"></div>').css('height', '230px');
        jQuery(parentElement).append(this.angleDisplay);
        this.svg = null;
        this.minSize = 0;
        this.distributedMode = true;
        this.lowBound = 180;
        this.highBound = 250;
        this.angleCount = 16;
        this.angles = [];
        this.distinctAngles = [];
        this.onResize = () => this.resize();
        jQuery(window).on('resize', this.onResize);
    }

    // The bounds as drawn (a range across 0° keeps its order, equal bounds are a full circle) and the angles.
    static distribute(low, high, count) {
        let lower = low % 360;
        let upper = high % 360;
        if (lower === upper) {
            upper += 360;
        }
        if (lower < 0) {
            lower += 360;
        }
        if (upper < 0) {
            upper += 360;
        }
        if (upper < lower) {
            lower -= 360;
        }
        const angles = [];
        for (let i = 0; i < count; i++) {
            angles.push(count > 1 ? lower + (i * (upper - lower)) / (count - 1) : lower);
        }
        return { lower, upper, angles };
    }

    setRange(lowBound, highBound, angleCount) {
        this.distributedMode = true;
        this.lowBound = lowBound;
        this.highBound = highBound;
        this.angleCount = angleCount;
        this.drawAngles();
    }

    setDistinct(angles) {
        this.distributedMode = false;
        this.distinctAngles = [...angles];
        this.drawAngles();
    }

    get size() {
        const width = this.angleDisplay.width() || 0;
        const height = this.angleDisplay.height() || 0;
        return Math.max(Math.min(width, height), this.minSize);
    }

    get radius() {
        return this.size / 2 - 35;
    }

    // Rebuilds the whole plot.
    resize() {
        this.angleDisplay.empty();
        this.svg = null;
        const size = this.size;
        if (size <= 0 || this.radius <= 0) {
            return;
        }
        const radius = this.radius;
        this.svg = d3.select(this.angleDisplay[0]).append('svg').attr('width', size).attr('height', size)
            .append('g').attr('transform', `translate(${size / 2},${size / 2})`);
        const svg = this.svg;
        svg.append('circle').attr('r', radius).attr('fill', 'white').attr('stroke', 'grey');
        for (let angle = 0; angle < 360; angle += 45) {
            const [x, y] = StrainAngleInput.point(angle, radius);
            svg.append('line').attr('class', 'spoke').attr('x1', 0).attr('y1', 0).attr('x2', x).attr('y2', y)
                .attr('stroke', '#ddd');
            const [lx, ly] = StrainAngleInput.point(angle, radius + 15);
            const flip = angle > 90 && angle < 270;
            svg.append('text').attr('class', 'spoke-label').attr('x', lx).attr('y', ly).attr('font-size', '10px')
                .attr('text-anchor', 'middle').attr('dominant-baseline', 'middle')
                .attr('transform', `rotate(${flip ? 180 - angle : -angle},${lx},${ly})`).text(`${angle}°`);
        }
        const width = size / 18;
        const length = size / 7;
        for (const [angle, label] of [[0, 'ch1'], [45, 'ch2'], [90, 'ch3']]) {
            const [x, y] = StrainAngleInput.point(angle, radius);
            svg.append('line').attr('class', 'gauge-line').attr('x1', 0).attr('y1', 0).attr('x2', x).attr('y2', y)
                .attr('stroke', 'grey');
            const [cx, cy] = StrainAngleInput.point(angle, size / 4);
            const rotate = angle === 0 ? 0 : (angle === 45 ? 45 : -90);
            const gauge = svg.append('g').attr('class', 'gauge').attr('transform', `translate(${cx},${cy}) rotate(${
                angle === 45 ? -45 : rotate})`);
            gauge.append('rect').attr('x', -length / 2).attr('y', -width / 2).attr('width', length)
                .attr('height', width).attr('fill', 'lightgrey').attr('stroke', 'grey');
            gauge.append('text').attr('text-anchor', 'middle').attr('dominant-baseline', 'middle')
                .attr('font-size', '9px').text(label);
        }
        this.drawAngles();
    }

    static point(degrees, distance) {
        const radians = (degrees * Math.PI) / 180;
        return [distance * Math.cos(radians), -distance * Math.sin(radians)];
    }

    drawAngles() {
        if (!this.svg) {
            return;
        }
        const svg = this.svg;
        const radius = this.radius;
        svg.selectAll('.angle-line, .angle-sector, .bound-line').remove();
        const line = (angle, cls) => {
            const [x, y] = StrainAngleInput.point(angle, radius);
            svg.append('line').attr('class', cls).attr('x1', 0).attr('y1', 0).attr('x2', x).attr('y2', y)
                .attr('stroke', '#222').attr('stroke-width', 2).attr('data-angle', angle);
        };
        if (!this.distributedMode) {
            this.angles = [...this.distinctAngles];
            for (const angle of this.angles) {
                line(angle, 'angle-line');
            }
            return;
        }
        const { lower, upper, angles } = StrainAngleInput.distribute(this.lowBound, this.highBound, this.angleCount);
        // d3's arcs run clockwise from 12 o'clock.
        const arc = d3.svg.arc().innerRadius(0).outerRadius(radius)
            .startAngle(((90 - upper) * Math.PI) / 180).endAngle(((90 - lower) * Math.PI) / 180);
        svg.append('path').attr('class', 'angle-sector').attr('d', arc).attr('fill', '#337ab7').attr('opacity', 0.2);
        line(lower, 'bound-line');
        line(upper, 'bound-line');
        this.angles = angles;
        for (const angle of angles) {
            line(angle, 'angle-line');
        }
    }

    clean() {
        jQuery(window).off('resize', this.onResize);
        this.angleDisplay.remove();
    }
}
Object.freeze(StrainAngleInput);
