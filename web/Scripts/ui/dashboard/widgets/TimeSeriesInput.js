// The graph's input: mouse, keyboard, wheel and touch on the GL canvas, turned into hover, pan, zoom and
// selections of the views.
'use strict';

WebGlWidget.addPart(GraphTimeSeries, class {
    makeHandlers() {
        const position = (event) => {
            const box = this.glCanvas[0].getBoundingClientRect();
            return { x: event.clientX - box.left, y: event.clientY - box.top };
        };
        return {
            move: (event) => this.onMove(position(event), event),
            down: (event) => this.onDown(position(event), event),
            up: (event) => this.onUp(position(event), event),
            wheel: (event) => this.onWheel(position(event), event),
            dblclick: (event) => {
                if (event.button === 0 && this.viewAt(position(event).x, position(event).y) === 'zoom') {
                    this.resetZoom();
                }
            },
            keyup: (event) => {
                if ((event.key === 'y' || event.key === 'Y') && this.hoverView !== null) {
                    this.autoY();
                }
            },
            // A long press arrives as the context menu event.
            contextmenu: (event) => {
                event.preventDefault();
                if (this.state === GraphTimeSeries.STATE.pendingLongTouch && this.press && this.press.view === 'zoom') {
                    this.state = GraphTimeSeries.STATE.selecting;
                    this.selectMask = 0;
                    this.frameRequest();
                }
            },
            touchstart: (event) => this.onTouchStart(event),
            touchmove: (event) => this.onTouchMove(event),
            touchend: (event) => this.onTouchEnd(event),
            touchcancel: () => this.endTouch(),
            leave: () => {
                if (this.state === GraphTimeSeries.STATE.zoomHovering || this.state === GraphTimeSeries.STATE.overHovering) {
                    this.state = GraphTimeSeries.STATE.none;
                    this.hoverView = null;
                    this.frameRequest();
                }
            },
            lost: (event) => {
                console.log('GraphTimeSeries::webglcontextlostHandler called');
                event.preventDefault();
                this.pause();
                quennix.releaseWebGLContext();
                this.contextLost = true;
            },
            restored: () => {
                console.log('GraphTimeSeries::webglcontextrestoredHandler called');
                quennix.requestWebGLContext();
                this.contextLost = false;
                this.gl = null;
                this.setUpWebGl();
                this.unpause();
            },
        };
    }

    attachListeners() {
        if (this.listening || this.paused) {
            return;
        }
        this.listening = true;
        const canvas = this.glCanvas[0];
        const h = this.handlers;
        canvas.addEventListener('mousedown', h.down);
        canvas.addEventListener('wheel', h.wheel, { passive: false });
        canvas.addEventListener('dblclick', h.dblclick);
        canvas.addEventListener('keyup', h.keyup);
        canvas.addEventListener('contextmenu', h.contextmenu);
        canvas.addEventListener('mouseleave', h.leave);
        for (const name of ['touchstart', 'touchmove', 'touchend', 'touchcancel']) {
            canvas.addEventListener(name, h[name], { passive: false });
        }
        window.addEventListener('mousemove', h.move);
        window.addEventListener('mouseup', h.up);
    }

    detachListeners() {
        if (!this.listening) {
            return;
        }
        this.listening = false;
        const canvas = this.glCanvas[0];
        const h = this.handlers;
        canvas.removeEventListener('mousedown', h.down);
        canvas.removeEventListener('wheel', h.wheel);
        canvas.removeEventListener('dblclick', h.dblclick);
        canvas.removeEventListener('keyup', h.keyup);
        canvas.removeEventListener('contextmenu', h.contextmenu);
        canvas.removeEventListener('mouseleave', h.leave);
        for (const name of ['touchstart', 'touchmove', 'touchend', 'touchcancel']) {
            canvas.removeEventListener(name, h[name]);
        }
        clearTimeout(this.touchTimer);
        window.removeEventListener('mousemove', h.move);
        window.removeEventListener('mouseup', h.up);
    }

    onMove(p, event) {
        const S = GraphTimeSeries.STATE;
        this.pointer = p;
        const view = this.viewAt(p.x, p.y);
        if (this.state === S.none || this.state === S.zoomHovering || this.state === S.overHovering) {
            const onCanvas = p.x >= 0 && p.y >= 0 && p.x <= this.width && p.y <= this.height;
            this.hoverView = onCanvas ? view : null;
            this.state = this.hoverView === 'zoom' ? S.zoomHovering : this.hoverView === 'over' ? S.overHovering : S.none;
            this.glCanvas[0].style.cursor = view === 'zoom' ? 'crosshair' : 'default';
            if (onCanvas) {
                this.frameRequest();
            }
            return;
        }
        if (!this.initiator || event.buttons !== this.initiator.buttons) {
            return;
        }
        this.dragTo(p);
        this.frameRequest();
    }

    // Continues a pan or selection with the pointer (or finger) at p.
    dragTo(p) {
        const S = GraphTimeSeries.STATE;
        if (this.state === S.zoomPanning) {
            const t = this.timeAtUnclamped('zoom', p.x);
            this.panX(this.press.time - t);
            this.panY(this.press.value - this.valueAt('zoom', p.y));
            this.graphStreams.setVisibleRange(false);
            this.redrawTimeout(400);
        } else if (this.state === S.overPanning) {
            const t = this.timeAt('over', p.x);
            const v = this.valueAt('over', p.y);
            this.panX(t - this.press.time);
            this.panY(v - this.press.value);
            this.press = { time: t, value: v };
            this.redrawTimeout(200);
        } else if (this.state === S.selecting) {
            this.selectMask = this.selectionMask(p);
        }
    }

    timeAtUnclamped(view, x) {
        const r = this.rect(view);
        const scale = this.zoom.scaleX;
        return this.rangeOf(view).start + BigInt(Math.round((2 * (x - r.left)) / (scale * (r.right - r.left))));
    }

    selectionMask(p) {
        const dX = Math.abs(p.x - this.press.x);
        const dY = Math.abs(p.y - this.press.y);
        const d = 0.95 * Math.hypot(dX, dY);
        const fixed = this.config.yRange;
        if (d < 2) {
            return 0;
        }
        if (d > dX && d > dY) {
            return fixed ? 1 : 3;
        }
        if (dX > dY) {
            return 1;
        }
        return fixed ? 0 : 2;
    }

    onDown(p, event) {
        const S = GraphTimeSeries.STATE;
        const view = this.viewAt(p.x, p.y);
        if (this.zoom.start === null) {
            return;
        }
        this.glCanvas[0].focus();
        const initiator = { button: event.button, buttons: event.buttons };
        if (event.button === 0 && view === 'zoom') {
            this.state = event.shiftKey ? S.selecting : S.zoomPanning;
        } else if (event.button === 0 && !event.shiftKey && view === 'over') {
            this.state = S.overPanning;
        } else if (event.button === 2 && view === 'zoom') {
            this.state = S.selecting;
        } else if (event.button === 1 && view === 'zoom') {
            event.preventDefault();
            this.resetZoom();
            return;
        } else {
            return;
        }
        event.preventDefault();
        this.initiator = initiator;
        this.selectMask = 0;
        this.press = { x: p.x, y: p.y, time: this.timeAt(view, p.x), value: this.valueAt(view, p.y), view };
    }

    onUp(p, event) {
        const S = GraphTimeSeries.STATE;
        if (!this.initiator || event.button !== this.initiator.button) {
            return;
        }
        if (this.state === S.selecting) {
            this.finishSelection(p);
            this.redrawTimeout(100);
        } else if (this.state === S.zoomPanning) {
            this.redrawTimeout(400);
        } else if (this.state === S.overPanning) {
            this.redrawTimeout(100);
        }
        this.initiator = null;
        this.selectMask = 0;
        this.state = S.none;
        this.onMove(p, event);
        quennix.saveDashboardState();
    }

    finishSelection(p) {
        const mask = this.selectionMask(p);
        const r = this.rect('zoom');
        if (mask & 1) {
            const t = this.timeAt('zoom', p.x);
            const [a, b] = this.press.time <= t ? [this.press.time, t] : [t, this.press.time];
            const [left, right] = [Math.min(p.x, this.press.x), Math.max(p.x, this.press.x)];
            this.zoom.start = a;
            this.zoom.end = b;
            if (left > r.left + 2) {
                this.zoom.lock.start = false;
            }
            if (right < r.right - 2) {
                this.zoom.lock.end = false;
            }
        }
        if (mask & 2) {
            const v = this.valueAt('zoom', p.y);
            const [a, b] = [Math.min(v, this.press.value), Math.max(v, this.press.value)];
            const [top, bottom] = [Math.min(p.y, this.press.y), Math.max(p.y, this.press.y)];
            this.zoom.min = a;
            this.zoom.max = b;
            if (bottom < r.bottom - 2) {
                this.zoom.lock.min = false;
            }
            if (top > r.top + 2) {
                this.zoom.lock.max = false;
            }
        }
        this.graphStreams.setVisibleRange(true);
    }

    // ---- Touch ----

    touchPoints(list) {
        const box = this.glCanvas[0].getBoundingClientRect();
        return Array.from(list, (touch) => ({ x: touch.clientX - box.left, y: touch.clientY - box.top }));
    }

    // Not cancelled, so that a long press still brings the context menu event that starts a selection.
    onTouchStart(event) {
        const S = GraphTimeSeries.STATE;
        if (this.grid && typeof this.grid.activateWidget === 'function') {
            this.grid.activateWidget(this.index);
        }
        if (this.zoom.start === null) {
            return;
        }
        const points = this.touchPoints(event.touches);
        const idle = this.state === S.none || this.state === S.zoomHovering || this.state === S.overHovering;
        clearTimeout(this.touchTimer);
        if (points.length === 1 && idle) {
            const p = points[0];
            const last = this.lastTouch;
            if (last && event.timeStamp - last.time < 300 && Math.hypot(p.x - last.x, p.y - last.y) < 25) {
                this.lastTouch = null;
                if (this.viewAt(p.x, p.y) === 'zoom') {
                    this.resetZoom();
                }
                return;
            }
            const view = this.viewAt(p.x, p.y);
            this.lastTouch = { x: p.x, y: p.y, time: event.timeStamp };
            this.state = S.touching;
            this.initiator = GraphTimeSeries.TOUCH;
            this.selectMask = 0;
            this.pointer = p;
            this.press = { x: p.x, y: p.y, time: view ? this.timeAt(view, p.x) : null,
                           value: view ? this.valueAt(view, p.y) : null, view };
            this.touchTimer = setTimeout(() => {
                if (this.state === S.touching) {
                    this.state = S.pendingLongTouch;
                }
            }, 300);
            return;
        }
        const fromOne = idle || this.state === S.touching || this.state === S.pendingLongTouch || this.state === S.zoomPanning;
        if (points.length === 2 && fromOne && points.every((p) => this.viewAt(p.x, p.y) === 'zoom')) {
            const mid = { x: (points[0].x + points[1].x) / 2, y: (points[0].y + points[1].y) / 2 };
            this.state = S.pinchZooming;
            this.initiator = GraphTimeSeries.TOUCH;
            this.pinch = points;
            this.press = { x: mid.x, y: mid.y, time: this.timeAt('zoom', mid.x), value: this.valueAt('zoom', mid.y),
                           view: 'zoom' };
            return;
        }
        this.endTouch();
    }

    onTouchMove(event) {
        const S = GraphTimeSeries.STATE;
        event.preventDefault();
        const points = this.touchPoints(event.touches);
        if (points.length === 0 || this.initiator !== GraphTimeSeries.TOUCH) {
            return;
        }
        const p = points[0];
        this.pointer = p;
        if (this.state === S.pendingLongTouch) {
            return;
        }
        if (this.state === S.touching) {
            if (Math.hypot(p.x - this.press.x, p.y - this.press.y) <= 5) {
                return;
            }
            clearTimeout(this.touchTimer);
            if (this.press.view === 'zoom') {
                this.state = S.zoomPanning;
            } else if (this.press.view === 'over' && this.onSelectionBox(this.press.x)) {
                this.state = S.overPanning;
            } else {
                this.endTouch();
                return;
            }
        }
        if (this.state === S.pinchZooming) {
            if (points.length < 2) {
                return;
            }
            this.pinchTo(points[0], points[1]);
        } else {
            this.dragTo(p);
        }
        this.frameRequest();
    }

    onTouchEnd(event) {
        const S = GraphTimeSeries.STATE;
        event.preventDefault();
        clearTimeout(this.touchTimer);
        if (this.initiator !== GraphTimeSeries.TOUCH) {
            return;
        }
        const [p] = this.touchPoints(event.changedTouches);
        if (this.state === S.selecting && p) {
            this.finishSelection(p);
            this.redrawTimeout(100);
        } else if (this.state === S.zoomPanning || this.state === S.pinchZooming) {
            this.redrawTimeout(400);
        } else if (this.state === S.overPanning) {
            this.redrawTimeout(100);
        }
        this.endTouch();
        quennix.saveDashboardState();
    }

    endTouch() {
        clearTimeout(this.touchTimer);
        this.state = GraphTimeSeries.STATE.none;
        this.initiator = null;
        this.selectMask = 0;
        this.pinch = null;
        this.frameRequest();
    }

    // Whether x lies on the overview's box of the zoom range.
    onSelectionBox(x) {
        return this.zoom.start !== null && x >= this.xOfTime('over', this.zoom.start) - 2 &&
            x <= this.xOfTime('over', this.zoom.end) + 2;
    }

    // Zooms by the change of the fingers' separation (both axes when it is wider diagonally than in either,
    // else the axis it mainly lies in), then pans so that the data under the fingers' midpoint stay there.
    pinchTo(a, b) {
        const [a0, b0] = this.pinch;
        const r = this.rect('zoom');
        const [sx0, sy0] = [Math.abs(a0.x - b0.x), Math.abs(a0.y - b0.y)];
        const [sx, sy] = [Math.abs(a.x - b.x), Math.abs(a.y - b.y)];
        const d = 0.95 * Math.hypot(sx, sy);
        const both = d > sx && d > sy;
        if (both || sx > sy) {
            const pivot = this.timeAtUnclamped('zoom', (a0.x + b0.x + a.x + b.x) / 4);
            this.zoomX(pivot, (5 * 2 * (sx - sx0)) / (this.zoom.scaleX * (r.right - r.left)));
            this.zoom.scaleX = 2 / (Number(this.zoom.end - this.zoom.start) || 1);
        }
        if (both || sx <= sy) {
            const pivot = this.valueAt('zoom', (a0.y + b0.y + a.y + b.y) / 4);
            this.zoomY(pivot, (5 * 2 * (sy - sy0)) / (this.zoom.scaleY * (r.bottom - r.top)));
            const range = this.rangeOf('zoom');
            this.zoom.scaleY = 2 / ((range.max - range.min) || 1);
        }
        this.pinch = [a, b];
        this.panX(this.press.time - this.timeAtUnclamped('zoom', (a.x + b.x) / 2));
        this.panY(this.press.value - this.valueAt('zoom', (a.y + b.y) / 2));
        this.graphStreams.setVisibleRange(false);
        this.redrawTimeout(400);
    }

    onWheel(p, event) {
        const view = this.viewAt(p.x, p.y);
        if (view !== 'zoom' || this.zoom.start === null) {
            return;
        }
        event.preventDefault();
        const up = event.deltaY < 0;
        if (event.shiftKey) {
            const span = this.zoom.max - this.zoom.min;
            this.zoomY(this.valueAt('zoom', p.y), up ? span * GraphTimeSeries.WHEEL_IN : -span * GraphTimeSeries.WHEEL_OUT);
        } else {
            const span = Number(this.zoom.end - this.zoom.start);
            const pivot = this.zoom.lock.end ? this.over.end : this.zoom.lock.start ? this.over.start : this.timeAt('zoom', p.x);
            this.zoomX(pivot, up ? span * GraphTimeSeries.WHEEL_IN : -span * GraphTimeSeries.WHEEL_OUT);
        }
        this.graphStreams.setVisibleRange(false);
        this.frameRequest();
        this.redrawTimeout(300);
        quennix.saveDashboardState();
    }
});
