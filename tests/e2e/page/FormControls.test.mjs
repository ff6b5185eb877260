// The page's common form controls in the running program, driven by real typing and clicks: number inputs with
// and without forcing, selection boxes that keep a value they cannot list, tag boxes, inline alerts, check boxes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';

let app;
let page;

before(async () => {
  app = await sharedApp();
  page = app.page;
  await page.evaluate(() => {
    const area = document.createElement('div');
    area.id = 'controls';
    area.style.cssText = 'position:fixed;top:60px;bottom:10px;left:20px;width:400px;z-index:1040;background:#fff;' +
                         'padding:10px;overflow-y:auto';
    document.body.appendChild(area);
    window.controls = {};
  });
});

after(() => app.finish());

// A number input in its own holder; returns a reader of its state.
async function numberInput(id, options) {
  await page.evaluate(([name, settings]) => {
    const holder = jQuery(`<div id="${name}"></div>`).appendTo('#controls');
    window.controls[name] = new QnNumberInput(holder, { ...settings, createErrorElement: true });
  }, [id, options]);
  return async () => page.evaluate((name) => {
    const control = window.controls[name];
    return { value: control.val(), valid: control.isAllValid(), error: control.input.hasClass('error'),
             label: control.errorLabel.is(':visible') ? control.errorLabel.text() : null };
  }, id);
}

// Enters the text into the field, then leaves it with Tab.
async function typeAndLeave(id, text) {
  const field = page.locator(`#${id} input`);
  await field.fill(text);
  await field.press('Tab');
}

const cases = [
  { name: 'step with forcing', options: { min: 0, max: 100, step: 5, forceValid: true }, typed: '37',
    after: { value: '35', valid: true, error: false, label: null } },
  { name: 'step without forcing', options: { min: 0, max: 100, step: 5 }, typed: '37',
    after: { value: '37', valid: false, error: true, label: 'Out of step range (35 - 40)' } },
  { name: 'above the range with forcing', options: { min: 0, max: 100, forceValid: true }, typed: '150',
    after: { value: '100', valid: true, error: false, label: null } },
  { name: 'above the range', options: { min: 0, max: 100 }, typed: '150',
    after: { value: '150', valid: false, error: true, label: 'Out of range (0 - 100)' } },
  { name: 'below a minimum only', options: { min: 1 }, typed: '0',
    after: { value: '0', valid: false, error: true, label: 'Out of range (< 1)' } },
  { name: 'above a maximum only', options: { max: 10 }, typed: '11',
    after: { value: '11', valid: false, error: true, label: 'Out of range (> 10)' } },
  { name: 'below the range with forcing', options: { min: 5, max: 9, forceValid: true }, typed: '-3',
    after: { value: '5', valid: true, error: false, label: null } },
  { name: 'empty with forcing', options: { min: 2, max: 9, forceValid: true }, typed: '',
    after: { value: '2', valid: true, error: false, label: null } },
  { name: 'empty', options: { min: 2, max: 9 }, typed: '',
    after: { value: '', valid: false, error: true, label: 'Invalid entry.' } },
  { name: 'a fraction on a fractional step', options: { rational: true, step: 0.1 }, typed: '0.3',
    after: { value: '0.3', valid: true, error: false, label: null } },
  { name: 'a fraction off a fractional step', options: { rational: true, step: 0.1 }, typed: '0.35',
    after: { value: '0.35', valid: false, error: true, label: 'Out of step range (0.3 - 0.4)' } },
  { name: 'a fraction forced to a fractional step', options: { rational: true, step: 0.25, forceValid: true },
    typed: '1.3', after: { value: '1.25', valid: true, error: false, label: null } },
  { name: 'a fraction where integers are asked', options: {}, typed: '2.5',
    after: { value: '2.5', valid: false, error: true, label: 'Invalid entry.' } },
  { name: 'a fraction where rationals are allowed', options: { rational: true, min: 0, max: 5 }, typed: '2.5',
    after: { value: '2.5', valid: true, error: false, label: null } },
];

