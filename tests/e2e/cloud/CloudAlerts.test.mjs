// A cloud device's alerts through the program against the cloud stand-in: adding threshold and inactivity
// alerts, duplicating, the settings, contacts and messages editors saving one POST per change, a failed save that
// leaves the alert as it was, and deleting down to "No Alerts.".
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startCloudSettings } from '../support/cloudSettings.mjs';
import { eventually, limits } from '../support/program.mjs';

let s;
const ALERTS = 'devices/OWN-1001/alerts/';

before(async () => {
  s = await startCloudSettings();
  await s.signIn();
  assert.equal(await s.openScreen('OWN-1001', 'cloud_alerts'), true);
});

after(async () => {
  await s?.finish();
});

const names = () => s.page.evaluate(() => jQuery('#config_content .alert-menu .alert-name').toArray()
  .map((item) => jQuery(item).text()));

async function add(kind) {
  const mark = s.mark();
  const before = (await names()).length;
  await s.page.click(`#config_content .add-${kind}-alert`);
  await s.page.waitForSelector('.add-alert-cloud .alert-channel option', { state: 'attached', timeout: limits.call });
  await s.page.click('.add-alert-cloud .add-alert-confirm');
  await eventually(async () => (await names()).length === before + 1, limits.call);
  return s.calls(mark, 'POST', `${ALERTS}${kind}`);
}

// Picks the alert whose name starts with `prefix` and waits for its editors.
async function pick(prefix) {
  await s.page.evaluate((start) => jQuery('#config_content .alert-menu .alert-item').filter((i, item) =>
    jQuery(item).find('.alert-name').text().startsWith(start)).first().trigger('click'), prefix);
  await s.page.waitForSelector('#config_content .alert-settings .alert-channel option', { state: 'attached',
                                                                                         timeout: limits.call });
}

const active = () => s.page.evaluate(() => {
  const alert = quennix.configArea.childConfig.settings.alert;
  return { id: alert.id, label: alert.label, threshold: alert.threshold, reminderInterval: alert.reminderInterval };
});

test('adding a threshold and an inactivity alert posts each and lists it under its pretty name', async () => {
  assert.equal(await s.page.isVisible('#config_content .alert-menu-empty'), true);
  const threshold = await add('threshold');
  assert.equal(threshold.length, 1);
  const record = threshold[0].body;
  assert.deepEqual([record.sensor, record.channel, record.threshold, record.type], ['sensor1', 'ch1', 10, 'greater']);
  assert.equal(record.messages.activation.subject, '{device.name} Threshold Alert');
  const inactivity = await add('inactivity');
  assert.deepEqual([inactivity[0].body.threshold, inactivity[0].body.messages.activation.subject],
                   [15, '{device.name} Inactivity Alert']);
  // Stored 10 g shows as 10000 milli-g.
  assert.deepEqual(await names(), ['Threshold Alert, Mast: Channel 1 > 10000',
                                   'Inactivity Alert, Mast: Channel 1 Inactive 15 minutes']);
  assert.equal(await s.page.isVisible('#config_content .alert-menu-empty'), false);
});

test('duplicating posts the copy as a new alert', async () => {
  await pick('Threshold');
  const mark = s.mark();
  await s.page.click('#config_content .alert-duplicate');
  await eventually(async () => (await names()).length === 3, limits.call);
  const posted = s.calls(mark, 'POST', `${ALERTS}threshold`)[0].body;
  assert.deepEqual([posted.sensor, posted.channel, posted.threshold, posted.type, posted.deactivationPeriod],
                   ['sensor1', 'ch1', 10, 'greater', 10]);
  assert.equal(posted.id, undefined);
});

test('settings: one POST for a label typed quickly; the threshold goes in stored units', async () => {
  await pick('Threshold');
  const { id } = await active();
  const url = `${ALERTS}threshold/${id}/`;
  let mark = s.mark();
  await s.typeFast('#config_content .alert-label input', 'Gust');
  await s.waitForCalls(mark, 'POST', url);
  await s.waitForSave();
  assert.deepEqual(s.calls(mark, 'POST', url).map((e) => e.body), [{ label: 'Gust' }]);
  mark = s.mark();
  await s.typeFast('#config_content .alert-threshold input', '2500');
  await s.waitForCalls(mark, 'POST', url);
  await s.waitForSave();
  assert.deepEqual(s.calls(mark, 'POST', url).map((e) => e.body), [{ threshold: 2.5 }]);
  assert.ok((await names()).includes('Gust, Mast: Channel 1 > 2500'), String(await names()));
  assert.equal(await s.page.evaluate(() => jQuery('#config_content .alert-threshold-stored').text()), 'Stored: 2.5');
});

test('inactivity below 15 minutes is not saved', async () => {
  await pick('Inactivity');
  const { id } = await active();
  const url = `${ALERTS}inactivity/${id}/`;
  const mark = s.mark();
  await s.typeFast('#config_content .alert-inactivity input', '10');
  await s.typeFast('#config_content .alert-inactivity input', '20');
  await s.waitForCalls(mark, 'POST', url);
  await s.waitForSave();
  assert.deepEqual(s.calls(mark, 'POST', url).map((e) => e.body), [{ threshold: 20 }]);
});

