// Every screen as a user reaches it: each device kind (inertial, RTK, displacement sensor, base station, node) is
// picked in the device menu and every tile of its options menu opened; each widget kind is added from the
// add-widget pop-up and its Settings panel opened. On each, every labelled setting has a visible control of some
// size that takes a value, and every button a visible label or icon.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addInertialSimulator, addNetworkDevice, openDeviceOptions, startSimulator } from '../support/devices.mjs';
import { baseWithNodes, selectNode } from '../wireless/support.mjs';

let app;
const simulators = [];
const visited = [];

before(async () => {
  app = await sharedApp();
  await app.page.setViewportSize({ width: 1400, height: 900 });
});

after(async () => {
  for (const simulator of simulators) simulator.stop();
  await app?.finish();
});

// What is wrong with the controls inside `root` (a selector): labels without a usable control, buttons without a
// visible label or icon, content wider than its screen.
function faultsIn(page, root) {
  return page.evaluate((root) => {
    const faults = [];
    const scope = document.querySelector(root);
    if (!scope) return [`${root} is not there`];
    const shown = (element) => {
      if (!element || !element.isConnected) return false;
      const box = element.getBoundingClientRect();
      const style = getComputedStyle(element);
      return box.width > 0 && box.height > 0 && style.visibility !== 'hidden' && style.display !== 'none' &&
        Number(style.opacity) > 0;
    };
    const text = (element) => element.textContent.replace(/\s+/g, ' ').trim();
    const where = (element) => {
      const screen = element.closest('.modal-dialog, .config-window, .widget-settings, #settings-selector');
      const title = screen?.querySelector('.modal-title, .options-title, .breadcrumb li:last-child, h3, h4');
      return title ? text(title).slice(0, 40) : root;
    };
    // A control that shows: select2 hides its <select> and shows its own box beside it; toggles, the colour
    // pickers and the page's own checkboxes and radios draw theirs.
    const visibleControl = (control) => {
      if (control.tagName === 'SELECT' && control.classList.contains('select2-hidden-accessible')) {
        const box = control.nextElementSibling;
        return box && box.classList.contains('select2') && shown(box) ? box : null;
      }
      if (control.type === 'checkbox' || control.type === 'radio') {
        const drawn = control.closest('.qn-checkbox, .qn-radio, label, .checkbox, .radio');
        return shown(control) ? control : drawn && shown(drawn) ? drawn : null;
      }
      return shown(control) ? control : null;
    };
    const controlSelector = 'input:not([type="hidden"]), select, textarea, [contenteditable="true"], .toggle, ' +
      '.qn-checkbox, .qn-radio, .simplecolorpicker, .colorpicker-element, .qn-date-picker';
    for (const label of scope.querySelectorAll('label')) {
      if (!shown(label) || !text(label)) continue;
      let controls = [];
      const target = label.htmlFor && document.getElementById(label.htmlFor);
      if (target) controls = [target];
      if (!controls.length) controls = [...label.querySelectorAll(controlSelector)];
      if (!controls.length) {
        // The label's own row: the nearest holder with a control in it, but not one of a whole form.
        let holder = label.parentElement;
        for (let depth = 0; holder && holder !== scope && depth < 3 && !controls.length; ++depth) {
          controls = [...holder.querySelectorAll(controlSelector)];
          holder = holder.parentElement;
        }
      }
      if (!controls.length) continue; // a heading or a value shown as text
      const usable = controls.map(visibleControl).filter(Boolean);
      if (!usable.length) {
        faults.push(`${where(label)}: "${text(label).slice(0, 50)}" shows no control`);
        continue;
      }
      const takes = controls.some((control) => control.matches('input, textarea, [contenteditable="true"]') ||
        (control.tagName === 'SELECT' ? control.options.length > 0 : true));
      if (!takes) faults.push(`${where(label)}: "${text(label).slice(0, 50)}" has a control that takes no value`);
    }
    for (const button of scope.querySelectorAll('button, .btn, [role="button"], .widget-task')) {
      if (!shown(button)) continue;
      if (text(button)) continue;
      const icons = [...button.querySelectorAll('i, .icon, .glyphicon, svg, img, span')]
        .filter((icon) => shown(icon) || (icon.tagName === 'I' && parseFloat(getComputedStyle(icon, '::before').width) > 0));
      const drawn = icons.some((icon) => icon.getBoundingClientRect().width > 0) ||
        getComputedStyle(button).backgroundImage !== 'none' || button.classList.contains('close');
      if (!drawn || button.getBoundingClientRect().width < 4) {
        faults.push(`${where(button)}: a button (${button.className || button.tagName}) shows neither label nor icon`);
      }
    }
    for (const table of scope.querySelectorAll('table')) {
      if (!shown(table)) continue;
      const holder = table.closest('.config-window, .modal-body') || scope;
      const right = holder.getBoundingClientRect().right;
      if (table.getBoundingClientRect().right > right + 2 && !table.closest('.dataTables_scrollBody, .table-responsive, [style*="overflow"]')) {
        faults.push(`${where(table)}: a table (${table.className}) runs past its screen's edge`);
      }
    }
    // A screen says its description once.
    for (const description of scope.querySelectorAll('.options-description')) {
      const sentence = text(description);
      const screen = description.closest('.config-window') || scope;
      if (sentence && text(screen).split(sentence).length > 2) faults.push(`${where(description)}: "${sentence}" shows twice`);
    }
    // A scrolling table's header is as wide as its body.
    for (const wrapper of scope.querySelectorAll('.dataTables_scroll')) {
      const head = wrapper.querySelector('.dataTables_scrollHeadInner table');
      const body = wrapper.querySelector('.dataTables_scrollBody table');
      if (head && body && shown(body) && Math.abs(head.getBoundingClientRect().width - body.getBoundingClientRect().width) > 2) {
        faults.push(`${where(wrapper)}: a table's header is ${Math.round(head.getBoundingClientRect().width)} px wide, ` +
                    `its body ${Math.round(body.getBoundingClientRect().width)} px`);
      }
    }
    return faults;
  }, root);
}

