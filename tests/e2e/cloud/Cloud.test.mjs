// Cloud sign-in through the program against the cloud stand-in (quennix-devsim cloud, HTTPS on 127.0.0.1 with a
// certificate the program is told to trust): the account's devices beside the local ones with the base stations
// registered one after the other, a restart signed in from the stored session (not from one others may read),
// sign-out, two-factor sign-in, where the session is kept and where it must never be, the failures of the service
// and of the way to it, attachment uploads, and the cloud deployment's home tab built by hand. The program's data
// folder is given to each start so that a restart finds its session.
import { test, before, beforeEach, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, mkdirSync, copyFileSync, readFileSync, readdirSync, statSync, existsSync, rmSync, chmodSync,
         writeFileSync }
  from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, xdrBytes } from '../support/app.mjs';
import { startSimulator } from '../support/devices.mjs';
import { eventually, callRoute, within, limits } from '../support/program.mjs';

const USER = 'user@example.com';
const PASSWORD = 'Pw-cloud-7c1e-9a4b';
const PIN = '123456'; // what the stand-in's two-factor enrolment sets
const TIMEOUT_S = 4;
const CLOUD_DEVICES = ['DEMO-1004', 'KIVO-1005', 'KIVO-1006', 'MAN-1002', 'OWN-1001', 'VIEW-1003'];

const scratch = mkdtempSync(join(tmpdir(), 'quennix-cloud-'));
const root = mkdtempSync(join(tmpdir(), 'quennix-e2e-'));
const dataFolder = join(root, 'data', 'Tessaly', 'Quennix');
const logFile = join(scratch, 'cloud.log');
let cloud;
let base;
let app;

// Every request the stand-in got, in order.
function cloudLog() {
  if (!existsSync(logFile)) return [];
  return readFileSync(logFile, 'utf8').split('\n').filter((line) => line.trim()).map((line) => JSON.parse(line));
}

async function start() {
  app = await startApp({
    root,
    args: [`--cloud-auth-url=${base}`, `--cloud-api-url=${base}`, `--cloud-timeout=${TIMEOUT_S}`],
    // No session bus: the session goes to a file of the data folder.
    env: { DBUS_SESSION_BUS_ADDRESS: '' },
  });
}

before(async () => {
  const certificate = join(scratch, 'cloud.pem');
  cloud = await startSimulator(['cloud', '--port', '0', '--certificate', certificate, '--password', PASSWORD,
                                '--log', logFile]);
  base = `https://127.0.0.1:${cloud.address}/Cumulix`;
  mkdirSync(dataFolder, { recursive: true });
  copyFileSync(certificate, join(dataFolder, 'trusted-certificates.pem'));
  await start();
});

// One program serves the whole file: its longest life counts per test, or a loaded machine ends it mid-file.
beforeEach(() => app?.renewLifetime());

after(async () => {
  await app?.finish();
  cloud?.stop();
  rmSync(scratch, { recursive: true, force: true });
  rmSync(root, { recursive: true, force: true });
});

// ---- The sign-in form ----

const form = {
  alert: () => app.page.evaluate(() => {
    const alert = jQuery('#qnLogin .alert');
    return { visible: alert.is(':visible'), success: alert.hasClass('alert-success'),
             text: alert.find('.alert-text').text(), cause: alert.find('.alert-cause').text() };
  }),
  state: () => app.page.evaluate(() => ({
    emailPass: jQuery('#qnLoginEmailPass').is(':visible'),
    token: jQuery('#twoFactorGroup').is(':visible'),
    password: jQuery('#qnLogin .password').val(),
    signOut: jQuery('#qnLogin #signoutButton').is(':visible'),
  })),
};

async function openForm() {
  await app.page.evaluate(() => jQuery('#gritter-notice-wrapper').remove());
  if (!(await app.page.isVisible('#qnLogin'))) await app.page.click('#cumulixIcon');
  await app.page.waitForSelector('#qnLogin', { state: 'visible' });
}

// Submits the form and waits until it shows a message (or the token field), resolving with the message.
async function submit({ user = null, password = null, token = null, limitMs = limits.call } = {}) {
  await openForm();
  await app.page.evaluate(() => jQuery('#qnLogin .alert').hide().empty());
  if (user !== null) await app.page.fill('#qnLogin .username', user);
  if (password !== null) await app.page.fill('#qnLogin .password', password);
  if (token !== null) await app.page.fill('#qnLogin .twoFactor', token);
  await app.page.click('#qnLogin #signinButton');
  await app.page.waitForFunction(() => jQuery('#qnLogin .alert').is(':visible') ||
                                       (jQuery('#twoFactorGroup').is(':visible') && !jQuery('#qnLogin .ladda-button[data-loading]').length),
                                 null, { timeout: limitMs, polling: 50 });
  return form.alert();
}

