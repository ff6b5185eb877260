// Memory while a device streams every class at its highest rate and no screen shows its data: the short run of
// bench/page-memory.mjs. The page once queued every raw-byte push it could not keep up with, and its renderer
// grew by gigabytes within minutes; the program's own queues are bounded too.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { sharedApp } from '../support/app.mjs';
import { streamingDevice, memoryOf, megabytes, programPid } from '../../../bench/support/streaming.mjs';

let app;

before(async () => {
  app = await sharedApp();
});

after(async () => {
  await app?.finish();
});

const minute = 60000;

test('two minutes of a device streaming everything leave the page and the program flat', { timeout: 4 * minute },
     async () => {
       const pid = programPid(app.port);
       const device = await streamingDevice(app.page);
       try {
         const readings = [];
         const started = Date.now();
         for (const mark of [0.7, 1.35, 2]) {
           await new Promise((resolve) => setTimeout(resolve, Math.max(0, started + mark * minute - Date.now())));
           readings.push(memoryOf(pid));
         }
         const [, middle, last] = readings;
         const text = readings.map((r) => `program ${megabytes(r.program)} MB, renderer ${megabytes(r.renderer)} MB`);
         assert.ok(device.received() > 10 * 1024 * 1024, `the device sent only ${device.received()} bytes`);
         // Generous bounds: a page that queues what it cannot run grows several times over in one minute, and a
         // program that keeps what the page has not taken grows by the device's 6 MB a second. The program's
         // caches fill once, in a step of some tens of megabytes, somewhere in the first two minutes.
         assert.ok(last.renderer <= middle.renderer * 1.5, `the renderer grew: ${text.join('; ')}`);
         assert.ok(last.program <= middle.program + 128 * 1024 * 1024, `the program grew: ${text.join('; ')}`);
       } finally {
         await device.stop();
       }
     });
