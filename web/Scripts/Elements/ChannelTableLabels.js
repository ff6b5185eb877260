// The label of each channel of the picked sensor, saved at the channel's address.
'use strict';

class ChannelTableLabels extends ChannelTable {
    constructor(parent, saveStatus, onChange = () => {}) {
        super(parent, saveStatus);
        this.onChange = onChange;
    }

    buildRow(row, channel) {
        row.append(jQuery('<span class="channel-table-name"></span>').text(`${channel.name}:`));
        const input = new QnInput(row, {
            onChange: () => this.scheduleSave(channel.name, () => {
                const label = String(input.val());
                return new ApiRequestJSON(channel.baseUrl(true), '').post({ label }).then(() => {
                    channel.label = label === '' ? null : label;
                    this.onChange(channel);
                });
            }),
        });
        input.val(channel.label || '');
        return input;
    }
}
Object.freeze(ChannelTableLabels);