test('number inputs test what is typed, and force it to the range and step only where asked', async () => {
  for (const [index, entry] of cases.entries()) {
    const state = await numberInput(`number${index}`, entry.options);
    await typeAndLeave(`number${index}`, entry.typed);
    assert.deepEqual(await state(), entry.after, entry.name);
  }
});

test('a number input tests while typing without forcing, and an owner verdict keeps the field in error', async () => {
  const state = await numberInput('typing', { min: 0, max: 100, step: 5, forceValid: true });
  const field = page.locator('#typing input');
  await field.type('37');
  assert.deepEqual(await state(), { value: '37', valid: false, error: true, label: 'Out of step range (35 - 40)' });
  await field.press('Backspace');
  await field.press('Backspace');
  await field.type('40');
  assert.deepEqual(await state(), { value: '40', valid: true, error: false, label: null });
  await page.evaluate(() => window.controls.typing.invalidate('Taken by another channel'));
  assert.deepEqual(await state(), { value: '40', valid: false, error: true, label: 'Taken by another channel' });
  await field.press('Tab');
  assert.equal((await state()).error, true, 'the owner still holds it invalid');
  await page.evaluate(() => window.controls.typing.validate());
  assert.deepEqual(await state(), { value: '40', valid: true, error: false, label: null });
  const changes = await page.evaluate(() => {
    const seen = [];
    const holder = jQuery('<div id="callbacks"></div>').appendTo('#controls');
    window.controls.callbacks = new QnNumberInput(holder, { onChange: (v) => seen.push(`change ${v}`),
                                                            onBlur: (v) => seen.push(`blur ${v}`), blurOnEnter: true });
    window.seen = seen;
    window.controls.callbacks.val('3'); // set by code: no callback
    return seen.slice();
  });
  assert.deepEqual(changes, []);
  // After the text it holds (a text field takes the caret at its start when focused by code).
  await page.locator('#callbacks input').press('End');
  await page.locator('#callbacks input').type('4');
  await page.locator('#callbacks input').press('Enter');
  assert.deepEqual(await page.evaluate(() => window.seen), ['change 34', 'blur 34']);
});

const selectState = (name) => page.evaluate((key) => {
  const control = window.controls[key];
  return { value: control.getValue(), label: control.getLabel(), prevVal: control.prevVal,
           shown: control.container.find('.select2-selection__rendered').text(),
           invalid: control.container.hasClass('error') };
}, name);

test('a selection box keeps a value missing from its list: shown as placeholder, invalid, still its value', async () => {
  await page.evaluate(() => {
    const select = jQuery('<select id="rate"></select>').appendTo('#controls');
    window.controls.rate = new QnSelect(select, { data: [{ id: '1', text: '1 Hz' }, { id: '2', text: '2 Hz' }] });
    window.controls.rate.selectValue('2');
  });
  assert.deepEqual(await selectState('rate'), { value: '2', label: '2 Hz', prevVal: null, shown: '2 Hz', invalid: false });
  await page.evaluate(() => window.controls.rate.selectValue('64'));
  assert.deepEqual(await selectState('rate'), { value: '64', label: '64', prevVal: '64', shown: '64', invalid: true });
  // Choosing a listed value makes it valid again and calls back.
  await page.evaluate(() => {
    window.picked = [];
    window.controls.rate.onChange((value) => window.picked.push(value));
  });
  await page.click('#controls .select2-selection');
  await page.click('.select2-results__option:text-is("1 Hz")');
  assert.deepEqual(await selectState('rate'), { value: '1', label: '1 Hz', prevVal: null, shown: '1 Hz', invalid: false });
  assert.deepEqual(await page.evaluate(() => window.picked), ['1']);
});

