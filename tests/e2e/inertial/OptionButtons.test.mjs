// The option screens' buttons that act at once or through a small dialog, against simulated devices whose command
// logs show what each sent; the bandwidth message of a flooded link with its four Set To Idle attempts; the
// header's refresh, 5 s after each run ends and only while the device is connected.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import {
  addInertialSimulator, addNetworkDevice, openDeviceOptions, startSimulator,
} from '../support/devices.mjs';

let app;
const devices = {};
const folder = mkdtempSync(join(tmpdir(), 'quennix-option-buttons-'));

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  // Every notification the page adds, in order, however soon it goes again.
  await app.page.evaluate(() => {
    const add = jQuery.gritter.add;
    window.__notices = [];
    jQuery.gritter.add = function (params, ...rest) {
      window.__notices.push({ title: String(params.title), text: String(params.text) });
      return add.call(this, params, ...rest);
    };
  });
});

after(async () => {
  for (const device of Object.values(devices)) device.simulator.stop();
  await app?.page.evaluate(() => jQuery('.gyx-action-dialog .dialog-cancel').click()).catch(() => {});
  await app?.finish();
  rmSync(folder, { recursive: true, force: true });
});

// The commands a simulator received, each as its bytes in hex: [0x75, 0x65, set, length, field length, field, ...].
function received(log) {
  if (!existsSync(log)) return [];
  return readFileSync(log, 'utf8').toLowerCase().trim().split('\n').filter(Boolean)
    .map((line) => line.trim().split(/\s+/).slice(1));
}
const commandsOf = (log, from, set, field) => received(log).slice(from).filter((b) => b[2] === set && b[5] === field);

async function serial(nodeModel, number) {
  const base = await app.page.evaluate((name) => VEXA.GyxModels.NodeModel[name], nodeModel);
  return `${base}.${String(number).padStart(5, '0')}`;
}

const noticeMark = () => app.page.evaluate(() => window.__notices.length);

// The text of the first notification titled `title` (a string or a pattern) added since `mark`.
async function notice(title, mark) {
  try {
    const [text] = await eventually(() => app.page.evaluate(([title, isPattern, mark]) => {
      const matches = (text) => (isPattern ? new RegExp(title).test(text) : text === title);
      const found = window.__notices.slice(mark).find((entry) => matches(entry.title));
      return found ? [found.text] : null;
    }, [title instanceof RegExp ? title.source : title, title instanceof RegExp, mark]), 60000);
    return text;
  } catch (error) {
    const shown = await app.page.evaluate((mark) => window.__notices.slice(mark), mark);
    throw new Error(`no notification "${title}" among ${JSON.stringify(shown)}`, { cause: error });
  }
}

// Opens the device's screen and waits until its buttons are usable.
async function loaded(name, tile) {
  await openDeviceOptions(app.page, name);
  await eventually(() => app.page.evaluate((type) => {
    const button = quennix.configArea.menu.getButton(type);
    return Boolean(button && !button.disabled && button.element[0].isConnected);
  }, tile), 30000);
}

const click = (type) => app.page.locator(`#config_content .config-menu-icon[tile-type="${type}"]`).click();
const dialog = (selector = '.gyx-action-dialog') => app.page.locator(selector);

async function inDialog(title, act, selector) {
  await dialog(selector).locator('.modal-title', { hasText: title }).waitFor({ state: 'visible', timeout: 30000 });
  await act(dialog(selector));
}

