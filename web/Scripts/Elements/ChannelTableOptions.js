// The hidden flag and the display limits of each channel of the picked sensor. A limit is a check box with its
// number: checking an empty one starts it at -100 or 100, unchecking deletes it at the service.
'use strict';

class ChannelTableOptions extends ChannelTable {
    constructor(parent, saveStatus, onHiddenChange = () => {}) {
        super(parent, saveStatus);
        this.onHiddenChange = onHiddenChange;
    }

    static attribute(channel, name) {
        return new ApiRequestJSON(channel.baseUrl(true), `attributes/${name}/`);
    }

    buildRow(row, channel) {
        row.append(jQuery('<span class="channel-table-name"></span>').text(ChannelTable.displayText(channel)));
        const parts = [];
        const hidden = new QnCheckbox(row, {
            label: 'Hidden',
            checked: channel.hidden,
            classes: 'channel-hidden',
            onChange: () => this.saveStatus.run(() => {
                const value = hidden.isChecked();
                return ChannelTableOptions.attribute(channel, 'hidden').post({ type: 'BOOL', value }).then(() => {
                    channel.hidden = value;
                    this.onHiddenChange(channel);
                });
            }).catch(() => {}),
        });
        parts.push(hidden);
        for (const [name, label, start] of ChannelTableOptions.LIMITS) {
            parts.push(...this._limit(row, channel, name, label, start));
        }
        return parts;
    }

    _limit(row, channel, name, label, start) {
        const cell = jQuery('<div class="channel-limit"></div>').addClass(name);
        row.append(cell);
        const has = channel[name] !== null && channel[name] !== undefined;
        const save = () => this.scheduleSave(`${channel.name}:${name}`, () => {
            if (!box.isChecked()) {
                return ChannelTableOptions.attribute(channel, name).delete().then(() => {
                    channel[name] = null;
                });
            }
            if (!number.isInputValid()) {
                return Promise.resolve();
            }
            const value = parseFloat(number.val());
            return ChannelTableOptions.attribute(channel, name).post({ type: 'NUMBER', value }).then(() => {
                channel[name] = value;
            });
        });
        const box = new QnCheckbox(cell, {
            label,
            checked: has,
            onChange: (checked) => {
                if (checked) {
                    number.enable();
                    if (String(number.val()).trim() === '') {
                        number.val(start);
                    }
                } else {
                    number.disable();
                }
                save();
            },
        });
        const number = new QnNumberInput(cell, { rational: true, forceValid: true, onChange: save });
        number.val(has ? channel[name] : '');
        if (!has) {
            number.disable();
        }
        return [box, number];
    }
}
ChannelTableOptions.LIMITS = Object.freeze([
    ['lowLimit', 'Low Limit:', -100],
    ['highLimit', 'High Limit:', 100],
]);
Object.freeze(ChannelTableOptions);
