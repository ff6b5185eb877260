// Adding a device over TCP: the time from the add request to its answer, for a simulated inertial device, an RTK
// device, a displacement sensor and a base station, each added once to a fresh program. A device that answers is
// meant to be added within a second.
//
//   node bench/add-device.mjs      (QUENNIX_BINARY_DIR names the build folder, default "build")
import { sharedApp } from '../tests/e2e/support/app.mjs';
import { addNetworkDevice, startSimulator } from '../tests/e2e/support/devices.mjs';

const app = await sharedApp();
await app.page.click('#devices-link');
for (const kind of ['inertial', 'rtk', 'displacement', 'basestation']) {
  const simulator = await startSimulator([kind, '--tcp', '0']);
  const start = performance.now();
  await addNetworkDevice(app.page, simulator.address, { measuredTimeout: true });
  console.log(`${kind.padEnd(12)} ${Math.round(performance.now() - start)} ms`);
  simulator.stop();
}
await app.finish();
process.exit(0);
