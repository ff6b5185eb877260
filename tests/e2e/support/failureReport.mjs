// When a page test fails, what the user would have seen then: the notices and open dialogs of every watched page,
// written to the test's output, and a picture of each page in the screenshots folder. A failure on a loaded CI
// machine is often seen only once; this is what tells a wrong answer from a slow one.
import { afterEach } from 'node:test';
import path from 'node:path';
import { watchedPages } from './pageErrors.mjs';
import { outputFolder } from './page.mjs';

const withinFiveSeconds = (promise) => Promise.race([
  promise.catch((error) => `(not read: ${error.message.split('\n')[0]})`),
  new Promise((resolve) => { setTimeout(() => resolve('(not read in 5 s)'), 5000).unref(); }),
]);

function onScreen() {
  const visible = (element) => element.offsetParent !== null || getComputedStyle(element).position === 'fixed';
  const texts = (selector) => [...document.querySelectorAll(selector)].filter(visible)
    .map((element) => element.innerText.replace(/\s+/g, ' ').trim().slice(0, 300)).filter(Boolean);
  return { notices: texts('.gritter-item'), dialogs: texts('.modal'), location: location.hash };
}

afterEach(async (t) => {
  if (t.passed !== false) return;
  let index = 0;
  for (const [page, role] of watchedPages()) {
    if (page.isClosed()) continue;
    const name = `${t.name.replace(/[^A-Za-z0-9]+/g, '-').slice(0, 60)}-${role}-${index++}.png`;
    const seen = await withinFiveSeconds(page.evaluate(onScreen));
    const picture = await withinFiveSeconds(page.screenshot({ path: path.join(outputFolder(), name) }).then(() => name));
    console.log(`failed test "${t.name}", ${role} ${page.url()}:\n${JSON.stringify(seen, null, 1)}\npicture: ${picture}`);
  }
});
