// The status bar of the open firmware upgrade screen's first row, watched while a run goes on.

// From now on, every state the bar shows: its value, width and text.
export const watchBar = (page) => page.evaluate(() => {
  window.__qnBar = [];
  const bar = document.querySelector('#config_content .firmware-row .progress-bar');
  const text = document.querySelector('#config_content .firmware-row .firmware-status-text');
  new MutationObserver(() => window.__qnBar.push({ now: bar.getAttribute('aria-valuenow'), width: bar.style.width,
                                                   text: text.textContent }))
    .observe(bar.parentNode, { attributes: true, childList: true, characterData: true, subtree: true });
});

export const barStates = (page) => page.evaluate(() => window.__qnBar);

// A state between 0 and 100 % whose text matches and shows its value, and whose width is that value (as the
// browser keeps it); null when there was none.
export async function partialSeen(page, pattern) {
  const states = await barStates(page);
  return states.find((s) => pattern.test(s.text) && Number(s.now) > 0 && Number(s.now) < 100 &&
                       /%$/.test(s.width) && Math.abs(parseFloat(s.width) - Number(s.now)) < 0.01 &&
                       s.text.includes(`${Number(s.now).toFixed(2)}%`)) || null;
}
