// A per-channel table of the node configuration screen: a fieldset with a legend, a header row and one row per
// channel group that carries the table's setting. Built from a row class's table-info entry; its counters and
// operations are those of its rows.
'use strict';

class ComponentChannelTable extends Wireless.Configure.Component.Base {
    constructor(owner, sortOrder, title, headerRow, RowClass, settings, tooltipHtml = null, noteMessage = null) {
        super();
        this.parent = owner;
        this.features = owner.features;
        this.className = 'ComponentChannelTable';
        this.widgets = new Map();
        this.helpIcon = jQuery('<span class="glyphicon glyphicon-question-sign channel-table-help"></span>').hide();
        this.element = jQuery('<fieldset class="node-option channel-table"></fieldset>').attr('sort-order', sortOrder)
            .append(jQuery('<legend></legend>').text(title).append(' ', this.helpIcon));
        if (tooltipHtml) {
            this.helpIcon.show().attr('data-content', tooltipHtml).on('click', () => this.helpIcon.popover({
                html: true, content: tooltipHtml, trigger: 'focus' }).popover('toggle'));
        }
        const header = jQuery('<div class="row channel-table-header hidden-xs"></div>');
        for (const cell of headerRow || []) {
            header.append(jQuery('<div class="channel-table-header-cell"></div>').html(cell));
        }
        this.header = header;
        this.element.append(header);
        owner.appendTabContent(this.element);
        for (const group of this.features.channelGroups) {
            const carried = [...settings].find((setting) => group.channelGroupSettings.has(setting));
            if (carried === undefined || this.widgets.has(group.mask)) {
                continue;
            }
            const row = typeof RowClass.createRow === 'function' ? RowClass.createRow(group, this)
                : new RowClass(group.mask, group.mask, group.name, this);
            this.widgets.set(group.mask, row);
            this.appendRow(row.tabContent);
            row.setup();
        }
        if (noteMessage) {
            this.element.append(jQuery('<div class="alert alert-info channel-table-note"></div>')
                .text(`Note: ${noteMessage}`));
        }
        this.alignHeader();
    }

    // The header's cells take the columns of the rows: the first the channel column, the others the columns of
    // the controls (when they are a grid row) or equal shares of them; a cell over a hidden column hides too.
    alignHeader() {
        const row = this.element.children('.channel-table-row').first();
        const cells = this.header.children('.channel-table-header-cell')
            .add(this.header.find('.channel-table-header-controls > .row > .channel-table-header-cell'));
        if (row.length === 0 || cells.length === 0) {
            return;
        }
        const column = (element) => (String(element.attr('class') || '').match(/\bcol-sm-\d+\b/) || [''])[0];
        const strip = (cell) => cell.removeClass((i, names) => names.split(/\s+/).filter((name) => /^col-sm-/.test(name))
            .join(' '));
        this.header.children('.channel-table-header-controls').remove();
        const first = strip(cells.first()).addClass(column(row.children('.channel-table-group')) || 'col-sm-3');
        this.header.empty().append(first);
        const rest = cells.slice(1);
        if (rest.length === 0) {
            return;
        }
        const controls = row.children('.channel-table-controls');
        const inner = controls.children('.row').first().children('[class*="col-sm-"]');
        const share = `col-sm-${Math.max(1, Math.floor(12 / rest.length))}`;
        rest.each((index, element) => {
            const cell = strip(jQuery(element));
            const under = inner.length === rest.length ? inner.eq(index) : null;
            cell.addClass(under ? column(under) || share : share).toggle(!under || under.css('display') !== 'none');
        });
        this.header.append(jQuery('<div class="channel-table-header-controls"></div>')
            .addClass(column(controls) || 'col-sm-9').append(jQuery('<div class="row"></div>').append(rest)));
    }

    getClassName() {
        return this.className;
    }

    // Gives a table-info entry the two static operations of a field class.
    static addChTableFunctions(entry) {
        const settingsOf = () => (entry.channelGroupSettings && entry.channelGroupSettings.length > 0
            ? entry.channelGroupSettings : entry.subWidget.channelGroupSettings || [])
            .map((name) => VEXA.WirelessTypes.ChannelGroupSetting[name]);
        entry.applicable = (features) => {
            const settings = settingsOf();
            return [...features.channelGroups].some((group) => settings.some(
                (setting) => group.channelGroupSettings.has(setting)));
        };
        entry.create = (owner) => {
            const table = new entry.clazz(owner, entry.sortOrder, entry.title, entry.headerRow, entry.subWidget,
                                          settingsOf(), entry.tooltipHtml, entry.noteMessage);
            table.className = `ComponentChannelTable${entry.key}`;
            return table;
        };
        return entry;
    }

