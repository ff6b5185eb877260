// The time-series graph through the program: a simulated inertial device streams ten channels at 1,000 Hz; a graph
// from the add-widget pop-up with a channel from the tree draws its history and live data in both views, answers
// mouse and keyboard, runs on WebGL 1 and 2, survives a lost context, exports its span and returns after a reload;
// a fixed value axis far from zero labels every tick with its own value.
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
  await page.click('#data-link', { noWaitAfter: true });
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
  // A page drawing live data in software on a busy machine takes its time to take the click.
  await page.locator('.data-widget[data-widget-type="NerimGraph"] .widget-task[data-task="export"]').click({ timeout: 90000 });
  await page.locator('.data-export-modal').waitFor({ state: 'visible', timeout: 90000 });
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
  await page.click('#data-link', { noWaitAfter: true });
  await installHelpers();
  await eventually(() => hasData(), 30000);
  const restored = await graphState();
  assert.equal(restored.streams, 1);
  assert.deepEqual(restored.lock, saved.lock);
  assert.equal(BigInt(restored.end) - BigInt(restored.start), 1000000000n, 'the one-second span, following the data');
  assert.ok((await pixels()).zoom.matches > 0);
});

test('a fixed value axis far from zero: the drawn labels name their ticks, none twice, none cut or on another', async () => {
  const { page } = app;
  await eventually(() => hasData(), 30000);
  for (const [min, max] of [[1e8, 1e8 + 0.5], [1e11, 1e11 + 4], [1e15, 1e15 + 4], [-0.3, 0.3]]) {
    const name = `${min}..${max}`;
    const drawn = await page.evaluate(([yMin, yMax]) => {
      const w = __graphs()[0];
      w.configure({ yRange: true, yMin, yMax });
      const texts = [];
      const draw = w.text.drawString.bind(w.text);
      w.text.drawString = (options) => {
        const size = draw(options);
        texts.push({ ...options, size });
        return size;
      };
      try {
        w.drawScene();
      } finally {
        delete w.text.drawString;
      }
      return { texts, ticks: w.zoom.valueTicks.values, labels: w.zoom.valueTicks.labels, width: w.width,
               height: w.height };
    }, [min, max]);
    // The value labels stand right-aligned at x = 65.
    const shown = drawn.texts.filter((t) => t.offset.x === 65 && t.justify.x === 'right');
    assert.ok(shown.length >= 2, `${name}: ${JSON.stringify(drawn.texts.map((t) => t.string))}`);
    const spacing = drawn.ticks[1] - drawn.ticks[0];
    assert.equal(new Set(shown.map((t) => t.string)).size, shown.length, `${name}: no label twice`);
    shown.forEach((t, i) => {
      const tick = drawn.ticks[drawn.labels.indexOf(t.string)];
      assert.ok(tick >= min - spacing * 1e-9 && tick <= max + spacing * 1e-9, `${name}: ${t.string} is a tick of the axis`);
      const near = (spacing / 100) * (1 + 1e-9) + 4 * Number.EPSILON * Math.abs(tick);
      assert.ok(Math.abs(Number(t.string) - tick) <= near, `${name}: ${t.string} names ${tick}`);
      const box = { left: 65 - t.size.width, top: t.offset.y - t.size.height / 2, bottom: t.offset.y + t.size.height / 2 };
      assert.ok(box.left >= 0 && box.top >= 0 && box.bottom <= drawn.height, `${name}: ${t.string} inside the canvas`);
      assert.ok(i === 0 || Math.abs(shown[i - 1].offset.y - t.offset.y) >= t.size.height, `${name}: ${t.string} apart`);
    });
    // The time labels of each view: in a row, apart and inside the canvas.
    const times = drawn.texts.filter((t) => t.justify.x === 'center' && t.justify.y === 'top' && t.string.includes(':'));
    for (const y of new Set(times.map((t) => t.offset.y))) {
      const row = times.filter((t) => t.offset.y === y).map((t) => ({ string: t.string, left: t.offset.x - t.size.width / 2,
                                                                     right: t.offset.x + t.size.width / 2 }));
      assert.ok(row.length >= 2, `${name}: time labels at ${y}`);
      assert.equal(new Set(row.map((t) => t.string)).size, row.length, `${name}: no time label twice`);
      row.forEach((t, i) => {
        assert.ok(t.left >= 0 && t.right <= drawn.width, `${name}: ${t.string} inside`);
        assert.ok(i === 0 || row[i - 1].right <= t.left, `${name}: ${t.string} apart`);
      });
    }
  }
  await page.evaluate(() => __graphs()[0].configure({ yRange: false }));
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
