// Time-series graph speed through the program in its headless Chromium, each ratio measured in one run:
//  - render: the frame time of a graph showing a 1,000,000-point recording whole beside uPlot drawing the same
//    points on a canvas of the same size, 1,200 x 400 px, in turns; each frame timed until its pixels can be read
//    back; medians of 50 frames after warm-up. Both redraw from what they kept: the graph from its reduced
//    records on the GPU, uPlot by stroking its kept path again. uPlot rebuilding its path from the points is
//    printed beside. Goal: the graph at least 2 times faster.
//  - history: the graph worker's fetch of a 2,000-bin window (width 1,000, whole span) of a 10^8-point recording
//    beside the same of a 10^6-point one, in turns, medians. Goal: at most 1.5.
//    QUENNIX_BENCH_LARGE_POINTS sets the larger recording's size for shorter trial runs.
//  - live: ten channels at 1 kHz from the simulator into one graph for 60 s: the worst frame after the first 5 s
//    (goal: none over 50 ms), the page's heap after 60 s over that after 10 s, both after a collection (goal:
//    at most 1.2), the pushed points missing from the buffers (goal: none) and the view buffers' sizes (fixed).
// Prints "RESULT render <graph ms> <uPlot ms> <uPlot/graph>", "RESULT history <large ms> <small ms> <large/small>"
// and "RESULT live <worst frame ms> <heap ratio> <points missing>".
//
//   node bench/graph.mjs [render] [history] [live]   (none: all; QUENNIX_BINARY_DIR names the build folder)
//
// The recordings are written before the program starts by bench/support/GraphRecording.cpp, through the storage
// classes, into the data repository of the program's user folders.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startProgram, userFolders, eventually, binary } from '../tests/e2e/support/program.mjs';
import { waitForStartup } from '../tests/e2e/support/app.mjs';
import { startSimulator } from '../tests/e2e/support/devices.mjs';

const GOALS = ['render', 'history', 'live'];
const asked = process.argv.slice(2).filter((name) => GOALS.includes(name));
const goals = asked.length > 0 ? asked : GOALS;
const source = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const buildDir = process.env.QUENNIX_BINARY_DIR ?? 'build';
const generator = join(buildDir, 'bench', 'graph_recording');
const SMALL_POINTS = 1000000;
const largePoints = Number(process.env.QUENNIX_BENCH_LARGE_POINTS || 1e8);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The page's graphs, and a graph of its own with the given streams; resolves once every stream has its history.
// `idle`: no fetch pending either (live data start refetches at any time, so not for them).
async function newGraph(page, streamsOf, idle = true) {
  await page.click('#data-link');
  await page.locator('#dashboard_content').waitFor({ state: 'visible' });
  await page.evaluate((body) => {
    const grid = quennix.dataWidgetArea.activeDash.grid;
    const w = grid.addWidgetByKey('NerimGraph');
    for (const stream of new Function(`return (${body})`)()()) w.addStream(stream);
    window.__benchGraph = w;
  }, streamsOf.toString());
  const ready = () => page.evaluate((idle) => {
    const w = window.__benchGraph;
    const objects = w.graphStreams.getStreams();
    return objects.length > 0 && objects.every((s) => s.overview.hasData && s.zoom.hasData && !(idle && s.fetchPending)) &&
      w.over.start !== null;
  }, idle);
  await eventually(ready, 300000).catch(async (error) => {
    const streams = await page.evaluate(() => window.__benchGraph.graphStreams.getStreams()
      .map((s) => [s.overview.hasData, s.zoom.hasData, s.fetchPending]));
    throw new Error(`${error.message}: the graph's streams (overview, zoom, fetch pending) ${JSON.stringify(streams)}`);
  });
}

function removeGraph(page) {
  return page.evaluate(() => {
    const w = window.__benchGraph;
    quennix.dataWidgetArea.activeDash.grid.removeWidget(w.index);
    window.__benchGraph = null;
  });
}

