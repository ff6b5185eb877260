// Starts the program headless with its debugging port, in a fresh set of user folders, and connects
// playwright-core to it over CDP. Every later page test starts the program through startProgram().
//
// Every step here has a limit of its own (limits), and every program a longest life: a program still
// running after limits.program is ended and its folders removed, so that a hung step fails its test
// instead of the file. Programs left when the test process ends, however it ends, are killed and their
// folders removed.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, readFileSync, existsSync, writeFileSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { watchContext } from './pageErrors.mjs';

export const binary = join(process.env.QUENNIX_BINARY_DIR ?? 'build', 'quennix');

// In milliseconds: generous, so that a machine with every core busy still passes.
export const limits = {
  start: 90000,    // the program listens and shows its page
  call: 60000,     // one API call from the page
  stop: 30000,     // the program ends after SIGTERM
  program: 480000, // the life of one program, or of a shared one in each test
  test: 300000,    // one test that starts programs
  step: 60000,     // one click, fill or load of the page
};

// Programs of this process that still run or still have folders: child and folder.
const live = new Set();

// A browser helper that outlived a killed program may still write into its profile, and a removal retries only
// the folder, not what appeared in it since: the whole removal is tried again until they have gone.
export function removeFolder(root) {
  const deadline = Date.now() + 30000;
  for (;;) {
    try {
      rmSync(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
      return;
    } catch (error) {
      if (error.code !== 'ENOTEMPTY' || Date.now() > deadline) throw error;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 200);
    }
  }
}

function endEverything() {
  for (const entry of live) {
    if (entry.child.exitCode === null && entry.child.signalCode === null) entry.child.kill('SIGKILL');
    try { removeFolder(entry.root); } catch { /* nothing more can be done while ending */ }
  }
  live.clear();
}
process.on('exit', endEverything);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => { endEverything(); process.exit(128 + (signal === 'SIGINT' ? 2 : signal === 'SIGTERM' ? 15 : 1)); });
}

// `promise`, or a rejection naming `what` once `ms` have passed.
export function within(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// The debugging port is opened by the program's browser some time after the port is chosen, so it must be one that
// nothing takes meanwhile. Any port the system hands to whoever asks for one (its ephemeral range: simulators and
// stand-ins listening on port 0, every outgoing connection) could be, so the port is chosen below that range, and a
// claim file, kept while its process lives, stops harnesses running at once from choosing the same one. A simulator
// that must listen on its port again after a restart needs such a port too.
const claims = '/tmp/quennix-e2e-ports';
const claimed = new Set();
process.on('exit', () => { for (const file of claimed) rmSync(file, { force: true }); });

function ephemeralLow() {
  try {
    return Number(readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]) || 32768;
  } catch {
    return 32768;
  }
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === 'EPERM';
  }
}

