// The messages of a cloud alert: subject and text for when it is triggered, reminded and deactivated, with the
// reminder interval and the deactivation settings. Edits of one message kind within 500 ms go out as one POST.
'use strict';

class AlertMessages {
    constructor(element, device, saveStatus) {
        this.element = jQuery(element);
        this.device = device;
        this.saveStatus = saveStatus;
        this.alert = null;
        this.debounce = new CumulixDebounce();
        this.fields = {};
        this.changed = {};
        this.controls = [];
        this.help = jQuery('<i class="glyphicon glyphicon-question-sign alert-messages-help"></i>');
        this.tabs = jQuery('<ul class="nav nav-tabs alert-message-tabs"></ul>');
        this.panes = jQuery('<div class="alert-message-panes"></div>');
        this.element.append(jQuery('<h4 class="alert-messages-title">Messages </h4>').append(this.help), this.tabs,
                            this.panes).hide();
        for (const [kind, title] of AlertMessages.KINDS) {
            const tab = jQuery('<li></li>').attr('kind', kind).append(jQuery('<a href="#"></a>').text(title));
            tab.on('click', (event) => {
                event.preventDefault();
                this.selectTab(kind);
            });
            this.tabs.append(tab);
            const pane = jQuery('<div class="alert-message-pane"></div>').attr('kind', kind);
            const subject = jQuery('<input type="text" class="form-control alert-message-subject">');
            const message = jQuery('<textarea class="form-control alert-message-text" rows="8"></textarea>');
            pane.append(AlertSettings.row('Subject:', subject), message);
            subject.on('input', () => this.edited(kind, 'subject'));
            message.on('input', () => this.edited(kind, 'message'));
            this.fields[kind] = { subject, message, pane };
            this.panes.append(pane);
        }
        this._buildReminder();
        this._buildDeactivation();
    }

    _buildReminder() {
        const pane = this.fields.reminder.pane;
        const cell = jQuery('<div class="alert-reminder-interval"></div>');
        this.reminderBox = new QnCheckbox(pane, {
            label: 'Enable Reminder Messages',
            classes: 'alert-reminder-enable',
            onChange: (checked) => {
                if (checked) {
                    this.reminderInput.val(Alert.DEFAULT_REMINDER_INTERVAL);
                    cell.show();
                } else {
                    cell.hide();
                }
                this.save(() => ({ reminderInterval: checked ? Alert.DEFAULT_REMINDER_INTERVAL : 0 }));
            },
        });
        this.reminderInput = new QnNumberInput(cell, {
            label: 'Reminder Interval', min: 0, unitLabel: 'Hours',
            onChange: () => {
                if (this.reminderInput.isInputValid()) {
                    this.debounce.schedule('reminderInterval', () => this.save(() => {
                        const hours = parseInt(this.reminderInput.val(), 10);
                        return Number.isNaN(hours) ? null : { reminderInterval: hours };
                    }));
                }
            },
        });
        pane.append(cell);
        this.reminderCell = cell;
        this.controls.push(this.reminderBox, this.reminderInput);
    }

    _buildDeactivation() {
        const pane = this.fields.deactivation.pane;
        this.periodCell = jQuery('<div class="alert-deactivation-period"></div>');
        this.periodInput = new QnNumberInput(this.periodCell, {
            label: 'Deactivation Period', min: 10, unitLabel: 'Minutes',
            onChange: () => {
                if (this.periodInput.isInputValid()) {
                    this.debounce.schedule('deactivationPeriod', () => this.save(() => {
                        const minutes = parseInt(this.periodInput.val(), 10);
                        return Number.isNaN(minutes) ? null : { deactivationPeriod: minutes };
                    }));
                }
            },
        });
        pane.append(this.periodCell);
        this.deactivationBox = new QnCheckbox(pane, {
            label: 'Enable Deactivation Messages',
            classes: 'alert-deactivation-enable',
            onChange: () => this.save(() => ({ deactivationEnabled: this.deactivationBox.isChecked() })),
        });
        this.controls.push(this.periodInput, this.deactivationBox);
    }

    selectTab(kind) {
        this.tabs.children().removeClass('active').filter((index, tab) => jQuery(tab).attr('kind') === kind)
            .addClass('active');
        for (const [each, { pane }] of Object.entries(this.fields)) {
            pane.toggle(each === kind);
        }
    }

