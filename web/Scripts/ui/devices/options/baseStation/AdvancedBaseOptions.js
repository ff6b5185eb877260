// Settings of a base station that only developers change: its region code.
'use strict';

class AdvancedBaseOptions extends OptionScreen {
    constructor(element, baseStation) {
        super(element, 'Advanced BaseStation Options', 'Advanced settings for the BaseStation.');
        this.baseStation = baseStation;
        this.region = null;
        this.select = null;
        this.progress = null;
    }

    beforeShow() {
        return this.baseStation.api_getRegion().then((region) => {
            this.region = region;
        }, (error) => {
            BaseStationOptions.showFailure(error);
            throw error;
        });
    }

    showUI() {
        const grid = this.createOuterGrid().addClass('advanced-base-options');
        this.select = jQuery('<select class="form-control region-code"></select>');
        const codes = VEXA.WirelessTypes.RegionCode;
        const labels = VEXA_LABELS.WirelessTypes.RegionCode;
        for (const value of Object.values(codes).filter((code) => typeof code === 'number')) {
            this.select.append(jQuery('<option></option>').val(value).text(labels[value] || codes[value]));
        }
        this.select.val(String(this.region));
        const apply = jQuery('<button type="button" class="btn btn-vantor-teal ladda-button region-apply" ' +
                             'data-style="expand-right"><span class="ladda-label">Apply</span></button>');
        grid.append(jQuery('<div class="form-group"></div>').append(jQuery('<label>Region Code</label>'), this.select),
                    apply);
        this.progress = Ladda.create(apply[0]);
        apply.on('click', () => this.apply());
    }

    apply() {
        this.progress.start();
        return this.baseStation.api_setRegion(parseInt(this.select.val(), 10))
            .then(() => Utils.createGritterSuccess('Success', 'Successfully changed the region code.'),
                  (error) => BaseStationOptions.showFailure(error))
            .then(() => this.progress.stop());
    }
}
Object.freeze(AdvancedBaseOptions);