async function render(page, sensor) {
  await newGraph(page, `() => [quennix.deviceHierarchy.local.sensors[${JSON.stringify(sensor)}].channels.small.streams.timeseries]`);
  await page.addScriptTag({ path: join(source, 'node_modules', 'uplot', 'dist', 'uPlot.iife.min.js') });
  await page.addStyleTag({ path: join(source, 'node_modules', 'uplot', 'dist', 'uPlot.min.css') });
  const result = await page.evaluate(async (points) => {
    const w = window.__benchGraph;
    // both canvases 1,200 x 400 CSS pixels
    w.container[0].style.cssText += '; position: fixed; left: 0; top: 0; width: 1200px; height: 400px; z-index: 99999;';
    w.resize();
    w.drawScene();
    const gl = w.gl;
    const pixel = new Uint8Array(4);
    const graphFrame = () => {
      const t0 = performance.now();
      w.drawScene();
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
      return performance.now() - t0;
    };
    // The recording's points as the generator wrote them: 1 kHz, float values, ending at the recording's end.
    const xs = new Float64Array(points);
    const ys = new Float64Array(points);
    const end = Number(w.over.end) / 1e9;
    for (let i = 0; i < points; ++i) {
      xs[i] = end - (points - 1 - i) / 1000;
      ys[i] = Math.fround(Math.sin(i * 0.0007) * 10 + Math.sin(i * 0.31) + (i % 97) * 0.01);
    }
    const holder = document.createElement('div');
    holder.style.cssText = 'position: fixed; left: 0; top: 0; z-index: 100000; background: #fff;';
    document.body.appendChild(holder);
    let drawn = null;
    const ratio = window.devicePixelRatio || 1;
    const plot = new uPlot({
      width: w.width / ratio, height: w.height / ratio, legend: { show: false }, cursor: { show: false },
      scales: { x: { time: true } }, series: [{}, { stroke: 'rgb(191, 64, 64)', width: 1 }],
      hooks: { draw: [() => drawn?.()] },
    }, [xs, ys], holder);
    const context = plot.ctx;
    // uPlot keeps the decimated path of its last draw: "rebuild" draws the points anew (as a frame of new data
    // or a new span must), "cached" strokes the kept path again.
    const plotFrame = (rebuild) => new Promise((done) => {
      const t0 = performance.now();
      drawn = () => {
        drawn = null;
        context.getImageData(0, 0, 1, 1);
        done(performance.now() - t0);
      };
      if (rebuild) {
        for (const series of plot.series) series._paths = null;
      }
      plot.redraw(false, false);
    });
    for (let i = 0; i < 10; ++i) {
      graphFrame();
      await plotFrame(true);
      await plotFrame(false);
    }
    const graph = [];
    const reference = [];
    const cached = [];
    for (let i = 0; i < 50; ++i) {
      graph.push(graphFrame());
      reference.push(await plotFrame(true));
      cached.push(await plotFrame(false));
    }
    plot.destroy();
    holder.remove();
    const records = w.graphStreams.getStreams().map((s) => [s.overview.count, s.zoom.count]);
    const sorted = (list) => list.slice().sort((a, b) => a - b);
    return { graph: sorted(graph)[25], rebuilt: sorted(reference)[25], cached: sorted(cached)[25],
             size: [w.width, w.height], records,
             webGl: w.webGlNum };
  }, SMALL_POINTS);
  await removeGraph(page);
  console.log(`render: ${result.size.join(' x ')} px, WebGL ${result.webGl}, records (overview, zoom) ` +
              `${JSON.stringify(result.records)}; uPlot rebuilding its path from the points ${result.rebuilt.toFixed(3)} ms`);
  console.log(`RESULT render ${result.graph.toFixed(3)} ${result.cached.toFixed(3)} ` +
              `${(result.cached / result.graph).toFixed(2)}`);
}

async function history(page, sensor, rounds = 9) {
  await newGraph(page, `() => [quennix.deviceHierarchy.local.sensors[${JSON.stringify(sensor)}].channels.small.streams.timeseries]`);
  const result = await page.evaluate(async ({ sensor, rounds }) => {
    const w = window.__benchGraph;
    const channels = quennix.deviceHierarchy.local.sensors[sensor].channels;
    const objects = {};
    const bytes = {};
    for (const name of ['large', 'small']) {
      objects[name] = w.createStreamObject(channels[name].streams.timeseries);
      bytes[name] = await objects[name].partitions();
    }
    const worker = TimeSeriesWidgetStream.makeWorker(`Scripts/ui/dashboard/widgets/TimeSeriesWorker${objects.small.variant}.js`);
    const fetchOnce = (name) => new Promise((done, fail) => {
      const object = objects[name];
      const message = object.request(bytes[name], object.startTime, object.endTime);
      message.width = 1000;
      const t0 = performance.now();
      worker.onmessage = (event) => {
        if (event.data.result === 'complete') {
          done({ ms: performance.now() - t0, records: event.data.index, failed: event.data.failed });
        } else if (event.data.result === 'failed') {
          fail(new Error(event.data.message));
        }
      };
      worker.postMessage(message, [message.partitionsArrayBuffer, message.buffer]);
    });
    await fetchOnce('large');
    await fetchOnce('small');
    const times = { large: [], small: [] };
    const seen = {};
    for (let i = 0; i < rounds; ++i) {
      for (const name of ['large', 'small']) {
        const run = await fetchOnce(name);
        times[name].push(run.ms);
        seen[name] = { records: run.records, failed: run.failed };
      }
    }
    worker.terminate();
    for (const object of Object.values(objects)) object.terminate();
    const sorted = (list) => list.slice().sort((a, b) => a - b);
    return { large: sorted(times.large)[rounds >> 1], small: sorted(times.small)[rounds >> 1], seen };
  }, { sensor, rounds });
  await removeGraph(page);
  console.log(`history: ${largePoints} and ${SMALL_POINTS} points; records and failed blocks ${JSON.stringify(result.seen)}`);
  console.log(`RESULT history ${result.large.toFixed(3)} ${result.small.toFixed(3)} ${(result.large / result.small).toFixed(2)}`);
}

