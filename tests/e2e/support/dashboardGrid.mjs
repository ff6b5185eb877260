// A dashboard's grid as the user handles it: its widgets' cells and boxes, and widgets resized by their handles and
// moved by their headers with the mouse, each time until the grid is at rest.
import { eventually } from './program.mjs';

export const gridWidgets = (page) => page.locator('#dashboard_content .dashboard-panel .data-widget');

// Each widget's cells and where it is drawn, by its index.
export const gridLayout = (page) => page.evaluate(() => Array.from(
  document.querySelectorAll('#dashboard_content .dashboard-panel .data-widget'), (element) => {
    const box = element.getBoundingClientRect();
    return { index: element.getAttribute('data-index'), col: Number(element.dataset.col),
             row: Number(element.dataset.row), size_x: Number(element.dataset.sizex),
             size_y: Number(element.dataset.sizey), box: { left: box.left, top: box.top, right: box.right,
                                                            bottom: box.bottom } };
  }));

// The cells alone, in index order.
export const cellsOf = (list) => list.map(({ index, col, row, size_x, size_y }) => ({ index, col, row, size_x, size_y }))
  .sort((a, b) => Number(a.index) - Number(b.index));

// The grid is at rest: no resize or drag still under way (a resize ends some 400 ms after the mouse is up), and a
// dropped widget has slid to its cells (the grid's style sheet slides it, the page's tests' or not).
const settled = (page) => page.evaluate(() => {
  const grid = document.querySelector('#dashboard_content');
  const busy = grid.querySelectorAll('.preview-holder, .gs-w.player, .gs-w.resizing, .dragging').length > 0;
  return !busy && document.getAnimations().every((animation) => animation.playState !== 'running' ||
    !(animation.effect && animation.effect.target && grid.contains(animation.effect.target)));
});

// Presses at `from`, moves by (dx, dy) pixels in small steps and lets go.
async function dragBy(page, from, dx, dy) {
  const { mouse } = page;
  await mouse.move(from.x, from.y);
  await mouse.down();
  for (let step = 1; step <= 12; ++step) {
    await mouse.move(from.x + (dx * step) / 12, from.y + (dy * step) / 12);
  }
  await mouse.up();
  await eventually(() => settled(page));
}

// One grid cell in pixels across and down, from a widget's drawn size: cells plus 5-pixel margins.
function pitch(widget) {
  return { x: (widget.box.right - widget.box.left + 10) / widget.size_x,
           y: (widget.box.bottom - widget.box.top + 10) / widget.size_y };
}

// Drags the widget at `position` by its part `handle` (a selector inside it), `columns` by `rows` cells.
async function dragPart(page, position, handle, columns, rows, at) {
  const widget = gridWidgets(page).nth(position);
  await widget.scrollIntoViewIfNeeded();
  const [shown] = (await gridLayout(page)).slice(position, position + 1);
  const cell = pitch(shown);
  await dragBy(page, at(await widget.locator(handle).last().boundingBox()), columns * cell.x, rows * cell.y);
}

export const resizeWidgetBy = (page, position, columns, rows) => dragPart(page, position, '.gs-resize-handle', columns,
  rows, (box) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 }));

export const moveWidgetBy = (page, position, columns, rows) => dragPart(page, position, '.widget-header', columns,
  rows, (box) => ({ x: box.x + 30, y: box.y + box.height / 2 }));
