// A dashboard's layout under the mouse: a grid of many widgets of mixed sizes built from the add-widget pop-up,
// widgets resized by their handles and dragged by their headers, the window resized, the layout saved and kept
// across a reload.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp, xdrStrings } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { gridWidgets, gridLayout, cellsOf, resizeWidgetBy, moveWidgetBy } from '../support/dashboardGrid.mjs';

let app;

before(async () => {
  app = await sharedApp();
});

after(async () => {
  await app?.finish();
});

// Fourteen widgets from 6 x 6 to 18 x 18 cells, in the order they are added.
const TYPES = ['NerimGraph', 'LinearGauge', 'RadialGauge', 'NumericDisplay', 'TextChart', 'StatusIndicator',
               'Thermometer', 'Histogram', 'Notes', 'MatrixDisplay', 'LinearGauge', 'StatusIndicator', 'RadialGauge',
               'Thermometer'];

const widgets = () => gridWidgets(app.page);
const layout = () => gridLayout(app.page);
const resizeBy = (position, columns, rows) => resizeWidgetBy(app.page, position, columns, rows);
const moveBy = (position, columns, rows) => moveWidgetBy(app.page, position, columns, rows);

// The pairs of widgets that share a cell, or that are drawn over each other.
function overlaps(list) {
  const found = [];
  for (const [i, a] of list.entries()) {
    for (const b of list.slice(i + 1)) {
      const cells = a.col < b.col + b.size_x && b.col < a.col + a.size_x && a.row < b.row + b.size_y &&
                    b.row < a.row + a.size_y;
      const drawn = a.box && a.box.left < b.box.right - 1 && b.box.left < a.box.right - 1 &&
                    a.box.top < b.box.bottom - 1 && b.box.top < a.box.bottom - 1;
      if (cells || drawn) found.push(`${a.index} and ${b.index}`);
    }
  }
  return found;
}

const savedDocuments = () => app.page.evaluate(() => window.__qnRequests
  .filter((r) => r.method === 'POST' && r.route === 'dashboardState').map((r) => r.body));

test('widgets resized by their handles and dragged by their headers never overlap, on screen or saved', async () => {
  const { page } = app;
  await page.click('#data-link', { noWaitAfter: true });
  await page.locator('#dashboard_content').waitFor({ state: 'visible' });
  await page.click('#addWidgetBtn');
  for (const [i, key] of TYPES.entries()) {
    const item = page.locator(`.data-widget-selector .widget-selector-item[data-widget-type="${key}"]`);
    await item.click(i < TYPES.length - 1 ? { modifiers: ['Control'] } : {});
  }
  await eventually(async () => (await widgets().count()) === TYPES.length);
  assert.deepEqual(overlaps(await layout()), [], 'added side by side');

  // Widgets high and low, each resized both ways, then another moved across the columns or up and down.
  const rounds = [[7, -2, -2, 2, -4, 8], [0, 3, 2, 12, 6, -10], [5, 4, 3, 4, 8, 3], [12, -3, 2, 1, -5, -6],
                  [4, 2, -3, 9, -9, 2], [2, -2, 4, 13, 10, -4]];
  for (const [resized, columns, rows, moved, across, down] of rounds) {
    await resizeBy(resized, columns, rows);
    assert.deepEqual(overlaps(await layout()), [], `widget ${resized} resized by ${columns} x ${rows}`);
    await moveBy(moved, across, down);
    assert.deepEqual(overlaps(await layout()), [], `widget ${moved} moved by ${across} x ${down}`);
  }

  // A narrower window rebuilds the grid at a smaller cell: every widget keeps its cells.
  const before = cellsOf(await layout());
  const width = (await layout())[0].box.right - (await layout())[0].box.left;
  await page.setViewportSize({ width: 1100, height: 800 });
  await eventually(async () => (await layout())[0].box.right - (await layout())[0].box.left < width - 1);
  assert.deepEqual(overlaps(await layout()), [], 'after the window was resized');
  assert.deepEqual(cellsOf(await layout()), before, 'the rebuilt grid keeps every widget where it was');

  // The layout the page saved by itself after the last change is the one on the screen, and it comes back so.
  const lastSaved = async () => {
    const documents = await savedDocuments();
    if (documents.length === 0) return null;
    const saved = JSON.parse(xdrStrings(documents.at(-1))[0]).dashes[0].grid.gridster;
    return cellsOf(saved.map((p) => ({ ...p, index: String(p.index) })));
  };
  await eventually(async () => JSON.stringify(await lastSaved()) === JSON.stringify(before), 30000)
    .catch(async () => assert.deepEqual(await lastSaved(), before));
  await app.reload();
  await page.click('#data-link', { noWaitAfter: true });
  await eventually(async () => (await widgets().count()) === TYPES.length);
  assert.deepEqual(cellsOf(await layout()), before, 'reloaded as it was saved');
  assert.deepEqual(overlaps(await layout()), []);
});
