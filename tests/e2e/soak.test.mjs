import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { startProgram, within, limits } from './support/program.mjs';
import { xdrBytes, xdrStrings, waitForStartup, expectPageErrors } from './support/app.mjs';

// Sixteen workers send a random mix of valid and hostile requests (bodies malformed, cut short, a byte too
// long, out of range or over their limit, and methods no route takes) from the program's page for SOAK_SECONDS
// (make soak SECONDS=N) while data repositories are created, switched, initialised and deleted. The
// program must stay up, answer every request, and keep every write it acknowledged: a created repository
// stays listed until its deletion is acknowledged, and the page documents read afterwards are the last
// ones written where the writer could tell where they went.
const seconds = Number(process.env.SOAK_SECONDS ?? 20);
const workers = 16;
// A repository switch waits for the devices, the database and the initialisation of the one it leaves.
const answerLimit = limits.call;

// A small, seedable generator, so that a failing run can be repeated with SOAK_SEED.
function generator(seed) {
  let state = seed >>> 0 || 1;
  const next = () => {
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    return state;
  };
  return {
    below: (n) => next() % n,
    pick: (items) => items[next() % items.length],
    bytes: (n) => Array.from({ length: n }, () => next() & 255),
  };
}

const uint = (value) => xdrBytes.uint(value >>> 0);
const text = (value) => xdrBytes.string(value);

function readUint(bytes) {
  return ((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]) >>> 0;
}

// The listed repositories of a dataRepos reply: id, name, path, marked for deletion.
function readRepositories(bytes) {
  const repositories = [];
  let at = 4;
  const word = () => { const value = readUint(bytes.slice(at, at + 4)); at += 4; return value; };
  const string = () => {
    const length = word();
    const value = Buffer.from(bytes.slice(at, at + length)).toString('utf8');
    at += Math.ceil(length / 4) * 4;
    return value;
  };
  for (let count = readUint(bytes); count > 0; --count) {
    const id = word();
    const name = string();
    const path = string();
    word(); word();
    const toDelete = word() !== 0;
    word();
    repositories.push({ id, name, path, toDelete });
  }
  return repositories;
}

// What the run saw, for the checks at its end.
class Ledger {
  constructor() {
    this.clock = 0;
    this.created = new Map();       // id -> name of the listed repositories the run made (answered 201)
    this.deleted = new Map();       // id -> name of the run's repositories whose deletion was answered 204
    this.switchesInFlight = 0;
    this.epoch = 0;                 // changes whenever a switch is sent or answered
    this.current = null;            // the current repository while it is known
    this.settingsWrites = [];       // { value, start, end, acknowledged }
    this.dashboardWrites = [];      // { value, start, end, acknowledged, repository (null: unknown) }
    this.statuses = new Map();
    this.unanswered = [];
    this.serverErrors = [];
    this.requests = 0;
  }
  tick() { return ++this.clock; }
  count(status) { this.statuses.set(status, (this.statuses.get(status) ?? 0) + 1); }
  liveIds() { return [...this.created.keys()]; }
  // A deleted repository's id may come again with the next creation.
  createdOne(id, name) { this.created.set(id, name); this.deleted.delete(id); }
  // A repository as the writes name it: its id, and its name when the run made it, since the id of a
  // deleted one is given again to the next made.
  keyOf(id) { return id === null ? null : `${id} ${this.created.get(id) ?? '(not the run\'s)'}`; }
  deletedOne(id) {
    if (this.created.has(id)) this.deleted.set(id, this.created.get(id));
    this.created.delete(id);
  }
}

// The routes' requests as the page sends them; `body` is an array of byte values.
async function send(page, ledger, method, path, body = null) {
  ++ledger.requests;
  const call = page.evaluate(async ({ method, path, body }) => {
    const reply = await fetch(`/Quennix/${path}${path.includes('?') ? '&' : '?'}version=1`,
                              { method, body: body ? new Uint8Array(body) : undefined });
    return { status: reply.status, bytes: Array.from(new Uint8Array(await reply.arrayBuffer())) };
  }, { method, path, body });
  try {
    const reply = await within(call, answerLimit, `${method} ${path.slice(0, 80)}`);
    ledger.count(reply.status);
    // 500-003 to 500-015 are the device library's refusals of what a request asked (no such route, port).
    const code = /"errorcode" : "(\d{3}-\d{3})"/.exec(Buffer.from(reply.bytes).toString())?.[1] ?? '';
    if (reply.status >= 500 && !(reply.status === 503 || (code >= '500-003' && code <= '500-015'))) {
      ledger.serverErrors.push(`${method} ${path.slice(0, 80)}: ${reply.status} ${Buffer.from(reply.bytes).toString().slice(0, 200)}`);
    }
    return reply;
  } catch (error) {
    ledger.unanswered.push(error.message);
    return { status: 0, bytes: [] };
  }
}

