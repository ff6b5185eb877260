// The memory benchmark's cases with live widgets shown: simulated inertial devices streaming at 1,000 Hz, and the
// Data tab filled from its add-widget menu and channel tree, as a user fills it.
import { eventually } from '../../tests/e2e/support/program.mjs';
import { addInertialSimulator } from '../../tests/e2e/support/devices.mjs';
import { addWidget, tickChannel } from '../../tests/e2e/support/channelTree.mjs';

// Accelerations, angular rates, magnetic field and pressure: ten channels at 1,000 Hz.
const TEN_CHANNELS = '0x80:0x04/1+0x05/1+0x06/1+0x17/1';
// The same without pressure, with roll, pitch and yaw for the 3D model.
const WITH_ANGLES = '0x80:0x04/1+0x05/1+0x06/1+0x0C/1';

// The `number`-th device (from 1), with a serial number of its own.
async function addDevice(page, number, stream, channels) {
  const added = await addInertialSimulator(page, ['--model', 'model_opx_kt5_25', '--serial',
                                                  `4115.${String(number).padStart(5, '0')}`, '--stream', stream]);
  await eventually(() => page.evaluate(({ name, channels }) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    return Boolean(sensor && channels.every((c) => sensor.channels[c]));
  }, { name: added.name, channels }), 60000);
  return added;
}

// Adds each widget [type, [[device, channel], ...]] and ticks its channels.
async function fill(page, widgets) {
  for (const [type, channels] of widgets) {
    await addWidget(page, type);
    for (const [device, channel] of channels) {
      await tickChannel(page, `local${device.name}${channel}`);
    }
  }
  // Every widget holds the streams it was given.
  const wanted = widgets.map(([type, channels]) => `${type} ${channels.length}`);
  const shown = () => page.evaluate(() => Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets)
    .map((w) => `${w.type.key} ${w.getChannels().length}`));
  await eventually(async () => JSON.stringify(await shown()) === JSON.stringify(wanted), 60000).catch(async () => {
    throw new Error(`the widgets hold ${JSON.stringify(await shown())}, not ${JSON.stringify(wanted)}`);
  });
  return wanted;
}

// One device streaming ten channels into a graph of four of them and two FFT gauges.
export async function graphAndGauges(page) {
  const device = await addDevice(page, 1, TEN_CHANNELS, ['scaledAccelX', 'scaledAccelY', 'scaledAccelZ', 'scaledGyroX']);
  const shown = await fill(page, [
    ['NerimGraph', ['scaledAccelX', 'scaledAccelY', 'scaledAccelZ', 'scaledGyroX'].map((c) => [device, c])],
    ['FFTGauge', [[device, 'scaledAccelX']]],
    ['FFTGauge', [[device, 'scaledGyroX']]],
  ]);
  return { devices: [device], shown };
}

// Ten devices streaming twelve channels each into one widget of every kind that shows a local device's live
// data: a graph of one channel of each device, two FFT gauges, the value widgets, a text chart and a 3D model.
export async function everyLiveWidget(page) {
  const devices = [];
  for (let number = 1; number <= 10; ++number) {
    devices.push(await addDevice(page, number, WITH_ANGLES, ['scaledAccelX', 'scaledGyroX', 'roll']));
  }
  const [d0, d1, d2, d3, d4, d5, d6, d7, d8] = devices;
  const shown = await fill(page, [
    ['NerimGraph', devices.map((d) => [d, 'scaledAccelX'])],
    ['FFTGauge', [[d0, 'scaledAccelY']]],
    ['FFTGauge', [[d1, 'scaledGyroX']]],
    ['LinearGauge', [[d2, 'scaledAccelY']]],
    ['RadialGauge', [[d3, 'scaledGyroY']]],
    ['NumericDisplay', [[d4, 'scaledMagX']]],
    ['Thermometer', [[d5, 'scaledAccelZ']]],
    ['StatusIndicator', [[d6, 'scaledGyroZ']]],
    ['TextChart', [[d7, 'scaledAccelX'], [d7, 'scaledAccelY'], [d7, 'scaledAccelZ']]],
    ['ThreeDimModelWidget', [[d8, 'roll'], [d8, 'pitch'], [d8, 'yaw']]],
  ]);
  return { devices, shown };
}