async function live(page, seconds = 60) {
  const device = await startSimulator(['inertial', '--tcp', '0', '--model', 'model_opx_kt5_25',
                                       '--stream', '0x80:0x04/1+0x05/1+0x06/1+0x17/1']);
  try {
    const sensor = await page.evaluate(async (port) => {
      const added = await quennix.deviceHierarchy.local.api_connectIpDevice('127.0.0.1', port);
      return added.name;
    }, Number(device.address));
    const channelsOf = `() => Object.values(quennix.deviceHierarchy.local.sensors[${JSON.stringify(sensor)}]?.channels ?? {})
      .map((c) => c.streams && c.streams.timeseries).filter(Boolean)`;
    await eventually(() => page.evaluate((body) => new Function(`return (${body})`)()().length >= 10, channelsOf), 60000);
    console.log(`live: ${sensor} streams ten channels`);
    // Pushed points are kept in arrays made before the first heap reading, so that they do not grow the heap.
    await page.evaluate(() => {
      const proto = TimeSeriesWidgetStream.prototype;
      const capacity = 400000;
      const track = (object) => {
        if (!object.__bench) {
          object.__bench = { hi: new Uint32Array(capacity), lo: new Uint32Array(capacity), n: 0, overflow: 0,
                             fetchedLast: null };
        }
        return object.__bench;
      };
      const jsonHandler = proto.jsonHandler;
      proto.jsonHandler = function (json, interval) {
        const t = track(this);
        for (const point of json) {
          if (t.n === capacity) {
            t.overflow += 1;
            continue;
          }
          const ns = TimeSeriesFetch.toBigInt(point.timestamp);
          t.hi[t.n] = Number(ns >> 32n);
          t.lo[t.n] = Number(ns & 0xffffffffn);
          t.n += 1;
        }
        return jsonHandler.call(this, json, interval);
      };
      const onOverview = proto.onOverview;
      proto.onOverview = function (data, bytes, resolve) {
        if (data.result === 'complete' && data.index > 0) {
          const views = this.viewsOf({ buffer: data.buffer });
          track(this).fetchedLast = this.layout.timestampAt(views, this.variant === 1 ? data.index : data.index - 1);
        }
        return onOverview.call(this, data, bytes, resolve);
      };
      window.__benchFrames = new Float64Array(1 << 16);
      window.__benchFrameCount = 0;
    });
    const started = Date.now();
    await newGraph(page, channelsOf, false);
    console.log(`live: the graph has data of every channel after ${((Date.now() - started) / 1000).toFixed(0)} s`);
    await page.evaluate(() => {
      const w = window.__benchGraph;
      const drawScene = w.drawScene.bind(w);
      const pixel = new Uint8Array(4);
      w.drawScene = () => {
        const t0 = performance.now();
        drawScene();
        w.gl.readPixels(0, 0, 1, 1, w.gl.RGBA, w.gl.UNSIGNED_BYTE, pixel);
        if (window.__benchFrameCount < window.__benchFrames.length / 2) {
          window.__benchFrames[2 * window.__benchFrameCount] = t0;
          window.__benchFrames[2 * window.__benchFrameCount + 1] = performance.now() - t0;
          window.__benchFrameCount += 1;
        }
      };
      window.__benchStarted = performance.now();
      window.__benchPauses = [];
    });
    const cdp = await page.context().newCDPSession(page);
    // The collections the bench forces stop the page; the gaps they make are left out below.
    const heap = async () => {
      await page.evaluate(() => window.__benchPauses.push(performance.now()));
      await cdp.send('HeapProfiler.collectGarbage');
      const used = (await cdp.send('Runtime.getHeapUsage')).usedSize;
      await page.evaluate(() => window.__benchPauses.push(performance.now()));
      return used;
    };
    const until = (ms) => new Promise((done) => setTimeout(done, Math.max(0, started + ms - Date.now())));
    await until(10000);
    const heap10 = await heap();
    await until(seconds * 1000);
    const heapEnd = await heap();
    console.log('live: measured; counting the points');
    const result = await page.evaluate(() => {
      const w = window.__benchGraph;
      let worst = 0;
      let frames = 0;
      let gap = 0;
      const times = [];
      for (let i = 0; i < window.__benchFrameCount; ++i) {
        if (window.__benchFrames[2 * i] - window.__benchStarted > 5000) {
          worst = Math.max(worst, window.__benchFrames[2 * i + 1]);
          times.push(window.__benchFrames[2 * i + 1]);
          const from = window.__benchFrames[2 * i - 2];
          const to = window.__benchFrames[2 * i];
          const paused = window.__benchPauses.some((t, k) => k % 2 === 0 && t < to && window.__benchPauses[k + 1] > from);
          if (frames > 0 && !paused) gap = Math.max(gap, to - from);
          frames += 1;
        }
      }
      times.sort((a, b) => a - b);
      const medianFrame = times.length > 0 ? times[Math.floor(times.length / 2)] : 0;
      let missing = 0;
      let overflow = 0;
      let pushed = 0;
      const sizes = new Set();
      const gl = w.gl;
      for (const object of w.graphStreams.getStreams()) {
        const t = object.__bench || { n: 0, overflow: 0, fetchedLast: null };
        overflow += t.overflow;
        pushed += t.n;
        const held = new Set();
        const count = object.pointCount(object.overview);
        for (let k = 0; k < count; ++k) held.add(object.timestampAt(object.overview, k));
        for (let i = 0; i < t.n; ++i) {
          const ns = (BigInt(t.hi[i]) << 32n) | BigInt(t.lo[i]);
          if ((t.fetchedLast === null || ns > t.fetchedLast) && !held.has(ns)) missing += 1;
        }
        for (const view of [object.overview, object.zoom]) {
          gl.bindBuffer(gl.ARRAY_BUFFER, view.glBuffer);
          sizes.add(`${view.buffer.byteLength}/${gl.getBufferParameter(gl.ARRAY_BUFFER, gl.BUFFER_SIZE)}`);
        }
      }
      return { worst, medianFrame, gap, frames, missing, overflow, pushed, sizes: [...sizes], streams: w.graphStreams.count };
    });
    await cdp.detach();
    await removeGraph(page);
    // A stalled main thread shows as a long gap between frames more than as a long frame.
    console.log(`live: frame median ${result.medianFrame.toFixed(1)} ms, longest gap between frames ` +
                `${result.gap.toFixed(1)} ms`);
    console.log(`live: ${result.streams} streams, ${result.frames} frames after 5 s, ${result.pushed} points pushed ` +
                `(${result.overflow} beyond the tally), heap ${(heap10 / 1048576).toFixed(1)} MB at 10 s, ` +
                `${(heapEnd / 1048576).toFixed(1)} MB at ${seconds} s; view buffer bytes (CPU/GPU): ${result.sizes.join(', ')}`);
    console.log(`RESULT live ${result.worst.toFixed(1)} ${(heapEnd / heap10).toFixed(3)} ${result.missing}`);
  } finally {
    await device.stop();
  }
}

