// The time-series graph through the program: a simulated inertial device streams ten channels at 1,000 Hz; a graph
// from the add-widget pop-up with a channel from the tree draws its history and live data in both views, answers
// mouse and keyboard, runs on WebGL 1 and 2, survives a lost context, exports its span and returns after a reload.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator } from '../support/devices.mjs';

let app;
let device;
let sensorName;

before(async () => {
  device = await startSimulator(['inertial', '--tcp', '0', '--model', 'model_opx_kt5_25',
                                 '--stream', '0x80:0x04/1+0x05/1+0x06/1+0x17/1']);
  app = await sharedApp();
  sensorName = await app.page.evaluate(async (port) => {
    const added = await quennix.deviceHierarchy.local.api_connectIpDevice('127.0.0.1', port);
    return added.name;
  }, Number(device.address));
  await eventually(() => app.page.evaluate((name) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    return Boolean(sensor && sensor.channels.scaledAccelX && sensor.channels.scaledAccelY);
  }, sensorName), 60000);
});

after(async () => {
  await app?.finish();
  device?.stop();
});

// Page helpers: the graphs of the shown dashboard, and what one draws, read back in the frame that drew it.
function installHelpers() {
  return app.page.evaluate(() => {
    window.__graphs = () => Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets)
      .filter((w) => w.type && w.type.key === 'NerimGraph');
    window.__pixels = (w) => {
      w.drawScene();
      const gl = w.gl;
      const W = w.width;
      const H = w.height;
      const px = new Uint8Array(W * H * 4);
      gl.readPixels(0, 0, W, H, gl.RGBA, gl.UNSIGNED_BYTE, px);
      // The first stream's colour is red (191, 64, 64); the overview's shade outside the zoom box keeps it reddish.
      const objects = w.graphStreams.getStreams();
      const red = objects.length > 0 && objects[0].colorIndex === 47;
      const area = (r) => {
        let matches = 0;
        let hash = 0;
        for (let y = Math.ceil(r.top); y < Math.floor(r.bottom); ++y) {
          for (let x = Math.ceil(r.left); x < Math.floor(r.right); ++x) {
            const i = ((H - 1 - y) * W + x) * 4;
            if (red && px[i] - Math.max(px[i + 1], px[i + 2]) > 40) {
              matches += 1;
            }
            hash = (hash * 31 + px[i] + 7 * px[i + 1] + 13 * px[i + 2]) % 1000000007;
          }
        }
        return { matches, hash };
      };
      return { zoom: area(w.rect('zoom')), over: area(w.rect('over')) };
    };
    window.__state = (w) => ({
      start: w.zoom.start === null ? null : String(w.zoom.start), end: w.zoom.end === null ? null : String(w.zoom.end),
      min: w.zoom.min, max: w.zoom.max, lock: { ...w.zoom.lock }, streams: w.graphStreams.count,
      overStart: w.over.start === null ? null : String(w.over.start), overEnd: w.over.end === null ? null : String(w.over.end),
    });
  });
}

const graphState = (i = 0) => app.page.evaluate((i) => __state(__graphs()[i]), i);
const pixels = (i = 0) => app.page.evaluate((i) => __pixels(__graphs()[i]), i);
const hasData = (i = 0) => app.page.evaluate((i) => {
  const w = __graphs()[i];
  const [s] = w ? w.graphStreams.getStreams() : [];
  return Boolean(s && s.overview.hasData && s.zoom.hasData && !s.fetchPending && w.over.start !== null);
}, i);

async function canvasBox() {
  const box = await app.page.locator('.data-widget[data-widget-type="NerimGraph"] canvas.gee-el').first().boundingBox();
  const zoom = await app.page.evaluate(() => __graphs()[0].rect('zoom'));
  return { x: box.x, y: box.y, zoom };
}

