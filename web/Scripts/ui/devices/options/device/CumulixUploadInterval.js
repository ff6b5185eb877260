// The Upload Interval screen of a cloud base station: how often it uploads, in minutes for the older ones and in
// seconds for the newer ones; the service keeps seconds.
'use strict';

class CumulixUploadInterval extends CumulixOptionScreen {
    constructor(parent, device) {
        super(parent, device, 'Upload Interval', 'Configure how often a KIVO device uploads to Cumulix.');
        this.input = null;
    }

    // The field's unit, bounds and note by the device's interval kind.
    static limits(kind) {
        return kind === 'minutes'
            ? { unit: 'Minutes', factor: 60, min: 2, max: 1500, step: 2, note: 'Requires KIVO OS 2.9.12 and above.' }
            : { unit: 'Seconds', factor: 1, min: 15, max: 90000, step: 15,
                note: 'Upload Intervals less than two minutes will increase Transactions used in a month.' };
    }

    showUI() {
        const body = this.createSavingGrid();
        const limits = CumulixUploadInterval.limits(this.device.uploadIntervalKind);
        const section = jQuery('<div class="cloudConfigSection cloud-upload-interval"></div>');
        body.append(section);
        this.input = new QnNumberInput(section, {
            label: 'Upload Interval', unitLabel: limits.unit, min: limits.min, max: limits.max, step: limits.step,
            createErrorElement: true,
            onChange: () => {
                if (this.input.isInputValid()) {
                    this.debounce.schedule('interval', () => this.saveStatus.run(() => this.save(limits))
                        .catch(() => {}));
                } else {
                    this.debounce.cancel('interval');
                }
            },
        });
        section.append(jQuery('<p class="cloud-upload-note"></p>').text(limits.note));
        if (this.device.uploadInterval !== null && this.device.uploadInterval !== undefined) {
            this.input.val(this.device.uploadInterval / limits.factor);
        }
    }

    save(limits) {
        if (!this.input.isInputValid()) {
            return Promise.resolve();
        }
        const seconds = Math.round(Number(this.input.val()) * limits.factor);
        return this.deviceRequest('info').post({ uploadInterval: seconds }).then(() => {
            this.device.uploadInterval = seconds;
        });
    }

    clean() {
        Utils.clean(this.input);
        super.clean();
    }
}
Object.freeze(CumulixUploadInterval);
