// Switching from the home tab to a repository whose database is damaged ends the program, as a start on it does,
// with the file named and what the user can do. The program ends, so the file starts one of its own.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, truncateSync } from 'node:fs';
import { join } from 'node:path';
import { startApp } from '../support/app.mjs';
import { repositoryTable } from '../support/homeTab.mjs';
import { limits, within } from '../support/program.mjs';

let app;

before(async () => (app = await startApp()));

after(() => app.finish());

test('switching to a repository whose database is damaged ends the program, naming the file and what to do',
     async () => {
  app.expectPageErrors({
    match: /^console error: (Database Failure in DeviceRepo::|Quennix cannot use the data repository database )/,
    reason: 'the failure goes to the log, which the page shows as well while it still lives',
  });
  const table = repositoryTable(app);
  // A second repository that has been used once, so that its folder holds a database; the default one active.
  await app.page.evaluate(async () => {
    const defaultId = await quennix.api_getDataRepo();
    await quennix.homeTab.makeDataRepoActive(await quennix.api_createDataRepo('Second', '<:>Default<:>'));
    await quennix.homeTab.makeDataRepoActive(defaultId);
  });
  await table.waitForTable(['Default Data Repository', 'Second']);
  const folder = join(app.dataFolder, 'Second');
  const file = join(folder, 'dataRepo.db');
  truncateSync(file, readFileSync(file).length / 2);

  await table.row('Second').locator('td.repo-select').click();
  const change = table.modal('change-data-repo');
  await change.waitFor({ state: 'visible' });
  await change.locator('.modal-confirm').click();
  assert.equal(await within(app.exited, limits.start, 'the program ending'), 1);
  assert.ok(app.stderr().includes(`Quennix Error: Quennix cannot use the data repository database ${file}: the file ` +
                                  'is damaged (database disk image is malformed). To go on, put back a copy of the ' +
                                  `file from a backup, or move the folder ${folder} elsewhere to start with a new, ` +
                                  'empty data repository; then start Quennix again.'), app.stderr());
});
