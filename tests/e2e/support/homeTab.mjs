// The home tab's repository table and dialogs, read and driven from a test (see app.mjs).
import { eventually } from './program.mjs';

export function repositoryTable(app) {
  const rows = () => app.page.evaluate(() => Array.from(document.querySelectorAll('#data-repos tbody tr[data-repo-id]'),
    (row) => ({
      name: row.querySelector('.repo-name').textContent,
      active: row.querySelector('.icon-checkbox-checked') !== null,
      missing: row.querySelector('.repo-missing') !== null,
      deletable: row.querySelector('.repo-delete') !== null,
      selectable: row.querySelector('td.repo-select') !== null,
    })));
  const modal = (kind) => app.page.locator(`.modal.${kind}`);
  return {
    rows,
    // Waits until the table lists exactly these names (in any order), the first one active.
    waitForTable: (names) => eventually(async () => {
      const listed = await rows();
      const blocked = await app.page.evaluate(() => document.querySelector('#data-repos .blockUI') !== null);
      const active = listed.filter((r) => r.active).map((r) => r.name);
      return !blocked && JSON.stringify(listed.map((r) => r.name).sort()) === JSON.stringify([...names].sort()) &&
        JSON.stringify(active) === JSON.stringify([names[0]]) && listed;
    }, 30000),
    row: (name) => app.page.locator('#data-repos tbody tr', { has: app.page.locator('.repo-name', { hasText: name }) }),
    modal,
    async confirmAndClose(kind) {
      await modal(kind).locator('.modal-confirm').click();
      await modal(kind).waitFor({ state: 'detached', timeout: 30000 });
    },
    // The page's requests from `mark` on, without the activity poll.
    requestsSince: async (mark) => (await app.requests()).slice(mark).filter((r) => r.route !== 'activity'),
  };
}