// Tiles that act at once (rather than open a screen), or that open a window of their own.
const ACTIONS = new Set(['base_cycle_power', 'wireless_cycle_power', 'inertial_idle', 'inertial_start', 'inertial_resume',
  'wireless_set_idle', 'base_set_idle', 'record_binary', 'byte_monitoring', 'inertial-ext-measurements',
  'inertial_status_quickview', 'port_passthrough', 'inertial_cal', 'inertial_reset', 'inertial_save_startup',
  'inertial_load_default', 'wireless_sleep', 'wireless_protocol', 'base_protocol', 'communication_protocol',
  'inertial_enable_rtk', 'gyx_setDeviceTime', 'base_beacon_toggle_with_status', 'rtk_modem_reset',
  'inertial_cycle_power', 'base_communication_protocol']);

const tiles = () => app.page.evaluate(() => Object.entries(quennix.configArea.menu.buttonMap)
  .filter(([, tile]) => tile.element[0].isConnected && !tile.disabled && tile.element.is(':visible'))
  .map(([type]) => type));

// Opens each tile's screen in turn from the options menu and checks it; back to the menu through the breadcrumb.
async function everyScreen(label) {
  const { page } = app;
  const faults = [];
  const shownTiles = await eventually(async () => {
    const list = await tiles();
    return list.length ? list : null;
  }, 60000);
  visited.push(`${label}: ${shownTiles.join(' ')}`);
  for (const type of shownTiles) {
    if (ACTIONS.has(type) || /power|idle|sleep|reset|protocol|popout|monitor|quickview|passthrough/.test(type)) continue;
    await page.locator(`#config_content .config-menu-icon[tile-type="${type}"]`).click();
    const opened = await eventually(() => page.evaluate(() => {
      const modal = [...document.querySelectorAll('.modal.in')].pop();
      if (modal) return 'modal';
      const window = document.querySelector('#config_content .config-window');
      return window && jQuery(window).is(':visible') && window.children.length ? 'screen' : null;
    }), 30000).catch(() => null);
    if (!opened) {
      faults.push(`${label} ${type}: no screen opened`);
      continue;
    }
    // Screens fill in as their device answers.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await eventually(() => page.evaluate(() => !document.querySelector('#config_content .config-window .loading-overlay:not([style*="none"])')), 30000).catch(() => {});
    if (opened === 'modal') {
      faults.push(...(await faultsIn(page, '.modal.in .modal-dialog')).map((f) => `${label} ${type}: ${f}`));
      // Closed the way that changes nothing: its Cancel, Close, No or Done, or its close mark.
      const closer = page.locator('.modal.in').last().locator('button, a.btn').filter({ hasText: /^\s*(Cancel|Close|No|Done|OK)\s*$/ });
      if (await closer.count()) await closer.first().click();
      else await page.evaluate(() => jQuery('.modal.in').modal('hide'));
      await eventually(() => page.evaluate(() => document.querySelectorAll('.modal.in').length === 0), 30000);
    } else {
      faults.push(...(await faultsIn(page, '#config_content .config-window')).map((f) => `${label} ${type}: ${f}`));
      await page.locator('#config_content .config-window .breadcrumb a').last().click();
      // Leaving may ask about unsaved changes: none were made.
      const asked = await page.locator('.modal.in', { hasText: 'Unsaved Changes' }).count();
      if (asked) faults.push(`${label} ${type}: leaving an untouched screen asks about unsaved changes`);
      await page.locator('#config_content .config-menu').waitFor({ state: 'visible', timeout: 30000 });
    }
  }
  return faults;
}

