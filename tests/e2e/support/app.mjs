// The page's application object seen from a test, through the real program: a recorder of the page's requests
// and splash-screen texts that is installed in every document the page loads, stand-in answers for chosen
// requests, and a stand-in for the desktop's folder dialog (a "zenity" on the program's PATH).
//
// A page test takes the program of its process with sharedApp() and gives it back with app.finish() in its
// `after`; a test that starts, ends or crashes the program starts its own with startApp() (or startProgram()).
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, chmodSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProgram, eventually, within, limits } from './program.mjs';
import { endSimulators, listedPorts } from './devices.mjs';
import { expectPageErrors, reportFailure } from './pageErrors.mjs';

export { expectPageErrors, reportFailure };

// Runs in the page before its own scripts. Requests are recorded with their times, bodies and statuses, and
// logged to the console so that the program's console log shows them too. Stand-ins come from localStorage
// ("qn-test-stubs": "METHOD route" to {status, body (JSON)}, {status, bytes} or {hang: true}); anything outside
// the program's own routes is answered 404 here, so nothing leaves the machine. While `__qnHold` is set the page's
// requests never leave (a reset works on the backend through `__qnFetch`, the browser's own fetch).
function recorder() {
  // Sandboxed frames and data: pages have no storage, and no stand-ins either.
  let stored = null;
  try { stored = localStorage.getItem('qn-test-stubs'); } catch { /* no storage here */ }
  const stubs = JSON.parse(stored || '{}');
  const requests = [];
  const splash = [];
  window.__qnRequests = requests;
  window.__qnSplash = splash;
  const original = window.fetch;
  window.__qnFetch = original;
  const bytesOf = (body) => {
    if (!body) return null;
    const view = ArrayBuffer.isView(body) ? new Uint8Array(body.buffer, body.byteOffset, body.byteLength)
                                          : new Uint8Array(body);
    return Array.from(view);
  };
  window.fetch = async function (input, options = {}) {
    const url = new URL(typeof input === 'string' ? input : input.url, location.href);
    const method = (options.method || 'GET').toUpperCase();
    const route = url.pathname.replace(/^\/Quennix\//, '').replace(/^\//, '');
    const entry = { method, route, query: url.search, sent: performance.now(), body: bytesOf(options.body),
                    status: null, answered: null };
    requests.push(entry);
    console.debug(`qn-request ${method} ${route}`);
    if (window.__qnHold) return new Promise(() => {});
    const stub = stubs[`${method} ${route}`];
    const answer = (status, body) => {
      entry.status = status;
      entry.answered = performance.now();
      const content = body === undefined ? '' : Array.isArray(body) ? new Uint8Array(body) : JSON.stringify(body);
      return new Response(content, { status, headers: { 'Content-Type': 'application/json' } });
    };
    if (stub && stub.hang) return new Promise(() => {});
    if (stub) return answer(stub.status, stub.bytes ?? stub.body);
    // The cloud service's addresses are the program's too: it sends those calls on to the address it was given.
    const cloud = window.cloudConfig ? [cloudConfig.auth_server, cloudConfig.api_server] : [];
    const cloudCall = cloud.some((base) => url.href.startsWith(`${base}/`));
    if (!url.pathname.startsWith('/Quennix/') && !cloudCall) return answer(404);
    const response = await original.call(this, input, options);
    entry.status = response.status;
    entry.answered = performance.now();
    return response;
  };
  document.addEventListener('DOMContentLoaded', () => {
    const detail = document.querySelector('#splash-screen #splashScreenDetail');
    if (detail) {
      new MutationObserver(() => splash.push(detail.textContent))
        .observe(detail, { childList: true, characterData: true, subtree: true });
    }
  });
}

// A folder dialog that answers what the test wrote last ("" cancels) and records how it was asked.
export function folderDialogStandIn() {
  const folder = mkdtempSync(join(tmpdir(), 'quennix-dialog-'));
  const answer = join(folder, 'answer');
  const record = join(folder, 'record');
  const program = join(folder, 'bin', 'zenity');
  mkdirSync(join(folder, 'bin'));
  writeFileSync(answer, '');
  writeFileSync(program, `#!/bin/sh
printf '%s\\n' "$@" > '${record}'
chosen=$(cat '${answer}')
[ -n "$chosen" ] || exit 1
printf '%s\\n' "$chosen"
`);
  chmodSync(program, 0o755);
  return {
    bin: join(folder, 'bin'),
    answer: (path) => writeFileSync(answer, path),
    asked: () => (existsSync(record) ? readFileSync(record, 'utf8').trim().split('\n') : []),
    forget: () => rmSync(record, { force: true }),
    cleanUp: () => rmSync(folder, { recursive: true, force: true }),
  };
}

// A stand-in for the desktop's opener (xdg-open) that writes each address it is handed, one a line, and opens
// nothing.
export function recordingOpener() {
  const folder = mkdtempSync(join(tmpdir(), 'quennix-opener-'));
  const record = join(folder, 'opened.txt');
  writeFileSync(join(folder, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(join(folder, 'xdg-open'), 0o755);
  return {
    folder,
    opened: () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []),
    forget: () => rmSync(record, { force: true }),
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}

// Dialogs and panels slide in over a few hundred milliseconds; on a loaded machine a click aimed at a sliding
// button can land beside it, so tests see every element where it comes to rest. Animations (a blinking button)
// stay: they move nothing, and tests check them.
function stillPage() {
  const still = () => {
    const sheet = document.createElement('style');
    sheet.textContent = '*, *::before, *::after { transition: none !important; }';
    document.head.appendChild(sheet);
  };
  if (document.head) still();
  else document.addEventListener('DOMContentLoaded', still, { once: true });
}

// Resolves once start-up has finished and the splash screen is gone.
export async function waitForStartup(page, timeout = 30000) {
  await page.waitForFunction(() => window.quennix && quennix.bootstrapSucess && !document.querySelector('#splash-screen'),
                             null, { timeout, polling: 50 });
}

// The program with the recorder in place and its first start-up finished. `path` goes first on the program's
// PATH (the folder dialog's stand-in); `args` are more switches of the program, `env` more variables, and `root`
// the user folders of an earlier run (startProgram).
export async function startApp({ path = null, args = [], env = {}, root = null } = {}) {
  const program = await startProgram({ args, root, env: { ...env, ...(path ? { PATH: `${path}:${process.env.PATH}` } : {}) } });
  const { page, browser } = program;
  let first;
  try {
    await page.setViewportSize(viewport);
    // The page is loading already: the recorder goes into it now, and into every later document first.
    await page.addInitScript(recorder);
    await page.addInitScript(stillPage);
    await page.waitForLoadState('domcontentloaded');
    await page.evaluate(recorder);
    await page.evaluate(stillPage);
    await waitForStartup(page, 60000);
    first = await firstState(page);
  } catch (error) {
    await program.stop();
    program.cleanUp();
    throw error;
  }
  return {
    ...program,
    // Page errors a test provokes on purpose, with the reason (pageErrors.mjs); any other fails the test.
    expectPageErrors,
    // Stops the program and removes its folders.
    async finish() {
      await program.stop();
      program.cleanUp();
    },
    // The page's requests since its last load.
    requests: () => page.evaluate(() => window.__qnRequests || []),
    splashTexts: () => page.evaluate(() => window.__qnSplash || []),
    // Stand-in answers for the next loads of the page.
    stub: (stubs) => page.evaluate((text) => localStorage.setItem('qn-test-stubs', text), JSON.stringify(stubs)),
    async reload({ waitForIt = true } = {}) {
      await page.reload({ waitUntil: 'load' });
      if (waitForIt) await waitForStartup(page);
    },
    // The backend keeps its repository initialised across page loads; switching to the repository in use takes it
    // down, so the next load initialises it as the program's first one does.
    async reloadAsFirstStart() {
      await page.evaluate(async () => {
        quennix.deviceMenu.stopUpdateSensors();
        await quennix.api_switchDataRepo(await quennix.api_getDataRepo());
      });
      await this.reload();
    },
    alive: () => program.child.exitCode === null && program.child.signalCode === null && browser.isConnected() &&
      !page.isClosed(),
    // Brings the program back to its state after its first start, as far as a page can see: one empty repository
    // of the first one's name, the first settings, no stand-in answers or stored page data, no pop-outs, the
    // simulators of this process ended (unless `simulators` is false), and the page loaded again as on a first start.
    async reset({ simulators = true } = {}) {
      if (simulators) endSimulators();
      await Promise.all(browser.contexts().flatMap((context) => context.pages()).filter((other) => other !== page)
        .map((other) => other.close().catch(() => {})));
      // A save or poll still due would land in the fresh repository.
      await page.waitForLoadState('load');
      await page.evaluate(() => { window.__qnHold = true; });
      await freshRepository(page, first.repository);
      await backend(page, 'POST', 'frontendSettings', first.settings);
      await page.evaluate(() => localStorage.clear());
      await page.setViewportSize(viewport);
      await page.reload({ waitUntil: 'load' });
      await waitForStartup(page, 60000);
    },
  };
}

const viewport = { width: 1280, height: 800 };

// One call of the backend from the page, past the recorder; resolves with the reply's bytes.
async function backend(page, method, route, body = null) {
  const reply = await within(page.evaluate(async ({ method, route, body }) => {
    const send = window.__qnFetch || window.fetch;
    const answer = await send(`/Quennix/${route}?version=1`, { method, body: body && new Uint8Array(body) });
    return { status: answer.status, bytes: Array.from(new Uint8Array(await answer.arrayBuffer())) };
  }, { method, route, body }), limits.call, `${method} ${route}`);
  if (reply.status < 200 || reply.status > 299) throw new Error(`${method} ${route} answered ${reply.status}`);
  return reply.bytes;
}

const readUint = (bytes, at) => ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;

// The repositories of a dataRepos reply (id, name, path, created, used, being deleted, missing): id, name, path.
function repositories(bytes) {
  const list = [];
  let at = 4;
  const string = () => {
    const length = readUint(bytes, at);
    const text = Buffer.from(bytes.slice(at + 4, at + 4 + length)).toString('utf8');
    at += 4 + Math.ceil(length / 4) * 4;
    return text;
  };
  for (let count = readUint(bytes, 0); count > 0; --count) {
    const id = readUint(bytes, at);
    at += 4;
    const name = string();
    const path = string();
    at += 16;
    list.push({ id, name, path });
  }
  return list;
}

// What a reset brings back: the name of the repository in use and the settings, as after the first start.
async function firstState(page) {
  const active = readUint(await backend(page, 'GET', 'dataRepo'), 0);
  const repository = repositories(await backend(page, 'GET', 'dataRepos')).find((r) => r.id === active).name;
  return { repository, settings: await backend(page, 'GET', 'frontendSettings') };
}

// Replaces every repository by an empty one named `name`, in use but not initialised, so that the next load of
// the page initialises it as on a first start. A spare one is in use meanwhile: the one in use cannot go.
async function freshRepository(page, name) {
  const { uint, string } = xdrBytes;
  const create = async (repositoryName) =>
    readUint(await backend(page, 'PUT', 'dataRepo', [...string(repositoryName), ...string('<:>Default<:>')]), 0);
  const replace = async (replacement) => {
    const old = repositories(await backend(page, 'GET', 'dataRepos')).filter((r) => r.id !== replacement);
    await backend(page, 'POST', 'dataRepo', uint(replacement));
    for (const { id } of old) await backend(page, 'DELETE', 'dataRepo', uint(id));
    // A repository leaves the list while its removal is still under way; one of the same name made before
    // its files are gone would not start empty.
    await eventually(async () => {
      const left = repositories(await backend(page, 'GET', 'dataRepos'));
      return left.length === 1 && left[0].id === replacement && old.every((r) => !existsSync(join(r.path, 'dataRepo.db')));
    }, limits.call);
  };
  await replace(await create(`spare ${Date.now()}`));
  await replace(await create(name));
}

// One program for every file of this process that asks for it, with the folder dialog's stand-in (`dialog`), the
// desktop opener's (`opened()`: the addresses handed to the desktop since the file took the program) and the serial
// ports `ports` listed to it (entries of listedPorts() in devices.mjs), reset for each file. A file run
// alone ends it in its `after` (app.finish()); files run together (group.mjs) share it, and the group ends it after
// its last file.
let shared = null;
let keepShared = false;

export async function sharedApp({ ports = [] } = {}) {
  if (shared && shared.app.alive()) {
    try {
      shared.app.dialog.answer('');
      shared.app.dialog.forget();
      shared.opener.forget();
      shared.ports.list(ports);
      // The file that ended before has ended its simulators; those of this file may be running already.
      await shared.app.reset({ simulators: false });
      shared.app.renewLifetime();
      return shared.app;
    } catch (error) {
      console.log(`# the shared program could not be reset and is started again: ${error.message}`);
    }
  }
  await endSharedApp();
  const dialog = folderDialogStandIn();
  const opener = recordingOpener();
  const listed = listedPorts(ports);
  try {
    const app = await startApp({ path: `${dialog.bin}:${opener.folder}`,
                                 args: [`--sysfs-root=${listed.sysfs}`, `--device-folder=${listed.dev}`] });
    const finish = app.finish;
    shared = {
      ports: listed,
      opener,
      app: {
        ...app,
        dialog,
        opened: opener.opened,
        // Lists other serial ports in place of the file's, as ports are plugged in or out.
        listPorts: (entries) => listed.list(entries),
        async finish() {
          endSimulators();
          if (!keepShared) await endSharedApp();
        },
      },
      end: async () => {
        await finish();
        dialog.cleanUp();
        opener.remove();
        listed.cleanUp();
      },
    };
  } catch (error) {
    dialog.cleanUp();
    opener.remove();
    listed.cleanUp();
    throw error;
  }
  return shared.app;
}

// The shared program stays up until endSharedApp(), for the files that follow.
export function keepSharedApp() {
  keepShared = true;
}

// The shared program's longest life counts per test: a group of files on a loaded machine outlasts it.
export function renewSharedApp() {
  shared?.app.renewLifetime();
}

export async function endSharedApp() {
  const ending = shared;
  shared = null;
  await ending?.end();
}

// XDR items as bytes, for stand-in answers.
export const xdrBytes = {
  uint: (value) => [(value >>> 24) & 255, (value >>> 16) & 255, (value >>> 8) & 255, value & 255],
  string: (text) => {
    const data = Buffer.from(text, 'utf8');
    return [...xdrBytes.uint(data.length), ...data, ...new Array((4 - (data.length % 4)) % 4).fill(0)];
  },
};

// The string fields of an XDR body, read in order as long as they look like strings.
export function xdrStrings(bytes) {
  const strings = [];
  let at = 0;
  while (at + 4 <= bytes.length) {
    const length = ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
    if (at + 4 + length > bytes.length) break;
    strings.push(Buffer.from(bytes.slice(at + 4, at + 4 + length)).toString('utf8'));
    at += 4 + Math.ceil(length / 4) * 4;
  }
  return strings;
}

// Chooses a theme in the options menu, opening the menu first.
export async function chooseTheme(page, label) {
  if (!(await page.locator('#mainMenuDropdown').isVisible())) {
    await page.click('#infoMenuDropdown');
  }
  await page.click('.theme-option .select2-selection');
  await page.click(`.select2-results__option:text-is("${label}")`);
}
