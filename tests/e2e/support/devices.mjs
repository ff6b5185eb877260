// Devices for the page tests: the simulators (quennix-devsim) as child processes, a sysfs tree that lists a
// simulator's pseudo-terminal as a USB serial port of the maker, and a TCP relay between the program and a
// simulator that records what the device sent and can send bytes of its own to the program.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readFileSync, writeFileSync, symlinkSync, rmSync, readdirSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join, relative, dirname } from 'node:path';
import { createInterface } from 'node:readline';
import { eventually, limits } from './program.mjs';

const binaryDir = process.env.QUENNIX_BINARY_DIR ?? 'build';

// Simulators of this process still running: a reset of the shared program ends them, and so does the end of the
// process, however it ends.
const running = new Set();

export function endSimulators() {
  for (const stop of running) stop();
}
process.on('exit', endSimulators);

// Resolves once the simulator has printed its address (a port or a terminal's path). It also ends when its
// standard input closes, so that a test process killed outright leaves no simulator behind. `send(line)` writes a
// line to its input and resolves with the line it answers, `signal(name)` sends it a signal (SIGUSR1 writes its
// settings dump). `stop()` resolves once the simulator has exited, that is after the files it writes at exit are
// written.
export function startSimulator(args) {
  const child = spawn(join(binaryDir, 'quennix-devsim'), [...args, '--stop-at-eof'],
                      { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => {
    child.once('exit', resolve);
    child.once('error', resolve);
  });
  const stop = () => {
    running.delete(stop);
    child.stdin.end();
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    return exited;
  };
  running.add(stop);
  child.stdin.on('error', () => {}); // a simulator that has ended already
  child.on('exit', () => running.delete(stop));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => { stop(); reject(new Error('the simulator printed no address')); }, 30000);
    child.on('error', (error) => { clearTimeout(timer); stop(); reject(error); });
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => {
      clearTimeout(timer);
      const send = (text) => new Promise((answered) => {
        lines.once('line', (answer) => answered(answer.trim()));
        child.stdin.write(`${text}\n`);
      });
      resolve({ address: line.trim(), stop, send, signal: (name) => child.kill(name) });
    });
  });
}

// Every setting a running simulator keeps, as it writes them to `file` (its --settings-out) on SIGUSR1.
export async function storedSettings(simulator, file) {
  rmSync(file, { force: true });
  simulator.signal('SIGUSR1');
  await eventually(() => existsSync(file) && readFileSync(file, 'utf8').endsWith('\n'), 30000);
  return readFileSync(file, 'utf8');
}

// A sysfs tree with one CDC-ACM port per entry ({tty, product, serial, target}), and beside it a device folder
// whose entries lead to the targets (the simulators' terminals). Pass both to the program's switches;
// `list(entries)` lists other ports in their place.
export function listedPorts(entries) {
  const root = mkdtempSync(join(tmpdir(), 'quennix-sysfs-'));
  const sysfs = join(root, 'sys');
  const dev = join(root, 'dev');
  const list = (ports) => {
    rmSync(sysfs, { recursive: true, force: true });
    // The folder itself stays: the program watches it for ports coming and going.
    mkdirSync(dev, { recursive: true });
    for (const entry of readdirSync(dev)) rmSync(join(dev, entry), { force: true });
    mkdirSync(join(sysfs, 'class', 'tty'), { recursive: true });
    ports.forEach((entry, index) => {
      const busPort = `1-${index + 1}`;
      const usb = join(sysfs, 'devices', 'pci0000:00', 'usb1', busPort);
      mkdirSync(usb, { recursive: true });
      writeFileSync(join(usb, 'idVendor'), '2f1d\n');
      writeFileSync(join(usb, 'idProduct'), `${entry.product}\n`);
      writeFileSync(join(usb, 'serial'), `${entry.serial}\n`);
      writeFileSync(join(usb, 'product'), 'Tessaly Device\n');
      const usbInterface = join(usb, `${busPort}:1.00`);
      mkdirSync(usbInterface);
      writeFileSync(join(usbInterface, 'bInterfaceNumber'), '00\n');
      const port = join(usbInterface, 'tty', entry.tty);
      mkdirSync(port, { recursive: true });
      symlinkSync(relative(port, usbInterface), join(port, 'device'));
      const link = join(sysfs, 'class', 'tty', entry.tty);
      symlinkSync(relative(dirname(link), port), link);
      symlinkSync(entry.target, join(dev, entry.tty));
    });
  };
  list(entries);
  return { sysfs, dev, list, cleanUp: () => rmSync(root, { recursive: true, force: true }) };
}

