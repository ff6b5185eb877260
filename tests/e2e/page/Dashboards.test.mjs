// The Data tab in the program's page: dashboards driven through their controls and kept across a reload, the
// dashboard document's rules (ids, bad text, locks, one save for quick changes, widgets that cannot be built, the
// WebGL limit, registry indices of streaming widgets), the side bar's width, the channel tree and the export
// dialog. Widgets are small stand-ins of the page's widget base class under the type keys the factory knows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp, xdrBytes } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';

let app;

before(async () => {
  app = await sharedApp();
  // Two tests graph a channel of a stand-in sensor; the graph's fetch for it is refused whenever it comes.
  app.expectPageErrors({ match: /^console error: QuennixError: A Sensor name was used that doesn't exist \(Sensor: stand-in\)/,
                        reason: 'a widget shows a stand-in channel of a sensor the backend does not have' });
});

after(async () => {
  await app?.stub({});
  await app?.finish();
});

// Stand-in widgets: "Notes" takes no channel, "NerimGraph" (GraphTimeSeries) one, and takes a WebGL slot.
function defineWidgets() {
  return app.page.evaluate(() => {
    if (window.__testWidgets) return;
    window.__testWidgets = true;
    class TestWidget extends DataWidget {
      constructor(index, grid, gridster, placement, key) {
        super(index, grid, gridster, placement, quennix.widgetTypes[key]);
        this.received = [];
        this.note = null;
      }
      jsonHandler(globalId, points) { this.received.push(points); }
      toJSON() { return { ...super.toJSON(), note: this.note }; }
      restoreJSON(data) {
        this.note = data ? data.note : null;
        return super.restoreJSON(data);
      }
    }
    window.Notes = class extends TestWidget {
      constructor(index, grid, gridster, placement) { super(index, grid, gridster, placement, 'Notes'); }
      get maxStreams() { return 0; }
    };
    window.GraphTimeSeries = class extends TestWidget {
      constructor(index, grid, gridster, placement) {
        super(index, grid, gridster, placement, 'NerimGraph');
        this.configured = [];
      }
      get configFormat() {
        return { range: { label: 'Range', disable: { id: 'auto', label: 'Automatic' },
                          elements: [{ id: 'max', label: 'Maximum', type: 'number', min: 0, max: 10, unit: 'g' }] } };
      }
      configure(config) {
        this.configured.push(config);
        if (config.max > 5) return { valid: false, errors: { max: 'above 5' } };
        return super.configure(config);
      }
    };
  });
}

const dashNames = () => app.page.evaluate(() => Array.from(quennix.dataWidgetArea.dashMap.values(), (d) => d.name));
const shownName = () => app.page.locator('#dashboardDropdownBtn .selector-label').innerText();
const dashItem = (name) => app.page.locator('#dashboard-list > li.dash-item', {
  has: app.page.locator('.dash-name', { hasText: new RegExp(`^${name}$`) }) });

async function openList() {
  if (!(await app.page.locator('#dashboard-selector').evaluate((e) => e.classList.contains('open')))) {
    await app.page.click('#dashboardDropdownBtn');
  }
  await app.page.locator('#dashboard-list').waitFor({ state: 'visible' });
}

async function dialogChoice(title, button) {
  const dialog = app.page.locator('.dashboard-dialog', { has: app.page.locator('.modal-title', { hasText: title }) });
  await dialog.waitFor({ state: 'visible' });
  const text = await dialog.locator('.modal-body').innerText();
  await dialog.locator('.modal-footer button', { hasText: button }).click();
  await dialog.waitFor({ state: 'detached' });
  return text;
}

const widgetCount = () => app.page.locator('#dashboard_content .dashboard-panel .data-widget').count();

async function addWidget(key) {
  await app.page.click('#addWidgetBtn');
  await app.page.locator(`.data-widget-selector .widget-selector-item[data-widget-type="${key}"]`).click();
}