// A page document written, in the ledger: `where` is the dashboard's repository when the run can tell it.
async function writeDocument(page, ledger, route, value, body = text(value)) {
  const before = { epoch: ledger.epoch, inFlight: ledger.switchesInFlight, current: ledger.keyOf(ledger.current) };
  const write = { value, start: ledger.tick(), end: 0, acknowledged: false, repository: null };
  (route === 'frontendSettings' ? ledger.settingsWrites : ledger.dashboardWrites).push(write);
  const reply = await send(page, ledger, 'POST', route, body);
  write.end = ledger.tick();
  write.acknowledged = reply.status === 201;
  if (before.inFlight === 0 && ledger.switchesInFlight === 0 && before.epoch === ledger.epoch) {
    write.repository = before.current;
  }
}

// One worker's loop: a request drawn from the mix, again and again until `until`.
async function worker(number, page, ledger, root, until, seed) {
  const random = generator(seed + number * 7919);
  const someId = () => {
    const live = ledger.liveIds();
    const all = [...ledger.created.keys(), ...ledger.deleted.keys()];
    return random.below(8) === 0 ? random.pick([0, 999999, 0x7fffffff, 0xffffffff])
      : random.below(4) === 0 && all.length ? random.pick(all)
        : live.length ? random.pick(live) : 1;
  };
  const actions = [
    // Repository list and current repository: the page asks often.
    async () => send(page, ledger, 'GET', 'dataRepos'),
    async () => {
      const start = { epoch: ledger.epoch, inFlight: ledger.switchesInFlight };
      const reply = await send(page, ledger, 'GET', 'dataRepo');
      if (reply.status === 200 && start.inFlight === 0 && ledger.switchesInFlight === 0 && start.epoch === ledger.epoch) {
        ledger.current = readUint(reply.bytes);
      }
    },
    // Create: a few repositories at a time, under the run's root.
    async () => {
      if (ledger.liveIds().length >= 10) return;
      const name = `soak ${number}-${ledger.tick()}`;
      const reply = await send(page, ledger, 'PUT', 'dataRepo', [...text(name), ...text(root)]);
      if (reply.status === 201) ledger.createdOne(readUint(reply.bytes), name);
    },
    // Switch, then initialise: the page's own sequence. Every fourth second is calm, so that writes land
    // where the run knows.
    async () => {
      if (Math.floor((until - Date.now()) / 1000) % 4 === 0) return;
      const id = someId();
      ++ledger.switchesInFlight;
      ++ledger.epoch;
      const reply = await send(page, ledger, 'POST', 'dataRepo', uint(id));
      --ledger.switchesInFlight;
      ++ledger.epoch;
      ledger.current = reply.status === 201 && ledger.switchesInFlight === 0 ? id : null;
      await send(page, ledger, 'POST', 'devices/local/init');
    },
    async () => send(page, ledger, 'POST', 'devices/local/init'),
    async () => send(page, ledger, 'GET', 'devices/local/init'),
    async () => {
      const id = someId();
      const reply = await send(page, ledger, 'DELETE', 'dataRepo', uint(id));
      if (reply.status === 204) ledger.deletedOne(id);
    },
    // Page documents: the settings in the preferences, the dashboard in the current repository.
    // Page documents are stored only as JSON objects.
    async () => writeDocument(page, ledger, 'frontendSettings', `{"settings":"${number}-${ledger.tick()}"}`),
    async () => writeDocument(page, ledger, 'dashboardState', `{"dashboard":"${number}-${ledger.tick()}"}`),
    async () => send(page, ledger, 'GET', random.pick(['dashboardState', 'deviceHierarchyState', 'frontendSettings'])),
    async () => send(page, ledger, 'GET', random.pick(['activity', 'devices/local/sensors/', 'devices/local/basestations/', 'licenses'])),
    // Hostile: repositories that are aliases, roots that are no folders of the user, names that are no names.
    async () => {
      const live = ledger.liveIds();
      const alias = random.pick([`${root}/soak ${number}-1/`, `${root}/./`, `${root}/../${root.split('/').pop()}/soak`, join(root, 'link')]);
      await send(page, ledger, 'PUT', 'dataRepo/import', [...text(`alias ${ledger.tick()}`), ...text(alias)]);
      if (live.length) await send(page, ledger, 'PUT', 'dataRepo/path', [...uint(random.pick(live)), ...text(alias)]);
    },
    async () => send(page, ledger, 'PUT', 'dataRepo', [
      ...text(random.pick(['..', '.', 'a/b', '', 'x'.repeat(300), '\u0001', `soak ${number}-dup`])),
      ...text(random.pick(['.', '/', '/dev', '/proc/self', 'relative', root, `${root}/missing`]))]),
    // Hostile: bodies cut short, random, of trailing bytes, of bytes that are not UTF-8, and very long.
    async () => {
      const path = random.pick(['dataRepo', 'dataRepo/import', 'dataRepo/path', 'dashboardState', 'frontendSettings',
        'deviceHierarchyState', 'devices/local/init', 'devices/local/comDevice', 'exportNotes']);
      const body = random.pick([
        () => random.bytes(random.below(12)),
        () => [0xed, 0xa0, 0x80, ...random.bytes(random.below(64))],
        () => [...uint(0xffffffff), ...random.bytes(8)],
        () => [...text('x'), ...uint(7)],
        () => random.bytes(64 * 1024 + random.below(1024)),
      ])();
      const method = random.pick(['POST', 'PUT', 'DELETE']);
      // A random body may still read as a document, which is then a write like any other.
      if (method === 'POST' && (path === 'frontendSettings' || path === 'dashboardState')) {
        await writeDocument(page, ledger, path, xdrStrings(body)[0] ?? null, body);
      } else {
        await send(page, ledger, method, path, body);
      }
    },
    // Hostile: methods no route takes, answered 405 whatever the route.
    async () => {
      const method = random.pick(['HEAD', 'OPTIONS', 'PATCH']);
      const path = random.pick(['activity', 'dataRepos', 'dataRepo', 'devices/local/init', 'devices/local/addNode',
        'dashboardState', 'devices/nope/sensors/', 'unknownRoute']);
      const reply = await send(page, ledger, method, path);
      if (reply.status !== 0 && reply.status !== 405) ledger.serverErrors.push(`${method} ${path}: ${reply.status}, not 405`);
    },
    // Hostile: a byte too many, numbers out of range: refused (or locked while no repository is open), never done.
    async () => {
      const [path, body] = random.pick([
        ['devices/local/addNode', [...uint(0x7fffffff), ...uint(0), ...text('local')]],
        ['devices/local/addNode', [...uint(100), ...uint(7), ...text('local')]],
        ['devices/local/addNode', [...uint(100), ...uint(0), ...text('local'), 0]],
        ['devices/local/enumerateDevices', uint(2)],
        ['devices/local/enumerateDevices', [...uint(0), 0]],
        ['devices/local/init', [0]],
        ['dataRepo', [...uint(1), 0]],
        ['frontendSettings', [...text('soak'), 0]],
      ]);
      const reply = await send(page, ledger, 'POST', path, body);
      if (reply.status !== 0 && reply.status !== 400 && reply.status !== 503) {
        ledger.serverErrors.push(`POST ${path}: ${reply.status}, not refused`);
      }
    },
    // Hostile: paths and queries.
    async () => send(page, ledger, 'GET', random.pick([
      `dataRepo/${'a'.repeat(40000)}`, 'dataRepo%', 'dataRepo%zz', 'devices/local/sensors/..%2f..%2f/', 'devices/%00/init',
      `devices/local/sensors/${'x'.repeat(3000)}/`, 'dataRepos?x=%', 'unknownRoute'])),
  ];
  while (Date.now() < until) {
    await random.pick(actions)();
  }
}