// Relays one connection at a time between the program and the device at `port`; `received` holds every byte the
// device (or `inject`) sent towards the program.
export async function deviceRelay(port) {
  const relay = { received: [], program: null, port: 0 };
  const server = createServer((program) => {
    const device = connect(port, '127.0.0.1');
    relay.program = program;
    device.on('data', (data) => { relay.received.push(...data); program.write(data); });
    program.on('data', (data) => device.write(data));
    const end = () => { program.destroy(); device.destroy(); };
    device.on('error', end);
    program.on('error', end);
    device.on('close', end);
    program.on('close', end);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  relay.port = server.address().port;
  relay.inject = (bytes) => new Promise((resolve) => {
    relay.received.push(...bytes);
    relay.program.write(Buffer.from(bytes), resolve);
  });
  relay.close = () => new Promise((resolve) => server.close(resolve));
  return relay;
}

// The name the page shows for a device of the local hierarchy (its title, its menu row).
export function prettyNameOf(page, name) {
  return page.evaluate((name) => quennix.deviceHierarchy.local.sensors[name].prettyName, name);
}

// The "Refresh info (clear cache)" item of the shown device's header picture, its menu opened by a right-click as a
// user does; the menu is attached once the screen has read the device, so it is asked for until then.
export async function openRefreshMenu(page) {
  const picture = page.locator('#config_content section.content-header .config-header-image');
  const item = page.locator('.dropdown-context a:visible', { hasText: 'Refresh info (clear cache)' });
  await eventually(async () => {
    await picture.click({ button: 'right' });
    return (await item.count()) === 1;
  }, 60000);
  return item;
}

// The add-device dialog opened from its button, the connection type chosen ('tcp' or 'serial').
export async function openAddDevice(page, connection) {
  await page.click('#addDeviceBtn');
  const modal = page.locator('.add-device-modal');
  await modal.waitFor({ state: 'visible' });
  // The dialog takes the focus at the end of its fade-in; text typed before then can go nowhere.
  await page.waitForFunction(() => Boolean(document.activeElement?.closest('.add-device-modal')));
  await modal.locator('select.connection-type').selectOption(connection);
  return modal;
}

// The text of the newest notice titled `title`, once it shows.
export async function noticeText(page, title, timeout = 60000) {
  const titled = page.locator('.gritter-title', { hasText: title });
  const item = page.locator('.gritter-item', { has: titled }).last();
  await item.waitFor({ state: 'visible', timeout });
  return (await item.locator('p').allInnerTexts()).join('\n').trim();
}

// The notice that says the link to the device of this pretty name was lost.
export function lostLinkNotice(page, prettyName) {
  return page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: 'Device Disconnected' }),
                                         hasText: `Connection to ${prettyName} has been lost.` });
}

// The add-device dialog opened, TCP, the address and port typed and Add pressed, as a user does; the dialog stays
// open.
export async function submitFromDialog(page, address, port) {
  const modal = await openAddDevice(page, 'tcp');
  await modal.locator('.ip-address').fill(address);
  await modal.locator('.ip-port').fill(String(port));
  await modal.locator('.add-device-button').click();
}

// Adds the device listening on the port of 127.0.0.1 through the add-device dialog; resolves with the text of the
// connection's notice, the dialog still open.
export async function addFromDialog(page, port) {
  await submitFromDialog(page, '127.0.0.1', port);
  return noticeText(page, 'New TCP Connection');
}

// Done in the add-device dialog, as a user ends it.
export async function closeAddDevice(page) {
  const modal = page.locator('.add-device-modal');
  await modal.locator('.add-device-done').click();
  await modal.waitFor({ state: 'hidden', timeout: 60000 });
}

// Opens the selection box of `select` (a <select> within `scope`), types the text into its search field with the
// keyboard and takes it with Enter; resolves once the box shows the text as its choice.
export async function typeIntoBox(page, scope, select, text) {
  const box = scope.locator(`${select} + .select2-container`);
  await box.locator('.select2-selection').click();
  // Typing goes where the focus is: into the list's search field.
  await page.waitForFunction(() => document.activeElement?.classList.contains('select2-search__field'), null,
                             { timeout: 30000 });
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
  await eventually(async () => (await box.locator('.select2-selection__rendered').innerText()) === text, 30000);
}

// Adds the device on the terminal `path` through the add-device dialog, as a user does: Serial, the path typed into
// the port box, Add; resolves with the text of the connection's notice, the dialog still open.
export async function addSerialFromDialog(page, path) {
  const modal = await openAddDevice(page, 'serial');
  // The port list builds the box afresh when it lands; a user waits for it before typing.
  await page.evaluate(() => quennix.deviceMenu.addDeviceScreen.connectionSelect.portsLoaded);
  await typeIntoBox(page, modal, 'select.serial-port', path);
  await modal.locator('.add-device-button').click();
  return noticeText(page, 'New Serial Connection');
}

