// The home tab against the real backend: the repository table, creating a repository (which switches to it), a
// failing call, and the change dialog, with the desktop's folder dialog stood in for. Screenshots of the tab, the
// change dialog and a repository switch are left in the build folder's screenshots/.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { sharedApp, xdrStrings } from '../support/app.mjs';
import { repositoryTable } from '../support/homeTab.mjs';
import { outputFolder } from '../support/page.mjs';

let app;
let dialog;
let table;

before(async () => {
  app = await sharedApp();
  dialog = app.dialog;
  table = repositoryTable(app);
});

after(() => app.finish());

const requestCount = () => app.page.evaluate(() => window.__qnRequests.length);

test('the table lists the repositories; the active one has no delete icon and does not react to a click', async () => {
  const listed = await table.waitForTable(['Default Data Repository']);
  assert.deepEqual(listed, [{ name: 'Default Data Repository', active: true, missing: false, deletable: false,
                              selectable: false }]);
  await table.row('Default Data Repository').locator('td').first().click();
  assert.equal(await app.page.locator('.modal').count(), 0);
  assert.equal(await app.page.evaluate(() => Array.from(document.querySelectorAll('#data-repos_wrapper thead th'),
                                                        (th) => th.textContent).slice(0, 4).join('|')),
               'Active|Data Repo|Created|Last Used');
  await app.page.screenshot({ path: join(outputFolder(), 'home-tab.png') });
});

test('a new repository without a chosen folder goes to the default place and becomes the active one', async () => {
  const { page } = app;
  await page.evaluate(() => {
    window.__closed = 0;
    quennix.rawBytePopups.monitor = { close() { window.__closed += 1; } };
    window.__oldLocal = quennix.deviceHierarchy.local;
  });
  const mark = await requestCount();
  await page.click('#new-data-repo-btn');
  await table.modal('new-data-repo').waitFor({ state: 'visible' });
  assert.equal(await table.modal('new-data-repo').locator('.modal-title').innerText(), 'Create New Data Repository');
  assert.equal(await table.modal('new-data-repo').locator('.repo-path').innerText(), 'Default Directory');
  await page.waitForFunction(() => document.activeElement.classList.contains('repo-name-input'));

  // A cancelled folder dialog leaves the path as it was.
  dialog.answer('');
  await table.modal('new-data-repo').locator('.repo-browse').click();
  await page.waitForFunction(() => window.__qnRequests.some((r) => r.route === 'folderPickerDialog' && r.answered));
  assert.equal(await table.modal('new-data-repo').locator('.repo-path').innerText(), 'Default Directory');
  assert.deepEqual(dialog.asked().slice(0, 4), ['--file-selection', '--directory',
                                                '--title=Choose the Data Repository Root Directory',
                                                '--ok-label=Use as Root Directory']);

  await table.modal('new-data-repo').locator('.repo-name-input').fill('Second');
  await table.confirmAndClose('new-data-repo');
  await table.waitForTable(['Second', 'Default Data Repository']);
  await page.waitForFunction(() => quennix.deviceMenu.updateTimeout !== null);
  await page.screenshot({ path: join(outputFolder(), 'home-tab-repository-switch.png') });

  const sent = await table.requestsSince(mark);
  const order = sent.map((r) => `${r.method} ${r.route}`);
  const create = sent.find((r) => r.method === 'PUT' && r.route === 'dataRepo');
  assert.deepEqual(xdrStrings(create.body), ['Second', '<:>Default<:>']);
  const at = (route, from = 0) => order.indexOf(route, from);
  const switched = at('POST dataRepo');
  assert.ok(at('PUT dataRepo') < at('POST dashboardState'), order.join(', '));
  assert.ok(at('POST dashboardState') < at('POST deviceHierarchyState'), order.join(', '));
  assert.ok(at('POST deviceHierarchyState') < switched, 'the state is saved into the old repository first');
  const init = at('POST devices/local/init', switched);
  assert.ok(init > switched, 'the new repository is initialised');
  assert.equal(sent[init].status, 201);
  for (const route of ['GET dataRepos', 'GET devices/local/basestations/', 'GET deviceHierarchyState',
                       'GET dashboardState']) {
    assert.ok(at(route, init) > init, `${route} after the initialisation: ${order.join(', ')}`);
  }
  assert.equal(await page.evaluate(() => window.__closed), 1, 'the pop-out was closed');
  assert.deepEqual(await page.evaluate(() => Object.keys(quennix.rawBytePopups)), []);
  assert.ok(await page.evaluate(() => quennix.deviceHierarchy.local !== window.__oldLocal), 'a new local device');
  assert.ok(existsSync(join(app.dataFolder, 'Second', 'dataRepo.db')));
});

