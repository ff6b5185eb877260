// "Temperature Sensor": the transducer, its sensor type and (for an RTD) the wiring. Each transducer remembers the
// type last chosen for it, so switching away and back restores it.
'use strict';

class ComponentTempSensorOptions extends ChannelTableSettingPart {
    static tableInfo() {
        return { key: 'TempSensorOptions', clazz: ComponentChannelTable, title: 'Temperature Sensor',
                 headerRow: ['Channel(s)', 'Transducer Type', 'Sensor Type', '<span class="wire-type-label">Wire Type</span>'],
                 subWidget: ComponentTempSensorOptions, channelGroupSettings: ['tempSensorOptions'], sortOrder: 1 };
    }

    build() {
        const T = VEXA.WirelessTypes;
        this.lastSelected = new Map([[T.TransducerType.thermocouple, T.ThermocoupleType.k],
                                     [T.TransducerType.thermistor, T.ThermistorType['44004_44033']],
                                     [T.TransducerType.rtd, T.RtdType.pt10]]);
        this.transducer = ChannelTableSettingPart.makeSelect('12em').addClass('transducer-type').prop('disabled', true)
            .on('change', () => this.transducerChanged(false));
        ChannelTableSettingPart.fillSelect(this.transducer, ChannelTableSelectPart.labelled(
            this.features.transducerTypes, VEXA_LABELS.WirelessTypes.TransducerType));
        this.sensorType = ChannelTableSettingPart.makeSelect('14em').addClass('sensor-type').prop('disabled', true)
            .on('change', () => {
                this.lastSelected.set(ChannelTableSettingPart.selected(this.transducer),
                                      ChannelTableSettingPart.selected(this.sensorType));
                this.changeStep(false);
            });
        this.wireType = ChannelTableSettingPart.makeSelect('8em').addClass('wire-type')
            .on('change', () => this.changeStep(false));
        ChannelTableSettingPart.fillSelect(this.wireType, ['2wire', '3wire', '4wire'].map((name) => [
            T.RtdWireType[name], (VEXA_LABELS.WirelessTypes.RtdWireType || {})[T.RtdWireType[name]] || name]));
        this.wireLabel = jQuery('<span class="visible-xs-inline wire-type-label">Wire Type </span>');
        // One column per header cell, so that the header lines up with the selections.
        return { controls: jQuery('<div class="row temp-sensor-controls"></div>').append(
            jQuery('<div class="col-sm-4"></div>').append(this.transducer),
            jQuery('<div class="col-sm-5"></div>').append(this.sensorType),
            jQuery('<div class="col-sm-3"></div>').append(this.wireLabel, this.wireType)),
                 value: { transducer: null, sensorType: null, rtdWireType: null }, labelSize: 3 };
    }

    static sensorTypes(transducer) {
        const T = VEXA.WirelessTypes;
        const L = VEXA_LABELS.WirelessTypes;
        const list = (table, labels, entries) => entries.map(([name, range]) => [table[name],
            (labels && labels[table[name]]) || name, range]);
        if (transducer === T.TransducerType.thermocouple) {
            return list(T.ThermocoupleType, L.ThermocoupleType, [
                ['uncompensated'], ['b', '40 to 1820 °C'], ['e', '-265 to 1000 °C'], ['j', '-210 to 1200 °C'],
                ['k', '-265 to 1372 °C'], ['n', '-265 to 1300 °C'], ['r', '-50 to 1768 °C'], ['s', '-50 to 1768 °C'],
                ['t', '-265 to 400 °C']]);
        }
        if (transducer === T.TransducerType.thermistor) {
            const thermistor = '-40 to 150 °C';
            return list(T.ThermistorType, L.ThermistorType, [
                ['uncompensated'], ['44004_44033', thermistor], ['44005_44030', thermistor],
                ['44006_44031', thermistor], ['44007_44034', thermistor], ['44008_44032', thermistor],
                ['ysi_400', '-80 to 250 °C']]);
        }
        if (transducer === T.TransducerType.rtd) {
            const rtd = '-200 to 850 °C';
            return list(T.RtdType, L.RtdType, [['uncompensated'], ['pt10', rtd], ['pt50', rtd], ['pt100', rtd],
                                               ['pt200', rtd], ['pt500', rtd], ['pt1000', rtd]]);
        }
        return [];
    }

