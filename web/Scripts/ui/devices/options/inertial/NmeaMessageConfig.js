// The NMEA sentences the device emits: one table row per sentence (type, talker id, data source, rate) with a
// preview of how the sentence starts. The whole table is written under one key; a row always holds something
// the device offers, or the rate the device itself reported.
'use strict';

function nmeaLabels(name) {
    const labels = typeof VEXA_LABELS !== 'undefined' && VEXA_LABELS.InertialTypes ? VEXA_LABELS.InertialTypes[name] : null;
    return labels || {};
}

// One row of the table.
class NmeaMessageRow {
    constructor(table, id, sentenceType) {
        this.table = table;
        this.id = id;
        this.sentenceType = Number(sentenceType);
        this.talkerId = 0;
        this.lastTalkerId = null;
        this.dataSource = null;
        this.rate = null;
        // A rate the device reported that the options do not hold, written back until the user picks another.
        this.deviceRate = null;
        this.element = jQuery('<tr class="nmea-message-row"></tr>').attr('data-row', String(id));
        this.remove = jQuery('<i class="icon icon-cross2 nmea-remove-row"></i>').attr('title', 'Remove message');
        this.remove.on('click', () => table.removeRow(this));
        this.typeSelect = jQuery('<select class="form-control nmea-sentence-type"></select>');
        this.talkerSelect = jQuery('<select class="form-control nmea-talker-id"></select>');
        this.sourceSelect = jQuery('<select class="form-control nmea-data-source"></select>');
        this.rateSelect = jQuery('<select class="form-control nmea-data-rate"></select>');
        this.sample = jQuery('<td class="nmea-output-sample"></td>');
        for (const type of table.sentenceTypes()) {
            this.typeSelect.append(jQuery('<option></option>').attr('value', String(type))
                .text(NmeaMessageConfig.sentenceLabel(type)));
        }
        this.typeSelect.val(String(this.sentenceType));
        this.typeSelect.on('change', () => {
            this.sentenceType = Number(this.typeSelect.val());
            this.applySentenceRules();
            table.userChange();
        });
        this.talkerSelect.on('change', () => {
            this.talkerId = Number(this.talkerSelect.val());
            this.updateSample();
            table.userChange();
        });
        this.sourceSelect.on('change', () => {
            this.setDataSource(Number(this.sourceSelect.val()));
            table.userChange();
        });
        this.rateSelect.on('change', () => {
            this.rate = this.rateSelect.val();
            this.deviceRate = null;
            this.rateSelect.find('option.device-rate').remove();
            table.userChange();
        });
        this.element.append(jQuery('<td></td>').append(this.remove), jQuery('<td></td>').append(this.typeSelect),
                            jQuery('<td></td>').append(this.talkerSelect), jQuery('<td></td>').append(this.sourceSelect),
                            jQuery('<td></td>').append(this.rateSelect), this.sample);
        this.applySentenceRules();
    }

    format() {
        return this.table.formats.get(this.sentenceType) || { talkerIdRequired: false, dataSources: new Set() };
    }

    applySentenceRules() {
        const format = this.format();
        this.talkerSelect.empty();
        if (format.talkerIdRequired) {
            for (const [value, text] of NmeaMessageConfig.labelEntries('NmeaTalkerId')) {
                this.talkerSelect.append(jQuery('<option></option>').attr('value', String(value)).text(text));
            }
            // Back from a type without a talker: the last real one, else GNSS.
            if (this.talkerId === 0) {
                this.talkerId = this.lastTalkerId ?? 1;
            }
            this.talkerSelect.prop('disabled', false);
        } else {
            if (this.talkerId !== 0) {
                this.lastTalkerId = this.talkerId;
            }
            this.talkerId = 0;
            this.talkerSelect.append(jQuery('<option value="0"></option>').text('Ignored'));
            this.talkerSelect.prop('disabled', true);
        }
        this.talkerSelect.val(String(this.talkerId));
        this.sourceSelect.empty();
        const sources = [...format.dataSources];
        for (const source of sources) {
            this.sourceSelect.append(jQuery('<option></option>').attr('value', String(source))
                .text(NmeaMessageConfig.dataSourceLabel(source)));
        }
        this.setDataSource(sources.includes(this.dataSource) ? this.dataSource : (sources.length > 0 ? sources[0] : null));
        this.updateSample();
    }

    setTalkerId(talkerId) {
        const value = Number(talkerId);
        if (this.format().talkerIdRequired) {
            this.talkerId = value === 0 ? 1 : value;
            if (!NmeaMessageConfig.labelEntries('NmeaTalkerId').some(([id]) => id === this.talkerId)) {
                this.talkerSelect.append(jQuery('<option></option>').attr('value', String(this.talkerId))
                    .text(`UNKNOWN TALKER ID (${this.talkerId})`));
            }
            this.talkerSelect.val(String(this.talkerId));
        }
        this.updateSample();
    }

