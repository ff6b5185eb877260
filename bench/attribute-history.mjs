// The browser alone, without the program: a page with one watched element, whose attribute is set 3,000 times to
// 8 kB values over the debugging protocol, once by the protocol's DOM editing (DOM.setAttributeValue) and once by a
// function called on the element (Runtime.callFunctionOn, as the program sends live data). The first keeps every
// value in the DOM editing's undo history for as long as the page lives; the second keeps none. Printed: what the
// renderer's string buffers grew by in each way, from the browser's own memory dumps, and their ratio.
//
//   node bench/attribute-history.mjs          (QUENNIX_CHROMIUM names the browser, default "chromium")
import { chromium } from 'playwright-core';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';

const VALUES = 3000;
// The browser the program starts: QUENNIX_CHROMIUM, else "chromium" on the PATH.
const BROWSER = process.env.QUENNIX_CHROMIUM
  || process.env.PATH.split(delimiter).map((dir) => join(dir, 'chromium')).find((path) => existsSync(path));
const PAGE = '<div id="watched" hidden></div><script>window.seen = 0; new MutationObserver((records) => {'
  + ' window.seen += records.length; }).observe(document.getElementById("watched"), { attributes: true });</script>';

// The bytes of the renderers' string buffers, by process, from a memory dump.
async function buffers(browser) {
  const session = await browser.newBrowserCDPSession();
  const events = [];
  session.on('Tracing.dataCollected', (data) => events.push(...data.value));
  const complete = new Promise((resolve) => session.once('Tracing.tracingComplete', resolve));
  await session.send('Tracing.start', { transferMode: 'ReportEvents', traceConfig: {
    includedCategories: ['disabled-by-default-memory-infra'], excludedCategories: ['*'], memoryDumpConfig: { triggers: [] } } });
  await session.send('Tracing.requestMemoryDump', { deterministic: true, levelOfDetail: 'detailed' });
  await session.send('Tracing.end');
  await complete;
  await session.detach();
  const sizes = new Map();
  for (const event of events) {
    const size = event.ph === 'v' && event.args?.dumps?.allocators?.['partition_alloc/partitions/buffer']?.attrs?.size?.value;
    if (size) sizes.set(event.pid, parseInt(size, 16));
  }
  return sizes;
}

async function growth(way) {
  const profile = mkdtempSync(join(tmpdir(), 'quennix-attribute-'));
  const browser = await chromium.launch({
    executablePath: BROWSER, ignoreDefaultArgs: true,
    args: ['--remote-debugging-pipe', `--user-data-dir=${profile}`, '--headless', '--disable-gpu', '--no-sandbox',
           '--no-first-run', 'about:blank'] });
  try {
    const page = browser.contexts()[0]?.pages()[0] ?? await browser.newPage();
    await page.setContent(PAGE);
    const session = await page.context().newCDPSession(page);
    const { root } = await session.send('DOM.getDocument', { depth: 0 });
    const { nodeId } = await session.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#watched' });
    const { result } = await session.send('Runtime.evaluate', { expression: 'document.getElementById("watched")' });
    const before = await buffers(browser);
    const filler = 'x'.repeat(8000);
    for (let i = 0; i < VALUES; ++i) {
      const value = `[${i},"${filler}"]`;
      if (way === 'DOM.setAttributeValue') {
        await session.send(way, { nodeId, name: 'data-items', value });
      } else {
        await session.send(way, { objectId: result.objectId, arguments: [{ value }],
                                  functionDeclaration: 'function (value) { this.setAttribute("data-items", value); }' });
      }
    }
    const seen = await page.evaluate(() => window.seen);
    if (seen !== VALUES) throw new Error(`the page saw ${seen} of ${VALUES} values`);
    // What the page itself no longer holds goes first.
    await session.send('HeapProfiler.collectGarbage');
    const after = await buffers(browser);
    // The page's renderer is the one whose buffers changed most.
    return Math.max(...[...after].map(([pid, size]) => size - (before.get(pid) ?? 0)));
  } finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

const edited = await growth('DOM.setAttributeValue');
const called = await growth('Runtime.callFunctionOn');
const mb = (bytes) => (bytes / 1048576).toFixed(1);
console.log(`${VALUES} values of 8 kB: DOM.setAttributeValue kept ${mb(edited)} MB, Runtime.callFunctionOn ` +
            `${mb(called)} MB (ratio ${(edited / Math.max(called, 65536)).toFixed(0)})`);
