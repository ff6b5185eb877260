// What a user reads off the FFT gauge: a simulated inertial device streams sines of amplitude 1 at 250 Hz, sampled
// at 1,000 Hz, so the tone lies on bin N / 4 of every FFT size N. At a small and a large size, under every window,
// live and fetched, the gauge draws the peak at 250 Hz, the pointer put on it reads 250 Hz and the legend reads 1;
// the CSV export of a fetched spectrum puts its largest row at 250 Hz with amplitude 1.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator } from '../support/devices.mjs';

const TONE = 250;
const WINDOWS = ['boxcar', 'hann', 'hamming'];
let app;
let device;
let sensorName;
const output = mkdtempSync(join(tmpdir(), 'quennix-fft-readings-'));

before(async () => {
  device = await startSimulator(['inertial', '--tcp', '0', '--model', 'model_opx_kt5_25',
                                 '--stream', '0x80:0x04/1+0x05/1', '--tone', String(TONE)]);
  app = await sharedApp();
  sensorName = await app.page.evaluate(async (port) => {
    const added = await quennix.deviceHierarchy.local.api_connectIpDevice('127.0.0.1', port);
    return added.name;
  }, Number(device.address));
  await eventually(() => app.page.evaluate((name) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    return Boolean(sensor && sensor.channels.scaledAccelX);
  }, sensorName), 60000);
  await app.page.evaluate(() => {
    window.__gauges = () => Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets)
      .filter((w) => w.type && w.type.key === 'FFTGauge');
    // Frames drawn now: every text drawn with where it went, and the x (canvas pixels) where the first stream's
    // colour reaches highest.
    window.__frame = (i) => {
      const w = __gauges()[i];
      const texts = [];
      const draw = w.text.drawString;
      w.text.drawString = function record(options) {
        texts.push({ string: options.string, y: options.offset && options.offset.y });
        return draw.call(this, options);
      };
      try {
        w.drawScene();
      } finally {
        w.text.drawString = draw;
      }
      // the pixels of a frame without the legend, whose swatches bear the streams' colours
      const legend = w.config.showLegend;
      w.config.showLegend = false;
      try {
        w.drawScene();
      } finally {
        w.config.showLegend = legend;
      }
      const gl = w.gl;
      const W = w.width;
      const H = w.height;
      const px = new Uint8Array(W * H * 4);
      gl.readPixels(0, 0, W, H, gl.RGBA, gl.UNSIGNED_BYTE, px);
      const [r, g, b] = w.streams.getStreams()[0].color.map((c) => Math.round(c * 255));
      let peakX = null;
      for (let y = FFTGauge.TOP; y < H - FFTGauge.BOTTOM && peakX === null; ++y) {
        const xs = [];
        for (let x = FFTGauge.LEFT; x < W - FFTGauge.RIGHT; ++x) {
          const at = ((H - 1 - y) * W + x) * 4;
          if (Math.abs(px[at] - r) + Math.abs(px[at + 1] - g) + Math.abs(px[at + 2] - b) < 60) {
            xs.push(x);
          }
        }
        if (xs.length > 0) {
          peakX = (xs[0] + xs[xs.length - 1]) / 2;
        }
      }
      const zoom = w.view.zoom;
      const maxFreq = w.streams.maxFreq();
      const [s] = w.streams.getStreams();
      return { peakX, texts, readoutY: H - FFTGauge.BOTTOM + 14, graphWidth: w.graphWidth,
               from: zoom.start * maxFreq, to: (1 - zoom.end) * maxFreq, bins: s.binCount, maxFreq,
               pending: s.typeChunked.pending };
    };
  });
});

after(async () => {
  await app?.finish();
  device?.stop();
  rmSync(output, { recursive: true, force: true });
});

const gaugeLocator = (i) => app.page.locator('.data-widget[data-widget-type="FFTGauge"]').nth(i);
const frame = (i) => app.page.evaluate((at) => __frame(at), i);

