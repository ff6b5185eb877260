// What the inertial firmware page tests share: a simulated single-processor device at 1.4.2 with a bootloader,
// packages built for it, and its firmware screen opened, given a package and left.
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import zhex from '../../web/support/zhex.js';
import { eventually } from '../support/program.mjs';
import { addInertialSimulator, openDeviceOptions } from '../support/devices.mjs';
import { closeNotices } from '../basestation/support.mjs';
import { watchBar, partialSeen } from '../support/firmwareBar.mjs';

export const PW7_OPTIONS = ['--model', 'node_opx_pw7_ahrs', '--hardware-id', '0x03000001', '--bootloader', 'gyx',
                            '--firmware', '1402'];

// `appOf` gives the shared program once it has started; `setUp` adds the device, whose name, package model number
// and processor hardware id then stand in `ids`.
export function firmwareScreen(appOf) {
  const page = () => appOf().page;
  const ids = {};
  const screen = () => page().locator('#config_content .inertial-firmware-upgrade');
  const row = () => screen().locator('tr.firmware-row').first();
  const inertial = (file, version, extra = {}) => ({ Model: ids.model, ArchVersion: ids.hardwareId, File: file,
                                                     Type: 'Inertial', FwVersion: version, ...extra });
  const status = () => row().locator('.firmware-status-text').innerText();
  const choose = (name, buffer) => page().setInputFiles('#open-file-button',
                                                        { name, mimeType: 'application/octet-stream', buffer });
  return {
    ids, screen, row, inertial,
    // The model number and hardware id of the simulated device, as the page knows them.
    async readIds() {
      await page().click('#devices-link', { noWaitAfter: true });
      Object.assign(ids, await page().evaluate(() => ({
        model: String(VEXA.GyxModels.NodeModel.node_opx_pw7_ahrs), hardwareId: String(QN.HardwareId.CM_ELBRAN_PW7_JP7),
      })));
    },
    // `serial`: the device's serial number after its model's base number, one of its own in every file that
    // shares a program.
    async setUp(serial) {
      await this.readIds();
      const images = mkdtempSync(join(tmpdir(), 'quennix-images-'));
      // Answers slow enough for an upgrade to show its progress.
      ids.device = await addInertialSimulator(page(), [...PW7_OPTIONS, '--serial', `${ids.model}.${serial}`,
                                                       '--images-out', images, '--reply-delay', '5']);
    },
    status,
    start: () => page().locator('#upgrade-start'),
    packageOf: (version, size = 300) => zhex.zhexOf([[inertial('app.bin', version), zhex.image(version, size)]]),
    // Resolves with the count of requests made before the screen opened.
    async openScreen(name = ids.device.name) {
      await openDeviceOptions(page(), name);
      const mark = await page().evaluate(() => window.__qnRequests.length);
      await page().locator('#config_content .config-menu-icon[tile-type="inertial_upgrade"]').click();
      await screen().waitFor({ timeout: 60000 });
      await eventually(async () => !(await page().locator('#open-file-button').isDisabled()), 30000);
      return mark;
    },
    choose,
    // The package chosen and its run followed to its end: "Complete", an intermediate percentage on the way.
    async upgradeWith(name, buffer) {
      await choose(name, buffer);
      await eventually(async () => (await status()) === 'Firmware Found: Upgrade', 30000);
      await watchBar(page());
      await page().locator('#upgrade-start').click();
      // The controls come back when the run has ended, whichever way.
      await eventually(async () => !(await page().locator('#open-file-button').isDisabled()), 180000);
      assert.match(await status(), /^Complete/);
      assert.ok(await partialSeen(page(), /^Uploading\.\.\. \d+\.\d\d%$/), 'an intermediate percentage');
    },
    upgradeRequests: (mark) => page().evaluate((from) => window.__qnRequests.slice(from)
      .filter((r) => r.method === 'POST' && /firmwareUpgrade$/.test(r.route)), mark),
    async leave() {
      await page().locator('#config_content .config-window .breadcrumb a').last().click();
      await page().locator('#config_content .config-menu-icon[tile-type="inertial_upgrade"]').waitFor();
      await closeNotices(appOf());
    },
  };
}
