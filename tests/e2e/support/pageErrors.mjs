// Page errors fail the page tests. Every page the harness opens, and every pop-out of it, is watched from its
// first moment for
//   - uncaught exceptions and unhandled promise rejections ("page error: ..."),
//   - console errors ("console error: ..."),
//   - failed requests for files of the program ("failed request: 404 GET /Quennix/css/x.css", or the network
//     error in place of the status).
// A file of the program is anything the page asks of the program's origin but a backend route: its document,
// scripts, style sheets, pictures, fonts, textures, 3D models, node pictures, whatever path it names. Routes are
// not: the backend's (/Quennix/<route>, no file name extension) and the cloud service's (/Cumulix/..., which the
// program sends on to the service); tests provoke their refusals on purpose and check them where they land, and a
// refusal the page does not handle still shows up as a page or console error.
// For the same reason Chromium's own "Failed to load resource" console lines are left to the request rule, and
// loads cut short by a reload or a closed pop-out (net::ERR_ABORTED) are no failure.
//
// After each test whatever was seen since the test before (its hooks included) must be declared expected, or the
// test fails with the list. A declaration names what it matches and why:
//   expectPageErrors({ match: /answered 400-002/, reason: 'the test stubs the route to refuse' });
// made inside a test it holds until that test ends; made in a file's `before` it holds for the whole file.
import { afterEach, beforeEach } from 'node:test';
import { describeScreens } from './failureReport.mjs';

const pages = new Map(); // watched page -> 'page' or 'pop-out'
const contexts = new WeakSet();
let seen = [];
let inTest = false;
let forTest = [];
let forFile = [];

const fileExtension = /\.(html?|m?js|css|png|jpe?g|gif|svg|ico|woff2?|ttf|eot|otf|json|map|obj|mtl|txt|wasm|glsl)$/i;

export function isPageFile(url, pageUrl) {
  let address;
  try {
    address = new URL(url);
    if (pageUrl && address.origin !== new URL(pageUrl).origin) return false;
  } catch {
    return false;
  }
  if (!/^https?:$/.test(address.protocol)) return false;
  const path = address.pathname;
  if (path.startsWith('/Cumulix/')) return false;
  return !path.startsWith('/Quennix/') || fileExtension.test(path);
}

function where(page) {
  const role = pages.get(page) || 'page';
  if (role === 'page') return 'page';
  let path = '';
  try { path = new URL(page.url()).pathname; } catch { /* a pop-out before its first document */ }
  return `pop-out ${path}`;
}

function shortPath(url) {
  try {
    const address = new URL(url);
    return address.pathname + address.search;
  } catch {
    return url;
  }
}

function note(page, text) {
  seen.push({ where: where(page), text });
}

// Watches `page` (role 'page' or 'pop-out') from now on.
export function watchPage(page, role = 'page') {
  if (pages.has(page)) return page;
  pages.set(page, role);
  page.on('pageerror', (error) => {
    const first = String(error.stack || '').split('\n').find((line) => /^\s+at /.test(line));
    note(page, `page error: ${error.name ? `${error.name}: ` : ''}${error.message}${first ? ` (${first.trim()})` : ''}`);
  });
  page.on('console', (message) => {
    if (message.type() !== 'error' || message.text().startsWith('Failed to load resource')) return;
    const { url, lineNumber } = message.location();
    note(page, `console error: ${message.text()}${url ? ` (${shortPath(url)}:${lineNumber + 1})` : ''}`);
  });
  page.on('response', (response) => {
    if (response.status() >= 400 && isPageFile(response.url(), page.url())) {
      note(page, `failed request: ${response.status()} ${response.request().method()} ${shortPath(response.url())}`);
    }
  });
  page.on('requestfailed', (request) => {
    const failure = request.failure()?.errorText || 'failed';
    if (failure !== 'net::ERR_ABORTED' && isPageFile(request.url(), page.url())) {
      note(page, `failed request: ${failure} ${request.method()} ${shortPath(request.url())}`);
    }
  });
  page.on('close', () => pages.delete(page));
  return page;
}

// Watches every page of `context` as a pop-out of `main`, the ones there now and the ones it opens later.
export function watchContext(context, main = null) {
  if (main) watchPage(main, 'page');
  if (contexts.has(context)) return;
  contexts.add(context);
  for (const page of context.pages()) if (page !== main) watchPage(page, 'pop-out');
  context.on('page', (page) => watchPage(page, 'pop-out'));
}

// Declares page errors this test (or, outside a test, this file) provokes on purpose: each { match, reason }
// with a regular expression or text matched against the lines above and the reason written out.
export function expectPageErrors(...declarations) {
  for (const declaration of declarations.flat()) {
    const { match, reason } = declaration;
    if (!(match instanceof RegExp) && typeof match !== 'string') throw new Error('a declaration needs a match');
    if (typeof reason !== 'string' || reason.trim().length < 4) throw new Error(`the declaration ${match} needs a reason`);
    (inTest ? forTest : forFile).push({ match, reason });
  }
}

// The declarations of a file end with it: group.mjs calls this between files.
export function forgetFileDeclarations() {
  forFile = [];
}

// Declared for every test: what the page reports because the machine is slow, not because anything failed.
const always = [
  { match: /^console error: ticks calculation overflow - /,
    reason: 'the graph\'s tick search stops after 100 ms of wall-clock time and says so: a page thread descheduled ' +
            'on a loaded machine reaches that with no overflow' },
];

const matches = (declaration, text) =>
  (declaration.match instanceof RegExp ? declaration.match.test(text) : text.includes(declaration.match));

// What was seen since the last call, each event delivered: a call into every page orders the events it has
// sent before the answer.
async function collect() {
  await Promise.all([...pages.keys()].map((page) => Promise.race([
    page.evaluate(() => 0).catch(() => {}),
    new Promise((resolve) => { setTimeout(resolve, 5000).unref(); }),
  ])));
  const taken = seen;
  seen = [];
  return taken;
}

beforeEach(() => {
  inTest = true;
});

// Once for a failed test, before anything changes its screens: what they show and the page errors seen. A file
// whose own clean-up resets the program after a failure calls this first (node runs a file's hooks before these).
const reported = new WeakSet();
export async function reportFailure(t) {
  if (t.passed !== false || reported.has(t)) return;
  reported.add(t);
  const events = (await collect()).map((event) => `${event.where}: ${event.text}`);
  await describeScreens(t.name, [...pages.entries()], events);
}

afterEach(async (t) => {
  const declared = [...forTest, ...forFile, ...always];
  inTest = false;
  forTest = [];
  if (t.passed === false) {
    // The test has failed already: its page errors are reported with its screens, not thrown.
    await reportFailure(t);
    await collect();
    return;
  }
  const unexpected = (await collect()).filter((event) => !declared.some((d) => matches(d, event.text)));
  if (unexpected.length) {
    const lines = unexpected.slice(0, 30).map((event) => `  ${event.where}: ${event.text}`);
    if (unexpected.length > 30) lines.push(`  ... and ${unexpected.length - 30} more`);
    throw new Error(`the page reported errors this test did not declare expected:\n${lines.join('\n')}`);
  }
});