test('inertial buttons: each dialog sends its command, Cancel sends none', async () => {
  const log = join(folder, 'inertial.log');
  devices.ins = await addInertialSimulator(app.page, ['--model', 'model_opx_pw7_ins', '--log', log,
                                                      '--serial', await serial('node_opx_pw7_ins', 21)]);
  await loaded(devices.ins.name, 'inertial_idle');
  const { page } = app;
  const cases = [
    {
      // The configuration screen's labelled widget in a dialog of its own: each sensor's row by its id.
      tile: 'inertial_configure_sensor_ranges', title: 'Set Sensor Ranges', done: 'Sensor Ranges Updated',
      set: '0c', field: '52', box: '.modal.config-confirm', ok: '.confirm-ok', cancel: '.confirm-cancel',
      act: async (box) => {
        const accel = box.locator('#ic-sensor-range-1 select');
        await accel.waitFor();
        const [current, options] = await accel.evaluate((s) => [s.value, [...s.options].map((o) => o.value)]);
        await accel.selectOption(options.find((value) => value !== current));
      },
      check: (sent) => assert.ok(sent.every((b) => b[6] === '01'), 'written, not read'),
    },
    {
      // This model sets its port speed (0x0109) rather than the older UART baud rate command.
      tile: 'inertial_uart_baud', title: 'Update Baud Rate', done: 'Baud Rate Updated', set: '01', field: '09',
      act: (box) => box.locator('select.uart-baud-select').selectOption('230400'),
      // Written: port 1, then the rate 230400 = 0x00038400.
      check: (sent) => assert.ok(sent.some((b) => b[6] === '01' && b.join('').includes('00038400')), sent.join(' | ')),
    },
    {
      tile: 'inertial_enable_rtk', title: null, done: /(Enable|Disable) RTK Communications Success/, set: '0e',
      field: '10', check: (sent) => assert.ok(sent.some((b) => b[6] === '01'), sent.join(' | ')),
    },
  ];
  for (const c of cases) {
    const shown = await page.evaluate((type) => Boolean(quennix.configArea.menu.getButton(type)?.element[0].isConnected),
                                      c.tile);
    assert.ok(shown, `${c.tile} is offered`);
    if (c.title) {
      // Cancel first: nothing is written.
      const mark = received(log).length;
      await click(c.tile);
      await inDialog(c.title, (box) => box.locator(c.cancel ?? '.dialog-cancel').click(), c.box);
      await dialog(c.box).waitFor({ state: 'detached', timeout: 30000 });
      assert.deepEqual(commandsOf(log, mark, c.set, c.field).filter((b) => b[6] === '01'), [], c.tile);
    }
    const mark = received(log).length;
    const shownFrom = await noticeMark();
    await click(c.tile);
    if (c.title) {
      await inDialog(c.title, async (box) => {
        await c.act(box);
        const ok = box.locator(c.ok ?? '.dialog-ok');
        await eventually(async () => !(await ok.isDisabled()), 10000);
        await ok.click();
      }, c.box);
    }
    await notice(c.done, shownFrom);
    const sent = await eventually(() => {
      const found = commandsOf(log, mark, c.set, c.field).filter((b) => b[6] === '01');
      return found.length > 0 ? found : null;
    }, 30000).catch(() => assert.fail(`${c.tile}: ${received(log).slice(mark).map((b) => b.join(' ')).join(' | ')}`));
    c.check(sent);
  }

  // Rebooting with "Save current settings as startup settings" saves first, then resets.
  const mark = received(log).length;
  const rebootFrom = await noticeMark();
  await click('inertial_cycle_power');
  await inDialog('Reboot Device', async (box) => {
    await box.locator('.reboot-save-startup input').check();
    await box.locator('.dialog-ok').click();
  });
  await notice('Device Reboot', rebootFrom);
  const order = await eventually(() => {
    const sent = received(log).slice(mark).map((b) => `${b[2]}${b[5]}`);
    return sent.includes('017e') ? sent : null;
  }, 30000);
  assert.ok(order.indexOf('0c30') >= 0 && order.indexOf('0c30') < order.indexOf('017e'), order.join(' '));
});

test('RTK modem hard reset: calibration mode on, the modem reset, calibration mode off', async () => {
  const log = join(folder, 'rtk.log');
  const simulator = await startSimulator(['rtk', '--tcp', '0', '--log', log]);
  devices.rtk = { simulator, name: await addNetworkDevice(app.page, simulator.address) };
  await loaded(devices.rtk.name, 'rtk_modem_reset');
  const from = await noticeMark();
  await click('rtk_modem_reset');
  assert.match(await notice('Modem Reset', from), /could take up to 15 seconds/);
  await eventually(() => app.page.evaluate((from) => window.__notices.slice(from).some(
    (entry) => entry.text === 'Successfully reset the modem.'), from), 60000);
  const sent = received(log).map((b) => `${b[2]}${b[5]}`).filter((id) => id === '6101' || id === '0f22');
  assert.deepEqual(sent, ['6101', '0f22', '6101'], readFileSync(log, 'utf8'));

  // The third-party NTRIP dialog only explains; Cancel leaves it.
  const mark = received(log).length;
  await click('cumulix_ntrip');
  await inDialog('3rd Party NTRIP Data', async (box) => {
    assert.match(await box.locator('.third-party-ntrip').innerText(), /NTRIP caster/);
    await box.locator('.dialog-cancel').click();
  });
  await dialog().waitFor({ state: 'detached', timeout: 30000 });
  // The header reads the status word (0x0F01) every few seconds, dialog or not; nothing else may be sent.
  const meanwhile = received(log).slice(mark).filter((b) => !(b[2] === '0f' && b[5] === '01'));
  assert.deepEqual(meanwhile, []);
});

test('displacement seed timestamp writes the device time', async () => {
  const log = join(folder, 'displacement.log');
  const simulator = await startSimulator(['displacement', '--tcp', '0', '--log', log]);
  devices.disp = { simulator, name: await addNetworkDevice(app.page, simulator.address) };
  await loaded(devices.disp.name, 'gyx_setDeviceTime');
  const mark = received(log).length;
  const from = await noticeMark();
  await click('gyx_setDeviceTime');
  assert.match(await notice('Time Seeded', from), /seeded with the current system time/);
  const sent = await eventually(() => {
    const found = commandsOf(log, mark, '11', '04');
    return found.length > 0 ? found : null;
  }, 30000);
  assert.equal(sent[0][6], '01');
});

