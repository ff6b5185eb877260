// Inertial screens against the real program and a simulated device, beyond their settings: the data mode the page
// gives back at start, the sensor-range and aiding-frame dialogs, the configuration screen's theme and scroll
// tracking, the NMEA add list's search, and the calibration view's blinking mode button, picking and sphere.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addInertialSimulator, openDeviceOptions } from '../support/devices.mjs';

let app;
let device;

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  device = await addInertialSimulator(app.page, ['--model', 'model_opx_pw7_gnss_ins']);
});

after(async () => {
  device?.simulator.stop();
  await app?.finish();
});

async function notice(title) {
  const { page } = app;
  const item = page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: title }) }).last();
  await item.waitFor({ timeout: 60000 });
  return item.innerText();
}

const connected = () => eventually(() => app.page.evaluate(
  (name) => Boolean(quennix.deviceHierarchy.local.sensors[name]?.connected), device.name), 30000);

async function openTile(tile, ready) {
  const { page } = app;
  await openDeviceOptions(page, device.name);
  await page.locator(`#config_content .config-menu-icon[tile-type="${tile}"]`).click();
  await page.locator(ready).first().waitFor({ timeout: 60000 });
}

const readConfig = (key) => app.page.evaluate(async ([name, k]) => {
  const map = await quennix.deviceHierarchy.local.sensors[name].api_getConfig([VEXA.GyxTypes.Command[k]]);
  const value = map.get(VEXA.GyxTypes.Command[k]);
  return value instanceof Map ? [...value] : value;
}, [device.name, key]);

test('the sensor-range dialog reads the device, offers Apply after a change and writes it', async () => {
  const { page } = app;
  await connected();
  const before = new Map(await readConfig('SENSOR_RANGE'));
  const opened = page.evaluate(async (name) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    window.rangeDialog = InertialSensorRangeConfig.openModal(sensor, await sensor.api_features());
    return window.rangeDialog;
  }, device.name);
  const dialog = page.locator('.modal.config-confirm', { hasText: 'Set Sensor Ranges' });
  await dialog.waitFor({ state: 'visible', timeout: 30000 });
  assert.equal(await dialog.locator('legend:visible').count(), 0, 'no title in the dialog');
  assert.equal(await dialog.locator('.icon-help').count(), 0, 'no help in the dialog');
  const apply = dialog.locator('.confirm-ok');
  assert.equal(await apply.isDisabled(), true);
  // Accelerometer and gyroscope offer a choice; the magnetometer has one range and no drop-down.
  assert.equal(await dialog.locator('select').count(), 2);
  const accel = dialog.locator('#ic-sensor-range-1 select');
  assert.equal(await accel.inputValue(), String(before.get(1)));
  const other = before.get(1) === 3 ? '2' : '3';
  await accel.selectOption(other);
  await eventually(async () => !(await apply.isDisabled()), 10000);
  await apply.click();
  await notice('Sensor Ranges Updated');
  assert.equal(await opened, true);
  const after = new Map(await readConfig('SENSOR_RANGE'));
  assert.equal(after.get(1), Number(other));
  assert.equal(after.get(2), before.get(2));
});

test('the aiding-frame dialog writes the one frame that changed', async () => {
  const { page } = app;
  await connected();
  const opened = page.evaluate(async (name) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    return InertialAidingReferenceFrames.openModal(sensor, await sensor.api_features());
  }, device.name);
  const dialog = page.locator('.modal.config-confirm', { hasText: 'Aiding Measurement Frames' });
  await dialog.waitFor({ state: 'visible', timeout: 30000 });
  const x = dialog.locator('#ic-aiding-frame-1-translation .field-translation_x input');
  await x.fill('0.25');
  const apply = dialog.locator('.confirm-ok');
  await eventually(async () => !(await apply.isDisabled()), 10000);
  await apply.click();
  await notice('Settings Applied');
  assert.equal(await opened, true);
  const frames = new Map(await readConfig('AIDING_FRAME_CONFIG'));
  assert.ok(Math.abs(frames.get(1).translation_x - 0.25) < 1e-6, JSON.stringify(frames.get(1)));
});

