// "Filter Configuration": the channel frequency class of the node's filter, chosen in a table of the classes'
// corner frequencies, with the frequency response envelope they follow.
'use strict';

class NodeConfigCfcFilter extends NodeSettingRow {
    constructor(parent, model) {
        super(parent, 'cfcFilterConfig', 'Filter Configuration', 'node-config-cfc-filter', 'CFC_FILTER_CONFIG',
              { sortOrder: 2 });
        this.model = model;
        this.cfcOptions = parent.features.cfcFilters;
        this.value = 0;
        this.ui = { options: new Map(), rows: new Map(), chartImg: null };
        const head = jQuery('<tr><th></th></tr>');
        for (const [symbol, sub, title] of NodeConfigCfcFilter.HEADERS) {
            head.append(jQuery('<th></th>').attr('title', title).append(document.createTextNode(symbol),
                                                                       jQuery('<sub></sub>').text(sub)));
        }
        const body = jQuery('<tbody></tbody>');
        const labels = VEXA_LABELS.WirelessTypes.ChannelFrequencyClass || {};
        const classes = VEXA.WirelessTypes.ChannelFrequencyClass;
        for (const cfc of this.cfcOptions) {
            const known = Object.entries(NodeConfigCfcFilter.TABLE).find(([name]) => classes[name] === cfc);
            if (!known) {
                continue;
            }
            const radio = jQuery('<input type="radio" name="CfcConfigOptions">').val(String(cfc))
                .on('change', () => this.chosen());
            const row = jQuery('<tr class="cfc-row"></tr>').append(jQuery('<td></td>').append(
                jQuery('<label></label>').append(radio, ' ', document.createTextNode(labels[cfc] || known[0]))));
            for (const frequency of known[1]) {
                row.append(jQuery('<td></td>').text(frequency));
            }
            this.ui.options.set(cfc, radio);
            this.ui.rows.set(cfc, row);
            body.append(row);
        }
        this.ui.chartImg = jQuery('<img class="cfc-chart" alt="Frequency Response Envelope">')
            .attr('src', NodeConfigCfcFilter.CHART_IMAGE);
        this.controls.append(jQuery('<table class="table table-condensed cfc-table"></table>')
            .append(jQuery('<thead></thead>').append(head), body),
                             jQuery('<div class="cfc-diagram"></div>').append(this.ui.chartImg,
                                 jQuery('<span class="glyphicon glyphicon-question-sign"></span>').attr('title',
                                     'The Frequency Response Envelope of the standard practice ASTM F2137-18.')));
    }

    static applicable(features) {
        return Boolean(features.supports.cfcFilterConfig);
    }

    _checked() {
        for (const [cfc, radio] of this.ui.options) {
            if (radio.prop('checked')) {
                return cfc;
            }
        }
        return 0;
    }

    _markRow(cfc) {
        for (const [value, row] of this.ui.rows) {
            row.toggleClass('rowSelect', value === cfc);
        }
    }

    validate() {
        const checked = [...this.ui.options.values()].filter((radio) => radio.prop('checked')).length;
        this.inputError = checked === 1 ? null : '';
        for (const radio of this.ui.options.values()) {
            radio.closest('tr').toggleClass('has-error', checked !== 1);
        }
        this._showErrors();
    }

    chosen() {
        const cfc = this._checked();
        this._markRow(cfc);
        if (cfc === this.value) {
            return Promise.resolve();
        }
        return this.userChanged(cfc);
    }

    readConfig(configMap) {
        if (!configMap.has(this.configKey)) {
            return;
        }
        this.value = configMap.get(this.configKey);
        const radio = this.ui.options.get(this.value);
        if (radio) {
            radio.prop('checked', true);
        }
        this._markRow(this.value);
        this._baseline();
        this.validate();
    }
}
NodeConfigCfcFilter.CHART_IMAGE = '/img/diagrams/channelFrequencyClassChart.png';
NodeConfigCfcFilter.HEADERS = Object.freeze([
    ['F', 'H', '(+0.5 dB/-1.0 dB)'], ['F', 'N', '(+0.5 dB/-4.0 dB)'], ['2F', 'H', '(+0.5 dB/-10 dB)'],
    ['3.5F', 'H', '(-20 dB/-30 dB)'], ['6.4F', 'H', '(-40 dB/-INF)'], ['F', 'S', 'Minimum Sample Rate'],
]);
NodeConfigCfcFilter.TABLE = Object.freeze({
    cfc_10: [10, 16.67, 20, 35, 64, 120],
    cfc_21: [21, 35, 42, 73.5, 134.4, 252],
    cfc_60: [60, 100, 120, 210, 384, 720],
});
Object.freeze(NodeConfigCfcFilter);
