// The nodes the page has heard on other frequencies than the base station's, with when each was last heard; a
// chosen node is moved onto the base station's frequency.
'use strict';

class OtherNodes extends OptionScreen {
    constructor(element, baseStation) {
        super(element, 'Nodes on other Frequencies',
              'Move Wireless Nodes from other frequencies onto the same frequency as this BaseStation.');
        this.baseStation = baseStation;
        this.table = null;
        this.rows = new Map(); // node name to its table row
        this.current = null;
        this.refreshButton = null;
        this.moveButton = null;
        this.refreshProgress = null;
        this.moveProgress = null;
    }

    get device() {
        return this.baseStation.displayDevice;
    }

    showUI() {
        const base = this.baseStation;
        base.clearNodeDiscoveryCount();
        const grid = this.createOuterGrid().addClass('other-nodes');
        const tableElement = jQuery('<table class="table table-condensed table-hover other-nodes-table" width="100%">' +
                                    '<thead><tr><th>Node</th><th>Frequency</th><th>Last Heard</th></tr></thead>' +
                                    '<tbody></tbody></table>');
        const button = (text, cls) => jQuery('<button type="button" class="btn ladda-button" ' +
                                             'data-style="expand-right"><span class="ladda-label"></span></button>')
            .addClass(cls).find('.ladda-label').text(text).end();
        this.refreshButton = button('Refresh', 'btn-default other-nodes-refresh');
        this.moveButton = button(`Move Node to Frequency ${base.frequency}`, 'btn-vantor-teal other-nodes-move')
            .prop('disabled', true);
        grid.append(jQuery('<h4></h4>').html('Select a Node to move to this BaseStation&#8217;s frequency.'),
                    tableElement, jQuery('<div class="other-nodes-buttons"></div>')
                        .append(this.refreshButton, ' ', this.moveButton));
        // In the document before the table is made, so that its columns get their widths.
        this.parent.append(this.element);
        this.table = tableElement.DataTable({
            scrollY: '200px',
            scrollCollapse: true,
            paging: false,
            searching: false,
            info: false,
            order: [[2, 'desc']],
            language: { emptyTable: 'No Nodes Found' },
            columns: [
                { data: 'name' },
                { data: 'frequency' },
                { data: 'lastHeard', render: (time, kind) => {
                    const known = time && time.valid;
                    if (kind === 'sort' || kind === 'type') {
                        return known ? time.milliseconds : 0;
                    }
                    return known ? time.toLongAgoString() : '';
                } },
            ],
        });
        this.refreshProgress = Ladda.create(this.refreshButton[0]);
        this.moveProgress = Ladda.create(this.moveButton[0]);
        this.refreshButton.on('click', () => this.refresh());
        this.moveButton.on('click', () => this.move());
        tableElement.find('tbody').on('click', 'tr', (event) => this.select(event.currentTarget));
        const ready = this.refresh();
        this.device.sensorFrequencyUpdateCallbacks.add_node_config = (sensor, frequency) =>
            this.sensorFrequencyUpdate(sensor, frequency);
        quennix.deviceMenu.clearUnattached(base);
        return ready;
    }

    select(rowElement) {
        const row = this.table.row(rowElement);
        if (!row.data()) {
            return;
        }
        jQuery(this.table.rows().nodes()).removeClass('active');
        jQuery(rowElement).addClass('active');
        this.current = this.device.sensors[row.data().name] || null;
        this.moveButton.prop('disabled', this.current === null);
    }

    addNode(sensor, frequency, lastHeard) {
        const data = { name: sensor.name, frequency: String(frequency), lastHeard };
        const row = this.rows.get(sensor.name);
        if (row) {
            const previous = row.data();
            row.data({ ...data, lastHeard: lastHeard === undefined ? previous.lastHeard : lastHeard });
        } else {
            this.rows.set(sensor.name, this.table.row.add(data));
        }
    }

    // Every node on another frequency, with when it was last heard; the spinner stays at least half a second.
    refresh() {
        this.refreshProgress.start();
        const started = Date.now();
        const nodes = [];
        for (const [frequency, sensors] of this.baseStation.unattachedSensors) {
            for (const sensor of sensors) {
                nodes.push([sensor, frequency]);
            }
        }
        const work = nodes.length === 0 ? Promise.resolve()
            : this.baseStation.api_multiLastCommTime(nodes.map(([sensor]) => sensor.name)).then((times) => {
                for (const [sensor, frequency] of nodes) {
                    this.addNode(sensor, frequency, times.get(sensor.name) || new NerimTimestamp());
                }
                this.table.draw();
            }, (error) => BaseStationOptions.showFailure(error));
        return work.then(() => new Promise((resolve) => setTimeout(resolve, Math.max(0, 500 - (Date.now() - started)))))
            .then(() => this.refreshProgress.stop());
    }

    sensorFrequencyUpdate(sensor, frequency) {
        const base = this.baseStation;
        base.clearNodeDiscoveryCount();
        quennix.deviceMenu.clearUnattached(base);
        if (frequency === base.frequency || frequency === FrequencyMap.FREQUENCY_UNKNOWN) {
            return;
        }
        this.addNode(sensor, frequency, this.rows.has(sensor.name) ? undefined : NerimTimestamp.now());
        this.table.draw();
    }

    move() {
        const sensor = this.current;
        if (!sensor) {
            return Promise.resolve();
        }
        this.moveProgress.start();
        return this.baseStation.addSensor(sensor, this.device).then(() => {
            const row = this.rows.get(sensor.name);
            if (row) {
                row.remove().draw();
                this.rows.delete(sensor.name);
            }
            this.current = null;
        }, () => Utils.createGritterError('Add Node Failed',
                                          'Failed to add node because of a communication error with the node.'))
            .then(() => {
                // The spinner's stop enables its button: a moved node leaves nothing to move.
                this.moveProgress.stop();
                this.moveButton.prop('disabled', this.current === null);
            });
    }

    clean() {
        delete this.device.sensorFrequencyUpdateCallbacks.add_node_config;
        if (this.refreshButton) {
            this.refreshButton.off();
        }
        if (this.table) {
            this.table.destroy();
            this.table = null;
        }
        super.clean();
    }
}
Object.freeze(OtherNodes);
