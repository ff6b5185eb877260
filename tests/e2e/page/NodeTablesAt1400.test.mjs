// A node's configuration screen in a window 1,400 px wide: on every tab, no per-channel table is wider than its
// panel, and each header cell starts and ends over the column of the rows it names.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { addNodes, configScreen } from '../wireless/support.mjs';

let app;
let base;
// A strain node (input ranges, calibration, hardware offsets, filters) and a thermocouple node.
const NODES = [[741, 'kestro200'], [742, 'fennow200']];

before(async () => {
  app = await sharedApp();
  await app.page.setViewportSize({ width: 1400, height: 900 });
  await app.page.click('#devices-link', { noWaitAfter: true });
  base = await addNodes(app, NODES);
});

after(async () => {
  base?.simulator.stop();
  await app?.finish();
});

const screen = configScreen(() => app, () => base);

// What is out of place in the shown channel tables: a table or row wider than its panel, a header cell that is not
// over its column (2 px of slack), a shown header cell with no width.
function tableFaults(page) {
  return page.evaluate(() => {
    const faults = [];
    const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).display !== 'none';
    const panel = document.querySelector('#config_content .tab-content .tab-pane.active');
    if (!panel) return ['no tab shown'];
    const edge = panel.getBoundingClientRect();
    for (const table of panel.querySelectorAll('fieldset.channel-table')) {
      if (!shown(table)) continue;
      const name = table.querySelector('legend')?.textContent.trim();
      const box = table.getBoundingClientRect();
      if (box.left < edge.left - 1 || box.right > edge.right + 1 || table.scrollWidth > table.clientWidth + 1) {
        faults.push(`${name}: wider than its panel`);
      }
      for (const row of table.querySelectorAll('.channel-table-row')) {
        if (shown(row) && row.scrollWidth > row.clientWidth + 1) faults.push(`${name}: a row overflows`);
      }
      const header = table.querySelector('.channel-table-header');
      const row = [...table.querySelectorAll('.channel-table-row')].find(shown);
      if (!header || !row || !shown(header)) continue;
      const cells = [...header.querySelectorAll('.channel-table-header-cell')].filter(shown);
      // The row's columns: the channel column, then the columns inside its controls (or the controls as a whole).
      const group = row.querySelector(':scope > .channel-table-group');
      const controls = row.querySelector(':scope > .channel-table-controls');
      const inner = controls ? [...controls.querySelectorAll(':scope > .row > [class*="col-sm-"]')].filter(shown) : [];
      // Matched one to one when the controls hold a column per header cell; else the cells share the controls.
      const columns = inner.length === cells.length - 1 ? [group, ...inner] : null;
      const place = (cell, index) => {
        const box = cell.getBoundingClientRect();
        return { text: cell.textContent.trim() || `cell ${index}`, left: box.left, right: box.right, width: box.width };
      };
      const off = (a, b) => Math.abs(a - b) > 2;
      cells.map(place).forEach((at, index) => {
        if (at.width === 0) faults.push(`${name}: header "${at.text}" has no width`);
        const under = (columns ? columns[index] : index === 0 ? group : controls)?.getBoundingClientRect();
        if (!under) return;
        if (off(at.left, under.left) && (columns || index < 2)) {
          faults.push(`${name}: header "${at.text}" starts at ${Math.round(at.left)}, its column at ${Math.round(under.left)}`);
        }
        if (columns || index === 0 ? off(at.right, under.right) : at.right > under.right + 2) {
          faults.push(`${name}: header "${at.text}" ends at ${Math.round(at.right)}, its column at ${Math.round(under.right)}`);
        }
      });
    }
    return faults;
  });
}

test('per-channel tables fit their panel and their headers line up with the rows at 1,400 px', async (t) => {
  const { page } = app;
  const faults = [];
  const seen = [];
  for (const [address] of NODES) {
    await screen.open(address);
    const tabs = page.locator('#config_content .node-options .nav-tabs > li:visible > a');
    for (let index = 0; index < await tabs.count(); index += 1) {
      const name = (await tabs.nth(index).innerText()).trim();
      await tabs.nth(index).click();
      await page.locator('#config_content .tab-content .tab-pane.active').waitFor({ timeout: 60000 });
      const tables = await page.locator('#config_content .tab-pane.active fieldset.channel-table:visible').count();
      if (tables === 0) continue;
      seen.push(`${address} ${name}: ${tables}`);
      faults.push(...(await tableFaults(page)).map((fault) => `${address} ${name}: ${fault}`));
    }
    await screen.leave();
  }
  t.diagnostic(seen.join('\n'));
  assert.ok(seen.length > 0, 'no channel table shown');
  assert.deepEqual(faults, []);
});
