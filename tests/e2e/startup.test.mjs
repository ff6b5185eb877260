import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { appendFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { chromium } from 'playwright-core';
import {
  startProgram, callRoute, xdrString, eventually, runToEnd, runForOutput, userFolders, removeFolder, binary, findPage, limits,
  claimPort, programSwitches,
} from './support/program.mjs';

// Everything below the folder except the running browser's profile, which it keeps writing on its own.
function listing(folder) {
  const out = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.name === 'Quennix_Cache') continue;
      out.push(path);
      if (entry.isDirectory()) walk(path);
    }
  };
  walk(folder);
  return out.sort();
}

test('the page loads, talks to the backend and the program closes cleanly', { timeout: limits.test }, async () => {
  const program = await startProgram();
  try {
    const { page } = program;
    assert.match(page.url(), /^https:\/\/[^/]+\/Quennix\/index\.html/);

    const ready = await callRoute(page, 'documentReady');
    assert.equal(ready.status, 201);
    const log = await eventually(() => /Chromium Version: \d+\.\d+\.\d+\.\d+/.test(program.consoleLog()) && program.consoleLog());
    assert.match(log, /"CEF Version: \S+\/\d+\.\d+\.\d+\.\d+", source: /);

    const load = await callRoute(page, 'windowLoad');
    assert.equal(load.status, 201);
    const constants = JSON.parse(xdrString(load.bytes));
    for (const member of ['VEXA', 'VEXA_LABELS', 'QN']) assert.ok(member in constants, member);

    // A second start while this one runs ends at once with code 1 and creates nothing. The repository of
    // this one is opened first (by the page or here), so that its files are in both listings.
    await callRoute(page, 'devices/local/init');
    await eventually(async () => {
      const init = await callRoute(page, 'devices/local/init', 'GET');
      return init.status === 200 && xdrString(init.bytes.slice(4)) === 'Complete';
    });
    const before = listing(program.root);
    assert.equal(await runToEnd(['--headless'], program.env, 10000), 1);
    assert.deepEqual(listing(program.root), before);

    // A console line per message, quotes and line breaks unchanged.
    await page.evaluate(() => console.log('say "hi"\nthere'));
    await eventually(() => program.consoleLog().includes('"say "hi"\nthere", source: '));

    assert.equal(await program.stop(), 0);
    assert.match(program.consoleLog(), /"Shutting down Quennix frontend"/);
  } finally {
    await program.stop();
    program.cleanUp();
  }
});

test('a page that answers frontendContinue at once lets the program end quickly', { timeout: limits.test }, async () => {
  const program = await startProgram();
  try {
    // Stand in for the page's shut-down function until the page defines its own.
    await program.page.evaluate(() => {
      window.quennix = window.quennix || {};
      window.quennix.shutdown = () => fetch('/Quennix/frontendContinue?version=1', { method: 'POST' });
    });
    const started = Date.now();
    assert.equal(await program.stop(), 0);
    // The close waits up to 10 s for a page that never answers; this one answered.
    assert.ok(Date.now() - started < 8000, `took ${Date.now() - started} ms`);
  } finally {
    program.cleanUp();
  }
});

test('licences come whole from the file beside the program; a crashed page comes back', { timeout: limits.test }, async () => {
  const program = await startProgram();
  try {
    const { page } = program;
    const reply = await callRoute(page, 'licenses', 'GET');
    assert.equal(reply.status, 200);
    const file = readFileSync(join(dirname(binary), 'res', 'licenses', 'licenses.json'), 'utf8');
    assert.equal(xdrString(reply.bytes), file);
    const document = JSON.parse(file);
    assert.ok(document.licenses.length > 0);
    for (const record of document.licenses) assert.deepEqual(Object.keys(record), ['id', 'title', 'content']);

    // The renderer ends; the program loads the start page again.
    await page.evaluate(() => { window.marker = 'before'; });
    const session = await page.context().newCDPSession(page);
    // A crashed page never answers the command itself: wait for the crash instead of the reply.
    const crashed = page.waitForEvent('crash', { timeout: 60000 });
    session.send('Page.crash').catch(() => {});
    await crashed;
    // A fresh connection sees the page as it is now.
    const again = await chromium.connectOverCDP(`http://127.0.0.1:${program.port}`);
    try {
      await eventually(async () => {
        const now = await findPage(again, (url) => url.includes('/Quennix/index.html'));
        const ready = now.evaluate(() => document.readyState === 'complete' && window.marker === undefined);
        // A page caught mid-restart may never answer; ask again instead.
        const late = new Promise((resolve) => setTimeout(() => resolve(false), 2000));
        return Promise.race([ready.catch(() => false), late]);
      }, 60000);
    } finally {
      await again.close();
    }
  } finally {
    await program.stop();
    program.cleanUp();
  }
});

