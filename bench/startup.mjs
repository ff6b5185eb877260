// Start-up speed: the time from starting the program (headless) to the removal of the page's splash screen,
// beside the time the same Chromium, started with the same switches, takes to show a static page of the same
// size, and the time a reload of the program's page takes to the splash removed again. Five rounds each, taken
// in turns; the medians and their ratio are printed.
//
//   node bench/startup.mjs [rounds]      (QUENNIX_BINARY_DIR names the build folder, default "build")
//
// The static page holds the program page's markup, its style sheets inline, and its scripts as inert text: the
// same bytes the program serves, without a backend or a start-up to run.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, writeFileSync, rmSync, existsSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { binary, userFolders, findPage, removeFolder as removeUntilGone } from '../tests/e2e/support/program.mjs';
import { pageFile } from '../tests/e2e/support/page.mjs';

const rounds = Number(process.argv[2] || 5);
const source = resolve(dirname(fileURLToPath(import.meta.url)), '..');

async function freePort() {
  const { createServer } = await import('node:net');
  return new Promise((done) => {
    const server = createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

async function connect(port, limitMs = 60000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    try {
      return await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
    } catch (error) {
      if (Date.now() > deadline) throw error;
      await new Promise((r) => setTimeout(r, 20));
    }
  }
}

// The Chromium child of a process and its command line.
function browserChild(parent) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid !== parent) continue;
      const argv = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0').filter(Boolean);
      if (argv.some((a) => a.startsWith('--remote-debugging-pipe'))) return argv;
    } catch {
      // the process ended meanwhile
    }
  }
  return null;
}

// Epoch milliseconds of a performance mark (or of the load event) in the page.
function markTime(page, mark) {
  return page.evaluate(async (name) => {
    const entry = () => (name === 'load' ? performance.getEntriesByType('navigation')[0]
                                         : performance.getEntriesByName(name)[0]);
    for (;;) {
      const found = entry();
      if (found && (name !== 'load' || found.loadEventEnd > 0)) {
        return performance.timeOrigin + (name === 'load' ? found.loadEventEnd : found.startTime);
      }
      await new Promise((r) => setTimeout(r, 10));
    }
  }, mark);
}

async function runProgram() {
  const root = mkdtempSync(join(tmpdir(), 'quennix-bench-'));
  const port = await freePort();
  const started = Date.now();
  const child = spawn(binary, ['--headless', `--remote-debugging-port=${port}`], { env: userFolders(root), stdio: 'ignore' });
  const exited = new Promise((r) => child.on('exit', r));
  try {
    const browser = await connect(port);
    const switches = browserChild(child.pid);
    const page = await findPage(browser, (url) => url.includes('/Quennix/index.html'));
    const removed = await markTime(page, 'quennix-splash-removed');
    // A reload, as the page tests make between tests, from its start to the splash removed again.
    const reloaded = Date.now();
    await page.reload({ waitUntil: 'load' });
    const removedAgain = await markTime(page, 'quennix-splash-removed');
    await browser.close().catch(() => {});
    return { ms: removed - started, reloadMs: removedAgain - reloaded, switches };
  } finally {
    child.kill('SIGTERM');
    await Promise.race([exited, new Promise((r) => setTimeout(r, 15000))]);
    removeFolder(root);
  }
}

// The program page's markup with every style sheet inline and every script as inert text.
function staticPage(folder) {
  const index = readFileSync(join(source, 'web', 'index.html'), 'utf8');
  let bytes = Buffer.byteLength(index);
  const inline = index
    .replace(/<link rel="stylesheet" href="([^"]+)">/g, (tag, href) => {
      const file = pageFile(href);
      if (!file) return tag;
      const text = readFileSync(file, 'utf8');
      bytes += Buffer.byteLength(text);
      return `<style>${text}</style>`;
    })
    .replace(/<script src="([^"]+)"><\/script>/g, (tag, src) => {
      const file = pageFile(src);
      if (!file) return '';
      const text = readFileSync(file, 'utf8').replace(/<\/script/gi, '<\\/script');
      bytes += Buffer.byteLength(text);
      return `<script type="text/plain">${text}</script>`;
    });
  const path = join(folder, 'static.html');
  writeFileSync(path, inline);
  return { path, bytes, written: statSync(path).size };
}

async function runStatic(switches, page) {
  const root = mkdtempSync(join(tmpdir(), 'quennix-bench-static-'));
  const port = await freePort();
  const [executable, ...args] = switches;
  const same = args.filter((a) => !/^--(remote-debugging-pipe|remote-debugging-port|remote-debugging-address|user-data-dir|app)(=|$)/.test(a));
  const started = Date.now();
  const child = spawn(executable, [...same, `--user-data-dir=${join(root, 'profile')}`, `--remote-debugging-port=${port}`,
                                   '--remote-debugging-address=127.0.0.1', `--app=file://${page}`],
                      { env: userFolders(root), stdio: 'ignore' });
  const exited = new Promise((r) => child.on('exit', r));
  try {
    const browser = await connect(port);
    const shown = await findPage(browser, (url) => url.startsWith('file://'));
    const loaded = await markTime(shown, 'load');
    await browser.close().catch(() => {});
    return loaded - started;
  } finally {
    child.kill('SIGTERM');
    await Promise.race([exited, new Promise((r) => setTimeout(r, 15000))]);
    removeFolder(root);
  }
}

// A browser's helper processes can still write into its profile for a while after it has ended.
function removeFolder(root) {
  try {
    removeUntilGone(root);
  } catch (error) {
    console.warn(`startup: ${root} could not be removed: ${error.message}`);
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  if (!existsSync(binary)) {
    console.log(`startup: ${binary} is not built; nothing measured.`);
    return;
  }
  const folder = mkdtempSync(join(tmpdir(), 'quennix-bench-page-'));
  try {
    const page = staticPage(folder);
    const program = [];
    const baseline = [];
    const reloads = [];
    for (let round = 0; round < rounds; ++round) {
      const run = await runProgram();
      if (!run.switches) throw new Error('the program\'s browser was not found');
      program.push(run.ms);
      reloads.push(run.reloadMs);
      baseline.push(await runStatic(run.switches, page.path));
      console.log(`round ${round + 1}: program ${program.at(-1).toFixed(0)} ms, reload ${reloads.at(-1).toFixed(0)} ms, ` +
                  `static page ${baseline.at(-1).toFixed(0)} ms`);
    }
    const p = median(program);
    const b = median(baseline);
    console.log(`startup: page of ${(page.bytes / 1048576).toFixed(1)} MiB; median of ${rounds}: start to splash removed ` +
                `${p.toFixed(0)} ms, static page shown ${b.toFixed(0)} ms, ratio ${(p / b).toFixed(2)} (goal: at most 1.3); ` +
                `reload to splash removed ${median(reloads).toFixed(0)} ms`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

await main();
