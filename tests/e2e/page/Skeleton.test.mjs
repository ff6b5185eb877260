// The page's frame in headless Chromium: load order, missing files of later work, the frame's elements,
// themes, selection, and a screenshot of the home tab.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, openPage, startUrl, origin, pageFile, outputFolder } from '../support/page.mjs';

const expectedOrder = fs.readFileSync(new URL('./load-order.txt', import.meta.url), 'utf8').split('\n')
    .filter((line) => line && !line.startsWith('#'));

let browser;
let opened;

before(async () => {
    browser = await launchBrowser();
    opened = await openPage(browser);
    await opened.page.goto(startUrl, { waitUntil: 'load' });
});

after(async () => {
    await browser.close();
});

test('every style sheet and script loads in its order; only files of later work are missing', async (t) => {
    const { page, seen } = opened;
    const loaded = await page.evaluate(() => [
        ...Array.from(document.querySelectorAll('link[rel="stylesheet"]'), (l) => l.getAttribute('href')),
        ...Array.from(document.querySelectorAll('script[src]'), (s) => s.getAttribute('src')),
    ]);
    assert.deepEqual(loaded, expectedOrder);
    assert.equal(await page.evaluate(() => document.querySelectorAll('head script, head link:not([rel])').length), 0);
    assert.ok(await page.evaluate(() => Array.from(document.body.children).slice(-1)[0].tagName === 'SCRIPT'));

    const missing = expectedOrder.filter((relative) => !pageFile(relative));
    t.diagnostic(`${missing.length} of ${expectedOrder.length} files are not written yet and answer 404: ` +
                 missing.join(', '));
    const statusOf = new Map(seen.answers.map((a) => [a.url, a.status]));
    for (const relative of expectedOrder) {
        const url = `${origin}/Quennix/${relative}`;
        assert.equal(statusOf.get(url), missing.includes(relative) ? 404 : 200, relative);
    }
    // The libraries and the program's own utilities are all there.
    assert.deepEqual(missing.filter((m) => m.startsWith('plugins/') || m.startsWith('Scripts/utils/Utils')), []);

    const allowed = new Set([...missing.map((m) => `${origin}/Quennix/${m}`)]);
    const unexpected = seen.consoleErrors.filter((e) => !allowed.has(e.url) || !/status of 404/.test(e.text));
    assert.deepEqual(unexpected, []);
    assert.deepEqual(seen.pageErrors, []);
    assert.ok(seen.answers.every((a) => a.status !== 'aborted'), 'nothing is fetched from outside the program');
});