    setDataSource(source) {
        const changed = source !== this.dataSource;
        this.dataSource = source;
        if (source !== null) {
            this.sourceSelect.val(String(source));
        }
        if (changed || this.rateSelect.find('option').length === 0) {
            this.rebuildRates();
        }
    }

    rebuildRates() {
        const options = this.table.rateOptions(this.dataSource);
        this.rateSelect.empty();
        for (const rate of options) {
            this.rateSelect.append(jQuery('<option></option>').attr('value', rate.toString())
                .text(NmeaMessageConfig.rateLabel(rate)));
        }
        if (this.deviceRate !== null && !options.some((rate) => rate.toString() === this.deviceRate.toString())) {
            this.showDeviceRate();
            return;
        }
        this.deviceRate = null;
        const keep = options.find((rate) => rate.toString() === this.rate);
        this.rate = keep ? keep.toString() : (options.length > 0 ? options[0].toString() : null);
        if (this.rate !== null) {
            this.rateSelect.val(this.rate);
        }
    }

    showDeviceRate() {
        this.rateSelect.find('option.device-rate').remove();
        this.rateSelect.append(jQuery('<option class="device-rate"></option>').attr('value', this.deviceRate.toString())
            .text(this.deviceRate.toPrettyString()));
        this.rate = this.deviceRate.toString();
        this.rateSelect.val(this.rate);
    }

    // A rate the options hold is selected; any other is kept as the device reported it.
    setRate(rate) {
        const text = rate.toString();
        if (this.table.rateOptions(this.dataSource).some((option) => option.toString() === text)) {
            this.deviceRate = null;
            this.rate = text;
            this.rateSelect.find('option.device-rate').remove();
            this.rateSelect.val(text);
        } else {
            this.deviceRate = rate;
            this.showDeviceRate();
        }
    }

    sampleRate() {
        if (this.deviceRate !== null) {
            return this.deviceRate;
        }
        return this.rate === null ? null : SampleRate.fromString(this.rate);
    }

    sampleLines() {
        const label = NmeaMessageConfig.sentenceLabel(this.sentenceType);
        if (this.sentenceType === NmeaMessageConfig.GSV) {
            return ['GN', 'GP', 'GA', 'GL'].map((talker) => `$${talker}GSV...`);
        }
        return [`$${NmeaMessageConfig.TALKER_CODES[this.talkerId] ?? ''}${label}...`];
    }

    updateSample() {
        this.sample.empty().append(this.sampleLines().map((line) => jQuery('<div></div>').text(line)));
    }

    value() {
        return { sentenceType: this.sentenceType, talkerId: this.talkerId, dataSource: this.dataSource,
                 sampleRate: this.sampleRate() };
    }

    clean() {
        this.element.remove();
    }
}

// The table as the section's one widget: it reads, counts its changes and writes the whole list.
class NmeaMessageTable extends NodeConfigWidget {
    constructor(parent) {
        super(InertialCommands.NMEA_MESSAGE_FORMAT, parent, 'NMEA Message Format', 'nmea-message-format');
        const supported = this.features.supportedNmeaMessageFormats || { sentenceFormats: new Map(), maxMessages: 0 };
        this.formats = supported.sentenceFormats || new Map();
        this.maxMessages = Number(supported.maxMessages) || 0;
        this.rows = [];
        this.nextId = 0;
        this.element = jQuery('<div class="nmea-message-config"></div>').attr('id', this.id);
        this.table = jQuery('<table class="table nmea-message-table"></table>');
        const removeAll = jQuery('<i class="icon icon-cross2 nmea-remove-all"></i>').attr('title', 'Remove all messages');
        removeAll.on('click', () => this.removeAll());
        const talkerHelp = GenericConfig.helpIcon(inertialHelp('Talker ID', [
            'Except for GSV, the talker ID is written into the sentence as chosen; it does not name the constellation ' +
            'the data came from.',
            'The data source is not visible in the output, so the talker ID may be used to tell sources apart.',
            'GSV is output for every talker, with the data of the matching constellation.'], [this.configKey]));
        this.table.append(jQuery('<thead></thead>').append(jQuery('<tr></tr>').append(
            jQuery('<th></th>').append(removeAll), jQuery('<th></th>').text('Sentence Type'),
            jQuery('<th></th>').text('Talker ID').append(talkerHelp), jQuery('<th></th>').text('Data Source'),
            jQuery('<th></th>').text('Data Rate'), jQuery('<th></th>').text('Output Sample'))));
        this.body = jQuery('<tbody></tbody>');
        this.table.append(this.body);
        this.scroller = jQuery('<div class="nmea-table-scroll"></div>').append(this.table);
        // The list filters as the user types; the box, not the hidden select, is what shows and hides.
        this.addSelect = jQuery('<select class="form-control nmea-add-message"></select>');
        this.addSelect.append(jQuery('<option value="" selected></option>'));
        for (const type of this.sentenceTypes()) {
            this.addSelect.append(jQuery('<option></option>').attr('value', String(type))
                .text(NmeaMessageConfig.sentenceLabel(type)));
        }
        this.addBox = jQuery('<div class="nmea-add-message-box"></div>').append(this.addSelect);
        this.element.append(this.scroller, this.addBox);
        GenericConfig.attach(parent, this.element);
        this.addSelect.select2({ width: '100%', placeholder: ' + Add Message', minimumResultsForSearch: 0 });
        this.addSelect.on('change', () => {
            const value = this.addSelect.val();
            if (value === '' || value === null || value === undefined) {
                return;
            }
            this.addSelect.val('').trigger('change.select2');
            this.userAddRow(Number(value));
        });
    }