test('dashboards are added, renamed, duplicated, locked, reverted and deleted through their controls, and kept', async () => {
  const { page } = app;
  await defineWidgets();
  await page.click('#data-link', { noWaitAfter: true });
  await page.locator('#dashboard_content').waitFor({ state: 'visible' });
  assert.deepEqual(await dashNames(), ['Dashboard 1']);
  assert.equal(await shownName(), 'Dashboard 1');

  await openList();
  await page.click('#addDashboardBtn');
  await eventually(async () => (await shownName()) === 'Dashboard 2');
  await openList();
  await dashItem('Dashboard 2').locator('.dash-rename').click();
  await page.locator('#dashboard-list input.dash-name-input').fill('  Plant\n');
  await page.locator('#dashboard-list input.dash-name-input').press('Enter');
  assert.equal(await shownName(), 'Plant');

  await addWidget('Notes');
  await eventually(async () => (await widgetCount()) === 1);
  assert.equal(await page.locator('.data-widget').first().getAttribute('data-widget-type'), 'Notes');
  assert.equal(await page.locator('.data-widget .widget-task[data-task="close"]').first().getAttribute('title'), 'Close');
  await openList();
  await dashItem('Plant').locator('.dash-duplicate').click();
  await eventually(async () => (await shownName()) === 'Plant-copy' && (await widgetCount()) === 1);
  assert.deepEqual(await dashNames(), ['Dashboard 1', 'Plant', 'Plant-copy']);

  // Locked: a new widget is pending and offers a revert; the saved document keeps the grid of before the lock.
  await page.click('#dashLockBtn');
  assert.equal(await page.locator('#dashLockBtn').getAttribute('title'), 'Dashboard changes WILL NOT be saved.');
  await addWidget('Notes');
  await eventually(async () => (await widgetCount()) === 2);
  assert.equal(await page.locator('.data-widget.pending-save').count(), 1);
  await page.locator('#dashRevertBtn').waitFor({ state: 'visible' });
  const saved = await page.evaluate(() => quennix.dataWidgetArea.toJSON());
  assert.equal(Object.keys(saved.dashes[2].grid.widgets).length, 1, 'the pre-lock grid is saved');
  await page.click('#dashRevertBtn');
  assert.equal(await dialogChoice('Revert Pending Changes?', 'Revert'),
               'All changes to Plant-copy will be reverted. Do you wish to continue?');
  await eventually(async () => (await widgetCount()) === 1 &&
    !(await page.locator('.dashboard-panel .spinnerRect-text').isVisible()), 30000);
  await page.click('#dashLockBtn');
  assert.equal(await page.locator('#dashLockBtn').getAttribute('title'), 'Dashboard changes WILL be saved.');

  await openList();
  await dashItem('Plant-copy').locator('.dash-delete').click();
  await dialogChoice('Delete Dashboard', 'Delete');
  await eventually(async () => (await shownName()) === 'Dashboard 1');
  await openList();
  await dashItem('Plant').locator('.dash-name').click();
  await eventually(async () => (await shownName()) === 'Plant');

  await page.evaluate(() => quennix.api_setDashboardState());
  await app.reload();
  assert.deepEqual(await dashNames(), ['Dashboard 1', 'Plant']);
  assert.equal(await shownName(), 'Plant');
  const document = await page.evaluate(() => quennix.dataWidgetArea.toJSON());
  assert.deepEqual(document.dashes.map((d) => d.id), ['dash1', 'dash2']);
  assert.equal(document.activeId, 'dash2');
});