test('messages: one POST per kind edited within 500 ms; unchecking reminders posts 0', async () => {
  await pick('Inactivity');
  const { id } = await active();
  const url = `${ALERTS}inactivity/${id}/`;
  let mark = s.mark();
  await s.typeFast('#config_content .alert-message-pane[kind="activation"] .alert-message-subject', 'Quiet');
  await s.typeFast('#config_content .alert-message-pane[kind="activation"] .alert-message-text', 'Nothing heard');
  await s.typeFast('#config_content .alert-message-pane[kind="reminder"] .alert-message-subject', 'Still quiet');
  await s.waitForCalls(mark, 'POST', url, 2);
  await s.waitForSave();
  const bodies = s.calls(mark, 'POST', url).map((e) => e.body);
  assert.equal(bodies.length, 2);
  assert.deepEqual(bodies.find((body) => body.messages.activation),
                   { messages: { activation: { subject: 'Quiet', message: 'Nothing heard' } } });
  assert.deepEqual(bodies.find((body) => body.messages.reminder), { messages: { reminder: { subject: 'Still quiet' } } });

  await s.page.click('#config_content .alert-message-tabs li[kind="reminder"] a');
  mark = s.mark();
  await s.page.click('#config_content .alert-reminder-enable label');
  await s.waitForCalls(mark, 'POST', url);
  await s.waitForSave();
  assert.deepEqual(s.calls(mark, 'POST', url).map((e) => e.body), [{ reminderInterval: 0 }]);
  assert.equal(await s.page.isVisible('#config_content .alert-reminder-interval'), false);
  const read = await s.page.evaluate((path) => new ApiRequestJSON(`${cloudConfig.api_server}/${path}`, '').get(), url);
  assert.deepEqual([read.reminderInterval, read.messages.activation.subject, read.messages.reminder.subject,
                    read.threshold], [0, 'Quiet', 'Still quiet', 20]);
});

test('an SMS contact with another country code posts that code and the national number', async () => {
  await pick('Gust');
  const { id } = await active();
  const mark = s.mark();
  await s.page.click('#config_content .add-sms');
  await s.page.fill('#config_content .alert-action-new', '+44 20 7946 0958');
  await s.page.press('#config_content .alert-action-new', 'Enter');
  await s.waitForCalls(mark, 'POST', `${ALERTS}threshold/${id}/actions/`);
  await s.waitForSave();
  assert.deepEqual(s.calls(mark, 'POST', `${ALERTS}threshold/${id}/actions/`).map((e) => e.body),
                   [{ type: 'sms', destination: '2079460958', smsCountryCode: '44' }]);
  assert.equal(await s.page.locator('#config_content .alert-action[kind="sms"]').count(), 1);
});

test('a failed save leaves the alert as it was; the retry sends the label as it reads then', async () => {
  await pick('Gust');
  const { id } = await active();
  assert.equal(await s.cloud.send(`/Cumulix/${ALERTS}threshold/${id}/=500`), 'ok');
  await s.typeFast('#config_content .alert-label input', 'Storm');
  await s.waitForSave('Error Saving Changes!');
  assert.equal((await active()).label, 'Gust');
  assert.equal(await s.cloud.send('clear'), 'ok');
  await s.page.evaluate(() => jQuery('#config_content .alert-label input').val('Squall'));
  const mark = s.mark();
  await s.page.click('#config_content .save-status-retry');
  await s.waitForSave();
  assert.deepEqual(s.calls(mark, 'POST', `${ALERTS}threshold/${id}/`).map((e) => e.body), [{ label: 'Squall' }]);
  assert.equal((await active()).label, 'Squall');
});

test('a failed delete keeps the alert; deleting every alert shows "No Alerts."', async () => {
  const count = (await names()).length;
  assert.equal(await s.cloud.send(`/Cumulix/${ALERTS}=500`), 'ok');
  await s.page.click('#config_content .alert-menu .alert-item .alert-delete >> nth=0');
  await s.page.click('.confirm-popup-grid button');
  await s.waitForSave('Error Saving Changes!');
  assert.equal((await names()).length, count);
  assert.equal(await s.cloud.send('clear'), 'ok');
  await s.page.click('#config_content .save-status-retry');
  await s.waitForSave();
  await eventually(async () => (await names()).length === count - 1, limits.call);
  for (let left = count - 1; left > 0; --left) {
    const mark = s.mark();
    await s.page.click('#config_content .alert-menu .alert-item .alert-delete >> nth=0');
    await s.page.click('.confirm-popup-grid button');
    await s.waitForCalls(mark, 'DELETE', ALERTS);
    await eventually(async () => (await names()).length === left - 1, limits.call);
  }
  assert.equal(await s.page.isVisible('#config_content .alert-menu-empty'), true);
  const lists = await s.page.evaluate(async () => [
    (await new ApiRequestJSON(`${cloudConfig.api_server}/devices/OWN-1001/alerts/threshold`, '').get()).alerts.length,
    (await new ApiRequestJSON(`${cloudConfig.api_server}/devices/OWN-1001/alerts/inactivity`, '').get()).alerts.length]);
  assert.deepEqual(lists, [0, 0]);
});
