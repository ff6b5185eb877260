// A numeric display's colour ranges in its settings panel: each range's colour opens a picker that offers the
// green, orange and red presets, and a preset clicked becomes the range's colour in the widget's settings.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';

let app;

before(async () => {
  app = await sharedApp();
});

after(async () => {
  await app?.finish();
});

test('a colour range offers the three presets, and the one clicked becomes the range\'s colour', async () => {
  const { page } = app;
  await page.click('#data-link', { noWaitAfter: true });
  await page.locator('#dashboard_content').waitFor({ state: 'visible' });
  await page.click('#addWidgetBtn');
  await page.locator('.data-widget-selector .widget-selector-item[data-widget-type="NumericDisplay"]').click();
  await page.click('#widget_controls_selector a[href="#settings-selector"]');
  const ranges = page.locator('form.widget-settings .config-element[data-config-id="colorRanges"]');
  await ranges.waitFor({ state: 'visible' });
  await ranges.getByRole('button', { name: 'Add Item' }).click();
  await ranges.getByRole('button', { name: 'Add Item' }).click();
  const second = ranges.locator('.color-range-item').nth(1);
  await second.locator('.item-color').click();
  const picker = page.locator('.colorpicker-visible .colorpicker-selectors');
  await picker.waitFor({ state: 'visible' });
  const swatches = await picker.locator('.colorpicker-selectors-color')
    .evaluateAll((nodes) => nodes.map((node) => getComputedStyle(node).backgroundColor));
  assert.deepEqual(swatches, ['rgb(0, 169, 143)', 'rgb(213, 126, 0)', 'rgb(238, 49, 36)']);
  await picker.locator('.colorpicker-selectors-color').nth(2).click();
  await page.locator('form.widget-settings').click({ position: { x: 2, y: 2 } });
  const colours = () => page.evaluate(() => {
    const [widget] = Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets)
      .filter((w) => w.type.key === 'NumericDisplay');
    return widget.config.colorRanges.map((range) => String(range.color).toUpperCase());
  });
  await eventually(async () => (await colours())[1] === '#EE3124', 10000);
  assert.deepEqual(await colours(), ['#00A98F', '#EE3124']);
});