test('repopulating a selection box without its value keeps it as prevVal under its old label', async () => {
  await page.evaluate(() => {
    const select = jQuery('<select id="port"></select>').appendTo('#controls');
    window.controls.port = new QnSelect(select, { data: [{ id: 'a', text: 'Port A' }, { id: 'b', text: 'Port B' }] });
    window.controls.port.selectValue('b');
    window.controls.port.populate([{ id: 'a', text: 'Port A' }, { id: 'c', text: 'Port C' }]);
  });
  const state = await selectState('port');
  assert.deepEqual(state, { value: 'b', label: 'Port B', prevVal: 'b', shown: 'Port B', invalid: false });
  // A list that holds it again selects it again.
  await page.evaluate(() => window.controls.port.populate([{ id: 'b', text: 'Port B' }, { id: 'c', text: 'Port C' }]));
  assert.deepEqual(await selectState('port'), { value: 'b', label: 'Port B', prevVal: null, shown: 'Port B',
                                                invalid: false });
});

test('a tag box answers "empty" with no tags and takes typed tags', async () => {
  await page.evaluate(() => {
    const select = jQuery('<select id="prn" multiple></select>').appendTo('#controls');
    window.tagChanges = [];
    window.controls.prn = new QnTagSelect(select, { onChange: (items) => window.tagChanges.push(items) });
  });
  assert.equal(await page.evaluate(() => window.controls.prn.getItemList()), 'empty');
  assert.equal(await page.locator('#controls .select2-search__field').last().getAttribute('placeholder'),
               'Satellite PRN#');
  await page.evaluate(() => window.controls.prn.setSelectionData(['3', '17']));
  assert.deepEqual(await page.evaluate(() => window.controls.prn.getItemList()), ['3', '17']);
  await page.locator('#controls .select2-search__field').last().type('21,');
  await page.waitForFunction(() => window.tagChanges.length > 0);
  assert.deepEqual(await page.evaluate(() => window.controls.prn.getItemList()), ['3', '17', '21']);
});

test('an inline alert of the same kind only changes its text; another kind replaces it', async () => {
  const state = () => page.evaluate(() => Array.from(document.querySelectorAll('#alerts .inline-alert'),
                                                     (a) => [a.className, a.textContent]));
  await page.evaluate(() => {
    jQuery('<div id="alerts"></div>').appendTo('#controls');
    window.controls.alert = new InlineAlert('#alerts');
    window.controls.alert.Warning('Low battery');
    window.firstAlert = window.controls.alert.alertElement[0];
    window.controls.alert.Warning('Battery very low');
  });
  assert.deepEqual(await state(), [['inline-alert alert alert-warning', 'Battery very low']]);
  assert.ok(await page.evaluate(() => window.controls.alert.alertElement[0] === window.firstAlert));
  await page.locator('#alerts .inline-alert').waitFor({ state: 'visible' });
  await page.evaluate(() => window.controls.alert.Error('Node lost'));
  assert.deepEqual(await state(), [['inline-alert alert alert-danger', 'Node lost']]);
  assert.ok(await page.evaluate(() => !document.contains(window.firstAlert)));
  await page.evaluate(() => window.controls.alert.Info('Hidden for now', false));
  assert.equal(await page.locator('#alerts .inline-alert').isVisible(), false);
});

test('a check box calls back on clicks, and not when set by code', async () => {
  await page.evaluate(() => {
    jQuery('<div id="boxes"></div>').appendTo('#controls');
    window.boxEvents = [];
    window.controls.box = new QnCheckbox('#boxes', {
      label: 'Sample', checked: false, onCheck: () => window.boxEvents.push('check'),
      onUncheck: () => window.boxEvents.push('uncheck'), onChange: (on) => window.boxEvents.push(`change ${on}`),
    });
  });
  await page.click('#boxes label.control');
  await page.click('#boxes label.control');
  await page.evaluate(() => window.controls.box.setChecked(true));
  assert.deepEqual(await page.evaluate(() => window.boxEvents), ['check', 'change true', 'uncheck', 'change false']);
  assert.equal(await page.evaluate(() => window.controls.box.isChecked()), true);
  await page.evaluate(() => window.controls.box.disable());
  assert.equal(await page.locator('#boxes .checkbox').getAttribute('class'), 'checkbox disabled');
  await page.evaluate(() => window.controls.box.clean());
  assert.equal(await page.locator('#boxes .checkbox').count(), 0);
});

