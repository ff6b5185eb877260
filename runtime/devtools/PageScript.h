// The script the runtime runs in every document of every page before the page's own scripts: it
// defines window.restartRenderer and reports watched keys, outside-link clicks and the names download
// links ask for to the runtime through its binding, stopping the default where the shell's policy consumes
// the event.
#pragma once

#include <string>

namespace client
{

// The name of the binding through which the page script talks to the runtime.
inline constexpr const char* kPageBindingName = "__quennixShell";

// The keys the shell's policy consumes; the same table decides in the page which events reach the
// runtime, so that keys the policy ignores reach the page untouched.
inline std::string PageScriptSource()
{
    return R"JS((() => {
  if (globalThis.__quennixShellReady) return;
  Object.defineProperty(globalThis, '__quennixShellReady', { value: true });
  // The binding may be installed after this script has run, so it is looked up at each call.
  const post = (message) => {
    const binding = globalThis.__quennixShell;
    if (typeof binding === 'function') try { binding(JSON.stringify(message)); } catch (e) {}
  };
  window.restartRenderer = function () { post({ type: 'restart' }); };

  const state = (e, name) => (e.getModifierState && e.getModifierState(name)) ? true : false;
  const flags = (e) => (state(e, 'CapsLock') ? 1 : 0) | (e.shiftKey ? 2 : 0) | (e.ctrlKey ? 4 : 0) |
      (e.altKey ? 8 : 0) | (e.metaKey ? 128 : 0) | (state(e, 'NumLock') ? 256 : 0);
  const consumed = (code, f) => code === 18 || code === 116 || code === 122 ||
      (code === 68 && (f === 6 || f === 10)) || (code === 82 && f === 6);
  window.addEventListener('keydown', (e) => {
    const f = flags(e);
    if (!consumed(e.keyCode, f)) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    post({ type: 'key', keyCode: e.keyCode, modifiers: f });
  }, true);

  window.addEventListener('contextmenu', (e) => e.preventDefault(), true);

  if (window.top !== window) return;
  const linkClick = (e) => {
    if (e.defaultPrevented || (e.type === 'click' && e.button !== 0) || (e.type === 'auxclick' && e.button !== 1)) return;
    const link = e.composedPath().find((n) => n instanceof HTMLAnchorElement || n instanceof HTMLAreaElement);
    if (!link || !link.href) return;
    if (link.hasAttribute('download')) {
      // The browser names another origin's file by that origin's answer; the runtime names it as the link asks.
      const name = link.getAttribute('download');
      if (name) post({ type: 'download', url: link.href, name: name });
      return;
    }
    const base = document.querySelector('base[target]');
    const target = (link.target || (base ? base.target : '')).toLowerCase();
    if (target && target !== '_self' && target !== '_top' && target !== '_parent') return;
    let url;
    try { url = new URL(link.href, document.baseURI); } catch (err) { return; }
    if (url.protocol === 'javascript:') return;
    // A link into this document ("#" alone too, whose hash reads empty) moves within it: no other document.
    const here = new URL(location.href);
    if (url.href.includes('#') && url.href.split('#')[0] === here.href.split('#')[0]) return;
    e.preventDefault();
    post({ type: 'navigate', url: url.href });
  };
  window.addEventListener('click', linkClick, false);
  window.addEventListener('auxclick', linkClick, false);
})();
)JS";
}

} // namespace client
