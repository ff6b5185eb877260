// A cloud alert of a device's channel, as the cloud service keeps it: who gets it (actions by destination), the
// texts it sends (messages by kind), reminders and deactivation. Every change is one POST of the changed members
// to the alert's address; the record changes only once the service has taken it.
'use strict';

class Alert {
    static get TITLE() {
        return 'Alert';
    }

    constructor(device, json = {}) {
        const value = (name, fallback) => (json[name] === undefined || json[name] === null ? fallback : json[name]);
        this.device = device;
        this.id = value('id', null);
        this.label = value('label', '');
        this.sensorName = value('sensor', null);
        this.sensor = this.sensorName !== null ? device.sensors[this.sensorName] || null : null;
        this.channelName = value('channel', null);
        this.channel = null;
        this.threshold = value('threshold', null);
        this.status = value('status', 'inactive');
        this.reminderInterval = value('reminderInterval', Alert.DEFAULT_REMINDER_INTERVAL);
        this.disabled = Boolean(value('disabled', false));
        this.deactivationEnabled = Boolean(value('deactivationEnabled', true));
        this.actions = new Map();
        const actions = value('actions', []);
        for (const action of Array.isArray(actions) ? actions : Object.values(actions)) {
            this.actions.set(action.destination, Alert.action(action));
        }
        this.messages = Alert.copyMessages(value('messages', this.constructor.defaultMessages()));
    }

    static action(json) {
        const action = { type: json.type, destination: json.destination };
        if (json.type === 'sms') {
            action.smsCountryCode = json.smsCountryCode;
        }
        return action;
    }

    static copyMessages(messages) {
        const copy = {};
        for (const kind of Alert.MESSAGE_KINDS) {
            const message = (messages && messages[kind]) || {};
            copy[kind] = { subject: message.subject || '', message: message.message || '' };
        }
        return copy;
    }

    static defaultMessages() {
        return Alert.copyMessages({});
    }

    // "threshold" or "inactivity": the kind in the alert's address.
    get kind() {
        return 'alert';
    }

    static kindUrl(device, kind) {
        return `${device.baseUrl(true)}/alerts/${kind}`;
    }

    get url() {
        return `${Alert.kindUrl(this.device, this.kind)}/${this.id}`;
    }

    // The alert's channel: from the sensor when its channels are loaded, else fetched.
    init() {
        if (!this.sensor) {
            return Promise.resolve(this);
        }
        const loaded = this.sensor.channelsLoaded ? Promise.resolve(this.sensor.channels)
            : quennix.cumulix.getChannels(this.sensor);
        return loaded.then((channels) => {
            this.channel = (channels && channels[this.channelName]) || null;
            return this;
        });
    }

    // What the pretty name says after the channel; each kind words its own condition.
    get conditionText() {
        return '';
    }

    get prettyName() {
        const prefix = this.label ? `${this.label}, ` : `${this.constructor.TITLE}, `;
        const sensor = this.sensor ? this.sensor.prettyName : this.sensorName;
        const channel = this.channel ? this.channel.prettyName : this.channelName;
        return `${prefix}${sensor}: ${channel}${this.conditionText}`;
    }

    removeAction(action) {
        this.actions.delete(action.destination);
    }

    // A new record to post: this alert's settings without its identity and state.
    duplicate() {
        return {
            label: this.label,
            sensor: this.sensorName,
            channel: this.channelName,
            disabled: this.disabled,
            threshold: this.threshold,
            reminderInterval: this.reminderInterval,
            deactivationEnabled: this.deactivationEnabled,
            messages: Alert.copyMessages(this.messages),
            actions: Array.from(this.actions.values(), (action) => Alert.action(action)),
        };
    }

    // Posts the changed members; the record takes them once the service has.
    save(changes) {
        return new ApiRequestJSON(this.url, '').post(changes).then(() => this.apply(changes));
    }

    apply(changes) {
        for (const [name, value] of Object.entries(changes)) {
            if (name === 'messages') {
                for (const [kind, message] of Object.entries(value)) {
                    this.messages[kind] = { ...this.messages[kind], ...message };
                }
            } else if (name === 'sensorName') {
                this.sensorName = value;
                this.sensor = this.device.sensors[value] || null;
            } else if (name === 'channelName') {
                this.channelName = value;
                this.channel = this.sensor && this.sensor.channels ? this.sensor.channels[value] || null : null;
            } else {
                this[name] = value;
            }
        }
        if (Object.prototype.hasOwnProperty.call(changes, 'disabled')) {
            this.status = changes.disabled ? 'disabled' : 'inactive';
        }
    }

    remove() {
        return new ApiRequestJSON(this.url, '').delete();
    }

    addAction(action) {
        return new ApiRequestJSON(this.url, 'actions/').post(action).then(() => {
            this.actions.set(action.destination, Alert.action(action));
        });
    }

    deleteAction(action) {
        return new ApiRequestJSON(this.url, 'actions/')
            .delete({ type: action.type, destination: action.destination })
            .then(() => this.removeAction(action));
    }
}
Alert.DEFAULT_REMINDER_INTERVAL = 4;
Alert.MESSAGE_KINDS = Object.freeze(['activation', 'reminder', 'deactivation']);
Object.freeze(Alert);
