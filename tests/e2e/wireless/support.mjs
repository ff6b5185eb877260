// What the wireless page tests share: a simulated base station with nodes (of given models, added from the page),
// its options shown and screens opened on it, a node selected in the device menu with its configuration screen
// opened, and the simulator's log of the words written to the nodes.
import { readFileSync, existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { eventually } from '../support/program.mjs';
import { addBaseStation, selectBaseStation, notice as shownNotice, closeNotices as closeShown } from '../basestation/support.mjs';

export { notice, closeNotices, backToMenu, tile } from '../basestation/support.mjs';

// Starts a base station whose nodes are {address: model}, all on the radio channel `frequency`; resolves once the
// page lists every node. The page lists a channel's nodes under every base station on it: the files of this folder
// that share a program keep to channels of their own. `listen` goes to addBaseStation.
export async function baseWithNodes(app, nodes, frequency, extra = [], listen = {}) {
  const options = ['--frequency', String(frequency)];
  for (const [address, model] of Object.entries(nodes)) {
    // The model's default image as it stands: a new user writes no word by hand.
    options.push('--node', address, '--node-model', `${address}=${model}`, '--node-eeprom', `${address}:90=${frequency}`);
  }
  const added = await addBaseStation(app, [...options, ...extra], listen);
  await eventually(() => app.page.evaluate((names) => names.every((name) =>
    Boolean(quennix.deviceHierarchy.local.sensors[name])), Object.keys(nodes)), 60000);
  await selectBaseStation(app, added.name);
  return added;
}

// Opens an option screen of the configuration area with the page's own objects: `args` are written in the page
// (`base` is the base station, `node(name)` a node).
export function openScreen(app, baseName, className, argsSource) {
  return app.page.evaluate(([name, cls, source]) => {
    const local = quennix.deviceHierarchy.local;
    const base = local.baseStations[name];
    const node = (nodeName) => local.sensors[nodeName];
    // The page's classes are global bindings of its scripts, seen by code made in the page.
    // eslint-disable-next-line no-new-func
    const [Screen, ...args] = new Function('base', 'node', `return [${cls}, ${source}];`)(base, node);
    return quennix.configArea.changeArea(Screen, ...args).then(() => true, (error) => String(error));
  }, [baseName, className, argsSource]);
}

export const FIRMWARE = '12.45139.0';

// Two words of a float as the node keeps them: the float's low bytes first, each word byte-swapped.
export const floatWords = (value) => {
  const bytes = Buffer.alloc(4);
  bytes.writeFloatLE(value);
  return [(bytes[0] << 8) | bytes[1], (bytes[2] << 8) | bytes[3]];
};
const floatAt = (word, value) => floatWords(value).map((half, i) => `${word + 2 * i}=${half}`);

// Transmit power 16 dBm (94), diagnostics off (300), storage limit "overwrite" (138), output mode acceleration (438),
// excitation 2500 mV (410), activity sense off with thresholds and times of about 3 (834 to 850: floats whose
// bytes are all 0x40, whatever their order). Channels 1 to 13 calibrated with slope 1 and offset 0, input range
// code 1 in the three range words (most models offer it; a `kestro` does not, so tests of its ranges set their
// own), K-type thermocouples, gauge
// factors 2, and fatigue and histogram options a structural node accepts.
const SETTLED_WORDS = ['94=16', '300=0', '138=0', '438=0', '410=2500', '834=0',
                       ...[836, 838, 840, 842, 844, 846, 848, 850].map((word) => `${word}=${0x4040}`),
                       ...[150, 160, 170, 180, 190, 200, 210, 220, 900, 910, 920, 930, 940].flatMap((word) => [
                         `${word}=0`, ...floatAt(word + 2, 1), ...floatAt(word + 6, 0)]),
                       '128=1', '130=1', '132=1', '1100=1', '1102=1',
                       ...[782, 786, 790, 794].flatMap((word) => floatAt(word, 2)),
                       '746=0', '748=4', '682=10', '686=10', '688=100', '732=113',
                       ...[[724, 0.2], [728, 0.3], [734, 0], [738, 45], [742, 90], [750, 0], [754, 180], [700, 12],
                           [704, 3], [708, 12], [712, 3], [716, 12], [720, 3], [758, 12], [762, 3], [766, 12],
                           [770, 3]].flatMap(([word, value]) => floatAt(word, value))];
// Words only some models read as their own: a full-bridge node's gauge resistance and number of active gauges.
const MODEL_WORDS = { pelto_200_8g: ['448=26'], 20600001: ['440=33000'], nimbo201_fullbridge: ['854=350', '864=4'] };

// nodes: [[address, model], ...]; more: further simulator options. Resolves once the page lists every node.
export async function addNodes(app, nodes, more = []) {
  const log = join(mkdtempSync(join(tmpdir(), 'quennix-nodes-')), 'base.log');
  const args = ['--log', log, '--restart-ms', '20'];
  for (const [address, model] of nodes) {
    args.push('--node', String(address), '--node-model', `${address}=${model}`, '--node-firmware',
              `${address}=${FIRMWARE}`);
    // Settings the tests build on, written whatever the model's default image holds.
    for (const word of [...SETTLED_WORDS, ...(MODEL_WORDS[model] || [])]) {
      args.push('--node-eeprom', `${address}:${word}`);
    }
  }
  const base = await addBaseStation(app, [...args, ...more]);
  await eventually(() => app.page.evaluate((addresses) => addresses.every(
    (address) => Boolean(quennix.deviceHierarchy.local.sensors[address])), nodes.map(([address]) => String(address))),
  60000);
  return { ...base, log };
}

// Opens the node's options from the device menu; resolves once its header shows the node's serial number.
export async function selectNode(app, baseName, address) {
  const { page } = app;
  // The row may sit in a folded branch of the tree.
  await page.locator(`#device_menu li[key="local${baseName}${address}"] > a`).dispatchEvent('click');
  await page.locator('#config_content .config-menu-icon[tile-type="wireless_config"]').waitFor();
  await eventually(async () => page.evaluate(() => {
    const view = quennix.configArea.childConfig;
    return Boolean(view && view.vexaInfo);
  }), 60000);
}

// Opens "Configure" and waits for the first verification of the screen to end.
export async function openConfigure(app) {
  const { page } = app;
  await page.locator('#config_content .config-menu-icon[tile-type="wireless_config"]').click();
  await page.locator('#config_content .node-options-form').waitFor({ timeout: 60000 });
  await page.evaluate(() => quennix.configArea.childConfig.verifying);
}

// The last verification of the open screen has ended (edits start one each).
export const settled = (app) => app.page.evaluate(async () => {
  let last;
  do {
    last = quennix.configArea.childConfig.verifying;
    await last;
  } while (last !== quennix.configArea.childConfig.verifying);
});

// Lines of the simulator's log from `from` on.
export function logLines(log, from = 0) {
  return existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean).slice(from) : [];
}