    isRtd() {
        return ChannelTableSettingPart.selected(this.transducer) === VEXA.WirelessTypes.TransducerType.rtd;
    }

    transducerChanged(loading) {
        const transducer = ChannelTableSettingPart.selected(this.transducer);
        ChannelTableSettingPart.fillSelect(this.sensorType, ComponentTempSensorOptions.sensorTypes(transducer));
        ChannelTableSettingPart.showSelected(this.sensorType, this.lastSelected.get(transducer));
        this.showHide();
        return this.changeStep(loading);
    }

    // The "Wire Type" labels show while any row of the tab shows a wire selection.
    showHide() {
        this.wireType.toggleClass('hidden', !this.isRtd());
        this.wireLabel.toggleClass('hidden', !this.isRtd());
        const anyWire = [...this.parent.widgets.values()].some((row) => typeof row.isRtd === 'function' && row.isRtd());
        this.parent.element.find('.channel-table-header .wire-type-label').toggleClass('hidden', !anyWire);
    }

    validate() {
        const invalid = [this.transducer, this.sensorType, ...(this.isRtd() ? [this.wireType] : [])]
            .filter((select) => ChannelTableSettingPart.selected(select) === null).length;
        this.inputError = invalid > 0 ? 'Invalid selection' : null;
        this.invalidCount = invalid;
        this.showErrors();
    }

    get errorCount() {
        return (this.inputError === null ? 0 : this.invalidCount) + (this.issueError === null ? 0 : 1);
    }

    set errorCount(value) {
        super.errorCount = value;
    }

    changeStep(loading) {
        this.issueError = null;
        this.validate();
        if (this.inputError === null) {
            const next = { transducer: ChannelTableSettingPart.selected(this.transducer),
                           sensorType: ChannelTableSettingPart.selected(this.sensorType),
                           rtdWireType: ChannelTableSettingPart.selected(this.wireType) };
            if (!ChannelTableSettingPart.same(next, this.value)) {
                this.value = next;
                this.markChanged();
            }
        }
        return loading ? Promise.resolve() : this.verify();
    }

    readConfig(configMap) {
        if (!configMap.has(this.configKey)) {
            return;
        }
        const T = VEXA.WirelessTypes.TransducerType;
        const read = configMap.get(this.configKey);
        const typeOf = new Map([[T.thermocouple, read.thermocoupleType], [T.thermistor, read.thermistorType],
                                [T.rtd, read.rtdType]]);
        if (typeOf.has(read.transducerType)) {
            this.lastSelected.set(read.transducerType, typeOf.get(read.transducerType));
        }
        ChannelTableSettingPart.showSelected(this.wireType, read.rtdWireType);
        ChannelTableSettingPart.showSelected(this.transducer, read.transducerType);
        this.transducerChanged(true);
        this.value = { transducer: read.transducerType, sensorType: typeOf.get(read.transducerType),
                       rtdWireType: read.rtdWireType };
        ChannelTableSettingPart.showSelected(this.sensorType, this.value.sensorType);
        this.transducer.prop('disabled', false);
        this.sensorType.prop('disabled', false);
        this.baseline();
        this.validate();
    }

    addConfig(changes) {
        changes.set(this.configKey, { channelMask: this.channelMask,
                                      configKey: QN.WirelessNodeConfigKey.tempSensorOptions,
                                      transducerType: this.value.transducer, type: this.value.sensorType,
                                      value: this.value });
    }

    showErrors() {
        this.tabContent.toggleClass('has-error', this.errorCount > 0);
    }

    onIssue(issue) {
        Utils.createGritterError('Node TempSensorOptions config error', Utils.escapeHtml(issue.description));
    }
}
ComponentTempSensorOptions.SETTING = 'tempSensorOptions';
ComponentTempSensorOptions.ISSUE = 'TEMP_SENSOR_OPTS';
Wireless.Configure.Component.TempSensorOptions = ComponentTempSensorOptions;
Object.freeze(ComponentTempSensorOptions);
