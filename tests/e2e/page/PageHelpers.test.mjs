// Page helpers on the real libraries in headless Chromium: pop-overs, blocking overlays, the delete
// confirmation bubble and key listeners fed by real key events.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, startUrl, origin, pageFile } from '../support/page.mjs';
import { eventually } from '../support/program.mjs';

let browser;
let page;
let seen;

before(async () => {
    browser = await launchBrowser();
    ({ page, seen } = await openPage(browser));
    await page.goto(startUrl, { waitUntil: 'load' });
    await page.evaluate(() => {
        // The application object lets go of the frame: its buttons and keys serve here as plain targets.
        quennix.clean();
        document.querySelector('#splash-screen').remove();
        document.body.classList.add('skin-vantor');
    });
});

after(async () => {
    await browser.close();
});

test('hover and click pop-overs with their skins, cleared by class', async () => {
    await page.evaluate(() => {
        window.hoverTip = Popover.addHoverTop(jQuery('#new-data-repo-btn'), 'Make a repository', 'yes');
        window.clickTip = Popover.addClickBottom(jQuery('#import-data-repo-btn'), 'Bad folder', true, 'small');
    });
    assert.ok(await page.evaluate(() => jQuery('#new-data-repo-btn').hasClass('qn-popover-target')));
    await page.hover('#new-data-repo-btn');
    const hover = page.locator('.tpd-tooltip', { hasText: 'Make a repository' });
    await hover.waitFor({ state: 'visible' });
    assert.match(await hover.getAttribute('class'), /tpd-skin-light tpd-size-medium/);
    assert.match(await hover.getAttribute('class'), /\btop\b/);
    await page.mouse.move(5, 700);
    await hover.waitFor({ state: 'detached' });

    await page.click('#import-data-repo-btn');
    const click = page.locator('.tpd-tooltip', { hasText: 'Bad folder' });
    await click.waitFor({ state: 'visible' });
    assert.match(await click.getAttribute('class'), /tpd-skin-error tpd-size-small/);
    await page.mouse.click(640, 700); // outside
    await click.waitFor({ state: 'detached' });

    await page.evaluate(() => {
        Popover.clear(jQuery('#new-data-repo-btn'));
        Popover.clear(jQuery('#home_qn_icon')); // never had one
        clickTip.clean();
    });
    assert.equal(await page.locator('.qn-popover-target').count(), 0);
    await page.hover('#new-data-repo-btn');
    await page.waitForTimeout(200);
    assert.equal(await page.locator('.tpd-tooltip').count(), 0);
});

test('blocking overlays: loading and disabled forms, no double block', async () => {
    const overlay = () => page.evaluate(() => {
        const overlays = document.querySelectorAll('#data-repos-wrap .blockOverlay');
        if (overlays.length === 0) {
            return null;
        }
        const style = getComputedStyle(overlays[0]);
        return { count: overlays.length, cursor: style.cursor, background: style.backgroundColor,
                 opacity: Number(style.opacity).toFixed(1), z: Number(style.zIndex) };
    });
    await page.evaluate(() => UiBlocker.blockAsLoading(jQuery('#data-repos-wrap')));
    await page.waitForFunction(() => Number(getComputedStyle(document.querySelector('#data-repos-wrap .blockOverlay')).opacity) > 0.45);
    const loading = await overlay();
    assert.deepEqual({ ...loading, z: undefined }, { count: 1, cursor: 'wait', background: 'rgb(255, 255, 255)',
                                                    opacity: '0.5', z: undefined });
    assert.ok(loading.z >= 999 && loading.z <= 1000, `overlay at the default z-index, not ${loading.z}`);
    await page.evaluate(() => UiBlocker.blockAsDisabled(jQuery('#data-repos-wrap'), 50));
    assert.equal((await overlay()).cursor, 'wait', 'an element already blocked stays as it is');
    await page.evaluate(() => UiBlocker.unblock(jQuery('#data-repos-wrap')));
    await page.waitForFunction(() => !document.querySelector('#data-repos-wrap .blockOverlay'));
    await page.evaluate(() => UiBlocker.blockAsDisabled(jQuery('#data-repos-wrap'), 50, 'Busy elsewhere'));
    await page.waitForFunction(() => Number(getComputedStyle(document.querySelector('#data-repos-wrap .blockOverlay')).opacity) > 0.45);
    const disabled = await overlay();
    assert.equal(disabled.cursor, 'no-drop');
    assert.ok(disabled.z >= 50 && disabled.z <= 51, `overlay at the given z-index, not ${disabled.z}`);
    assert.match(await page.locator('#data-repos-wrap .blockMsg').innerText(), /Busy elsewhere/);
    await page.evaluate(() => UiBlocker.unblock(jQuery('#data-repos-wrap')));
    await page.waitForFunction(() => !document.querySelector('#data-repos-wrap .blockOverlay'));
});

