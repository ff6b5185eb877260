// The time-series graph's touch input and settings form through the program, on a graph of one channel of a
// simulated inertial device streaming at 1,000 Hz.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator } from '../support/devices.mjs';

let app;
let device;

before(async () => {
  device = await startSimulator(['inertial', '--tcp', '0', '--model', 'model_opx_kt5_25',
                                 '--stream', '0x80:0x04/1']);
  app = await sharedApp();
  const { page } = app;
  const sensorName = await page.evaluate(async (port) => {
    const added = await quennix.deviceHierarchy.local.api_connectIpDevice('127.0.0.1', port);
    return added.name;
  }, Number(device.address));
  await eventually(() => page.evaluate((name) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    return Boolean(sensor && sensor.channels.scaledAccelX);
  }, sensorName), 60000);
  await page.click('#data-link', { noWaitAfter: true });
  await page.locator('#dashboard_content').waitFor({ state: 'visible' });
  await page.evaluate((name) => {
    const w = quennix.dataWidgetArea.activeDash.grid.addWidgetByKey('NerimGraph');
    w.addStream(quennix.deviceHierarchy.local.sensors[name].channels.scaledAccelX.streams.timeseries);
    window.__graph = w;
  }, sensorName);
  // Its ranges are enough: a refetch may be pending at any time while the data run in.
  await eventually(() => page.evaluate(() => __graph.zoom.start !== null && __graph.listening), 30000);
});

after(async () => {
  await app?.page.evaluate(() => {
    if (window.__graph) quennix.dataWidgetArea.activeDash.grid.removeWidget(__graph.index);
  }).catch(() => {});
  await app?.finish();
  device?.stop();
});

const graphState = () => app.page.evaluate(() => {
  const w = __graph;
  return { start: String(w.zoom.start), end: String(w.zoom.end), lock: { ...w.zoom.lock } };
});

test('touch: a drag pans into the past, a double tap resets, a spreading pinch narrows the time span, a long press then a drag selects', async () => {
  const { page } = app;
  // The software renderer of a machine without a GPU draws without multisampling.
  const context = await page.evaluate(() => ({ software: GraphTimeSeries.software,
                                               antialias: __graph.gl.getContextAttributes().antialias }));
  assert.equal(typeof context.software, 'boolean');
  assert.equal(context.antialias, !context.software, JSON.stringify(context));
  // Synthetic touches on the graph's canvas at canvas positions; the points of a touchend are the lifted ones.
  await page.evaluate(() => {
    window.__touch = (type, points) => {
      const w = __graph;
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
      const w = __graph;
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
  const state = () => graphState();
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
        await eventually(() => page.evaluate(() => __graph.state === GraphTimeSeries.STATE.pendingLongTouch));
        await page.evaluate(({ cx, cy, third }) => {
          const canvas = __graph.glCanvas[0];
          const box = canvas.getBoundingClientRect();
          canvas.dispatchEvent(new MouseEvent('contextmenu', { clientX: box.left + cx - third, clientY: box.top + cy,
                                                               cancelable: true, bubbles: true }));
          __touch('touchmove', [{ x: cx, y: cy }]);
          __touch('touchend', [{ x: cx, y: cy }]);
        }, { cx, cy, third });
      },
      // a part inside the view (the whole span grows meanwhile, so not an exact third of it)
      (before, after) => !after.lock.start && !after.lock.end && span(after) < span(before) &&
        BigInt(after.start) > BigInt(before.start)],
  ];
  for (const [name, act, holds, half] of cases) {
    await page.evaluate((half) => __touchStart(half), Boolean(half));
    const before = await state();
    await act();
    const after = await state();
    assert.ok(holds(before, after), `${name}: ${JSON.stringify({ before, after })}`);
    assert.equal(await page.evaluate(() => __graph.state), await page.evaluate(() => GraphTimeSeries.STATE.none),
                 `${name}: the action ended`);
  }

  // A double tap on the zoom view locks every edge again. The zoom starts from a reset one, whose locked end makes
  // the one-second span free its start whatever the cases above left.
  const tapped = await page.evaluate(() => {
    const w = __graph;
    __touchStart();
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
    grid.deactivateWidget();
    grid.activateWidget(__graph.index);
  });
  // Clicks as events: three graphs drawing live data keep the page's frames too busy for pointer clicks'
  // stability checks.
  await page.locator('#widget_controls_selector a[href="#settings-selector"]').dispatchEvent('click');
  const panel = page.locator('#settings-selector');
  await panel.locator('.config-element[data-config-id="showOverview"]').waitFor({ state: 'visible' });
  assert.deepEqual(await panel.locator('.config-group-label').allInnerTexts(), ['Display', 'Range', 'Thresholds']);
  const config = () => page.evaluate(() => {
    const w = __graph;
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
  await page.evaluate(() => __graph.configure({ background: 'default', yRange: false, thresholds: [] }));
  await page.locator('#widget_controls_selector a[href="#channel-selector"]').dispatchEvent('click');
});
