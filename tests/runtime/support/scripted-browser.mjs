#!/usr/bin/env node
// A scripted stand-in for the browser on the DevTools pipe (commands on descriptor 3, replies and events on
// descriptor 4), playing the timing that made a page's first document run without the page script: the
// replies to a page's set-up commands are held back, as when its renderer is swapped, and any other command
// on that page meanwhile fails with "Inspected target navigated or closed". No Page.frameNavigated is sent;
// URLs are reported through Target.targetInfoChanged only.
//
// It reads scenario.json from its profile folder (--user-data-dir) and writes transcript.txt there, one line
// per command received ("recv"), reply sent ("reply" / "error") and event sent ("event"), in the order it
// did them.
//
// With "holdStartReplies", the browser-wide commands are answered only once its Target.setAutoAttach has come
// (or after ten seconds), as a browser still starting answers nothing: a runtime that waits for each reply
// before its next command shows here as a reply before the auto-attach was received.
import fs from 'node:fs';
import path from 'node:path';

const profile = process.argv.find((a) => a.startsWith('--user-data-dir='))?.slice('--user-data-dir='.length);
const scenario = { holdSetUpMs: 300, firstWindowWaiting: false, children: true, popup: true, holdStartReplies: false,
                   ...JSON.parse(fs.readFileSync(path.join(profile, 'scenario.json'), 'utf8')) };
const transcript = path.join(profile, 'transcript.txt');
const note = (line) => fs.appendFileSync(transcript, line + '\n');

const setUpCommands = new Set(['Page.enable', 'Runtime.enable', 'Log.enable', 'Inspector.enable', 'Runtime.addBinding',
                               'Page.addScriptToEvaluateOnNewDocument', 'Target.setAutoAttach']);
const sessions = new Map(); // session id -> { targetId, held: [], releasing }

function send(message) {
  fs.writeSync(4, JSON.stringify(message) + '\0');
}
function reply(command, result = {}) {
  note(`reply ${command.method} ${command.sessionId ?? '-'}`);
  send({ id: command.id, result, ...(command.sessionId ? { sessionId: command.sessionId } : {}) });
}
function fail(command, message) {
  note(`error ${command.method} ${command.sessionId ?? '-'}`);
  send({ id: command.id, error: { code: -32000, message },
         ...(command.sessionId ? { sessionId: command.sessionId } : {}) });
}
function event(method, params, sessionId) {
  note(`event ${method} ${sessionId ?? '-'} ${params.sessionId ?? ''}`);
  send({ method, params, ...(sessionId ? { sessionId } : {}) });
}

let nextTarget = 1;
function attach({ type = 'page', waiting = true, parent, openerId, url = 'about:blank' }) {
  const targetId = `T${nextTarget}`;
  const sessionId = `S${nextTarget++}`;
  sessions.set(sessionId, { targetId, held: [], releasing: false });
  event('Target.attachedToTarget', {
    sessionId, waitingForDebugger: waiting,
    targetInfo: { targetId, type, url, title: '', attached: true, ...(openerId ? { openerId } : {}) },
  }, parent);
  return { targetId, sessionId };
}

// The set-up replies of a session come late, together, in their order.
function hold(session, command) {
  session.held.push(command);
  if (session.releasing) return;
  session.releasing = true;
  setTimeout(() => {
    const held = session.held.splice(0);
    for (const c of held) {
      reply(c);
      if (c.method === 'Target.setAutoAttach' && !session.childrenDone && scenario.children &&
          session.targetId === 'T1') {
        session.childrenDone = true;
        attach({ type: 'iframe', parent: c.sessionId });
        attach({ type: 'worker', parent: c.sessionId });
      }
    }
    session.releasing = false;
  }, scenario.holdSetUpMs);
}

// Browser-wide commands waiting for the start to end, and whether it has.
const startHeld = [];
let started = !scenario.holdStartReplies;
function endStart() {
  if (started) return;
  started = true;
  for (const command of startHeld.splice(0)) onCommand(command, true);
}
if (!started) setTimeout(endStart, 10000);

function onCommand(command, again = false) {
  if (!again) note(`recv ${command.method} ${command.sessionId ?? '-'}`);
  if (!started && !command.sessionId) {
    startHeld.push(command);
    if (command.method === 'Target.setAutoAttach') endStart();
    return;
  }
  const session = command.sessionId && sessions.get(command.sessionId);
  if (session) {
    if (setUpCommands.has(command.method)) return hold(session, command);
    if (session.held.length > 0) return fail(command, 'Inspected target navigated or closed');
    if (command.method === 'Page.navigate') {
      reply(command, { frameId: session.targetId, loaderId: 'L' });
      event('Target.targetInfoChanged', {
        targetInfo: { targetId: session.targetId, type: 'page', url: command.params.url, title: 'page' },
      });
      if (scenario.popup && session.targetId === 'T1' && !session.popupDone) {
        session.popupDone = true;
        event('Page.windowOpen', { url: 'https://pages.test/popup.html', windowName: 'pop', windowFeatures: [],
                                   userGesture: false }, command.sessionId);
        attach({ openerId: 'T1', url: 'https://pages.test/popup.html' });
      }
      return;
    }
    return reply(command);
  }
  switch (command.method) {
    case 'Target.setAutoAttach':
      reply(command);
      if (!sessions.size) attach({ waiting: scenario.firstWindowWaiting, url: 'data:text/html,' });
      return;
    case 'Browser.getVersion':
      return reply(command, { product: 'Chrome/156.0.0.0' });
    case 'Target.createTarget': {
      const targetId = `T${nextTarget}`;
      reply(command, { targetId });
      attach({ url: command.params.url });
      return;
    }
    case 'Target.getTargets':
      return reply(command, { targetInfos: [] });
    case 'Browser.getWindowForTarget':
      return reply(command, { windowId: 1, bounds: { windowState: 'normal' } });
    case 'Browser.close':
      reply(command);
      return process.exit(0);
    default:
      return reply(command);
  }
}

let buffer = Buffer.alloc(0);
const input = fs.createReadStream(null, { fd: 3 });
input.on('data', (chunk) => {
  buffer = Buffer.concat([buffer, chunk]);
  for (let end; (end = buffer.indexOf(0)) >= 0;) {
    const text = buffer.subarray(0, end).toString('utf8');
    buffer = buffer.subarray(end + 1);
    onCommand(JSON.parse(text));
  }
});
input.on('end', () => process.exit(0));
