// The labels scales draw, read where they are drawn: linear and radial gauges from the canvas as the gauge library
// draws them, set in their settings panel to ranges whose labels collided, were cut at the edge or did not name their
// ticks, and a histogram's bin boundaries from its plot. Each drawn label must name its tick, differ from the others,
// lie inside and touch no other. The graph's value axis is read the same way in devices/TimeSeriesGraph.test.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';

let app;

before(async () => {
  app = await sharedApp();
  await app.page.click('#data-link', { noWaitAfter: true });
  await app.page.locator('#dashboard_content').waitFor({ state: 'visible' });
  // Every text a canvas draws, with its box in the canvas's pixels; a mark between two renderings of a gauge.
  await app.page.evaluate(() => {
    window.__texts = [];
    const fillText = CanvasRenderingContext2D.prototype.fillText;
    window.__fillText = fillText;
    CanvasRenderingContext2D.prototype.fillText = function recorded(text, x, y, ...rest) {
      const m = this.getTransform();
      const at = m.transformPoint(new DOMPoint(x, y));
      const zoom = Math.hypot(m.a, m.b);
      const size = Number(/([\d.]+)px/.exec(this.font)[1]) * zoom;
      window.__texts.push({ text: String(text), box: ScaleTicks.textBox(at.x, at.y, this.measureText(text).width * zoom,
                                                                       size, this.textAlign, this.textBaseline) });
      return fillText.call(this, text, x, y, ...rest);
    };
  });
});

after(async () => {
  await app?.page.evaluate(() => {
    CanvasRenderingContext2D.prototype.fillText = window.__fillText;
  });
  await app?.finish();
});

async function addGauge(key) {
  const { page } = app;
  await page.click('#addWidgetBtn');
  await page.locator(`.data-widget-selector .widget-selector-item[data-widget-type="${key}"]`).click();
  await page.click('#widget_controls_selector a[href="#settings-selector"]');
  const panel = page.locator('#settings-selector');
  await panel.locator('.config-element[data-config-id="numTicks"]').waitFor({ state: 'visible' });
  // Auto Range off: the minimum and maximum as typed.
  await panel.locator('.config-element[data-config-id="autoRange"] button').click();
  return panel;
}

async function setField(panel, id, value) {
  const input = panel.locator(`.config-element[data-config-id="${id}"] input`);
  await input.fill(String(value));
  await input.press('Tab');
}

// The labels of the gauge's last rendering, each with its box and the value of its tick; the canvas's size.
function drawnScale(key) {
  return app.page.evaluate((key) => {
    const grid = quennix.dataWidgetArea.activeDash.grid;
    const widget = grid.dataWidgets[grid.activeWidget];
    if (!widget || widget.type.key !== key) throw new Error(`the active widget is no ${key}`);
    const render = widget.renderGauge.bind(widget);
    let from = 0;
    widget.renderGauge = (...args) => {
      from = window.__texts.length;
      return render(...args);
    };
    window.__texts = [];
    try {
      widget.draw(true);
    } finally {
      delete widget.renderGauge;
    }
    const scale = widget.currentScale();
    const canvas = widget.canvas[0];
    const labels = window.__texts.slice(from).map(({ text, box }) => ({ text, box, tick: scale.labels.indexOf(text) }))
      .filter((label) => label.tick >= 0 && label.text !== '');
    return { labels: labels.map((label) => ({ ...label, value: scale.values[label.tick] })), values: scale.values,
             width: canvas.width, height: canvas.height };
  }, key);
}

// Within a hundredth of the spacing, to the float's own resolution (1/3 reads 0.33 exactly a hundredth away).
const near = (spacing, value) => (spacing / 100) * (1 + 1e-9) + 4 * Number.EPSILON * Math.abs(value);

