// A data repository on a small disk that fills up while a simulated inertial device streams ten channels at
// 1,000 Hz into it: the page says at once that the disk of the repository's folder is full, the program goes on
// with the stored data readable, it closes cleanly, and once the disk has room again a restart on the same
// folders loads the device with every record stored before and stores again. The small disk is a tmpfs, which
// needs a machine that allows the mount (root); elsewhere the file is skipped and says why. The program is the
// file's own, as it is started twice.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, realpathSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { startApp, folderDialogStandIn } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator, addFromDialog, closeAddDevice, noticeText } from '../support/devices.mjs';
import { repositoryTable } from '../support/homeTab.mjs';
import { levelRecords } from '../support/storedRecords.mjs';

// The small disk, mounted here before the tests are declared, so that they can be skipped with the reason.
const disk = mkdtempSync(join(tmpdir(), 'quennix-small-disk-'));
let refused = false;
try {
  execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=3m', 'tmpfs', disk], { stdio: 'pipe' });
} catch (error) {
  const why = String(error.stderr || error.message).trim().split('\n')[0];
  refused = `mounting a small file system is not allowed here (it needs root): ${why}`;
  rmSync(disk, { recursive: true, force: true });
}
const unmount = () => {
  if (refused) return;
  try { execFileSync('umount', ['-l', disk], { stdio: 'pipe' }); } catch { /* unmounted already */ }
  rmSync(disk, { recursive: true, force: true });
};
process.on('exit', unmount);

const repositoryName = 'Small Disk';
const dialog = folderDialogStandIn();
let app;
let device;
let sensorName;
let repositoryFolder;
// What the history served of each channel while the disk was full: the span read and its records.
let readWhileFull = null;

before(async () => {
  if (refused) return;
  app = await startApp({ path: dialog.bin });
  repositoryFolder = join(realpathSync(disk), repositoryName);
  app.expectPageErrors(
    { match: /^console error: The disk that holds the data repository folder .* is full\./,
      reason: 'the program logs the full disk to the page\'s console as well as in its notice' },
    { match: /^console error: The last \d+ bytes of records of .* are lost: the disk had no room for them\./,
      reason: 'records still in memory when the program closes on the full disk are lost, and the log says so' },
    { match: /^console error: The rows of \d+ levels were not stored: the disk is full\./,
      reason: 'level rows that found no room at the close are logged before the load makes them again' },
    { match: /^console error: QuennixError: A filesystem operation failed: the disk of the data repository is full,/,
      reason: 'the page saves its documents as the program closes, and the full disk refuses them' },
  );
});

after(async () => {
  await app?.finish();
  await device?.stop();
  dialog.cleanUp();
  unmount();
});

