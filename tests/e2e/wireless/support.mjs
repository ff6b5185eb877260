// What the wireless page tests share: a simulated base station with nodes, added from the page, its options
// shown, and screens opened on it.
import { eventually } from '../support/program.mjs';
import { addBaseStation, selectBaseStation } from '../basestation/support.mjs';

export { notice, closeNotices, backToMenu, tile } from '../basestation/support.mjs';

// Starts a base station whose nodes are {address: model}, all on the radio channel `frequency`; resolves once the
// page lists every node. The page lists a channel's nodes under every base station on it: the files of this folder
// that share a program keep to channels of their own.
export async function baseWithNodes(app, nodes, frequency, extra = []) {
  const options = ['--frequency', String(frequency)];
  for (const [address, model] of Object.entries(nodes)) {
    // A transmit power the node lists: the default image leaves the word unset.
    options.push('--node', address, '--node-model', `${address}=${model}`, '--node-eeprom', `${address}:94=10`,
                 '--node-eeprom', `${address}:90=${frequency}`);
  }
  const added = await addBaseStation(app, [...options, ...extra]);
  await eventually(() => app.page.evaluate((names) => names.every((name) =>
    Boolean(quennix.deviceHierarchy.local.sensors[name])), Object.keys(nodes)), 60000);
  await selectBaseStation(app, added.name);
  return added;
}

// Opens an option screen of the configuration area with the page's own objects: `args` are written in the page
// (`base` is the base station, `node(name)` a node).
export function openScreen(app, baseName, className, argsSource) {
  return app.page.evaluate(([name, cls, source]) => {
    const local = quennix.deviceHierarchy.local;
    const base = local.baseStations[name];
    const node = (nodeName) => local.sensors[nodeName];
    // The page's classes are global bindings of its scripts, seen by code made in the page.
    // eslint-disable-next-line no-new-func
    const [Screen, ...args] = new Function('base', 'node', `return [${cls}, ${source}];`)(base, node);
    return quennix.configArea.changeArea(Screen, ...args).then(() => true, (error) => String(error));
  }, [baseName, className, argsSource]);
}
