// The node range test: pings the node through its base station, 50 ms after each answer, and shows for both
// directions of the link the current signal strength as a bar, its minimum, maximum and average, and how many
// pings succeeded.
'use strict';

// A bar for one signal strength, from MIN_RSSI (empty) to MAX_RSSI (full).
class SignalStrengthIndicator {
    constructor() {
        this.bar = jQuery('<div class="progress-bar signal-strength-bar" role="progressbar"></div>');
        this.text = jQuery('<span class="signal-strength-text"></span>');
        this.element = jQuery('<div class="progress signal-strength"></div>').append(this.bar, this.text);
    }

    static percent(rssi) {
        const { MIN_RSSI: min, MAX_RSSI: max } = SignalStrengthIndicator;
        const clamped = Math.min(max, Math.max(min, rssi));
        return Math.round(((clamped - min) / (max - min)) * 100);
    }

    set(rssi) {
        this.bar.css('width', `${SignalStrengthIndicator.percent(rssi)}%`);
        this.text.text(`${rssi} dBm`);
    }

    clear() {
        this.bar.css('width', '0%');
        this.text.text('');
    }
}
SignalStrengthIndicator.MIN_RSSI = -128;
SignalStrengthIndicator.MAX_RSSI = 0;
Object.freeze(SignalStrengthIndicator);

// One node's row: the strengths the node heard (node) and the base station heard (base).
class RangeTestEntry {
    constructor(sensor, baseStation) {
        this.sensor = sensor;
        this.baseStation = baseStation;
        this.nodeValue = RangeTestEntry.emptyValue();
        this.baseValue = RangeTestEntry.emptyValue();
        this.sampleCount = 0;
        this.dropped = 0;
        this.successiveBadPings = 0;
        this.refreshCount = 0;
        this.nodeIndicator = new SignalStrengthIndicator();
        this.baseIndicator = new SignalStrengthIndicator();
        const name = sensor.nameSerial();
        const twoLines = (cls) => jQuery('<td></td>').addClass(cls);
        this.address = jQuery('<td class="range-link"></td>').append(
            jQuery('<div></div>').append('Base ', '<span class="glyphicon glyphicon-arrow-right"></span>',
                                         document.createTextNode(` Node ${name}`)),
            jQuery('<div></div>').append('Base ', '<span class="glyphicon glyphicon-arrow-left"></span>',
                                         document.createTextNode(` Node ${name}`)));
        this.graphic = jQuery('<td class="range-current"></td>').append(this.nodeIndicator.element,
                                                                       this.baseIndicator.element);
        this.minimum = twoLines('range-min');
        this.maximum = twoLines('range-max');
        this.average = twoLines('range-average');
        this.droppedCell = twoLines('range-success');
        this.row = jQuery('<tr class="range-entry"></tr>').append(this.address, this.graphic, this.minimum,
                                                                  this.maximum, this.average, this.droppedCell);
        this.refreshUI(true);
    }

    static emptyValue() {
        return { current: 0, minimum: 0, maximum: -255, total: 0 };
    }

    static _record(value, rssi, first) {
        value.current = rssi;
        value.minimum = first ? rssi : Math.min(value.minimum, rssi);
        value.maximum = Math.max(value.maximum, rssi);
        value.total += rssi;
    }

    update(result) {
        if (result.success) {
            this.successiveBadPings = 0;
            const first = this.sampleCount === 0;
            this.sampleCount += 1;
            RangeTestEntry._record(this.nodeValue, result.nodeRssi, first);
            RangeTestEntry._record(this.baseValue, result.baseRssi, first);
        } else {
            this.successiveBadPings += 1;
            this.dropped += 1;
        }
        this.refreshUI(false);
    }

    static _lines(cell, node, base) {
        cell.empty().append(jQuery('<div></div>').text(node), jQuery('<div></div>').text(base));
    }

