// "Thermocouple Type": the type whose curve converts the channel's voltage.
'use strict';

class ComponentThermocoupleType extends ChannelTableSelectPart {
    static tableInfo() {
        return { key: 'ThermocoupleTypes', clazz: ComponentChannelTable, title: 'Thermocouple Type',
                 headerRow: ['Channel(s)', 'Value'], subWidget: ComponentThermocoupleType,
                 channelGroupSettings: ['thermocoupleType'], sortOrder: 1005 };
    }

    choices() {
        const types = VEXA.WirelessTypes.ThermocoupleType;
        return ComponentThermocoupleType.CHOICES.map(([name, label]) => [types[name], label]);
    }

    addConfig(changes) {
        changes.set(this.configKey, { channelMask: this.channelMask,
                                      configKey: QN.WirelessNodeConfigKey.thermocoupleType, type: this.value });
    }

    showErrors() {
        this.tabContent.toggleClass('has-error', this.errorCount > 0);
    }

    onIssue(issue) {
        Utils.createGritterError('Node thermocouple type config error', Utils.escapeHtml(issue.description));
    }
}
ComponentThermocoupleType.SETTING = 'thermocoupleType';
ComponentThermocoupleType.ISSUE = 'THERMOCOUPLE_TYPE';
ComponentThermocoupleType.WIDTH = '300px';
ComponentThermocoupleType.CHOICES = Object.freeze([
    ['uncompensated', 'Uncompensated (Raw Voltage)'], ['k', 'K type'], ['j', 'J type'], ['r', 'R type'],
    ['s', 'S type'], ['t', 'T type'], ['e', 'E type'], ['b', 'B type'], ['n', 'N type'],
    ['customPolynomial', 'Custom Polynomial']]);
Wireless.Configure.Component.ThermocoupleType = ComponentThermocoupleType;
Object.freeze(ComponentThermocoupleType);
