// The stored records of a channel's time series, read in the page from the level route as the graph's history
// fetch reads them, and the rows its CSV export writes.
import { readFileSync } from 'node:fs';

// The level-1 records of the time series of `channel` of the sensor `sensor` between two times (nanoseconds as
// text, both included), each once, as [time as text, value]. The partition is the first of a hertz rate, or the
// one of `rate` hertz; of transmitted data, or of downloaded ones when `logged` (none: no records).
export function levelRecords(page, { sensor, channel, start, end, rate = null, logged = false }) {
  return page.evaluate(async ({ sensor, channel, start, end, rate, logged }) => {
    const stream = quennix.deviceHierarchy.local.sensors[sensor].channels[channel].streams.timeseries;
    const partitions = [...await stream.api_getPartitionInfo()];
    const partition = partitions.find((p) => p.rateType === 'hertz' && (rate === null || p.rate === rate) &&
      (p.partitionType === QN.SampleRatePartitionType.logged) === logged);
    if (!partition) return [];
    const layout = { 1: [12, 'getFloat32'], 3: [16, 'getFloat32'], 2: [16, 'getFloat64'], 4: [20, 'getFloat64'],
                     5: [12, 'getUint32'], 6: [16, 'getUint32'] }[partition.format];
    const [size, read] = layout;
    const records = [];
    // A level-1 block holds binSize sample intervals (microseconds).
    const blockSpan = BigInt(Math.round(1e6 / partition.rate) * partition.binSize) * 1000n;
    for (let block = (BigInt(start) / blockSpan) * blockSpan; block <= BigInt(end); block += blockSpan) {
      const url = `${stream.baseUrl()}/partitions/${logged ? 'l-' : ''}${partition.rate}-hertz/data/L1/` +
        `${String(block / 1000n).padStart(17, '0')}/?version=${partition.format}`;
      const reply = new Uint8Array(await (await fetch(url)).arrayBuffer());
      const view = new DataView(reply.buffer);
      for (let at = 0; at + size <= reply.length; at += size) {
        const time = (BigInt(view.getUint32(at)) << 32n) + BigInt(view.getUint32(at + 4));
        // A block may open with the last record of the block before it.
        const seen = records.length > 0 && time <= BigInt(records.at(-1)[0]);
        if (!seen && time >= BigInt(start) && time <= BigInt(end)) records.push([String(time), view[read](at + 8)]);
      }
    }
    return records;
  }, { sensor, channel, start: String(start), end: String(end), rate, logged });
}

// The rows of a CSV export of the channel's time series from `start` to `end` (nanoseconds as text; both null: the
// whole stored range), made with the export dialog in Unix time and written to `file` through the save dialog's
// stand-in: [time as text, value] each.
export async function exportedRows(app, { sensor, channel, start = null, end = null }, file) {
  app.dialog.answer(file);
  await app.page.evaluate(async ({ sensor, channel, start, end }) => {
    const stream = quennix.deviceHierarchy.local.sensors[sensor].channels[channel].streams.timeseries;
    const at = (text) => new NerimTimestamp({ msw: Number(BigInt(text) >> 32n), lsw: Number(BigInt(text) & 0xffffffffn) });
    const partitions = start === null ? [...await stream.api_getPartitionInfo()] : [];
    const from = start === null ? partitions.map((p) => p.startTime).reduce((a, b) => (a.lt(b) ? a : b)) : at(start);
    const to = end === null ? partitions.map((p) => p.endTime).reduce((a, b) => (a.gt(b) ? a : b)) : at(end);
    window.__exportDialog = new DataExportModal([stream], from, to, { timeFormat: 'Unix' });
    window.__exportDialog.show();
  }, { sensor, channel, start, end });
  const { page } = app;
  await page.locator('.data-export-modal .export-button').click();
  const done = page.locator('.gritter-item', { has: page.locator('.gritter-title', { hasText: 'CSV Export Complete' }) });
  await done.last().waitFor({ state: 'visible', timeout: 60000 });
  await page.locator('.data-export-modal button', { hasText: /^Done$/ }).click();
  await page.locator('.data-export-modal').waitFor({ state: 'detached' });
  await page.locator('.modal-backdrop').waitFor({ state: 'detached' });
  const lines = readFileSync(file, 'utf8').trim().split('\n');
  const header = lines.findIndex((line) => line.startsWith('Time,'));
  return lines.slice(header + 1).map((line) => line.split(',')).map(([time, value]) => [time, Number(value)]);
}
