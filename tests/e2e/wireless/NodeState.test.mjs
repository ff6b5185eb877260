// A node's EEPROM state exported to a file and imported back, against simulated nodes: which words the file holds,
// the words a node refuses, a word that never answers, and files refused whole before anything is written.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { baseWithNodes, openScreen, notice, closeNotices, backToMenu, logLines, writesIn } from './support.mjs';

let app;
let baseName;
let exported = null; // node 300's file: {name, text}
const log = join(mkdtempSync(join(tmpdir(), 'quennix-state-')), 'base.log');
// Words the node keeps up itself: datalog page index and offset, session count, and 1040.
const maintained = [0, 2, 4, 1040];

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  ({ name: baseName } = await baseWithNodes(app, { 300: 'kestro200', 301: 'kestro200' }, 13,
    ['--node-eeprom-error', '301:200=1', '--log', log]));
  // Files handed to the downloads are kept for the test to read.
  await app.page.evaluate(() => {
    window.__qnBlobs = [];
    const original = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      window.__qnBlobs.push(blob);
      return original.call(URL, blob);
    };
  });
});

after(async () => {
  await app?.finish();
});

const locations = (text) => [...text.matchAll(/<Number>(\d+)<\/Number>/g)].map((m) => Number(m[1]));
const words = (text) => new Map([...text.matchAll(/<Number>(\d+)<\/Number><Value>(\d+)<\/Value>/g)]
  .map((m) => [Number(m[1]), Number(m[2])]));
const eepromWrites = (mark) => app.page.evaluate((from) => window.__qnRequests.slice(from)
  .filter((r) => r.method === 'POST' && /\/eeprom$/.test(r.route)).length, mark);
const requestMark = () => app.page.evaluate(() => window.__qnRequests.length);
const readWord = (node, location) => app.page.evaluate(([n, l, b]) => quennix.deviceHierarchy.local.sensors[n]
  .api_readEeprom(l, QN.EepromFormat.uint16, b).then((r) => r.value), [node, location, baseName]);
const writeWord = (node, location, value) => app.page.evaluate(([n, l, v, b]) => quennix.deviceHierarchy.local
  .sensors[n].api_writeEeprom(l, QN.EepromFormat.uint16, v, b).then(() => true), [node, location, value, baseName]);

async function exportNode(node) {
  assert.equal(await openScreen(app, baseName, 'WirelessNodeSaveState', `new Set([node('${node}')]), base`), true);
  const button = app.page.locator('#config_content .state-export-button');
  await button.waitFor();
  const before = await app.page.evaluate(() => window.__qnBlobs.length);
  const download = app.page.waitForEvent('download', { timeout: 120000 }).catch(() => null);
  await button.click();
  await eventually(async () => ['Complete', 'Failed'].includes(await button.innerText()), 200000);
  const result = { button: await button.innerText(),
                   status: await app.page.locator('#config_content .state-progress-text').first().innerText() };
  if (result.button === 'Complete') {
    result.name = (await download).suggestedFilename();
    result.text = await app.page.evaluate((index) => window.__qnBlobs[index].text(), before);
  }
  return result;
}

