// "Gauge Factor": the strain gauge's sensitivity, a rational number.
'use strict';

class ComponentGaugeFactor extends ChannelTableSettingPart {
    static tableInfo() {
        return { key: 'GaugeFactors', clazz: ComponentChannelTable, title: 'Gauge Factor',
                 headerRow: ['Channel(s)', 'Value'], subWidget: ComponentGaugeFactor,
                 channelGroupSettings: ['gaugeFactor'], sortOrder: 8 };
    }

    build() {
        this.input = jQuery('<input type="text" class="form-control gauge-factor" disabled>').css('width', '10em')
            .on('input', () => this.userChanged(Utils.numberOf(this.input.val())));
        return { controls: this.input, value: 1 };
    }

    validate() {
        this.inputError = Utils.floatEntryMessage(this.input.val()) || null;
        this.showErrors();
    }

    readConfig(configMap) {
        if (!configMap.has(this.configKey)) {
            return;
        }
        this.value = configMap.get(this.configKey);
        ComponentBase.showNumber(this.input, this.value, 3);
        this.input.prop('disabled', false);
        this.baseline();
        this.validate();
    }
}
ComponentGaugeFactor.SETTING = 'gaugeFactor';
ComponentGaugeFactor.ISSUE = 'GAUGE_FACTOR';
Wireless.Configure.Component.GaugeFactor = ComponentGaugeFactor;
Object.freeze(ComponentGaugeFactor);
