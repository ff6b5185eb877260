// The graph's frame: the ranges and hover of each frame, both views with their streams, ticks, overlays and the
// legend, drawn through the graph's programs and text drawer.
'use strict';

WebGlWidget.addPart(GraphTimeSeries, class {
    skin() {
        const theme = this.config.background === 'dark' ? 'skin-vantor-dark'
            : this.config.background === 'light' ? 'skin-vantor' : jQuery('body').hasClass('skin-vantor-dark')
                ? 'skin-vantor-dark' : 'skin-vantor';
        return Quennix.skin.getProfile(theme);
    }

    drawScene() {
        const gl = this.gl;
        if (!gl) {
            return;
        }
        if (gl.isContextLost()) {
            console.warn('GraphTimeSeries aborting drawScene, context is lost');
            return;
        }
        const skin = this.skin();
        gl.clearColor(...skin.widget);
        gl.clear(gl.COLOR_BUFFER_BIT | gl.STENCIL_BUFFER_BIT);
        this.text.clear();
        if (this.width === 0 || this.height === 0) {
            console.warn('GraphTimeSeries aborting drawScene, stream count||width||height === 0');
            return;
        }
        if (this.graphStreams.count === 0) {
            this.text.drawString({ string: 'No channels selected', maxHeight: 24, maxWidth: this.width * 0.8,
                                   offset: { x: this.width / 2, y: this.height / 2 },
                                   justify: { x: 'center', y: 'middle' }, color: '#DDD' });
            return;
        }
        this.updateRanges();
        if (this.over.start === null || this.zoom.start === null) {
            return;
        }
        this.graphStreams.setVisibleRange(false);
        this.updateHover();
        if (this.config.showOverview) {
            this.drawView('over', skin);
        }
        this.drawView('zoom', skin);
        if (this.config.showLegend) {
            this.drawLegend(skin);
        }
        this.updateZoomButtons();
        if (this.statsRequested) {
            this.captureStats();
        }
    }

    updateRanges() {
        const over = this.over;
        over.start = this.graphStreams.startTime();
        over.end = this.graphStreams.endTime();
        let min = this.graphStreams.minValue();
        let max = this.graphStreams.maxValue();
        if (!Number.isFinite(min) || !Number.isFinite(max)) {
            min = -1;
            max = 1;
        }
        const widen = max - min === 0 ? 0.5 : (max - min) * 0.1;
        over.min = min - widen;
        over.max = max + widen;
        if (over.start === null || over.end === null) {
            return;
        }
        const zoom = this.zoom;
        const lock = zoom.lock;
        if (zoom.start === null || zoom.end === null) {
            zoom.start = over.start;
            zoom.end = over.end;
        }
        GraphTimeSeries.followLocks(zoom, over, lock, 'start', 'end');
        if (this.queuedOffset !== null && zoom.end - this.queuedOffset >= over.start) {
            const offset = this.queuedOffset;
            this.queuedOffset = null;
            if (!this.zoomedIn) {
                zoom.end = over.end;
                zoom.start = zoom.end - offset;
                lock.end = true;
                lock.start = false;
                // a graph that has gathered its span live already holds the records a refetch would bring
                if (!this.graphStreams.getStreams().every((object) => object.zoomServes(zoom.start, zoom.end))) {
                    this.redrawTimeout(100);
                }
            }
        }
        if (zoom.min === null || zoom.max === null) {
            zoom.min = over.min;
            zoom.max = over.max;
        }
        GraphTimeSeries.followLocks(zoom, over, lock, 'min', 'max');
        const timeSpan = Number(over.end - over.start) || 1;
        over.scaleX = 2 / timeSpan;
        over.scaleY = 2 / (over.max - over.min);
        zoom.scaleX = 2 / (Number(zoom.end - zoom.start) || 1);
        const range = this.rangeOf('zoom');
        zoom.scaleY = 2 / ((range.max - range.min) || 1);
    }

    updateHover() {
        if (this.state === GraphTimeSeries.STATE.zoomHovering && this.pointer) {
            const r = this.rect('zoom');
            const window = (2 * 100) / (this.zoom.scaleX * (r.right - r.left));
            this.hoverTime = this.timeAt('zoom', this.pointer.x);
            this.graphStreams.setHover(this.hoverTime, window);
        } else if (this.zoom.lock.end) {
            this.hoverTime = null;
            this.graphStreams.setHover(this.over.end, Number.MAX_SAFE_INTEGER);
        } else {
            this.hoverTime = null;
            this.graphStreams.resetHover();
        }
    }

    // A quad in canvas coordinates (top-left origin) as chrome triangles.
    // Keeps a view's range on the locked ends of the whole range as that grows: both locked, the view is the whole;
    // one locked, the view keeps its length from that end and locks the other end once it reaches it. For time
    // (BigInt, keys start and end) and values (numbers, keys min and max) alike.
    static followLocks(view, whole, lock, low, high) {
        if (lock[low] && lock[high]) {
            view[low] = whole[low];
            view[high] = whole[high];
        } else if (lock[high]) {
            const length = view[high] - view[low];
            view[high] = whole[high];
            view[low] = view[high] - length;
            if (view[low] <= whole[low]) {
                view[low] = whole[low];
                lock[low] = true;
            }
        } else if (lock[low]) {
            const length = view[high] - view[low];
            view[low] = whole[low];
            view[high] = view[low] + length;
            if (view[high] >= whole[high]) {
                view[high] = whole[high];
                lock[high] = true;
            }
        }
    }

    static quad(out, left, top, right, bottom, H, color) {
        const [x0, x1, y0, y1] = [left, right, H - bottom, H - top];
        for (const [x, y] of [[x0, y0], [x1, y0], [x1, y1], [x0, y0], [x1, y1], [x0, y1]]) {
            out.push(x, y, ...color);
        }
    }

    static line(out, x0, y0, x1, y1, H, color) {
        out.push(x0, H - y0, ...color, x1, H - y1, ...color);
    }

    drawView(name, skin) {
        const gl = this.gl;
        const W = this.width;
        const H = this.height;
        const r = this.rect(name);
        if (r.right - r.left <= 0 || r.bottom - r.top <= 0) {
            return;
        }
        const bit = name === 'over' ? GraphTimeSeries.OVER_STENCIL_BIT : GraphTimeSeries.ZOOM_STENCIL_BIT;
        const colors = GraphTimeSeries.WEBGL_COLORS;
        const frame = [];
        // the border as four strips around the view, not a quad under it: a software renderer pays for every pixel
        GraphTimeSeries.quad(frame, r.left - 2, r.top - 2, r.right + 2, r.top, H, colors.border);
        GraphTimeSeries.quad(frame, r.left - 2, r.bottom, r.right + 2, r.bottom + 2, H, colors.border);
        GraphTimeSeries.quad(frame, r.left - 2, r.top, r.left, r.bottom, H, colors.border);
        GraphTimeSeries.quad(frame, r.right, r.top, r.right + 2, r.bottom, H, colors.border);
        GraphTimeSeries.quad(frame, r.left, r.top, r.right, r.bottom, H, skin.graph);
        gl.enable(gl.STENCIL_TEST);
        gl.stencilMask(0xff);
        gl.stencilFunc(gl.ALWAYS, bit, 0xff);
        gl.stencilOp(gl.KEEP, gl.KEEP, gl.REPLACE);
        this.programs.drawChrome(gl.TRIANGLES, frame, W, H);
        gl.stencilFunc(gl.EQUAL, bit, 0xff);
        gl.stencilOp(gl.KEEP, gl.KEEP, gl.KEEP);
        const range = this.rangeOf(name);
        const scaleX = name === 'zoom' ? this.zoom.scaleX : this.over.scaleX;
        const scaleY = name === 'zoom' ? this.zoom.scaleY : this.over.scaleY;
        const projection = WidgetsWebGl.viewProjection(r, W, H);
        const programs = this.programs;
        programs.useLines(scaleX, scaleY, range.start, range.min, projection);
        if (name === 'zoom') {
            for (const threshold of this.config.thresholds || []) {
                if (!threshold || [threshold.color, threshold.min, threshold.max].some((v) => v === undefined ||
                    v === null || Number.isNaN(v))) {
                    continue;
                }
                programs.drawBand(range.start, range.end, Number(threshold.min), Number(threshold.max),
                                  GraphTimeSeries.thresholdColor(threshold.color));
            }
        }
        for (const object of this.graphStreams.getStreams()) {
            this.drawStream(object, name, r);
        }
        const overlay = [];
        this.drawOverlay(name, r, overlay, skin);
        gl.disable(gl.STENCIL_TEST);
        const lines = overlay.filter((item) => item.lines).flatMap((item) => item.vertices);
        const triangles = overlay.filter((item) => !item.lines).flatMap((item) => item.vertices);
        programs.drawChrome(gl.TRIANGLES, triangles, W, H);
        programs.drawChrome(gl.LINES, lines, W, H);
    }

    drawStream(object, name, r) {
        const gl = this.gl;
        const view = name === 'over' ? object.overview : object.zoom;
        if (!view.glBuffer || !view.hasData) {
            return;
        }
        const programs = this.programs;
        const variant1 = object.variant === 1;
        let first = 0;
        let last = view.count;
        if (name === 'zoom') {
            if (object.zoomStart === null || object.zoomEnd === null) {
                return;
            }
            first = Math.max(0, object.zoomStart - 1);
            last = Math.min(view.count, object.zoomEnd + 1);
        }
        programs.setColor(object.color);
        programs.setPoint(0);
        const columns = Math.min(GraphTimeSeries.PIXEL_WIDTH_CAP, Math.max(1, Math.round(r.right - r.left)));
        const end = variant1 ? last + 1 : last;
        if (last > first && end - first > 2 * columns) {
            const range = this.rangeOf(name);
            const count = object.reduceToColumns(name, view, first, end, Number(range.end - range.start), columns);
            programs.bindRecords(object.columnGlBuffers[name], false);
            if (variant1) {
                gl.drawArrays(gl.LINES, 0, 2 * count);
            } else {
                gl.drawArrays(gl.LINE_STRIP, 0, count);
            }
            programs.unbindRecords();
        } else if (last > first) {
            programs.bindRecords(view.glBuffer, false);
            if (variant1) {
                gl.drawArrays(gl.LINES, 2 * first, 2 * (last - first));
            } else {
                gl.drawArrays(gl.LINE_STRIP, first, last - first);
            }
            programs.unbindRecords();
        }
        const pointsFirst = name === 'zoom' ? object.zoomStart : 0;
        const pointsLast = name === 'zoom' ? object.zoomEnd : object.pointCount(view) - 1;
        const shown = pointsLast - pointsFirst + 1;
        const perPoint = (r.right - r.left) / Math.max(1, shown);
        if (perPoint > TimeSeriesWidgetStream.POINT_SIZE_SETS[name].perPointMin || shown === 1) {
            programs.setPoint(TimeSeriesWidgetStream.pointSize(name, perPoint));
            programs.bindRecords(view.glBuffer, true);
            gl.drawArrays(gl.POINTS, pointsFirst, shown);
            programs.unbindRecords();
        }
        if (name === 'zoom' && object.zoomHover !== null && object.hoverValid && this.hoverTime !== null) {
            programs.bindRecords(view.glBuffer, true);
            programs.setPoint(8);
            gl.drawArrays(gl.POINTS, object.zoomHover, 1);
            programs.setColor([1, 1, 1, 1]);
            programs.setPoint(4);
            gl.drawArrays(gl.POINTS, object.zoomHover, 1);
            programs.unbindRecords();
        }
        programs.setPoint(0);
    }

    drawOverlay(name, r, overlay, skin) {
        const H = this.height;
        const colors = GraphTimeSeries.WEBGL_COLORS;
        const range = this.rangeOf(name);
        const labelColor = skin.text.labelHex;
        const width = r.right - r.left;
        const count = Math.max(2, Math.ceil(width / 200));
        const push = (vertices, lines = true) => overlay.push({ vertices, lines });
        if (name === 'over') {
            const lock = this.zoom.lock;
            if (!(lock.start && lock.end && lock.min && lock.max) || this.config.yRange) {
                const zr = this.rangeOf('zoom');
                const start = zr.start > range.start ? zr.start : range.start;
                const end = zr.end < range.end ? zr.end : range.end;
                // drawn now, inside the overview's stencil: the box into the stencil, the rest shaded
                this.programs.drawOverviewSelection({ start, end, min: zr.min, max: zr.max }, range, colors);
            }
            const ticks = GraphTimeSeries.fixedTicks(Number(range.start), Number(range.end), count);
            this.drawTimeTicks(name, r, ticks, GraphTimeSeries.timeFormat(Number(range.end - range.start), count),
                               count, push, labelColor);
            const ends = [range.min, range.max];
            if (ends.every(Number.isFinite)) {
                const labels = ScaleTicks.labels(ends);
                ScaleTicks.drawLabels(this.text, [[labels[0], r.bottom], [labels[1], r.top]].map(([string, y]) => ({
                    string, maxHeight: 11, maxWidth: 60, offset: { x: r.left - 5, y },
                    justify: { x: 'right', y: 'middle' }, color: labelColor })), this.textBounds());
            }
            return;
        }
        if (this.state === GraphTimeSeries.STATE.selecting && this.selectMask && this.pointer) {
            const x0 = this.selectMask & 1 ? Math.min(this.press.x, this.pointer.x) : r.left;
            const x1 = this.selectMask & 1 ? Math.max(this.press.x, this.pointer.x) : r.right;
            const y0 = this.selectMask & 2 ? Math.min(this.press.y, this.pointer.y) : r.top;
            const y1 = this.selectMask & 2 ? Math.max(this.press.y, this.pointer.y) : r.bottom;
            const box = [];
            GraphTimeSeries.quad(box, x0, y0, x1, y1, H, colors.zoomSelectBoxField);
            push(box, false);
            const edges = [];
            GraphTimeSeries.line(edges, x0, y0, x1, y0, H, colors.zoomSelectBoxEdge);
            GraphTimeSeries.line(edges, x1, y0, x1, y1, H, colors.zoomSelectBoxEdge);
            GraphTimeSeries.line(edges, x1, y1, x0, y1, H, colors.zoomSelectBoxEdge);
            GraphTimeSeries.line(edges, x0, y1, x0, y0, H, colors.zoomSelectBoxEdge);
            push(edges);
        }
        const zoom = this.zoom;
        const key = `${range.start}-${range.end}-${count}-${zoom.lock.end}`;
        if (!zoom.timeTicks || zoom.timeTicks.key !== key) {
            const ticks = GraphTimeSeries.timeTicks(Number(range.start), Number(range.end), width, zoom.lock.end);
            zoom.timeTicks = { key, ...ticks };
        }
        this.drawTimeTicks(name, r, zoom.timeTicks.values, zoom.timeTicks.format, count, push, labelColor);
        if (this.hoverTime !== null && this.hoverTime !== undefined) {
            const x = this.xOfTime('zoom', this.hoverTime);
            const cross = [];
            GraphTimeSeries.line(cross, x, r.top, x, r.bottom, H, colors.crosshair);
            push(cross);
            const stamp = new NerimTimestamp([Number(this.hoverTime >> 32n), Number(this.hoverTime & 0xffffffffn)]);
            const lines = [stamp.strftime('%Y/%m/%d'), `${stamp.strftime('%H:%M:%S.')}${stamp.nanoRemainderStr}`];
            const size = this.text.calculateTextSize({ textData: lines, maxHeight: 11 });
            this.text.drawRect({ x: x - size.maxLength / 2 - 3, y: r.bottom, width: size.maxLength + 6, height: 28,
                                 color: skin.graphHoverCal });
            lines.forEach((line, i) => this.text.drawString({ string: line, maxHeight: 11,
                                                              offset: { x, y: r.bottom + 1 + 12 * i },
                                                              justify: { x: 'center', y: 'top' }, color: labelColor }));
        }
        const vCount = Math.max(2, Math.ceil((r.bottom - r.top) / 120));
        const vKey = `${range.min}-${range.max}-${vCount}`;
        if (!zoom.valueTicks || zoom.valueTicks.key !== vKey) {
            // The ticks as the search found them: rounding them to a number of digits would make ticks far
            // from zero one (1e15 and 1e15 + 1); the labels take care of the digits.
            const values = GraphTimeSeries.ticks({ rangeMin: range.min, rangeMax: range.max, targetCount: vCount });
            zoom.valueTicks = { key: vKey, values, labels: GraphTimeSeries.valueLabels(values) };
        }
        const tickLines = [];
        const labels = [];
        zoom.valueTicks.values.forEach((v, i) => {
            const y = this.yOfValue('zoom', v);
            if (y < r.top - 0.5 || y > r.bottom + 0.5) {
                return;
            }
            GraphTimeSeries.line(tickLines, r.left, y, r.right, y, H, colors.ticks);
            labels.push({ string: zoom.valueTicks.labels[i], maxHeight: 11, maxWidth: 60, offset: { x: 65, y },
                          justify: { x: 'right', y: 'middle' }, color: labelColor });
        });
        ScaleTicks.drawLabels(this.text, labels, this.textBounds());
        push(tickLines);
    }

    // Where the text canvas's labels must stay.
    textBounds() {
        return { left: 0, right: this.width, top: 0, bottom: this.height };
    }

    drawTimeTicks(name, r, ticks, format, count, push, labelColor) {
        const H = this.height;
        const lines = [];
        const maxWidth = (r.right - r.left) / count - 10;
        const texts = GraphTimeSeries.timeLabels(ticks, format);
        const labels = [];
        ticks.forEach((tick, i) => {
            const x = this.xOfTime(name, BigInt(Math.round(tick)));
            if (x < r.left - 0.5 || x > r.right + 0.5) {
                return;
            }
            GraphTimeSeries.line(lines, x, r.top, x, r.bottom, H, GraphTimeSeries.WEBGL_COLORS.ticks);
            labels.push({ string: texts[i], maxHeight: 11, maxWidth, offset: { x, y: r.bottom + 5 },
                          justify: { x: 'center', y: 'top' }, color: labelColor });
        });
        ScaleTicks.drawLabels(this.text, labels, this.textBounds());
        push(lines);
    }

    drawLegend(skin) {
        const r = this.rect('zoom');
        const rows = this.graphStreams.getStreams();
        const labels = rows.map((object) => this.legendText(object));
        let width = this.graphStreams.legendWidth;
        for (const label of labels) {
            const size = this.text.calculateTextSize({ textData: [label.text], maxHeight: 11 });
            width = Math.max(width, 19 + size.maxLength + 4);
        }
        this.graphStreams.legendWidth = width;
        const bg = skin.legendBgColor;
        this.text.drawRect({ x: r.left, y: r.top, width, height: rows.length * 19,
                             color: `rgba(${bg.slice(0, 3).map((c) => Math.round(c * 255)).join(',')},${bg[3]})` });
        rows.forEach((object, i) => {
            const c = object.color;
            this.text.drawRect({ x: r.left + 4, y: r.top + 3 + i * 19, width: 12, height: 12,
                                 color: `rgba(${c.slice(0, 3).map((v) => Math.round(v * 255)).join(',')},1)` });
            const color = labels[i].valid === 1 ? skin.legendTextValidColor
                : labels[i].valid === 0 ? skin.legendTextInvalidColor : skin.legendTextColor;
            this.text.drawString({ string: labels[i].text, maxHeight: 11, offset: { x: r.left + 19, y: r.top + 13 + i * 19 },
                                   justify: { x: 'left', y: 'alphabetic' }, color });
        });
    }

    legendText(object) {
        const channel = object.stream.channel;
        const sensorName = channel.sensor.prettyName || channel.sensor.name;
        const channelName = channel.prettyName || channel.name;
        let value = '';
        let valid = 2;
        if (object.zoomHover !== null && object.hoverValid && object.zoom.hasData) {
            const record = object.zoomHover;
            const number = object.valueAt(object.zoom, record);
            const views = object.viewsOf(object.zoom);
            valid = object.variant === 1 ? views[record * 16 + 6] : views.words[record * 7 + 5];
            const status = GraphTimeSeries.statusText(channel, number);
            value = status !== null ? status : GraphTimeSeries.formatValue(number, object.partitionFormat);
            const stream = object.stream;
            if (status === null && typeof stream.getUnit === 'function') {
                const t = object.timestampAt(object.zoom, record);
                const unit = stream.getUnit(new NerimTimestamp([Number(t >> 32n), Number(t & 0xffffffffn)]));
                const symbol = unit ? Unit.calCoef_Unit2symbol(unit.preferred) : '';
                if (symbol) {
                    value += ` ${symbol}`;
                }
            }
        }
        return { text: `${sensorName} - ${channelName} : ${value}`, valid };
    }

    // A status channel's text for the value (enumerations only: the legend has one line a stream), else null.
    static statusText(channel, value) {
        const sensor = channel.sensor;
        const model = typeof sensor.nameModelNumber === 'function' ? sensor.nameModelNumber() || null : null;
        const text = Channel.statusValueLookup(model, channel.name, value, false);
        return typeof text === 'string' ? text : null;
    }

    static formatValue(value, format) {
        if (format === 2 || format === 4) {
            const plain = String(value);
            const exp = value.toExponential();
            return exp.length < plain.length ? exp : plain;
        }
        if (Number.isInteger(value)) {
            return String(value);
        }
        const precise = value.toPrecision(6);
        return precise.length < 12 ? precise : value.toExponential(5);
    }

    updateZoomButtons() {
        const span = this.over.end !== null ? Number(this.over.end - this.over.start) / 1e9 : 0;
        const levels = Object.entries(GraphTimeSeries.SPANS);
        this.maxZoomLevel = levels.filter(([, seconds]) => seconds <= span || seconds === 0.001).length;
        // every frame calls this: the page is touched only when something changed
        const shown = `${this.maxZoomLevel} ${this.zoom.lock.end}`;
        if (shown === this.zoomButtonsShown) {
            return;
        }
        this.zoomButtonsShown = shown;
        for (const [name, seconds] of levels) {
            this.element.find(`[data-option="${name.toLowerCase()}"]`).prop('disabled', seconds > span && seconds !== 0.001);
        }
        this.snapTask.element.toggleClass('disabled', this.zoom.lock.end);
    }
});
