// An alert raised when a channel has sent nothing for its threshold, in minutes.
'use strict';

class InactivityAlert extends Alert {
    static get TITLE() {
        return 'Inactivity Alert';
    }

    get kind() {
        return 'inactivity';
    }

    static defaultMessages() {
        return InactivityAlert.DEFAULT_MESSAGES;
    }

    get conditionText() {
        return ` Inactive ${this.threshold} minutes`;
    }
}
InactivityAlert.LAST_HEARD = Object.freeze([
    'Root Cause: {alert.cause} not communicating',
    'Device Last Heard From:{device.lastCommunication.datetime}',
    'Sensor Last Heard From:{sensor.lastCommunication.datetime}',
    'Channel Last Heard From:{channel.lastCommunication.datetime}',
    '{channel.link}',
]);
InactivityAlert.DEFAULT_MESSAGES = Object.freeze({
    activation: Object.freeze({
        subject: '{device.name} Inactivity Alert',
        message: ['{sensor.label}-{sensor.channel.label} is no longer communicating.', ...InactivityAlert.LAST_HEARD]
            .join('\n'),
    }),
    reminder: Object.freeze({
        subject: '{device.name} Inactivity Alert Reminder',
        message: ['{sensor.label}-{sensor.channel.label} is still not communicating.', ...InactivityAlert.LAST_HEARD]
            .join('\n'),
    }),
    deactivation: Object.freeze({
        subject: '{device.name} Inactivity Alert Deactivated',
        message: ['Inactivity Alert set on {sensor.label}-{sensor.channel.label} Deactivated', '{channel.link}']
            .join('\n'),
    }),
});
Object.freeze(InactivityAlert);