// Selects a band around the drawn peak until a bin is at least 4 pixels wide, puts the pointer on the peak and
// returns the drawn frequency, the pointer's frequency text and the legend's amplitude; then resets the zoom.
async function readings(i) {
  const { page } = app;
  const canvas = gaugeLocator(i).locator('canvas.gee-el');
  const box = await canvas.boundingBox();
  let shown = await frame(i);
  // a band around the peak selected with the right button, until each bin is 4 pixels wide
  for (let step = 0; step < 5 && shown.graphWidth / (shown.bins * (shown.to - shown.from) / shown.maxFreq) < 4; ++step) {
    assert.ok(shown.peakX !== null, 'a spectrum is drawn');
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + Math.max(73, shown.peakX - 15), y);
    await page.mouse.down({ button: 'right' });
    await page.mouse.move(box.x + shown.peakX, y, { steps: 3 });
    await page.mouse.move(box.x + Math.min(72 + shown.graphWidth - 1, shown.peakX + 15), y, { steps: 3 });
    await page.mouse.up({ button: 'right' });
    const before = shown.to - shown.from;
    await eventually(async () => {
      shown = await frame(i);
      return shown.to - shown.from < before;
    }, 10000);
  }
  assert.ok(shown.peakX !== null, 'a spectrum is drawn');
  const drawnHz = shown.from + ((shown.peakX - 72) / shown.graphWidth) * (shown.to - shown.from);
  await page.mouse.move(box.x + Math.round(shown.peakX), box.y + box.height / 2);
  await eventually(() => page.evaluate((at) => __gauges()[at].pointerX !== null, i), 10000);
  const pointed = await frame(i);
  const readout = pointed.texts.find((t) => t.y === pointed.readoutY);
  const legend = pointed.texts.find((t) => t.string.includes(' : '));
  await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.move(box.x + box.width / 2, box.y + box.height + 50);
  await eventually(() => page.evaluate((at) => __gauges()[at].view.zoom.start === 0, i), 10000);
  return { drawnHz, halfBin: shown.maxFreq / shown.bins / 2, readout: readout && readout.string,
           view: `${shown.from}-${shown.to} Hz, ${shown.bins} bins, x ${shown.peakX} of ${shown.graphWidth} px`,
           amplitude: legend ? parseFloat(legend.string.split(' : ')[1]) : NaN };
}

function assertReadings(what, r) {
  assert.ok(Math.abs(r.drawnHz - TONE) <= r.halfBin, `${what}: drawn at ${r.drawnHz} Hz (half a bin ${r.halfBin}; ${r.view})`);
  assert.ok(r.readout && /Hz$/.test(r.readout) && Math.abs(parseFloat(r.readout) - TONE) <= r.halfBin,
            `${what}: the pointer reads ${r.readout}`);
  assert.ok(Math.abs(r.amplitude - 1) <= 0.02, `${what}: the legend reads ${r.amplitude}`);
}

// Chooses a setting in the gauge's settings panel as the user does (the panel's select).
async function choose(id, value) {
  await app.page.evaluate(({ id, value }) => {
    jQuery(`form.widget-settings .config-element[data-config-id="${id}"] select`).val(String(value)).trigger('change');
  }, { id, value });
}

test('live, at FFT sizes 32 and 4,096 and under every window, the tone is drawn, pointed at and read at 250 Hz, amplitude 1', async () => {
  const { page } = app;
  await page.click('#data-link', { noWaitAfter: true });
  await page.locator('#dashboard_content').waitFor({ state: 'visible' });
  await page.click('#addWidgetBtn');
  await page.locator('.data-widget-selector .widget-selector-item[data-widget-type="FFTGauge"]').click();
  await gaugeLocator(0).waitFor({ state: 'visible' });
  const key = `local${sensorName}scaledAccelX`;
  await eventually(() => page.evaluate((key) => jQuery('#channel-selector li.tree-node')
    .filter((i, n) => n.getAttribute('data-key') === key).length === 1, key), 30000);
  await page.evaluate((key) => jQuery('#channel-selector li.tree-node').filter((i, n) => n.getAttribute('data-key') === key)
    .children('.tree-line').children('.tree-title').trigger('click'), key);
  await eventually(() => page.evaluate(() => __gauges()[0].streams.count === 1), 30000);
  await page.click('#widget_controls_selector a[href="#settings-selector"]');
  await page.locator('form.widget-settings .config-element[data-config-id="fftSize"]').waitFor({ state: 'visible' });
  for (const size of [32, 4096]) {
    await choose('fftSize', size);
    for (const windowFunction of WINDOWS) {
      await choose('windowFunction', windowFunction);
      // the ring holds the newest samples of this window once it has filled again
      await eventually(() => page.evaluate(({ size, windowFunction }) => {
        const w = __gauges()[0];
        const [s] = w.streams.getStreams();
        return w.config.fftSize === size && w.config.windowFunction === windowFunction && s && s.binCount === size / 2 &&
          Math.abs(s.amplitude(size / 4) - 1) <= 0.02;
      }, { size, windowFunction }), 30000);
      assertReadings(`live ${size} ${windowFunction}`, await readings(0));
    }
  }
});

