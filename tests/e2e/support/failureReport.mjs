// What the user would have seen when a page test failed: the notices and open dialogs of every watched page,
// written to the test's output, and a picture of each page in the screenshots folder. A failure on a loaded CI
// machine is often seen only once; this is what tells a wrong answer from a slow one.
import path from 'node:path';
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

// `pages`: [page, role] pairs; `events`: the page errors seen during the test, as lines.
export async function describeScreens(testName, pages, events) {
  const lines = [`failed test "${testName}"`];
  if (events.length) lines.push('page errors seen:', ...events.slice(0, 30).map((line) => `  ${line}`));
  let index = 0;
  for (const [page, role] of pages) {
    if (page.isClosed()) continue;
    const name = `${testName.replace(/[^A-Za-z0-9]+/g, '-').slice(0, 60)}-${role.replace(/\W+/g, '-')}-${index++}.png`;
    const seen = await withinFiveSeconds(page.evaluate(onScreen));
    const picture = await withinFiveSeconds(page.screenshot({ path: path.join(outputFolder(), name) }).then(() => name));
    lines.push(`${role} ${page.url()}: ${JSON.stringify(seen)}`, `picture: ${picture}`);
  }
  console.log(lines.join('\n'));
}
