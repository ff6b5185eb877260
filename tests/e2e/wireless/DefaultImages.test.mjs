// A node of every model the simulator knows, with its default image and no word written by hand (at the default
// firmware and a recent one), as a new user meets it: its Configure screen flags nothing, one change leaves it ready
// to apply, and its row of the Sampling Network screen is valid at the rate the screen first offers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { baseWithNodes, configScreen, settled, backToMenu, tile, FIRMWARE } from './support.mjs';
import { selectBaseStation } from '../basestation/support.mjs';

// The simulator's own list of models: the names its refusal of an unknown one gives.
function simulatedModels() {
  const binary = join(process.env.QUENNIX_BINARY_DIR ?? 'build', 'quennix-devsim');
  const run = spawnSync(binary, ['basestation', '--node', '1', '--node-model', '1=none'], { encoding: 'utf8' });
  const found = /--node-model takes a number or one of:(.*)/.exec(run.stderr);
  assert.ok(found, run.stderr);
  return found[1].trim().split(/\s+/);
}

const MODELS = simulatedModels();
// Each model with the simulator's default firmware, and with the recent one the other tests give, which offers
// more settings.
const NODES = [undefined, FIRMWARE].flatMap((firmware, i) => MODELS.map((model, j) => ({
  model, firmware, address: String(500 + 50 * i + j), name: firmware ? `${model} (firmware ${firmware})` : model })));
let app;
let base;
const screen = configScreen(() => app, () => base);

before(async () => {
  app = await sharedApp();
  await app.page.click('#devices-link', { noWaitAfter: true });
  base = await baseWithNodes(app, Object.fromEntries(NODES.map(({ address, model }) => [address, model])), 24,
    NODES.filter(({ firmware }) => firmware).flatMap(({ address, firmware }) => [
      '--node-firmware', `${address}=${firmware}`]));
});

after(async () => {
  await app?.finish();
});

// What the open screen shows wrong: each flagged row's label and message, and the tabs marked.
const flagged = () => app.page.evaluate(() => {
  const form = '#config_content .node-options';
  return [...document.querySelectorAll(`${form} .has-error, ${form} .error`)]
    .map((element) => element.textContent.replace(/\s+/g, ' ').trim());
});

for (const { address, name } of NODES) {
  test(`${name}: Configure flags nothing, and after one change Apply Configuration is enabled`, async () => {
    await screen.open(address);
    await settled(app);
    assert.deepEqual(await flagged(), []);
    assert.equal(await app.page.evaluate(() => quennix.configArea.childConfig.errorCount), 0);
    assert.equal(await screen.message().isVisible(), false, await screen.message().innerText());

    // Another transmit power, chosen in the styled box as a user does.
    await screen.tab('Power');
    const row = app.page.locator('#node-config-transmit-power');
    const current = await row.locator('select').inputValue();
    const label = await app.page.evaluate((value) => jQuery('#node-config-transmit-power option')
      .filter((i, option) => option.value !== value).first().text(), current);
    assert.ok(label, `${name} offers one transmit power only`);
    await row.locator('.select2-selection').click();
    await app.page.locator('.select2-results__option', { hasText: new RegExp(`^${label}$`) }).click();
    await settled(app);
    assert.notEqual(await row.locator('select').inputValue(), current);
    assert.deepEqual(await flagged(), []);
    await eventually(() => screen.apply().isEnabled(), 30000)
      .catch(async () => assert.fail(`Apply stays disabled: ${await screen.message().innerText()}`));
    await screen.leave();
  });
}

// Each row's status with the screen non-synchronized or synchronized (a row switched over shows its check's result
// once that ends), and whether the node has such a mode.
const rowStates = () => app.page.evaluate(() => quennix.configArea.childConfig.table.rows().map((row) => ({
  node: row.sensor.name,
  text: row.sensorStatus.state === SensorStatus.STATE.valid ? '(checking)'
    : row.element.find('.status-text').text().trim(),
  why: row.sensorStatus.element.attr('title'),
  loaded: row.featuresLoaded, offered: row.sync ? row.supportsSync() : row.supportsNonSync() })));

test('every node\'s row of the Sampling Network screen is valid at the rate it first offers', async () => {
  await selectBaseStation(app, base.name);
  await tile(app, 'start_wireless').click();
  const network = '#config_content .wireless-sampling';
  await app.page.locator(network).waitFor({ timeout: 60000 });
  await eventually(() => app.page.evaluate(() => quennix.configArea.childConfig.loaded === true), 120000);
  const valid = new Set();
  for (const sync of [false, true]) {
    const box = app.page.locator(`${network} .title-sync`);
    if ((await box.isChecked()) !== sync) {
      await box.click();
    }
    // A node without such a mode says so; every other one is checked and found valid.
    const expected = async () => Object.fromEntries((await rowStates()).map(({ node, offered }) => [
      node, offered ? 'Ok' : 'Unsupported sampling mode']));
    await eventually(async () => {
      const rows = await rowStates();
      const shown = Object.fromEntries(rows.map(({ node, text }) => [node, text]));
      return rows.every(({ loaded }) => loaded) && JSON.stringify(shown) === JSON.stringify(await expected());
    }, 120000).catch(async () => assert.deepEqual(
      Object.fromEntries((await rowStates()).map(({ node, text }) => [node, text])), await expected(),
      `synchronized: ${sync}: ${JSON.stringify(await rowStates())}`));
    for (const { node, offered } of await rowStates()) {
      if (offered) valid.add(node);
    }
  }
  assert.deepEqual(NODES.filter(({ address }) => !valid.has(address)).map(({ name }) => name), [],
                   'valid in neither kind of network');
  await backToMenu(app);
});