// The write of `value` acknowledged last (random bodies may write the same text twice).
function lastWriteOf(value, writes) {
  return writes.filter((write) => write.value === value)
    .sort((a, b) => Number(b.acknowledged) - Number(a.acknowledged) || b.end - a.end)[0];
}

// The settings document read at the end is the last one acknowledged: no acknowledged write began after
// the write of what is read had been answered.
function checkLastWrite(kind, value, writes) {
  const acknowledged = writes.filter((write) => write.acknowledged);
  if (acknowledged.length === 0) return;
  const read = lastWriteOf(value, writes);
  assert.ok(read, `the ${kind} read (${value.slice(0, 80)}) is one the run wrote`);
  assert.ok(read.acknowledged, `the ${kind} read (${value}) was written by a request answered with an error`);
  const later = acknowledged.filter((write) => write.start > read.end);
  assert.deepEqual(later.map((write) => write.value), [], `acknowledged ${kind} writes after "${value}" are lost`);
}

async function checkWhatWasAcknowledged(page, ledger) {
  // Deletions end in the background.
  let listed = [];
  const deadline = Date.now() + answerLimit;
  for (;;) {
    listed = readRepositories((await send(page, ledger, 'GET', 'dataRepos')).bytes);
    const left = listed.filter((repository) => ledger.deleted.get(repository.id) === repository.name);
    if (left.length === 0) break;
    assert.ok(Date.now() < deadline, `deleted repositories stay listed: ${JSON.stringify(left)}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  for (const [id, name] of ledger.created) {
    assert.ok(listed.some((repository) => repository.id === id && repository.name === name && !repository.toDelete),
              `repository ${id} "${name}" is listed`);
  }

  const settings = xdrStrings((await send(page, ledger, 'GET', 'frontendSettings')).bytes)[0];
  checkLastWrite('settings', settings, ledger.settingsWrites);

  // Each repository's dashboard: the last write known to have gone there, or a later one of unknown target.
  const writes = ledger.dashboardWrites;
  let checked = 0;
  for (const { id } of listed.filter((repository) => !repository.toDelete)) {
    const key = ledger.keyOf(id);
    const known = writes.filter((write) => write.acknowledged && write.repository === key);
    if (known.length === 0) continue;
    assert.equal((await send(page, ledger, 'POST', 'dataRepo', uint(id))).status, 201, `switch to ${id}`);
    assert.equal((await send(page, ledger, 'POST', 'devices/local/init')).status, 201, `initialise ${id}`);
    let reply;
    for (const until = Date.now() + answerLimit; ; await new Promise((resolve) => setTimeout(resolve, 100))) {
      reply = await send(page, ledger, 'GET', 'dashboardState');
      if (reply.status === 200 || Date.now() > until) break;
    }
    assert.equal(reply.status, 200, `the dashboard of ${id} is read`);
    const value = xdrStrings(reply.bytes)[0];
    const read = lastWriteOf(value, writes);
    assert.ok(read, `the dashboard of ${id} (${value.slice(0, 80)}) is one the run wrote`);
    assert.ok(read.acknowledged, `the dashboard of ${id} (${value}) was written by a request answered with an error`);
    assert.ok(read.repository === null || read.repository === key, `"${value}" was written into ${read.repository}, not ${key}`);
    const later = known.filter((write) => write.start > read.end);
    assert.deepEqual(later.map((write) => write.value), [], `acknowledged dashboards of ${id} after "${value}" are lost`);
    ++checked;
  }
  const placed = writes.filter((write) => write.acknowledged && write.repository !== null).length;
  console.log(`# ${ledger.created.size} repositories of the run listed, ${ledger.deleted.size} deleted; ` +
              `${placed} acknowledged dashboards of known repository, ${checked} repositories' dashboards checked`);
}

test(`the program answers sixteen workers for ${seconds} s while repositories come and go`,
  { timeout: limits.test + seconds * 3000 }, async () => {
    const program = await startProgram({ lifetime: limits.program + seconds * 2000 });
    expectPageErrors({ match: /^console error: QuennixError/, reason: 'the workers switch, initialise and delete ' +
      'repositories behind the page\'s back, and the backend refuses the page\'s own polls and saves meanwhile' });
    const seed = Number(process.env.SOAK_SEED ?? Date.now() % 100000);
    console.log(`# soak seed ${seed} (SOAK_SEED repeats it)`);
    const ledger = new Ledger();
    let exit = null;
    program.exited.then((code) => { exit = code ?? 'signal'; });
    try {
      const { page } = program;
      // Requests that go unanswered say why: the page's end, or the program's.
      let pageEnd = null;
      page.on('crash', () => { pageEnd ??= `the page's renderer crashed after ${ledger.requests} requests`; });
      page.on('close', () => { pageEnd ??= `the page closed after ${ledger.requests} requests`; });
      // The page's own first requests are over before the workers start.
      await waitForStartup(page, limits.start);
      const root = join(program.root, 'repositories');
      mkdirSync(root, { recursive: true });
      symlinkSync(program.dataFolder, join(root, 'link'));
      const until = Date.now() + seconds * 1000;
      await Promise.all(Array.from({ length: workers }, (_, number) => worker(number, page, ledger, root, until, seed)));
      console.log(`# ${ledger.requests} requests, answers by status: ${JSON.stringify(Object.fromEntries(ledger.statuses))}`);
      assert.equal(exit, null, `the program is running; it wrote: ${program.stderr()}`);
      assert.deepEqual(ledger.unanswered.slice(0, 20), [], `every request is answered (${ledger.unanswered.length} ` +
                       `are not; ${pageEnd ?? 'the page is open'}); the program wrote: ${program.stderr().slice(-4000)}`);
      assert.deepEqual(ledger.serverErrors, [], 'no request fails inside the program');
      await checkWhatWasAcknowledged(page, ledger);
      assert.equal(exit, null, `the program is running; it wrote: ${program.stderr()}`);
      assert.equal(await program.stop(), 0, `the program ends cleanly; it wrote: ${program.stderr()}`);
    } finally {
      if (exit === null) await program.stop();
      program.cleanUp();
    }
  });