async function signOut() {
  await openForm();
  await app.page.click('#qnLogin #signoutButton');
  await app.page.waitForFunction(() => jQuery('#qnLogin .alert .alert-text').text() === 'Successfully signed out',
                                 null, { timeout: limits.call, polling: 50 });
}

const hierarchy = () => app.page.evaluate(() => Object.keys(quennix.deviceHierarchy).sort());
const menu = () => app.page.evaluate(() => Object.keys(quennix.deviceMenu.deviceMap).sort());

// Whether the backend holds the cloud base station: it refuses a second registration.
async function backendHolds(serial) {
  const status = await within(app.page.evaluate(async (body) => {
    const send = window.__qnFetch || window.fetch;
    const answer = await send('/Quennix/addCumulixDevice?version=1', { method: 'POST', body: new Uint8Array(body) });
    return answer.status;
  }, xdrBytes.string(serial)), limits.call, 'addCumulixDevice');
  if (status >= 200 && status < 300) {
    await callRoute(app.page, 'removeAllCumulixDevices');
    return false;
  }
  return true;
}

function sessionFiles() {
  return existsSync(dataFolder) ? readdirSync(dataFolder).filter((name) => name.startsWith('cloud-session')) : [];
}

// Files under the program's folders that hold `text`, the session files aside.
function filesHolding(text) {
  const found = [];
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.isFile() && !entry.name.startsWith('cloud-session') && readFileSync(path).includes(text)) found.push(path);
    }
  };
  walk(root);
  return found;
}

// The program's logs that hold `digits` as a number of their own outside the lines' time stamps: the program's
// "[2026-12-19 12:34:56.123456789]" and the browser's "[pid:tid:1219/123456.123456:INFO:file(1)]" hold any six
// digits now and then.
function logsHolding(digits) {
  const stamp = /^\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d+|[\d:]*\d{4}\/\d{6}\.\d{6}:[^\]]*)\]/;
  const number = new RegExp(`(?<!\\d)${digits}(?!\\d)`);
  return filesHolding(digits).filter((file) => /log_\d+\.txt$/.test(file))
    .filter((file) => readFileSync(file, 'utf8').split('\n').some((line) => number.test(line.replace(stamp, ''))));
}

// ---- Tests ----

test('sign-in lists the devices; the base stations are registered one after the other', async () => {
  const reply = await submit({ user: USER, password: PASSWORD });
  assert.deepEqual([reply.text, reply.success], ['Successfully logged in', true], reply.cause);
  assert.equal((await form.state()).password, '', 'the password field empties');
  await eventually(async () => (await menu()).length === CLOUD_DEVICES.length, limits.call);
  assert.deepEqual(await hierarchy(), [...CLOUD_DEVICES, 'local'].sort());
  assert.deepEqual(await menu(), CLOUD_DEVICES.filter((name) => name !== 'DEMO-1004').concat('local').sort(),
                   'the demo device is not in the menu');

  const calls = (await app.requests()).filter((r) => ['removeAllCumulixDevices', 'addCumulixDevice'].includes(r.route));
  assert.deepEqual(calls.map((r) => r.route), ['removeAllCumulixDevices', 'addCumulixDevice', 'addCumulixDevice']);
  for (let i = 1; i < calls.length; ++i) {
    assert.ok(calls[i].sent >= calls[i - 1].answered, `${calls[i].route} waited for the call before it`);
  }
  assert.ok(calls.every((r) => r.status >= 200 && r.status < 300));
  assert.equal(await backendHolds('KIVO-1005'), true);

  // A header of its own makes the browser ask first (a CORS preflight) at the production address, which this
  // machine cannot reach: the call works only because the program's request hook answers the preflight.
  const beforeProbe = cloudLog().length;
  const probe = await app.page.evaluate(() => fetch(`${cloudConfig.api_server}/devices/OWN-1001/alerts/threshold/?version=1`, {
    credentials: 'include', headers: { Accept: 'application/json', 'X-Probe': 'preflight' } }).then((r) => r.status));
  assert.equal(probe, 200);
  assert.deepEqual(cloudLog().slice(beforeProbe).map((entry) => entry.method), ['GET'], 'no preflight reaches the service');

  // The session is the program's: the stand-in saw it issued and carried, the browser never had it.
  const log = cloudLog();
  const login = log.find((entry) => entry.path.startsWith('/Cumulix/login/'));
  assert.ok(login && login.issued, 'the sign-in issued a session');
  assert.deepEqual(login.body, { user: USER, password: PASSWORD });
  const list = log.filter((entry) => entry.path.startsWith('/Cumulix/dashboard/devices/'));
  assert.ok(list.length > 0 && list.every((entry) => entry.session === login.issued));
  const cookies = await app.page.context().cookies();
  assert.deepEqual(cookies.filter((cookie) => /127\.0\.0\.1|cumulix/.test(cookie.domain)), []);
  assert.equal(await app.page.evaluate(() => document.cookie), '');

  // No session bus: one file that only the user may read holds it; no other file or log has the secrets.
  const files = sessionFiles();
  assert.equal(files.length, 1);
  assert.equal(statSync(join(dataFolder, files[0])).mode & 0o777, 0o600);
  assert.ok(readFileSync(join(dataFolder, files[0]), 'utf8').includes(login.issued));
  assert.deepEqual(filesHolding(login.issued), []);
  assert.deepEqual(filesHolding(PASSWORD), []);

  // The sign-in is remembered for the next start.
  await eventually(async () => {
    const settings = await app.page.evaluate(() => quennix.api_fetchFrontendSettings());
    return settings.reconnectCumulix === true && settings.loggedInUser === USER;
  }, limits.call);
});