test('a flooded link: "Communication Failure", the bandwidth message, Set To Idle tried 4 times', async () => {
  const log = join(folder, 'flooded.log');
  devices.flooded = await addInertialSimulator(app.page, ['--model', 'model_opx_pw7_ins', '--log', log,
                                                          '--nack', '0x0102:3',
                                                          '--serial', await serial('node_opx_pw7_ins', 22)]);
  const { page } = app;
  // Earlier notifications stay; the bandwidth message must not lie under them. Gone at once: the plug-in's own
  // removeAll fades the whole box out and takes a notice shown meanwhile with it.
  await page.evaluate(() => jQuery('#gritter-notice-wrapper').stop(true).remove());
  const from = await noticeMark();
  await eventually(() => page.evaluate((name) => Boolean(quennix.deviceHierarchy.local.sensors[name]),
                                       devices.flooded.name), 30000);
  // The device answers everything but the communication mode, as a link full of data loses a reply. The
  // bandwidth message stays until closed: on a loaded machine the test reaches its button later than its 6 s.
  await page.evaluate((name) => {
    window.__addNotice = jQuery.gritter.add;
    jQuery.gritter.add = (options) => window.__addNotice({ ...options,
                                                           sticky: options.sticky || options.title === 'Bandwidth Limits' });
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    sensor.api_getCommunicationMode = () => Promise.reject(new QuennixError('Communication Error',
      'The device did not answer.', QN.ApiErrorCode.VexaCommunication));
  }, devices.flooded.name);
  try {
    await openDeviceOptions(page, devices.flooded.name);
    const pretty = await page.evaluate((name) => quennix.deviceHierarchy.local.sensors[name].prettyName,
                                       devices.flooded.name);
    const failure = await notice('Communication Failure', from);
    assert.ok(failure.includes(`Failed to load device information for ${pretty}`), failure);
    const bandwidth = await notice('Bandwidth Limits', from);
    assert.match(bandwidth, /dropped command responses/);
    assert.match(bandwidth, /Try setting the device to idle/);
    // The menu's Set To Idle is usable at once and does the same.
    assert.equal(await page.evaluate(() => quennix.configArea.menu.getButton('inertial_idle').disabled), false);
    const mark = received(log).length;
    // The notices above it are closed first, as a user would, so that the message is within the window.
    await page.evaluate(() => {
      const wrappers = [...document.querySelectorAll('#gritter-notice-wrapper .gritter-item-wrapper')];
      const kept = wrappers.filter((wrapper) => wrapper.querySelector('.bandwidth-set-idle')).pop();
      for (const wrapper of wrappers) {
        if (wrapper !== kept) jQuery.gritter.remove(wrapper.id.replace('gritter-item-', ''), { fade: false });
      }
    });
    await page.locator('.gritter-item .bandwidth-set-idle').last().click();
    await notice('Set to Idle Failed', from);
    assert.equal(commandsOf(log, mark, '01', '02').length, 4);
  } finally {
    await page.evaluate((name) => {
      delete quennix.deviceHierarchy.local.sensors[name].api_getCommunicationMode;
      jQuery.gritter.add = window.__addNotice;
      jQuery('#gritter-notice-wrapper').stop(true).remove();
    }, devices.flooded.name);
  }
});

test('the header refreshes 5 s after each run ends, and not while the device is away', async () => {
  const { page } = app;
  devices.header = await addInertialSimulator(app.page, ['--serial', await serial('node_opx_pw7_ins', 23),
                                                         '--model', 'model_opx_pw7_ins']);
  const { name } = devices.header;
  await loaded(name, 'inertial_idle');
  const route = `devices/local/sensors/${name}/lastCommunication`;
  const runs = async () => (await app.requests()).filter((r) => r.method === 'GET' && r.route === route);
  const seen = await eventually(async () => {
    const all = await runs();
    return all.length >= 3 && all.every((r) => r.answered !== null) ? all : null;
  }, 60000);
  for (let i = 1; i < seen.length; ++i) {
    assert.ok(seen[i].sent - seen[i - 1].answered >= 4990, `run ${i} began ${seen[i].sent - seen[i - 1].answered} ms ` +
              'after the one before ended');
  }

  devices.header.simulator.stop();
  delete devices.header;
  await eventually(() => page.evaluate(() => quennix.configArea.childConfig.header.connected === false), 60000);
  const count = (await runs()).length;
  // Two more turns of the loop while away ask nothing.
  const timer = await page.evaluate(() => quennix.configArea.childConfig.header.updateTimer);
  await eventually(() => page.evaluate((first) => {
    const header = quennix.configArea.childConfig.header;
    window.__headerTurns = (window.__headerTurns || new Set([first])).add(header.updateTimer);
    return window.__headerTurns.size >= 3;
  }, timer), 30000);
  assert.equal((await runs()).length, count);
});
