// The list of a cloud device's alerts on the alerts screen: threshold alerts, then inactivity alerts, each by its
// pretty name with a delete button that asks first.
'use strict';

class AlertMenu {
    constructor(element, device, alerts, saveStatus, clickHandler = null, deleteHandler = null) {
        this.element = jQuery(element);
        this.device = device;
        this.alerts = { threshold: alerts.threshold || [], inactivity: alerts.inactivity || [] };
        this.saveStatus = saveStatus;
        this.clickHandler = clickHandler;
        this.deleteHandler = deleteHandler;
        this.active = null;
        this.confirm = null;
        this.list = jQuery('<ul class="qn-menu sidebar-menu alert-menu"></ul>');
        this.empty = jQuery('<p class="alert-menu-empty">No Alerts.</p>');
        this.element.append(this.list, this.empty);
        for (const alert of [...this.alerts.threshold, ...this.alerts.inactivity]) {
            this.list.append(this._item(alert));
        }
        this._refreshEmpty();
    }

    static key(alert) {
        return `${alert.kind}_${alert.id}`;
    }

    _refreshEmpty() {
        this.empty.toggle(this.alerts.threshold.length + this.alerts.inactivity.length === 0);
    }

    _itemOf(alert) {
        return this.list.children().filter((index, item) => jQuery(item).attr('key') === AlertMenu.key(alert));
    }

    _item(alert) {
        const name = jQuery('<span class="alert-name"></span>').text(alert.prettyName).attr('title', alert.prettyName);
        const remove = jQuery('<button type="button" class="btn btn-link alert-delete" title="Delete">' +
                              '<i class="glyphicon glyphicon-trash"></i></button>');
        const item = jQuery('<li class="alert-item"></li>').attr('key', AlertMenu.key(alert)).append(name, remove);
        item.on('click', () => this.select(alert));
        remove.on('click', (event) => {
            event.stopPropagation();
            Utils.clean(this.confirm);
            this.confirm = new ConfirmMenu(remove, `alert-confirm-${AlertMenu.key(alert)}`, () => this.remove(alert));
        });
        return item;
    }

    select(alert) {
        this.list.children().removeClass('active');
        this._itemOf(alert).addClass('active');
        this.active = alert;
        if (this.clickHandler) {
            this.clickHandler(alert);
        }
    }

    remove(alert) {
        return this.saveStatus.run(() => alert.remove().then(() => {
            const list = this.alerts[alert.kind];
            list.splice(list.indexOf(alert), 1);
            this._itemOf(alert).remove();
            if (this.active === alert) {
                this.active = null;
            }
            this._refreshEmpty();
            if (this.deleteHandler) {
                this.deleteHandler(alert);
            }
        })).catch(() => {});
    }

    addAlert(alert) {
        this.alerts[alert.kind].push(alert);
        const item = this._item(alert);
        // Threshold alerts stay above the inactivity alerts.
        const firstInactivity = this.list.children('[key^="inactivity_"]').first();
        if (alert.kind === 'threshold' && firstInactivity.length > 0) {
            firstInactivity.before(item);
        } else {
            this.list.append(item);
        }
        this._refreshEmpty();
        this.select(alert);
    }

    refreshAlertLabel(alert) {
        this._itemOf(alert).find('.alert-name').text(alert.prettyName).attr('title', alert.prettyName);
    }

    clean() {
        Utils.clean(this.confirm);
        this.list.remove();
        this.empty.remove();
    }
}
Object.freeze(AlertMenu);
