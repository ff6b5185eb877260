// The page's wireless-node client in the browser: its decoders read the backend's golden replies to their end,
// its guards send nothing, node communication failures get their own messages, model numbers their names, and
// a limit request carries one derived mask per category to a simulated node.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { root } from '../support/page.mjs';
import { addNodes } from './support.mjs';

let app;

const fixtures = join(root, 'tests', 'fixtures', 'wireless-node');
const readFixture = (name) => Object.fromEntries(readFileSync(join(fixtures, name), 'utf8').trim().split('\n')
  .map((line) => line.split(' ')));

before(async () => {
  app = await sharedApp();
});

after(async () => {
  await app.page.unrouteAll({ behavior: 'ignoreErrors' });
  await app?.finish();
});

// Runs `body` (a function's source taking the decoder of a hex text) in the page.
const decodeAll = (records, fn) => app.page.evaluate(({ records: all, source }) => {
  const decoder = (hexText) => new XdrDecode(Uint8Array.from(hexText.match(/../g) || [],
                                                             (byte) => parseInt(byte, 16)).buffer);
  return (0, eval)(`(${source})`)(all, decoder);
}, { records, source: fn.toString() });

test('every golden features record is read to its end; gauge factor follows the channel groups', async () => {
  const results = await decodeAll(readFixture('features.txt'), (all, decoder) => {
    const gaugeFactor = VEXA.WirelessTypes.ChannelGroupSetting.gaugeFactor;
    return Object.fromEntries(Object.entries(all).map(([label, hexText]) => {
      const xdr = decoder(hexText);
      const features = WirelessSensor.parseFeatures(xdr);
      const carried = [...features.channelGroups].some((group) => group.channelGroupSettings.has(gaugeFactor));
      return [label, { left: xdr.remainingBytes, gaugeFactor: features.supports.gaugeFactor, carried,
                       voltages: Object.keys(features.channelInputRangesPerExVoltages).sort(),
                       plainRanges: features.channelInputRanges.size }];
    }));
  });
  assert.deepEqual(Object.keys(results).sort(), ['bare', 'impact', 'kestro200', 'nimbo201', 'ombrix200',
                                                 'pelto_200_8g']);
  for (const [label, result] of Object.entries(results)) {
    assert.equal(result.left, 0, label);
    assert.equal(result.gaugeFactor, result.carried ? true : null, label);
  }
  assert.deepEqual(results.kestro200.voltages, ['1500', '2500']);
  assert.equal(results.kestro200.plainRanges, 0);
  assert.equal(results.nimbo201.gaugeFactor, true);
});

test('every golden configuration reply is read to its end', async () => {
  const left = await decodeAll(readFixture('config-replies.txt'), (all, decoder) => Object.fromEntries(
    Object.entries(all).map(([label, hexText]) => {
      const xdr = decoder(hexText);
      const config = WirelessSensor.parseConfig(xdr);
      return [label, [xdr.remainingBytes, config.size > 0]];
    })));
  for (const [label, [remaining, read]] of Object.entries(left)) {
    assert.deepEqual([remaining, read], [0, true], label);
  }
});

test('an EEPROM location above the largest is refused without a request', async () => {
  const result = await app.page.evaluate(async () => {
    const node = new WirelessSensor('4711', quennix.deviceHierarchy.local, 'wireless', '', '', 0);
    const before = window.__qnRequests.length;
    const refusals = [];
    for (const call of [() => node.api_readEeprom(65536, 1, 'base'), () => node.api_writeEeprom(65536, 1, 0, 'base')]) {
      await call().then(() => refusals.push('resolved'), (error) => refusals.push(String(error)));
    }
    return { refusals, sent: window.__qnRequests.length - before };
  });
  assert.deepEqual(result, { refusals: Array(2).fill('location 65536 is larger than MAX_EEPROM_LOCATION: 65535'),
                             sent: 0 });
});

