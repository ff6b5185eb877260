// What the user changed just before leaving is kept: a widget dragged and the page reloaded at once (Ctrl+Shift+R),
// dragged and the window closed at once, dragged on one dashboard and another dashboard shown, then the program
// ended at once (SIGTERM). Each comes back after the reload or the next start. The runtime alone answers the page's
// request to store what it holds as it goes (the test's driver is told to leave that dialog alone).
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, waitForStartup } from '../support/app.mjs';
import { eventually, limits, within } from '../support/program.mjs';
import { gridLayout, gridWidgets, moveWidgetBy } from '../support/dashboardGrid.mjs';

let app = null;

after(async () => {
  await app?.finish();
});

async function start(root = null) {
  app = await startApp({ root });
  app.page.on('dialog', () => {});
  return app.page;
}

const shownDashboard = (page) => page.locator('#dashboardDropdownBtn .selector-label').innerText();

async function showDashboard(page, name) {
  if (!(await page.locator('#dashboard-list').isVisible())) await page.click('#dashboardDropdownBtn');
  await page.locator('#dashboard-list .dash-name', { hasText: new RegExp(`^${name}$`) }).click();
  await page.waitForFunction((wanted) => document.querySelector('#dashboardDropdownBtn .selector-label').textContent ===
    wanted && !document.querySelector('#dashboardDropdownBtn').disabled, name);
}

// The cells the widgets take, top to bottom (a load numbers the widgets in that order again).
const cells = async (page) => (await gridLayout(page)).map(({ col, row, size_x, size_y }) => ({ col, row, size_x, size_y }))
  .sort((a, b) => a.row - b.row || a.col - b.col);

// The Data tab with its two widgets drawn; resolves with their cells.
async function dataTab(page) {
  await page.click('#data-link', { noWaitAfter: true });
  await eventually(async () => (await gridWidgets(page).count()) === 2, limits.call);
  return cells(page);
}

// Drags a widget and resolves with the cells after the drag, which differ from those before it.
async function drag(page, position, columns, rows) {
  const before = await cells(page);
  await moveWidgetBy(page, position, columns, rows);
  const after = await cells(page);
  assert.notDeepEqual(after, before, 'the drag moved the widget');
  return after;
}

test('a drag, then a reload, a window close or the program\'s end at once: the change comes back', { timeout: limits.test },
  async () => {
    let page = await start();
    await page.click('#data-link', { noWaitAfter: true });
    await page.locator('#dashboard_content').waitFor({ state: 'visible' });
    await page.click('#dashboardDropdownBtn');
    await page.click('#addDashboardBtn');
    await page.waitForFunction(() => document.querySelector('#dashboardDropdownBtn .selector-label').textContent ===
                               'Dashboard 2');
    await showDashboard(page, 'Dashboard 1');
    await page.click('#addWidgetBtn');
    for (const last of [false, true]) {
      await page.locator('.data-widget-selector .widget-selector-item[data-widget-type="Notes"]')
        .click(last ? {} : { modifiers: ['Control'] });
    }
    await dataTab(page);

    // The user's reload.
    const reloaded = await drag(page, 0, 12, 0);
    await page.evaluate(() => { window.__qnBefore = true; });
    await page.keyboard.press('Control+Shift+R');
    await eventually(() => page.evaluate(() => !window.__qnBefore && Boolean(window.quennix?.bootstrapSucess))
      .catch(() => false), limits.call);
    await waitForStartup(page);
    assert.deepEqual(await dataTab(page), reloaded, 'after the reload');

    // The window's close.
    const closed = await drag(page, 1, -18, 0);
    await page.close({ runBeforeUnload: true });
    assert.equal(await within(app.exited, limits.stop, 'the end after the window closed'), 0);
    page = await start(app.root);
    assert.deepEqual(await dataTab(page), closed, 'after the window was closed');

    // Another dashboard shown last, then the desktop ends the program.
    const ended = await drag(page, 0, 3, 0);
    await showDashboard(page, 'Dashboard 2');
    assert.equal(await app.stop(), 0);
    page = await start(app.root);
    await page.click('#data-link', { noWaitAfter: true });
    await eventually(async () => (await shownDashboard(page)) === 'Dashboard 2', limits.call);
    await showDashboard(page, 'Dashboard 1');
    assert.deepEqual(await dataTab(page), ended, 'after the program ended');
  });
