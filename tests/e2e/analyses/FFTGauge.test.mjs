// The FFT gauge through the program: a simulated inertial device streams a 50 Hz tone at 1,000 Hz; a gauge from the
// add-widget pop-up draws its live spectrum, fetches the newest stored samples when set to fetch only, opens from
// the graph's "FFT" entry on the span on screen, exports that spectrum, and returns after a reload.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedApp } from '../support/app.mjs';
import { eventually } from '../support/program.mjs';
import { startSimulator } from '../support/devices.mjs';

let app;
let device;
let sensorName;
const output = mkdtempSync(join(tmpdir(), 'quennix-fft-'));

before(async () => {
  device = await startSimulator(['inertial', '--tcp', '0', '--model', 'model_opx_kt5_25', '--stream', '0x80:0x04/1',
                                 '--tone', '50']);
  app = await sharedApp();
  sensorName = await app.page.evaluate(async (port) => {
    const added = await quennix.deviceHierarchy.local.api_connectIpDevice('127.0.0.1', port);
    return added.name;
  }, Number(device.address));
  await eventually(() => app.page.evaluate((name) => {
    const sensor = quennix.deviceHierarchy.local.sensors[name];
    return Boolean(sensor && sensor.channels.scaledAccelX);
  }, sensorName), 60000);
});

after(async () => {
  await app?.finish();
  device?.stop();
  rmSync(output, { recursive: true, force: true });
});

function installHelpers() {
  return app.page.evaluate(() => {
    window.__widgets = (key) => Object.values(quennix.dataWidgetArea.activeDash.grid.dataWidgets)
      .filter((w) => w.type && w.type.key === key);
    // The spectrum of the gauge's first stream: bins, the peak bin, the axis' top frequency, the fetch state.
    window.__spectrum = (w) => {
      const [s] = w.streams.getStreams();
      if (!s || !s.freqData) {
        return null;
      }
      let peak = 0;
      for (let k = 1; k < s.binCount; ++k) {
        if (s.amplitude(k) > s.amplitude(peak)) {
          peak = k;
        }
      }
      return { bins: s.binCount, peak, maxFreq: w.streams.maxFreq(), pending: s.typeChunked.pending,
               samples: s.typeChunked.samples, stride: s.freqData.length / s.binCount,
               binOfPeak: s.freqData[peak * 4 + 3] };
    };
    // Where the drawn spectrum reaches highest, as a fraction of the graph's width: the topmost pixels of the
    // first stream's colour (red, 191, 64, 64), read back in the frame that drew them.
    window.__drawnPeak = (w) => {
      w.drawScene();
      const gl = w.gl;
      const W = w.width;
      const H = w.height;
      const px = new Uint8Array(W * H * 4);
      gl.readPixels(0, 0, W, H, gl.RGBA, gl.UNSIGNED_BYTE, px);
      for (let y = FFTGauge.TOP; y < H - FFTGauge.BOTTOM; ++y) {
        const xs = [];
        for (let x = FFTGauge.LEFT; x < W - FFTGauge.RIGHT; ++x) {
          const i = ((H - 1 - y) * W + x) * 4;
          if (px[i] - Math.max(px[i + 1], px[i + 2]) > 40) {
            xs.push(x);
          }
        }
        if (xs.length > 0) {
          return ((xs[0] + xs[xs.length - 1]) / 2 - FFTGauge.LEFT) / w.graphWidth;
        }
      }
      return null;
    };
  });
}

const spectrum = (key = 'FFTGauge', i = 0) => app.page.evaluate(({ key, i }) => {
  const w = __widgets(key)[i];
  return w ? __spectrum(w) : null;
}, { key, i });