test('every screen of each device kind shows a usable control for each setting', async (t) => {
  const { page } = app;
  await page.click('#devices-link', { noWaitAfter: true });
  const faults = [];
  const gyx = [['inertial', ['--model', 'model_opx_kt5_25']], ['rtk', []], ['displacement', []]];
  for (const [kind, args] of gyx) {
    const simulator = await startSimulator([kind, '--tcp', '0', ...args]);
    simulators.push(simulator);
    const name = await addNetworkDevice(page, simulator.address);
    await openDeviceOptions(page, name);
    faults.push(...(await faultsIn(page, '#config_content')).map((f) => `${kind} header: ${f}`));
    faults.push(...await everyScreen(kind));
  }
  // A transmit power written, as a base station from the factory has it: a word never written is refused.
  const base = await baseWithNodes(app, { 700: 'kestro200' }, 18, ['--eeprom', '94=16']);
  simulators.push(base.simulator);
  faults.push(...(await faultsIn(page, '#config_content')).map((f) => `base station header: ${f}`));
  faults.push(...await everyScreen('base station'));
  await selectNode(app, base.name, 700);
  faults.push(...await everyScreen('node'));
  t.diagnostic(visited.join('\n'));
  assert.deepEqual(faults, []);
});

test('the Settings panel of every widget kind shows a usable control for each setting', async () => {
  const { page } = app;
  await page.evaluate(() => jQuery('#gritter-notice-wrapper').stop(true).remove());
  await page.click('#data-link', { noWaitAfter: true });
  await page.locator('#dashboard_content').waitFor({ state: 'visible' });
  const kinds = await page.evaluate(() => quennix.widgetSelectorPositions.flat()
    .filter((key) => quennix.widgetTypes[key] && quennix.widgetTypes[key].enabled));
  const faults = [];
  for (const key of kinds) {
    await page.click('#addWidgetBtn');
    const item = page.locator(`.data-widget-selector .widget-selector-item[data-widget-type="${key}"]`);
    if (!(await item.count())) continue;
    await item.click();
    const widget = page.locator(`.data-widget[data-widget-type="${key}"]`).last();
    await widget.waitFor({ state: 'visible' });
    // A click on the widget's header makes it the active widget.
    await page.evaluate(() => quennix.dataWidgetArea.activeDash.grid.deactivateWidget());
    await widget.locator('.widget-header').click({ position: { x: 5, y: 5 } });
    const active = await eventually(() => page.evaluate(() => quennix.dataWidgetArea.activeDash.grid.activeWidget !== null), 5000)
      .catch(() => false);
    if (!active) faults.push(`${key}: a click on its header leaves it inactive`);
    await page.evaluate((index) => quennix.dataWidgetArea.activeDash.grid.activateWidget(index),
                        Number(await widget.getAttribute('data-index')));
    await page.locator('#widget_controls_selector a[href="#settings-selector"]').click();
    await page.locator('#settings-selector').waitFor({ state: 'visible' });
    faults.push(...(await faultsIn(page, '#settings-selector')).map((f) => `${key} settings: ${f}`));
    faults.push(...(await faultsIn(page, `.data-widget[data-index="${await widget.getAttribute('data-index')}"] .widget-header`))
      .map((f) => `${key} header: ${f}`));
    await page.locator('#widget_controls_selector a[href="#channel-selector"]').click();
  }
  assert.ok(kinds.length >= 10, kinds.join(', '));
  assert.deepEqual(faults, []);
});
