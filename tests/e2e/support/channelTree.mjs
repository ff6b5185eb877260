// The Data tab as a user works it: its add-widget menu and its channel tree.
import { eventually } from './program.mjs';

// Opens the Data tab and adds a widget of `type` (its key) from the add-widget menu; returns the new widget's
// locator. The new widget is the one the channel tree ticks for.
export async function addWidget(page, type) {
  await page.click('#data-link', { noWaitAfter: true });
  await page.locator('#dashboard_content').waitFor({ state: 'visible' });
  await page.click('#addWidgetBtn');
  await page.locator(`.data-widget-selector .widget-selector-item[data-widget-type="${type}"]`).click();
  const widget = page.locator(`.data-widget[data-widget-type="${type}"]`).last();
  await widget.waitFor({ state: 'visible' });
  return widget;
}

// A time-series graph from the add-widget menu.
export function addGraph(page) {
  return addWidget(page, 'NerimGraph');
}

// Ticks the channel of `key` (its global id): each closed folder above it is opened by a click on its title, from
// the outermost in, then the channel's own title is clicked.
export async function tickChannel(page, key) {
  const node = page.locator(`#channel-selector li.tree-node[data-key="${key}"]`);
  await node.waitFor({ state: 'attached', timeout: 60000 });
  // The tree is built afresh as channels arrive: a node found just before a rebuild is read again from the new tree.
  const folders = await eventually(() => node.evaluate((element) => {
    if (!element.isConnected) return null;
    const keys = [];
    for (let folder = element.parentElement.closest('li.tree-folder'); folder;
      folder = folder.parentElement.closest('li.tree-folder')) {
      keys.unshift(folder.getAttribute('data-key'));
    }
    return keys;
  }), 60000);
  for (const folder of folders) {
    const item = page.locator(`#channel-selector li.tree-folder[data-key="${folder}"]`);
    if (!(await item.evaluate((element) => element.classList.contains('expanded')))) {
      await item.locator(':scope > .tree-line > .tree-title').click();
    }
  }
  await node.locator(':scope > .tree-line > .tree-title').click();
}

// Resolves, once the newest graph of the Data tab draws points, with the time of its first point in nanoseconds.
export async function firstDrawn(page, timeout = 60000) {
  const first = await eventually(() => page.evaluate(() => {
    const graphs = Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets)
      .filter((w) => w.type && w.type.key === 'NerimGraph');
    const w = graphs[graphs.length - 1];
    const [stream] = w ? w.graphStreams.getStreams() : [];
    return stream && stream.overview.hasData && w.over.start !== null ? String(w.over.start) : null;
  }), timeout);
  return BigInt(first);
}
