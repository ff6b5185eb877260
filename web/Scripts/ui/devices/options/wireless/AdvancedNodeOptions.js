// The developer-mode screen of a wireless node: its region code.
'use strict';

class AdvancedNodeOptions extends OptionScreen {
    constructor(elementId, sensor, baseStation) {
        super(elementId, 'Advanced Wireless Node Options', 'Advanced settings for the Wireless Node.');
        this.configArea = quennix.configArea;
        this.sensor = sensor;
        this.baseStation = baseStation;
        this.initialRegion = null;
        this.wrapper = null;
        this.regionSelect = null;
        this.applyRegionBtn = null;
        this.applyHandler = () => this.applyRegion();
    }

    beforeShow() {
        return this.sensor.api_getRegion(this.baseStation).then((region) => {
            this.initialRegion = region;
        }, (error) => {
            if (error instanceof QuennixError) {
                error.showError();
            }
            throw new Error('Failed to load config');
        });
    }

    showUI() {
        this.wrapper = this.createOuterGrid();
        this.regionSelect = jQuery('<select class="form-control region-select"></select>').css('width', '20em');
        const labels = VEXA_LABELS.WirelessTypes.RegionCode || {};
        for (const [name, code] of Object.entries(VEXA.WirelessTypes.RegionCode)) {
            if (typeof code === 'number') {
                this.regionSelect.append(jQuery('<option></option>').val(String(code)).text(labels[code] || name));
            }
        }
        this.regionSelect.val(String(this.initialRegion));
        this.applyRegionBtn = jQuery('<button type="button" class="btn btn-primary apply-region">Apply</button>')
            .on('click', this.applyHandler);
        this.wrapper.append(jQuery('<div class="form-group"></div>').append(
            jQuery('<label>Region Code</label>'), this.regionSelect), this.applyRegionBtn);
    }

    applyRegion() {
        this.applyRegionBtn.prop('disabled', true);
        return this.sensor.api_setRegion(Number(this.regionSelect.val()), this.baseStation).then(
            () => Utils.createGritterSuccess('Success', 'Successfully changed the region code.'),
            (error) => {
                if (!(error instanceof QuennixError)) {
                    throw error;
                }
                error.showError();
            }).finally(() => this.applyRegionBtn.prop('disabled', false));
    }
}
Object.freeze(AdvancedNodeOptions);
