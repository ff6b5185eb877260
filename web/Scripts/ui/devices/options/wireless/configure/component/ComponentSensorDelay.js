// "Sensor Warmup Delay": how long the node powers its sensor before sampling, in microseconds, shown in the
// largest unit that divides it; nodes that can keep the sensor powered offer "Sensor Always On".
'use strict';

class NodeConfigSensorDelay extends NodeSettingRow {
    constructor(parent) {
        super(parent, 'sensorDelay', 'Sensor Warmup Delay', 'node-config-sensor-delay', 'SENSOR_DELAY', {
            sortOrder: 40,
            help: 'Keep the sensor powered, or power it only for sampling. The sensor must settle within the ' +
                  'warmup time. For periodic burst sampling, the Node will warmup the sensor for a minimum of 1 ' +
                  'second before the sampling burst, regardless of the configured warmup time.',
        });
        const limits = parent.features.sensorDelay;
        this.limits = limits;
        this.valueInMicroseconds = limits.default;
        this.displayValue = limits.default;
        this.unitInMicroSeconds = 1;
        this.disabledValue = limits.default;
        this.value = limits.default;
        this.number = jQuery('<input type="text" class="form-control node-option-number" step="1" disabled>')
            .css('width', '10em').on('input', () => this.typed()).on('blur', () => this.left());
        this.unitSelect = jQuery('<select class="form-control node-option-unit-select"></select>').css('width', '9em')
            .on('change', () => this.unitChanged());
        for (const [label, factor] of NodeConfigSensorDelay.UNITS) {
            this.unitSelect.append(jQuery('<option></option>').val(String(factor)).text(label));
        }
        this.controls.append(this.number, this.unitSelect);
        this.alwaysOn = null;
        if (parent.features.supports.sensorDelayAlwaysOn) {
            this.alwaysOn = jQuery('<input type="checkbox" class="node-option-always-on">')
                .on('change', () => this.alwaysOnChanged(this.alwaysOn.prop('checked')));
            this.controls.append(jQuery('<label></label>').append(this.alwaysOn, ' Sensor Always On'));
        }
    }

    static applicable(features) {
        return Boolean(features.supports.sensorDelay);
    }

    get unitText() {
        return NodeConfigSensorDelay.UNITS.find(([, factor]) => factor === this.unitInMicroSeconds)[0];
    }

    _shownLimits() {
        const unit = this.unitInMicroSeconds;
        return { min: Math.max(1, this.limits.min / unit), max: Math.max(1, this.limits.max / unit) };
    }

    refreshLimits() {
        const { min, max } = this._shownLimits();
        this.number.attr('min', min).attr('max', max);
    }

    validate() {
        this.inputError = null;
        if (!this.alwaysOn || !this.alwaysOn.prop('checked')) {
            const text = String(this.number.val()).trim();
            const number = Number(text);
            if (!/^\d+$/.test(text) || number <= 0) {
                this.inputError = 'Invalid entry';
            } else {
                const micro = number * this.unitInMicroSeconds;
                if (micro < this.limits.min || micro > this.limits.max) {
                    const min = String(Math.round(this.limits.min / this.unitInMicroSeconds));
                    const max = String(Math.round(this.limits.max / this.unitInMicroSeconds));
                    if (max === '0') {
                        this.inputError = `${this.unitText} is not supported by this device.`;
                    } else if (max === '1') {
                        this.inputError = `Out of range. Only ${max} ${this.unitText} is supported.`;
                    } else {
                        this.inputError = `Out of range (${min} - ${max}) ${this.unitText}.`;
                    }
                }
            }
        }
        this._showErrors();
    }

    _markChanged() {
        this.changed = 1;
        this.issueError = null;
    }

    typed() {
        this.validate();
        this._markChanged();
        this.displayValue = Utils.numberOf(this.number.val());
        this.valueInMicroseconds = this.displayValue * this.unitInMicroSeconds;
        this.value = this.valueInMicroseconds;
    }

    // The node rounds the delay to one it supports; the answer is what will be written.
    normalize() {
        this.validate();
        if (this.inputError !== null) {
            return this.parent.verifyConfig();
        }
        const screen = this.parent.parent;
        return screen.sensor.api_normalizeSensorDelay(screen.baseStation, this.valueInMicroseconds).then((delay) => {
            this.valueInMicroseconds = delay;
            this.value = delay;
            this.displayValue = delay / this.unitInMicroSeconds;
            this.number.val(this.displayValue);
            this._markChanged();
            this.validate();
            return this.parent.verifyConfig();
        }, (error) => screen.apiExceptionHandler(error));
    }

    left() {
        return this.normalize();
    }

    unitChanged() {
        this._markChanged();
        this.unitInMicroSeconds = Number(this.unitSelect.val());
        this.valueInMicroseconds = Utils.numberOf(this.number.val()) * this.unitInMicroSeconds;
        this.value = this.valueInMicroseconds;
        this.refreshLimits();
        return this.normalize();
    }

    alwaysOnChanged(on) {
        if (on) {
            this.disabledValue = this.value === VEXA.SENSOR_DELAY_ALWAYS_ON ? this.limits.default : this.value;
            this.value = VEXA.SENSOR_DELAY_ALWAYS_ON;
            this.number.prop('disabled', true);
            this.unitSelect.prop('disabled', true);
        } else {
            this.number.prop('disabled', false);
            this.unitSelect.prop('disabled', false);
            this.setDelayValue(this.disabledValue);
            this.disabledValue = this.limits.default;
        }
        this._markChanged();
        this.validate();
        return this.parent.verifyConfig();
    }

    // Shows the delay in the largest unit it reaches and divides evenly.
    setDelayValue(delay) {
        let unit = 1;
        if (this.alwaysOn) {
            for (const [, factor] of NodeConfigSensorDelay.UNITS) {
                if (delay >= factor && delay % factor === 0) {
                    unit = factor;
                } else {
                    break;
                }
            }
        }
        this.unitInMicroSeconds = unit;
        this.unitSelect.val(String(unit));
        this.valueInMicroseconds = delay;
        this.value = delay;
        this.displayValue = delay / unit;
        this.number.val(this.displayValue);
    }

    readConfig(configMap) {
        if (!configMap.has(this.configKey)) {
            return;
        }
        const delay = configMap.get(this.configKey);
        const alwaysOn = delay === VEXA.SENSOR_DELAY_ALWAYS_ON;
        if (this.alwaysOn) {
            this.alwaysOn.prop('checked', alwaysOn);
        }
        if (alwaysOn) {
            this.value = delay;
            this.unitInMicroSeconds = 1;
            this.unitSelect.val('1');
            this.number.val(this.limits.default);
        } else {
            this.setDelayValue(delay);
        }
        this.number.prop('disabled', alwaysOn);
        this.unitSelect.prop('disabled', alwaysOn);
        this.refreshLimits();
        this._baseline();
        this.validate();
    }
}
NodeConfigSensorDelay.UNITS = Object.freeze([
    ['µ sec(s)', 1], ['m sec(s)', 1000], ['second(s)', 1000000], ['minute(s)', 60000000],
]);
Object.freeze(NodeConfigSensorDelay);