test('a restart is signed in from the stored session without a new sign-in, unless others may read it', async () => {
  const token = cloudLog().find((entry) => entry.path.startsWith('/Cumulix/login/')).issued;
  const file = join(dataFolder, sessionFiles()[0]);
  await app.stop();
  chmodSync(file, 0o644);
  const beforeRefused = cloudLog().length;
  await start();
  assert.equal(await app.page.evaluate(() => quennix.cumulix.authenticated), false);
  assert.deepEqual(await hierarchy(), ['local']);
  const refused = cloudLog().slice(beforeRefused).filter((entry) => entry.path.startsWith('/Cumulix/dashboard/devices/'));
  assert.ok(refused.length > 0 && refused.every((entry) => entry.session === null), 'the refused session is not sent');

  await app.stop();
  chmodSync(file, 0o600);
  const before = cloudLog().length;
  await start();
  await eventually(() => app.page.evaluate(() => quennix.cumulix.authenticated), limits.call);
  assert.deepEqual(await hierarchy(), [...CLOUD_DEVICES, 'local'].sort());
  assert.equal(await app.page.evaluate(() => quennix.cumulix.loggedInUser), USER);
  const since = cloudLog().slice(before);
  assert.equal(since.filter((entry) => /login/.test(entry.path)).length, 0, 'no new sign-in');
  const list = since.filter((entry) => entry.path.startsWith('/Cumulix/dashboard/devices/'));
  assert.ok(list.length > 0 && list.every((entry) => entry.session === token));
  const state = await app.page.evaluate(() => ({ user: jQuery('#qnLogin .username').val(),
                                                 signIn: jQuery('#qnLogin #signinButton').css('display') }));
  assert.deepEqual(state, { user: USER, signIn: 'none' });
  assert.equal(await backendHolds('KIVO-1006'), true);
});

test('sign-out removes the cloud devices everywhere and deletes the session', async () => {
  const token = cloudLog().find((entry) => entry.path.startsWith('/Cumulix/login/')).issued;
  await signOut();
  assert.deepEqual(await hierarchy(), ['local']);
  assert.deepEqual(await menu(), ['local']);
  assert.equal(await backendHolds('KIVO-1005'), false);
  const logout = cloudLog().filter((entry) => entry.path.startsWith('/Cumulix/logout/'));
  assert.equal(logout.at(-1).session, token);
  assert.deepEqual(sessionFiles(), []);
  assert.deepEqual(filesHolding(token), []);
  // A later call carries no session.
  const status = await app.page.evaluate(() => fetch(`${cloudConfig.api_server}/dashboard/devices/?version=2`,
                                                     { credentials: 'include' }).then((r) => r.status));
  assert.equal(status, 401);
  assert.equal(cloudLog().at(-1).session, null);
  await eventually(async () => {
    const settings = await app.page.evaluate(() => quennix.api_fetchFrontendSettings());
    return settings.reconnectCumulix === false && settings.loggedInUser === null;
  }, limits.call);
  assert.deepEqual(await form.state(), { emailPass: true, token: false, password: '', signOut: false });
});