test('dashboard documents: bad text, ids renumbered, unknown widgets skipped, one save for quick changes, WebGL limit', async () => {
  app.expectPageErrors({ match: /^console error: SyntaxError: Unexpected end of JSON input/,
                        reason: 'the test stores a dashboard document that is no JSON' },
                       { match: /^console error: Widget NoSuchWidget could not be built/,
                        reason: 'the test stores a dashboard with a widget of no known type' });
  const { page } = app;
  await app.stub({ 'GET dashboardState': { status: 200, bytes: xdrBytes.string('{"dashes": [') } });
  await app.reload();
  await app.stub({});
  assert.deepEqual(await dashNames(), ['Dashboard 1'], 'text that is no JSON gives one empty dashboard');
  await defineWidgets();
  const result = await page.evaluate(async () => {
    const area = quennix.dataWidgetArea;
    const grid = (types) => ({
      gridster: types.map((type, i) => ({ index: i * 2, col: 1 + i * 8, row: 1, size_x: 8, size_y: 6 })),
      widgets: Object.fromEntries(types.map((type, i) => [i * 2, { type, data: { note: `n${i}` } }])),
    });
    await area.fromJSON({ dashes: [{ id: 'dash7', name: 'A', grid: grid(['Notes']) },
                                   { id: 'dash3', name: 'B', grid: grid(['NoSuchWidget', 'Notes']) }],
                          activeId: 'dash3' });
    const shown = area.activeDash;
    const widgets = Object.values(shown.grid.dataWidgets);
    return { ids: Array.from(area.dashMap.keys()), active: area.activeId, count: widgets.length,
             indices: widgets.map((w) => w.index), note: widgets[0].note,
             saved: area.toJSON().dashes[1].grid };
  });
  assert.deepEqual(result.ids, ['dash1', 'dash2']);
  assert.equal(result.active, 'dash2');
  assert.equal(result.count, 1, 'the unknown type is skipped');
  assert.deepEqual(result.indices, [0]);
  assert.equal(result.note, 'n1');
  assert.deepEqual(Object.values(result.saved.widgets).map((w) => w.type), ['Notes']);

  // Three changes at once give one save.
  const posts = () => page.evaluate(() => window.__qnRequests.filter((r) => r.method === 'POST' &&
                                                                     r.route === 'dashboardState').length);
  const before = await posts();
  await page.evaluate(() => {
    const area = quennix.dataWidgetArea;
    area.renameDash('dash1', 'One');
    area.renameDash('dash1', 'Two');
    area.renameDash('dash1', 'Three');
  });
  await eventually(async () => (await posts()) > before, 30000);
  assert.equal(await posts(), before + 1);
  assert.equal(await page.evaluate(() => quennix.saveDashboardTimeout), null, 'no save is still due');

  // The seventeenth WebGL widget is refused with a notice.
  const built = await page.evaluate(() => {
    const grid = quennix.dataWidgetArea.activeDash.grid;
    const widgets = [];
    for (let i = 0; i < 17; ++i) widgets.push(grid.addWidgetByKey('NerimGraph'));
    return widgets.filter((w) => w).length;
  });
  assert.equal(built, 16);
  const notice = page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: 'Maximum Graphing Widgets' }) });
  await notice.waitFor({ state: 'visible' });
  assert.match(await notice.innerText(), /Only 16 graphs are allowed on a single dashboard\./);
  await page.evaluate(() => {
    jQuery('#gritter-notice-wrapper').remove();
    quennix.dataWidgetArea.createDash('Fresh', true);
    return quennix.dataWidgetArea.loading;
  });
  assert.equal(await page.evaluate(() => quennix.webglSemaphore), 16, 'hiding a dashboard gives its slots back');
});

