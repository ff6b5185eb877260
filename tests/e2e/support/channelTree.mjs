// The Data tab as a user works it: its add-widget menu and its channel tree.

// Opens the Data tab and adds a time-series graph from the add-widget menu; returns the new graph's locator.
export async function addGraph(page) {
  await page.click('#data-link', { noWaitAfter: true });
  await page.locator('#dashboard_content').waitFor({ state: 'visible' });
  await page.click('#addWidgetBtn');
  await page.locator('.data-widget-selector .widget-selector-item[data-widget-type="NerimGraph"]').click();
  const graph = page.locator('.data-widget[data-widget-type="NerimGraph"]').last();
  await graph.waitFor({ state: 'visible' });
  return graph;
}

// Ticks the channel of `key` (its global id): each closed folder above it is opened by a click on its title, from
// the outermost in, then the channel's own title is clicked.
export async function tickChannel(page, key) {
  const node = page.locator(`#channel-selector li.tree-node[data-key="${key}"]`);
  await node.waitFor({ state: 'attached', timeout: 60000 });
  const folders = await node.evaluate((element) => {
    const keys = [];
    for (let folder = element.parentElement.closest('li.tree-folder'); folder;
      folder = folder.parentElement.closest('li.tree-folder')) {
      keys.unshift(folder.getAttribute('data-key'));
    }
    return keys;
  });
  for (const folder of folders) {
    const item = page.locator(`#channel-selector li.tree-folder[data-key="${folder}"]`);
    if (!(await item.evaluate((element) => element.classList.contains('expanded')))) {
      await item.locator(':scope > .tree-line > .tree-title').click();
    }
  }
  await node.locator(':scope > .tree-line > .tree-title').click();
}
