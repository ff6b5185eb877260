// What the firmware screen tests share: the status bar of the open screen's first row, watched while a run goes
// on, and leaving the screen mid-run.
import assert from 'node:assert/strict';

// From now on, every state the bar shows: its value, width and text.
export const watchBar = (page) => page.evaluate(() => {
  window.__qnBar = [];
  const bar = document.querySelector('#config_content .firmware-row .progress-bar');
  const text = document.querySelector('#config_content .firmware-row .firmware-status-text');
  new MutationObserver(() => window.__qnBar.push({ now: bar.getAttribute('aria-valuenow'), width: bar.style.width,
                                                   text: text.textContent }))
    .observe(bar.parentNode, { attributes: true, childList: true, characterData: true, subtree: true });
});

export const barStates = (page) => page.evaluate(() => window.__qnBar);

// A state between 0 and 100 % whose text matches and shows its value, and whose width is that value (as the
// browser keeps it); null when there was none.
export async function partialSeen(page, pattern) {
  const states = await barStates(page);
  return states.find((s) => pattern.test(s.text) && Number(s.now) > 0 && Number(s.now) < 100 &&
                       /%$/.test(s.width) && Math.abs(parseFloat(s.width) - Number(s.now)) < 0.01 &&
                       s.text.includes(`${Number(s.now).toFixed(2)}%`)) || null;
}

// Leaving mid-run asks each time: twice the user stays and the screen with its run stays too, then leaves; resolves
// once the options menu (its tile `tileType`) is back.
export async function leaveMidRun(page, tileType) {
  const crumb = page.locator('#config_content .config-window .breadcrumb a').last();
  const dialog = page.locator('.config-confirm');
  for (let attempt = 1; attempt <= 3; ++attempt) {
    await crumb.click();
    await dialog.waitFor({ timeout: 30000 });
    assert.equal(await dialog.locator('.modal-title').innerText(), 'Upgrade still in progress', `asked ${attempt}`);
    assert.equal(await dialog.locator('.modal-body').innerText(),
                 'The firmware upgrade is still in progress. Leaving this screen cancels the upgrade, which can leave ' +
                 'the device without working firmware. Are you sure you want to leave?');
    assert.deepEqual([await dialog.locator('.confirm-ok').innerText(), await dialog.locator('.confirm-cancel').innerText()],
                     ['Leave and Cancel the Upgrade', 'Keep Upgrading']);
    await dialog.locator(attempt < 3 ? '.confirm-cancel' : '.confirm-ok').click();
    await dialog.waitFor({ state: 'detached', timeout: 30000 });
    if (attempt < 3) {
      assert.equal(await page.locator('#config_content .firmware-upgrade').count(), 1, `stays after ${attempt}`);
    }
  }
  await page.locator(`#config_content .config-menu-icon[tile-type="${tileType}"]`).waitFor({ timeout: 30000 });
}
