// The page's application object seen from a test, through the real program: a recorder of the page's requests
// and splash-screen texts that is installed in every document the page loads, stand-in answers for chosen
// requests, and a stand-in for the desktop's folder dialog (a "zenity" on the program's PATH).
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, chmodSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProgram } from './program.mjs';

// Runs in the page before its own scripts. Requests are recorded with their times, bodies and statuses, and
// logged to the console so that the program's console log shows them too. Stand-ins come from localStorage
// ("qn-test-stubs": "METHOD route" to {status, body (JSON)}, {status, bytes} or {hang: true}); anything outside
// the program's own routes is answered 404 here, so nothing leaves the machine.
function recorder() {
  const stubs = JSON.parse(localStorage.getItem('qn-test-stubs') || '{}');
  const requests = [];
  const splash = [];
  window.__qnRequests = requests;
  window.__qnSplash = splash;
  const original = window.fetch;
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
    const entry = { method, route, sent: performance.now(), body: bytesOf(options.body), status: null, answered: null };
    requests.push(entry);
    console.debug(`qn-request ${method} ${route}`);
    const stub = stubs[`${method} ${route}`];
    const answer = (status, body) => {
      entry.status = status;
      entry.answered = performance.now();
      const content = body === undefined ? '' : Array.isArray(body) ? new Uint8Array(body) : JSON.stringify(body);
      return new Response(content, { status, headers: { 'Content-Type': 'application/json' } });
    };
    if (stub && stub.hang) return new Promise(() => {});
    if (stub) return answer(stub.status, stub.bytes ?? stub.body);
    if (!url.pathname.startsWith('/Quennix/')) return answer(404);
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
    cleanUp: () => rmSync(folder, { recursive: true, force: true }),
  };
}

// Resolves once start-up has finished and the splash screen is gone.
export async function waitForStartup(page, timeout = 30000) {
  await page.waitForFunction(() => window.quennix && quennix.bootstrapSucess && !document.querySelector('#splash-screen'),
                             null, { timeout, polling: 50 });
}

// The program with the recorder in place and its first start-up finished. `path` goes first on the program's
// PATH (the folder dialog's stand-in); `args` are more switches of the program.
export async function startApp({ path = null, args = [] } = {}) {
  const program = await startProgram({ args, env: path ? { PATH: `${path}:${process.env.PATH}` } : {} });
  const { page } = program;
  await page.setViewportSize({ width: 1280, height: 800 });
  // The page is loading already: the recorder goes into it now, and into every later document first.
  await page.addInitScript(recorder);
  await page.waitForLoadState('domcontentloaded');
  await page.evaluate(recorder);
  await waitForStartup(page, 60000);
  return {
    ...program,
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
  };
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