test('a live gauge from the pop-up: a Hann spectrum of 1,024 bins highest at 50 Hz, drawn at a tenth of the axis', async () => {
  const { page } = app;
  await page.click('#data-link', { noWaitAfter: true });
  await page.locator('#dashboard_content').waitFor({ state: 'visible' });
  await installHelpers();
  await page.click('#addWidgetBtn');
  await page.locator('.data-widget-selector .widget-selector-item[data-widget-type="FFTGauge"]').click();
  await page.locator('.data-widget[data-widget-type="FFTGauge"]').waitFor({ state: 'visible' });
  await page.evaluate(() => __widgets('FFTGauge')[0].configure({ fftSize: 2048, windowFunction: 'hann', showLegend: false }));
  await page.locator('#channel-selector li.tree-node').first().waitFor({ state: 'attached' });
  await page.evaluate((key) => jQuery('#channel-selector li.tree-node').filter((i, n) => n.getAttribute('data-key') === key)
    .children('.tree-line').children('.tree-title').trigger('click'), `local${sensorName}scaledAccelX`);
  // The ring fills within about two seconds; until then its zeros pull the spectrum's peak down.
  await eventually(async () => {
    const s = await spectrum();
    return s && s.bins === 1024 && s.maxFreq === 500 && Math.abs(s.peak - 102.4) <= 1;
  }, 30000);
  const live = await spectrum();
  assert.deepEqual([live.stride, live.binOfPeak], [4, live.peak], 'four floats a bin, the last its number');
  const drawn = await page.evaluate(() => __drawnPeak(__widgets('FFTGauge')[0]));
  assert.ok(drawn !== null && Math.abs(drawn - 0.1) <= 0.01, `drawn highest at ${drawn} of the 500 Hz axis`);
});

test('set to fetch only with FFT size 4,096 it fetches the newest 4,096 samples: 2,048 bins with the same peak', async () => {
  const { page } = app;
  // More than 4,096 samples stored first.
  await eventually(() => page.evaluate(async () => {
    const [object] = __widgets('FFTGauge')[0].streams.getStreams();
    const [partition] = Array.from(await object.stream.api_getPartitionInfo());
    return new NerimTimestamp(partition.endTime).sum - new NerimTimestamp(partition.startTime).sum > 5e9;
  }), 30000);
  await page.evaluate(() => {
    const w = __widgets('FFTGauge')[0];
    w.setFetchOnly(true, 4096);
    w.fetch();
  });
  await eventually(async () => {
    const s = await spectrum();
    return s && s.bins === 2048 && !s.pending;
  }, 30000);
  const fetched = await spectrum();
  assert.ok(Math.abs(fetched.peak - 204.8) <= 1, `peak bin ${fetched.peak}`);
  assert.equal(fetched.samples, 4096);
  assert.equal(fetched.maxFreq, 500);
  assert.equal(await page.locator('.data-widget[data-widget-type="FFTGauge"] .widget-task[data-task="export"]').isVisible(),
               true, 'a fetch-only gauge exports');
});