test('a graph from the pop-up draws a channel from the tree live in both views, exports its span and returns after a reload', async () => {
  const { page } = app;
  await page.click('#data-link');
  await page.locator('#dashboard_content').waitFor({ state: 'visible' });
  await installHelpers();
  await page.click('#addWidgetBtn');
  await page.locator('.data-widget-selector .widget-selector-item[data-widget-type="NerimGraph"]').click();
  await page.locator('.data-widget[data-widget-type="NerimGraph"]').waitFor({ state: 'visible' });
  // The channel's node sits in a closed folder of the tree; its title takes the click.
  await page.locator('#channel-selector li.tree-node').first().waitFor({ state: 'attached' });
  await page.evaluate((key) => jQuery('#channel-selector li.tree-node').filter((i, n) => n.getAttribute('data-key') === key)
    .children('.tree-line').children('.tree-title').trigger('click'), `local${sensorName}scaledAccelX`);
  await eventually(() => hasData(), 30000);
  assert.equal(await page.evaluate(() => __graphs()[0].webGlNum), 2, 'WebGL 2 where the browser has it');

  const first = await pixels();
  assert.ok(first.zoom.matches > 20, `the stream's colour in the zoom view (${first.zoom.matches})`);
  assert.ok(first.over.matches > 20, `the stream's colour in the overview (${first.over.matches})`);
  await eventually(async () => (await pixels()).zoom.hash !== first.zoom.hash, 15000);

  // Export Data opens the dialog on the zoom range.
  await page.locator('.data-widget[data-widget-type="NerimGraph"] .widget-task[data-task="export"]').click();
  await page.locator('.data-export-modal').waitFor({ state: 'visible' });
  const exported = await page.evaluate(() => {
    const w = __graphs()[0];
    const m = w.exportModal;
    const ns = (t) => String((BigInt(t.msw) << 32n) | BigInt(t.lsw));
    return { start: ns(m.startTime), end: ns(m.endTime), streams: m.streams.size, zoomStart: ns(w.xAxisRange().start) };
  });
  await page.locator('.data-export-modal .close').click();
  await page.locator('.data-export-modal').waitFor({ state: 'detached' });
  assert.equal(exported.streams, 1);
  assert.equal(exported.start, exported.zoomStart, 'the whole span on screen starts where the dialog does');
  assert.ok(BigInt(exported.end) > BigInt(exported.start));

  // One second ending at the newest data, saved, then the page reloaded.
  await eventually(async () => BigInt((await graphState()).overEnd) - BigInt((await graphState()).overStart) > 1500000000n);
  await page.evaluate(() => __graphs()[0].zoomToSpan(1));
  const saved = await graphState();
  assert.deepEqual(saved.lock, { start: false, end: true, min: true, max: true });
  await page.evaluate(async () => {
    quennix.cancelPendingSaves();
    await quennix.api_setDashboardState();
  });
  await app.reload();
  await page.click('#data-link');
  await installHelpers();
  await eventually(() => hasData(), 30000);
  const restored = await graphState();
  assert.equal(restored.streams, 1);
  assert.deepEqual(restored.lock, saved.lock);
  assert.equal(BigInt(restored.end) - BigInt(restored.start), 1000000000n, 'the one-second span, following the data');
  assert.ok((await pixels()).zoom.matches > 0);
});

