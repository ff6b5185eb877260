// The manual-add-node screen of a base station: a node that the base station does not hear by itself is pinged on
// a chosen frequency (or on every frequency in turn), on the base station's protocol and then on the other one,
// and added to the repository on the frequency and protocol where it answered.
//
// The page base station offers: api_nodePing(address, frequency) ({success, nodeRssi, baseRssi}),
// api_features() ({commProtocols, ...}), api_getCommunicationProtocol() ({protocol, txPower}),
// api_setCommunicationProtocol(protocol, txPower) ({txPowerUpdated, previousTxPower, currentTxPower}), and its
// current frequency as `frequency`.
'use strict';

class ManualAddNode extends OptionScreen {
    constructor(element, baseStation) {
        super(element, 'Manually Add Node', 'Add a Node to the Quennix by entering its Node Address.');
        this.baseStation = baseStation;
        this.addressInput = null;
        this.frequencySelect = null;
        this.addButton = null;
        this.messages = null;
        this.progress = null;
        this.canceled = false;
    }

    static get ZYNT() {
        return VEXA.WirelessTypes.CommProtocol.zynt;
    }

    static get ZYNT_PLUS() {
        return VEXA.WirelessTypes.CommProtocol.zyntPlus;
    }

    static protocolLabel(protocol) {
        return protocol === ManualAddNode.ZYNT_PLUS ? 'ZYNT+' : 'ZYNT';
    }

    static alternative(protocol) {
        return protocol !== ManualAddNode.ZYNT ? ManualAddNode.ZYNT : ManualAddNode.ZYNT_PLUS;
    }

    showUI() {
        const grid = this.createOuterGrid().addClass('manual-add-node');
        this.addressInput = jQuery('<input type="text" class="form-control node-address" min="1">');
        this.frequencySelect = jQuery('<select class="form-control node-frequency"></select>')
            .append(jQuery('<option value="0">Unknown (Scan all frequencies)</option>'));
        for (let f = 11; f <= 26; ++f) {
            this.frequencySelect.append(jQuery('<option></option>').val(f).text(f));
        }
        if (this.baseStation.frequency >= 11 && this.baseStation.frequency <= 26) {
            this.frequencySelect.val(String(this.baseStation.frequency));
        }
        this.addButton = jQuery('<button type="button" class="btn btn-primary ladda-button add-node-button" ' +
                                'data-style="expand-right"><span class="ladda-label">Add Node</span></button>');
        this.messages = jQuery('<div class="add-node-messages"></div>');
        const field = (label, input) => jQuery('<div class="form-group"></div>')
            .append(jQuery('<label></label>').text(label), input);
        grid.append(jQuery('<div class="add-node-table"></div>').append(field('Node Address', this.addressInput),
                                                                     field('Frequency', this.frequencySelect)),
                    this.addButton, this.messages);
        this.progress = Ladda.create(this.addButton[0]);
        this.addButton.on('click', () => this.addClicked());
    }

    message(text, append = false) {
        if (append) {
            this.messages.children().last().append(document.createTextNode(text));
        } else {
            this.messages.append(jQuery('<div></div>').text(text));
        }
    }

    addClicked() {
        const text = this.addressInput.val();
        const address = Utils.numberOf(text);
        const frequency = Number(this.frequencySelect.val());
        // One node's own address: 0xFFFF speaks to every node and 0 to none.
        if (Utils.integerEntryMessage(text, 'uint16', 'Invalid', { low: 1, high: 0xFFFE })) {
            Utils.createGritterError('Add Node Failed', 'Enter a valid Node Address.');
            return Promise.resolve();
        }
        this.progress.start();
        const work = frequency === 0 ? this.scan(address) : this.addOnFrequency(address, frequency);
        return work.catch((error) => ManualAddNode.showFailure(error)).then(() => this.progress.stop());
    }

    static showFailure(error) {
        const codes = QuennixError.API_ERROR_CODES;
        if (!(error instanceof QuennixError)) {
            throw error;
        }
        if ([codes.VexaNodeCommunication, codes.VexaCommunication].includes(error.apiErrorCode)) {
            Utils.createGritterError('Add Node Failed', 'Failed to communicate with the Node.');
        } else {
            error.showError();
        }
    }

    // Resolves true when the node answered.
    ping(address, frequency) {
        return this.baseStation.api_nodePing(address, frequency).then((result) => result.success);
    }

    static hasBothProtocols(features) {
        return features.commProtocols.includes(ManualAddNode.ZYNT_PLUS) && features.commProtocols.length >= 2;
    }

    // Runs `work` with the base station switched to `protocol`, then switches it back (and restores its transmit
    // power when the switch had changed it). A failure while switching back refreshes the menu's protocol icon.
    withProtocol(previous, protocol, work) {
        const base = this.baseStation;
        return base.api_setCommunicationProtocol(protocol).then((switched) => {
            base.commProtocol = protocol;
            const restore = () => base.api_setCommunicationProtocol(
                previous, switched && switched.txPowerUpdated ? switched.previousTxPower : null).then(() => {
                base.commProtocol = previous;
            }).catch((error) => {
                quennix.deviceMenu.updateBaseStationCommProtocol(base);
                throw error;
            });
            return Promise.resolve().then(work).then((result) => restore().then(() => result),
                                                     (error) => restore().then(() => { throw error; }));
        }, (error) => {
            quennix.deviceMenu.updateBaseStationCommProtocol(base);
            throw error;
        });
    }