test('the graph\'s FFT entry opens a fetch-only gauge on the zoom range; its Hann export peaks in the row of 50 Hz', async () => {
  const { page } = app;
  const graphed = await page.evaluate(async (name) => {
    const grid = quennix.dataWidgetArea.activeDash.grid;
    const graph = grid.addWidgetByKey('NerimGraph');
    await graph.addStream(quennix.deviceHierarchy.local.sensors[name].channels.scaledAccelX.streams.timeseries);
    return __widgets('NerimGraph').length;
  }, sensorName);
  assert.equal(graphed, 1);
  await eventually(() => page.evaluate(() => {
    const g = __widgets('NerimGraph')[0];
    return g.zoom.start !== null && g.zoom.end !== null && g.zoom.end - g.zoom.start > 3000000000n;
  }), 30000);
  const graph = page.locator('.data-widget[data-widget-type="NerimGraph"]');
  await graph.locator('.widget-task[data-task="calvex"]').click();
  await graph.locator('.widget-task[data-task="calvex"] button[data-option="fft"]').click();
  await eventually(async () => {
    const s = await spectrum('FFTGauge', 1);
    return s && !s.pending && s.bins > 1024;
  }, 60000);
  const opened = await page.evaluate(() => {
    const g = __widgets('NerimGraph')[0];
    const w = __widgets('FFTGauge')[1];
    const ns = (t) => String((BigInt(t.msw) << 32n) | BigInt(t.lsw));
    const range = g.xAxisRange();
    return { fetchOnly: w.isFetchOnly(), frozen: w.channelsAreFrozen, available: (w.getAvailableChannels() || []).length,
             boxFrozen: w.streams.timeBox.freezeTimeBoxOn, start: ns(w.streams.timeBox.start),
             end: ns(w.streams.timeBox.end), zoomStart: ns(range.start), streams: w.streams.count };
  });
  assert.deepEqual({ ...opened, start: undefined, end: undefined, zoomStart: undefined },
                   { fetchOnly: true, frozen: true, available: 1, boxFrozen: true, streams: 1, start: undefined,
                     end: undefined, zoomStart: undefined });
  assert.ok(BigInt(opened.end) > BigInt(opened.start));
  const s = await spectrum('FFTGauge', 1);
  assert.ok(Math.abs(s.peak / s.bins - 0.1) < 0.002, `peak ${s.peak} of ${s.bins} bins`);

  const file = join(output, 'fft.csv');
  app.dialog.answer(file);
  await page.evaluate(() => __widgets('FFTGauge')[1].configure({ windowFunction: 'hann' }));
  const gauge = page.locator('.data-widget[data-widget-type="FFTGauge"]').nth(1);
  await gauge.locator('.widget-task[data-task="export"]').click();
  await page.locator('.data-export-modal').waitFor({ state: 'visible' });
  assert.equal(await page.evaluate(() => __widgets('FFTGauge')[1].exportModal.exportFunction),
               await page.evaluate(() => DataExportModal.ExportFunction.FFT_HANN));
  await page.locator('.data-export-modal .export-button').click();
  const notice = page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: 'CSV Export Complete' }) });
  await notice.waitFor({ state: 'visible', timeout: 60000 });
  const lines = readFileSync(file, 'utf8').trim().split('\n');
  const header = lines.findIndex((line) => line.startsWith('Frequency Bin,'));
  assert.ok(header > 0, 'a data header');
  const rows = lines.slice(header + 1).map((line) => line.split(',').map(Number));
  const amplitudes = rows.map((row) => row[1]);
  const peak = rows[amplitudes.indexOf(Math.max(...amplitudes))][0];
  // bin k of M bins lies at k / M of the 500 Hz axis
  assert.ok(Math.abs(peak - rows.length / 10) <= 1, `largest in bin ${peak} of ${rows.length}`);
});

test('after a save and a reload the gauge returns with its settings and its channel', async () => {
  const { page } = app;
  const saved = await page.evaluate(async () => {
    const w = __widgets('FFTGauge')[0];
    w.setFetchOnly(false);
    w.configure({ fftSize: 1024, windowFunction: 'boxcar', logScale: true });
    quennix.cancelPendingSaves();
    await quennix.api_setDashboardState();
    return w.getStreams().map((stream) => stream.globalId);
  });
  await app.reload();
  await page.click('#data-link', { noWaitAfter: true });
  await installHelpers();
  await eventually(() => page.evaluate(() => __widgets('FFTGauge').length === 2 &&
                                             __widgets('FFTGauge')[0].streams.count === 1), 30000);
  const restored = await page.evaluate(() => {
    const w = __widgets('FFTGauge')[0];
    const other = __widgets('FFTGauge')[1];
    return { config: { fftSize: w.config.fftSize, windowFunction: w.config.windowFunction, logScale: w.config.logScale,
                       method: w.config.method },
             streams: w.getStreams().map((stream) => stream.globalId),
             other: { fetchOnly: other.isFetchOnly(), frozen: other.channelsAreFrozen,
                      boxFrozen: other.streams.timeBox.freezeTimeBoxOn } };
  });
  assert.deepEqual(restored, { config: { fftSize: 1024, windowFunction: 'boxcar', logScale: true, method: false },
                               streams: saved, other: { fetchOnly: true, frozen: true, boxFrozen: true } });
  await eventually(async () => {
    const s = await spectrum();
    return s && s.bins === 512 && Math.abs(s.peak - 51.2) <= 1;
  }, 30000);
});
