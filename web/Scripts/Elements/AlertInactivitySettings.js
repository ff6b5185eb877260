// The settings editor of an inactivity alert: its threshold is a time in minutes, at least 15.
'use strict';

class AlertInactivitySettings extends AlertSettings {
    thresholdRows(grid) {
        const cell = jQuery('<div class="alert-inactivity"></div>');
        const input = new QnNumberInput(cell, {
            min: AlertInactivitySettings.MIN_MINUTES,
            unitLabel: 'Minutes',
            onChange: () => {
                if (input.isInputValid()) {
                    this.commit(() => (input.isInputValid() ? { threshold: Number(input.val()) } : null), 'threshold');
                } else {
                    this.debounce.cancel('threshold');
                }
            },
        });
        input.val(this.alert.threshold ?? AlertInactivitySettings.MIN_MINUTES);
        this.controls.push(input);
        grid.append(AlertSettings.row('Inactivity (Minutes):', cell));
    }
}
AlertInactivitySettings.MIN_MINUTES = 15;
Object.freeze(AlertInactivitySettings);
