// The channel list of a cloud settings screen for the sensor picked in its node menu: one row per channel, in
// channel order, each row saving its own edits to the cloud service through the screen's save line. The kinds of
// row (options, labels, units) derive from it.
'use strict';

class ChannelTable {
    constructor(parent, saveStatus, debounce = new CumulixDebounce()) {
        this.parent = jQuery(parent);
        this.saveStatus = saveStatus;
        this.debounce = debounce;
        this.noChannels = jQuery('<div class="channel-table-empty">No Channels Available</div>').hide();
        this.list = jQuery('<ul class="channel-table"></ul>');
        this.spinner = jQuery('<div class="channel-table-spinner"><i class="glyphicon glyphicon-refresh spinning">' +
                              '</i></div>').hide();
        this.rows = [];
        this.sensor = null;
        this.parent.append(this.spinner, this.noChannels, this.list);
    }

    // "ch2" before "ch10"; other names by their text, after the numbered ones.
    static compareNames(a, b) {
        const number = (name) => {
            const match = /^ch(\d+)$/.exec(name);
            return match ? Number(match[1]) : null;
        };
        const [x, y] = [number(a), number(b)];
        if (x !== null && y !== null) {
            return x - y;
        }
        if (x !== null || y !== null) {
            return x !== null ? -1 : 1;
        }
        return a < b ? -1 : (a > b ? 1 : 0);
    }

    static sortedChannels(sensor) {
        return Object.values(sensor.channels || {})
            .filter((channel) => channel.sensor.globalId === sensor.globalId)
            .sort((a, b) => ChannelTable.compareNames(a.name, b.name));
    }

    static displayText(channel) {
        const pretty = channel.prettyName;
        return pretty === channel.name ? channel.name : `${channel.name} - ${pretty}`;
    }

    // A unit's address under its channel: its start as whole seconds and the nine-digit remainder.
    static unitPath(timestamp) {
        return `streams/timeseries/units/${new NerimTimestamp(timestamp).toString()}/`;
    }

    static loadChannels(sensor) {
        return sensor.channelsLoaded ? Promise.resolve(sensor.channels) : quennix.cumulix.getChannels(sensor);
    }

    loadSensor(sensor) {
        this.empty();
        this.sensor = sensor;
        this.spinner.show();
        return ChannelTable.loadChannels(sensor).then(() => {
            this.spinner.hide();
            if (this.sensor !== sensor) {
                return;
            }
            const channels = ChannelTable.sortedChannels(sensor);
            this.noChannels.toggle(channels.length === 0);
            if (channels.length > 0) {
                this.beforeRows();
            }
            for (const channel of channels) {
                const row = jQuery('<li class="channel-table-item"></li>').attr('channel', channel.name);
                this.list.append(row);
                this.rows.push(this.buildRow(row, channel));
            }
        }, (error) => {
            this.spinner.hide();
            CumulixOptionScreen.loadFailed(CumulixOptionScreen.DATA_LOAD_FAILED)(error);
        });
    }

    // The units table puts its header row here.
    beforeRows() {}

    buildRow() {
        return null;
    }

    // One save of a channel's input `key`, 500 ms after its last change; a failure offers the same save again.
    scheduleSave(key, save) {
        this.debounce.schedule(key, () => this.saveStatus.run(save).catch(() => {}));
    }

    empty() {
        this.debounce.clean();
        Utils.clean(this.rows);
        this.rows = [];
        this.list.empty();
        this.noChannels.hide();
    }

    clean() {
        this.empty();
        this.parent.empty();
    }
}
Object.freeze(ChannelTable);