test('node communication failures get the six messages; other errors keep theirs', async () => {
  const codes = await app.page.evaluate(() => QuennixError.API_ERROR_CODES);
  for (const [code, rewritten] of [[codes.VexaNodeCommunication, true], [codes.VexaNotSupported, false]]) {
    await app.page.route('**/Quennix/devices/local/sensors/4711/**', (route) => route.fulfill({
      status: 500, contentType: 'application/json', body: JSON.stringify({ errorcode: code, message: 'said no' }),
    }));
    const messages = await app.page.evaluate(async () => {
      const node = new WirelessSensor('4711', quennix.deviceHierarchy.local, 'wireless', '', '', 0);
      const calls = [() => node.api_vexaInfo('b'), () => node.api_features('b'), () => node.api_getConfig('b', [65536]),
                     () => node.api_verifyConfig('b', new ArrayBuffer(4)), () => node.api_setConfig('b', new ArrayBuffer(4)),
                     () => node.api_startNonSyncSampling('b')];
      const out = [];
      for (const call of calls) {
        await call().then(() => out.push('resolved'), (error) => out.push(error.message));
      }
      return out;
    });
    await app.page.unroute('**/Quennix/devices/local/sensors/4711/**');
    const expected = ['Failed to load Node info.', 'Failed to load the Node features.',
                      'Failed to load the Node configuration.',
                      'Failed to communicate with the Node to verify configuration.',
                      'Failed to apply the Node configuration.', 'Failed to start the Node sampling.'];
    messages.forEach((message, index) => assert.equal(message === expected[index], rewritten, `${code}: ${message}`));
  }
});

test('model names and variants, row by row; an unknown number is named as such', async () => {
  app.expectPageErrors({ match: /^console error: unexpected value for vexa::WirelessModels::NodeModel -- 123 /,
                        reason: 'the test names a model number no table knows' });
  const rows = [
    ['pelto_200_8g', 'Pelto-200-8G', '8G'], ['pelto_200_40g_s', 'Pelto-200-40G', '40G'],
    ['peltoII_cust_in', 'Pelto II', 'Internal antenna'], ['kestro200', 'Kestro-200', 'Full-bridge'],
    ['kestro200_oem_qbridge_350_ufl', 'Kestro-200-OEM', 'Quarter-bridge, 350 Ohm, U.FL'],
    ['nimbo201', 'Nimbo-201', 'Rosette, 3k Ohm'], ['ombrix200', 'Ombrix-200', null],
    ['wirelessImpactSensor', 'Wireless Impact Sensor', null],
  ];
  const answers = await app.page.evaluate((keys) => keys.map((key) => {
    const model = VEXA.WirelessModels.NodeModel[key];
    return [key, WirelessSensor.modelName(model), WirelessSensor.modelFeatures(model)];
  }).concat([['unknown', WirelessSensor.modelName(123), WirelessSensor.modelFeatures(123)]]),
  rows.map(([key]) => key));
  assert.deepEqual(answers, [...rows, ['unknown', 'Unknown Model (123)', null]]);
});

test('the shortest burst period is asked with one derived mask per category, and answered by the node', async () => {
  await app.page.click('#devices-link', { noWaitAfter: true });
  const { name } = await addNodes(app, [[341, 'pelto_200_8g']]);
  const urls = [];
  const listen = (request) => {
    if (request.url().includes('/minTimeBetweenBursts')) urls.push(new URL(request.url()));
  };
  app.page.on('request', listen);
  // Raw and derived data of channel 1 at 32 Hz (rate 105), 1000 sweeps a burst; RMS and peak to peak derived.
  const answer = await app.page.evaluate(async (baseName) => {
    const node = quennix.deviceHierarchy.local.sensors['341'];
    return node.api_minTimeBetweenBursts(baseName, 3, 1, 1, 105, 1000, new Map([[0, 1], [1, 1]]), 0)
      .then((value) => value, (error) => error.message);
  }, name);
  app.page.off('request', listen);
  assert.equal(urls.length, 1);
  const masks = urls[0].searchParams.getAll('derivedMask');
  assert.equal(masks.length, 2);
  assert.deepEqual(masks, ['0,1', '1,1']);
  assert.equal(typeof answer, 'number', String(answer));
  assert.ok(answer > 0);
});