async function main() {
  if (!existsSync(binary)) {
    console.log(`graph: ${binary} is not built; nothing measured.`);
    return;
  }
  const root = mkdtempSync(join(tmpdir(), 'quennix-bench-graph-'));
  let sensor = null;
  if (goals.includes('render') || goals.includes('history')) {
    const recordings = ['small', String(SMALL_POINTS)];
    if (goals.includes('history')) recordings.push('large', String(largePoints));
    const t0 = Date.now();
    sensor = execFileSync(generator, recordings, { env: userFolders(root), encoding: 'utf8', maxBuffer: 1 << 24 })
      .trim().split('\n').pop();
    console.log(`graph: recordings ${recordings.join(' ')} written in ${((Date.now() - t0) / 1000).toFixed(0)} s`);
  }
  const program = await startProgram({ root, lifetime: 30 * 60000 });
  try {
    await waitForStartup(program.page, 120000);
    if (sensor !== null) {
      await eventually(() => program.page.evaluate((name) => {
        const found = quennix.deviceHierarchy.local.sensors[name];
        return Boolean(found && found.channels.small && found.channels.small.streams.timeseries);
      }, sensor), 60000);
    }
    if (goals.includes('render')) await render(program.page, sensor);
    if (goals.includes('history')) await history(program.page, sensor);
    if (goals.includes('live')) await live(program.page);
  } finally {
    await program.stop();
    program.cleanUp();
  }
}

await main();