test('after a sign-out neither the form nor the right pane shows the account, whether or not the service answers it',
     async () => {
  const pane = () => app.page.evaluate(() => ({
    shown: jQuery('#config_content > section:visible').length > 0,
    device: quennix.configArea.configDeviceName,
  }));
  for (const answer of ['ok', 'close']) {
    assert.equal((await submit({ user: USER, password: PASSWORD })).text, 'Successfully logged in', answer);
    await eventually(() => app.page.evaluate(() => Boolean(quennix.deviceMenu.deviceMap['OWN-1001'])), limits.call);
    await app.page.click('#devices-link', { noWaitAfter: true });
    await app.page.locator('#device_menu li[key="OWN-1001"] > a').click();
    await app.page.locator('#config_content section.config-menu .config-menu-icon').first().waitFor();
    assert.deepEqual(await pane(), { shown: true, device: 'OWN-1001' }, answer);
    if (answer !== 'ok') assert.equal(await cloud.send(`/Cumulix/logout=${answer}`), 'ok');
    const logged = cloudLog().length;
    try {
      await openForm();
      await app.page.click('#qnLogin #signoutButton');
      // The spinner stops once the service has answered the sign-out, or failed to.
      await app.page.waitForFunction(() => !jQuery('#qnLogin #signoutButton').is(':visible') &&
                                           !jQuery('#qnLogin .ladda-button[data-loading]').length,
                                     null, { timeout: limits.call, polling: 50 });
    } finally {
      assert.equal(await cloud.send('clear'), 'ok');
    }
    assert.ok(cloudLog().slice(logged).some((entry) => entry.path.startsWith('/Cumulix/logout/')), answer);
    const alert = await form.alert();
    assert.deepEqual([alert.visible, alert.text], answer === 'ok' ? [true, 'Successfully signed out'] : [false, ''],
                     answer);
    assert.deepEqual(await pane(), { shown: false, device: null }, answer);
    assert.equal(await app.page.locator('#device_menu li[key="OWN-1001"]').count(), 0, answer);
  }
});

test('two-factor sign-in: token field first, a wrong token or password says so and goes back', async () => {
  // The account enrols in two-factor sign-in (as its account page would), then signs out.
  assert.equal((await submit({ user: USER, password: PASSWORD })).text, 'Successfully logged in');
  const enabled = await app.page.evaluate(() => new ApiRequestJSON(cloudConfig.auth_server, 'account/2fa/enable/').post());
  assert.equal(enabled.success, true);
  await signOut();

  let reply = await submit({ user: USER, password: PASSWORD });
  assert.equal(reply.visible, false, 'no message on the way to the token');
  assert.deepEqual(await form.state(), { emailPass: false, token: true, password: PASSWORD, signOut: false });
  reply = await submit({ token: '000000' });
  assert.deepEqual([reply.text, reply.success], ['Invalid Email, Password, or 2FA Token', false]);
  assert.deepEqual(await form.state(), { emailPass: true, token: false, password: PASSWORD, signOut: false });
  reply = await submit({ user: USER, password: 'wrong password' });
  assert.deepEqual([reply.text, reply.success], ['Invalid Email or password', false]);

  await submit({ user: USER, password: PASSWORD });
  reply = await submit({ token: PIN });
  assert.deepEqual([reply.text, reply.success], ['Successfully logged in', true]);
  await eventually(async () => (await hierarchy()).length === CLOUD_DEVICES.length + 1, limits.call);
  const leaks = logsHolding(PIN);
  const disabled = await app.page.evaluate((pin) => new ApiRequestJSON(cloudConfig.auth_server, 'account/2fa/disable/')
    .post({ pin }), PIN);
  assert.equal(disabled.success, true);
  await signOut();
  // Checked once the account is as the next test expects it.
  assert.deepEqual(leaks, [], 'the PIN is in no log');
});

