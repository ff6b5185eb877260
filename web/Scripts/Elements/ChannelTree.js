// The side bar's tree of devices, sensors and channels with which the user picks the active widget's channels.
// It marks the channels that receive data and the sensors with a low battery, pass by pass of the device list's
// activity poll. Names reach the tree as text.
'use strict';

class ChannelTree {
    constructor(element) {
        this.element = jQuery(element);
        this.root = jQuery('<ul class="channel-tree"></ul>');
        this.element.empty().append(this.root);
        this.streamTypes = [];
        this.onSelect = () => {};
        this.onDeselect = () => {};
        this.maxChannels = 0;
        this.selected = new Set();
        this.selectedCount = 0;
        this.lastSelectedChannel = null;
        this.availableChannels = null;
        this.expanded = {}; // device name -> set of expanded sensor keys; devices by their own key
        this.channels = new Map(); // global id -> channel
        this.active = ChannelTree._emptyMarks();
        this.pending = ChannelTree._emptyMarks();
        this.root.on('click', (event) => this._click(event));
        Object.seal(this);
    }

    static _emptyMarks() {
        return { sensors: new Set(), channels: new Set(), groups: new Set(), battery: new Set() };
    }

    buildTree(streamTypes, onSelect, onDeselect, maxChannels, currentChannels = [], availableChannels = null) {
        this.streamTypes = Array.from(streamTypes || []);
        this.onSelect = onSelect;
        this.onDeselect = onDeselect;
        this.maxChannels = maxChannels || 0;
        this.selected = new Set(currentChannels || []);
        this.selectedCount = this.selected.size;
        this.lastSelectedChannel = null;
        this.availableChannels = availableChannels ? new Set(availableChannels) : null;
        this.reload(true);
    }

    reload(autoExpand = true) {
        this.root.empty();
        this.channels.clear();
        this.populate(autoExpand);
        this._applyMarks(this.active, true);
    }

    // ---- Building ----

    _node(key, kind, title, tooltip = null) {
        const node = jQuery('<li class="tree-node"></li>').attr({ 'data-key': key, 'data-kind': kind });
        const line = jQuery('<span class="tree-line"></span>').append(
            jQuery('<span class="tree-expander"></span>'),
            kind === 'channel' ? jQuery('<span class="tree-checkbox"></span>') : null,
            jQuery('<span class="tree-title"></span>').text(title),
            jQuery('<span class="tree-marks"></span>'));
        if (tooltip) {
            line.attr('title', tooltip);
        }
        node.append(line);
        if (kind !== 'channel') {
            node.addClass('tree-folder').append('<ul class="tree-children"></ul>');
        }
        return node;
    }

    _children(node) {
        return node.children('ul.tree-children');
    }

    _channelWanted(channel) {
        return !channel.hidden && this.streamTypes.some((type) => channel.streams[type]) &&
               (this.availableChannels === null || this.availableChannels.has(channel.globalId));
    }

    static _devices() {
        const hierarchy = quennix.deviceHierarchy;
        const others = Object.values(hierarchy).filter((device) => device !== hierarchy.local)
            .sort((a, b) => (typeof Utils.deviceSort === 'function' ? Utils.deviceSort(a, b) : 0));
        return [hierarchy.local, ...others].filter((device) => device);
    }

    populate(autoExpand) {
        const cloud = [];
        for (const device of ChannelTree._devices()) {
            const node = this._deviceNode(device);
            if (!node) {
                continue;
            }
            if (device.local) {
                this.root.append(node);
            } else {
                cloud.push([device, node]);
            }
        }
        if (cloud.length > 0) {
            const top = this._node('cumulix', 'group', 'Cumulix Data', 'Data stored on Cumulix');
            const groups = [['owned', 'Owned Devices', ['owner']], ['shared', 'Shared Devices', ['manage', 'view']],
                            ['demo', 'Demo Devices', ['demo']]];
            for (const [key, title, permissions] of groups) {
                const members = cloud.filter(([device]) => permissions.includes(device.permission));
                if (members.length > 0) {
                    const group = this._node(`cumulix/${key}`, 'group', title);
                    members.forEach(([, node]) => this._children(group).append(node));
                    this._children(top).append(group);
                }
            }
            this.root.append(top);
        }
        const onlyLocal = this.root.children('li').length === 1 && cloud.length === 0;
        for (const key of this.selected) {
            const channel = this.channels.get(key);
            if (channel) {
                const node = this._findNode(key);
                node.addClass('selected');
                if (autoExpand) {
                    node.parents('li.tree-folder').each((i, folder) => this._setExpanded(jQuery(folder), true, false));
                }
            }
        }
        if (onlyLocal) {
            this._setExpanded(this.root.children('li').first(), true, false);
        }
        if (autoExpand) {
            const first = this._findNode(Array.from(this.selected)[0]);
            if (first.length && first[0].scrollIntoView) {
                first.parents('li[data-kind="device"]').first()[0].scrollIntoView({ block: 'nearest' });
            }
        }
    }

