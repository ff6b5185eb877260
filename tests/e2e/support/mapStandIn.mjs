// A stand-in for the map service's script on 127.0.0.1: it draws a marker per point and one polyline in the
// map view's frame, and keeps the scene it was sent (window.__scene).
import { createServer } from 'node:http';

const MAP_SCRIPT = `
window.renderMapView = function (container, scene) {
  scene.markers.forEach(function (m) {
    var d = document.createElement('div'); d.className = 'marker'; d.title = m.popup.lines.join('|');
    container.appendChild(d);
  });
  var line = document.createElement('div'); line.className = 'polyline'; container.appendChild(line);
  window.__scene = scene;
  return Promise.resolve();
};`;

// Serves the script at /map.js until close().
export async function startMapStandIn() {
  const server = createServer((request, response) => {
    response.writeHead(request.url === '/map.js' ? 200 : 404, { 'Content-Type': 'text/javascript' });
    response.end(request.url === '/map.js' ? MAP_SCRIPT : '');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { address: `http://127.0.0.1:${server.address().port}/map.js`, close: () => server.close() };
}

// The stand-in is on this machine: the program's origin gets the browser's permission for local addresses, for
// as long as the test's session stays attached.
export async function allowLocalScripts(t, page) {
  const cdp = await page.context().newCDPSession(page);
  t.after(() => cdp.detach());
  for (const name of ['local-network-access', 'local-network', 'loopback-network']) {
    await cdp.send('Browser.setPermission', { permission: { name }, setting: 'granted', origin: new URL(page.url()).origin });
  }
}
