// The home tab's other dialogs against the real backend: importing a repository folder (and a damaged one), finding
// a repository that was moved, deleting one, and a repository whose removal is under way.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, existsSync, mkdtempSync, renameSync, rmSync, truncateSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp, xdrBytes } from '../support/app.mjs';
import { noticeText } from '../support/devices.mjs';
import { repositoryTable } from '../support/homeTab.mjs';
import { eventually } from '../support/program.mjs';

let app;
let dialog;
let table;
let elsewhere; // folders outside the program's own
let defaultRepository;

before(async () => {
  elsewhere = mkdtempSync(join(tmpdir(), 'quennix-repos-'));
  app = await sharedApp();
  dialog = app.dialog;
  table = repositoryTable(app);
  // A second repository that has been used once (so that its folder holds a repository), the default one active.
  defaultRepository = await app.page.evaluate(async () => {
    const defaultId = await quennix.api_getDataRepo();
    await quennix.homeTab.makeDataRepoActive(await quennix.api_createDataRepo('Second', '<:>Default<:>'));
    await quennix.homeTab.makeDataRepoActive(defaultId);
    return defaultId;
  });
  await table.waitForTable(['Default Data Repository', 'Second']);
});

after(async () => {
  // The imported repository in use is left first: its folder goes with the others, and the program would say so.
  await app.page.evaluate((id) => quennix.homeTab.makeDataRepoActive(id), defaultRepository);
  await app.finish();
  rmSync(elsewhere, { recursive: true, force: true });
});

test('importing a repository folder names it after the folder and makes it active', async () => {
  const copied = join(elsewhere, 'Copied');
  cpSync(join(app.dataFolder, 'Second'), copied, { recursive: true });
  dialog.answer(copied);
  await app.page.click('#import-data-repo-btn');
  await table.modal('import-data-repo').waitFor({ state: 'visible' });
  assert.equal(await table.modal('import-data-repo').locator('.modal-title').innerText(), 'Import Data Repository');
  await table.modal('import-data-repo').locator('.repo-browse').click();
  await app.page.waitForFunction(() => document.querySelector('.import-data-repo .repo-name-input').value === 'Copied');
  assert.equal(await table.modal('import-data-repo').locator('.repo-path').innerText(), copied);
  assert.deepEqual(dialog.asked().slice(2, 4), ['--title=Import Data Repo', '--ok-label=Import']);
  await table.confirmAndClose('import-data-repo');
  await table.waitForTable(['Copied', 'Default Data Repository', 'Second']);
});

test('importing a folder whose database is damaged says which file and what to do, and lists nothing', async () => {
  app.expectPageErrors({
    match: /^console error: QuennixError: A filesystem operation failed: Quennix cannot use the data repository /,
    reason: 'the test imports a folder whose database is cut short',
  });
  const broken = join(elsewhere, 'Broken');
  cpSync(join(app.dataFolder, 'Second'), broken, { recursive: true });
  const file = join(broken, 'dataRepo.db');
  truncateSync(file, 100);
  dialog.answer(broken);
  await app.page.click('#import-data-repo-btn');
  const modal = table.modal('import-data-repo');
  await modal.waitFor({ state: 'visible' });
  await modal.locator('.repo-browse').click();
  await app.page.waitForFunction(() => document.querySelector('.import-data-repo .repo-name-input').value === 'Broken');
  try {
    await modal.locator('.modal-confirm').click();
    const notice = await noticeText(app.page, 'Data Repo Failure');
    assert.ok(notice.includes(`Quennix cannot use the data repository database ${file}: the file is damaged (database ` +
                              'disk image is malformed). To go on, put back a copy of the file from a backup, or ' +
                              'choose another folder.'), notice);
  } finally {
    // The dialog stays open after a failure, for the user to choose again: closed here, as the user would.
    await app.page.waitForFunction(() => !document.querySelector('.import-data-repo .modal-cancel').disabled);
    await modal.locator('.modal-cancel').click();
    await modal.waitFor({ state: 'detached' });
  }
  await table.waitForTable(['Copied', 'Default Data Repository', 'Second']);
});

test('a moved repository is listed as missing and found again at its new place', async () => {
  const moved = join(elsewhere, 'SecondMoved');
  renameSync(join(app.dataFolder, 'Second'), moved);
  // Showing the tab again reads the list again.
  await app.page.click('#devices-link', { noWaitAfter: true });
  await app.page.click('#home-link', { noWaitAfter: true });
  await eventually(async () => (await table.rows()).some((r) => r.name === 'Second' && r.missing));
  dialog.answer(moved);
  await table.row('Second').locator('td.repo-select').click();
  const find = table.modal('find-data-repo');
  await find.waitFor({ state: 'visible' });
  assert.equal(await find.locator('.modal-title').innerText(), 'Find Data Repository');
  const texts = await find.locator('.modal-body').textContent();
  assert.match(texts, /The known path for this repository is no longer available\. {2}If the repository has moved/);
  // Nothing here converts a repository of another version.
  assert.match(texts, /A repository made by another version of Quennix is not converted by this one: open it with that /);
  assert.doesNotMatch(texts, /installer/i);
  await find.locator('.repo-browse').click();
  await app.page.waitForFunction((path) => document.querySelector('.find-data-repo .repo-path').textContent === path, moved);
  assert.deepEqual(dialog.asked().slice(2, 4), ['--title=Find Missing Data Repo', '--ok-label=Update Repo location']);
  await table.confirmAndClose('find-data-repo');
  await eventually(async () => (await table.rows()).some((r) => r.name === 'Second' && !r.missing));
});

test('deleting asks for the confirmation box first, then the repository leaves the list', async () => {
  await table.row('Second').locator('.repo-delete').click();
  const dialogBox = table.modal('delete-data-repo');
  await dialogBox.waitFor({ state: 'visible' });
  assert.match(await dialogBox.locator('.modal-body').innerText(),
               /Warning: You are about to delete the following Data Repository:\s+Second\s+This operation cannot be undone/);
  const confirm = dialogBox.locator('.modal-confirm');
  assert.equal(await confirm.isDisabled(), true);
  await dialogBox.locator('.checkbox label').click();
  assert.equal(await confirm.isDisabled(), false);
  await dialogBox.locator('.checkbox label').click();
  assert.equal(await confirm.isDisabled(), true);
  await dialogBox.locator('.checkbox label').click();
  assert.equal((await confirm.innerText()).trim(), 'Delete this Data Repository');
  await table.confirmAndClose('delete-data-repo');
  await table.waitForTable(['Copied', 'Default Data Repository']);
  await eventually(() => !existsSync(join(elsewhere, 'SecondMoved', 'dataRepo.db')));
});

// An XDR repository record as the dataRepos route writes it.
function repository(id, name, toDelete) {
  const { uint, string } = xdrBytes;
  return [...uint(id), ...string(name), ...string(`/somewhere/${name}`), ...uint(1700000000), ...uint(1700000000),
          ...uint(toDelete), ...uint(0)];
}

test('a repository whose removal is under way is not listed', async () => {
  const current = await app.page.evaluate(() => quennix.api_getDataRepo());
  const list = [0, 0, 0, 2, ...repository(current, 'Kept', 0), ...repository(current + 100, 'Going', 1)];
  await app.stub({ 'GET dataRepos': { status: 200, bytes: list } });
  try {
    await app.reload();
    await table.waitForTable(['Kept']);
  } finally {
    await app.stub({});
  }
});