// The bubble listens for clicks elsewhere from the turn after it opened: a timer of no delay set now runs after
// the bubble's own.
const outsideClicksBound = () => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));

test('the delete confirmation bubble: Delete runs the callback, a click elsewhere closes it', async () => {
    await page.evaluate(() => {
        window.deleted = 0;
        window.menu = new ConfirmMenu(jQuery('#import-data-repo-btn'), 'confirmRepo', () => (window.deleted += 1));
    });
    const bubble = page.locator('#confirmRepo.confirm-popup-grid');
    await bubble.waitFor({ state: 'visible' });
    assert.match(await bubble.innerText(), /Are you sure\?/);
    assert.equal(await page.locator('.confirm-popup-helper').count(), 1);
    await outsideClicksBound();
    await bubble.locator('p').click(); // inside: stays open
    assert.equal(await bubble.count(), 1);
    await bubble.locator('button', { hasText: 'Delete' }).click();
    assert.equal(await page.evaluate(() => window.deleted), 1);
    assert.equal(await page.locator('.confirm-popup-grid, .confirm-popup-helper').count(), 0);

    await page.evaluate(() => {
        window.menu = new ConfirmMenu(jQuery('#import-data-repo-btn'), 'confirmAgain', () => (window.deleted += 1), false);
    });
    await page.locator('#confirmAgain').waitFor({ state: 'visible' });
    assert.equal(await page.locator('.confirm-popup-helper').isVisible(), false);
    await outsideClicksBound();
    await page.mouse.click(640, 700);
    assert.equal(await page.locator('.confirm-popup-grid').count(), 0);
    assert.equal(await page.evaluate(() => window.deleted), 1);
    const warnings = [];
    page.on('console', (m) => m.type() === 'warning' && warnings.push(m.text()));
    const warned = page.waitForEvent('console', { predicate: (m) => m.type() === 'warning', timeout: 20000 });
    await page.evaluate(() => new ConfirmMenu(jQuery('#import-data-repo-btn'), 'x', null).destroy());
    await warned;
    assert.deepEqual(warnings, ['Using ConfirmMenu#destroy to clean. Use Utils#clean.']);
});

test('key sequences and combinations from real key presses', async () => {
    await page.evaluate(() => {
        window.keys = new KeyHandler();
        window.hits = [];
        const K = KeyHandler.KEYS;
        new KeyListener(keys, [K.TILDE, K.TILDE, K.TILDE], true, () => hits.push('tilde'));
        new KeyListener(keys, [K.CTRL, K.SHIFT, K.G], false, () => hits.push('debug'));
    });
    await page.click('#section_home h3');
    await page.keyboard.press('Backquote');
    await page.keyboard.press('Backquote');
    await page.keyboard.press('Backquote');
    await page.keyboard.down('Control');
    await page.keyboard.down('Shift');
    await page.keyboard.press('KeyG');
    await page.keyboard.up('Shift');
    await page.keyboard.press('KeyG');
    await page.keyboard.up('Control');
    assert.deepEqual(await page.evaluate(() => window.hits), ['tilde', 'debug']);
});

test('notifications show with their library images; nothing but files of later work failed to load', async () => {
    await page.evaluate(() => {
        Utils.createGritterError('Connection lost', 'The base station stopped answering.');
        new QuennixError('Not Found', 'No such sensor.', '404-001').showError();
    });
    const items = page.locator('.gritter-item-wrapper');
    await items.nth(1).waitFor({ state: 'visible' });
    assert.match(await items.nth(0).innerText(), /Connection lost\s+The base station stopped answering\./);
    assert.match(await items.nth(1).getAttribute('class'), /\bdanger\b/);
    // The notifications' pictures are style backgrounds, asked for once the notifications show: their answers.
    const pictures = () => seen.answers.filter((a) => /gritter.*\.png$/.test(a.url));
    await eventually(() => pictures().length > 0, 30000);
    const failures = seen.consoleErrors.filter((e) => {
        const later = e.url.startsWith(`${origin}/Quennix/`) && !pageFile(e.url.slice(`${origin}/Quennix/`.length));
        return !(later && /status of 404/.test(e.text));
    });
    assert.deepEqual(failures, []);
    assert.deepEqual(seen.pageErrors, []);
    const images = pictures();
    assert.ok(images.length > 0 && images.every((a) => a.status === 200), JSON.stringify(images));
});