test('export: calibrations without identity words, never the version or hardware words; named by node and model',
     { timeout: 240000 }, async () => {
  const result = await exportNode('300');
  assert.equal(result.button, 'Complete');
  assert.equal(await notice(app, 'State Saved'), 'The Node state has been exported successfully.');
  const model = await app.page.evaluate(() => WirelessSensor.modelName(VEXA.WirelessModels.NodeModel.kestro200));
  assert.equal(result.name, `Node300_${model}.qnNodeState`);
  const held = new Set(locations(result.text));
  const map = await app.page.evaluate(() => ({ ...VEXA.NodeEepromMap }));
  const cases = [
    { names: ['NODE_ADDRESS', 'SERIAL_ID', 'SERIAL_ID2', 'MODEL_NUMBER', 'MODEL_OPTION', 'LEGACY_MODEL_NUMBER',
              'LEGACY_SERIAL_ID'], held: false },
    { names: ['CYCLE_POWER', 'FIRMWARE_VER', 'FIRMWARE_VER2', 'FW_ARCH_VER', 'MIN_SOFT_VER_MAJOR'], held: false },
    { names: ['CH_ACTION_ID_1', 'CH_ACTION_SLOPE_1A', 'CH_ACTION_SLOPE_1B', 'CH_ACTION_OFFSET_1B'], held: true },
  ];
  for (const c of cases) {
    for (const name of c.names) {
      assert.equal(held.has(map[name]), c.held, name);
    }
  }
  for (const location of [1036, 1038, 116, 120, 124, 126, 136, 246]) {
    assert.equal(held.has(location), false, String(location));
  }
  assert.ok(held.has(0) || held.has(2), 'ordinary words are held');
  const sorted = [...held].sort((a, b) => a - b);
  assert.deepEqual(locations(result.text), sorted);
  assert.match(result.text, /^<Node_State><Node_Info><Model>\d+<\/Model><Firmware>\d+\.\d+<\/Firmware><Address>300<\/Address>/);
  exported = result;
  await closeNotices(app);
  await backToMenu(app);
});

test('export: a word the node refuses as not supported is left out', { timeout: 240000 }, async () => {
  const result = await exportNode('301');
  assert.equal(result.button, 'Complete');
  const held = new Set(locations(result.text));
  assert.equal(held.has(200), false);
  assert.equal(held.has(202), true);
  await closeNotices(app);
  await backToMenu(app);
});

// A node that never answers takes the backend's retries for every read, far too long for a page test: the reader
// gets its failures from a stand-in node.
test('export: eleven consecutive failures of one word end it; ten are made good', async () => {
  const cases = [{ failures: 10, result: 'ok', attempts: 11 },
                 { failures: 11, result: 'Too many Node Communication Attempts!', attempts: 11 },
                 { failures: 100, result: 'Too many Node Communication Attempts!', attempts: 11 }];
  for (const c of cases) {
    const outcome = await app.page.evaluate(async (failures) => {
      let attempts = 0;
      const sensor = {
        api_readEeprom(location) {
          if (location === 0) {
            attempts += 1;
            if (attempts <= failures) {
              return Promise.reject(new QuennixError('Node Communication Failed', 'no answer',
                                                     QuennixError.API_ERROR_CODES.VexaNodeCommunication));
            }
          }
          return Promise.resolve({ location, value: 7 });
        },
      };
      const reader = new QnNodeStateReader(sensor, null);
      const result = await reader.readState().then(() => 'ok', (error) => error.message);
      return { result, attempts };
    }, c.failures);
    assert.deepEqual(outcome, { result: c.result, attempts: c.attempts }, String(c.failures));
  }
});

async function chooseFile(name, buffer) {
  assert.equal(await openScreen(app, baseName, 'WirelessNodeLoadState', "new Set([node('300')]), base"), true);
  const apply = app.page.locator('#config_content .state-apply');
  await apply.waitFor();
  await app.page.setInputFiles('#config_content .state-file-input', { name, mimeType: 'text/xml', buffer });
  await eventually(async () => (await app.page.locator('#config_content .state-browse').isEnabled()));
  return apply;
}

