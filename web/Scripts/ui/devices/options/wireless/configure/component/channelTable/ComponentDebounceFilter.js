// "Debounce Filter": how long a switching input must stay put before a pulse counts.
'use strict';

class ComponentDebounceFilter extends ChannelTableSettingPart {
    static tableInfo() {
        return { key: 'DebounceFilters', clazz: ComponentChannelTable, title: 'Debounce Filter',
                 headerRow: ['Channel(s)', 'Setting'], subWidget: ComponentDebounceFilter,
                 channelGroupSettings: ['debounceFilter'], sortOrder: 7,
                 tooltipHtml: 'The time a switching input must stay stable before the node counts it as a pulse.' };
    }

    build() {
        const { MIN, MAX } = ComponentDebounceFilter;
        this.number = jQuery('<input type="text" class="form-control channel-table-number" step="1" disabled>')
            .attr('min', MIN).attr('max', MAX).css('width', '10em')
            .on('input', () => this.userChanged(Utils.numberOf(this.number.val())));
        return { controls: jQuery('<span></span>').append(this.number, ' millisecond(s)') };
    }

    validate() {
        const { MIN, MAX } = ComponentDebounceFilter;
        const text = String(this.number.val()).trim();
        const number = Utils.numberOf(text);
        this.inputError = null;
        if (text === '' || !Number.isInteger(number)) {
            this.inputError = 'Invalid entry.';
        } else if (number < MIN || number > MAX) {
            this.inputError = `Out of range (${MIN} - ${MAX}).`;
        }
        this.showErrors();
    }

    readConfig(configMap) {
        if (!configMap.has(this.configKey)) {
            return;
        }
        this.value = configMap.get(this.configKey);
        this.number.val(this.value).prop('disabled', false);
        this.baseline();
        this.validate();
    }
}
ComponentDebounceFilter.SETTING = 'debounceFilter';
ComponentDebounceFilter.ISSUE = 'DEBOUNCE_FILTER';
ComponentDebounceFilter.MIN = 0;
ComponentDebounceFilter.MAX = 250;
Wireless.Configure.Component.DebounceFilter = ComponentDebounceFilter;
Object.freeze(ComponentDebounceFilter);