test('the configuration screen follows the theme and its sidebar follows the scrolling', async () => {
  const { page } = app;
  await connected();
  await openTile('inertial_config', '#inertial-config-content #inertial-config-installation');
  const colours = () => page.evaluate(() => {
    const screen = quennix.configArea.childConfig;
    const view = [...screen.sections[0].widgets].find((w) => w.constructor.name === 'InstallationVisualization');
    // The grids colour their lines per vertex.
    const lineColour = (grid) => new THREE.Color().fromArray(grid.geometry.attributes.color.array, 0).getHex();
    return [view.scene.background.getHex(), view.grids.map(lineColour)];
  });
  const original = await page.evaluate(() => (document.body.classList.contains('skin-vantor-dark')
    ? 'skin-vantor-dark' : 'skin-vantor'));
  try {
    for (const [theme, expected] of [['skin-vantor-dark', [0x000000, [0x404040, 0x202020]]],
                                     ['skin-vantor', [0xffffff, [0xbfbfbf, 0xdfdfdf]]]]) {
      await page.evaluate((t) => quennix.changeTheme(t), theme);
      assert.deepEqual(await colours(), expected, theme);
    }
  } finally {
    await page.evaluate((t) => quennix.changeTheme(t), original);
  }

  // Scrolling a later group of the tab to the top marks its sidebar entry.
  const ids = await page.evaluate(() => [...quennix.configArea.childConfig.sections[0].widgets]
    .map((w) => w.id).filter((id) => id && document.getElementById(id)?.offsetParent));
  const last = ids.at(-1);
  await page.evaluate((id) => {
    const content = document.querySelector('#inertial-config-content .sidebar-grid-content') ||
      document.querySelector('.sidebar-grid-content');
    content.scrollTop = document.getElementById(id).offsetTop;
    content.dispatchEvent(new Event('scroll'));
  }, last);
  await page.locator(`.bs-docs-sidebar li.active > a[href="#${last}"]`).waitFor({ state: 'attached', timeout: 10000 });
  await openDeviceOptions(page, device.name);
});

test('the NMEA add list narrows to what is typed and adds the sentence picked', async () => {
  const { page } = app;
  await connected();
  await openTile('inertial_start', '.sampling-table');
  await page.locator('a', { hasText: /^NMEA$/ }).first().click();
  const box = page.locator('.nmea-add-message-box');
  await box.waitFor({ state: 'visible', timeout: 30000 });
  const rows = page.locator('.nmea-message-table tbody tr, .nmea-table-scroll tbody tr');
  const before = await rows.count();
  await box.locator('.select2-selection').click();
  const search = page.locator('.select2-container--open .select2-search__field');
  await search.waitFor({ state: 'visible', timeout: 10000 });
  const all = await page.locator('.select2-results__option').allInnerTexts();
  await search.fill('GS');
  await eventually(async () => {
    const shown = await page.locator('.select2-results__option').allInnerTexts();
    return shown.length > 0 && shown.length < all.length && shown.every((text) => text.includes('GS'));
  }, 10000);
  const first = (await page.locator('.select2-results__option').allInnerTexts())[0];
  await search.press('Enter');
  await eventually(async () => (await rows.count()) === before + 1, 10000);
  const added = await rows.last().locator('select').first().evaluate((s) => s.options[s.selectedIndex].text);
  assert.equal(added, first);
  assert.equal(await box.locator('.select2-selection__placeholder').innerText(), '+ Add Message');
  // Leaving with the added row unapplied asks first.
  await page.locator(`#device_menu li[key="local${device.name}"] > a`).click();
  await eventually(async () => {
    const ok = page.locator('.modal.config-confirm.in .confirm-ok');
    if (await ok.count() > 0) {
      await ok.first().click({ timeout: 5000 }).catch(() => undefined);
      return false;
    }
    return (await page.locator('.modal.config-confirm').count()) === 0;
  }, 30000);
  await openDeviceOptions(page, device.name);
});

