// "Internal Pull-up Resistor": for open-drain and open-collector outputs.
'use strict';

class NodeConfigPullUpResistor extends ChannelTableSettingPart {
    static tableInfo() {
        return { key: 'PullUpResistors', clazz: ComponentChannelTable, title: 'Internal Pull-up Resistor',
                 headerRow: ['Channel(s)', 'Pull-up Resistor'], subWidget: NodeConfigPullUpResistor,
                 channelGroupSettings: ['pullUpResistor'], sortOrder: 9,
                 tooltipHtml: 'Enable the pull-up resistor when connecting open-drain or open-collector output types.' };
    }

    build() {
        this.toggle = jQuery('<input type="checkbox" class="pull-up-switch">')
            .on('change', () => this.userChanged(this.toggle.prop('checked')));
        return { controls: jQuery('<label class="node-option-switch-label"></label>').append(this.toggle, ' On'),
                 value: false };
    }

    readConfig(configMap) {
        if (!configMap.has(this.configKey)) {
            return;
        }
        this.value = configMap.get(this.configKey);
        this.toggle.prop('checked', this.value);
        this.baseline();
    }

    matchConfigIssue() {
        return false;
    }
}
NodeConfigPullUpResistor.SETTING = 'pullUpResistor';
Wireless.Configure.Component.PullUpResistor = NodeConfigPullUpResistor;
Object.freeze(NodeConfigPullUpResistor);