function listenable(port) {
  return new Promise((resolve) => {
    const server = createServer();
    server.unref();
    server.on('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

export async function claimPort() {
  mkdirSync(claims, { recursive: true });
  const high = ephemeralLow();
  const low = Math.max(1024, high - 16384);
  for (let attempt = 0; attempt < 500; ++attempt) {
    const port = low + Math.floor(Math.random() * (high - low));
    const file = join(claims, String(port));
    try {
      writeFileSync(file, String(process.pid), { flag: 'wx' });
    } catch {
      // The claim of a process that has ended is free again.
      let owner = 0;
      try { owner = Number(readFileSync(file, 'utf8')); } catch { /* released meanwhile */ }
      if (owner && !alive(owner)) rmSync(file, { force: true });
      continue;
    }
    claimed.add(file);
    const release = () => {
      claimed.delete(file);
      rmSync(file, { force: true });
    };
    if (await listenable(port)) return { port, release };
    release();
  }
  throw new Error('no port could be claimed');
}

async function waitForPort(port, child, limitMs) {
  const deadline = Date.now() + limitMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`the program ended with ${child.exitCode} before it listened`);
    const open = await new Promise((resolve) => {
      const socket = connect(port, '127.0.0.1', () => { socket.destroy(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error(`nothing listened on port ${port}`);
}

// The environment of a run: every user folder inside `root`.
export function userFolders(root) {
  const env = {
    ...process.env,
    HOME: root,
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_RUNTIME_DIR: join(root, 'run'),
    XDG_DOCUMENTS_DIR: join(root, 'Documents'),
  };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
  return env;
}

// Runs the program to its end with `args`, in a process group of its own (its id is the program's pid);
// resolves with its exit code, what it wrote and that pid.
export function runForOutput(args, env, limitMs = limits.start) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => { stdout += chunk; });
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    const timer = setTimeout(() => { process.kill(-child.pid, 'SIGKILL'); reject(new Error('the program did not end')); },
                             limitMs);
    child.on('close', (code) => { clearTimeout(timer); resolve({ code, stdout, stderr, pid: child.pid }); });
  });
}

// Runs the program to its end with `args`; resolves with its exit code.
export async function runToEnd(args, env, limitMs = limits.start) {
  return (await runForOutput(args, env, limitMs)).code;
}

// The switches of a program the tests start, with its debugging port and `args`. The page asks the cloud service at
// start: tests keep that on this machine, at a closed port.
export function programSwitches({ port, args = [], headless = true }) {
  const cloud = ['--cloud-auth-url', '--cloud-api-url']
    .filter((name) => !args.some((arg) => arg.startsWith(name)))
    .map((name) => `${name}=https://127.0.0.1:9/Cumulix`);
  return [...(headless ? ['--headless'] : []), `--remote-debugging-port=${port}`, ...cloud, ...args];
}

// `env` adds to or replaces variables of the program's environment. `headless: false` leaves the switch out,
// with which the program, having no display here, ends at once. `lifetime` is the program's longest life.
// `root` runs it in the user folders of a program that has ended (its cleanUp not called), as a restart does;
// this program's cleanUp removes them.
export async function startProgram({ args = [], env: extra = {}, headless = true, lifetime: longest = limits.program,
                                     root: given = null } = {}) {
  const root = given ?? mkdtempSync(join(tmpdir(), 'quennix-e2e-'));
  const env = { ...userFolders(root), ...extra };
  const { port, release } = await claimPort();
  const child = spawn(binary, programSwitches({ port, args, headless }), {
    env, stdio: ['ignore', 'ignore', 'pipe'],
  });
  const entry = { child, root };
  live.add(entry);
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  let browser = null;
  // The longest life: a program that outlives it is ended, and whatever waits on it fails.
  let lifetime = null;
  const renewLifetime = () => {
    clearTimeout(lifetime);
    lifetime = setTimeout(() => {
      console.error(`# the program ran longer than ${longest} ms and is ended`);
      browser?.close().catch(() => {});
      child.kill('SIGKILL');
    }, longest);
    lifetime.unref();
  };
  renewLifetime();
  exited.then(() => {
    clearTimeout(lifetime);
    release();
  });
  const cleanUp = () => {
    clearTimeout(lifetime);
    release();
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    removeFolder(root);
    live.delete(entry);
  };
  let page;
  try {
    const deadline = Date.now() + limits.start;
    await waitForPort(port, child, limits.start);
    // The program's browser runs on this machine: a file given to a file input by its path is read by the
    // browser itself instead of crossing the debugging connection as text. A port that listens before its
    // browser is ready hangs up on a loaded machine: ask again until the start's limit.
    for (;;) {
      try {
        browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`,
                                                { timeout: Math.max(1000, deadline - Date.now()), isLocal: true });
        break;
      } catch (error) {
        if (Date.now() >= deadline || child.exitCode !== null || !/socket hang up|ECONNRESET|ECONNREFUSED/.test(error.message)) throw error;
        await new Promise((r) => setTimeout(r, 200));
      }
    }
    page = await findPage(browser, (url) => url.includes('/Quennix/index.html'), limits.start);
    for (const context of browser.contexts()) {
      // A click on a loaded machine can wait longer than the driver's default 30 s for its element to settle.
      context.setDefaultTimeout(limits.step);
      context.setDefaultNavigationTimeout(limits.step);
      watchContext(context, page);
    }
  } catch (error) {
    await browser?.close().catch(() => {});
    cleanUp();
    throw new Error(`${error.message}; the program wrote: ${stderr}`);
  }
  const dataFolder = join(root, 'data', 'Tessaly', 'Quennix');

  return {
    root, env, port, browser, page, dataFolder, exited, child,
    // A shared program's life starts again with each test file that takes it over.
    renewLifetime,
    stderr: () => stderr,
    // The program's console log of this run (console_log_0.txt on a fresh machine).
    consoleLog: () => {
      const file = join(dataFolder, 'console_log_0.txt');
      return existsSync(file) ? readFileSync(file, 'utf8') : '';
    },
    // Ends the program as a desktop would (SIGTERM) and resolves with its exit code.
    async stop() {
      await within(browser.close(), limits.stop, 'closing the connection').catch(() => {});
      if (child.exitCode === null) child.kill('SIGTERM');
      // The limit's timer is cleared, or it would hold the test process open for its whole length.
      let timer;
      const code = await Promise.race([exited, new Promise((r) => { timer = setTimeout(() => r('timeout'), limits.stop); })]);
      clearTimeout(timer);
      if (code === 'timeout') {
        console.log(`# the program did not end within ${limits.stop} ms of SIGTERM and is killed`);
        child.kill('SIGKILL');
      }
      return code;
    },
    cleanUp,
  };
}

export async function findPage(browser, test, limitMs = limits.start) {
  const deadline = Date.now() + limitMs;
  while (Date.now() < deadline) {
    for (const context of browser.contexts())
      for (const page of context.pages())
        if (test(page.url())) return page;
    await new Promise((r) => setTimeout(r, 20));
  }
  const shown = browser.contexts().flatMap((context) => context.pages()).map((page) => page.url().slice(0, 120));
  throw new Error(`the program showed no such page; it showed ${JSON.stringify(shown)}`);
}

// Calls an API route from the page; resolves with { status, bytes } (bytes as an array of numbers).
export async function callRoute(page, route, method = 'POST') {
  return within(page.evaluate(async ({ route, method }) => {
    const reply = await fetch(`/Quennix/${route}?version=1`, { method });
    return { status: reply.status, bytes: Array.from(new Uint8Array(await reply.arrayBuffer())) };
  }, { route, method }), limits.call, `${method} ${route}`);
}

// The first XDR string of a reply body.
export function xdrString(bytes) {
  const length = ((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]) >>> 0;
  return Buffer.from(bytes.slice(4, 4 + length)).toString('utf8');
}

// Waits until `test` holds, polling; resolves with its last truthy value.
export async function eventually(test, limitMs = 15000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > deadline) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 50));
  }
}
