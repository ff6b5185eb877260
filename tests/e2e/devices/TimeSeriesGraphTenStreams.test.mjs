// Ten live channels in one graph: a simulated inertial device streams ten channels at 1,000 Hz into a graph that
// shows all of them. While the live data keep the page busy, every stream's history still loads, and loads again
// after the user zooms with the wheel, since each fetch needs the page's own tasks between the live pushes. The
// page is not slowed on purpose: the pushes and the machine's own load are what it must hold against, and slowed 4
// or 8 times on a machine with every core busy, its fetches outlived the program's life for a test file.
import { test, before, after } from 'node:test';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { addInertialSimulator } from '../support/devices.mjs';
import { addGraph, tickChannel } from '../support/channelTree.mjs';

const CHANNELS = ['scaledAccelX', 'scaledAccelY', 'scaledAccelZ', 'scaledGyroX', 'scaledGyroY', 'scaledGyroZ',
                  'scaledMagX', 'scaledMagY', 'scaledMagZ', 'scaledAmbientPressure'];

let app;
let device;
let sensorName;

before(async () => {
  app = await sharedApp();
  ({ simulator: device, name: sensorName } = await addInertialSimulator(app.page, [
    '--model', 'model_opx_kt5_25', '--stream', '0x80:0x04/1+0x05/1+0x06/1+0x17/1']));
  await eventually(() => app.page.evaluate(({ name, channels }) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    return Boolean(sensor && channels.every((c) => sensor.channels[c]));
  }, { name: sensorName, channels: CHANNELS }), 60000);
});

after(async () => {
  device?.stop();
  await app?.finish();
});

// Per stream: overview and zoom data held, no fetch pending, and the fetches finished so far.
const streams = () => app.page.evaluate(() => {
  const w = Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets)
    .find((widget) => widget.type && widget.type.key === 'NerimGraph');
  return w ? w.graphStreams.getStreams().map((s) => ({ loaded: s.overview.hasData && s.zoom.hasData && !s.fetchPending,
                                                       fetched: s.__fetched || 0 })) : [];
});

test('ten live streams in one graph all load their history, and load it again after a wheel zoom', async () => {
  const { page } = app;
  await page.evaluate(() => {
    const finish = TimeSeriesWidgetStream.prototype.finishFetch;
    TimeSeriesWidgetStream.prototype.finishFetch = function (resolve) {
      this.__fetched = (this.__fetched || 0) + 1;
      return finish.call(this, resolve);
    };
    window.__finishFetch = finish;
  });
  try {
    const widget = await addGraph(page);
    for (const channel of CHANNELS) {
      await tickChannel(page, `local${sensorName}${channel}`);
    }
    await eventually(async () => {
      const now = await streams();
      return now.length === CHANNELS.length && now.every((s) => s.loaded);
    }, 300000).catch(async (error) => {
      throw new Error(`${error.message}: ${JSON.stringify(await streams())}`);
    });

    const before = await streams();
    const box = await widget.locator('canvas.gee-el').first().boundingBox();
    const zoom = await page.evaluate(() => Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets)
      .find((w) => w.type && w.type.key === 'NerimGraph').rect('zoom'));
    await page.mouse.move(box.x + (zoom.left + zoom.right) / 2, box.y + (zoom.top + zoom.bottom) / 2);
    await page.mouse.wheel(0, -100);
    await eventually(async () => {
      const now = await streams();
      return now.every((s, i) => s.loaded && s.fetched > before[i].fetched);
    }, 300000).catch(async (error) => {
      throw new Error(`${error.message}: before ${JSON.stringify(before)}, now ${JSON.stringify(await streams())}`);
    });

    await widget.locator('.widget-task[data-task="close"]').click();
    await widget.waitFor({ state: 'detached' });
  } finally {
    await page.evaluate(() => {
      TimeSeriesWidgetStream.prototype.finishFetch = window.__finishFetch;
      delete window.__finishFetch;
    });
  }
});
