// The inertial configuration screen as a user reaches it (the device's row in the device tree, its Configure tile,
// then one of its tabs), and a simulated device for a file of such tests whose kept settings can be read.
import { before, after } from 'node:test';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { addInertialSimulator, openDeviceOptions, storedSettings } from '../support/devices.mjs';

// `tab` is the tab pane's id, such as "inertial-config-gnss".
export async function openConfigTab(page, deviceName, tab) {
  await openDeviceOptions(page, deviceName);
  await page.locator('#config_content .config-menu-icon[tile-type="inertial_config"]').click();
  await page.locator(`#inertial-config-content #${tab}`).waitFor({ state: 'attached', timeout: 60000 });
  await page.locator(`a[href="#${tab}"]`).click();
}

// Registers the file's hooks: the program `takeApp` resolves with (the file's call of sharedApp, which puts the
// file in its folder's shared group) and a GNSS/INS device added before its tests, both given back after them.
// The returned object holds `app` and `device` once started; `settings()` gives every setting the device keeps,
// as its dump writes them.
export function configScreenDevice(takeApp) {
  const folder = mkdtempSync(join(tmpdir(), 'quennix-config-screen-'));
  const dump = join(folder, 'settings.txt');
  const state = { app: null, device: null, settings: () => storedSettings(state.device.simulator, dump) };
  before(async () => {
    state.app = await takeApp();
    await state.app.page.click('#devices-link', { noWaitAfter: true });
    state.device = await addInertialSimulator(state.app.page, ['--model', 'model_opx_pw7_gnss_ins',
                                                               '--settings-out', dump]);
  });
  after(async () => {
    // The simulator writes its settings file as it exits: the folder goes after that.
    await state.device?.simulator.stop();
    await state.app?.finish();
    rmSync(folder, { recursive: true, force: true });
  });
  return state;
}
