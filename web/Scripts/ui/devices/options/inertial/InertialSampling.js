// The inertial sampling screen: which channels each data class streams and how fast, written through the
// configuration manager, optionally saved as the start-up settings, and the start of streaming.
'use strict';

class InertialSampling extends TabbedOptionScreen {
    constructor(parent, sensor) {
        super(parent, 'Inertial Sampling', 'Configure the sample rates and channels that are output by the device, ' +
              'and start the device sampling.', InertialSampling.sectionClasses());
        this.sensor = sensor;
        this.manager = new InertialConfigManager(sensor);
        this.features = this.manager.features;
        this.closed = false;
        this.saveBox = jQuery('<input type="checkbox" class="save-as-startup">').prop('checked', true);
        this.applyButton = jQuery('<button type="button" class="btn btn-default sampling-apply">Apply</button>')
            .prop('disabled', true).on('click', () => this.apply(false));
        this.startButton = jQuery('<button type="button" class="btn btn-primary sampling-start">Start</button>')
            .on('click', () => this.apply(true));
        this.footer = jQuery('<div class="sampling-footer"></div>').append(
            jQuery('<div class="checkbox"></div>').append(jQuery('<label></label>').append(
                this.saveBox, ' Save as Startup Settings')), this.applyButton, this.startButton);
    }

    // The channel tab always; the NMEA tab when its page is there.
    static sectionClasses() {
        return [() => InertialSamplingConfig, () => NmeaMessageConfig].map((lookup) => ConfigArea.pageClass(lookup))
            .filter(Boolean);
    }

    beforeShow() {
        return this.manager.getFeatures()
            .then(() => this.manager.getEventFeatures())
            .then(() => {
                this.initialize();
                for (const section of this.sections.values()) {
                    this.manager.registerWidget(section);
                }
                return this.sections.size > 0 ? this.manager.getConfig() : null;
            })
            .then(() => this.verifyConfig());
    }

    showUI() {
        this.outerGrid.append(this.footer);
    }

    initialize() {
        if (!this.outerGrid) {
            super.initialize();
        }
    }

    setSaveAsStartup(on) {
        this.saveBox.prop('checked', Boolean(on));
    }

    // A tab's change and error marks on its header.
    markTab(section, error, changed) {
        const index = [...this.sections.values()].indexOf(section);
        const link = this.tabHeaders ? this.tabHeaders.find('a').eq(index) : null;
        if (link) {
            link.toggleClass('tab-error', Boolean(error)).toggleClass('tab-changed', !error && Boolean(changed));
        }
    }

    verifyConfig() {
        try {
            this.manager.verifyConfig();
        } finally {
            this.manager.updateTabHeaderError();
            this.applyButton.prop('disabled', !this.canApply);
            // Start applies first: not while a tab refuses an entry.
            this.startButton.prop('disabled', this.manager.errorCount > 0);
        }
    }

    get canApply() {
        return this.manager.changed > 0 && this.manager.errorCount === 0;
    }

    apply(start) {
        const button = start ? this.startButton : this.applyButton;
        button.prop('disabled', true);
        let failedAt = null;
        return this.manager.applyConfig()
            .then(() => (this.saveBox.prop('checked') ? this.manager.saveAsStartup() : null))
            .catch((error) => {
                failedAt = error;
                this.manager.showError(error);
            })
            .then(() => {
                if (!start || failedAt) {
                    return null;
                }
                return this.sensor.api_stream().then(
                    () => Utils.createGritterSuccess('Inertial Node Started', 'Channel groups have started sampling.'),
                    (error) => (error instanceof QuennixError ? error.showError() : console.error(error)));
            })
            .catch((error) => console.error(error))
            .then(() => {
                this.startButton.prop('disabled', this.manager.errorCount > 0);
                this.applyButton.prop('disabled', !this.canApply);
            });
    }

    beforeClose(modal) {
        return this.manager.confirmDiscard(modal);
    }

    onClose() {
        this.clean();
    }

    clean() {
        if (this.closed) {
            return;
        }
        this.closed = true;
        this.manager.clean();
        super.clean();
    }
}
Object.freeze(InertialSampling);
