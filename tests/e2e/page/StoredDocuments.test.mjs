// Stored page documents and names that once stopped every later start: refused through their routes, and set
// aside at start when they were put into the databases some other way (an older build, a damaged disk). Each
// start runs the program in the same user folders, as a user who starts it again would.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProgram, userFolders } from '../support/program.mjs';
import { waitForStartup, xdrBytes } from '../support/app.mjs';

const DOCUMENTS = ['dashboardState', 'deviceHierarchyState', 'frontendSettings'];
const DEFAULTS = {
  dashboardState: '{"dashes":[],"activeId":0}',
  deviceHierarchyState: '{}',
};

// The bodies as bytes: each broke the page's JSON.parse or its UTF-8 decoder once stored.
const BAD_DOCUMENTS = [
  ['not JSON', Buffer.from('not json')],
  ['a key that is not UTF-8', Buffer.from([0x7b, 0x22, 0xff, 0x22, 0x3a, 0x31, 0x7d])],
  ['no JSON and not UTF-8', Buffer.from([0x7b, 0xff, 0xfe, 0x7d])],
  ['over the size limit', Buffer.from(`{"a":"${'x'.repeat(2 * 1024 * 1024)}"}`)],
];
const BAD_NAME = Buffer.from([0xff, 0xfe, 0x80]);

let root;
let program = null;

before(() => { root = mkdtempSync(join(tmpdir(), 'quennix-documents-')); });

after(async () => {
  if (program) await program.stop().then(() => program.cleanUp());
  rmSync(root, { recursive: true, force: true });
});

const dataFolder = () => join(root, 'data', 'Tessaly', 'Quennix');

async function start() {
  // A test that failed half-way leaves its program running in the same folders.
  if (program) await program.stop().then(() => program.cleanUp());
  program = await startProgram({ env: userFolders(root) });
  await waitForStartup(program.page, 60000);
  return program.page;
}

async function stop() {
  assert.equal(await program.stop(), 0);
  program.cleanUp();
  program = null;
}

function xdrString(bytes) {
  const padding = Buffer.alloc((4 - (bytes.length % 4)) % 4);
  return Buffer.concat([Buffer.from(xdrBytes.uint(bytes.length)), bytes, padding]);
}

// Sends the body from the page; resolves with the status and the reply's text.
function send(page, method, route, body) {
  return page.evaluate(async ({ method, route, body }) => {
    const bytes = Uint8Array.from(atob(body), (c) => c.charCodeAt(0));
    const reply = await fetch(`/Quennix/${route}?version=1`, { method, body: bytes });
    return { status: reply.status, text: await reply.text() };
  }, { method, route, body: body.toString('base64') });
}

async function documentText(page, route) {
  return page.evaluate(async (route) => {
    const reply = await fetch(`/Quennix/${route}?version=1`);
    const bytes = new Uint8Array(await reply.arrayBuffer());
    const length = new DataView(bytes.buffer).getUint32(0);
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes.subarray(4, 4 + length));
  }, route);
}

// The statement goes in on standard input: a document over the size limit is longer than one argument may be.
function sqlite(file, statement) {
  execFileSync('sqlite3', [file], { input: statement, stdio: ['pipe', 'ignore', 'inherit'] });
}

function repositoryDatabase() {
  const found = readdirSync(dataFolder(), { withFileTypes: true })
    .filter((entry) => entry.isDirectory() && existsSync(join(dataFolder(), entry.name, 'dataRepo.db')));
  assert.equal(found.length, 1, 'one data repository');
  return join(dataFolder(), found[0].name, 'dataRepo.db');
}

const setAsideFolder = () => join(dataFolder(), 'SetAsideDocuments');
const setAside = () => (existsSync(setAsideFolder()) ? readdirSync(setAsideFolder()) : []);
const consoleLogs = () => readdirSync(dataFolder()).filter((name) => name.startsWith('console_log_'))
  .map((name) => readFileSync(join(dataFolder(), name), 'utf8')).join('\n');

test('bad documents and names sent through the routes are refused, and the next start boots', async () => {
  let page = await start();
  for (const route of DOCUMENTS) {
    for (const [what, document] of BAD_DOCUMENTS) {
      const reply = await send(page, 'POST', route, xdrString(document));
      assert.ok(reply.status >= 400 && reply.status < 500, `${route} ${what}: ${reply.status}`);
      assert.ok(JSON.parse(reply.text).errorcode, `${route} ${what} answers a JSON error`);
    }
  }
  const folder = join(root, 'repositories');
  const named = await send(page, 'PUT', 'dataRepo', Buffer.concat([xdrString(BAD_NAME), xdrString(Buffer.from(folder))]));
  assert.equal(named.status, 400);
  assert.equal(JSON.parse(named.text).errorcode, '400-007');
  await stop();

  page = await start();
  for (const route of DOCUMENTS) assert.equal(typeof JSON.parse(await documentText(page, route)), 'object', route);
  assert.equal(await page.evaluate(async () => (await quennix.api_fetchDataRepos()).size), 1);
  assert.deepEqual(setAside(), []);
  await stop();
});

for (const [what, document] of BAD_DOCUMENTS) {
  test(`documents stored directly in the databases (${what}) are set aside at start, with one notice`, async () => {
    const before = new Set(setAside());
    const hex = document.toString('hex');
    sqlite(repositoryDatabase(), `UPDATE settings SET value = CAST(X'${hex}' AS TEXT) WHERE ROWID IN (1, 2);`);
    const preferences = join(dataFolder(), 'preferences.db');
    sqlite(preferences, `UPDATE preferences SET value = CAST(X'${hex}' AS TEXT) WHERE key = 3;`);
    sqlite(preferences, `UPDATE dataRepos SET name = CAST(X'${BAD_NAME.toString('hex')}' AS TEXT);`);

    const page = await start();
    assert.equal(await documentText(page, 'dashboardState'), DEFAULTS.dashboardState);
    assert.equal(await documentText(page, 'deviceHierarchyState'), DEFAULTS.deviceHierarchyState);
    assert.equal(JSON.parse(await documentText(page, 'frontendSettings')).theme, 'skin-vantor');
    const notices = page.locator('.gritter-item', { hasText: 'Stored settings replaced' });
    await notices.first().waitFor({ state: 'visible' });
    assert.equal(await notices.count(), 1);
    const text = await notices.innerText();
    for (const label of ['dashboards', 'device hierarchy']) assert.match(text, new RegExp(label));
    // The repository list shows the name that is no UTF-8 with replacement characters.
    assert.deepEqual(await page.evaluate(async () => [...(await quennix.api_fetchDataRepos()).values()].map((r) => r.name)),
                     ['\ufffd\ufffd\ufffd']);

    const added = setAside().filter((name) => !before.has(name));
    assert.equal(added.length, 3, added.join(', '));
    for (const name of ['dashboardState', 'deviceHierarchyState', 'frontendSettings']) {
      const file = added.find((entry) => entry.includes(`_${name}_`));
      assert.ok(file, name);
      assert.ok(readFileSync(join(setAsideFolder(), file)).equals(document), `${name} keeps the old bytes`);
      assert.ok(consoleLogs().includes(join(setAsideFolder(), file)), `the log says where ${name} went`);
    }
    await stop();

    // Set aside once: the next start reads the defaults and shows no notice.
    const again = await start();
    assert.equal(setAside().length, before.size + 3);
    assert.equal(await again.locator('.gritter-item', { hasText: 'Stored settings replaced' }).count(), 0);
    await stop();
  });
}
