// The cloud settings screens' page tests: the cloud stand-in with an account of their own (a device of each
// permission and base stations with and without an upload-interval kind), a program pointed at it and signed in,
// and helpers that open a device's screens, type as fast as a user can, and read the stand-in's request log.
import { mkdtempSync, mkdirSync, copyFileSync, readFileSync, writeFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp } from './app.mjs';
import { startSimulator } from './devices.mjs';
import { eventually, limits } from './program.mjs';

const PASSWORD = 'Pw-settings-5d2a';

function channels() {
  const units = [{ storedUnitId: 4, preferredUnitId: 34, timestamp: 0, slope: 1, offset: 0 }];
  const list = ['ch1', 'ch2', 'ch10'].map((name) => ({
    name, label: `Channel ${name.slice(2)}`, description: '', hidden: false, lowLimit: null, highLimit: null,
    dataStreams: [{ type: 'TS_V1', units }],
  }));
  list.push({ name: 'hist', label: '', description: '', hidden: false, lowLimit: null, highLimit: null,
              dataStreams: [{ type: 'HIST_V1' }] });
  return list;
}

// Devices shaped like the device list's entries, each with one sensor whose ch1, ch2 and ch10 store g and show
// milli-g.
export function account() {
  const device = (serial, label, type, permission, osVersion = '1.0.0') => ({
    serial, label, type, permission, public: false, paymentPlanID: 1, uploadInterval: 300, osVersion,
    dataType: ['TS_V1', 'HIST_V1'],
    sensors: [{ name: 'sensor1', type: 'node', label: 'Mast', description: '', dataType: ['TS_V1', 'HIST_V1'],
                hidden: false, channels: channels() }],
  });
  return { devices: [
    device('OWN-1001', 'Owned node', 'node', 'owner'),
    device('MAN-1002', 'Managed node', 'node', 'manage'),
    device('VIEW-1003', 'Viewed node', 'node', 'view'),
    device('KIVO-1005', 'Base station A', 'kivo', 'owner'),
    device('W01500-0007', 'Gateway minutes', 'kivo', 'owner', '2.9.12'),
    device('W02000-0008', 'Gateway seconds', 'kivo', 'manage', '2.10.1'),
    device('W01500-0009', 'Gateway viewed', 'kivo', 'view', '2.9.12'),
  ] };
}

export async function startCloudSettings() {
  const scratch = mkdtempSync(join(tmpdir(), 'quennix-cloud-settings-'));
  const root = mkdtempSync(join(tmpdir(), 'quennix-e2e-'));
  const dataFolder = join(root, 'data', 'Tessaly', 'Quennix');
  const logFile = join(scratch, 'cloud.log');
  const accountFile = join(scratch, 'account.json');
  writeFileSync(accountFile, JSON.stringify(account()));
  const certificate = join(scratch, 'cloud.pem');
  const cloud = await startSimulator(['cloud', '--port', '0', '--certificate', certificate, '--password', PASSWORD,
                                      '--log', logFile, '--account', accountFile]);
  const base = `https://127.0.0.1:${cloud.address}/Cumulix`;
  mkdirSync(dataFolder, { recursive: true });
  copyFileSync(certificate, join(dataFolder, 'trusted-certificates.pem'));
  // Long enough for a loaded machine, where a save that times out blocks the screen for the tests after it;
  // the slow-answer test waits it out once.
  const app = await startApp({ root, args: [`--cloud-auth-url=${base}`, `--cloud-api-url=${base}`,
                                            '--cloud-timeout=15'], env: { DBUS_SESSION_BUS_ADDRESS: '' } });
  const page = app.page;
  page.on('pageerror', (error) => console.log(`# page error: ${error.message}`));

  const session = {
    app, page, cloud,
    // Every request the stand-in got, in order, as {method, path, body}.
    log() {
      if (!existsSync(logFile)) return [];
      return readFileSync(logFile, 'utf8').split('\n').filter((line) => line.trim()).map((line) => JSON.parse(line));
    },
    // The requests after `mark` (a length of the log) whose path starts with /Cumulix/ + `prefix`.
    calls(mark, method, prefix) {
      return session.log().slice(mark).filter((entry) => entry.method === method &&
                                              entry.path.startsWith(`/Cumulix/${prefix}`));
    },
    mark: () => session.log().length,
    async waitForCalls(mark, method, prefix, count = 1) {
      await eventually(async () => session.calls(mark, method, prefix).length >= count, limits.call);
      return session.calls(mark, method, prefix);
    },
    async signIn() {
      await page.evaluate(({ password }) => {
        jQuery('#qnLogin .username').val('user@example.com');
        jQuery('#qnLogin .password').val(password);
        return quennix.cumulix.signIn();
      }, { password: PASSWORD });
      await eventually(() => page.evaluate(() => Boolean(quennix.deviceHierarchy['OWN-1001'] &&
                                                         quennix.cumulix.authenticated)), limits.call);
      await page.click('#devices-link', { noWaitAfter: true });
    },
    // The device's options menu; its tiles as {type: enabled}.
    async openDevice(name) {
      await page.evaluate((serial) => quennix.deviceMenu.itemClickHandler(quennix.deviceHierarchy[serial], 'device',
                                                                         serial), name);
      await page.waitForSelector('#config_content section.config-menu .config-menu-icon', { timeout: limits.call });
      return page.evaluate(() => Object.fromEntries(jQuery('#config_content .config-menu-icon').toArray()
        .map((tile) => [jQuery(tile).attr('tile-type'), !jQuery(tile).hasClass('disabled')])));
    },
    // Clicks a tile and waits until its screen shows (resolves true) or the menu is back without it (false).
    async openScreen(device, tile) {
      await session.openDevice(device);
      await page.evaluate(() => jQuery('#gritter-notice-wrapper').remove());
      await page.click(`#config_content .config-menu-icon[tile-type="${tile}"]`);
      await page.waitForFunction(() => jQuery('#config_content .option-screen .options-title').length > 0 ||
        (jQuery('.gritter-item').length > 0 && !jQuery('.config-menu-icon.loading').length),
      null, { timeout: limits.call, polling: 50 });
      return page.evaluate(() => jQuery('#config_content .option-screen .options-title').length > 0);
    },
    saveText: () => page.evaluate(() => jQuery('#config_content .save-status-text').text()),
    async waitForSave(text = 'All changes saved to Cumulix') {
      await page.waitForFunction((wanted) => jQuery('#config_content .save-status-text').text() === wanted, text,
                                 { timeout: limits.call, polling: 50 });
    },
    // Types `text` into the input one character at a time with no pause, as the input events of fast typing.
    async typeFast(selector, text) {
      return page.evaluate(({ target, value }) => {
        const input = jQuery(target).first();
        input.val('');
        for (let i = 1; i <= value.length; ++i) {
          input.val(value.slice(0, i));
          input[0].dispatchEvent(new Event('input', { bubbles: true }));
        }
        return Date.now();
      }, { target: selector, value: text });
    },
    notices: () => page.evaluate(() => jQuery('.gritter-item').toArray().map((item) => jQuery(item).text()
      .replace(/\s+/g, ' ').trim())),
    async finish() {
      await app.finish();
      cloud.stop();
      rmSync(scratch, { recursive: true, force: true });
      rmSync(root, { recursive: true, force: true });
    },
  };
  return session;
}