test('a streaming widget that moves down the registry keeps getting its stream\'s pushes', async () => {
  const { page } = app;
  await defineWidgets();
  const result = await page.evaluate(async () => {
    const local = quennix.deviceHierarchy.local;
    const sensor = new Sensor('stand-in', local);
    const channel = sensor.addChannelInfo({ name: 'ch1' });
    const stream = sensor.addStreamInfo('ch1', { type: 'timeseries', hasData: true, units: [] });
    local.sensors['stand-in'] = sensor;
    const grid = quennix.dataWidgetArea.activeDash.grid;
    const widgets = [];
    for (let i = 0; i < 4; ++i) widgets.push(grid.addWidgetByKey('NerimGraph'));
    const first = quennix.dataWidgetRepo.indexOf(widgets[0]);
    widgets[3].addChannel(channel);
    const before = widgets[3].repoIndex;
    grid.removeWidget(widgets[1].index);
    stream.jsonHandler({ units: [], timeseries: [{ timestamp: { msw: 0, lsw: 5 }, value: 2, valid: 1 }] });
    // A push of the channel's other stream moves the widget to it.
    const histogram = sensor.addStreamInfo('ch1', { type: 'histogram', hasData: true });
    const followed = DataWidget.prototype.jsonHandler.call(widgets[3], histogram.globalId) === histogram &&
                     widgets[3].streams[0] === histogram;
    const unknown = DataWidget.prototype.jsonHandler.call(widgets[2], histogram.globalId);
    delete local.sensors['stand-in'];
    let refused = null;
    try {
      widgets[0].setRepoIndex(1.5);
    } catch (error) {
      refused = error.message;
    }
    return { followed, unknown, refused, first, before, after: widgets[3].repoIndex, watching: Array.from(stream.streamingDWs),
             received: widgets[3].received.length, value: widgets[3].received[0] && widgets[3].received[0][0].value };
  });
  assert.ok(result.followed, 'the widget follows its channel to the stream that pushed');
  assert.equal(result.unknown, null);
  assert.equal(result.refused, 'repoIndex is a required parameter and must be an integer Number');
  assert.equal(result.before - result.first, 3);
  assert.equal(result.after, result.before - 1);
  assert.deepEqual(result.watching, [result.after]);
  assert.equal(result.received, 1);
  assert.equal(result.value, 2);
});

test('the settings panel shows the title and the groups, reports values in range and marks refused ones', async () => {
  const { page } = app;
  await defineWidgets();
  // The reloads before may bring back another tab: the tab setting is saved a moment after the click.
  await page.click('#data-link', { noWaitAfter: true });
  await page.evaluate(() => quennix.dataWidgetArea.activeDash.grid.addWidgetByKey('NerimGraph'));
  await page.click('#widget_controls_selector a[href="#settings-selector"]');
  const panel = page.locator('#settings-selector');
  await panel.locator('.config-element[data-config-id="title"]').waitFor({ state: 'visible' });
  assert.equal(await panel.locator('.config-element[data-config-id="title"] label').innerText(), 'Title');
  assert.equal(await panel.locator('.config-group-label').innerText(), 'Range');
  const max = panel.locator('.config-element[data-config-id="max"]');
  const configured = () => page.evaluate(() => {
    const grid = quennix.dataWidgetArea.activeDash.grid;
    return grid.dataWidgets[grid.activeWidget].configured.map((c) => c.max);
  });
  await max.locator('input').fill('20');
  await max.locator('input').press('Tab');
  assert.deepEqual(await configured(), [], 'a value out of range is not reported');
  assert.ok(await max.evaluate((e) => e.classList.contains('has-error')));
  await max.locator('input').fill('7');
  await max.locator('input').press('Tab');
  assert.deepEqual(await configured(), [7]);
  assert.ok(await max.evaluate((e) => e.classList.contains('has-error')), 'refused by the widget');
  await max.locator('input').fill('3');
  await max.locator('input').press('Tab');
  assert.deepEqual(await configured(), [7, 3]);
  assert.ok(!(await max.evaluate((e) => e.classList.contains('has-error'))));
  await panel.locator('.config-element[data-config-id="auto"] button').click();
  assert.ok(await max.locator('input').isDisabled(), 'the group toggle disables the group');
  await page.click('#widget_controls_selector a[href="#channel-selector"]');
});

