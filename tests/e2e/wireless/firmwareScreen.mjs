// What the wireless firmware page tests share: the open upgrade screen and its first row, packages that fit the
// row's device, the requests the page made, and requests of a route made to fail in the page.
import zhex from '../../web/support/zhex.js';
import { eventually } from '../support/program.mjs';
import { closeNotices, tile } from './support.mjs';

// `appOf` gives the shared program once it has started.
export function firmwareScreen(appOf) {
  const page = () => appOf().page;
  const screen = () => page().locator('#config_content .wireless-firmware-upgrade');
  const row = () => screen().locator('tr.firmware-row').first();
  return {
    screen, row,
    status: () => row().locator('.firmware-status-text').innerText(),
    start: () => page().locator('#upgrade-start'),
    input: () => page().locator('#open-file-button'),
    // The open screen's device information, for a package that fits it.
    deviceInfo: () => page().evaluate(() => {
      const info = [...quennix.configArea.childConfig.rows.values()][0].vexaInfo;
      return { model: String(info.modelNumber), arch: String(info.firmwareArchitectureVersion) };
    }),
    packageFor: (info, version, size = 300) => zhex.zhexOf([[{ Model: info.model, ArchVersion: info.arch,
                                                               File: 'fw.bin', Type: 'Wireless', FwVersion: version },
                                                             zhex.image(version, size)]]),
    choose: (name, buffer) => page().setInputFiles('#open-file-button',
                                                 { name, mimeType: 'application/octet-stream', buffer }),
    requestsSince: (mark, pattern) => page().evaluate(([from, source]) => window.__qnRequests.slice(from)
      .filter((r) => new RegExp(source).test(`${r.method} ${r.route}`))
      .map((r) => ({ call: `${r.method} ${r.route}`, status: r.status })), [mark, pattern.source]),
    requestMark: () => page().evaluate(() => window.__qnRequests.length),
    async openUpgrade() {
      await tile(appOf(), 'wireless_upgrade').click();
      await screen().waitFor({ timeout: 60000 });
      await eventually(async () => (await row().locator('.firmware-serial').innerText()) !== '-', 60000);
    },
    async leave() {
      await page().locator('#config_content .config-window .breadcrumb a').last().click();
      await tile(appOf(), 'wireless_upgrade').waitFor();
      await closeNotices(appOf());
    },
  };
}

// From now on the page's `method` requests of routes ending in `route` fail as the backend fails them, with
// `message`; `restoreRequests` ends that.
export const refuseRequests = (page, method, route, message) => page.evaluate(([verb, name, text]) => {
  const inner = window.__qnInnerFetch || window.fetch;
  window.__qnInnerFetch = inner;
  window.fetch = (resource, options = {}) => {
    const url = String(resource.url || resource);
    if ((options.method || 'GET').toUpperCase() === verb && new RegExp(`${name}(\\?|$)`).test(url)) {
      const body = JSON.stringify({ errorcode: '500-004', message: text });
      return Promise.resolve(new Response(body, { status: 500, headers: { 'Content-Type': 'application/json' } }));
    }
    return inner(resource, options);
  };
}, [method, route, message]);

export const restoreRequests = (page) => page.evaluate(() => {
  if (window.__qnInnerFetch) {
    window.fetch = window.__qnInnerFetch;
    delete window.__qnInnerFetch;
  }
});
