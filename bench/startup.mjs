// Start-up speed: the time from starting the program (headless) to the moment its page is usable (the splash
// screen starts to fade), beside the time the same Chromium, started with the same switches, takes to load the
// same page files from a plain local static server and run them (the same scripts, no backend behind them); and a
// reload of each likewise. Five rounds each, taken in turns; the medians and their ratios are printed, and the
// medians of each stage of the start side by side, to show where the program's start differs from the anchor's.
//
//   node bench/startup.mjs [rounds]      (QUENNIX_BINARY_DIR names the build folder, default "build")
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname } from 'node:path';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { binary, userFolders, findPage, removeFolder as removeUntilGone } from '../tests/e2e/support/program.mjs';
import { fileFor, types } from '../tests/e2e/support/page.mjs';

const rounds = Number(process.argv[2] || 5);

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

// Epoch milliseconds at which a process started (to the kernel's clock tick).
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
function processStart(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const ticks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  const uptime = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  return Date.now() - uptime * 1000 + (ticks * 1000) / ticksPerSecond;
}

// The Chromium child of a process: its command line and the moment it started.
function browserChild(parent) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid !== parent) continue;
      const argv = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0').filter(Boolean);
      if (argv.some((a) => a.startsWith('--remote-debugging-pipe'))) return { argv, started: processStart(entry) };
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

// Epoch milliseconds at which the page's navigation began, its document had arrived, its scripts had run
// (DOMContentLoaded ended) and its load event ended.
function stagesOf(page) {
  return page.evaluate(() => {
    const navigation = performance.getEntriesByType('navigation')[0];
    const at = (ms) => performance.timeOrigin + ms;
    return { navigation: performance.timeOrigin, document: at(navigation.responseEnd),
             scripts: at(navigation.domContentLoadedEventEnd), load: at(navigation.loadEventEnd) };
  });
}

// The stages of a start as durations: each from the end of the one before, the first from the process start.
// The program starts its browser itself; the anchor is the browser.
function stageDurations(started, browserStarted, stages, usable) {
  return {
    'process start to browser start': browserStarted - started,
    'browser start to navigation': stages.navigation - browserStarted,
    'document received': stages.document - stages.navigation,
    'scripts run': stages.scripts - stages.document,
    'to the load event': stages.load - stages.scripts,
    'load to usable': usable - stages.load,
  };
}

async function runProgram() {
  const root = mkdtempSync(join(tmpdir(), 'quennix-bench-'));
  const port = await freePort();
  const started = Date.now();
  const child = spawn(binary, ['--headless', `--remote-debugging-port=${port}`], { env: userFolders(root), stdio: 'ignore' });
  const exited = new Promise((r) => child.on('exit', r));
  try {
    const browser = await connect(port);
    const own = browserChild(child.pid);
    const page = await findPage(browser, (url) => url.includes('/Quennix/index.html'));
    const usable = await markTime(page, 'quennix-splash-fade');
    await markTime(page, 'load');
    const stages = stageDurations(started, own ? own.started : started, await stagesOf(page), usable);
    // A reload, as the page tests make between tests, from its start to the splash fading again.
    const reloaded = Date.now();
    await page.reload({ waitUntil: 'load' });
    const usableAgain = await markTime(page, 'quennix-splash-fade');
    await browser.close().catch(() => {});
    return { ms: usable - started, reloadMs: usableAgain - reloaded, switches: own && own.argv, stages };
  } finally {
    child.kill('SIGTERM');
    await Promise.race([exited, new Promise((r) => setTimeout(r, 15000))]);
    removeFolder(root);
  }
}

// The page's files as the program serves them, from a plain static server: its backend routes answer 404 at
// once, so the page's scripts all load and run and its start-up stops at its first call.
function staticServer() {
  const server = createServer((request, response) => {
    const file = fileFor(new URL(request.url, 'http://127.0.0.1'));
    if (!file) {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream' })
      .end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

async function runStatic(switches, address) {
  const root = mkdtempSync(join(tmpdir(), 'quennix-bench-static-'));
  const port = await freePort();
  const [executable, ...args] = switches;
  const same = args.filter((a) => !/^--(remote-debugging-pipe|remote-debugging-port|remote-debugging-address|user-data-dir|app)(=|$)/.test(a));
  const started = Date.now();
  const child = spawn(executable, [...same, `--user-data-dir=${join(root, 'profile')}`, `--remote-debugging-port=${port}`,
                                   '--remote-debugging-address=127.0.0.1', `--app=${address}`],
                      { env: userFolders(root), stdio: 'ignore' });
  const exited = new Promise((r) => child.on('exit', r));
  try {
    const browser = await connect(port);
    const shown = await findPage(browser, (url) => url.startsWith(address));
    const loaded = await markTime(shown, 'load');
    // Usable at its load: with no backend, its start-up stops at its first call.
    const stages = stageDurations(started, started, await stagesOf(shown), loaded);
    const reloaded = Date.now();
    await shown.reload({ waitUntil: 'load' });
    const loadedAgain = await markTime(shown, 'load');
    await browser.close().catch(() => {});
    return { ms: loaded - started, reloadMs: loadedAgain - reloaded, stages };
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
  const server = await staticServer();
  const address = `http://127.0.0.1:${server.address().port}/Quennix/index.html`;
  try {
    const program = [];
    const reloads = [];
    const anchor = [];
    const anchorReloads = [];
    const programStages = [];
    const anchorStages = [];
    for (let round = 0; round < rounds; ++round) {
      const run = await runProgram();
      if (!run.switches) throw new Error('the program\'s browser was not found');
      program.push(run.ms);
      reloads.push(run.reloadMs);
      const plain = await runStatic(run.switches, address);
      anchor.push(plain.ms);
      anchorReloads.push(plain.reloadMs);
      programStages.push(run.stages);
      anchorStages.push(plain.stages);
      console.log(`round ${round + 1}: program ${run.ms.toFixed(0)} ms (reload ${run.reloadMs.toFixed(0)} ms), ` +
                  `static server ${plain.ms.toFixed(0)} ms (reload ${plain.reloadMs.toFixed(0)} ms)`);
    }
    const ratio = (a, b) => (median(a) / median(b)).toFixed(2);
    console.log(`startup: median of ${rounds}: start to usable ${median(program).toFixed(0)} ms, the same page from a ` +
                `static server ${median(anchor).toFixed(0)} ms, ratio ${ratio(program, anchor)} (goal: at most 1.25); ` +
                `reload ${median(reloads).toFixed(0)} ms against ${median(anchorReloads).toFixed(0)} ms, ` +
                `ratio ${ratio(reloads, anchorReloads)} (goal: at most 1.25)`);
    console.log('startup: stage medians (ms)      program   static   difference');
    for (const stage of Object.keys(programStages[0])) {
      const mine = median(programStages.map((stages) => stages[stage]));
      const theirs = median(anchorStages.map((stages) => stages[stage]));
      console.log(`  ${stage.padEnd(31)} ${mine.toFixed(0).padStart(7)} ${theirs.toFixed(0).padStart(8)} ` +
                  `${(mine - theirs).toFixed(0).padStart(12)}`);
    }
  } finally {
    server.close();
  }
}

await main();
