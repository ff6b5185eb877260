// The stored records of a channel's time series, read in the page from the level route as the graph's history
// fetch reads them.

// The level-1 records of the time series of `channel` of the sensor `sensor` between two times (nanoseconds as
// text, both included), each once, as [time as text, value]. The partition is the first of a hertz rate, or the
// one of `rate` hertz.
export function levelRecords(page, { sensor, channel, start, end, rate = null }) {
  return page.evaluate(async ({ sensor, channel, start, end, rate }) => {
    const stream = quennix.deviceHierarchy.local.sensors[sensor].channels[channel].streams.timeseries;
    const partitions = [...await stream.api_getPartitionInfo()];
    const partition = partitions.find((p) => p.rateType === 'hertz' && (rate === null || p.rate === rate));
    const layout = { 1: [12, 'getFloat32'], 3: [16, 'getFloat32'], 2: [16, 'getFloat64'], 4: [20, 'getFloat64'],
                     5: [12, 'getUint32'], 6: [16, 'getUint32'] }[partition.format];
    const [size, read] = layout;
    const records = [];
    // A level-1 block holds binSize sample intervals (microseconds).
    const blockSpan = BigInt(Math.round(1e6 / partition.rate) * partition.binSize) * 1000n;
    for (let block = (BigInt(start) / blockSpan) * blockSpan; block <= BigInt(end); block += blockSpan) {
      const url = `${stream.baseUrl()}/partitions/${partition.rate}-hertz/data/L1/` +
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
  }, { sensor, channel, start: String(start), end: String(end), rate });
}