function assertNamesItsTicks(drawn, name) {
  const { labels, values, width, height } = drawn;
  const spacing = (values[values.length - 1] - values[0]) / (values.length - 1);
  assert.ok(labels.length >= 2, `${name}: labels drawn`);
  assert.equal(labels[0].tick, 0, `${name}: the first tick is labelled`);
  assert.equal(new Set(labels.map((label) => label.text)).size, labels.length, `${name}: no label twice`);
  labels.forEach(({ text, box, value }, i) => {
    assert.ok(Math.abs(Number(text) - value) <= near(spacing, value), `${name}: ${text} names its tick ${value}`);
    assert.ok(box.left >= -0.5 && box.right <= width + 0.5 && box.top >= -0.5 && box.bottom <= height + 0.5,
              `${name}: ${text} inside the ${width} x ${height} canvas: ${JSON.stringify(box)}`);
    for (const other of labels.slice(i + 1)) {
      const apart = box.right <= other.box.left || other.box.right <= box.left || box.bottom <= other.box.top ||
        other.box.bottom <= box.top;
      assert.ok(apart, `${name}: ${text} and ${other.text} do not overlap`);
    }
  });
}

test('gauge scales: labels that name their ticks, none cut at the edge, none on another', async () => {
  for (const key of ['LinearGauge', 'RadialGauge']) {
    const panel = await addGauge(key);
    let shownMax = 100;
    for (const [min, max, ticks] of [[0, 100, 20], [-1000000, 1000000, 7], [100000000, 100000000.5, 3]]) {
      const name = `${key} ${min}..${max} in ${ticks}`;
      // The minimum stays below the maximum at every step, as the panel asks.
      for (const [id, value] of min < shownMax ? [['min', min], ['max', max]] : [['max', max], ['min', min]]) {
        await setField(panel, id, value);
      }
      shownMax = max;
      await setField(panel, 'numTicks', ticks);
      const drawn = await drawnScale(key);
      assert.equal(drawn.values.length, ticks, name);
      assertNamesItsTicks(drawn, name);
      if (ticks === 20) {
        // The ticks at 5.26, 10.53 and 15.79 never read 5, 11 and 16.
        assert.ok(!drawn.labels.some(({ text }) => ['5', '11', '16'].includes(text)), name);
      }
    }
  }
});

test('a histogram labels its bin boundaries inside the plot, none on another, each naming its boundary', async () => {
  const { page } = app;
  await page.click('#addWidgetBtn');
  await page.locator('.data-widget-selector .widget-selector-item[data-widget-type="Histogram"]').click();
  for (const [start, size, count] of [[-1000000, 50000, 40], [0.125, 0.25, 8], [1, 1e-5 / 3, 6]]) {
    const name = `${count} bins of ${size} from ${start}`;
    const drawn = await page.evaluate(([start, size, count]) => {
      const grid = quennix.dataWidgetArea.activeDash.grid;
      const widget = grid.dataWidgets[grid.activeWidget];
      // A histogram as a stream pushes it.
      widget.histogram = { histogramBinsStart: start, histogramBinsSize: size, bins: Array.from({ length: count }, (v, i) => i) };
      widget.draw(true);
      const frame = widget.chart[0].querySelector('svg').getBoundingClientRect();
      const texts = [...widget.chart[0].querySelectorAll('.x.axis .tick text')];
      return { frame: { left: frame.left, right: frame.right }, count: texts.length,
               labels: texts.filter((text) => text.style.display !== 'none').map((text) => {
                 const box = text.getBoundingClientRect();
                 return { text: text.textContent, value: d3.select(text.parentNode).datum(),
                          box: { left: box.left, right: box.right } };
               }) };
    }, [start, size, count]);
    assert.equal(drawn.count, count + 1, `${name}: a tick at every boundary`);
    assert.ok(drawn.labels.length >= 2, name);
    assert.equal(drawn.labels[0].value, start, `${name}: the first boundary is labelled`);
    assert.equal(new Set(drawn.labels.map((l) => l.text)).size, drawn.labels.length, `${name}: no label twice`);
    drawn.labels.forEach(({ text, value, box }, i) => {
      assert.ok(Math.abs(Number(text) - value) <= near(size, value), `${name}: ${text} names ${value}`);
      assert.ok(box.left >= drawn.frame.left - 0.5 && box.right <= drawn.frame.right + 0.5, `${name}: ${text} inside`);
      assert.ok(i === 0 || drawn.labels[i - 1].box.right <= box.left, `${name}: ${text} apart from the one before`);
    });
  }
});
