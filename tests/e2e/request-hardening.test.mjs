import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { within, limits } from './support/program.mjs';
import { sharedApp } from './support/app.mjs';

let program;

before(async () => (program = await sharedApp()));

after(() => program.finish());

// Bodies the browser reports with text the protocol's JSON could not carry (bytes that are not UTF-8) once
// made the whole message unreadable, and the request stayed paused for ever. Every one must be answered.
test('every request body is answered, whatever its bytes', { timeout: limits.test }, async () => {
  const statuses = await within(program.page.evaluate(async () => {
    // A fixed sequence of pseudo-random bytes, the same on every run.
    let seed = 12345;
    const random = (size) => {
      const bytes = new Uint8Array(size);
      for (let i = 0; i < size; ++i) {
        seed = (seed * 1103515245 + 12345) >>> 0;
        bytes[i] = seed >>> 24;
      }
      return bytes;
    };
    const bodies = [];
    for (let value = 0; value < 256; ++value) bodies.push(new Uint8Array([value]));
    bodies.push(new Uint8Array([0xed, 0xa0, 0x80]), new Uint8Array([0x41, 0xed, 0xb0, 0x80, 0x42]));
    bodies.push(random(64 * 1024), random(1024 * 1024), random(4 * 1024 * 1024));
    const answers = [];
    for (const body of bodies) {
      // documentReady takes no body: every one is refused, as JSON.
      const reply = await fetch('/Quennix/documentReady?version=1', { method: 'POST', body });
      answers.push(`${reply.status} ${JSON.parse(await reply.text()).errorcode}`);
    }
    return answers;
  }), limits.call * 3, 'the bodies');
  assert.equal(statuses.length, 256 + 2 + 3);
  assert.deepEqual([...new Set(statuses)], ['400 400-007']);
});

// A page of another origin in the program's browser once reached the API like the program's own pages.
test('a data: page in the program cannot change stored documents', { timeout: limits.test }, async () => {
  const { page } = program;
  const settings = async () => page.evaluate(async () => {
    const reply = await fetch('/Quennix/frontendSettings?version=1');
    const bytes = new Uint8Array(await reply.arrayBuffer());
    const length = (bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
    return new TextDecoder().decode(bytes.slice(4, 4 + length));
  });
  const before = await within(settings(), limits.call, 'reading the settings');
  const home = page.url();
  await page.goto(`data:text/html,<script>
    const text = new TextEncoder().encode('{"changed":"by a stranger"}');
    const body = new Uint8Array(4 + Math.ceil(text.length / 4) * 4);
    new DataView(body.buffer).setUint32(0, text.length);
    body.set(text, 4);
    fetch('${new URL(home).origin}/Quennix/frontendSettings?version=1', { method: 'POST', mode: 'no-cors', body })
      .then(() => { document.title = 'sent'; }, () => { document.title = 'failed'; });
  </script>`);
  await page.waitForFunction(() => document.title === 'sent' || document.title === 'failed', null,
                             { timeout: limits.call });
  await page.goto(home);
  // The program's own page stores its settings as it leaves; the stranger's document must not be what is stored.
  const after = JSON.parse(await within(settings(), limits.call, 'reading the settings again'));
  assert.equal(after.changed, undefined);
  assert.deepEqual(Object.fromEntries(Object.entries(after).filter(([key]) => key in JSON.parse(before))),
                   JSON.parse(before));
});
