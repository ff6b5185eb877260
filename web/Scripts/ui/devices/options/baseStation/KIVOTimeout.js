// The command time-out of a data aggregator reached over the network: set by hand, or as recommended from three
// latency tests (their mean plus a margin).
'use strict';

class KIVOTimeoutConfig extends OptionScreen {
    constructor(element, baseStation) {
        super(element, 'Connection Timeout', 'Adjust the connection timeout, which affects how long Quennix waits ' +
              'for responses when communicating with the device.');
        this.baseStation = baseStation;
        this.timeout = null;
        this.input = null;
        this.messages = null;
        this.cancelButton = null;
        this.setProgress = null;
        this.testProgress = null;
        this.canceled = false;
    }

    beforeShow() {
        return this.baseStation.api_getTimeout().then((timeout) => {
            this.timeout = timeout;
        }, (error) => {
            BaseStationOptions.showFailure(error);
            throw error;
        });
    }

    showUI() {
        const grid = this.createOuterGrid().addClass('kivo-timeout');
        this.input = jQuery('<input type="text" class="form-control kivo-timeout-input" min="1">').val(this.timeout);
        const button = (text, cls) => {
            const element = jQuery('<button type="button" class="btn ladda-button" data-style="expand-right">' +
                                   '<span class="ladda-label"></span></button>').addClass(cls);
            element.find('.ladda-label').text(text);
            return element;
        };
        const setButton = button('Set Timeout', 'btn-vantor-teal kivo-timeout-set');
        const testButton = button('Test Latency', 'btn-default kivo-timeout-test');
        this.cancelButton = jQuery('<button type="button" class="btn btn-default kivo-timeout-cancel">Cancel</button>')
            .hide();
        this.messages = jQuery('<div class="kivo-timeout-messages"></div>');
        this.inputError = jQuery('<div class="text-danger kivo-timeout-error"></div>');
        grid.append(jQuery('<div class="form-group"></div>').append(jQuery('<label>Timeout (ms):</label>'), this.input,
                                                                   this.inputError),
                    setButton, ' ', testButton, this.messages, this.cancelButton);
        this.setProgress = Ladda.create(setButton[0]);
        this.testProgress = Ladda.create(testButton[0]);
        this.setButton = setButton;
        this.input.on('input', () => this.checkInput());
        setButton.on('click', () => this.setTimeoutClicked());
        testButton.on('click', () => this.testLatency());
        this.cancelButton.on('click', () => this.cancel());
    }

    message(text) {
        this.messages.append(jQuery('<div></div>').text(text));
    }

    // The route takes whole milliseconds: a text that is none is refused here, not cut to the digits in front.
    get inputMessage() {
        return Utils.integerEntryMessage(this.input.val(), 'uint32', 'Invalid entry.', { low: 1 });
    }

    checkInput() {
        const message = this.inputMessage;
        this.inputError.text(message);
        this.setButton.prop('disabled', message !== '');
        return message === '';
    }

    setTimeoutClicked() {
        if (!this.checkInput()) {
            return Promise.resolve();
        }
        this.setProgress.start();
        return this.baseStation.api_setTimeout(Number(String(this.input.val()).trim())).then((timeout) => {
            this.setProgress.stop();
            this.input.val(timeout);
            Utils.createGritterSuccess('Timeout Changed',
                                       Utils.escapeHtml(`Timeout successfully changed to ${timeout} ms`));
        }, (error) => {
            this.setProgress.stop();
            BaseStationOptions.showFailure(error, 'Failed to Change Timeout',
                                           'Failed to change the timeout of the basestation.');
        });
    }

    // Three pings one after the other; the recommendation is the mean of those answered, rounded, plus 100 ms.
    async testLatency() {
        this.canceled = false;
        this.cancelButton.show();
        this.messages.empty();
        this.testProgress.start();
        const latencies = [];
        try {
            for (let test = 1; test <= KIVOTimeoutConfig.TESTS; ++test) {
                if (this.canceled) {
                    throw new Error('canceled');
                }
                const result = await this.baseStation.api_testLatency();
                if (result.pingSuccess && !this.canceled) {
                    this.message(`Latency Test ${test}: ${result.latency} ms`);
                    latencies.push(result.latency);
                }
            }
            if (!this.canceled) {
                if (latencies.length === 0) {
                    this.message('No latency test succeeded; cannot recommend a timeout.');
                } else {
                    const mean = latencies.reduce((sum, latency) => sum + latency, 0) / latencies.length;
                    this.message(`Recommended Timeout: ${Math.round(mean) + KIVOTimeoutConfig.MARGIN_MS} ms`);
                }
            }
        } catch (error) {
            if (!this.canceled) {
                BaseStationOptions.showFailure(error);
            }
        }
        this.testProgress.stop();
        this.cancelButton.hide();
        this.canceled = false;
    }

    cancel() {
        this.canceled = true;
        this.message('Latency Test Canceled');
        this.cancelButton.hide();
    }

    beforeClose() {
        this.canceled = true;
        return Promise.resolve();
    }

    clean() {
        this.canceled = true;
        if (this.testProgress) {
            this.testProgress.stop();
            this.setProgress.stop();
        }
        super.clean();
    }
}
KIVOTimeoutConfig.TESTS = 3;
KIVOTimeoutConfig.MARGIN_MS = 100;
Object.freeze(KIVOTimeoutConfig);