test('the side bar\'s width snaps at the narrow end and stops at the wide end', async () => {
  const widths = await app.page.evaluate(() => [252, 600, 400, 255, 256, 550]
    .map((width) => quennix.dataWidgetArea.setSidebarWidth(width)));
  assert.deepEqual(widths, [250, 550, 400, 250, 256, 550]);
  assert.equal(await app.page.locator('#section_data > aside.left-side').evaluate((e) => e.style.width), '550px');
});

test('channel tree: one-channel widgets replace their channel, no-channel widgets ignore clicks, nested folders, marks', async () => {
  const { page } = app;
  const result = await page.evaluate(() => {
    const local = quennix.deviceHierarchy.local;
    const sensor = new Sensor('imu', local);
    sensor.label = 'My <b>IMU</b>';
    for (const name of ['ch1', 'ch2', 'gnss1_latitude', 'ch1_rms']) {
      sensor.addChannelInfo({ name });
      sensor.addStreamInfo(name, { type: 'timeseries', hasData: true, units: [] });
    }
    local.sensors.imu = sensor;
    const element = jQuery('<div id="scratch-tree"></div>').appendTo('body');
    const calls = [];
    const tree = new ChannelTree(element);
    const click = (key) => element.find('li.tree-node').filter((i, n) => n.getAttribute('data-key') === key)
      .children('.tree-line').children('.tree-title').trigger('click');
    tree.buildTree(['timeseries'], (c) => calls.push(`+${c.name}`), (c) => calls.push(`-${c.name}`), 1);
    click('localimuch1');
    click('localimuch2');
    element.find('.tree-line').first().trigger('click'); // beside the title: nothing
    const selected = Array.from(tree.selected);
    const latitude = element.find('li.tree-node').filter((i, n) => n.getAttribute('data-key') === 'localimugnss1_latitude');
    const folder = latitude.parents('li.tree-folder').first();
    const sensorTitle = element.find('li[data-kind="sensor"] > .tree-line > .tree-title').first();
    const marks = () => element.find('.active-dot').map((i, dot) => jQuery(dot).closest('li.tree-node').attr('data-key'))
      .get().sort();
    tree.addActiveSensor('local', 'imu');
    tree.addActiveChannel('local', 'imu', 'gnss1_latitude');
    tree.addActiveChannel('local', 'imu', 'ch1_rms');
    tree.refreshActiveNodes();
    const first = marks();
    tree.addActiveChannel('local', 'imu', 'ch2');
    tree.refreshActiveNodes();
    const second = marks();
    tree.buildTree(['timeseries'], (c) => calls.push(`+${c.name}`), (c) => calls.push(`-${c.name}`), 0);
    click('localimuch1');
    tree.clean();
    element.remove();
    delete local.sensors.imu;
    return { calls, selected, folderKey: folder.attr('data-key'),
             folderTitle: folder.children('.tree-line').children('.tree-title').text(),
             latitudeTitle: latitude.children('.tree-line').children('.tree-title').text(),
             sensorTitle: sensorTitle.text(), sensorHtml: sensorTitle.html(), first, second };
  });
  assert.deepEqual(result.calls, ['+ch1', '-ch1', '+ch2'], 'the second channel replaces the first; none at 0');
  assert.deepEqual(result.selected, ['localimuch2']);
  assert.equal(result.folderKey, 'local/imu/gnss1');
  assert.equal(result.folderTitle, 'GNSS 1');
  assert.equal(result.latitudeTitle, 'Latitude');
  assert.equal(result.sensorTitle, 'My <b>IMU</b>', 'names are text');
  assert.deepEqual(result.first, ['local/imu', 'local/imu/derived', 'local/imu/gnss1', 'localimuch1_rms',
                                  'localimugnss1_latitude']);
  assert.deepEqual(result.second, ['localimuch2']);
});