test('mouse and keyboard: wheel, short and fixed-range selections, the minimum zoom step, Auto Y, end lock by dragging, last stream removed', async () => {
  const { page } = app;
  await eventually(() => hasData(), 30000);
  await page.evaluate(() => __graphs()[0].resetZoom());
  const { x, y, zoom } = await canvasBox();
  const cx = x + (zoom.left + zoom.right) / 2;
  const cy = y + (zoom.top + zoom.bottom) / 2;
  const span = (s) => BigInt(s.end) - BigInt(s.start);

  // One second ending at the newest data keeps its length while the data run on.
  await page.evaluate(() => __graphs()[0].zoomToSpan(1));
  await page.mouse.move(cx, cy);
  await page.mouse.wheel(0, -100);
  await eventually(async () => span(await graphState()) < 1000000000n);
  await page.mouse.wheel(0, 100);
  await eventually(async () => span(await graphState()) > 900000000n);
  const restoredSpan = span(await graphState());
  assert.ok(restoredSpan >= 1000000000n - 2n && restoredSpan <= 1000000000n + 2n, `wheel up then down: ${restoredSpan}`);

  // A selection under 2 pixels selects nothing.
  await page.evaluate(() => __graphs()[0].resetZoom());
  await page.keyboard.down('Shift');
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  await page.mouse.move(cx + 1, cy);
  await page.mouse.up();
  await page.keyboard.up('Shift');
  assert.deepEqual((await graphState()).lock, { start: true, end: true, min: true, max: true });

  // With a fixed y range a diagonal selection changes time only.
  await page.evaluate(() => __graphs()[0].configure({ yRange: true, yMin: -50, yMax: 50 }));
  const fixedBefore = await graphState();
  await page.mouse.move(cx - 100, cy - 60);
  await page.mouse.down({ button: 'right' });
  await page.mouse.move(cx + 50, cy + 60, { steps: 4 });
  await page.mouse.up({ button: 'right' });
  const fixedAfter = await graphState();
  assert.equal(fixedAfter.lock.start, false);
  assert.equal(fixedAfter.lock.end, false);
  assert.notEqual(fixedAfter.start, fixedBefore.start);
  assert.deepEqual([fixedAfter.lock.min, fixedAfter.lock.max], [true, true], 'the value range is untouched');
  await page.evaluate(() => __graphs()[0].configure({ yRange: false }));

  // A zoom step under 100 ns is refused.
  const refused = await page.evaluate(() => {
    const w = __graphs()[0];
    w.zoom.end = w.zoom.start + 500n;
    const before = w.zoom.end - w.zoom.start;
    const narrowed = w.zoomX(w.zoom.start + 250n, 500 * 3 / 23);
    const after = w.zoom.end - w.zoom.start;
    return { narrowed, same: before === after, bigger: w.zoomX(w.zoom.start + 250n, 100) };
  });
  assert.deepEqual(refused, { narrowed: false, same: true, bigger: true });

  // "y" over the graph runs Auto Y on the data in view.
  await page.evaluate(() => __graphs()[0].resetZoom());
  await page.mouse.move(cx, cy);
  await page.mouse.click(cx, cy);
  await page.keyboard.press('y');
  await eventually(async () => !(await graphState()).lock.min);
  const auto = await page.evaluate(() => {
    const w = __graphs()[0];
    return { min: w.zoom.min, max: w.zoom.max, lock: w.zoom.lock.max, over: [w.over.min, w.over.max] };
  });
  assert.equal(auto.lock, false);
  assert.ok(auto.min > auto.over[0] && auto.max < auto.over[1] && auto.min < auto.max,
            `the data's own range inside the overview's widened one: ${JSON.stringify(auto)}`);

  // Dragging the newest data into the past unlocks the end; dragging it back locks it and the view follows. The
  // span is half the recording, so that the data running in during a drag stay small beside it.
  await page.evaluate(() => { const w = __graphs()[0]; w.zoomToSpan(Number(w.over.end - w.over.start) / 2e9); });
  const w3 = (zoom.right - zoom.left) / 3;
  await page.mouse.move(cx - w3, cy);
  await page.mouse.down();
  await page.mouse.move(cx, cy, { steps: 5 });
  await page.mouse.up();
  assert.equal((await graphState()).lock.end, false);
  await page.mouse.move(x + zoom.right - 5, cy);
  await page.mouse.down();
  await page.mouse.move(x + zoom.left + 5, cy, { steps: 10 });
  await page.mouse.up();
  const relocked = await graphState();
  assert.equal(relocked.lock.end, true);
  await eventually(async () => BigInt((await graphState()).end) > BigInt(relocked.end));

  // Removing the last stream shows "No channels selected".
  const text = await page.evaluate(async () => {
    const w = __graphs()[0];
    const drawn = [];
    const draw = w.text.drawString.bind(w.text);
    w.text.drawString = (options) => { drawn.push(options.string); return draw(options); };
    w.removeStream(w.streams[0]);
    w.drawScene();
    return { drawn, lock: { ...w.zoom.lock } };
  });
  assert.deepEqual(text.drawn, ['No channels selected']);
  assert.deepEqual(text.lock, { start: true, end: true, min: true, max: true });
});