test('title, tabs, panes and splash screen', async () => {
    const { page } = opened;
    assert.equal(await page.title(), 'Quennix');
    const frame = await page.evaluate(() => {
        const text = (selector) => document.querySelector(selector)?.textContent.trim();
        const tabs = Array.from(document.querySelectorAll('header.header ul.nav.nav-tabs.main-nav-tabs a'),
                                (a) => [a.id, a.textContent.trim(), a.getAttribute('href')]);
        return {
            bodyClasses: ['quennix', 'onServer', 'cumulix'].map((c) => document.body.classList.contains(c)),
            charset: document.characterSet,
            viewport: document.querySelector('meta[name="viewport"]').content,
            tabs,
            panes: Array.from(document.querySelectorAll('.tab-content.wrapper.row-offcanvas.row-offcanvas-left > section'),
                              (s) => [s.id, s.classList.contains('active')]),
            repoColumns: Array.from(document.querySelectorAll('#data-repos thead th'), (th) => th.textContent),
            repoRows: document.querySelectorAll('#data-repos tbody tr[data-repo-id]').length,
            repoEmpty: document.querySelector('#data-repos tbody td.dataTables_empty')?.textContent,
            buttons: ['#new-data-repo-btn', '#import-data-repo-btn', '#addDeviceEmpty', '#addDeviceBtn', '#addWidgetBtn',
                      '#addDashboardBtn', '#addDashboardBtnAlt'].map(text),
            noDevices: text('#section_devices .no-devices h4'),
            usb: text('#usbMessage'),
            deviceMenu: Array.from(document.querySelector('#device_menu.sidebar-menu')?.children ?? [],
                                   (row) => row.getAttribute('key')),
            configSections: Array.from(document.querySelectorAll('#config_content > section'),
                                       (s) => [s.className, getComputedStyle(s).display]),
            widgetEmpty: text('#widget_controls_empty'),
            pills: Array.from(document.querySelectorAll('#widget_controls_selector a'),
                              (a) => [a.textContent, a.getAttribute('href'), a.parentElement.classList.contains('active')]),
            dashboardShown: getComputedStyle(document.querySelector('#dashboard_content')).display,
            lockTitles: [document.querySelector('#dashLockBtn').title, document.querySelector('#dashRevertBtn').title],
            splash: {
                detail: text('#splash-screen #splashScreenDetail'),
                version: text('#splash-screen #qnTitleVersion'),
                icon: document.querySelector('#splash_qn_icon').getAttribute('height'),
                bar: document.querySelector('#splash-screen .progress-bar.progress-bar-striped.active').style.width,
                logo: document.querySelector('#splashSensingLogo').getAttribute('height'),
                classic: [text('#classicInterfaceLink'), getComputedStyle(document.querySelector('#classicCloudInterface')).display],
                covers: getComputedStyle(document.querySelector('#splash-screen')).position,
            },
            login: {
                novalidate: document.querySelector('#qnLogin').noValidate,
                email: document.querySelector('#qnLoginEmailPass input.username').type,
                password: document.querySelector('#qnLoginEmailPass input.password').type,
                spell: document.querySelector('#qnLoginEmailPass input.username').spellcheck,
                twoFactorHidden: getComputedStyle(document.querySelector('#twoFactorGroup')).display,
                buttons: [text('#signinButton'), text('#signoutButton'),
                          getComputedStyle(document.querySelector('#signoutButton')).display],
                signup: [text('#signupText'), document.querySelector('#signupExternalLink').getAttribute('href')],
            },
            menuHeader: [document.querySelector('#mainMenuHeaderImage').getAttribute('src'),
                         document.querySelector('#mainMenuHeaderText b')?.textContent],
            images: Array.from(document.images).filter((i) => i.getAttribute('src').startsWith('/img/'))
                .map((i) => [i.getAttribute('src'), i.naturalWidth > 0]),
        };
    });
    assert.deepEqual(frame.bodyClasses, [true, false, false]);
    assert.equal(frame.charset, 'UTF-8');
    assert.equal(frame.viewport, 'width=device-width');
    assert.deepEqual(frame.tabs, [['home-link', 'Home', '#section_home'], ['devices-link', 'Devices', '#section_devices'],
                                  ['data-link', 'Data', '#section_data']]);
    assert.deepEqual(frame.panes, [['section_home', true], ['section_devices', false], ['section_data', false]]);
    assert.deepEqual(frame.repoColumns, ['Active', 'Data Repo', 'Created', 'Last Used', '', '']);
    assert.equal(frame.repoRows, 0);
    assert.equal(frame.repoEmpty, 'No Data Repositories Found');
    assert.deepEqual(frame.buttons, ['Create New Repo', 'Import Repo', 'Add a Device', 'Add Device', 'Add Widget',
                                     'Add Dashboard', 'Add Dashboard']);
    assert.equal(frame.noDevices, 'No Devices Detected');
    assert.match(frame.usb, /^Plug in a USB device\s*or$/);
    // The program's own repository is listed from the window's load on; nothing under it yet.
    assert.deepEqual(frame.deviceMenu, ['local']);
    assert.deepEqual(frame.configSections, [['content-header', 'none'], ['content config-menu', 'none'],
                                            ['content config-window', 'none']]);
    assert.equal(frame.widgetEmpty, 'No widget selected');
    assert.deepEqual(frame.pills, [['Channels', '#channel-selector', true], ['Settings', '#settings-selector', false]]);
    assert.equal(frame.dashboardShown, 'none');
    assert.deepEqual(frame.lockTitles, ['Dashboard changes WILL be saved.', 'Revert dashboard changes.']);
    assert.deepEqual(frame.splash, { detail: 'Loading...', version: '', icon: '250', bar: '100%', logo: '30',
                                     classic: ['Switch to the Classic Cumulix Interface', 'none'], covers: 'fixed' });
    assert.deepEqual(frame.login, {
        novalidate: true, email: 'email', password: 'password', spell: false, twoFactorHidden: 'none',
        buttons: ['Log In', 'Log Out', 'none'],
        signup: ["Don't have an account yet? Sign Up!", 'https://cumulix.tessaly.com/Cumulix/signup/'],
    });
    assert.deepEqual(frame.menuHeader, ['/img/icon-quennix.png', 'nix']);
    assert.ok(frame.images.length >= 4 && frame.images.every(([, shown]) => shown), JSON.stringify(frame.images));
});

test('themes switch by their body class; only input text is selectable', async () => {
    const { page } = opened;
    const look = (theme) => page.evaluate((name) => {
        document.body.classList.remove('skin-vantor', 'skin-vantor-dark');
        document.body.classList.add(name);
        return [getComputedStyle(document.body).backgroundColor, getComputedStyle(document.body).color,
                getComputedStyle(document.querySelector('header.header .navbar')).backgroundColor];
    }, theme);
    const light = await look('skin-vantor');
    const dark = await look('skin-vantor-dark');
    assert.deepEqual(dark.slice(0, 2), ['rgb(61, 61, 61)', 'rgb(255, 255, 255)']);
    assert.equal(light[2], 'rgb(0, 62, 82)');
    assert.notDeepEqual(light, dark);
    const selection = await page.evaluate(() => {
        const style = (selector) => getComputedStyle(document.querySelector(selector)).userSelect;
        return [style('#splashScreenDetail'), style('#data-repos-wrap h3'), style('#qnLoginEmailPass input.username'),
                getComputedStyle(document.documentElement).getPropertyValue('--vantor-teal').trim()];
    });
    assert.deepEqual(selection, ['none', 'none', 'text', '#00a98f']);
    const fonts = await page.evaluate(() => Promise.all(['400 14px "Open Sans"', '600 14px "Open Sans"',
                                                         '700 14px "Open Sans"', '14px "Roboto Mono"']
        .map((font) => document.fonts.load(font).then((faces) => faces.map((f) => f.status).join()))));
    assert.deepEqual(fonts, ['loaded', 'loaded', 'loaded', 'loaded']);
});

test('screenshot of the home tab', async () => {
    const { page } = opened;
    await page.evaluate(() => {
        document.body.classList.remove('skin-vantor-dark');
        document.body.classList.add('skin-vantor');
        document.querySelector('#splash-screen').remove();
    });
    const file = path.join(outputFolder(), 'page-frame-home.png');
    await page.screenshot({ path: file });
    assert.ok(fs.statSync(file).size > 10000);
    await page.evaluate(() => document.body.classList.replace('skin-vantor', 'skin-vantor-dark'));
    const dark = path.join(outputFolder(), 'page-frame-home-dark.png');
    await page.screenshot({ path: dark });
    assert.ok(fs.statSync(dark).size > 10000);
});