    _deviceNode(device) {
        const title = device.local ? 'Local Data' : device.prettyName;
        const tooltip = device.local ? 'Data stored locally' : device.name;
        const supported = this.streamTypes.some((type) => device.dataTypes.includes(type));
        if (!device.local && !device.sensorsLoaded) {
            if (this.availableChannels !== null || !supported) {
                return null;
            }
            const lazy = this._node(device.name, 'device', title, tooltip);
            lazy.addClass('lazy');
            return lazy;
        }
        const node = this._node(device.name, 'device', title, tooltip);
        const sensors = Object.values(device.sensors)
            .filter((sensor) => !sensor.hidden && (device.local || this.streamTypes.some((t) => sensor.dataTypes.includes(t))))
            .sort((a, b) => a.prettyName.localeCompare(b.prettyName));
        let applicable = false;
        for (const sensor of sensors) {
            const sensorNode = this._sensorNode(device, sensor);
            if (sensorNode.find('li[data-kind="channel"]').length > 0) {
                applicable = true;
            }
            this._children(node).append(sensorNode);
        }
        if (!applicable) {
            node.children('.tree-line').attr('title', `${tooltip}\nDevice data not supported for this widget`);
        }
        if (this._remembered(device.name, device.name)) {
            this._setExpanded(node, true, false);
        }
        return node;
    }

    _sensorNode(device, sensor) {
        const key = `${device.name}/${sensor.name}`;
        const node = this._node(key, 'sensor', sensor.prettyName, sensor.name);
        const plain = [];
        const derived = [];
        const diagnostic = [];
        const nested = new Map();
        const channels = Object.values(sensor.channels).filter((channel) => this._channelWanted(channel))
            .sort((a, b) => ChannelTree._order(a, b));
        for (const channel of channels) {
            this.channels.set(channel.globalId, channel);
            const info = {};
            if (Channel.isDerived(channel.name)) {
                derived.push(channel);
            } else if (Channel.isDiagnostic(channel.name)) {
                diagnostic.push(channel);
            } else if (Channel.isInertialNested(channel.name, info).isNested) {
                if (!nested.has(info.key)) {
                    nested.set(info.key, []);
                }
                nested.get(info.key).push(channel);
            } else {
                plain.push(channel);
            }
        }
        const list = this._children(node);
        for (const channel of plain) {
            list.append(this._channelNode(channel, channel.prettyName));
        }
        const folder = (folderKey, title) => {
            const folderNode = this._node(folderKey, 'folder', title);
            if (this._remembered(device.name, folderKey)) {
                this._setExpanded(folderNode, true, false);
            }
            return folderNode;
        };
        const folders = new Map();
        const nestedFolder = (path) => {
            if (folders.has(path)) {
                return folders.get(path);
            }
            const parts = path.split('/');
            const parent = parts.length > 1 ? this._children(nestedFolder(parts.slice(0, -1).join('/'))) : null;
            const made = folder(`${key}/${path}`, ChannelTree.folderTitle(parts[parts.length - 1]));
            (parent || list).append(made);
            folders.set(path, made);
            return made;
        };
        for (const path of Array.from(nested.keys()).sort()) {
            const target = this._children(nestedFolder(path));
            for (const channel of nested.get(path)) {
                target.append(this._channelNode(channel, Channel.prettyName(channel.name, false)));
            }
        }
        for (const [members, folderKey, title] of [[derived, 'derived', 'Derived'],
                                                    [diagnostic, 'diagnostic', 'Diagnostic']]) {
            if (members.length > 0) {
                const group = folder(`${key}/${folderKey}`, title);
                members.forEach((channel) => this._children(group).append(this._channelNode(channel,
                                                                                            channel.prettyName)));
                list.append(group);
            }
        }
        if (this._remembered(device.name, key)) {
            this._setExpanded(node, true, false);
        }
        return node;
    }

    // A folder's title from the nested-label table, with the number of a numbered part ("rec_2": Receiver 2).
    static folderTitle(part) {
        if (Channel.NESTED_LABELS[part]) {
            return Channel.NESTED_LABELS[part];
        }
        const match = /^(.*)_(\d+)$/.exec(part);
        if (match && Channel.NESTED_LABELS[match[1]]) {
            return `${Channel.NESTED_LABELS[match[1]]} ${match[2]}`;
        }
        return part;
    }

    static _order(a, b) {
        const [x, y] = [a.sortValue, b.sortValue];
        if (Number.isNaN(x) || Number.isNaN(y) || x === y) {
            if (Number.isNaN(x) !== Number.isNaN(y)) {
                return Number.isNaN(x) ? 1 : -1;
            }
            return a.name.localeCompare(b.name);
        }
        return x - y;
    }