test('a new stream shows its newest span once that much exists; debug mode alternates WebGL 1 and 2; a lost context pauses and returns', async () => {
  const { page } = app;
  const versions = await page.evaluate((name) => {
    quennix.debugEnable();
    const grid = quennix.dataWidgetArea.activeDash.grid;
    const channel = quennix.deviceHierarchy.local.sensors[name].channels.scaledAccelY;
    const made = [grid.addWidgetByKey('NerimGraph'), grid.addWidgetByKey('NerimGraph')];
    for (const w of made) {
      w.addStream(channel.streams.timeseries);
      w.queuedOffset = 2000000000n; // a short newest span, as the 30 s one works
    }
    return made.map((w) => w.webGlNum);
  }, sensorName);
  assert.deepEqual(versions.slice().sort(), [1, 2]);
  for (const i of [1, 2]) {
    await eventually(() => hasData(i), 30000);
    await eventually(async () => {
      const s = await graphState(i);
      return s.lock.end && !s.lock.start && BigInt(s.end) - BigInt(s.start) === 2000000000n;
    }, 30000);
    const drawn = await pixels(i);
    assert.ok(drawn.zoom.matches > 20 && drawn.over.matches > 20, `WebGL ${versions[i - 1]}: ${JSON.stringify(drawn)}`);
  }

  const lost = await page.evaluate(async () => {
    const w = __graphs()[1];
    const slots = quennix.webglSemaphore;
    const lose = w.gl.getExtension('WEBGL_lose_context');
    const within = (promise, what) => Promise.race([promise, new Promise((resolve, reject) => setTimeout(
      () => reject(new Error(`no ${what} event`)), 20000))]);
    const seen = within(new Promise((resolve) => w.glCanvas[0].addEventListener('webglcontextlost', resolve, { once: true })),
                        'lost');
    lose.loseContext();
    await seen;
    // The browser allows a restore only once the lost event's dispatch has finished: one task later.
    await new Promise((resolve) => setTimeout(resolve, 0));
    const paused = { paused: w.paused, slots: quennix.webglSemaphore - slots };
    const back = within(new Promise((resolve) => w.glCanvas[0].addEventListener('webglcontextrestored', resolve,
                                                                                { once: true })), 'restored');
    lose.restoreContext();
    await back;
    return { ...paused, after: { paused: w.paused, slots: quennix.webglSemaphore - slots } };
  });
  assert.deepEqual(lost, { paused: true, slots: 1, after: { paused: false, slots: 0 } });
  // The rebuilt buffers hold the data again and the graph draws them.
  await eventually(async () => (await pixels(1)).zoom.matches > 20, 30000);
  await page.evaluate(() => quennix.debugDisable());
});

test('touch: a drag pans into the past, a double tap resets, a spreading pinch narrows the time span, a long press then a drag selects', async () => {
  const { page } = app;
  // Its ranges are enough: a refetch may be pending at any time while the data run in.
  await eventually(() => page.evaluate(() => __graphs()[1].zoom.start !== null && __graphs()[1].listening), 30000);
  // The software renderer of a machine without a GPU draws without multisampling.
  const context = await page.evaluate(() => ({ software: GraphTimeSeries.software,
                                               antialias: __graphs()[1].gl.getContextAttributes().antialias }));
  assert.equal(typeof context.software, 'boolean');
  assert.equal(context.antialias, !context.software, JSON.stringify(context));
  // Synthetic touches on graph 1's canvas at canvas positions; the points of a touchend are the lifted ones.
  await page.evaluate(() => {
    window.__touch = (type, points) => {
      const w = __graphs()[1];
      const canvas = w.glCanvas[0];
      const box = canvas.getBoundingClientRect();
      const touches = points.map((p, i) => new Touch({ identifier: i, target: canvas, clientX: box.left + p.x,
                                                       clientY: box.top + p.y }));
      const lifted = type === 'touchend';
      canvas.dispatchEvent(new TouchEvent(type, { touches: lifted ? [] : touches, targetTouches: lifted ? [] : touches,
                                                  changedTouches: touches, cancelable: true, bubbles: true }));
    };
    // From the whole span, or from its newer half (a pan from the whole span is pulled back to it).
    window.__touchStart = (half = false) => {
      const w = __graphs()[1];
      w.resetZoom();
      w.drawScene();
      if (half) {
        w.zoomToSpan(Number(w.over.end - w.over.start) / 2e9);
        w.drawScene();
      }
      const r = w.rect('zoom');
      return { cx: (r.left + r.right) / 2, cy: (r.top + r.bottom) / 2, third: (r.right - r.left) / 3 };
    };
  });
  const state = () => graphState(1);
  const span = (s) => BigInt(s.end) - BigInt(s.start);

  // Each case from a reset zoom: its touches, then what it must leave.
  const cases = [
    ['one finger dragged right pans into the past and unlocks the end',
      () => page.evaluate(() => {
        const { cx, cy, third } = __touchStart(true);
        __touch('touchstart', [{ x: cx, y: cy }]);
        for (let i = 1; i <= 4; ++i) __touch('touchmove', [{ x: cx + (third * i) / 4, y: cy }]);
        __touch('touchend', [{ x: cx + third, y: cy }]);
      }),
      (before, after) => after.lock.end === false && BigInt(after.end) < BigInt(before.end), true],
    ['a spreading horizontal pinch narrows the time span',
      () => page.evaluate(() => {
        const { cx, cy } = __touchStart();
        __touch('touchstart', [{ x: cx - 40, y: cy }]);
        __touch('touchstart', [{ x: cx - 40, y: cy }, { x: cx + 40, y: cy }]);
        for (let i = 1; i <= 4; ++i) __touch('touchmove', [{ x: cx - 40 - 20 * i, y: cy }, { x: cx + 40 + 20 * i, y: cy }]);
        __touch('touchend', [{ x: cx - 120, y: cy }, { x: cx + 120, y: cy }]);
      }),
      (before, after) => span(after) * 10n < span(before) * 9n && !after.lock.start && !after.lock.end],
    ['a long press, then a drag, selects the span under it',
      async () => {
        const { cx, cy, third } = await page.evaluate(() => {
          const at = __touchStart();
          __touch('touchstart', [{ x: at.cx - at.third, y: at.cy }]);
          return at;
        });
        await eventually(() => page.evaluate(() => __graphs()[1].state === GraphTimeSeries.STATE.pendingLongTouch));
        await page.evaluate(({ cx, cy, third }) => {
          const canvas = __graphs()[1].glCanvas[0];
          const box = canvas.getBoundingClientRect();
          canvas.dispatchEvent(new MouseEvent('contextmenu', { clientX: box.left + cx - third, clientY: box.top + cy,
                                                               cancelable: true, bubbles: true }));
          __touch('touchmove', [{ x: cx, y: cy }]);
          __touch('touchend', [{ x: cx, y: cy }]);
        }, { cx, cy, third });
      },
      // a third of the view
      (before, after) => !after.lock.start && !after.lock.end && span(after) * 4n > span(before) &&
        span(after) * 2n < span(before)],
  ];
  for (const [name, act, holds, half] of cases) {
    await page.evaluate((half) => __touchStart(half), Boolean(half));
    const before = await state();
    await act();
    const after = await state();
    assert.ok(holds(before, after), `${name}: ${JSON.stringify({ before, after })}`);
    assert.equal(await page.evaluate(() => __graphs()[1].state), await page.evaluate(() => GraphTimeSeries.STATE.none),
                 `${name}: the action ended`);
  }

  // A double tap on the zoom view locks every edge again.
  const tapped = await page.evaluate(() => {
    const w = __graphs()[1];
    w.zoomToSpan(1);
    const unlocked = w.zoom.lock.start;
    const r = w.rect('zoom');
    const p = { x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2 };
    for (const q of [p, { x: p.x + 3, y: p.y + 2 }]) {
      __touch('touchstart', [q]);
      __touch('touchend', [q]);
    }
    return { unlocked, lock: { ...w.zoom.lock } };
  });
  assert.deepEqual(tapped, { unlocked: false, lock: { start: true, end: true, min: true, max: true } });
});

