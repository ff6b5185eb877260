// Starts the program headless with its debugging port, in a fresh set of user folders, and connects
// playwright-core to it over CDP. Every later page test starts the program through startProgram().
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, readFileSync, existsSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export const binary = join(process.env.QUENNIX_BINARY_DIR ?? 'build', 'quennix');

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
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
    await new Promise((r) => setTimeout(r, 100));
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

// Runs the program to its end with `args`; resolves with its exit code.
export function runToEnd(args, env, limitMs = 30000) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, args, { env, stdio: 'ignore' });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error('the program did not end')); }, limitMs);
    child.on('exit', (code) => { clearTimeout(timer); resolve(code); });
  });
}

// `root` starts the program again in the user folders of an earlier run.
export async function startProgram({ args = [], root: reused = null } = {}) {
  const root = reused ?? mkdtempSync(join(tmpdir(), 'quennix-e2e-'));
  const env = userFolders(root);
  const port = await freePort();
  const child = spawn(binary, ['--headless', `--remote-debugging-port=${port}`, ...args], {
    env, stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  await waitForPort(port, child, 30000);
  const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
  const page = await findPage(browser, (url) => url.includes('/Quennix/index.html'));
  const dataFolder = join(root, 'data', 'Tessaly', 'Quennix');

  return {
    root, env, port, browser, page, dataFolder, exited,
    stderr: () => stderr,
    // The program's console log of this run (console_log_0.txt on a fresh machine).
    consoleLog: () => {
      const file = join(dataFolder, 'console_log_0.txt');
      return existsSync(file) ? readFileSync(file, 'utf8') : '';
    },
    // Ends the program as a desktop would (SIGTERM) and resolves with its exit code.
    async stop() {
      await browser.close().catch(() => {});
      if (child.exitCode === null) child.kill('SIGTERM');
      const code = await Promise.race([exited, new Promise((r) => setTimeout(() => r('timeout'), 30000))]);
      if (code === 'timeout') child.kill('SIGKILL');
      return code;
    },
    cleanUp() { rmSync(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 }); },
  };
}

export async function findPage(browser, test, limitMs = 30000) {
  const deadline = Date.now() + limitMs;
  while (Date.now() < deadline) {
    for (const context of browser.contexts())
      for (const page of context.pages())
        if (test(page.url())) return page;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('the program showed no such page');
}

// Calls an API route from the page; resolves with { status, bytes } (bytes as an array of numbers).
export async function callRoute(page, route, method = 'POST') {
  return page.evaluate(async ({ route, method }) => {
    const reply = await fetch(`/Quennix/${route}?version=1`, { method });
    return { status: reply.status, bytes: Array.from(new Uint8Array(await reply.arrayBuffer())) };
  }, { route, method });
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
    await new Promise((r) => setTimeout(r, 100));
  }
}