test('failures of the service and of the way to it show their cause under the form\'s text', async () => {
  const cases = [
    ['500', 'Log in failed', /./],
    ['slow', 'Error. Please check your connection.', new RegExp(`^The cloud service did not answer within ${TIMEOUT_S} s\\.$`)],
    ['malformed', 'Error. Please check your connection.', /^The cloud service's answer could not be read\.$/],
    // The connection ends without an answer.
    ['close', 'Error. Please check your connection.', /^The cloud service's answer could not be read\.$/],
  ];
  for (const [kind, text, cause] of cases) {
    assert.equal(await cloud.send(`/Cumulix/login=${kind}`), 'ok');
    const logged = cloudLog().length;
    try {
      const started = Date.now();
      const reply = await submit({ user: USER, password: PASSWORD, limitMs: (TIMEOUT_S + 30) * 1000 });
      assert.equal(reply.text, text, kind);
      assert.match(reply.cause, cause, kind);
      assert.ok(Date.now() - started < (TIMEOUT_S + 30) * 1000, kind);
    } finally {
      assert.equal(await cloud.send('clear'), 'ok');
    }
    // Once cleared, a held answer is logged: it cannot land among the requests of a later test.
    assert.deepEqual(cloudLog().slice(logged).map((entry) => entry.path), ['/Cumulix/login/?'], kind);
  }
  // A device list failing after the sign-in says why in the form.
  assert.equal(await cloud.send('/Cumulix/dashboard/devices=malformed'), 'ok');
  await submit({ user: USER, password: PASSWORD });
  await app.page.waitForFunction(() => jQuery('#qnLogin .alert .alert-cause').text() !== '', null,
                                 { timeout: limits.call, polling: 50 });
  const reply = await form.alert();
  assert.deepEqual([reply.text, reply.cause], ['The device list could not be loaded.',
                                               "The cloud service's answer could not be read."]);
  assert.equal(await cloud.send('clear'), 'ok');
  assert.ok(app.alive(), 'the program stays up');
  await app.page.evaluate(() => quennix.cumulix.getDevices());
  await signOut();
});

test('an untrusted certificate and an http:// address without the switch fail, saying so', async () => {
  const main = app;
  // A program of its own: its data folder trusts no certificate, and its API address is plain HTTP.
  app = await startApp({ args: [`--cloud-auth-url=${base}`, '--cloud-api-url=http://127.0.0.1:9/Cumulix'],
                         env: { DBUS_SESSION_BUS_ADDRESS: '' } });
  try {
    const before = cloudLog().length;
    const reply = await submit({ user: USER, password: PASSWORD });
    assert.equal(reply.text, 'Error. Please check your connection.');
    assert.match(reply.cause, /^The cloud service's certificate is not trusted \(.+\)\.$/);
    assert.equal(cloudLog().length, before, 'nothing was sent to an address that is not trusted');
    await app.page.evaluate(() => { quennix.cumulix.qnDevices['OWN-1001'] = new Device('OWN-1001'); });
    await openUploadDialog('OWN-1001');
    await app.page.setInputFiles('.add-attachment-modal .attachment-file',
                                 { name: 'a.txt', mimeType: 'text/plain', buffer: Buffer.from('x') });
    await app.page.click('.add-attachment-modal .attachment-upload');
    assert.match(await notice('Upload Error'),
                 /^An error occured initializing your attachment: The cloud service could not be reached \(.*http:\/\/.*\)\.$/);
    assert.ok(app.alive());
  } finally {
    await app.finish();
    app = main;
  }
});

// ---- Attachments ----

async function openUploadDialog(serial) {
  await app.page.evaluate((name) => {
    window.__uploads = 0;
    jQuery('.gritter-item-wrapper').remove();
    new AddAttachmentModal(quennix.cumulix.qnDevices[name], () => { window.__uploads += 1; }).show();
  }, serial);
  await app.page.waitForSelector('.add-attachment-modal .attachment-file', { state: 'visible' });
}

// The text of the first notice with that title, or a failure naming the notices shown instead.
async function notice(title) {
  const shown = () => app.page.evaluate(() => [...document.querySelectorAll('.gritter-item')]
    .map((item) => ({ title: item.querySelector('.gritter-title')?.textContent, text: item.querySelector('p')?.textContent })));
  try {
    await eventually(async () => (await shown()).some((entry) => entry.title === title), limits.call);
  } catch (error) {
    throw new Error(`no notice "${title}"; shown: ${JSON.stringify(await shown())}`);
  }
  return (await shown()).find((entry) => entry.title === title).text;
}

async function closeUploadDialog() {
  await app.page.evaluate(() => jQuery('.add-attachment-modal').modal('hide'));
  await app.page.waitForSelector('.add-attachment-modal', { state: 'detached' });
}

test('an attachment of 5 MB arrives byte for byte; a cancel withdraws it; a failing handle says so', async () => {
  assert.equal((await submit({ user: USER, password: PASSWORD })).text, 'Successfully logged in');
  await eventually(async () => (await hierarchy()).includes('OWN-1001'), limits.call);
  const file = { name: 'readings.bin', mimeType: 'application/octet-stream', buffer: randomBytes(5 * 1024 * 1024) };

  await openUploadDialog('OWN-1001');
  // Given by its path, as a user picks it: the upload must carry the file's bytes, not a reference to the file.
  // (The browser reads it itself; five megabytes as text through the debugging connection took over a minute
  // when every core was busy.)
  const path = join(mkdtempSync(join(scratch, 'upload-')), file.name);
  writeFileSync(path, file.buffer);
  await app.page.setInputFiles('.add-attachment-modal .attachment-file', path, { timeout: limits.call });
  assert.equal(await app.page.textContent('.add-attachment-modal .attachment-size'), '5.0 MB');
  await app.page.click('.add-attachment-modal .attachment-upload');
  assert.equal(await notice('Upload Complete'), 'Attachment Uploaded Successfully');
  assert.equal(await app.page.evaluate(() => window.__uploads), 1);
  const handle = cloudLog().filter((entry) => entry.path.startsWith('/Cumulix/devices/OWN-1001/notes/attachments/')).at(-1);
  assert.deepEqual(handle.body, { name: file.name, size: file.buffer.length });
  const stored = cloudLog().filter((entry) => entry.path.startsWith('/Cumulix/storage/')).at(-1);
  assert.equal(stored.body.file.size, file.buffer.length);
  assert.equal(stored.body.file.sha256, createHash('sha256').update(file.buffer).digest('hex'));
  await closeUploadDialog();

  // The upload is held in the browser, so that the cancel comes while it runs.
  let held = null;
  await app.page.route('**/Cumulix/storage/**', (route) => { held = route; });
  await openUploadDialog('OWN-1001');
  // Held, a small file runs as long as a large one.
  await app.page.setInputFiles('.add-attachment-modal .attachment-file', { ...file, buffer: randomBytes(64 * 1024) });
  await app.page.click('.add-attachment-modal .attachment-upload');
  await eventually(() => held !== null, limits.call);
  assert.equal(held.request().method(), 'POST');
  assert.match(held.request().headers()['content-type'], /^multipart\/form-data; boundary=/);
  assert.equal('access-control-allow-origin' in held.request().headers(), false, 'a response header is not sent');
  assert.equal(await app.page.isDisabled('.add-attachment-modal .attachment-file'), true);
  await app.page.click('.add-attachment-modal .attachment-cancel');
  assert.equal(await notice('Upload Canceled'), 'Upload Successfully Canceled.');
  await held.abort().catch(() => {});
  await app.page.unroute('**/Cumulix/storage/**');
  const id = cloudLog().filter((entry) => entry.path.startsWith('/Cumulix/devices/OWN-1001/notes/attachments/') &&
                                          entry.method === 'POST').length;
  assert.ok(id >= 2);
  const deleted = cloudLog().filter((entry) => entry.method === 'DELETE');
  assert.equal(deleted.length, 1);
  assert.match(deleted[0].path, /^\/Cumulix\/devices\/OWN-1001\/notes\/attachments\/[0-9a-f]+/);
  assert.equal(await app.page.isVisible('.add-attachment-modal .attachment-upload'), true);
  await closeUploadDialog();

  assert.equal(await cloud.send('/Cumulix/devices/OWN-1001/notes/attachments=500'), 'ok');
  await openUploadDialog('OWN-1001');
  await app.page.setInputFiles('.add-attachment-modal .attachment-file', { ...file, buffer: Buffer.from('x') });
  await app.page.click('.add-attachment-modal .attachment-upload');
  assert.match(await notice('Upload Error'), /^An error occured initializing your attachment: .+/);
  assert.equal(await cloud.send('clear'), 'ok');
  await closeUploadDialog();
  await signOut();
});

// ---- The cloud deployment's home tab ----

// Runs `act` and resolves once the stand-in has logged as many more requests as `expected` lists ([method, path
// below the base without its "?version=1", body]), which must be these, in this order unless sent `together`.
async function expectCalls(act, expected, { together = false } = {}) {
  const before = cloudLog().length;
  await act();
  await eventually(() => cloudLog().length >= before + expected.length, limits.call);
  const got = cloudLog().slice(before).map((entry) => {
    assert.match(entry.path, /\?version=1$/, 'every call names the version');
    return [entry.method, entry.path.replace(/^\/Cumulix\//, '').replace(/\?version=1$/, ''), entry.body];
  });
  // Calls sent together arrive in any order.
  const order = (list) => (together ? [...list].sort((a, b) => a[1].localeCompare(b[1])) : list);
  assert.deepEqual(order(got), order(expected));
  // Bodies are sent with their members in the order the service's calls give them.
  for (const [index, [, , body]] of expected.entries()) {
    if (body) assert.deepEqual(Object.keys(got[index][2]), Object.keys(body));
  }
}

// Fills the named inputs inside `scope` and clicks the button of `action` there (or `button`); resolves with the
// page's message.
async function perform(scope, action, fields = {}, button = `${scope} [data-action="${action}"]`) {
  const page = app.page;
  for (const [name, value] of Object.entries(fields)) await page.fill(`${scope} [name="${name}"]`, value);
  await page.evaluate((selector) => jQuery(selector).find('.cloud-message').hide(), scope);
  await page.click(button);
  await page.waitForFunction((selector) => jQuery(selector).find('.cloud-message:visible').length > 0, scope,
                             { timeout: limits.call, polling: 50 });
  return page.evaluate((selector) => jQuery(selector).find('.cloud-message:visible').first().text(), scope);
}

async function closeWindows() {
  await app.page.evaluate(() => jQuery('.cloud-modal, .billing-details-modal').modal('hide'));
  await app.page.waitForFunction(() => jQuery('.cloud-modal, .billing-details-modal, .modal-backdrop').length === 0,
                                 null, { timeout: limits.call, polling: 50 });
}

test('the cloud home tab is never built here; built by hand, each page makes its calls with the service\'s bodies',
     async () => {
       const page = app.page;
       assert.deepEqual(await page.evaluate(() => [cloudConfig.isCloud, quennix.homeTab instanceof HomeTab,
                                                   jQuery('.cloud-home').length]), [false, true, 0]);
       assert.equal((await submit({ user: USER, password: PASSWORD })).text, 'Successfully logged in');
       // The device list follows the sign-in: it must be in before the calls of the pages are counted.
       await eventually(async () => (await menu()).length === CLOUD_DEVICES.length, limits.call);
       await page.evaluate(() => {
         jQuery('#gritter-notice-wrapper').remove();
         const container = jQuery('<div id="cloudHomeTest"></div>').css({ position: 'fixed', inset: '80px 0 0 0', zIndex: 1035,
                                                                         background: '#fff', overflow: 'auto' });
         jQuery('body').append(container);
         quennix.cumulix.admin = true;
         window.__cloudTab = new HomeTabCloud(container, quennix.cumulix);
       });
       const tab = '#cloudHomeTest .cloud-content';
       assert.deepEqual(await page.evaluate(() => jQuery('#cloudHomeTest [data-page]').map((i, e) => e.dataset.page).get()),
                        ['account', 'billing', 'csv', 'calvex', 'docs', 'classic', 'admin']);

       // Account: the service's own refusal is what the page shows.
       await page.click('#cloudHomeTest [data-page="account"]');
       await expectCalls(async () => {
         assert.equal(await perform(tab, 'changeEmail', { newEmail: 'new@example.com', confirmEmail: 'new@example.com',
                                                          emailPassword: 'not the password' }), 'Incorrect password');
       }, [['POST', 'account/changeEmail/', { newEmail: 'new@example.com', confirmEmail: 'new@example.com',
                                              password: 'not the password' }]]);
       await expectCalls(() => perform(tab, 'changePassword', { currentPassword: PASSWORD, newPassword1: PASSWORD,
                                                                 newPassword2: PASSWORD }),
                         [['POST', 'account/changePassword/', { currentPassword: PASSWORD, newPassword1: PASSWORD,
                                                                newPassword2: PASSWORD }]]);
       await expectCalls(() => perform(tab, 'enableTwoFactor'), [['POST', 'account/2fa/enable/', null]]);
       await expectCalls(() => perform(tab, 'disableTwoFactor', { pin: PIN }), [['POST', 'account/2fa/disable/', { pin: PIN }]]);

       // Billing: without a payment form the dialog says so and sends nothing.
       await expectCalls(() => page.click('#cloudHomeTest [data-page="billing"]'), [
         ['GET', 'account/billing/paymentPlans/', null], ['GET', 'account/billing/formInfo/', null],
         ['GET', 'account/billing/history/', null], ['GET', 'devices/', null]], { together: true });
       await page.waitForSelector(`${tab} [name="plan-OWN-1001"]`);
       const before = cloudLog().length;
       await page.click(`${tab} [data-action="updateDetails"]`);
       await page.waitForSelector('.billing-details-modal .cloud-message', { state: 'visible' });
       assert.match(await page.textContent('.billing-details-modal .cloud-message'), /payment form is not available/);
       assert.equal(await page.isDisabled('.billing-details-modal [data-action="submit"]'), true);
       await closeWindows();
       assert.equal(cloudLog().length, before);

       await page.evaluate(() => BillingDetailsScreen.registerPaymentForm({
         mount: (element) => { element.textContent = 'card fields'; },
         createToken: () => Promise.resolve('tok_one_time'),
       }));
       await page.click(`${tab} [data-action="signUp"]`);
       await expectCalls(() => perform('.billing-details-modal', 'submit', { firstName: 'Ada', lastName: 'Lovelace',
                                                                           email: USER, company: 'Engines' }),
                         [['POST', 'account/billing/verifySignup/', { token: 'tok_one_time', firstName: 'Ada',
                                                                      lastName: 'Lovelace', email: USER, company: 'Engines' }]]);
       await closeWindows();
       await page.click(`${tab} [data-action="updateDetails"]`);
       await expectCalls(() => perform('.billing-details-modal', 'submit'),
                         [['POST', 'account/billing/verifyBillingUpdate/', { token: 'tok_one_time' }]]);
       await closeWindows();
       await expectCalls(() => perform(tab, 'calvexSignup', { calvexPassword: PASSWORD }),
                         [['POST', 'account/billing/calvex/signup/', { password: PASSWORD }]]);
       await expectCalls(() => perform(tab, 'calvexRemove'), [['POST', 'account/billing/calvex/remove/', { password: PASSWORD }]]);
       await expectCalls(() => perform(tab, 'changePlan', { planPassword: PASSWORD },
                                       `${tab} [data-action="changePlan"][data-serial="OWN-1001"]`),
                         [['POST', 'devices/changePlan/', { password: PASSWORD, serial: 'OWN-1001', planID: 1 }]]);
       await expectCalls(() => perform(tab, 'addDevice'), [['POST', 'devices/add/', { password: PASSWORD, planID: 1 }]]);

       // Admin: view as, users, devices.
       await page.click('#cloudHomeTest [data-page="admin"]');
       await expectCalls(() => page.click(`${tab} [data-section="viewAs"]`), [['GET', 'admin/users/', null]]);
       await page.click(`${tab} .admin-view-as [data-action="viewAs"]`);
       assert.equal(await page.evaluate(() => quennix.cumulix.viewAs), '1');
       await page.click(`${tab} [data-action="viewAsSelf"]`);
       assert.equal(await page.evaluate(() => quennix.cumulix.viewAs), null);

       await expectCalls(() => page.click(`${tab} [data-section="users"]`), [['GET', 'admin/users/', null]]);
       await expectCalls(() => page.click(`${tab} .admin-users [data-action="editUser"]`),
                         [['GET', 'admin/user/1/deviceAccess/', null]]);
       const user = '.cloud-modal';
       await expectCalls(async () => {
         await page.check(`${user} [name="administrator"]`);
         await page.waitForSelector(`${user} .cloud-message`, { state: 'visible' });
       }, [['POST', 'admin/user/', { username: USER, administrator: true }]]);
       await expectCalls(() => perform(user, 'setPassword', { password: 'Another-1' }),
                         [['POST', 'admin/user/', { username: USER, password: 'Another-1' }]]);
       await expectCalls(() => perform(user, 'addAccess', { 'access-serial': 'MAN-1002' }),
                         [['POST', 'admin/user/1/deviceAccess/add/', { serial: 'MAN-1002', permission: 'owner' }],
                          ['GET', 'admin/user/1/deviceAccess/', null]]);
       await expectCalls(() => page.evaluate(() => __cloudTab.current.current.editor.access.remove('MAN-1002')),
                         [['POST', 'admin/user/1/deviceAccess/remove/', { serial: 'MAN-1002' }],
                          ['GET', 'admin/user/1/deviceAccess/', null]]);
       await closeWindows();
       await page.click(`${tab} [data-action="addUser"]`);
       await expectCalls(() => perform(user, 'addUser', { username: 'second@example.com', password: 'Second-1' }),
                         [['POST', 'admin/users/', { username: 'second@example.com', password: 'Second-1',
                                                     administrator: false, verified: false }]]);
       await closeWindows();

       await expectCalls(() => page.click(`${tab} [data-section="devices"]`), [['GET', 'admin/devices/', null]]);
       await expectCalls(() => page.click(`${tab} .admin-devices tr:has(td:text-is("OWN-1001")) [data-action="editDevice"]`),
                         [['GET', 'admin/device/OWN-1001/userAccess/', null]]);
       const device = '.cloud-modal';
       await expectCalls(async () => {
         await page.fill(`${device} [name="label"]`, 'Renamed node');
         await page.waitForSelector(`${device} .cloud-message`, { state: 'visible' });
       }, [['POST', 'admin/device/', { serial: 'OWN-1001', label: 'Renamed node' }]]);
       await expectCalls(() => perform(device, 'setOwner', { owner: USER }),
                         [['POST', 'admin/device/', { serial: 'OWN-1001', owner: USER }]]);
       await expectCalls(() => perform(device, 'removeOwner'), [['POST', 'admin/device/', { serial: 'OWN-1001', owner: '' }]]);
       await expectCalls(() => perform(device, 'addAccess', { 'access-username': 'second@example.com' }),
                         [['POST', 'admin/device/OWN-1001/userAccess/add/', { username: 'second@example.com',
                                                                            permission: 'owner' }],
                          ['GET', 'admin/device/OWN-1001/userAccess/', null]]);
       await expectCalls(() => page.evaluate(() => __cloudTab.current.current.editor.access.remove('second@example.com')),
                         [['POST', 'admin/device/OWN-1001/userAccess/remove/', { username: 'second@example.com' }],
                          ['GET', 'admin/device/OWN-1001/userAccess/', null]]);
       await closeWindows();
       await page.click(`${tab} [data-action="addDevice"]`);
       await expectCalls(() => perform(device, 'addDevice', { serial: 'NEW-2001', label: 'New', owner: USER,
                                                             loginPassword: 'Login-1', uploadPassword: 'Upload-1' }),
                         [['POST', 'admin/devices/', { serial: 'NEW-2001', label: 'New', owner: USER,
                                                       loginPassword: 'Login-1', uploadPassword: 'Upload-1' }]]);
       await closeWindows();
       await page.evaluate(() => { jQuery('#cloudHomeTest').remove(); quennix.cumulix.admin = false; });
       await signOut();
     });