test('a failing call shows "Data Repo Failure" for 5 s and leaves the dialog open', async () => {
  app.expectPageErrors({ match: /^console error: QuennixError: Invalid XDR Data: Requested data repository path/,
                        reason: 'the test makes the repository call fail with a folder that is in the way' });
  const { page } = app;
  // A folder no repository lists, where the new one would go.
  const inTheWay = join(app.dataFolder, 'In the way');
  mkdirSync(inTheWay);
  writeFileSync(join(inTheWay, 'notes.txt'), 'kept');
  await page.evaluate(() => {
    window.__notices = [];
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (node.classList && node.classList.contains('gritter-item-wrapper')) {
            window.__notices.push({ node, text: node.innerText, shown: performance.now(), gone: null });
          }
        }
        for (const node of record.removedNodes) {
          const notice = window.__notices.find((n) => n.node === node);
          if (notice) notice.gone = performance.now();
        }
      }
    }).observe(document.body, { childList: true, subtree: true });
  });
  await page.click('#new-data-repo-btn');
  await table.modal('new-data-repo').waitFor({ state: 'visible' });
  await table.modal('new-data-repo').locator('.repo-name-input').fill('In the way');
  await table.modal('new-data-repo').locator('.modal-confirm').click();
  await page.waitForFunction(() => window.__notices.length > 0);
  const notice = await page.evaluate(() => ({ text: window.__notices[0].text }));
  assert.match(notice.text, /Data Repo Failure/);
  assert.match(notice.text, /Requested data repository path \(.*\/In the way\) already exists\./);
  assert.ok(await table.modal('new-data-repo').isVisible());
  await page.waitForFunction(() => !document.querySelector('.new-data-repo .modal-cancel').disabled);
  await page.waitForFunction(() => window.__notices[0].gone !== null, null, { timeout: 20000 });
  const shownFor = await page.evaluate(() => window.__notices[0].gone - window.__notices[0].shown);
  assert.ok(shownFor >= 5000, `shown for ${shownFor} ms`);
  await table.modal('new-data-repo').locator('.modal-cancel').click();
  await table.modal('new-data-repo').waitFor({ state: 'detached' });
  await table.waitForTable(['Second', 'Default Data Repository']);
  rmSync(inTheWay, { recursive: true });
});

test('the change dialog makes another repository active again', async () => {
  await table.row('Default Data Repository').locator('td.repo-select').click();
  await table.modal('change-data-repo').waitFor({ state: 'visible' });
  await app.page.screenshot({ path: join(outputFolder(), 'home-tab-change-dialog.png') });
  const texts = await table.modal('change-data-repo').evaluate((m) => ({
    title: m.querySelector('.modal-title').textContent,
    body: m.querySelector('.modal-body').innerText,
    buttons: [m.querySelector('.modal-cancel').textContent, m.querySelector('.modal-confirm').textContent],
  }));
  assert.equal(texts.title, 'Change Active Data Repository');
  assert.match(texts.body, /A Data Repository consists of your Device List, Dashboards, and Sensor data\./);
  assert.match(texts.body, /Are you sure you wish to continue\?/);
  assert.deepEqual(texts.buttons, ['No, Cancel', 'Yes, Change Data Repositories']);
  await table.confirmAndClose('change-data-repo');
  await table.waitForTable(['Default Data Repository', 'Second']);
});

test('a name is taken without blanks at either end: an empty or a listed one is refused in the dialog', async () => {
  const { page } = app;
  const cases = [
    ['new-data-repo', '#new-data-repo-btn', ' Default Data Repository', 'A data repository named Default Data Repository already exists.'],
    ['new-data-repo', '#new-data-repo-btn', 'Second\u00a0 ', 'A data repository named Second already exists.'],
    ['new-data-repo', '#new-data-repo-btn', '   ', 'A data repository name is required.'],
    ['import-data-repo', '#import-data-repo-btn', '', 'A data repository name is required.'],
    ['import-data-repo', '#import-data-repo-btn', '\tSecond', 'A data repository named Second already exists.'],
  ];
  for (const [kind, button, name, message] of cases) {
    const modal = table.modal(kind);
    await page.click(button);
    await modal.waitFor({ state: 'visible' });
    const mark = await requestCount();
    await modal.locator('.repo-name-input').fill(name);
    await modal.locator('.modal-confirm').click();
    const error = modal.locator('label.error');
    await error.waitFor({ state: 'visible' });
    assert.equal(await error.innerText(), message, JSON.stringify(name));
    assert.ok(await modal.locator('.repo-name-input').evaluate((input) => input.classList.contains('error')));
    await page.waitForFunction((selector) => !document.querySelector(selector).disabled, `.${kind} .modal-cancel`);
    assert.deepEqual((await table.requestsSince(mark)).filter((r) => r.method === 'PUT'), [], JSON.stringify(name));
    // Typing again takes the verdict away until the next confirm.
    await modal.locator('.repo-name-input').press('End');
    await modal.locator('.repo-name-input').type('x');
    await error.waitFor({ state: 'hidden' });
    await modal.locator('.modal-cancel').click();
    await modal.waitFor({ state: 'detached' });
  }
  await table.waitForTable(['Default Data Repository', 'Second']);
});