    _rows() {
        return [...this.widgets.values()];
    }

    _sum(counter) {
        return this._rows().reduce((total, row) => total + (Number(row[counter]) || 0), 0);
    }

    get numberOfChanges() {
        return this._sum('changed');
    }

    set numberOfChanges(value) {
        for (const row of this._rows()) {
            row.changed = value;
        }
    }

    get errorCount() {
        return this._sum('errorCount');
    }

    set errorCount(value) {
        for (const row of this._rows()) {
            row.errorCount = value;
        }
    }

    get warningCount() {
        return this._sum('warningCount');
    }

    addConfig(changes) {
        for (const row of this._rows()) {
            if (row.changed !== 0) {
                row.addConfig(changes);
            }
        }
    }

    applyPromise(promise, sensor, baseStation) {
        return this._rows().filter((row) => row.changed !== 0)
            .reduce((chain, row) => row.applyPromise(chain, sensor, baseStation), promise);
    }

    readConfig(configMap) {
        for (const row of this._rows()) {
            row.readConfig(configMap);
        }
    }

    onConfigChanged(changes) {
        let changedItself = false;
        for (const row of this._rows()) {
            changedItself = row.onConfigChanged(changes) === true || changedItself;
        }
        return changedItself;
    }

    onConfigApplied() {
        for (const row of this._rows()) {
            row.onConfigApplied();
        }
    }

    showHide() {
        for (const row of this._rows()) {
            row.showHide();
        }
    }

    matchConfigIssue(issue) {
        return this._rows().some((row) => row.matchConfigIssue(issue));
    }

    matchesConfigKey(key) {
        return this._rows().some((row) => row.matchesConfigKey(key));
    }

    clearAllErrors(mask) {
        if (typeof mask === 'number') {
            const row = this.widgets.get(mask);
            if (row) {
                row.clearAllErrors();
            }
            return;
        }
        for (const row of this._rows()) {
            row.clearAllErrors();
        }
    }

    addUrlParams(keys) {
        for (const row of this._rows()) {
            row.addUrlParams(keys);
        }
    }

    appendRow(row) {
        const note = this.element.children('.channel-table-note');
        if (note.length > 0) {
            note.before(row);
        } else {
            this.element.append(row);
        }
    }

    updateTabHeaderError() {
        return this.parent.updateTabHeaderError();
    }

    verifyConfig() {
        return this.parent.verifyConfig();
    }

    clean() {
        for (const row of this._rows()) {
            row.clean();
        }
        this.widgets.clear();
        this.element.remove();
    }
}
Wireless.Configure.Component.ChannelTable = ComponentChannelTable;

// The input-range table: the range of the channels an offset row balances.
class ComponentChannelTableInputRanges extends ComponentChannelTable {
    getInputRange(offsetMask) {
        const inputRange = VEXA.WirelessTypes.ChannelGroupSetting.inputRange;
        let found = null;
        for (const group of this.features.channelGroups) {
            if ((group.mask & offsetMask) !== 0 && group.channelGroupSettings.has(inputRange) &&
                this.widgets.has(group.mask)) {
                found = this.widgets.get(group.mask);
            }
        }
        if (!found) {
            throw new Error('no coorsponding input range group found for offset group');
        }
        return found.getInputRange();
    }
}

// The hardware-offset table: its rows follow the input range of their channels.
class ComponentChannelTableHardwareOffsets extends ComponentChannelTable {
    notifyInputRangeChanged(inputRangeMask) {
        const offset = VEXA.WirelessTypes.ChannelGroupSetting.hardwareOffset;
        for (const group of this.features.channelGroups) {
            const row = this.widgets.get(group.mask);
            if (row && (group.mask & inputRangeMask) !== 0 && group.channelGroupSettings.has(offset)) {
                row.notifyInputRangeChanged();
            }
        }
    }
}

// The low-pass filter table: a note under it when a filter lowers the sample rate.
class ComponentChannelTableLowPassFilter extends ComponentChannelTable {
    addSampleRateMessage(html) {
        this.removeSampleRateMessage();
        this.element.append(jQuery('<div class="label label-warning sample-rate-message"></div>').html(html));
    }

    removeSampleRateMessage() {
        this.element.children('.sample-rate-message').remove();
    }
}
Object.freeze(ComponentChannelTable);