// Every level file of the repository holds whole records of its partition's format.
function cutRecords(folder) {
  const recordSize = { data: 12, dataV2: 16, dataV3: 16, dataV4: 20, dataV5: 12, dataV6: 16 };
  const cut = [];
  const walk = (at) => {
    for (const entry of readdirSync(at, { withFileTypes: true })) {
      const path = join(at, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (/^L\d+$/.test(entry.name) && statSync(path).size % recordSize[basename(at)] !== 0) cut.push(path);
    }
  };
  walk(folder);
  return cut;
}

// The span of the stored partition of a channel, as the page reads it; null before it has one.
const storedSpan = (channel) => app.page.evaluate(async ({ name, channel }) => {
  const stream = quennix.deviceHierarchy.local.sensors[name].channels[channel].streams.timeseries;
  const [partition] = [...await stream.api_getPartitionInfo()];
  return partition ? [partition.startTime.toString(), partition.endTime.toString()] : null;
}, { name: sensorName, channel });

const channelNames = () =>
  app.page.evaluate((name) => Object.keys(quennix.deviceHierarchy.local.sensors[name].channels), sensorName);

test('the page tells at once that the disk is full, and the stored data stay readable', { skip: refused }, async () => {
  const { page } = app;
  const table = repositoryTable(app);
  // A new repository on the small disk, made from the home tab as a user makes it.
  await page.click('#new-data-repo-btn');
  await table.modal('new-data-repo').waitFor({ state: 'visible' });
  dialog.answer(disk);
  await table.modal('new-data-repo').locator('.repo-browse').click();
  await eventually(async () => (await table.modal('new-data-repo').locator('.repo-path').innerText()) === disk, 30000);
  await table.modal('new-data-repo').locator('.repo-name-input').fill(repositoryName);
  await table.confirmAndClose('new-data-repo');
  await table.waitForTable([repositoryName, 'Default Data Repository']);

  device = await startSimulator(['inertial', '--tcp', '0', '--stream', '0x80:0x04/1+0x05/1+0x06/1+0x17/1']);
  await page.click('#devices-link', { noWaitAfter: true });
  assert.match(await addFromDialog(page, device.address), / has been connected /);
  await closeAddDevice(page);
  sensorName = await eventually(() => page.evaluate(() => Object.keys(quennix.deviceHierarchy.local.sensors)[0]),
                                30000);

  const text = await noticeText(page, 'Disk Full', 180000);
  assert.equal(text, `The disk that holds the data repository folder ${repositoryFolder} is full. Storing of sampled ` +
    'data has stopped; the data stored before are kept. Free space on that disk, then start Quennix again to store ' +
    'new data.');
  assert.ok(app.stderr().includes(`Quennix Error: The disk that holds the data repository folder ${repositoryFolder} ` +
                                  'is full.'), app.stderr());
  // One notice, however many level files found no room.
  assert.equal(await page.locator('.gritter-title', { hasText: 'Disk Full' }).count(), 1);

  // The program goes on, and the history serves what the disk holds.
  assert.ok(app.alive());
  readWhileFull = {};
  let total = 0;
  for (const channel of await channelNames()) {
    const span = await storedSpan(channel);
    if (!span) continue;
    const [start, end] = span;
    const records = await levelRecords(page, { sensor: sensorName, channel, start, end });
    for (let i = 1; i < records.length; ++i) {
      assert.ok(BigInt(records[i][0]) > BigInt(records[i - 1][0]), `${channel} ${i}`);
    }
    readWhileFull[channel] = { start, end, records };
    total += records.length;
  }
  assert.ok(Object.keys(readWhileFull).length >= 10, Object.keys(readWhileFull).join(', '));
  assert.ok(total >= 10000, `${total} records stored before the disk was full`);
});

test('closed on the full disk and started again with room, the program loads the stored records and stores again',
     { skip: refused }, async () => {
  assert.ok(readWhileFull, 'the records read while the disk was full');
  assert.equal(await app.stop(), 0);
  assert.deepEqual(cutRecords(repositoryFolder), [], 'no level file ends inside a record');

  execFileSync('mount', ['-o', 'remount,size=64m', disk]);
  app = await startApp({ path: dialog.bin, root: app.root });
  const { page } = app;
  await eventually(() => page.evaluate(
    (name) => Boolean(quennix.deviceHierarchy.local.sensors[name]?.channels.scaledAccelX), sensorName), 60000);
  // The simulator still streams: the device is connected again and its points are stored again.
  const storedUntil = BigInt(readWhileFull.scaledAccelX.end);
  await eventually(async () => BigInt((await storedSpan('scaledAccelX'))[1]) > storedUntil, 60000);
  for (const [channel, { start, end, records }] of Object.entries(readWhileFull)) {
    const loaded = await levelRecords(page, { sensor: sensorName, channel, start, end });
    assert.deepEqual(loaded.slice(0, records.length), records, channel);
  }
  assert.equal(await page.locator('.gritter-title', { hasText: 'Disk Full' }).count(), 0);
});

test('while the disk is full, switching to, creating and importing a repository elsewhere works, and storing goes on ' +
     'there', { skip: refused }, async () => {
  const { page } = app;
  const table = repositoryTable(app);
  const others = ['Default Data Repository'];
  const full = () => [repositoryName, ...others];
  // Someone else's file fills the disk again while the device streams into the repository.
  try {
    execFileSync('dd', ['if=/dev/zero', `of=${join(disk, 'filler')}`, 'bs=1M'], { stdio: 'pipe' });
  } catch { /* no space left: the disk is full */ }
  await noticeText(page, 'Disk Full', 60000);
  await page.click('#home-link', { noWaitAfter: true });
  await table.waitForTable(full());

  // Level files cut back to their last whole record give a little room back after the disk filled: it is
  // filled again before each change of repository, so that the page's stores as it leaves find it full. A
  // store that still found room needs no word.
  let fills = 0;
  let refusedLeaves = 0;
  const stores = []; // the statuses of the page's stores of its two documents as it leaves
  const fillAgain = () => {
    stores.length = 0;
    try {
      execFileSync('dd', ['if=/dev/zero', `of=${join(disk, `filler-${++fills}`)}`, 'bs=4k'], { stdio: 'pipe' });
    } catch { /* no space left */ }
  };
  const noteStore = (response) => {
    if (response.request().method() === 'POST' &&
        /^\/Quennix\/(dashboardState|deviceHierarchyState)$/.test(new URL(response.url()).pathname)) {
      stores.push(response.status());
    }
  };
  page.on('response', noteStore);
  const switchTo = async (name) => {
    fillAgain();
    await table.row(name).locator('td.repo-select').click();
    await table.modal('change-data-repo').waitFor({ state: 'visible' });
    await table.confirmAndClose('change-data-repo');
  };
  const notStored = page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: 'Not Stored' }) });
  const expectLeftWithAWord = async () => {
    await eventually(() => stores.length >= 2, 30000);
    const refused = stores.some((status) => status >= 300);
    if (!refused) {
      assert.equal(await page.locator('.gritter-title', { hasText: 'Data Repo Failure' }).count(), 0);
      return;
    }
    ++refusedLeaves;
    await eventually(async () => (await notStored.count()) > 0, 30000);
    assert.match(await notStored.first().locator('p').innerText(),
                 /the disk of the data repository is full, so the (dashboards|device tree's settings) were not stored; /);
    assert.equal(await page.locator('.gritter-title', { hasText: 'Data Repo Failure' }).count(), 0);
    await page.evaluate(() => jQuery.gritter.removeAll());
    await eventually(async () => (await notStored.count()) === 0, 30000);
  };

  await switchTo('Default Data Repository');
  await table.waitForTable([...others, repositoryName]);
  await expectLeftWithAWord();
  await switchTo(repositoryName);
  await table.waitForTable(full());

  await page.click('#new-data-repo-btn');
  await table.modal('new-data-repo').waitFor({ state: 'visible' });
  await table.modal('new-data-repo').locator('.repo-name-input').fill('Made Elsewhere');
  fillAgain();
  await table.confirmAndClose('new-data-repo');
  others.unshift('Made Elsewhere');
  await table.waitForTable([...others, repositoryName]);
  await expectLeftWithAWord();
  await switchTo(repositoryName);
  await table.waitForTable(full());

  // A copy of the repository just made, in a folder on a disk with room.
  const copy = mkdtempSync(join(tmpdir(), 'quennix-import-'));
  try {
    const made = join(app.root, 'data', 'Tessaly', 'Quennix', 'Made Elsewhere', 'dataRepo.db');
    execFileSync('sqlite3', [made, `.backup '${join(copy, 'dataRepo.db')}'`]);
    await page.click('#import-data-repo-btn');
    const importing = table.modal('import-data-repo');
    await importing.waitFor({ state: 'visible' });
    dialog.answer(copy);
    await importing.locator('.repo-browse').click();
    await eventually(async () => (await importing.locator('.repo-path').innerText()) === copy, 30000);
    await importing.locator('.repo-name-input').fill('Imported');
    fillAgain();
    await table.confirmAndClose('import-data-repo');
    await table.waitForTable(['Imported', ...others, repositoryName]);
    await expectLeftWithAWord();
    assert.ok(refusedLeaves > 0, 'a store as the page left found the disk full');

    // Storing goes on in the repository opened.
    await page.click('#devices-link', { noWaitAfter: true });
    assert.match(await addFromDialog(page, device.address), / has been connected /);
    await closeAddDevice(page);
    await eventually(() => page.evaluate(
      (name) => Boolean(quennix.deviceHierarchy.local.sensors[name]?.channels.scaledAccelX), sensorName), 60000);
    const first = await eventually(() => storedSpan('scaledAccelX'), 60000);
    await eventually(async () => BigInt((await storedSpan('scaledAccelX'))[1]) > BigInt(first[1]), 60000);
    assert.ok(app.alive());
  } finally {
    page.off('response', noteStore);
    rmSync(copy, { recursive: true, force: true });
  }
});