test('closing a pop-out shuts nothing down; the program ends with its pop-outs', { timeout: limits.test }, async () => {
  const program = await startProgram();
  try {
    const { page, browser } = program;
    const pages = () => browser.contexts().flatMap((context) => context.pages());
    const open = (name) => page.evaluate((name) => {
      window.popouts = window.popouts || {};
      window.popouts[name] = window.open('/Quennix/Scripts/ui/windows/ByteMonitoringPopout.html', name);
      return !!window.popouts[name];
    }, name);

    assert.ok(await open('one byte monitoring'));
    await eventually(() => pages().length === 2);
    await page.evaluate(() => window.popouts['one byte monitoring'].close());
    await eventually(() => pages().length === 1);
    await new Promise((r) => setTimeout(r, 500));
    assert.doesNotMatch(program.consoleLog(), /Shutting down Quennix frontend/);
    assert.equal(await page.evaluate(() => 1 + 1), 2);

    assert.ok(await open('two byte monitoring'));
    await eventually(() => pages().length === 2);
    assert.equal(await program.stop(), 0);
    assert.match(program.consoleLog(), /Shutting down Quennix frontend/);
  } finally {
    await program.stop();
    program.cleanUp();
  }
});

// Runs the program to its end in fresh user folders, checks that it created nothing there and that no process of
// its group is left, and gives what it wrote.
async function runLeavingNothing(args, root) {
  const env = userFolders(root);
  const before = listing(root);
  const ended = await runForOutput(args, env);
  assert.deepEqual(listing(root), before, args.join(' '));
  assert.throws(() => process.kill(-ended.pid, 0), { code: 'ESRCH' }, `a process of "${args.join(' ')}" is left`);
  return ended;
}

test('without a display or --headless the program says in one line why and how to run it, and ends',
  { timeout: limits.test }, async () => {
    const root = mkdtempSync(join(tmpdir(), 'quennix-e2e-'));
    try {
      const ended = await runLeavingNothing(['--remote-debugging-port=9'], root);
      assert.equal(ended.code, 1);
      const lines = ended.stderr.split('\n').filter((line) => line !== '');
      assert.equal(lines.length, 1, ended.stderr);
      assert.match(lines[0], /^Quennix: no window opens because there is no display/);
      assert.match(lines[0], /--headless --remote-debugging-port=<port>/);
      // Nothing holds the instance lock: a headless start in the same folders shows its page.
      const program = await startProgram({ root });
      try {
        assert.match(program.page.url(), /\/Quennix\/index\.html/);
        assert.equal(await program.stop(), 0);
      } finally {
        await program.stop();
        program.cleanUp();
      }
    } finally {
      removeFolder(root);
    }
  });

test('--help and -h list the switches and end at once, starting nothing', { timeout: limits.test }, async () => {
  const root = mkdtempSync(join(tmpdir(), 'quennix-e2e-'));
  try {
    for (const args of [['--help'], ['-h'], ['--headless', '--remote-debugging-port=9', '--help']]) {
      const ended = await runLeavingNothing(args, root);
      assert.equal(ended.code, 0, args.join(' '));
      assert.equal(ended.stderr, '', args.join(' '));
      assert.match(ended.stdout, /^Usage: quennix /);
      for (const shown of ['--headless', '--remote-debugging-port=PORT', '--browser=PROGRAM', '--url=URL',
                           '--sysfs-root=FOLDER', '--device-folder=FOLDER', '--cloud-auth-url=URL', '--cloud-api-url=URL',
                           '--cloud-allow-http', '--cloud-timeout=SECONDS', '-h, --help'])
        assert.ok(ended.stdout.includes(shown), `${args.join(' ')}: ${shown}`);
    }
  } finally {
    removeFolder(root);
  }
});

// A first start that has ended, leaving its stores for the next start to meet: the preferences file and the database
// of the default data repository, which the page initialises on its own.
async function firstStart(root = null) {
  const program = await startProgram({ root });
  try {
    await eventually(async () => {
      const init = await callRoute(program.page, 'devices/local/init', 'GET');
      return init.status === 200 && xdrString(init.bytes.slice(4)) === 'Complete';
    }, limits.start);
    assert.equal(await program.stop(), 0);
  } catch (error) {
    program.cleanUp();
    throw error;
  }
  const folder = join(program.dataFolder, 'Default Data Repository');
  const preferences = join(program.dataFolder, 'preferences.db');
  return { program, preferences, folder, repository: join(folder, 'dataRepo.db') };
}

// Starts the program again in the folders of `program` and waits for it to end by itself.
async function startAgain(program) {
  const { port, release } = await claimPort();
  try {
    return await runForOutput(programSwitches({ port }), program.env);
  } finally {
    release();
  }
}

