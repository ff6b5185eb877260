// A <select> of one sensor's channels, by their shown names in the channel table's order; a sensor without
// channels shows "No Channels" and leaves the select disabled.
'use strict';

const ChannelPicker = {
    // Resolves with the sensor's channels once they are loaded and listed; the select is disabled meanwhile.
    fill(select, sensor) {
        select.prop('disabled', true).empty();
        if (!sensor) {
            return Promise.resolve([]);
        }
        return ChannelTable.loadChannels(sensor).then(() => {
            const channels = ChannelTable.sortedChannels(sensor);
            if (channels.length === 0) {
                select.append('<option value="">No Channels</option>');
                return channels;
            }
            for (const channel of channels) {
                select.append(jQuery('<option></option>').val(channel.name).text(channel.prettyName));
            }
            select.prop('disabled', false);
            return channels;
        });
    },
};
Object.freeze(ChannelPicker);
