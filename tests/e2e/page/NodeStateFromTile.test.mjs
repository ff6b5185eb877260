// A node's state loaded and saved as a user does it: the node picked in the device menu, its "Load Node State" tile,
// a file chosen with Browse, Apply, then its "Save Node State" tile; checked on the node and in the file saved.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { notice, closeNotices } from '../basestation/support.mjs';
import { addNodes, selectNode, logLines, writesIn } from '../wireless/support.mjs';

let app;
let nodes;
const NODE = 747;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  nodes = await addNodes(app, [[NODE, 'kestro200']]);
});

after(async () => {
  await closeNotices(app);
  nodes?.simulator.stop();
  await app?.finish();
});

const readWord = (location) => app.page.evaluate(([node, at, base]) => quennix.deviceHierarchy.local.sensors[node]
  .api_readEeprom(at, QN.EepromFormat.uint16, base).then((read) => read.value), [String(NODE), location, nodes.name]);

test('Load Node State from the node\'s tile writes the words of the chosen file to that node', async () => {
  const { page } = app;
  // Storage limit (138) and diagnostics (300), both 0 on this node.
  const file = { 138: 1, 300: 1 };
  for (const location of Object.keys(file)) {
    assert.equal(await readWord(Number(location)), 0, location);
  }
  await selectNode(app, nodes.name, NODE);
  await page.locator('#config_content .config-menu-icon[tile-type="wireless_load_state"]').click();
  const apply = page.locator('#config_content .state-apply');
  await apply.waitFor({ timeout: 60000 });
  const text = `<?xml version="1.0"?><Node_State>${Object.entries(file).map(([location, value]) =>
    `<eeprom><Number>${location}</Number><Value>${value}</Value></eeprom>`).join('')}</Node_State>`;
  const chooser = page.waitForEvent('filechooser', { timeout: 60000 });
  await page.locator('#config_content .state-browse').click();
  await (await chooser).setFiles({ name: `Node${NODE}.qnNodeState`, mimeType: 'text/xml', buffer: Buffer.from(text) });
  await eventually(() => apply.isEnabled(), 60000);
  const mark = logLines(nodes.log).length;
  await apply.click();
  assert.equal(await notice(app, 'State Loaded'), 'Successfully loaded node state.');
  await closeNotices(app);
  const written = new Map(writesIn(logLines(nodes.log, mark)));
  for (const [location, value] of Object.entries(file)) {
    assert.equal(written.get(Number(location)), value, `${location} written`);
    assert.equal(await readWord(Number(location)), value, `${location} held`);
  }
});

test('Save Node State from the node\'s tile exports what the node holds, named after the node and its model',
     { timeout: 300000 }, async () => {
  const { page } = app;
  await selectNode(app, nodes.name, NODE);
  // The file handed to the download is kept for the test to read.
  await page.evaluate(() => {
    window.__qnBlobs = [];
    const original = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      window.__qnBlobs.push(blob);
      return original.call(URL, blob);
    };
  });
  await page.locator('#config_content .config-menu-icon[tile-type="wireless_save_state"]').click();
  const button = page.locator('#config_content .state-export-button');
  await button.waitFor({ timeout: 60000 });
  const download = page.waitForEvent('download', { timeout: 240000 });
  await button.click();
  await eventually(async () => ['Complete', 'Failed'].includes(await button.innerText()), 240000);
  assert.equal(await button.innerText(), 'Complete');
  assert.equal(await notice(app, 'State Saved'), 'The Node state has been exported successfully.');
  await closeNotices(app);
  const model = await page.evaluate(() => WirelessSensor.modelName(VEXA.WirelessModels.NodeModel.kestro200));
  assert.equal((await download).suggestedFilename(), `Node${NODE}_${model}.qnNodeState`);
  const text = await page.evaluate(() => window.__qnBlobs[window.__qnBlobs.length - 1].text());
  // The words the load before wrote, and a calibration word as the node was given it.
  for (const [location, value] of [[138, 1], [300, 1], [150, 0]]) {
    assert.match(text, new RegExp(`<Number>${location}</Number><Value>${value}</Value>`), String(location));
  }
});