    // The device's order, not sorted.
    sentenceTypes() {
        return [...this.formats.keys()];
    }

    // The device's rates of the data class plus three slow rates, none faster than 10 Hz; fastest first.
    rateOptions(dataSource) {
        const category = [...(this.features.supportedCategories || [])].find(
            (entry) => entry.inertialCategory === dataSource);
        const rates = [...(category ? category.sampleRates : [])].filter((rate) => rate.rateType === SampleRate.RateType.hertz)
            .concat([10, 4, 2].map((seconds) => SampleRate.newSeconds(seconds)))
            .filter((rate) => rate.samples <= 10);
        const unique = new Map(rates.map((rate) => [rate.toString(), rate]));
        return [...unique.values()].sort((a, b) => b.samplesPerSecond() - a.samplesPerSecond());
    }

    addRow(sentenceType) {
        const row = new NmeaMessageRow(this, this.nextId++, sentenceType);
        this.rows.push(row);
        this.body.append(row.element);
        this.updateAddVisible();
        return row;
    }

    userAddRow(sentenceType) {
        const row = this.addRow(sentenceType);
        row.setRate(SampleRate.newHertz(1));
        const scroller = this.scroller.get(0);
        if (scroller) {
            scroller.scrollTop = scroller.scrollHeight;
        }
        this.userChange();
        return row;
    }

    removeRow(row) {
        row.clean();
        this.rows = this.rows.filter((entry) => entry !== row);
        if (this.rows.length === 0) {
            this.nextId = 0;
        }
        this.updateAddVisible();
        this.userChange();
    }

    removeAll() {
        for (const row of this.rows) {
            row.clean();
        }
        this.rows = [];
        this.nextId = 0;
        this.updateAddVisible();
        this.userChange();
    }

    updateAddVisible() {
        this.addBox.toggle(this.rows.length < this.maxMessages);
    }

    userChange() {
        this.changes = 1;
        GenericConfig.verifyParent(this);
    }

    readConfig(map) {
        const messages = GenericConfig.readValue(map, this.configKey);
        if (messages === undefined) {
            return;
        }
        for (const row of this.rows) {
            row.clean();
        }
        this.rows = [];
        this.nextId = 0;
        for (const message of messages) {
            const row = this.addRow(message.sentenceType);
            row.setTalkerId(message.talkerId);
            if (!row.format().dataSources.has(message.dataSource)) {
                row.sourceSelect.append(jQuery('<option></option>').attr('value', String(message.dataSource))
                    .text(NmeaMessageConfig.dataSourceLabel(message.dataSource)));
            }
            row.setDataSource(message.dataSource);
            row.setRate(message.sampleRate);
        }
        this.updateAddVisible();
        this.changes = 0;
    }

    get changed() {
        return this.changes;
    }

    set changed(value) {
        this.changes = value;
    }

    addConfig(changes) {
        changes.set(this.configKey, this.rows.map((row) => row.value()));
    }

    clearAllErrors() {
        this.errors = 0;
    }

    clean() {
        for (const row of this.rows) {
            row.clean();
        }
        if (this.addSelect.data('select2')) {
            this.addSelect.select2('destroy');
        }
        this.element.remove();
    }
}