const hex = (value) => value.toString(16).padStart(4, '0').replace(/^(..)(..)$/, '$1 $2');

// Framed node EEPROM writes in the lines: [location, value] pairs.
export function writesIn(lines) {
  const writes = [];
  for (const line of lines) {
    const found = / 00 08 (\w\w \w\w) (\w\w \w\w)/.exec(line);
    if (found) {
      writes.push([parseInt(found[1].replace(' ', ''), 16), parseInt(found[2].replace(' ', ''), 16)]);
    }
  }
  return writes;
}

export { hex };

export const tabNames = (app) => app.page.evaluate(() => [...quennix.configArea.childConfig.widgets.keys()]);

// As `baseWithNodes`, with each node already sampling its "ch1" alone at 1 Hz (low duty cycle, rate code 113), as
// nodes left sampling from before are.
export async function baseWithSamplingNodes(app, nodes, frequency, extra = []) {
  const options = ['--frequency', String(frequency), ...extra];
  for (const [address, model] of Object.entries(nodes)) {
    options.push('--node', `${address}:ldc:rate=113:mask=0x0001`, '--node-model', `${address}=${model}`,
                 '--node-eeprom', `${address}:90=${frequency}`);
  }
  const added = await addBaseStation(app, options);
  await eventually(() => app.page.evaluate((names) => names.every((name) =>
    Boolean(quennix.deviceHierarchy.local.sensors[name])), Object.keys(nodes)), 60000);
  await selectBaseStation(app, added.name);
  return added;
}

// Node words as simulator options: `words` {word: value}; `entries` [[word, float]...] in the node's float layout.
export const nodeEeprom = (address, words) => Object.entries(words).flatMap(([word, value]) => [
  '--node-eeprom', `${address}:${word}=${value}`]);
export const nodeFloats = (address, entries) => nodeEeprom(address, Object.fromEntries(entries.flatMap(
  ([word, value]) => floatWords(value).map((half, i) => [Number(word) + 2 * i, half]))));

// The configuration screen of the nodes of a base station from addNodes (`appOf()` and `baseOf()` give the program
// and the base station once started).
export function configScreen(appOf, baseOf) {
  const page = () => appOf().page;
  const apply = () => page().locator('#config_content .apply-config');
  return {
    page,
    apply,
    message: () => page().locator('#config_content .config-message'),
    tab: (name) => page().locator('#config_content .nav-tabs a', { hasText: name }).click(),
    // Opens the node's configuration screen.
    async open(address) {
      // The menu lists a node some time after the page knows it.
      await page().locator(`#device_menu li[key="local${baseOf().name}${address}"] > a`).waitFor({
        state: 'attached', timeout: 60000 });
      await selectNode(appOf(), baseOf().name, address);
      await openConfigure(appOf());
    },
    // Returns to the node's menu, discarding what is pending.
    async leave() {
      await page().evaluate(() => {
        for (const open of quennix.configArea.childConfig.widgets.values()) {
          open.changed = 0;
        }
      });
      await page().locator('#config_content .config-window .breadcrumb a').last().click();
      await page().locator('#config_content .config-menu-icon[tile-type="wireless_config"]').waitFor();
    },
    // Applies and resolves with the words written, once the success notice shows.
    async applied() {
      await eventually(() => apply().isEnabled(), 30000);
      const mark = logLines(baseOf().log).length;
      await apply().click();
      const text = await shownNotice(appOf(), 'Settings Applied');
      if (text !== 'The Wireless Node settings have been updated.') {
        throw new Error(`the settings were not applied: ${text}`);
      }
      await closeShown(appOf());
      return new Map(writesIn(logLines(baseOf().log, mark)));
    },
  };
}
