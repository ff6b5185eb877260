import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { within, limits } from './support/program.mjs';
import { sharedApp } from './support/app.mjs';

let program;

before(async () => (program = await sharedApp()));

after(() => program.finish());

// The program's own process (not the browser's) of a run, found by its debugging port.
function programPid(port) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const args = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
      if (args[0].endsWith('/quennix') && args.includes(`--remote-debugging-port=${port}`)) return entry;
    } catch { /* the process ended meanwhile */ }
  }
  throw new Error('the program has no process');
}

const residentKb = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);

// A 200 MB body once kept the program reading for over a minute while it grew to 2 GB, and the page got no
// answer. A body too long for the program to carry is answered with a JSON error from the head of the
// request, the rest left unread. The browser builds the whole request before the program sees its first
// byte, which takes it seconds per ten megabytes, so the body here is just long enough to be dropped.
test('a body far over its route\'s limit is answered at once, without the program growing', { timeout: limits.test }, async () => {
  const pid = programPid(program.port);
  // The same requests with a short body first, so that what the program loads for them and for its page
  // anyway is in `before`, and only the long body's cost is measured. The browser's own fetch: the test
  // recorder would copy each body into the page.
  await within(program.page.evaluate(async () => {
    for (const route of ['dashboardState', 'noSuchRoute'])
      await window.__qnFetch(`/Quennix/${route}?version=1`, { method: 'POST', body: new Uint8Array(16).fill(0x41) });
  }), limits.call * 3, 'the short bodies');
  const before = residentKb(pid);
  const replies = await within(program.page.evaluate(async () => {
    const body = new Uint8Array(24 * 1024 * 1024).fill(0x41);
    const replies = [];
    for (const route of ['dashboardState', 'noSuchRoute']) {
      const start = performance.now();
      const reply = await window.__qnFetch(`/Quennix/${route}?version=1`, { method: 'POST', body });
      replies.push({ route, status: reply.status, json: await reply.json(), ms: performance.now() - start });
    }
    return replies;
  }), limits.call * 3, 'the long bodies');
  const after = residentKb(pid);
  for (const reply of replies) {
    assert.equal(reply.status, 400, JSON.stringify(reply));
    assert.equal(reply.json.errorcode, '400-007', JSON.stringify(reply));
  }
  console.log(`# answered in ${replies.map((reply) => `${Math.round(reply.ms)} ms`).join(', ')}; ` +
              `the program's memory ${before} kB before, ${after} kB after`);
  // The body is neither held whole nor parsed: the program grows by less than one body.
  assert.ok(after - before < 24 * 1024, `the program grew from ${before} kB to ${after} kB`);
});

// HEAD, OPTIONS and PATCH once got no answer at all, and the page's fetch failed.
test('every method no route takes is answered 405-001', { timeout: limits.test }, async () => {
  const replies = await within(program.page.evaluate(async () => {
    const replies = [];
    for (const route of ['activity', 'dashboardState', 'dataRepos', 'devices/local/init', 'devices/local/sensors/',
      'devices/local/addNode', 'devices/nosuch/sensors/', 'noSuchRoute']) {
      for (const method of ['HEAD', 'OPTIONS', 'PATCH', 'PROPFIND']) {
        const reply = await window.__qnFetch(`/Quennix/${route}?version=1`, { method });
        const text = await reply.text();
        replies.push({ route, method, status: reply.status, type: reply.headers.get('content-type'), text });
      }
    }
    return replies;
  }), limits.call * 2, 'the methods');
  for (const reply of replies) {
    assert.equal(reply.status, 405, JSON.stringify(reply));
    assert.equal(reply.type, 'application/json', JSON.stringify(reply));
    // A reply to HEAD has no body.
    if (reply.method !== 'HEAD') {
      assert.deepEqual(JSON.parse(reply.text), { errorcode: '405-001', message: `Method (${reply.method}) Not Allowed.` });
    }
  }
});