test('the settings form: display, range and threshold groups, each setting reaching the graph', async () => {
  const { page } = app;
  await page.evaluate(() => {
    const grid = quennix.dataWidgetArea.activeDash.grid;
    grid.activateWidget(__graphs()[1].index);
  });
  // Clicks as events: three graphs drawing live data keep the page's frames too busy for pointer clicks'
  // stability checks.
  await page.locator('#widget_controls_selector a[href="#settings-selector"]').dispatchEvent('click');
  const panel = page.locator('#settings-selector');
  await panel.locator('.config-element[data-config-id="showOverview"]').waitFor({ state: 'visible' });
  assert.deepEqual(await panel.locator('.config-group-label').allInnerTexts(), ['Display', 'Range', 'Thresholds']);
  const config = () => page.evaluate(() => {
    const w = __graphs()[1];
    return { ...w.config, noOverview: w.container.hasClass('no-overview') };
  });
  const overview = panel.locator('.config-element[data-config-id="showOverview"] button');
  assert.equal(await overview.innerText(), 'Visible');
  await overview.dispatchEvent('click');
  assert.deepEqual([(await config()).showOverview, (await config()).noOverview], [false, true]);
  await overview.dispatchEvent('click');
  assert.deepEqual([(await config()).showOverview, (await config()).noOverview], [true, false]);
  await panel.locator('.config-element[data-config-id="background"] select').selectOption('dark', { force: true });
  assert.equal((await config()).background, 'dark');
  await panel.locator('.config-element[data-config-id="yRange"] button').dispatchEvent('click');
  assert.equal((await config()).yRange, true);
  await panel.locator('.config-element[data-config-id="thresholds"] button').dispatchEvent('click');
  assert.deepEqual((await config()).thresholds.map((t) => [t.min, t.max]), [[0, 1]]);
  await page.evaluate(() => __graphs()[1].configure({ background: 'default', yRange: false, thresholds: [] }));
  await page.locator('#widget_controls_selector a[href="#channel-selector"]').dispatchEvent('click');
});
