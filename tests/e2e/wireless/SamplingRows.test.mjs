// Rows of the "Wireless Network" screen against simulated nodes: a node whose remembered radio protocol is wrong,
// on a base station with both protocols and on one with a single protocol; a stored sampling mode the node lacks;
// a node whose low-pass filter bounds its rate, and a row whose settings are refused; and an arm whose answer is
// lost and then resent.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addBaseStation, selectBaseStation, requestsSince, requestCount } from '../basestation/support.mjs';
import { notice, closeNotices, backToMenu, tile, FIRMWARE } from './support.mjs';

let app;
// Each base station on a radio channel of its own, so that none lists another's nodes.
const bases = {};

// nodes: [address, model, ...node options as "LOC=WORD" words or [option, value] pairs]. Word 20 is the base
// station's serial number: one of its own for each. Word 94 is its transmit power (10 dBm), which a base station
// from the factory holds: one never written is no power, and its protocol cannot be read.
async function base(key, nodes, frequency, serial, extra = []) {
  const options = ['--frequency', String(frequency), '--eeprom', `20=${serial}`, '--eeprom', '94=10', ...extra];
  for (const [address, model, ...more] of nodes) {
    options.push('--node', String(address), '--node-model', `${address}=${model}`, '--node-firmware',
                 `${address}=${FIRMWARE}`, '--node-eeprom', `${address}:94=10`, '--node-eeprom', `${address}:90=${frequency}`);
    for (const item of more) {
      options.push(...(Array.isArray(item) ? item : ['--node-eeprom', `${address}:${item}`]));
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
  await app.page.click('#devices-link', { noWaitAfter: true });
  // 451 and 460 speak the first protocol only.
  await base('dual', [[450, 'kestro200'], [451, 'kestro200', ['--node-protocol', '451=0']]], 17, 6970);
  // Firmware before 5 speaks only the first protocol.
  await base('single', [[460, 'kestro200', ['--node-protocol', '460=0']]], 18, 6971, ['--firmware', '4.39166.0']);
  // Mode 4 (armed datalogging) is none of this model's.
  await base('mode', [[470, 'nimbo201', '24=4']], 19, 6972);
});

after(async () => {
  await app?.finish();
});

const screen = '#config_content .wireless-sampling';
const statusOf = (node) => app.page.locator(`${screen} tr.sensor-row[node="${node}"] .status-text`)
  .innerText({ timeout: 5000 }).catch(() => null);
const statuses = () => app.page.evaluate((s) => jQuery(`${s} .status-text`).toArray()
  .map((element) => element.textContent).join(' | '), screen);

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
  await eventually(() => app.page.evaluate(() => quennix.configArea.childConfig.loaded === true), 120000)
    .catch(async () => assert.fail(`not loaded: ${await statuses()}`));
  for (const node of nodes) {
    await eventually(async () => (await statusOf(node)) === 'Ok', 60000)
      .catch(async () => assert.fail(`${node}: ${await statuses()}`));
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
  .then((list) => list.filter((request) => request.startsWith('POST ') && request.includes('basestations/') &&
    request.endsWith('/commProtocol')));

async function leave() {
  await closeNotices(app);
  await backToMenu(app).catch(() => undefined);
}

test('a wrong remembered protocol: the row loads on the other one, which the page keeps', { timeout: 200000 },
     async () => {
       app.expectPageErrors({ match: /^console error: QuennixError: Failed to load the Node features\./,
                             reason: 'the remembered protocol is made wrong, so the first load of the row fails' });
       const cases = [
         // [base, node, protocols of the base station, protocol switches]
         ['dual', '451', 2, 2],
         ['single', '460', 1, 0],
       ];
       for (const [key, node, offered, switches] of cases) {
         const mark = await requestCount(app);
         try {
           await openNetwork(key, [node], 'zyntPlus');
           assert.deepEqual(await protocols(key, [node]), { base: 'zynt', nodes: ['zynt'] }, key);
           assert.equal(await app.page.evaluate(() => quennix.configArea.childConfig.baseSupportedProtocols.length),
                        offered, key);
           // Tried on the remembered protocol and switched back, or never switched.
           assert.equal((await protocolPosts(mark)).length, switches, key);
         } finally {
           await leave();
         }
       }
     });

test('a stored sampling mode the node lacks opens on a mode of its own, continuously', { timeout: 200000 },
     async () => {
       try {
         await openNetwork('mode', ['470']);
         const shown = await app.page.evaluate(() => {
           const row = quennix.configArea.childConfig.table.rows().find((r) => r.sensor.name === '470');
           const drop = row.samplingDropDown;
           return { own: drop.hasValidSamplingMode(), continuous: drop.durationMode.selected() === 'continuous',
                    rate: drop._rates().includes(drop.getSampleRate()) };
         });
         assert.deepEqual(shown, { own: true, continuous: true, rate: true });
       } finally {
         await leave();
       }
     });

test('a node whose low-pass filter bounds its rate: its rate menu offers only the rates the filter allows, and a ' +
     'refused setting says why in the row itself', { timeout: 200000 }, async () => {
  const row = app.page.locator(`${screen} tr.sensor-row[node="450"]`);
  const reasons = row.locator('.status-reasons');
  try {
    // The model's own image: its low-pass filter of 12.66 Hz allows 4 Hz at the most.
    await openNetwork('dual', ['450']);
    const { allowed, faster } = await app.page.evaluate(() => {
      const rates = VEXA.WirelessTypes.SampleRate;
      const labels = VEXA_LABELS.WirelessTypes.SampleRate;
      const drop = quennix.configArea.childConfig.table.rows().find((r) => r.sensor.name === '450').samplingDropDown;
      const table = [...drop.sampleRates[drop.getSamplingMode()][drop.dataCollectionMethod][drop.dataMode]];
      const above = (rate) => SampleRate.newFromWirelessSampleRate(rate)
        .gt(SampleRate.newFromWirelessSampleRate(rates.sampleRate_4Hz));
      return { allowed: table.filter((rate) => !above(rate)).map((rate) => labels[rate]),
               faster: table.filter(above).map((rate) => labels[rate]) };
    });
    assert.ok(faster.length > 0, 'the node lists faster rates for its mode');
    assert.ok(allowed.includes(await app.page.evaluate(() => VEXA_LABELS.WirelessTypes.SampleRate[
      VEXA.WirelessTypes.SampleRate.sampleRate_4Hz])));
    // The menu as the user opens it.
    await row.locator('.sampling-toggle').click();
    await row.locator('.sampling-rate-line .select2-selection').click();
    const offered = app.page.locator('.select2-container--open li.select2-results__option');
    await eventually(async () => (await offered.count()) > 0, 10000);
    assert.deepEqual(await offered.allInnerTexts(), allowed);
    await app.page.keyboard.press('Escape');
    await row.locator('.sampling-toggle').click();
    assert.equal(await reasons.isVisible(), false);

    // No raw channel left: the node's check refuses it, and the row says why without a hover.
    await row.locator('.channel-toggle').click();
    const checked = row.locator('.channel-check:checked');
    while ((await checked.count()) > 0) {
      await checked.first().uncheck();
    }
    await row.locator('.channel-toggle').click();
    await eventually(async () => (await statusOf('450'))?.trim() === 'Invalid Configuration', 60000);
    await reasons.waitFor({ state: 'visible', timeout: 10000 });
    assert.equal(await reasons.innerText(), 'Raw Mode is enabled, but no raw channels are active.');

    // Set right again, the reason goes.
    await row.locator('.channel-toggle').click();
    await row.locator('.channel-check').first().check();
    await row.locator('.channel-toggle').click();
    await eventually(async () => (await statusOf('450')) === 'Ok', 60000);
    assert.equal(await reasons.isVisible(), false);
  } finally {
    await leave();
  }
});

test('an arm whose answer is lost: "Unknown sampling status", then a resend that is heard', { timeout: 200000 },
     async () => {
       const lost = 451;
       const isApply = (url) => url.pathname.endsWith('/networkApply');
       try {
         await openNetwork('dual', ['450', '451']);
         const sync = app.page.locator(`${screen} .title-sync`);
         if (!(await sync.isChecked())) {
           await sync.click();
         }
         await eventually(async () => (await app.page.locator(`${screen} .bandwidth-status`).innerText()) ===
           'Network: OK', 60000);
         // The base station's answer says the node did not start: the page's request is made again from the page,
         // marked to pass, and its reply rewritten.
         await app.page.route(isApply, async (route) => {
           const request = route.request();
           if (request.headers()['x-test-pass']) {
             await route.fallback();
             return;
           }
           const bytes = await app.page.evaluate(async ([url, headers, body]) => {
             const reply = await fetch(url, { method: 'POST', headers: { ...headers, 'x-test-pass': '1' },
                                              body: new Uint8Array(body) });
             return [...new Uint8Array(await reply.arrayBuffer())];
           }, [request.url(), request.headers(), [...request.postDataBuffer()]]);
           const body = Buffer.from(bytes);
           for (let at = 4; at + 8 <= body.length; at += 8) {
             if (body.readUInt32BE(at) === lost) {
               body.writeUInt32BE(0, at + 4);
             }
           }
           await route.fulfill({ status: 200, contentType: 'application/xdr', body });
         });
         await app.page.click(`${screen} .footer-sync .footer-caret`);
         // The chosen action becomes the main button's.
         await app.page.locator(`${screen} .footer-sync .footer-action`, { hasText: 'Apply and Arm Nodes' }).click();
         const main = app.page.locator(`${screen} .footer-sync .footer-main`);
         assert.equal(await main.innerText(), 'Apply and Arm Nodes');
         await main.click();
         await notice(app, 'Network Applied');
         await app.page.unroute(isApply);
         assert.equal(await statusOf(String(lost)), 'Unknown sampling status');
         assert.equal(await statusOf('450'), 'Armed');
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