test('calibration view: the running mode blinks, a double-click picks one point to delete, verifying shows the sphere', async () => {
  const { page } = app;
  await connected();
  await openTile('inertial_mag_cal', '.magcal-screen');
  await eventually(() => page.evaluate(() => Boolean(quennix.configArea.childConfig?.scene?.renderer)), 30000);
  // The test browser renders in software, about 100 ms a frame: the 20 ms redraw would keep the page from answering.
  // The test draws when it needs a frame.
  await page.evaluate(() => clearInterval(quennix.configArea.childConfig.redraw));
  const [collectStart, verifyStart] = ['Collect Data:', 'Verify Data:'].map(
    (label) => page.locator('.magcal-row', { hasText: label }).locator('button').first());
  // The view redraws every 20 ms with software rendering: buttons are pressed without waiting for calm frames.
  const press = (locator) => locator.evaluate((button) => button.click());
  const choose = (value) => page.locator('.magcal-type').selectOption(value, { force: true });
  const blinking = (button) => button.evaluate((b) => getComputedStyle(b).animationName === 'magcal-blink' &&
    getComputedStyle(b).animationDuration === '1.6s' && getComputedStyle(b).animationIterationCount === 'infinite');

  await press(collectStart);
  assert.equal(await collectStart.innerText(), 'Stop');
  assert.equal(await blinking(collectStart), true);
  // It does fade: the opacity goes down and comes back while it runs.
  for (const below of [true, false]) {
    await eventually(() => collectStart.evaluate((b, low) => (Number(getComputedStyle(b).opacity) < 0.3) === low, below),
                     10000);
  }
  await press(verifyStart);
  assert.deepEqual([await collectStart.innerText(), await blinking(collectStart)], ['Start', false]);
  assert.deepEqual([await verifyStart.innerText(), await blinking(verifyStart)], ['Stop', true]);
  await press(verifyStart);
  assert.deepEqual([await verifyStart.innerText(), await blinking(verifyStart)], ['Start', false]);

  // Five points of known directions, taken as the device would send them.
  const points = [[-0.5, 0, 0], [0, -0.5, 0], [0, 0, -0.5], [-0.3, -0.3, 0.1], [0.2, -0.4, -0.25]];
  const stored = await page.evaluate((list) => {
    const screen = quennix.configArea.childConfig;
    screen.clearPoints('collected');
    screen.mode = 'collect';
    for (const m of list) screen.takePoint(m);
    screen.mode = 'none';
    return screen.collected.map((p) => [...p]);
  }, points);
  assert.equal(stored.length, 5);
  const where = (index) => page.evaluate(async (i) => {
    const screen = quennix.configArea.childConfig;
    // The view may reach below the window: the point has to be on screen to be clicked.
    screen.scene.renderer.domElement.scrollIntoView({ block: 'center' });
    screen.render();
    const v = new THREE.Vector3(...screen.collected[i]).project(screen.scene.camera);
    const rect = screen.scene.renderer.domElement.getBoundingClientRect();
    const at = [rect.left + ((v.x + 1) / 2) * rect.width, rect.top + ((1 - v.y) / 2) * rect.height];
    if (document.elementFromPoint(...at) !== screen.scene.renderer.domElement) {
      throw new Error(`point ${i} at ${at} is not on the view`);
    }
    return at;
  }, index);
  const colours = () => page.evaluate(() => quennix.configArea.childConfig.scene.points.children
    .map((mesh) => mesh.material.color.getHex()));
  const remove = page.locator('.magcal-row button', { hasText: 'Delete Point' });
  assert.equal(await remove.isDisabled(), true);
  for (const index of [2, 4]) {
    const [x, y] = await where(index);
    await page.mouse.dblclick(x, y);
    await eventually(async () => (await colours())[index] === 0xffff00, 10000);
    assert.deepEqual(await colours(), stored.map((_, i) => (i === index ? 0xffff00 : 0xff0000)));
    assert.equal(await remove.isDisabled(), false);
  }
  await press(remove);
  const left = await page.evaluate(() => quennix.configArea.childConfig.collected.map((p) => [...p]));
  assert.deepEqual(left, stored.slice(0, 4));
  assert.equal(await remove.isDisabled(), true);
  assert.equal(await page.locator('.magcal-num-points').innerText(), '4');

  // Verifying draws a sphere of the field radius about the origin; hiding takes it with the points.
  const sphere = () => page.evaluate(() => {
    const screen = quennix.configArea.childConfig;
    const meshes = screen.scene.sphere.children;
    return { count: meshes.length, visible: screen.scene.sphere.visible,
             radius: meshes[0]?.geometry.parameters.radius ?? null, expected: screen.radius };
  });
  // The verifying above may have left one; re-running the calibration while not verifying takes it away.
  await press(page.locator('.magcal-rerun'));
  assert.equal((await sphere()).count, 0);
  await press(verifyStart);
  const drawn = await sphere();
  assert.equal(drawn.count, 1);
  assert.ok(drawn.expected > 0 && Math.abs(drawn.radius - drawn.expected) < 1e-9, JSON.stringify(drawn));
  const verifyHide = page.locator('.magcal-row', { hasText: 'Verify Data:' }).locator('button', { hasText: 'Hide' });
  await press(verifyHide);
  assert.equal((await sphere()).visible, false);
  await choose('spherical');
  assert.equal((await sphere()).count, 1, 'still verifying: the sphere is drawn again');
  await press(verifyStart);
  assert.equal((await sphere()).visible, false, 'stopping leaves it as it was');
  await choose('current');
  assert.equal((await sphere()).count, 0, 'not verifying: a new choice removes it');
  await press(verifyStart);
  assert.deepEqual([(await sphere()).count, (await sphere()).visible], [1, true], 'starting shows the points and sphere again');
  await press(verifyStart);
  await openDeviceOptions(page, device.name);
});

test('a page that starts with an inertial device listed sets it to store its data', async () => {
  await connected();
  // Last in the file: a reloaded page does not learn that an already connected device is connected.
  await app.reload();
  const route = `devices/local/sensors/${device.name}/dataMode`;
  await eventually(async () => (await app.requests()).some((r) => r.method === 'POST' && r.route === route), 30000);
  const sent = (await app.requests()).filter((r) => r.method === 'POST' && r.route === route);
  assert.deepEqual(sent.map((r) => r.body), [[0, 0, 0, 0]]);
  assert.ok(sent[0].status < 300, `answered ${sent[0].status}`);
});