// The section: a tab of the sampling screen (its heading cleared) that follows the configuration frame's protocol.
class NmeaMessageConfig extends InertialConfigSection {
    // Built with (parent) in a configuration frame, or with (pane, screen) as a tab of the sampling screen, whose
    // manager, features and sensor it then takes.
    constructor(parent, name = 'NMEA Message Format', id = 'nmea-message-format-section') {
        const screen = name !== null && typeof name === 'object' ? name : null;
        // On the sampling screen every edit is settled by the screen, which enables Apply and Start.
        super(screen ? { manager: screen.manager, features: screen.features, sensor: screen.sensor, content: parent,
                         verifyConfig: () => screen.verifyConfig() }
            : parent, screen ? 'NMEA Message Format' : name, screen ? 'nmea-message-format-section' : id, []);
        this.sensor = (screen || parent).sensor;
        this.title = 'NMEA';
        if (screen) {
            this.active = true;
        }
        this.bandwidthNotice = null;
        this.headerText.text('');
        this.table = NmeaMessageConfig.applicable(this.features) ? new NmeaMessageTable(this) : null;
        if (this.table) {
            this.widgets.add(this.table);
        }
    }

    static applicable(features) {
        return GenericConfig.supports(features, InertialCommands.NMEA_MESSAGE_FORMAT);
    }

    static labelEntries(name) {
        return Object.entries(nmeaLabels(name)).filter(([key]) => /^\d+$/.test(key))
            .map(([key, text]) => [Number(key), String(text)]);
    }

    static sentenceLabel(type) {
        return nmeaLabels('NmeaSentenceType')[type] ?? `UNKNOWN SENTENCE TYPE (${type})`;
    }

    static dataSourceLabel(source) {
        const labels = typeof VEXA_LABELS !== 'undefined' && VEXA_LABELS.GyxTypes && VEXA_LABELS.GyxTypes.DataClass;
        return (labels && labels[source]) ?? `UNKNOWN DATA SOURCE (${source})`;
    }

    // Hertz, the slow rates as fractions of a hertz without a blank.
    static rateLabel(rate) {
        return `${Utils.precision(rate.samplesPerSecond(), 4)}Hz`;
    }

    applyPromise(promise, sensor) {
        const chained = super.applyPromise(promise, sensor);
        return Promise.resolve(chained).catch((error) => {
            this.writeFailed(error, sensor || this.sensor);
            throw error;
        });
    }

    writeFailed(error, sensor) {
        const codes = QuennixError.API_ERROR_CODES;
        const communication = error && [codes.VexaCommunication, codes.VexaNodeCommunication, codes.VexaConnection]
            .includes(error.apiErrorCode);
        if (!communication) {
            Utils.createGritterError('Failed to Apply Settings',
                                     Utils.escapeHtml(error && error.message ? error.message : String(error)));
            return;
        }
        Utils.createGritterError('Failed to Apply Settings', 'Failed to write NMEA config to the node.');
        this.showBandwidthNotice(sensor);
    }

    showBandwidthNotice(sensor) {
        const buttonId = `nmea-set-idle-${Date.now()}`;
        this.bandwidthNotice = jQuery.gritter.add({
            title: 'Bandwidth Limits', class_name: 'warning', sticky: false, time: NmeaMessageConfig.NOTICE_MS,
            text: 'Streaming large amounts of data can result in dropped command responses. Setting the device to ' +
                `idle restores consistent communication.<br><button type="button" id="${buttonId}" ` +
                'class="btn btn-default btn-xs">Set To Idle</button>',
        });
        jQuery('body').off('click', `#${buttonId}`).on('click', `#${buttonId}`, () => this.setToIdle(sensor));
    }

    // Up to four attempts: a device busy streaming may drop the first answers.
    setToIdle(sensor = this.sensor, attempt = 1) {
        return sensor.api_idle().then(() => {
            Utils.createGritterSuccess('Node Set to Idle', 'The Node was successfully set to idle.');
            this.closeBandwidthNotice();
            return true;
        }, () => {
            if (attempt >= NmeaMessageConfig.IDLE_ATTEMPTS) {
                Utils.createGritterError('Set to Idle Failed', 'Failed to set the Node to idle.');
                return false;
            }
            return this.setToIdle(sensor, attempt + 1);
        });
    }

    closeBandwidthNotice() {
        if (this.bandwidthNotice !== null && typeof jQuery.gritter.remove === 'function') {
            jQuery.gritter.remove(this.bandwidthNotice);
        }
        this.bandwidthNotice = null;
    }

    clean() {
        this.closeBandwidthNotice();
        super.clean();
    }
}
NmeaMessageConfig.GSV = 3;
NmeaMessageConfig.IDLE_ATTEMPTS = 4;
NmeaMessageConfig.NOTICE_MS = 6000;
NmeaMessageConfig.TALKER_CODES = Object.freeze({ 0: 'P', 1: 'GN', 2: 'GP', 3: 'GA', 4: 'GL' });
