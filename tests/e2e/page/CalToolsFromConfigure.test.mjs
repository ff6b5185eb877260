// A node's Cal Tools reached as a user reaches them: the node picked in the device menu, Configure, the Calibration
// tab, a channel's Cal Tools; what the dialog accepts is checked where it lands, in the words written to the node.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addNodes, configScreen, floatWords, logLines, writesIn, hex, notice } from '../wireless/support.mjs';

let app;
let nodes;
const NODE = 746;
// A node with an on-board shunt: its "Strain" tool runs the shunt calibration on the node.
const SHUNT_NODE = 748;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  nodes = await addNodes(app, [[NODE, 'kestro200'], [SHUNT_NODE, 'kestro200_qbridge_350']]);
});

after(async () => {
  nodes?.simulator.stop();
  await app?.finish();
});

const screen = configScreen(() => app, () => nodes);
const modal = () => app.page.locator('.shunt-cal-modal');

// Opens the node's Configure, its Calibration tab and the tool of channel 1's Cal Tools named `name`.
async function openTool(name, node = NODE) {
  await screen.open(node);
  await screen.tab('Calibration');
  const row = app.page.locator('#config_content .tab-pane.active .channel-table-row').first();
  await row.locator('.cal-tools').click();
  await row.locator('a[data-tool]', { hasText: new RegExp(`^${name}$`) }).click();
  await modal().locator('.cal-accept').waitFor({ timeout: 60000 });
}

// Channel 1's equation as the node answers it: [slope, offset].
const nodeEquation = (node = NODE) => app.page.evaluate(async ([name, base]) => {
  const key = (QN.WirelessNodeConfigKey.linearEq | 1) >>> 0;
  const value = (await quennix.deviceHierarchy.local.sensors[name].api_getConfig(base, [key])).get(key);
  return [value.slope, value.offset];
}, [String(node), nodes.name]);

// Accepts the open dialog and applies the screen: the words written.
async function acceptAndApply() {
  await modal().locator('.cal-accept').click();
  await modal().waitFor({ state: 'detached', timeout: 60000 });
  return screen.applied();
}

test('Manual from a node\'s Cal Tools: the equation the user enters is written to the node\'s channel on Apply',
     async () => {
  await openTool('Manual');
  assert.match(await modal().locator('.cal-channel-line').innerText(), new RegExp(`^Node: ${NODE}, Channel: `));
  await modal().locator('.cal-slope input').fill('0.002');
  await modal().locator('.cal-offset input').fill('-5');
  const words = await acceptAndApply();
  // Channel 1's slope and offset, each a float in two words; a half that stays as it was is not written again.
  const expected = [...floatWords(0.002), ...floatWords(-5)];
  const held = [1, 0].flatMap((value) => floatWords(value));
  [152, 154, 156, 158].forEach((word, index) => {
    assert.equal(words.get(word), expected[index] === held[index] ? undefined : expected[index], String(word));
  });
  // The node answers with the new equation.
  const equation = (await nodeEquation()).map((value) => Number(value.toFixed(6)));
  assert.deepEqual(equation, [0.002, -5]);
  await screen.leave();
});

test('mV/V from a node\'s Cal Tools: the equation it works out from the node\'s own range reaches the node on Apply',
     async () => {
  await openTool('mV/V');
  await modal().locator('.cal-sensitivity input').fill('2');
  await modal().locator('.cal-capacity input').fill('100');
  // Shown as "2.9802e-3 unit/bit" and "-25000 unit".
  const shown = [parseFloat(await modal().locator('.cal-slope').first().innerText()),
                 parseFloat(await modal().locator('.cal-offset').first().innerText())];
  assert.ok(shown.every(Number.isFinite) && shown[0] > 0, `the dialog shows ${shown}`);
  await acceptAndApply();
  const held = await nodeEquation();
  // The dialog shows five figures.
  held.forEach((value, index) => assert.ok(Math.abs(value - shown[index]) <= Math.abs(shown[index]) * 1e-4,
                                           `${held} on the node, ${shown} shown`));
  await screen.leave();
});

test('Strain from the Cal Tools of a node with an on-board shunt: the node\'s run gives the equation written on Apply',
     async () => {
  await openTool('Strain', SHUNT_NODE);
  assert.equal((await modal().locator('.modal-title').innerText()).trim(), 'Shunt Calibration');
  await modal().locator('.shunt-start').click();
  await eventually(async () => (await modal().locator('.cal-slope').innerText()).trim() !== '', 60000);
  assert.deepEqual([(await modal().locator('.cal-slope').innerText()).trim(),
                    (await modal().locator('.cal-offset').innerText()).trim()], ['1.250000', '0.000000']);
  await acceptAndApply();
  assert.deepEqual(await nodeEquation(SHUNT_NODE), [1.25, 0]);
  await screen.leave();
});

test('Tare from a node\'s Cal Tools: Sample Now polls the node, Apply Offset writes the moved offset, Revert the old',
     async () => {
  const [slope, offset] = await nodeEquation();
  await openTool('Tare');
  assert.equal((await modal().locator('.modal-title').innerText()).trim(), 'Tare Offset');
  const lines = (from) => logLines(nodes.log, from).filter((line) => line.includes(hex(NODE).toUpperCase()));
  let mark = logLines(nodes.log).length;
  await modal().locator('.cal-sample').click();
  // The node answers channel 1's reading, 1.5; with no load the offset moves by -1.5.
  await eventually(async () => (await modal().locator('.cal-measurement').innerText()).startsWith('1.5 '), 60000);
  assert.ok(lines(mark).some((line) => line.includes(' DA 7A 00 01')), 'the node was polled for channel 1');
  assert.equal((await modal().locator('.cal-offset-change').innerText()).trim(), '( -1.5 )');
  const apply = modal().locator('.cal-apply');
  await eventually(() => apply.isEnabled(), 60000);
  mark = logLines(nodes.log).length;
  await apply.click();
  assert.match(await notice(app, 'Offset Applied'), /successfuly updated/);
  const equationWords = (from) => new Map(writesIn(lines(from)).filter(([word]) => word >= 152 && word <= 158));
  const moved = floatWords(offset - 1.5);
  const held = floatWords(offset);
  const expected = new Map([[156, moved[0]], [158, moved[1]]].filter(([, value], i) => value !== held[i]));
  assert.deepEqual(equationWords(mark), expected, 'only the offset\'s words, with the moved offset');
  assert.deepEqual(await nodeEquation(), [slope, offset - 1.5]);

  const revert = modal().locator('.cal-revert');
  await eventually(() => revert.isEnabled(), 60000);
  await revert.click();
  await notice(app, 'Offset Reverted');
  assert.deepEqual(await nodeEquation(), [slope, offset]);
  await modal().locator('.cal-close').click();
  await modal().waitFor({ state: 'detached', timeout: 60000 });
  await screen.leave();
});