// A status record of the export route: status, start, end and current time (nanoseconds), file size.
function statusRecord(status, start, end, current) {
  const time = (value) => [...xdrBytes.uint(Math.floor(value / 2 ** 32)), ...xdrBytes.uint(value % 2 ** 32)];
  return [...xdrBytes.uint(status), ...time(start), ...time(end), ...time(current), 0, 0, 0, 0, 0, 0, 0, 0];
}

test('export dialog: progress, every status, cancel and close send DELETE, no streams fail', async () => {
  const { page } = app;
  const route = 'devices/local/exportCSV';
  await app.stub({
    [`POST ${route}`]: { status: 200, bytes: statusRecord(3, 1000, 3000, 2000) },
    [`GET ${route}`]: { status: 200, bytes: statusRecord(3, 1000, 3000, 2000) },
    [`DELETE ${route}`]: { status: 200, bytes: statusRecord(1, 1000, 3000, 2000) },
  });
  await app.reload();
  const result = await page.evaluate(async () => {
    const local = quennix.deviceHierarchy.local;
    const sensor = new Sensor('imu', local);
    sensor.addChannelInfo({ name: 'ch1' });
    const stream = sensor.addStreamInfo('ch1', { type: 'timeseries', hasData: true, units: [] });
    const width = (modal) => modal.progressBar[0].style.width;
    const start = new NerimTimestamp(1000);
    const end = new NerimTimestamp(3000);
    const statuses = {};
    const probe = new DataExportModal([stream], start, end).show();
    probe.filePath = '/tmp/folder/probe.csv';
    probe.fileName = 'probe.csv';
    for (const status of [3, 4, 1, 2, 0, 5]) {
      try {
        probe.handleStatus({ status, startTime: start, endTime: end, currentTime: new NerimTimestamp(1500) });
        statuses[status] = width(probe);
      } catch (error) {
        statuses[status] = error.message;
      }
      probe.exporting = false;
    }
    probe.close();

    const deletes = () => window.__qnRequests.filter((r) => r.method === 'DELETE' && r.route.endsWith('exportCSV')).length;
    const modal = new DataExportModal([stream], start, end).show();
    await modal.startExport('/tmp/folder/data.csv');
    const halfway = width(modal);
    const cancelButton = modal.exportButton.text();
    await modal.cancel();
    const afterCancel = { deletes: deletes(), exporting: modal.exporting, button: modal.exportButton.text(),
                          polling: modal.pollTimer !== null, danger: modal.progressBar.hasClass('progress-bar-danger') };
    await modal.startExport('/tmp/folder/data.csv');
    modal.close();
    const empty = new DataExportModal([], start, end).show();
    const posts = window.__qnRequests.filter((r) => r.method === 'POST' && r.route.endsWith('exportCSV')).length;
    await empty.startExport('/tmp/folder/none.csv');
    empty.close();
    return { statuses, halfway, cancelButton, afterCancel, fileName: modal.fileName,
             posts: window.__qnRequests.filter((r) => r.method === 'POST' && r.route.endsWith('exportCSV')).length - posts };
  });
  assert.deepEqual(result.statuses, { 3: '25%', 4: '25%', 1: '25%', 2: '25%', 0: '100%',
                                      5: 'unexpected StatefulStatus value:5' });
  assert.equal(result.halfway, '50%');
  assert.equal(result.cancelButton, 'Cancel');
  assert.deepEqual(result.afterCancel, { deletes: 1, exporting: false, button: 'Export', polling: false, danger: true });
  assert.equal(result.fileName, 'data.csv', 'the name after the last "/"');
  assert.equal(result.posts, 0, 'nothing is sent without streams');
  await eventually(() => page.evaluate(() => window.__qnRequests.filter((r) => r.method === 'DELETE' &&
                                                                        r.route.endsWith('exportCSV')).length === 2));
  const failed = page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: 'CSV Export Failed' }),
                                                hasText: 'No channels are active to be exported.' });
  await failed.waitFor({ state: 'visible' });
  await app.stub({});
});
