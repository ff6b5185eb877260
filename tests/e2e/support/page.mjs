// Opens the page in headless Chromium with every request to the service origin answered from the
// working tree: web/ under "/Quennix/" (front-end libraries through web/plugins.txt), res/img under "/img/"
// and the fonts of res/fonts.txt under "/fonts/".
// Anything else gets a 404 or is aborted, so nothing leaves the machine. The page's calls of the backend's routes
// (paths under "/Quennix/" that are no page file) get no answer: the page stays as it is before its start-up.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { watchContext } from './pageErrors.mjs';

export { expectPageErrors } from './pageErrors.mjs';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const origin = 'https://cumulix.tessaly.com';
export const startUrl = `${origin}/Quennix/index.html`;

export const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png',
                '.svg': 'image/svg+xml', '.woff': 'font/woff', '.woff2': 'font/woff2', '.ttf': 'font/ttf',
                '.map': 'application/json', '.json': 'application/json', '.gif': 'image/gif' };

// "<name> <path under node_modules/>" lines.
function readMap(list) {
    const map = new Map();
    for (const line of fs.readFileSync(list, 'utf8').split('\n')) {
        const words = line.replace(/#.*/, '').trim().split(/\s+/);
        if (words.length === 2) {
            map.set(words[0], path.join(root, 'node_modules', words[1]));
        }
    }
    return map;
}
const plugins = readMap(path.join(root, 'web', 'plugins.txt'));
const pageFiles = new Set([...plugins.keys(), ...fs.readFileSync(path.join(root, 'web', 'resources.txt'), 'utf8')
    .split('\n').map((line) => line.replace(/#.*/, '').trim().split(/\s+/)[0]).filter(Boolean)]);
const fonts = readMap(path.join(root, 'res', 'fonts.txt'));

function inside(folder, relative) {
    const file = path.resolve(folder, relative);
    return file.startsWith(folder + path.sep) ? file : null;
}

// The file that answers a page path under "/Quennix/", or null.
export function pageFile(relative) {
    const file = plugins.get(relative) || inside(path.join(root, 'web'), relative);
    return file && fs.existsSync(file) && fs.statSync(file).isFile() ? file : null;
}

// The file that answers a path of the service origin, or null.
export function fileFor(url) {
    const pathname = decodeURIComponent(url.pathname);
    if (pathname.startsWith('/Quennix/')) {
        return pageFile(pathname.slice('/Quennix/'.length));
    }
    if (pathname.startsWith('/fonts/')) {
        return fonts.get(pathname.slice('/fonts/'.length)) || null;
    }
    if (pathname.startsWith('/img/')) {
        const file = inside(path.join(root, 'res', 'img'), pathname.slice('/img/'.length));
        return file && fs.existsSync(file) ? file : null;
    }
    return null;
}

// Limits of the steps, in milliseconds: generous, so that a machine with every core busy still passes.
export const limits = { launch: 90000, step: 60000 };

export async function launchBrowser() {
    return chromium.launch({
        timeout: limits.launch,
        executablePath: process.env.QUENNIX_CHROMIUM || '/usr/bin/chromium',
        args: ['--no-sandbox', '--no-first-run', '--disable-background-networking', '--disable-component-update',
               '--disable-sync', '--disable-gpu', '--enable-unsafe-swiftshader'],
    });
}

// A new page on the service origin. Returns the page and what it saw: the answers it got (in request order)
// and its console errors and uncaught exceptions.
export async function openPage(browser, { width = 1280, height = 800 } = {}) {
    const context = await browser.newContext({ viewport: { width, height } });
    context.setDefaultTimeout(limits.step);
    context.setDefaultNavigationTimeout(limits.step);
    const seen = { answers: [], consoleErrors: [], pageErrors: [] };
    await context.route('**/*', async (route) => {
        const url = new URL(route.request().url());
        if (url.origin !== origin) {
            seen.answers.push({ url: url.href, status: 'aborted' });
            return route.abort();
        }
        const file = fileFor(url);
        const relative = decodeURIComponent(url.pathname).replace(/^\/Quennix\//, '');
        if (!file && url.pathname.startsWith('/Quennix/') && !pageFiles.has(relative)) {
            seen.answers.push({ url: url.href, status: 'held' });
            return undefined; // a backend route: left unanswered
        }
        const status = file ? 200 : 404;
        seen.answers.push({ url: url.href, status });
        if (!file) {
            return route.fulfill({ status: 404, contentType: 'text/plain', body: `${url.pathname} not found.` });
        }
        return route.fulfill({ status: 200, contentType: types[path.extname(file)] || 'application/octet-stream',
                               body: fs.readFileSync(file) });
    });
    const page = await context.newPage();
    watchContext(context, page);
    page.on('console', (message) => {
        if (message.type() === 'error') {
            seen.consoleErrors.push({ text: message.text(), url: message.location().url });
        }
    });
    page.on('pageerror', (error) => seen.pageErrors.push(String(error)));
    return { page, context, seen };
}

// Where a test leaves files for a person to look at.
export function outputFolder() {
    const folder = path.join(process.env.QUENNIX_BINARY_DIR || path.join(root, 'build'), 'screenshots');
    fs.mkdirSync(folder, { recursive: true });
    return folder;
}
