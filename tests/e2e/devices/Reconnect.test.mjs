// A device added over TCP whose simulator goes away and comes back on the same port: a notice says its link was
// lost, the device page shows "Reconnect", and the button brings the device back through its own connection route,
// for every kind whose page shows the button.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from '../support/app.mjs';
import { eventually, claimPort } from '../support/program.mjs';
import { startSimulator, prettyNameOf, addNetworkDevice, lostLinkNotice } from '../support/devices.mjs';

let app;
const simulators = new Set();

before(async () => {
  app = await startApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
});

after(async () => {
  await app?.finish();
  for (const simulator of simulators) simulator.stop();
});

async function simulator(kind, port) {
  const started = await startSimulator([kind, '--tcp', String(port)]);
  simulators.add(started);
  return started;
}

// Resolves once the simulator has ended, so that its port is free for the next one.
function stop(simulator) {
  simulators.delete(simulator);
  return simulator.stop();
}

// Whether the backend holds a connection to the device (the connection route's second item).
function connected(name) {
  return app.page.evaluate(async (name) => {
    const reply = await new ApiRequest(quennix.baseUrl, `devices/local/sensors/${name}/connection`).get();
    reply.readBool();
    return reply.readBool();
  }, name);
}

for (const kind of ['inertial', 'rtk', 'displacement']) {
  test(`a ${kind} device that went away is back after the device page's Reconnect`, async () => {
    const { page } = app;
    // A port no outgoing connection of the machine is handed meanwhile: the device comes back on it.
    const { port, release } = await claimPort();
    let device = await simulator(kind, port);
    const name = await addNetworkDevice(app.page, port);
    await eventually(() => connected(name), 30000);

    const row = page.locator(`#device_menu li[key="local${name}"]`);
    await row.waitFor({ state: 'attached', timeout: 30000 });
    await row.locator('> a').click();
    const pretty = await prettyNameOf(page, name);
    await page.locator('#config_content .config-title-text', { hasText: pretty }).waitFor();
    const button = page.locator('#config_content .connect-button');
    await button.waitFor({ state: 'visible' });

    await stop(device);
    const notice = lostLinkNotice(page, pretty);
    await notice.waitFor({ state: 'visible', timeout: 60000 });
    await eventually(async () => !(await connected(name)), 60000);
    await eventually(async () => (await button.innerText()).trim() === 'Reconnect', 60000);
    assert.equal(await row.evaluate((item) => item.classList.contains('disconnected')), true);

    device = await simulator(kind, port);
    await button.click();
    await eventually(() => connected(name), 30000);
    await eventually(async () => (await button.innerText()).trim() === 'Disconnect', 30000);
    await eventually(() => page.evaluate((key) => !document.querySelector(`#device_menu li[key="${key}"]`)
      .classList.contains('disconnected'), `local${name}`), 30000);
    // Said once, and kept until the user closes it.
    assert.equal(await notice.count(), 1);
    await stop(device);
    release();
  });
}