// What the program's debug logs hold, this run's and the earlier ones'.
function debugLogs(program) {
  return readdirSync(program.dataFolder).filter((name) => /^debug_log_\d\.txt$/.test(name))
    .map((name) => readFileSync(join(program.dataFolder, name), 'utf8')).join('\n');
}

test('a start on a store it cannot use ends with status 1, naming the file and what the user can do',
  { timeout: limits.test }, async () => {
    const { program, preferences, folder, repository } = await firstStart();
    try {
      const intact = [preferences, repository].map((file) => [file, readFileSync(file)]);
      const newRepository = `move the folder ${folder} elsewhere to start with a new, empty data repository; then ` +
        'start Quennix again.';
      const cases = [
        { what: 'a repository cut short', logged: true,
          spoil: () => truncateSync(repository, readFileSync(repository).length / 2),
          says: `the data repository database ${repository}: the file is damaged (database disk image is ` +
            `malformed). To go on, put back a copy of the file from a backup, or ${newRepository}` },
        { what: 'a repository of a newer version', logged: true,
          spoil: () => execFileSync('sqlite3', [repository, 'PRAGMA user_version = 40; ' +
                                                            "UPDATE settings SET value = '40.1.0' WHERE ROWID = 4;"]),
          says: `the data repository database ${repository}: it was made by a newer version of Quennix (schema ` +
            'version 40; this version reads 36), and this version neither reads nor converts it. To go on, open it ' +
            `with that version of Quennix, or ${newRepository}` },
        // Read before the logs are known: standard error only.
        { what: 'a preferences file cut to 100 bytes', logged: false,
          spoil: () => truncateSync(preferences, 100),
          says: `its preferences file ${preferences}: the file is damaged (database disk image is malformed). To ` +
            'go on, put back a copy of the file from a backup, or move the file elsewhere to start with new ' +
            'preferences (the data repositories stay on the disk and can be imported again from the home tab); then ' +
            'start Quennix again.' },
        // Empty, it once passed for a first start and was replaced, and the list of repositories with it.
        { what: 'an empty preferences file', logged: false,
          spoil: () => truncateSync(preferences, 0),
          says: `its preferences file ${preferences}: the file is damaged (it is empty). To go on, put back a copy ` +
            'of the file from a backup, or move the file elsewhere to start with new preferences (the data ' +
            'repositories stay on the disk and can be imported again from the home tab); then start Quennix again.' },
      ];
      for (const { what, logged, spoil, says } of cases) {
        spoil();
        const ended = await startAgain(program);
        for (const [file, bytes] of intact) writeFileSync(file, bytes);
        assert.equal(ended.code, 1, `${what}: ${ended.stderr}`);
        const message = `Quennix cannot use ${says}`;
        assert.ok(ended.stderr.includes(`Quennix Error: ${message}`), `${what}: ${ended.stderr}`);
        assert.doesNotMatch(ended.stderr, /installer/i, what);
        if (logged) assert.ok(debugLogs(program).includes(message), `${what}: not in the debug log`);
      }
      // Put back, the stores start as before.
      const again = await startProgram({ root: program.root });
      assert.equal(await again.stop(), 0);
    } finally {
      program.cleanUp();
    }
  });

test('a start with the program folder on a full disk ends with status 1, saying to free space there',
  { timeout: limits.test }, async (t) => {
    if (process.getuid() !== 0) {
      t.skip('mounting a small disk for the program folder needs root');
      return;
    }
    const root = mkdtempSync(join(tmpdir(), 'quennix-e2e-'));
    const data = join(root, 'data');
    mkdirSync(data);
    const mounted = spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=4m', 'tmpfs', data], { encoding: 'utf8' });
    if (mounted.status !== 0) {
      removeFolder(root);
      t.skip(`this machine does not let the test mount a small disk: ${mounted.stderr.trim()}`);
      return;
    }
    let program = null;
    try {
      ({ program } = await firstStart(root));
      const filler = join(data, 'filler');
      const block = Buffer.alloc(4096);
      for (;;) {
        try {
          appendFileSync(filler, block);
        } catch (error) {
          if (error.code !== 'ENOSPC') throw error;
          break;
        }
      }
      const ended = await startAgain(program);
      assert.equal(ended.code, 1, ended.stderr);
      const preferences = join(program.dataFolder, 'preferences.db');
      assert.ok(ended.stderr.includes(`Quennix Error: Quennix cannot use its preferences file ${preferences}: the disk ` +
        `that holds ${program.dataFolder} is full (database or disk is full). To go on, free space on that disk; then ` +
        'start Quennix again.'), ended.stderr);
    } finally {
      spawnSync('umount', ['-l', data]);
      if (program) program.cleanUp();
      else removeFolder(root);
    }
  });