test('fetched, at FFT sizes 32 and 4,096 and under every window, the stored tone reads 250 Hz and amplitude 1', async () => {
  const { page } = app;
  await eventually(() => page.evaluate(async () => {
    const [object] = __gauges()[0].streams.getStreams();
    const [partition] = Array.from(await object.stream.api_getPartitionInfo());
    return new NerimTimestamp(partition.endTime).sum - new NerimTimestamp(partition.startTime).sum > 5e9;
  }), 30000);
  for (const size of [32, 4096]) {
    for (const windowFunction of WINDOWS) {
      await page.evaluate(({ size, windowFunction }) => {
        const w = __gauges()[0];
        w.setFetchOnly(false);
        w.configure({ windowFunction });
        w.setFetchOnly(true, size);
        w.streams.getStreams()[0].freqData = null;
        w.fetch();
      }, { size, windowFunction });
      await eventually(async () => {
        const shown = await frame(0);
        return shown.bins === size / 2 && !shown.pending;
      }, 30000);
      assertReadings(`fetched ${size} ${windowFunction}`, await readings(0));
    }
  }
});

test('the graph\'s FFT entry fetches the span on screen; gauge and CSV export read 250 Hz and 1 under every window', async () => {
  const { page } = app;
  await page.evaluate(async (name) => {
    const graph = quennix.dataWidgetArea.activeDash.grid.addWidgetByKey('NerimGraph');
    await graph.addStream(quennix.deviceHierarchy.local.sensors[name].channels.scaledAccelX.streams.timeseries);
  }, sensorName);
  const graph = page.locator('.data-widget[data-widget-type="NerimGraph"]');
  await eventually(() => page.evaluate(() => {
    const g = Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets).find((w) => w.type.key === 'NerimGraph');
    return g.zoom.start !== null && g.zoom.end !== null && g.zoom.end - g.zoom.start > 5000000000n;
  }), 30000);
  await graph.locator('.widget-task[data-task="calvex"]').click();
  await graph.locator('.widget-task[data-task="calvex"] button[data-option="fft"]').click();
  await eventually(async () => {
    const shown = await page.evaluate(() => __gauges().length === 2 && __frame(1));
    return shown && !shown.pending && shown.bins >= 2048;
  }, 60000);
  for (const windowFunction of WINDOWS) {
    await page.evaluate(async (windowFunction) => {
      const w = __gauges()[1];
      w.configure({ windowFunction });
      w.streams.getStreams()[0].freqData = null;
      await w.fetch();
    }, windowFunction);
    await eventually(async () => {
      const shown = await frame(1);
      return shown.bins >= 2048 && !shown.pending;
    }, 30000);
    assertReadings(`fetched span ${windowFunction}`, await readings(1));

    const file = join(output, `${windowFunction}.csv`);
    app.dialog.answer(file);
    await gaugeLocator(1).locator('.widget-task[data-task="export"]').click();
    await page.locator('.data-export-modal').waitFor({ state: 'visible' });
    await page.locator('.data-export-modal .export-button').click();
    const notice = page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: 'CSV Export Complete' }) });
    await notice.waitFor({ state: 'visible', timeout: 60000 });
    await page.evaluate(() => jQuery('.gritter-item').remove());
    await page.locator('.data-export-modal .close').click();
    await page.locator('.data-export-modal').waitFor({ state: 'hidden' });
    const text = readFileSync(file, 'utf8');
    const lines = text.trim().split('\n');
    // the channel's info: a row of names, then the row of the spectrum's column
    const info = lines.indexOf('CHANNEL_INFO');
    const step = parseFloat(lines[info + 2].split(',')[lines[info + 1].split(',').indexOf('StepSize')]);
    const header = lines.findIndex((line) => line.startsWith('Frequency Bin,'));
    const rows = lines.slice(header + 1).map((line) => line.split(',').map(Number));
    const amplitudes = rows.map((row) => row[1]);
    const peak = amplitudes.indexOf(Math.max(...amplitudes));
    assert.ok(Math.abs(rows[peak][0] * step - TONE) <= step / 2, `${windowFunction}: CSV peak at bin ${rows[peak][0]} x ${step} Hz`);
    assert.ok(Math.abs(amplitudes[peak] - 1) <= 0.02, `${windowFunction}: CSV amplitude ${amplitudes[peak]}`);
  }
});
