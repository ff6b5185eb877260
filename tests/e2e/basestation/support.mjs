// What the base-station page tests share: a simulated base station added from the page over TCP and selected in
// the device menu, notices read and closed, and the tiles of the options menu.
import { readFileSync } from 'node:fs';
import { eventually } from '../support/program.mjs';
import { startSimulator, noticeText } from '../support/devices.mjs';

// Starts `quennix-devsim basestation` with the options, adds it from the page and waits until the page lists it;
// resolves with the simulator, the base station's name and the simulator's arguments. `port` is one the simulator
// must listen on again after a restart (claimPort), or any.
export async function addBaseStation(app, options = [], { port = 0 } = {}) {
  const args = ['basestation', '--tcp', String(port), ...options];
  const simulator = await startSimulator(args);
  const name = await app.page.evaluate(async (port) => {
    const added = await quennix.deviceHierarchy.local.api_connectIpDevice('127.0.0.1', port);
    return added.name;
  }, Number(simulator.address));
  await eventually(() => app.page.evaluate((baseName) => Boolean(quennix.deviceHierarchy.local.baseStations[baseName]),
                                           name), 60000);
  return { simulator, name, args };
}

// Gives a connected base station `ms` milliseconds to answer each command. Over a serial link the program waits
// 20 ms, which a simulator on a loaded machine misses now and then: a read the test needs to succeed then fails.
export async function allowSlowBaseReplies(app, name, ms = 1000) {
  const set = await app.page.evaluate(([baseName, timeout]) =>
    quennix.deviceHierarchy.local.baseStations[baseName].api_setTimeout(timeout), [name, ms]);
  if (set !== ms) throw new Error(`the reply time-out of ${name} stayed ${set}`);
}

// Opens the base station's options from the device menu; resolves once its own information is shown: the
// screen of the base station shown before keeps its tiles and header until the new one is swapped in.
export async function selectBaseStation(app, name) {
  const { page } = app;
  await page.locator(`#device_menu li[key="local${name}"] > a`).click();
  await eventually(() => page.evaluate((baseName) => {
    const row = Array.from(document.querySelectorAll('#config_content .config-info-table tr'))
      .find((tr) => tr.querySelector('th')?.textContent === 'Serial');
    const serial = row ? row.querySelector('td').textContent.trim() : '-';
    return serial !== '-' && serial !== '' && baseName.endsWith(serial);
  }, name), 60000);
  await page.locator('#config_content .config-menu-icon[tile-type="base_config"]').waitFor();
}

export async function headerValue(app, label) {
  const cell = app.page.locator('#config_content .config-info-table tr', {
    has: app.page.locator('th', { hasText: new RegExp(`^${label}$`) }),
  }).locator('td');
  return (await cell.count()) === 0 ? null : (await cell.innerText()).trim();
}

export const tileTypes = (app) => app.page.evaluate(() => Array.from(
  document.querySelectorAll('#config_content .config-menu-icon'), (tile) => tile.getAttribute('tile-type')));

export const tile = (app, type) => app.page.locator(`#config_content .config-menu-icon[tile-type="${type}"]`);

// The text of the newest notice with this title, once it shows.
export const notice = (app, title, timeout) => noticeText(app.page, title, timeout);

// Gone at once: the plug-in's own removeAll fades the whole box out and would take a notice shown meanwhile with it.
export async function closeNotices(app) {
  await app.page.evaluate(() => jQuery('#gritter-notice-wrapper').stop(true).remove());
}

// The configuration screen, and opening it from its tile: it has read the device once the power box is enabled.
export const configureScreen = (app) => app.page.locator('#config_content .base-station-config');

export async function openConfigure(app) {
  await tile(app, 'base_config').click();
  await configureScreen(app).locator('.base-transmit-power:enabled').waitFor();
}

export const configureTab = (app, title) => configureScreen(app).locator('.base-options-tabs a', { hasText: title })
  .click();

// The base station's own EEPROM writes in the simulator's `--log` file, each [location, value]: the framed write
// command (0x0078) to the base station, as the first framing carries it.
export function eepromWrites(log) {
  const word = (high, low) => parseInt(high + low, 16);
  return readFileSync(log, 'utf8').split('\n')
    .map((line) => /^AA [0-9A-F]{2} 30 [0-9A-F]{2} [0-9A-F]{2} 06 00 78 (..) (..) (..) (..) /.exec(line))
    .filter(Boolean).map((m) => [word(m[1], m[2]), word(m[3], m[4])]);
}

// Once the log holds the write of `value` to the word at `location`.
export const written = (log, location, value) => eventually(
  () => eepromWrites(log).some(([at, word]) => at === location && word === value), 30000);

// Back to the options menu from a screen.
export async function backToMenu(app) {
  await app.page.locator('#config_content .config-window .breadcrumb a').last().click();
  await app.page.locator('#config_content .config-menu-icon[tile-type="base_config"]').waitFor();
}

// Requests of the page since `mark` (an index into its request log), without the activity poll.
export const requestsSince = (app, mark) => app.page.evaluate((from) => window.__qnRequests.slice(from)
  .filter((r) => r.route !== 'activity').map((r) => `${r.method} ${r.route}`), mark);
export const requestCount = (app) => app.page.evaluate(() => window.__qnRequests.length);
