// The configuration framework on an open screen: request bodies of the awkward settings read back by the
// backend's decoder through a real node, verification passes that end, an edit back to the node's value that
// withdraws the change, and the program errors of a field that breaks the protocol.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { closeNotices } from '../basestation/support.mjs';
import { addNodes, selectNode, openConfigure, settled } from './support.mjs';

let app;
let base;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  base = await addNodes(app, [[351, 'ombrix200'], [352, 'nimbo201']]);
});

after(async () => {
  await closeNotices(app);
  await app?.finish();
});

// Verifies `changes` ([[setting name, mask, value]...]) on node `address` with the screen's body writer.
const verifyBody = (address, changes, withFeatures = true) => app.page.evaluate(async (args) => {
  const K = QN.WirelessNodeConfigKey;
  const node = quennix.deviceHierarchy.local.sensors[args.address];
  const map = new Map(args.changes.map(([name, mask, value]) => [K[name] + mask, value]));
  const features = args.withFeatures ? await node.api_features(args.baseName) : null;
  const body = Wireless.Node.generateConfigXdr(map, features);
  return node.api_verifyConfig(args.baseName, body).then((reply) => ({
    valid: reply.configValid, issues: (reply.issues || []).map((issue) => issue.id),
  }), (error) => ({ error: error.message }));
}, { address: String(address), changes, withFeatures, baseName: base.name });

test('bodies the backend reads back: a pull-up before another entry, RTD and thermistor options, bare fatigue',
     async () => {
       const options = await app.page.evaluate(() => ({ issue: VEXA.ConfigIssue.ConfigOption,
                                                        types: VEXA.WirelessTypes.TransducerType }));
       const power = await app.page.evaluate(async (baseName) => {
         const features = await quennix.deviceHierarchy.local.sensors['351'].api_features(baseName);
         return [...features.transmitPowers_zynt][0];
       }, base.name);
       const cases = [
         ['pull-up then transmit power', 351, [['pullUpResistor', 1, true], ['transmitPower', 0, power]], true],
         ['RTD: wire type and type', 351, [['tempSensorOptions', 1, { transducerType: options.types.rtd, type: 0,
                                                                       value: { rtdWireType: 0 } }],
                                            ['transmitPower', 0, power]], true],
         ['thermistor: type only', 351, [['tempSensorOptions', 1, { transducerType: options.types.thermistor,
                                                                     type: 0, value: {} }],
                                          ['transmitPower', 0, power]], true],
         ['fatigue without features', 352, [['fatigueOptions', 0, {
           youngsModulus: 200, poissonsRatio: 0.3, peakValleyThreshold: 10, debugMode: false, damageAngles: [0],
           snCurveSegments: [{ m: 3, logA: 12 }], fatigueMode: 0, distributedAngleNumAngles: 4,
           distributedAngleLowerBound: 0, distributedAngleUpperBound: 180 }], ['transmitPower', 0, power]], false],
       ];
       for (const [label, address, changes, withFeatures] of cases) {
         const reply = await verifyBody(address, changes, withFeatures);
         assert.equal(reply.error, undefined, `${label}: ${reply.error}`);
         // The entry after the awkward one was read where it starts: its value is not an issue.
         assert.ok(!reply.issues.includes(options.issue.TRANSMIT_POWER), `${label}: ${reply.issues}`);
       }
     });

test('verification passes end, an edit back to the node\'s value sends nothing, and broken fields are errors',
     async () => {
       app.expectPageErrors({ match: /^console error: Error: unread config issue/,
                             reason: 'the test gives the screen an issue that no field claims' });
       await selectNode(app, base.name, 351);
       await openConfigure(app);
       await app.page.locator('#config_content .nav-tabs a', { hasText: 'Power' }).click();
       const input = app.page.locator('#node-config-check-radio-interval .node-option-number');
       const original = await input.inputValue();
       await input.fill(String(Number(original) === 5 ? 6 : 5));
       await settled(app);
       const apply = app.page.locator('#config_content .apply-config');
       assert.equal(await apply.isEnabled(), true);
       const sent = (await app.requests()).length;
       await input.fill(original);
       await settled(app);
       assert.equal(await apply.isDisabled(), true);
       assert.deepEqual((await app.requests()).slice(sent).filter((r) => r.method === 'PUT'), []);

       // A field that changes itself once makes one more pass, then the passes end.
       const passes = await app.page.evaluate(async () => {
         const screen = quennix.configArea.childConfig;
         const tab = screen.widgets.get('Power');
         let calls = 0;
         const probe = { changed: 1, errorCount: 0, warningCount: 0, addConfig(changes) {
           changes.set(QN.WirelessNodeConfigKey.transmitPower, screen.features.transmitPowers_zynt.values().next().value);
         }, onConfigChanged() { calls += 1; return calls === 1; }, clearAllErrors() {}, matchConfigIssue: () => false,
                         updateHeaderError() {}, clean() {} };
         tab.widgets.set('probe', probe);
         await screen.verifyConfig();
         const answer = calls;
         probe.onConfigChanged = () => 'yes';
         const broken = await screen.verifyConfig().then(() => 'resolved', (error) => error.message);
         tab.widgets.delete('probe');
         return { answer, broken };
       });
       assert.deepEqual(passes, { answer: 2, broken: 'onConfigChanged must return boolean' });

       // An issue that no field claims.
       const unclaimed = await app.page.evaluate(async () => {
         const screen = quennix.configArea.childConfig;
         const real = screen.sensor;
         screen.sensor = { api_verifyConfig: () => Promise.resolve({ configValid: false, issues: [
           { id: 999, channelMask: 0, description: 'nobody' }] }) };
         const field = screen.widgets.get('Power').widgets.get('NodeConfigCheckRadioInterval');
         field.value += 1;
         field.changed = 1;
         const result = await screen.verifyConfig().then(() => 'resolved', (error) => error.message);
         screen.sensor = real;
         field.value -= 1;
         field.changed = 0;
         return result;
       });
       assert.equal(unclaimed, 'unread config issue');
     });