test('import: the exported words are written back, the power cycled, the node read again', { timeout: 240000 },
     async () => {
  assert.ok(exported, 'the export test ran first');
  const saved = words(exported.text);
  const changed = [...saved.keys()].filter((location) => location >= 300 && location < 400).slice(0, 3);
  assert.equal(changed.length, 3);
  for (const location of changed) {
    await writeWord('300', location, (saved.get(location) + 1) & 0xffff);
  }
  // The node logged meanwhile: its datalog words moved on past the file's.
  const held = maintained.filter((location) => saved.has(location));
  for (const location of held) {
    await writeWord('300', location, 40 + location);
  }
  const mark = await requestMark();
  const logMark = logLines(log).length;
  const apply = await chooseFile(exported.name, Buffer.from(exported.text));
  assert.equal(await apply.isEnabled(), true);
  await apply.click();
  // Every word written, the power cycled and the node read again: long on a loaded machine.
  await eventually(async () => ['Complete', 'Failed'].includes(await apply.innerText()), 180000);
  assert.equal(await notice(app, 'State Loaded'), 'Successfully loaded node state.');
  assert.equal(await apply.innerText(), 'Complete');
  for (const location of changed) {
    assert.equal(await readWord('300', location), saved.get(location), String(location));
  }
  const routes = await app.page.evaluate((from) => window.__qnRequests.slice(from).map((r) => `${r.method} ${r.route}`),
                                         mark);
  assert.ok(routes.some((route) => /^POST .*cyclePower$/.test(route)));
  assert.ok(routes.some((route) => /^POST .*region$/.test(route)));
  const expected = [...saved.keys()].filter((location) => !maintained.includes(location));
  assert.ok(expected.length < saved.size, 'the file holds words the node keeps itself');
  assert.equal(await eepromWrites(mark), expected.length);
  const written = new Set(writesIn(logLines(log, logMark)).map(([location]) => location));
  assert.deepEqual(maintained.filter((location) => written.has(location)), [], 'node-kept words not written');
  assert.deepEqual(changed.filter((location) => !written.has(location)), [], 'the changed words written');
  for (const location of held) {
    assert.equal(await readWord('300', location), 40 + location, String(location));
  }
  await closeNotices(app);
  await backToMenu(app);
});

const xml = (body) => Buffer.from(`<Node_State>${body}</Node_State>`);
const word = (number, value) => `<eeprom><Number>${number}</Number><Value>${value}</Value></eeprom>`;

test('import: files refused before a word is written', { timeout: 240000 }, async () => {
  app.expectPageErrors({ match: /^console error: Status update failed: Error: (The file was exported from|Invalid EEPROM)/,
                        reason: 'the test imports files the node must refuse' });
  const otherModel = await app.page.evaluate(() => VEXA.WirelessModels.NodeModel.yarvik200);
  const cases = [
    { name: 'not XML', file: Buffer.from('this is not a state file'), loads: false },
    { name: 'truncated', file: Buffer.from('<Node_State><eeprom><Number>300</Number><Val'), loads: false },
    { name: 'over 1 MiB', file: xml(' '.repeat(1024 * 1024)), loads: false },
    { name: 'another model', file: xml(`<Node_Info><Model>${otherModel}</Model></Node_Info>${word(300, 1)}`),
      loads: true, error: /yarvik|Yarvik|another|cannot be loaded/i },
    { name: 'odd location', file: xml(word(300, 1) + word(301, 1)), loads: true, error: /location/ },
    { name: 'location past the end', file: xml(word(300, 1) + word(1132, 1)), loads: true, error: /location/ },
    { name: 'value too big', file: xml(word(300, 1) + word(302, 65536)), loads: true, error: /value/ },
  ];
  for (const c of cases) {
    const mark = await requestMark();
    const apply = await chooseFile(`${c.name}.qnNodeState`, c.file);
    if (!c.loads) {
      assert.equal(await notice(app, 'Error loading file'), 'Selected file is not a valid Quennix State file.', c.name);
      assert.equal(await apply.isEnabled(), false, c.name);
    } else {
      await eventually(() => apply.isEnabled());
      await apply.click();
      assert.match(await notice(app, 'Failed to Load Node State'), c.error, c.name);
      assert.equal(await apply.innerText(), 'Failed', c.name);
    }
    assert.equal(await eepromWrites(mark), 0, c.name);
    await closeNotices(app);
    await backToMenu(app);
  }
});
