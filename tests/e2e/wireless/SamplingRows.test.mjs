// Rows of the "Wireless Network" screen against simulated nodes: a node whose remembered radio protocol is wrong,
// on a base station with both protocols and on one with a single protocol, a stored sampling mode the node
// lacks, and an arm whose answer is lost and then resent.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation, selectBaseStation, requestsSince, requestCount } from '../basestation/support.mjs';
import { notice, closeNotices, backToMenu, tile } from './support.mjs';

let app;
// Each base station on a radio channel of its own, so that neither lists the other's nodes.
const bases = {};

// Word 20 is the base station's serial number: one of its own for each.
async function base(key, nodes, frequency, serial, extra = []) {
  const options = ['--frequency', String(frequency), '--eeprom', `20=${serial}`, ...extra];
  for (const [address, model, ...words] of nodes) {
    options.push('--node', String(address), '--node-model', `${address}=${model}`, '--node-eeprom', `${address}:94=10`,
                 '--node-eeprom', `${address}:90=${frequency}`);
    for (const word of words) {
      options.push('--node-eeprom', `${address}:${word}`);
    }
  }
  const added = await addBaseStation(app, options);
  await eventually(() => app.page.evaluate((addresses) => addresses.every(
    (address) => Boolean(quennix.deviceHierarchy.local.sensors[address])), nodes.map(([address]) => String(address))),
  60000);
  bases[key] = added.name;
}

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link');
  // 452 holds armed datalogging (4) as its sampling mode, which the model does not offer.
  await base('dual', [[450, 'kestro200'], [451, 'kestro200'], [452, 'nimbo201', '24=4']], 17, 6970);
  // Firmware before 5 speaks only the first protocol.
  await base('single', [[460, 'kestro200']], 18, 6971, ['--firmware', '4.39166.0']);
});

after(async () => {
  await app?.finish();
});

const screen = '#config_content .wireless-sampling';
const statusOf = (node) => app.page.locator(`${screen} tr.sensor-row[node="${node}"] .status-text`).innerText();

// The cached protocol of these nodes is set to `protocol` first; resolves once every row has loaded.
async function openNetwork(key, nodes, protocol = null) {
  await selectBaseStation(app, bases[key]);
  if (protocol !== null) {
    await app.page.evaluate(([addresses, p]) => {
      for (const address of addresses) {
        quennix.deviceHierarchy.local.sensors[address].commProtocol = VEXA.WirelessTypes.CommProtocol[p];
      }
    }, [nodes, protocol]);
  }
  await tile(app, 'start_wireless').click();
  await app.page.locator(screen).waitFor({ timeout: 60000 });
  for (const node of nodes) {
    await eventually(async () => (await statusOf(node)) === 'Ok', 120000)
      .catch(async () => assert.fail(`${node}: ${await statusOf(node)}`));
  }
}

const protocols = (key, nodes) => app.page.evaluate(async ([name, addresses]) => {
  const local = quennix.deviceHierarchy.local;
  const P = VEXA.WirelessTypes.CommProtocol;
  const label = (value) => Object.keys(P).find((k) => P[k] === value);
  const baseNow = (await local.baseStations[name].api_getCommunicationProtocol()).protocol;
  return { base: label(baseNow), nodes: addresses.map((address) => label(local.sensors[address].commProtocol)) };
}, [bases[key], nodes]);

const protocolPosts = (mark) => requestsSince(app, mark)
  .then((list) => list.filter((request) => request.startsWith('POST ') && request.endsWith('/commProtocol')));

async function leave() {
  await closeNotices(app);
  await backToMenu(app).catch(() => undefined);
}

test('a wrong remembered protocol: the row loads on the other one, which the page keeps', { timeout: 200000 },
     async () => {
       const cases = [
         // [base, node, base switched for the attempt]
         ['dual', '451', true],
         ['single', '460', false],
       ];
       for (const [key, node, switches] of cases) {
         const mark = await requestCount(app);
         try {
           await openNetwork(key, [node], 'zyntPlus');
           assert.deepEqual(await protocols(key, [node]), { base: 'zynt', nodes: ['zynt'] }, key);
           assert.equal((await protocolPosts(mark)).length > 0, switches, key);
         } finally {
           await leave();
         }
       }
     });

test('a stored sampling mode the node lacks opens as its first mode, continuously', { timeout: 200000 }, async () => {
  try {
    await openNetwork('dual', ['450', '451', '452']);
    const shown = await app.page.evaluate(() => {
      const row = quennix.configArea.childConfig.table.rows().find((r) => r.sensor.name === '452');
      const drop = row.samplingDropDown;
      return { mode: drop.getSamplingMode(), offered: Object.keys(row.features.sampleRates).map(Number),
               continuous: drop.hasUnlimitedDuration(), text: drop.durationText.text().trim() };
    });
    assert.ok(shown.offered.includes(shown.mode) && shown.mode !== 4, JSON.stringify(shown));
    assert.equal(shown.continuous, true);
    assert.equal(shown.text, 'continuously');
  } finally {
    await leave();
  }
});

test('an arm whose answer is lost: "Unknown sampling status", then a resend that is heard', { timeout: 200000 },
     async () => {
       const lost = 451;
       const isApply = (url) => url.pathname.endsWith('/networkApply');
       try {
         await openNetwork('dual', ['450', '451', '452']);
         // Only the nodes that can sample in a synchronized network.
         await app.page.evaluate(() => {
           const config = quennix.configArea.childConfig;
           for (const row of config.table.rows()) {
             if (!row.supportsSync()) {
               row.checkbox.prop('checked', false).trigger('change');
             }
           }
         });
         const sync = app.page.locator(`${screen} .title-sync`);
         if (!(await sync.isChecked())) {
           await sync.click();
         }
         await eventually(async () => (await app.page.locator(`${screen} .bandwidth-status`).innerText()) ===
           'Network: OK', 60000);
         // The base station's answer says the node did not start.
         await app.page.route(isApply, async (route) => {
           const response = await route.fetch();
           const body = Buffer.from(await response.body());
           for (let at = 4; at + 8 <= body.length; at += 8) {
             if (body.readUInt32BE(at) === lost) {
               body.writeUInt32BE(0, at + 4);
             }
           }
           await route.fulfill({ response, body });
         });
         await app.page.click(`${screen} .footer-sync .footer-caret`);
         await app.page.locator(`${screen} .footer-sync .footer-action`, { hasText: 'Apply and Arm Nodes' }).click();
         await notice(app, 'Network Applied');
         await app.page.unroute(isApply);
         assert.equal(await statusOf(String(lost)), 'Unknown sampling status');
         const resend = app.page.locator(`${screen} .resend-start`);
         assert.equal(await resend.innerText(), 'Resend Start Command');
         await resend.click();
         await eventually(async () => (await statusOf(String(lost))) === 'Armed', 60000);
         await eventually(async () => !(await resend.isVisible()), 30000);
       } finally {
         await app.page.unrouteAll({ behavior: 'ignoreErrors' });
         await app.page.evaluate(async (name) => {
           const station = quennix.deviceHierarchy.local.baseStations[name];
           await station.api_initBroadcastSetToIdle().catch(() => undefined);
           await station.api_terminateBroadcastSetToIdle().catch(() => undefined);
         }, bases.dual);
         await leave();
       }
     });
