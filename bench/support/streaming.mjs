// One simulated inertial device streaming every data class at its highest rate into the running program, and
// the memory of the program's own process and of its page's renderer, read from /proc. Shared by the memory
// benchmark (bench/page-memory.mjs) and its short run in the test suite.
//
// The device is added over TCP through a relay of our own, so that the message formats and the stream switches
// can be written to the simulator directly: no screen of the page asks for data, as when a user leaves a device
// streaming and looks elsewhere.
import { readFileSync, readdirSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { startSimulator, addNetworkDevice } from '../../tests/e2e/support/devices.mjs';

// The fields each class carries in the simulator's table: its own, the shared ones (0xD0-0xD8, not in 0x90), and
// the GNSS ones in every receiver class.
const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
const SHARED = range(0xd0, 0xd8);
const GNSS = [...range(0x03, 0x0c), ...range(0x0d, 0x14), 0x20, 0x22, 0x30, 0x31, 0x71, 0x73, ...SHARED];
const CLASS_FIELDS = new Map([
  [0x80, [...range(0x01, 0x0c), ...range(0x0e, 0x12), 0x14, 0x16, 0x17, 0x18, 0x40, ...SHARED]],
  [0x81, GNSS],
  [0x82, [...range(0x01, 0x1c), 0x20, 0x21, 0x25, 0x26, 0x28, 0x29, 0x2a, 0x2c, ...range(0x30, 0x37), ...range(0x40, 0x44),
          0x46, 0x47, 0x48, 0x49, 0x50, 0x51, ...SHARED]],
  [0x90, [0x01, 0x02, 0x04]],
  ...[0x91, 0x92, 0x93, 0x94, 0x95].map((c) => [c, GNSS]),
  [0xa0, [0x01, 0x02, 0x03, ...SHARED]],
]);

function gyxPacket(descriptorSet, descriptor, data) {
  const field = [data.length + 2, descriptor, ...data];
  const bytes = [0x75, 0x65, descriptorSet, field.length, ...field];
  let sum1 = 0;
  let sum2 = 0;
  for (const byte of bytes) {
    sum1 = (sum1 + byte) & 0xff;
    sum2 = (sum2 + sum1) & 0xff;
  }
  return Buffer.from([...bytes, sum1, sum2]);
}

// Every field at decimation 1 (the class's base rate), then the class's stream on.
export function streamEverythingCommands() {
  const packets = [];
  for (const [dataClass, fields] of CLASS_FIELDS) {
    const format = [0x01, dataClass, fields.length];
    for (const field of fields) format.push(field, 0x00, 0x01);
    packets.push(gyxPacket(0x0c, 0x0f, format));
    packets.push(gyxPacket(0x0c, 0x11, [0x01, dataClass, 0x01]));
  }
  return packets;
}

// A relay between the program and the simulator at `port`; `toDevice` writes bytes to the simulator as if the
// program had sent them.
async function relayTo(port) {
  const relay = { device: null, server: null, port: 0, received: 0 };
  relay.server = createServer((program) => {
    const device = connect(port, '127.0.0.1');
    relay.device = device;
    device.on('data', (data) => { relay.received += data.length; });
    device.pipe(program);
    program.pipe(device);
    const end = () => { program.destroy(); device.destroy(); };
    device.on('error', end);
    program.on('error', end);
    device.on('close', end);
    program.on('close', end);
  });
  await new Promise((resolve) => relay.server.listen(0, '127.0.0.1', resolve));
  relay.port = relay.server.address().port;
  relay.toDevice = (bytes) => new Promise((resolve) => relay.device.write(bytes, resolve));
  relay.close = () => new Promise((resolve) => { relay.device?.destroy(); relay.server.close(resolve); });
  return relay;
}

// Starts a simulator, adds it to the program through the page and switches every stream on. Resolves with the
// device's name and a stop function.
export async function streamingDevice(page) {
  const simulator = await startSimulator(['inertial', '--tcp', '0']);
  const relay = await relayTo(Number(simulator.address));
  const name = await addNetworkDevice(page, relay.port);
  // Each command after the last one's answer has had time to come: the simulator answers in order anyway.
  for (const packet of streamEverythingCommands()) await relay.toDevice(packet);
  return {
    name,
    // The bytes the device has sent so far.
    received: () => relay.received,
    async stop() {
      await relay.close();
      simulator.stop();
    },
  };
}

function residentBytes(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const match = /VmRSS:\s+(\d+) kB/.exec(status);
  return match ? Number(match[1]) * 1024 : 0;
}

function commandLine(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
  } catch {
    return [];
  }
}

function parentOf(pid) {
  try {
    return Number(/^PPid:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  } catch {
    return 0;
  }
}

// The renderer processes below `root` (the program's process).
function renderers(root) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    const pid = Number(entry);
    if (!pid) continue;
    // Chromium rewrites its processes' titles: the switches may come as one string.
    const line = commandLine(pid).join(' ');
    if (!line.includes('--type=renderer') || line.includes('--extension-process')) continue;
    for (let up = parentOf(pid), steps = 0; up > 1 && steps < 8; up = parentOf(up), ++steps) {
      if (up === root) {
        found.push(pid);
        break;
      }
    }
  }
  return found;
}

// The program's resident memory and that of its largest renderer (the page's), in bytes.
export function memoryOf(programPid) {
  const rendererBytes = Math.max(0, ...renderers(programPid).map(residentBytes));
  return { program: residentBytes(programPid), renderer: rendererBytes };
}

export const megabytes = (bytes) => (bytes / 1024 / 1024).toFixed(1);

// The program's process: the one executable named quennix that was given this debugging port.
export function programPid(port) {
  for (const entry of readdirSync('/proc')) {
    const pid = Number(entry);
    if (!pid) continue;
    const line = commandLine(pid);
    if (line.length > 0 && /(^|\/)quennix$/.test(line[0]) && line.includes(`--remote-debugging-port=${port}`)) return pid;
  }
  throw new Error(`no program with the debugging port ${port}`);
}