test('a date picker shows its format and calls back with timestamps; update does not call back', async () => {
  const state = await page.evaluate(() => {
    jQuery('<div id="dates"></div>').appendTo('#controls');
    window.picked = [];
    const start = NerimTimestamp.fromDate(new Date(2024, 2, 5, 14, 7, 9));
    window.controls.date = new QnDatePicker('#dates', { initDate: start, displays: true,
                                                        onChange: (s, e) => window.picked.push([s.toString(), e.toString()]) });
    const shown = document.querySelector('#dates input.qnDateTime');
    const before = { text: shown.value, readOnly: shown.readOnly };
    window.controls.date.update(NerimTimestamp.fromDate(new Date(2025, 0, 2, 3, 4, 5)));
    return { before, after: shown.value, picked: window.picked.length,
             sameEnd: window.controls.date.getEndDate().eq(window.controls.date.getStartDate()) };
  });
  assert.deepEqual(state, { before: { text: '2024/03/05 14:07:09', readOnly: true }, after: '2025/01/02 03:04:05', picked: 0,
                            sameEnd: true });
  await page.click('#dates input');
  await page.locator('.daterangepicker').first().waitFor({ state: 'visible' });
  await page.locator('.daterangepicker td.available:not(.off)', { hasText: /^10$/ }).first().click();
  await page.locator('.daterangepicker .applyBtn').first().click();
  await page.waitForFunction(() => window.picked.length === 1);
  assert.match(await page.locator('#dates input').inputValue(), /^2025\/01\/10 03:04:05$/);
});

test('the spinner fades in and out, the side bar lists sections with their widgets, the node menu marks its pick',
     async () => {
  const markup = await page.evaluate(async () => {
    jQuery('<div id="spinners"></div><div id="sidebarHolder"></div><div id="nodes"></div>').appendTo('#controls');
    const spinner = new Spinner('test-spinner').appendTo('#spinners');
    spinner.hide();
    spinner.enable(0);
    const shown = jQuery('.spinner-test-spinner').is(':visible');
    await spinner.disable(50, true);
    const result = {
      spinner: [document.querySelectorAll('.spinner-test-spinner > .test-spinner.spinnerRect > div').length, shown,
                jQuery('.spinner-test-spinner').is(':visible'), jQuery('.spinner-test-spinner').css('opacity')],
    };
    const sidebar = new Sidebar();
    jQuery('#sidebarHolder').append(sidebar.element);
    sidebar.addItems([{ id: 'general', name: 'General', widgets: [{ id: 'rate', name: 'Rate' }, { id: null, name: 'x' }] },
                      { id: 'filter', name: 'Filter' }]);
    result.sidebar = Array.from(document.querySelectorAll('#sidebar a'), (a) => [a.getAttribute('href'), a.title]);
    window.nodePicked = [];
    const device = { sensors: { 300: { name: '300', prettyName: 'Bridge 300' }, 20: { name: '20', prettyName: 'Pier 20' } } };
    window.controls.nodes = new SensorMenu('#nodes', device, (sensor) => window.nodePicked.push(sensor.name));
    window.controls.nodes.initialize();
    result.nodes = Array.from(document.querySelectorAll('#nodes ul.qn-menu li'), (li) => [li.getAttribute('key'), li.textContent]);
    return result;
  });
  assert.deepEqual(markup.spinner, [5, true, false, '1']);
  assert.deepEqual(markup.sidebar, [['#general', 'General'], ['#rate', 'Rate'], ['#filter', 'Filter']]);
  assert.deepEqual(markup.nodes, [['20', 'Pier 20'], ['300', 'Bridge 300']]);
  await page.click('#nodes li[key="300"]');
  assert.deepEqual(await page.evaluate(() => window.nodePicked), ['300']);
  assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('#nodes .active'), (e) => e.textContent)),
                   ['Bridge 300']);
  await page.evaluate(() => window.controls.nodes.refreshSensorLabel({ name: '300', prettyName: 'Bridge 300 (east)' }));
  assert.equal(await page.locator('#nodes li[key="300"]').innerText(), 'Bridge 300 (east)');
});