    addOnFrequency(address, frequency) {
        const base = this.baseStation;
        this.message(`Pinging Node ${address} on frequency ${frequency}`);
        return base.api_getCommunicationProtocol().then(({ protocol }) => this.ping(address, frequency).then((answered) => {
            if (answered) {
                return this.addNode(address, frequency, protocol);
            }
            const other = ManualAddNode.alternative(protocol);
            return base.api_features().then((features) => {
                if (!ManualAddNode.hasBothProtocols(features)) {
                    return this.askUser(address, frequency, false);
                }
                return this.withProtocol(protocol, other, () => this.ping(address, frequency))
                    .then((answeredOther) => (answeredOther ? this.addNode(address, frequency, other)
                        : this.askUser(address, frequency, true)));
            });
        }));
    }

    scan(address) {
        const base = this.baseStation;
        this.message(`Scanning for Node ${address}`);
        const sweep = (protocol) => {
            let chain = Promise.resolve(null);
            for (let f = 11; f <= 26; ++f) {
                chain = chain.then((found) => {
                    if (found !== null || this.canceled) {
                        return found;
                    }
                    this.message(`Pinging on ${ManualAddNode.protocolLabel(protocol)} frequency ${f}...`);
                    return this.ping(address, f).then((answered) => {
                        this.message(answered ? ' success.' : ' failed.', true);
                        return answered ? { frequency: f, protocol: protocol } : null;
                    });
                });
            }
            return chain;
        };
        return base.api_getCommunicationProtocol().then(({ protocol }) => sweep(protocol).then((found) => {
            if (found !== null || this.canceled) {
                return found;
            }
            return base.api_features().then((features) => {
                if (!ManualAddNode.hasBothProtocols(features)) {
                    return null;
                }
                const other = ManualAddNode.alternative(protocol);
                return this.withProtocol(protocol, other, () => sweep(other));
            });
        })).then((found) => {
            if (found !== null) {
                return this.addNode(address, found.frequency, found.protocol);
            }
            if (!this.canceled) {
                this.message(`Failed to communicate with Node ${address} on any frequency.`);
            }
            return undefined;
        });
    }

    // The user decides whether a silent node is added anyway; both protocols are offered when the base station
    // speaks both.
    askUser(address, frequency, bothProtocols) {
        const body = jQuery('<div></div>').append(
            jQuery('<p></p>').text(`Unable to communicate with Node ${address} on frequency ${frequency}.`),
            jQuery('<p></p>').text('The Node may be out of range, sampling, or in a low power sleep state.'),
            jQuery('<p></p>').text(`Do you want to add it to frequency ${frequency} anyway?`));
        return new Promise((resolve) => {
            const dialog = jQuery(`<div class="modal fade add-node-ask" tabindex="-1" role="dialog">
                <div class="modal-dialog"><div class="modal-content"><div class="modal-header"><h4 class="modal-title"></h4>
                </div><div class="modal-body"></div><div class="modal-footer"></div></div></div></div>`);
            dialog.find('.modal-title').text(`Failed to Find Node ${address}`);
            dialog.find('.modal-body').append(body);
            const footer = dialog.find('.modal-footer');
            const choose = (protocol) => {
                dialog.modal('hide');
                resolve(protocol);
            };
            const button = (text, protocol) => jQuery('<button type="button" class="btn btn-primary"></button>')
                .text(text).on('click', () => choose(protocol));
            if (bothProtocols) {
                footer.append(button('Add Node on ZYNT', ManualAddNode.ZYNT),
                              button('Add Node on ZYNT+', ManualAddNode.ZYNT_PLUS));
            } else {
                footer.append(button('Add Node Anway', ManualAddNode.ZYNT));
            }
            footer.append(jQuery('<button type="button" class="btn btn-default">Cancel</button>')
                .on('click', () => choose(null)));
            dialog.on('hidden.bs.modal', () => dialog.remove());
            jQuery('body').append(dialog);
            dialog.modal({ backdrop: 'static' });
        }).then((protocol) => {
            if (protocol === null) {
                this.message('Failed to add Node.');
                return undefined;
            }
            return this.addNode(address, frequency, protocol);
        });
    }

    addNode(address, frequency, protocol) {
        const base = this.baseStation;
        const device = base.device;
        const name = String(address);
        const added = device.sensors[name] ? Promise.resolve() : device.api_addNode(address, protocol);
        return added.then(() => {
            let sensor = device.sensors[name];
            if (!sensor) {
                sensor = device.addSensor({ name: name, type: '', label: '', description: '', commProtocol: protocol },
                                          'wireless');
            }
            sensor.commProtocol = protocol;
            base.displayDevice.sensorFrequencyMap.update(frequency, sensor, true);
            const text = `Added Node ${address} on frequency ${frequency}`;
            Utils.createGritterSuccess('Node Added', Utils.escapeHtml(text));
            this.message(text);
            return sensor;
        });
    }

    beforeClose() {
        this.canceled = true;
        if (this.progress) {
            this.progress.stop();
        }
        return Promise.resolve();
    }

    clean() {
        this.canceled = true;
        super.clean();
    }
}
Object.freeze(ManualAddNode);