    setAlert(alert) {
        this.debounce.clean();
        this.changed = {};
        this.alert = alert;
        for (const kind of Alert.MESSAGE_KINDS) {
            this.fields[kind].subject.val(alert.messages[kind].subject);
            this.fields[kind].message.val(alert.messages[kind].message);
        }
        this.reminderBox.setChecked(alert.reminderInterval > 0);
        this.reminderInput.val(alert.reminderInterval);
        this.reminderCell.toggle(alert.reminderInterval > 0);
        const threshold = alert instanceof ThresholdAlert;
        this.periodCell.toggle(threshold);
        if (threshold) {
            this.periodInput.val(alert.deactivationPeriod);
        }
        this.deactivationBox.setChecked(alert.deactivationEnabled);
        Popover.clear(this.help);
        Popover.addClickRight(this.help, AlertMessages.helpHtml(alert), false, 'large');
        this.selectTab('activation');
        this.element.show();
    }

    unsetAlert() {
        this.debounce.clean();
        this.alert = null;
        this.element.hide();
    }

    // The changed fields of a kind go out together; a retry sends them as they read then.
    edited(kind, field) {
        (this.changed[kind] = this.changed[kind] || new Set()).add(field);
        this.debounce.schedule(`messages:${kind}`, () => {
            const fields = this.changed[kind];
            delete this.changed[kind];
            this.save(() => {
                const message = {};
                for (const name of fields) {
                    message[name] = String(this.fields[kind][name].val());
                }
                return { messages: { [kind]: message } };
            });
        });
    }

    save(make) {
        const alert = this.alert;
        if (!alert) {
            return;
        }
        this.saveStatus.run(() => {
            const changes = make();
            return changes === null ? undefined : alert.save(changes).then(() => {
                if (changes.reminderInterval === 0 && this.alert === alert) {
                    this.reminderBox.setChecked(false);
                    this.reminderCell.hide();
                }
            });
        }).catch(() => {});
    }

    static helpHtml(alert) {
        const tags = alert instanceof ThresholdAlert ? AlertMessages.THRESHOLD_TAGS : AlertMessages.INACTIVITY_TAGS;
        const zones = AlertMessages.TIME_ZONES.map((zone) => `{alert.timezone.${zone}}`);
        return `<p>${Utils.escapeHtml('The service replaces these tags in subjects and messages:')}</p><p>` +
               [...tags, ...zones].map((tag) => Utils.escapeHtml(tag)).join('<br>') +
               `</p><p>${Utils.escapeHtml('Use one time-zone tag per message; times are in UTC otherwise.')}</p>`;
    }

    clean() {
        this.debounce.clean();
        Popover.clear(this.help);
        Utils.clean(this.controls);
        this.element.empty();
    }
}
AlertMessages.KINDS = Object.freeze([['activation', 'Triggered'], ['reminder', 'Reminder'],
    ['deactivation', 'Deactivation']]);
AlertMessages.THRESHOLD_TAGS = Object.freeze([
    '{alert.status}', '{alert.threshold}', '{alert.triggered.date}', '{alert.triggered.time}',
    '{alert.triggered.datetime}', '{alert.triggered.duration}', '{alert.peakValue}', '{alert.peakValue.date}',
    '{alert.peakValue.time}', '{alert.peakValue.datetime}', '{alert.peakValue.duration}', '{alert.type}',
    '{alert.reminderInterval}', '{alert.deactivationPeriod}', '{sensor.name}', '{sensor.label}',
    '{sensor.channel.name}', '{sensor.channel.label}', '{sensor.channel.units}', '{device.serial}', '{device.name}',
    '{device.link}', '{alert.link}', '{alert.link.firstTriggered}', '{alert.link.peakValue}',
    '{alert.link.lastTriggered}',
]);
AlertMessages.INACTIVITY_TAGS = Object.freeze([
    '{alert.status}', '{alert.threshold}', '{alert.triggered.date}', '{alert.triggered.time}',
    '{alert.triggered.datetime}', '{alert.triggered.duration}', '{alert.reminderInterval}', '{alert.cause}',
    ...['device', 'sensor', 'channel'].flatMap((what) => ['date', 'time', 'datetime', 'duration']
        .map((part) => `{${what}.lastCommunication.${part}}`)),
    '{sensor.name}', '{sensor.label}', '{sensor.channel.name}', '{sensor.channel.label}', '{device.serial}',
    '{device.name}', '{device.link}', '{channel.link}',
]);
AlertMessages.TIME_ZONES = Object.freeze(['EST', 'CST', 'PST', 'MST', 'US-AZ', 'US-AK', 'US-HI', 'AU-ACT', 'AU-AET',
    'NZ', 'IST', 'ICT', 'JP', 'CN-CST', 'EU-CT', 'EU-ET', 'EU-WT', 'EU-UK', 'EU-IE', 'EU-MSK', 'EU-MSD', 'Device',
    'UTC']);
Object.freeze(AlertMessages);