    _channelNode(channel, title) {
        return this._node(channel.globalId, 'channel', title, channel.name);
    }

    _findNode(key) {
        return this.root.find('li.tree-node').filter((i, item) => item.getAttribute('data-key') === key);
    }

    // ---- Expansion ----

    _remembered(deviceName, key) {
        return Boolean(this.expanded[deviceName] && this.expanded[deviceName].has(key));
    }

    _setExpanded(node, expanded, remember = true) {
        node.toggleClass('expanded', expanded);
        if (!remember) {
            return;
        }
        const deviceName = String(node.attr('data-key')).split('/')[0];
        if (!this.expanded[deviceName]) {
            this.expanded[deviceName] = new Set();
        }
        if (expanded) {
            this.expanded[deviceName].add(node.attr('data-key'));
        } else {
            this.expanded[deviceName].delete(node.attr('data-key'));
        }
    }

    // ---- Clicks ----

    _click(event) {
        const target = jQuery(event.target);
        if (!target.is('.tree-title, .tree-checkbox, .tree-expander')) {
            return;
        }
        const node = target.closest('li.tree-node');
        if (node.attr('data-kind') !== 'channel') {
            this._setExpanded(node, !node.hasClass('expanded'));
            return;
        }
        this.clickChannel(node.attr('data-key'));
    }

    clickChannel(key) {
        if (this.maxChannels <= 0) {
            return;
        }
        const channel = this.channels.get(key);
        if (!channel) {
            return;
        }
        if (this.selected.has(key)) {
            this._deselect(key);
            return;
        }
        if (this.selectedCount >= this.maxChannels) {
            const replaced = this.lastSelectedChannel || Array.from(this.selected).pop();
            if (replaced) {
                this._deselect(replaced);
            }
        }
        this.selected.add(key);
        this.selectedCount += 1;
        this.lastSelectedChannel = key;
        this._findNode(key).addClass('selected');
        this.onSelect(channel);
    }

    _deselect(key) {
        this.selected.delete(key);
        this.selectedCount -= 1;
        if (this.lastSelectedChannel === key) {
            this.lastSelectedChannel = null;
        }
        this._findNode(key).removeClass('selected');
        const channel = this.channels.get(key);
        if (channel) {
            this.onDeselect(channel);
        }
    }

    // ---- Activity marks ----

    addActiveSensor(deviceName, sensorName) {
        this.pending.sensors.add(`${deviceName}/${sensorName}`);
    }

    // Marks the channel, and its derived or diagnostic group or every level of its nested path.
    addActiveChannel(deviceName, sensorName, channelName) {
        const device = quennix.deviceHierarchy[deviceName];
        const sensor = device && device.sensors[sensorName];
        const sensorKey = `${deviceName}/${sensorName}`;
        this.pending.channels.add(sensor ? sensor.globalId + channelName : deviceName + sensorName + channelName);
        if (Channel.isDerived(channelName)) {
            this.pending.groups.add(`${sensorKey}/derived`);
        } else if (Channel.isDiagnostic(channelName)) {
            this.pending.groups.add(`${sensorKey}/diagnostic`);
        } else {
            const info = Channel.isInertialNested(channelName, {});
            if (info.isNested) {
                const parts = info.key.split('/');
                for (let i = 1; i <= parts.length; ++i) {
                    this.pending.groups.add(`${sensorKey}/${parts.slice(0, i).join('/')}`);
                }
            }
        }
    }

    addBatteryAlert(deviceName, sensorName) {
        this.pending.battery.add(`${deviceName}/${sensorName}`);
    }

    refreshActiveNodes() {
        const next = this.pending;
        const stale = ChannelTree._emptyMarks();
        for (const kind of Object.keys(stale)) {
            for (const key of this.active[kind]) {
                if (!next[kind].has(key)) {
                    stale[kind].add(key);
                }
            }
        }
        this._applyMarks(stale, false);
        this._applyMarks(next, true);
        this.active = next;
        this.pending = ChannelTree._emptyMarks();
    }

    _applyMarks(marks, on) {
        const dot = (key) => {
            const marksOf = this._findNode(key).children('.tree-line').children('.tree-marks');
            marksOf.children('.active-dot').remove();
            if (on) {
                marksOf.append('<span class="active-dot" title="Receiving data"></span>');
            }
        };
        for (const key of [...marks.sensors, ...marks.channels, ...marks.groups]) {
            dot(key);
        }
        for (const key of marks.battery) {
            const marksOf = this._findNode(key).children('.tree-line').children('.tree-marks');
            marksOf.children('.battery-mark').remove();
            if (on) {
                marksOf.append('<i class="icon icon-flash battery-mark" title="Low battery"></i>');
            }
        }
    }

    clean() {
        this.root.off().remove();
        this.channels.clear();
    }
}
Object.freeze(ChannelTree);