    refreshUI(force) {
        this.refreshCount += 1;
        if (this.sampleCount > 0) {
            if (this.successiveBadPings > RangeTestEntry.MAX_BAD_PINGS) {
                this.nodeIndicator.clear();
                this.baseIndicator.clear();
            } else {
                this.nodeIndicator.set(this.nodeValue.current);
                this.baseIndicator.set(this.baseValue.current);
            }
            RangeTestEntry._lines(this.minimum, this.nodeValue.minimum, this.baseValue.minimum);
            RangeTestEntry._lines(this.maximum, this.nodeValue.maximum, this.baseValue.maximum);
            RangeTestEntry._lines(this.average, (this.nodeValue.total / this.sampleCount).toFixed(1),
                                  (this.baseValue.total / this.sampleCount).toFixed(1));
        } else {
            this.nodeIndicator.clear();
            this.baseIndicator.clear();
            for (const cell of [this.minimum, this.maximum, this.average]) {
                RangeTestEntry._lines(cell, '-', '-');
            }
        }
        if (force || this.refreshCount % 5 === 0) {
            const total = this.sampleCount + this.dropped;
            if (total === 0) {
                this.droppedCell.text('-');
            } else {
                const percent = ((this.sampleCount / total) * 100).toFixed(2);
                this.droppedCell.empty().append(jQuery('<div></div>').text(`Good: ${this.sampleCount}`),
                                                jQuery('<div></div>').text(`Bad: ${this.dropped}`),
                                                jQuery('<div></div>').text(`Total: ${total} (${percent}%)`));
            }
        }
    }

    // The statistics start again; the current strengths and the run of failures stay.
    reset() {
        for (const value of [this.nodeValue, this.baseValue]) {
            Object.assign(value, { minimum: 0, maximum: -255, total: 0 });
        }
        this.sampleCount = 0;
        this.dropped = 0;
        this.refreshUI(true);
    }
}
RangeTestEntry.MAX_BAD_PINGS = 5;
Object.freeze(RangeTestEntry);

class WirelessRangeTest extends OptionScreen {
    constructor(elementId, sensor, baseStationName) {
        super(elementId, 'Wireless Range Test',
              'Repeatedly send ping commands to the Wireless Node to better determine its signal strength.');
        this.sensor = sensor;
        this.baseStation = quennix.deviceHierarchy.local.baseStations[baseStationName];
        this.nodeList = [];
        this.running = false;
        this.pending = false;
        this.nextTimer = null;
        this.startButton = jQuery('<button type="button" class="btn btn-primary range-start">Start</button>')
            .on('click', () => (this.running ? this.stop() : this.start()));
        this.resetButton = jQuery('<button type="button" class="btn btn-default range-reset">Reset</button>')
            .on('click', () => this.reset());
    }

    showUI() {
        const grid = this.createOuterGrid();
        const head = jQuery('<tr></tr>');
        for (const [title, width] of WirelessRangeTest.COLUMNS) {
            head.append(jQuery('<th></th>').text(title).css('width', width));
        }
        const body = jQuery('<tbody></tbody>');
        this.nodeList = [new RangeTestEntry(this.sensor, this.baseStation)];
        for (const entry of this.nodeList) {
            body.append(entry.row);
        }
        grid.append(jQuery('<div class="range-test"></div>').append(
            jQuery('<div class="range-test-buttons"></div>').append(this.startButton, ' ', this.resetButton),
            jQuery('<table class="table range-test-table"></table>').append(jQuery('<thead></thead>').append(head),
                                                                          body)));
    }

    start() {
        this.running = true;
        this.startButton.text('Stop');
        if (!this.pending) {
            this.ping(0);
        }
    }

    stop() {
        this.running = false;
        clearTimeout(this.nextTimer);
        this.nextTimer = null;
        this.startButton.text('Start');
    }

    // A ping that fails with an API error ends the run: showing "Stop" while nothing is sent would mislead.
    ping(index) {
        const entry = this.nodeList[index];
        this.pending = true;
        return this.baseStation.api_nodePing(entry.sensor.name, this.baseStation.frequency).then((result) => {
            this.pending = false;
            entry.update(result);
            if (this.running) {
                this.nextTimer = setTimeout(() => this.ping((index + 1) % this.nodeList.length),
                                            WirelessRangeTest.INTERVAL_MS);
            }
        }, (error) => {
            this.pending = false;
            this.stop();
            if (error instanceof QuennixError) {
                error.showError();
            } else {
                console.error(error);
            }
        });
    }

    reset() {
        for (const entry of this.nodeList) {
            entry.reset();
        }
    }

    clean() {
        this.stop();
        super.clean();
    }
}
WirelessRangeTest.INTERVAL_MS = 50;
WirelessRangeTest.COLUMNS = Object.freeze([
    ['', '18%'], ['Current', '37%'], ['Min', '8%'], ['Max', '8%'], ['Average', '8%'], ['Ping Success', '21%'],
]);
Object.freeze(WirelessRangeTest);