// Adds the device listening on the port of 127.0.0.1 as the add-device dialog does; resolves with its name.
// A sensor gets 5 s for each reply (allowSlowReplies) unless `measuredTimeout` keeps the time-out the program
// measured when it connected: a few pings plus 100 ms, which a loaded machine misses now and then.
export async function addNetworkDevice(page, port, { measuredTimeout = false } = {}) {
  const add = () => page.evaluate(async (port) => {
    const xdr = new XdrEncode();
    xdr.writeString('127.0.0.1');
    xdr.writeUint(port);
    const reply = await new ApiRequest(quennix.baseUrl, 'devices/local/ipDevice').post(xdr.payload);
    reply.readUint();
    return reply.readString();
  }, Number(port));
  const name = await add();
  if (measuredTimeout) return name;
  // A device that never shows as connected (one a test adds to see it refused) keeps its time-out.
  const kind = await eventually(() => page.evaluate((deviceName) => {
    const local = quennix.deviceHierarchy.local;
    const sensor = local.sensors[deviceName];
    if (sensor) return !sensor.api_setTimeout ? 'other' : sensor.connected ? 'sensor' : null;
    return local.baseStations[deviceName] ? 'other' : null;
  }, name), 30000).catch(() => 'other');
  if (kind !== 'sensor') return name;
  await onLinkTo(page, name, port, add);
  await allowSlowReplies(page, name);
  return name;
}

// A known device that still counts as connected keeps its link when it is added again, and the new one is
// dropped. The simulator a test stopped a moment ago has the same serial number, and on a loaded machine its end
// may not be seen yet: then the end is awaited and the device added again, so that it talks through `port`.
async function onLinkTo(page, name, port, add) {
  const address = `127.0.0.1:${port}`;
  let seen = null;
  await eventually(async () => {
    seen = await page.evaluate((sensorName) => quennix.deviceHierarchy.local.sensors[sensorName]?.api_getConnection()
      .then((connection) => (connection.isConnected ? connection.connectionInfo : ''), () => ''), name);
    if (seen?.endsWith(address)) return true;
    if (seen === '') await add();
    return false;
  }, limits.call).catch(() => {
    throw new Error(`${name} still talks through ${seen || 'no link'}, not ${address}`);
  });
}

// An inertial simulator started with `args` and added to the program as a device on the network; resolves with
// {simulator, name}.
export async function addInertialSimulator(page, args) {
  const simulator = await startSimulator(['inertial', '--tcp', '0', ...args]);
  return { simulator, name: await addNetworkDevice(page, simulator.address) };
}

// Gives a connected inertial device 5 s to answer each command. The time-out the program measures over TCP is a
// few pings plus 100 ms, which a loaded machine can miss for a command that a test needs to succeed.
export async function allowSlowReplies(page, name) {
  await eventually(() => page.evaluate(
    (sensorName) => Boolean(quennix.deviceHierarchy.local.sensors[sensorName]?.connected), name), 30000);
  const set = await page.evaluate(
    (sensorName) => quennix.deviceHierarchy.local.sensors[sensorName].api_setTimeout(5000), name);
  if (set !== 5000) throw new Error(`the reply time-out of ${name} stayed ${set}`);
}

// The option screen of a connected device of the local hierarchy, opened from its row in the device tree.
export async function openDeviceOptions(page, name) {
  await eventually(() => page.evaluate(
    (sensorName) => Boolean(quennix.deviceHierarchy.local.sensors[sensorName]?.connected), name), 30000);
  const row = page.locator(`#device_menu li[key="local${name}"]`);
  await row.waitFor({ state: 'attached', timeout: 30000 });
  await row.locator('> a').click();
  await page.locator('#config_content .config-title-text', { hasText: await prettyNameOf(page, name) }).waitFor();
}

// A row of the shown device's header ("Connection", "Firmware", ...): its value cell.
export const headerDetail = (page, label) => page.locator('#config_content .content-header tr', {
  has: page.locator('th', { hasText: new RegExp(`^${label}$`) }) }).locator('td.config-info-value');

// Hides a device of the local hierarchy from its row's menu ("Hide <name>"), as the user does.
export async function hideFromRowMenu(page, name) {
  const item = page.locator('.dropdown-context a:visible', { hasText: `Hide ${await prettyNameOf(page, name)}` });
  await eventually(async () => {
    await page.locator(`#device_menu li[key="local${name}"] > a`).click({ button: 'right' });
    return (await item.count()) === 1;
  }, 60000);
  await item.click();
}
